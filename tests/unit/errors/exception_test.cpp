#include "errors/GException.h"

#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <string>
#include <thread>

#include "framework/core/GBlockAllocator.h"
#include "tests/unit/errors/ErrorsTestSupport.h"
#include "text/GStringTables.h"

#include "platform/PWin32Api.h"
using errorstest::Literal;
using errorstest::Resolve;
using errorstest::ScopedContext;
using errorstest::TextContext;

namespace {

// What the system itself says for a Win32 error in English, without the line
// end; empty when it has no text.
std::string SystemText(DWORD code, DWORD language) {
  LPWSTR buffer = nullptr;
  DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM, nullptr, code, language,
                                reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
  if (length == 0)
    return std::string();
  std::u16string text(PWinUtf16(buffer), length);
  LocalFree(buffer);
  if (text.size() >= 2 && text.compare(text.size() - 2, 2, u"\r\n") == 0)
    text.resize(text.size() - 2);
  return GString::FromUTF16(text.data(), static_cast<int32_t>(text.size())).ToUTF8();
}

class ExceptionTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { errorstest::StartErrorsOnce(); }
  void SetUp() override { ASSERT_EQ(GetContextDepth(), 0); }
  void TearDown() override {
    SetCurrentLanguage(GBuffer("enUS"));
    EXPECT_EQ(GetContextDepth(), 0) << "a test left a context behind";
  }
};

TEST_F(ExceptionTest, CodesAndTheirTexts) {
  struct Row {
    const char* name;
    std::shared_ptr<GException> exception;
    uint32_t code;
    const char* text;
  } rows[] = {
      {"simple", std::make_shared<GSimpleException>(2452), 2452, "Invalid data to decode"},
      {"abort", std::make_shared<GAbortException>(), 2459, "Action has been canceled"},
      {"memory", std::make_shared<GMemoryException>(), 2451, "Out of memory"},
      {"custom without text", std::make_shared<GCustomException>(40001), 40001, "Disk or volume full"},
      {"custom text", std::make_shared<GCustomException>(40001, GString("Volume \"X\" is full")), 40001,
       "Volume \"X\" is full"},
      {"custom text is literal", std::make_shared<GCustomException>(40075, GString("50% of %1")), 40075, "50% of %1"},
      {"custom empty text", std::make_shared<GCustomException>(40001, GString()), 40001, ""},
      {"code without a row", std::make_shared<GSimpleException>(39999), 39999, ""},
  };
  for (const Row& row : rows) {
    const GException& e = *row.exception;
    EXPECT_EQ(e.GetErrorCode(), row.code) << row.name;
    EXPECT_EQ(GetExceptionText(e).ToUTF8(), row.text) << row.name;
    EXPECT_FALSE(e.HasContext()) << row.name;
    EXPECT_EQ(Resolve(e.GetFullMessage()), row.text) << row.name << ": no context, full = message";
  }
}

TEST_F(ExceptionTest, Win32ErrorInEnglishIsTheSystemTextWithoutLineEnd) {
  std::string expected = SystemText(ERROR_ACCESS_DENIED, 1033);
  ASSERT_FALSE(expected.empty()) << "the system has no English text for error 5";

  PWin32SystemException e(ERROR_ACCESS_DENIED);
  EXPECT_EQ(e.GetErrorCode(), 40073u);
  EXPECT_EQ(e.GetWin32ErrorCode(), 5u);
  std::string text = GetExceptionText(e).ToUTF8();
  EXPECT_EQ(text, expected);
  ASSERT_FALSE(text.empty());
  EXPECT_NE(text.back(), '\n');
  EXPECT_NE(text.back(), '\r');
}

TEST_F(ExceptionTest, Win32ErrorWithoutSystemTextNamesBothCodes) {
  const DWORD unknown = 0x2000F00Du;  // customer bit: never a system message
  ASSERT_TRUE(SystemText(unknown, 2048).empty());
  DWORD lastCallError = GetLastError();  // of the failed call just made
  ASSERT_NE(lastCallError, 0u);

  std::string expected = "Get system error string for error code " + std::to_string(unknown) +
                         " failed with error code " + std::to_string(lastCallError);
  EXPECT_EQ(GetExceptionText(PWin32SystemException(unknown)).ToUTF8(), expected);

  // Another current language takes the user's and the system's language; the
  // last of them fails the same way.
  static const GStringTableRow kGerman[] = {{98100001, "x"}};
  RegisterStringTable("deDE", "WinAnsiEncoding", kGerman, 1, false);
  ASSERT_TRUE(SetCurrentLanguage(GBuffer("deDE")));
  EXPECT_EQ(GetExceptionText(PWin32SystemException(unknown)).ToUTF8(), expected);
}

TEST_F(ExceptionTest, FullMessageIsContextColonMessage) {
  GSimpleException withoutContext(40003);
  ScopedContext scope("Reading C:/a.txt");
  GSimpleException e(40003);
  ASSERT_TRUE(e.HasContext());
  EXPECT_EQ(Resolve(e.GetContext()), "Reading C:/a.txt");
  EXPECT_EQ(Resolve(e.GetFullMessage()), "Reading C:/a.txt: I/O error");
  EXPECT_EQ(GetExceptionText(e).ToUTF8(), "I/O error") << "the exception text leaves the context out";
  EXPECT_FALSE(withoutContext.HasContext()) << "made before the push";
}

TEST_F(ExceptionTest, Win32FailureInsideACopyContext) {
  GLocalizedText copying(40076);
  copying.AddPathArgument(GString("C:/in/a.pdf")).AddPathArgument(GString("C:/out/b.pdf"));
  ScopedContext scope(copying);
  PWin32SystemException e(ERROR_ACCESS_DENIED);
  EXPECT_EQ(Resolve(e.GetFullMessage()),
            "Copying C:/in/a.pdf to C:/out/b.pdf: " + SystemText(ERROR_ACCESS_DENIED, 1033));
  EXPECT_EQ(GetExceptionText(e).ToUTF8(), SystemText(ERROR_ACCESS_DENIED, 1033));
}

TEST_F(ExceptionTest, InnermostContextIsTaken) {
  ScopedContext outer("outer");
  {
    ScopedContext inner("inner");
    EXPECT_EQ(Resolve(GSimpleException(2450).GetContext()), "inner");
  }
  EXPECT_EQ(Resolve(GSimpleException(2450).GetContext()), "outer");
}

TEST_F(ExceptionTest, EmptyContextMessageMeansNoContext) {
  ScopedContext scope(GLocalizedText{});
  GSimpleException e(2450);
  EXPECT_FALSE(e.HasContext());
  EXPECT_EQ(Resolve(e.GetFullMessage()), "General Exception");
}

TEST_F(ExceptionTest, ContextSurvivesThePopAndCopies) {
  auto operation = [] {
    PushContext(new TextContext(Literal("Saving x")));
    GExceptionContextPopper pop;
    throw GSimpleException(40001);
  };
  try {
    operation();
    FAIL() << "no exception";
  } catch (const GException& e) {
    EXPECT_EQ(GetContextDepth(), 0);
    EXPECT_EQ(Resolve(e.GetFullMessage()), "Saving x: Disk or volume full");

    // Copies made after the pop, here or on another thread with contexts of
    // its own, keep the context of the original.
    ScopedContext unrelated("unrelated");
    GSimpleException copy(static_cast<const GSimpleException&>(e));
    EXPECT_EQ(Resolve(copy.GetFullMessage()), "Saving x: Disk or volume full");
    std::string fromThread;
    std::thread([&] {
      ScopedContext other("other thread");
      GSimpleException threadCopy(static_cast<const GSimpleException&>(e));
      fromThread = Resolve(threadCopy.GetFullMessage());
    }).join();
    EXPECT_EQ(fromThread, "Saving x: Disk or volume full");
  }

  // Stored away and thrown again by value.
  GSimpleException saved(0);
  try {
    operation();
  } catch (const GSimpleException& e) {
    saved = e;
  }
  try {
    throw saved;
  } catch (const GException& e) {
    EXPECT_EQ(e.GetErrorCode(), 40001u);
    EXPECT_EQ(Resolve(e.GetFullMessage()), "Saving x: Disk or volume full");
  }
}

TEST_F(ExceptionTest, MemoryExceptionNeverTakesAContext) {
  ScopedContext scope("Reading C:/big.tif");
  GMemoryException e;
  EXPECT_FALSE(e.HasContext());
  EXPECT_EQ(Resolve(e.GetFullMessage()), "Out of memory");
  GMemoryException copy(e);
  EXPECT_FALSE(copy.HasContext()) << "not even when copied while a context is pushed";
  EXPECT_FALSE(GSimpleException(2451).HasContext()) << "the rule belongs to the code";
  EXPECT_TRUE(GSimpleException(2450).HasContext());

  EXPECT_STREQ(e.what(), "bad allocation");
  try {
    throw GMemoryException();
  } catch (const std::bad_alloc& caught) {
    EXPECT_STREQ(caught.what(), "bad allocation");
    const GException* asFramework = dynamic_cast<const GException*>(&caught);
    ASSERT_NE(asFramework, nullptr);
    EXPECT_EQ(asFramework->GetErrorCode(), 2451u);
  }
}

void* FailingSystemAllocator(size_t) { return nullptr; }

// A context whose message needs a block the system cannot give.
class StarvedContext : public GExceptionContext {
 public:
  GLocalizedText GetMessage() const override {
    GSystemAllocator previous = GSetSystemAllocatorForTesting(&FailingSystemAllocator);
    struct Restore {
      GSystemAllocator allocator;
      ~Restore() { GSetSystemAllocatorForTesting(allocator); }
    } restore{previous};
    void* block = GAllocBlock(1 << 20);  // above the cached sizes: straight from the system
    GFreeBlock(block, 1 << 20);
    return Literal("unreachable");
  }
};

TEST_F(ExceptionTest, RunningOutOfMemoryWhileTakingTheContextLeavesItEmpty) {
  GBlockAllocatorStats before = GGetBlockAllocatorStats();
  PushContext(new StarvedContext);
  GExceptionContextPopper pop;
  GSimpleException e(40001);
  EXPECT_FALSE(e.HasContext());
  EXPECT_EQ(Resolve(e.GetFullMessage()), "Disk or volume full");

  GBlockAllocatorStats after = GGetBlockAllocatorStats();
  EXPECT_EQ(after.reserveHeld, before.reserveHeld) << "the out-of-memory handling did not run";
  EXPECT_EQ(after.budget, before.budget);
}

TEST_F(ExceptionTest, ThrowLastErrorIfFailed) {
  struct Row {
    const char* name;
    bool result;
    DWORD lastError;
    bool throws;
  } rows[] = {
      {"success", true, ERROR_ACCESS_DENIED, false},
      {"failure with error 0", false, 0, false},
      {"failure with access denied", false, ERROR_ACCESS_DENIED, true},
      {"failure with sharing violation", false, ERROR_SHARING_VIOLATION, true},
  };
  for (const Row& row : rows) {
    SetLastError(row.lastError);
    try {
      ThrowLastErrorIfFailed(row.result);
      EXPECT_FALSE(row.throws) << row.name << ": nothing thrown";
    } catch (const PWin32SystemException& e) {
      EXPECT_TRUE(row.throws) << row.name << ": thrown";
      EXPECT_EQ(e.GetWin32ErrorCode(), row.lastError) << row.name;
      EXPECT_EQ(e.GetErrorCode(), 40073u) << row.name;
    }
  }
}

TEST_F(ExceptionTest, ThrowLastErrorIfInvalidHandle) {
  int object = 0;
  struct Row {
    const char* name;
    void* handle;
    DWORD lastError;
    bool throws;
  } rows[] = {
      {"valid handle", &object, ERROR_FILE_NOT_FOUND, false},
      {"null handle", nullptr, ERROR_FILE_NOT_FOUND, true},
      {"invalid handle value", INVALID_HANDLE_VALUE, ERROR_PATH_NOT_FOUND, true},
      {"invalid handle, error 0", INVALID_HANDLE_VALUE, 0, false},
  };
  for (const Row& row : rows) {
    SetLastError(row.lastError);
    try {
      ThrowLastErrorIfInvalidHandle(row.handle);
      EXPECT_FALSE(row.throws) << row.name << ": nothing thrown";
    } catch (const PWin32SystemException& e) {
      EXPECT_TRUE(row.throws) << row.name << ": thrown";
      EXPECT_EQ(e.GetWin32ErrorCode(), row.lastError) << row.name;
    }
  }
}

}  // namespace
