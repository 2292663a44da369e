#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "text/GString.h"

namespace {

std::string Ascii(const GString& s) {
  const GBuffer bytes = s.ToASCII();
  return std::string(reinterpret_cast<const char*>(bytes.Data()), static_cast<size_t>(bytes.Length()));
}

std::string Bits(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%a", value);
  return text;
}

TEST(NumbersTest, IntegersToText) {
  EXPECT_EQ(Ascii(GString::FromInt(0)), "0");
  EXPECT_EQ(Ascii(GString::FromInt(-42)), "-42");
  EXPECT_EQ(Ascii(GString::FromInt(INT32_MIN)), "-2147483648");
  EXPECT_EQ(Ascii(GString::FromUInt(UINT32_MAX)), "4294967295");
  EXPECT_EQ(Ascii(GString::FromUInt64(UINT64_MAX)), "18446744073709551615");
  EXPECT_EQ(GString::FromInt(7).Encoding(), GString("x").Encoding());
}

TEST(NumbersTest, RealWithAPrintfFormat) {
  struct Case {
    double value;
    const char* format;
    const char* expected;
  };
  const Case cases[] = {
      {1.5, "%f", "1.5"},
      {100.0, "%f", "100"},
      {-0.25, "%f", "-0.25"},
      {0.0, "%f", "0"},
      {1234.5678, "%.2f", "1234.57"},
      {10.0, "%.3f", "10"},
      {2.5, "%8.3f", "   2.5"},  // padding stays, the fraction is trimmed
      {1.5, "%e", "1.500000e+00"},  // the zeros before an exponent stay
      {1.5, "%#.4g", "1.5"},
      {1.5, "x=%f!", "x=1.500000!"},  // the fraction does not end the text
      {1.5, "%lf", "1.5"},
      {1e300, "%f", nullptr},  // checked for length below
  };
  for (const Case& c : cases) {
    const std::string text = Ascii(GString::FromReal(c.value, GBuffer(c.format)));
    if (c.expected != nullptr)
      EXPECT_EQ(text, c.expected) << c.value << " with " << c.format;
    else
      EXPECT_EQ(text.size(), 301u) << c.value << " with " << c.format;
  }
}

TEST(NumbersTest, RealFormatsThatWouldReadOtherArgumentsGiveNoText) {
  for (const char* format : {"%s", "%d", "%f %f", "%n", "%*f", "%Lf", "no conversion", "%", "%.f%s"}) {
    EXPECT_TRUE(GString::FromReal(1.5, GBuffer(format)).IsEmpty()) << format;
  }
  EXPECT_EQ(Ascii(GString::FromReal(1.5, GBuffer("%f%%"))), "1.500000%");
}

TEST(NumbersTest, RealFormatsWithHugeWidthsOrPrecisionsGiveNoText) {
  struct Case {
    const char* format;
    size_t length;  // 0: refused
  };
  const Case cases[] = {
      {"%0000002000000000A", 0},
      {"%2000000000f", 0},
      {"%.2000000000f", 0},
      {"%1025f", 0},
      {"%.1025f", 0},
      {"%99999999999999999999f", 0},
      {"%.99999999999999999999f", 0},
      {"%1024f", 1019},  // padded to 1024, then the zeros of "1.500000" go
      {"%.1024e", 1030},  // "1." + 1024 digits + "e+00"
      {"%-0001024.3f", 1024},  // leading zeros are a flag, not the width
  };
  for (const Case& c : cases) {
    const GString text = GString::FromReal(1.5, GBuffer(c.format));
    EXPECT_EQ(static_cast<size_t>(text.Length()), c.length) << c.format;
  }
}

TEST(NumbersTest, RealWithDecimals) {
  struct Case {
    double value;
    int32_t decimals;
    const char* expected;
  };
  const Case cases[] = {
      {2.5, 3, "2.5"},
      {2.0, 3, "2"},
      {0.1234, 2, "0.12"},
      {-0.004, 2, "0"},
      {-0.006, 2, "-0.01"},
      {0.999, 2, "1"},
      {-1.5, 0, "-2"},
      {1.25, 1, "1.3"},
      {123.456, 0, "123"},
      {0.05, 1, "0.1"},
      {1e20, 2, "100000000000000000000"},
      {0.5, 20, "0.5"},  // capped at 16
      {1.0 / 3.0, 16, "0.3333333333333333"},
      {1.0 / 3.0, -2, "0"},
      {-0.0, 2, "0"},
      {std::numeric_limits<double>::quiet_NaN(), 2, "nan"},
      {-std::numeric_limits<double>::quiet_NaN(), 2, "-nan"},
      {std::numeric_limits<double>::infinity(), 2, "inf"},
      {-std::numeric_limits<double>::infinity(), 2, "-inf"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Ascii(GString::FromReal(c.value, c.decimals)), c.expected) << c.value << " with " << c.decimals;
}

TEST(NumbersTest, ToIntReadsLikeAtolAndClampsTo32Bits) {
  struct Case {
    const char* text;
    int32_t expected;
  };
  const Case cases[] = {
      {"42", 42},          {"-17", -17},        {"+8", 8},
      {"12abc", 12},       {"abc", 0},          {"", 0},
      {"  7", 7},          {"2147483647", INT32_MAX},
      {"-2147483648", INT32_MIN},                {"99999999999", INT32_MAX},
      {"-99999999999", INT32_MIN},               {"1.9", 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(GString(c.text).ToInt(), c.expected) << '"' << c.text << '"';
  const char16_t wide[] = u"\u0661\u0662";  // Arabic-Indic digits are no ASCII digits
  EXPECT_EQ(GString::FromUTF16(wide).ToInt(), 0);
  EXPECT_EQ(GString::FromUTF16(u"123").ToInt(), 123);
}

TEST(NumbersTest, ParsesToTheNearestDouble) {
  struct Case {
    const char* text;
    double expected;
  };
  const Case cases[] = {
      {"0.1", 0x1.999999999999ap-4},
      {"1e308", 0x1.1ccf385ebc8a0p+1023},
      {"2.2250738585072014e-308", 0x1.0000000000000p-1022},
      {"2.2250738585072011e-308", 0x0.fffffffffffffp-1022},
      {"4.9406564584124654e-324", 0x0.0000000000001p-1022},
      {"5e-324", 0x0.0000000000001p-1022},
      {"2.4703282292062328e-324", 0x0.0000000000001p-1022},
      {"2.4703282292062327e-324", 0.0},
      {"9.8813129168249309e-324", 0x0.0000000000002p-1022},
      {"4.4501477170144023e-308", 0x1.fffffffffffffp-1022},
      {"1.7976931348623157e308", 0x1.fffffffffffffp+1023},
      {"1.7976931348623158e308", 0x1.fffffffffffffp+1023},
      {"8.988465674311579e307", 0x1.fffffffffffffp+1022},
      {"9007199254740993", 0x1.0000000000000p+53},
      {"9007199254740993.0000000001", 0x1.0000000000001p+53},
      {"123456789012345678901234567890", 0x1.8ee90ff6c373ep+96},
      {"0.000000000000000000000000001e27", 1.0},
      {"3.141592653589793238462643383279", 0x1.921fb54442d18p+1},
      {"1e-300", 0x1.56e1fc2f8f359p-997},
      {"1e23", 0x1.52d02c7e14af6p+76},
      {"1e22", 0x1.0f0cf064dd592p+73},
      {"123.456e-5", 0x1.43a1eb4cbfa14p-10},
      {"7.2057594037927933e16", 0x1.0000000000000p+56},
      {"0.30000000000000004", 0x1.3333333333334p-2},
      {"2.225073858507201136057409796709131975934819546351645648e-308", 0x0.fffffffffffffp-1022},
      // Exactly halfway between 1 and the next double, and just either side.
      {"1.00000000000000011102230246251565404236316680908203125", 1.0},
      {"1.00000000000000011102230246251565404236316680908203124", 1.0},
      {"1.00000000000000011102230246251565404236316680908203126", 0x1.0000000000001p+0},
      {"1.5", 1.5},
      {"-0.25", -0.25},
      {"+100", 100.0},
      {"100.", 100.0},
      {".5", 0.5},
      {"-.5e1", -5.0},
      {"1E+2", 100.0},
      {"00000000000000000000000000001", 1.0},
      {"0", 0.0},
      {"0.000", 0.0},
      {"1e-400", 0.0},
      {"1.79e309", std::numeric_limits<double>::infinity()},  // scale 307: inside the table, too big a value
  };
  for (const Case& c : cases) {
    bool ok = false;
    int32_t end = -1;
    const double value = GParseReal(c.text, -1, &ok, &end);
    EXPECT_TRUE(ok) << c.text;
    EXPECT_EQ(end, static_cast<int32_t>(std::strlen(c.text))) << c.text;
    EXPECT_EQ(Bits(value), Bits(c.expected)) << c.text;
  }
  EXPECT_TRUE(std::signbit(GParseReal("-0", -1)));
}

TEST(NumbersTest, ParsesNanAndInfinityInAnyCase) {
  struct Case {
    const char* text;
    int32_t end;
    bool isNan;
    bool negative;
  };
  const Case cases[] = {
      {"nan", 3, true, false},         {"NaN", 3, true, false},        {"-nan", 4, true, true},
      {"nan(abc_1)", 10, true, false}, {"nan(abc", 3, true, false},    {"nan()", 5, true, false},
      {"inf", 3, false, false},        {"-INF", 4, false, true},       {"Infinity", 8, false, false},
      {"+infinit", 4, false, false},   {"infinityx", 8, false, false},
  };
  for (const Case& c : cases) {
    bool ok = false;
    int32_t end = -1;
    const double value = GParseReal(c.text, -1, &ok, &end);
    EXPECT_TRUE(ok) << c.text;
    EXPECT_EQ(end, c.end) << c.text;
    EXPECT_EQ(std::isnan(value), c.isNan) << c.text;
    EXPECT_EQ(std::isinf(value), !c.isNan) << c.text;
    EXPECT_EQ(std::signbit(value), c.negative) << c.text;
  }
}

TEST(NumbersTest, TextThatIsNotANumberGivesZero) {
  for (const char* text : {"", "abc", "+", "-", ".", "+.", "e5", " 1", "\t2", "na", "in", "--1", "1e309", "1e-700",
                           "0.1e310"}) {
    bool ok = true;
    int32_t end = -1;
    EXPECT_EQ(GParseReal(text, -1, &ok, &end), 0.0) << '"' << text << '"';
    EXPECT_FALSE(ok) << '"' << text << '"';
    EXPECT_EQ(end, 0) << '"' << text << '"';
  }
  EXPECT_EQ(GParseReal(nullptr, 5), 0.0);
}

TEST(NumbersTest, StopsAtTheEndOfTheNumberOrOfTheGivenLength) {
  struct Case {
    const char* text;
    int32_t length;
    double value;
    int32_t end;
  };
  const Case cases[] = {
      {"1.5abc", -1, 1.5, 3}, {"1e", -1, 1.0, 1},   {"1e+", -1, 1.0, 1},  {"2.5e3x", -1, 2500.0, 5},
      {"12345", 3, 123.0, 3}, {"1.5e10", 4, 1.5, 3}, {"7 8", -1, 7.0, 1},
  };
  for (const Case& c : cases) {
    int32_t end = -1;
    EXPECT_EQ(GParseReal(c.text, c.length, nullptr, &end), c.value) << c.text;
    EXPECT_EQ(end, c.end) << c.text;
  }
}

TEST(NumbersTest, ToRealOfStrings) {
  EXPECT_EQ(GString("2.5").ToReal(), 2.5);
  EXPECT_EQ(GString::FromUTF16(u"-1e3").ToReal(), -1000.0);
  EXPECT_EQ(GString("1.5 px").ToReal(), 1.5);
  EXPECT_EQ(GString("px").ToReal(), 0.0);
  EXPECT_EQ(GString().ToReal(), 0.0);
}

TEST(NumbersTest, EveryPrintedDoubleReadsBackExactly) {
  std::mt19937_64 random(20240611);
  for (int i = 0; i < 20000; ++i) {
    uint64_t bits = random();
    double value;
    std::memcpy(&value, &bits, sizeof value);
    if (!std::isfinite(value))
      continue;
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", value);
    bool ok = false;
    const double parsed = GParseReal(text, -1, &ok);
    ASSERT_TRUE(ok) << text;
    ASSERT_EQ(Bits(parsed), Bits(value)) << text;
  }
}

#ifndef _WIN32
// glibc's strtod rounds correctly; compare with it on decimal texts of all
// lengths, most of them not the shortest form of any double.
TEST(NumbersTest, AgreesWithACorrectlyRoundingStrtod) {
  std::mt19937_64 random(7);
  for (int i = 0; i < 20000; ++i) {
    const int digits = 1 + static_cast<int>(random() % 30);
    std::string text;
    for (int k = 0; k < digits; ++k)
      text += static_cast<char>('0' + random() % 10);
    if (random() % 2)
      text.insert(random() % text.size(), ".");
    text += "e" + std::to_string(static_cast<int>(random() % 660) - 340);
    const double expected = std::strtod(text.c_str(), nullptr);
    bool ok = false;
    const double parsed = GParseReal(text.c_str(), -1, &ok);
    if (!ok)
      continue;  // an exponent beyond the table has no value here
    ASSERT_EQ(Bits(parsed), Bits(expected)) << text;
  }
}
#endif

}  // namespace
