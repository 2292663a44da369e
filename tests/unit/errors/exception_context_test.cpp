#include "errors/GExceptionContext.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "errors/GException.h"
#include "tests/unit/errors/ErrorsTestSupport.h"

using errorstest::Literal;
using errorstest::Resolve;
using errorstest::ScopedContext;
using errorstest::TextContext;

namespace {

class CountedContext : public GExceptionContext {
 public:
  CountedContext(const char* text, int* destroyed) : text_(text), destroyed_(destroyed) {}
  ~CountedContext() override { ++*destroyed_; }
  GLocalizedText GetMessage() const override { return Literal(text_); }

 private:
  const char* text_;
  int* destroyed_;
};

// Lets a fixed number of threads wait for each other.
class Rendezvous {
 public:
  explicit Rendezvous(int count) : waiting_(count) {}
  void ArriveAndWait() {
    std::unique_lock<std::mutex> hold(lock_);
    if (--waiting_ == 0)
      ready_.notify_all();
    else
      ready_.wait(hold, [this] { return waiting_ == 0; });
  }

 private:
  std::mutex lock_;
  std::condition_variable ready_;
  int waiting_;
};

std::string InnermostText() {
  GLocalizedText message;
  if (!GetInnermostContextMessage(message))
    return "<none>";
  return Resolve(message);
}

class ExceptionContextTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { errorstest::StartErrorsOnce(); }
  void TearDown() override { EXPECT_EQ(GetContextDepth(), 0) << "a test left a context behind"; }
};

TEST_F(ExceptionContextTest, StackOwnsItsContexts) {
  int destroyed = 0;
  EXPECT_EQ(InnermostText(), "<none>");
  PushContext(new CountedContext("one", &destroyed));
  PushContext(new CountedContext("two", &destroyed));
  EXPECT_EQ(GetContextDepth(), 2);
  EXPECT_EQ(InnermostText(), "two");
  PopContext();
  EXPECT_EQ(destroyed, 1) << "popping deletes the context";
  EXPECT_EQ(InnermostText(), "one");
  PopContext();
  EXPECT_EQ(destroyed, 2);
  PopContext();  // on an empty stack: nothing
  EXPECT_EQ(GetContextDepth(), 0);
  EXPECT_EQ(InnermostText(), "<none>");
}

TEST_F(ExceptionContextTest, NullContextKeepsPushesAndPopsPaired) {
  ScopedContext outer("outer");
  PushContext(nullptr);
  EXPECT_EQ(InnermostText(), "<none>");
  EXPECT_FALSE(GSimpleException(2450).HasContext());
  PopContext();
  EXPECT_EQ(InnermostText(), "outer") << "the pop took the null entry, not the outer context";
}

TEST_F(ExceptionContextTest, PopperPopsAlsoWhenTheOperationThrows) {
  int destroyed = 0;
  try {
    PushContext(new CountedContext("Moving a to b", &destroyed));
    GExceptionContextPopper pop;
    throw GSimpleException(40023);
  } catch (const GException& e) {
    EXPECT_EQ(Resolve(e.GetFullMessage()), "Moving a to b: Problem during rename");
  }
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(GetContextDepth(), 0);
}

TEST_F(ExceptionContextTest, ThreadsKeepTheirOwnStacks) {
  constexpr int kThreads = 4;
  Rendezvous pushed(kThreads + 1);
  Rendezvous checked(kThreads + 1);
  std::vector<std::string> seen(kThreads);
  std::vector<int> depths(kThreads);
  std::vector<std::thread> threads;
  ScopedContext mainContext("main thread");
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      std::string name = "thread " + std::to_string(i);
      ScopedContext first((name + " outer").c_str());
      ScopedContext second(name.c_str());
      pushed.ArriveAndWait();  // every thread has its contexts on its stack now
      seen[i] = Resolve(GSimpleException(2450).GetFullMessage());
      depths[i] = GetContextDepth();
      checked.ArriveAndWait();
    });
  }
  pushed.ArriveAndWait();
  EXPECT_EQ(Resolve(GSimpleException(2450).GetFullMessage()), "main thread: General Exception");
  EXPECT_EQ(GetContextDepth(), 1);
  checked.ArriveAndWait();
  for (std::thread& t : threads)
    t.join();
  for (int i = 0; i < kThreads; ++i) {
    EXPECT_EQ(seen[i], "thread " + std::to_string(i) + ": General Exception") << "thread " << i;
    EXPECT_EQ(depths[i], 2) << "thread " << i;
  }

  // A new thread starts without context even while others have some.
  std::string fresh;
  std::thread([&] { fresh = InnermostText(); }).join();
  EXPECT_EQ(fresh, "<none>");
}

}  // namespace
