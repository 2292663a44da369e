// FoldStringW conformance: precomposition, decomposition, compatibility-zone
// and digit folding, sizes and flag checks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/unit/platform/PlatformTestSupport.h"

using platformtest::HexUnits;
using platformtest::kPoison;
using platformtest::NoteWineDifference;
using platformtest::UnderWine;

namespace {

struct FoldCase {
  const char* name;
  DWORD flags;
  std::u16string input;
  std::u16string expected;
};

class FoldStringTest : public testing::TestWithParam<FoldCase> {};

TEST_P(FoldStringTest, Folds) {
  const FoldCase& c = GetParam();
  SetLastError(kPoison);
  const int needed = FoldStringW(c.flags, PWinWide(c.input.data()), static_cast<int>(c.input.size()), nullptr, 0);
  ASSERT_GT(needed, 0) << c.name << ": error " << GetLastError();
  std::vector<WCHAR> out(static_cast<size_t>(needed));
  ASSERT_EQ(FoldStringW(c.flags, PWinWide(c.input.data()), static_cast<int>(c.input.size()), out.data(), needed),
            needed)
      << c.name;
  EXPECT_EQ(GetLastError(), kPoison) << c.name;
  EXPECT_EQ(HexUnits(std::u16string(PWinUtf16(out.data()), out.size())), HexUnits(c.expected)) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Flags, FoldStringTest,
    testing::Values(FoldCase{"compose acute", MAP_PRECOMPOSED, u"e\u0301t\u00E9", u"\u00E9t\u00E9"},
                    FoldCase{"compose ring", MAP_PRECOMPOSED, u"A\u030A", u"\u00C5"},
                    FoldCase{"nothing to compose", MAP_PRECOMPOSED, u"plain", u"plain"},
                    FoldCase{"decompose", MAP_COMPOSITE, u"\u00E9", u"e\u0301"},
                    FoldCase{"fullwidth letters", MAP_FOLDCZONE, u"\uFF21\uFF42", u"Ab"},
                    FoldCase{"halfwidth katakana", MAP_FOLDCZONE, u"\uFF71", u"\u30A2"},
                    FoldCase{"czone keeps precomposed", MAP_FOLDCZONE, u"\u00E9", u"\u00E9"},
                    FoldCase{"arabic-indic digits", MAP_FOLDDIGITS, u"\u0661\u0662\u0663", u"123"},
                    FoldCase{"fullwidth digit", MAP_FOLDDIGITS, u"x\uFF15", u"x5"},
                    FoldCase{"czone with composition", MAP_FOLDCZONE | MAP_PRECOMPOSED, u"\uFF21\u030A",
                             u"\u00C5"}),
    [](const testing::TestParamInfo<FoldCase>& info) {
      std::string name;
      for (const char* p = info.param.name; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      return name;
    });

TEST(FoldStringErrorTest, MinusOneCountsTheTerminator) {
  WCHAR out[8];
  SetLastError(kPoison);
  EXPECT_EQ(FoldStringW(MAP_PRECOMPOSED, GW("e\u0301"), -1, nullptr, 0), 2);
  EXPECT_EQ(FoldStringW(MAP_PRECOMPOSED, GW("e\u0301"), -1, out, 8), 2);
  EXPECT_EQ(out[0], 0x00E9);
  EXPECT_EQ(out[1], 0);
  EXPECT_EQ(GetLastError(), kPoison);
}

TEST(FoldStringErrorTest, ShortBuffer) {
  if (UnderWine())
    return NoteWineDifference("FoldStringW reports the needed size instead of ERROR_INSUFFICIENT_BUFFER");
  WCHAR out[1];
  SetLastError(kPoison);
  EXPECT_EQ(FoldStringW(MAP_COMPOSITE, GW("\u00E9"), 1, out, 1), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}

TEST(FoldStringErrorTest, BadFlagsAndArguments) {
  WCHAR out[8];
  struct Case {
    const char* name;
    DWORD flags;
    const WCHAR* source;
    int sourceLength;
    WCHAR* destination;
    int destinationLength;
    DWORD error;
  };
  const Case cases[] = {
      {"no flag", 0, GW("a"), 1, out, 8, ERROR_INVALID_FLAGS},
      {"precomposed and composite", MAP_PRECOMPOSED | MAP_COMPOSITE, GW("a"), 1, out, 8, ERROR_INVALID_FLAGS},
      {"unknown flag", 0x1, GW("a"), 1, out, 8, ERROR_INVALID_FLAGS},
      {"empty source", MAP_PRECOMPOSED, GW("a"), 0, out, 8, ERROR_INVALID_PARAMETER},
      {"null source", MAP_PRECOMPOSED, nullptr, 1, out, 8, ERROR_INVALID_PARAMETER},
      {"room without buffer", MAP_PRECOMPOSED, GW("a"), 1, nullptr, 8, ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    SetLastError(kPoison);
    EXPECT_EQ(FoldStringW(c.flags, c.source, c.sourceLength, c.destination, c.destinationLength), 0) << c.name;
    EXPECT_EQ(GetLastError(), c.error) << c.name;
  }
}

}  // namespace
