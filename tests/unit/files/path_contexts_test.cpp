// Path arguments and the path exception contexts: what an exception made
// inside an operation on files says.
#include "files/GPathContexts.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>

#include "errors/GErrorTable.h"
#include "errors/GException.h"
#include "errors/GLocalizedText.h"
#include "text/GStringTables.h"

namespace {

std::string Resolve(const GLocalizedText& value) { return ResolveText(value).ToUTF8(); }

class PathContextTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    static std::once_flag once;
    std::call_once(once, [] {
      GStartStringTables();
      GStartErrors();
    });
  }
  void TearDown() override { EXPECT_EQ(GetContextDepth(), 0) << "a test left a context behind"; }

  const GPathName source{"C:/Users/ann/Documents/report.pdf"};
  const GPathName target{"//server/share/inbox/report.pdf"};
};

TEST_F(PathContextTest, CopyingContextNamesBothNativePaths) {
  GSimpleException error(0);
  {
    GStringID2PathsContextGuard guard(40076, source, target);
    error = GSimpleException(40010);
  }
  EXPECT_EQ(Resolve(error.GetFullMessage()),
            "Copying C:\\Users\\ann\\Documents\\report.pdf to \\\\server\\share\\inbox\\report.pdf: "
            "File or directory not found or incomplete path name");
  EXPECT_EQ(GetExceptionText(error).ToUTF8(), "File or directory not found or incomplete path name");
}

TEST_F(PathContextTest, SystemErrorInsideCopyingContext) {
  try {
    GStringID2PathsContextGuard guard(40076, source, target);
    throw PWin32SystemException(5);
  } catch (const GException& e) {
    const std::string message = GetExceptionText(e).ToUTF8();
    ASSERT_FALSE(message.empty());
    EXPECT_EQ(message.find("Copying"), std::string::npos) << message;
    EXPECT_EQ(Resolve(e.GetFullMessage()), "Copying C:\\Users\\ann\\Documents\\report.pdf to "
                                           "\\\\server\\share\\inbox\\report.pdf: " + message);
  }
}

TEST_F(PathContextTest, PathContextIsTheNativeText) {
  try {
    GPathContextGuard guard(source);
    throw GSimpleException(40012);
  } catch (const GException& e) {
    EXPECT_EQ(Resolve(e.GetFullMessage()), "C:\\Users\\ann\\Documents\\report.pdf: File is locked");
  }
}

TEST_F(PathContextTest, InnermostContextWinsAndGuardsPair) {
  const GPathName inner("C:/tmp/part.bin");
  GStringID2PathsContextGuard outer(40075, source, target);
  {
    GPathContextGuard guard(inner);
    EXPECT_EQ(GetContextDepth(), 2);
    EXPECT_EQ(Resolve(GSimpleException(40012).GetFullMessage()), "C:\\tmp\\part.bin: File is locked");
  }
  EXPECT_EQ(GetContextDepth(), 1);
  EXPECT_EQ(Resolve(GSimpleException(40012).GetFullMessage()),
            "Moving C:\\Users\\ann\\Documents\\report.pdf to \\\\server\\share\\inbox\\report.pdf: File is locked");
}

TEST_F(PathContextTest, PercentSignsInPathsStayLiteral) {
  const GPathName odd("C:/100%1/%2 off");
  try {
    GPathContextGuard guard(odd);
    throw GSimpleException(40012);
  } catch (const GException& e) {
    EXPECT_EQ(Resolve(e.GetFullMessage()), "C:\\100%1\\%2 off: File is locked");
  }
  try {
    GStringID2PathsContextGuard guard(40076, odd, target);
    throw GSimpleException(40012);
  } catch (const GException& e) {
    EXPECT_EQ(Resolve(e.GetFullMessage()),
              "Copying C:\\100%1\\%2 off to \\\\server\\share\\inbox\\report.pdf: File is locked");
  }
}

TEST_F(PathContextTest, PathArgumentIsThePathsText) {
  GLocalizedText text(GString("Cannot open %1"));
  text.AddArgument(GPathName("C:/a/./b/"));
  EXPECT_EQ(Resolve(text), "Cannot open C:/a/b");
  GLocalizedText table(40094);
  table.AddArgument(source);
  EXPECT_EQ(Resolve(table),
            "The application could not open C:/Users/ann/Documents/report.pdf because the file was created by another "
            "user. Please ask your Administrator to change the permissions for this file.");
}

}  // namespace
