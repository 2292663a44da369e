// The buffer that carries the dialog user's output out of the plug-in
// library: each line leaves as soon as it is complete, without a flush, on
// standard error as on standard output.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tools/host-sim/LineBuffer.h"

namespace {

TEST(LineBufferTest, EachLineLeavesWhenItIsComplete) {
  std::vector<std::string> passed;
  {
    hostsim::LineBuffer buffer([&](const std::string& text) { passed.push_back(text); });
    std::ostream stream(&buffer);
    stream << "host-sim: warning: dialog user: " << 2 << " steps";
    EXPECT_TRUE(passed.empty()) << "half a line left: " << passed.at(0);
    stream << " left\n";
    ASSERT_EQ(passed.size(), 1u);
    EXPECT_EQ(passed[0], "host-sim: warning: dialog user: 2 steps left\n");
    stream << 'x' << '\n' << "two\nlines\nand a half";
    ASSERT_EQ(passed.size(), 3u);
    EXPECT_EQ(passed[1], "x\n");
    EXPECT_EQ(passed[2], "two\nlines\n");
    stream.flush();
    ASSERT_EQ(passed.size(), 4u) << "a flush passes the unfinished line";
    EXPECT_EQ(passed[3], "and a half");
    stream << "last words";
  }
  ASSERT_EQ(passed.size(), 5u) << "the unfinished last line is passed at the end";
  EXPECT_EQ(passed[4], "last words");
}

}  // namespace
