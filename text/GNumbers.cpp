// Conversions between numbers and text: the GString number members and the
// framework's own text-to-real parser. The parser does not depend on the C
// library's locale and rounds correctly: an estimate from the table of
// powers of ten is checked against the exact decimal value with big integers
// and moved to the nearest double.
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "text/GEncoding.h"
#include "text/GString.h"

namespace {

// 10^0 to 10^308, each the nearest double.
const double kPowersOfTen[309] = {
    1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9,
    1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19,
    1e20, 1e21, 1e22, 1e23, 1e24, 1e25, 1e26, 1e27, 1e28, 1e29,
    1e30, 1e31, 1e32, 1e33, 1e34, 1e35, 1e36, 1e37, 1e38, 1e39,
    1e40, 1e41, 1e42, 1e43, 1e44, 1e45, 1e46, 1e47, 1e48, 1e49,
    1e50, 1e51, 1e52, 1e53, 1e54, 1e55, 1e56, 1e57, 1e58, 1e59,
    1e60, 1e61, 1e62, 1e63, 1e64, 1e65, 1e66, 1e67, 1e68, 1e69,
    1e70, 1e71, 1e72, 1e73, 1e74, 1e75, 1e76, 1e77, 1e78, 1e79,
    1e80, 1e81, 1e82, 1e83, 1e84, 1e85, 1e86, 1e87, 1e88, 1e89,
    1e90, 1e91, 1e92, 1e93, 1e94, 1e95, 1e96, 1e97, 1e98, 1e99,
    1e100, 1e101, 1e102, 1e103, 1e104, 1e105, 1e106, 1e107, 1e108, 1e109,
    1e110, 1e111, 1e112, 1e113, 1e114, 1e115, 1e116, 1e117, 1e118, 1e119,
    1e120, 1e121, 1e122, 1e123, 1e124, 1e125, 1e126, 1e127, 1e128, 1e129,
    1e130, 1e131, 1e132, 1e133, 1e134, 1e135, 1e136, 1e137, 1e138, 1e139,
    1e140, 1e141, 1e142, 1e143, 1e144, 1e145, 1e146, 1e147, 1e148, 1e149,
    1e150, 1e151, 1e152, 1e153, 1e154, 1e155, 1e156, 1e157, 1e158, 1e159,
    1e160, 1e161, 1e162, 1e163, 1e164, 1e165, 1e166, 1e167, 1e168, 1e169,
    1e170, 1e171, 1e172, 1e173, 1e174, 1e175, 1e176, 1e177, 1e178, 1e179,
    1e180, 1e181, 1e182, 1e183, 1e184, 1e185, 1e186, 1e187, 1e188, 1e189,
    1e190, 1e191, 1e192, 1e193, 1e194, 1e195, 1e196, 1e197, 1e198, 1e199,
    1e200, 1e201, 1e202, 1e203, 1e204, 1e205, 1e206, 1e207, 1e208, 1e209,
    1e210, 1e211, 1e212, 1e213, 1e214, 1e215, 1e216, 1e217, 1e218, 1e219,
    1e220, 1e221, 1e222, 1e223, 1e224, 1e225, 1e226, 1e227, 1e228, 1e229,
    1e230, 1e231, 1e232, 1e233, 1e234, 1e235, 1e236, 1e237, 1e238, 1e239,
    1e240, 1e241, 1e242, 1e243, 1e244, 1e245, 1e246, 1e247, 1e248, 1e249,
    1e250, 1e251, 1e252, 1e253, 1e254, 1e255, 1e256, 1e257, 1e258, 1e259,
    1e260, 1e261, 1e262, 1e263, 1e264, 1e265, 1e266, 1e267, 1e268, 1e269,
    1e270, 1e271, 1e272, 1e273, 1e274, 1e275, 1e276, 1e277, 1e278, 1e279,
    1e280, 1e281, 1e282, 1e283, 1e284, 1e285, 1e286, 1e287, 1e288, 1e289,
    1e290, 1e291, 1e292, 1e293, 1e294, 1e295, 1e296, 1e297, 1e298, 1e299,
    1e300, 1e301, 1e302, 1e303, 1e304, 1e305, 1e306, 1e307, 1e308,
};

constexpr int kLargestPower = 308;
// Scales below 10^-307 take two steps, each from the table.
constexpr int kSmallestScale = -2 * kLargestPower;
constexpr int kSignificantDigits = 17;

GString AsciiText(const char* text, size_t length) {
  return GString(text, static_cast<int32_t>(length), GetASCIIEncoding(), true);
}

// ---------------------------------------------------------------------------
// Big integers for the exact comparison of the parser: little-endian 32-bit
// words. The largest numbers met are about 3700 bits.
class BigInteger {
 public:
  explicit BigInteger(uint64_t value) {
    words_[0] = static_cast<uint32_t>(value);
    words_[1] = static_cast<uint32_t>(value >> 32);
    used_ = words_[1] != 0 ? 2 : 1;
  }

  void MultiplyBy(uint32_t factor) {
    uint64_t carry = 0;
    for (int i = 0; i < used_; ++i) {
      const uint64_t product = uint64_t{words_[i]} * factor + carry;
      words_[i] = static_cast<uint32_t>(product);
      carry = product >> 32;
    }
    if (carry != 0)
      words_[used_++] = static_cast<uint32_t>(carry);
  }

  void Add(uint32_t addend) {
    uint64_t carry = addend;
    for (int i = 0; i < used_ && carry != 0; ++i) {
      const uint64_t sum = uint64_t{words_[i]} + carry;
      words_[i] = static_cast<uint32_t>(sum);
      carry = sum >> 32;
    }
    if (carry != 0)
      words_[used_++] = static_cast<uint32_t>(carry);
  }

  void MultiplyByPowerOfTen(int exponent) {
    while (exponent >= 9) {
      MultiplyBy(1000000000u);
      exponent -= 9;
    }
    static const uint32_t kSmallPowers[9] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
    if (exponent > 0)
      MultiplyBy(kSmallPowers[exponent]);
  }

  void ShiftLeft(int bits) {
    const int wordShift = bits / 32;
    const int bitShift = bits % 32;
    if (bitShift != 0) {
      uint32_t carry = 0;
      for (int i = 0; i < used_; ++i) {
        const uint32_t word = words_[i];
        words_[i] = (word << bitShift) | carry;
        carry = word >> (32 - bitShift);
      }
      if (carry != 0)
        words_[used_++] = carry;
    }
    if (wordShift != 0) {
      for (int i = used_ - 1; i >= 0; --i)
        words_[i + wordShift] = words_[i];
      for (int i = 0; i < wordShift; ++i)
        words_[i] = 0;
      used_ += wordShift;
    }
  }

  friend int Compare(const BigInteger& a, const BigInteger& b) {
    if (a.used_ != b.used_)
      return a.used_ < b.used_ ? -1 : 1;
    for (int i = a.used_ - 1; i >= 0; --i) {
      if (a.words_[i] != b.words_[i])
        return a.words_[i] < b.words_[i] ? -1 : 1;
    }
    return 0;
  }

 private:
  static constexpr int kWords = 160;
  uint32_t words_[kWords] = {};
  int used_;
};

// The exact decimal value of a number: its significant digits as an integer
// times a power of ten. Digits past kExactDigits cannot decide the rounding
// (the halfway point between two doubles has fewer significant digits), so
// only whether one of them was not zero is kept.
constexpr int kExactDigits = 780;

struct DecimalDigits {
  char digits[kExactDigits];
  int count = 0;
  int scale = 0;        // power of ten of the last kept digit
  bool sticky = false;  // a digit past the kept ones was not zero
};

BigInteger IntegerOf(const DecimalDigits& decimal) {
  BigInteger value(0);
  int i = 0;
  while (i < decimal.count) {
    uint32_t chunk = 0;
    uint32_t factor = 1;
    for (int k = 0; k < 9 && i < decimal.count; ++k, ++i) {
      chunk = chunk * 10 + static_cast<uint32_t>(decimal.digits[i] - '0');
      factor *= 10;
    }
    value.MultiplyBy(factor);
    value.Add(chunk);
  }
  return value;
}

// Orders the decimal value against halfway * 2^binaryExponent.
int CompareWithHalfway(const DecimalDigits& decimal, uint64_t halfway, int binaryExponent) {
  BigInteger exact = IntegerOf(decimal);
  BigInteger binary(halfway);
  if (decimal.scale >= 0)
    exact.MultiplyByPowerOfTen(decimal.scale);
  else
    binary.MultiplyByPowerOfTen(-decimal.scale);
  if (binaryExponent >= 0)
    binary.ShiftLeft(binaryExponent);
  else
    exact.ShiftLeft(-binaryExponent);
  const int order = Compare(exact, binary);
  return order == 0 && decimal.sticky ? 1 : order;
}

double Estimate(uint64_t mantissa, int scale) {
  const double value = static_cast<double>(mantissa);
  if (scale >= 0)
    return value * kPowersOfTen[scale];
  if (scale >= -(kLargestPower - 1))
    return value / kPowersOfTen[-scale];
  return value / kPowersOfTen[kLargestPower] / kPowersOfTen[-scale - kLargestPower];
}

// The double nearest to the decimal value (ties to even). The estimate is
// mantissa * 10^scale, the mantissa holding the first (at most 17)
// significant digits.
double NearestDouble(uint64_t mantissa, int scale, const DecimalDigits& decimal) {
  const bool exactMantissa = decimal.count <= kSignificantDigits && !decimal.sticky;
  if (exactMantissa && mantissa <= (uint64_t{1} << 53) && scale >= -22 && scale <= 22)
    return scale >= 0 ? static_cast<double>(mantissa) * kPowersOfTen[scale]
                      : static_cast<double>(mantissa) / kPowersOfTen[-scale];

  // Beyond these the value is certainly infinite or zero.
  const int digits = static_cast<int>(std::floor(std::log10(static_cast<double>(mantissa)))) + 1;
  if (scale + digits > 310)
    return std::numeric_limits<double>::infinity();
  if (scale + digits < -325)
    return 0.0;

  double candidate = Estimate(mantissa, scale);
  if (std::isinf(candidate))
    candidate = DBL_MAX;
  if (candidate == 0.0)
    candidate = std::numeric_limits<double>::denorm_min();
  for (int step = 0; step < 200; ++step) {
    uint64_t bits;
    std::memcpy(&bits, &candidate, sizeof bits);
    const int exponentBits = static_cast<int>((bits >> 52) & 0x7FF);
    const uint64_t fraction = bits & ((uint64_t{1} << 52) - 1);
    const uint64_t m2 = exponentBits == 0 ? fraction : fraction | (uint64_t{1} << 52);
    const int e2 = exponentBits == 0 ? -1074 : exponentBits - 1075;
    const bool odd = (m2 & 1) != 0;

    const int above = CompareWithHalfway(decimal, 2 * m2 + 1, e2 - 1);
    if (above > 0 || (above == 0 && odd)) {
      if (candidate == DBL_MAX)
        return std::numeric_limits<double>::infinity();
      candidate = std::nextafter(candidate, std::numeric_limits<double>::infinity());
      continue;
    }
    // Just above a power of two the next lower double is half as far away.
    const bool narrowBelow = fraction == 0 && exponentBits > 1;
    const int below = narrowBelow ? CompareWithHalfway(decimal, 4 * m2 - 1, e2 - 2)
                                  : CompareWithHalfway(decimal, 2 * m2 - 1, e2 - 1);
    if (below < 0 || (below == 0 && odd)) {
      candidate = std::nextafter(candidate, 0.0);
      if (candidate == 0.0)
        return 0.0;
      continue;
    }
    break;
  }
  return candidate;
}

bool StartsWithNoCase(const char* text, int32_t length, int32_t at, const char* word) {
  for (int32_t i = 0; word[i] != 0; ++i) {
    if (at + i >= length)
      return false;
    char c = text[at + i];
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
    if (c != word[i])
      return false;
  }
  return true;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Width and precision of a caller's real format: the longest number a double
// gives in fixed notation has 309 integer digits, so anything far beyond
// this only asks for memory ("%02000000000f").
constexpr uint32_t kMaximumRealField = 1024;

// The decimal number at `i` (none: 0), saturated above the limit; `i` moves
// past its digits.
uint32_t ReadFieldNumber(const char* format, size_t length, size_t& i) {
  uint32_t value = 0;
  for (; i < length && IsDigit(format[i]); ++i) {
    if (value <= kMaximumRealField)
      value = value * 10 + static_cast<uint32_t>(format[i] - '0');
  }
  return value;
}

// Whether a printf format holds exactly one conversion, and that one for a
// double (f, F, e, E, g, G, a, A with flags, width and precision; "%%" is
// text). Anything else would read arguments that are not there.
bool IsRealFormat(const char* format, size_t length) {
  int conversions = 0;
  for (size_t i = 0; i < length; ++i) {
    if (format[i] != '%')
      continue;
    ++i;
    if (i < length && format[i] == '%')
      continue;
    while (i < length && std::strchr("-+ #0", format[i]) != nullptr && format[i] != 0)
      ++i;
    if (ReadFieldNumber(format, length, i) > kMaximumRealField)
      return false;
    if (i < length && format[i] == '.') {
      ++i;
      if (ReadFieldNumber(format, length, i) > kMaximumRealField)
        return false;
    }
    if (i < length && format[i] == 'l')
      ++i;  // no effect on a double
    if (i >= length || format[i] == 0 || std::strchr("fFeEgGaA", format[i]) == nullptr)
      return false;
    ++conversions;
  }
  return conversions == 1;
}

}  // namespace

double GParseReal(const char* text, int32_t length, bool* ok, int32_t* end) {
  if (ok != nullptr)
    *ok = false;
  if (end != nullptr)
    *end = 0;
  if (text == nullptr)
    return 0.0;
  if (length < 0)
    length = static_cast<int32_t>(std::strlen(text));

  int32_t i = 0;
  bool negative = false;
  if (i < length && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  double value;
  if (StartsWithNoCase(text, length, i, "nan")) {
    i += 3;
    if (i < length && text[i] == '(') {
      int32_t j = i + 1;
      while (j < length && (IsDigit(text[j]) || (text[j] >= 'a' && text[j] <= 'z') ||
                            (text[j] >= 'A' && text[j] <= 'Z') || text[j] == '_'))
        ++j;
      if (j < length && text[j] == ')')
        i = j + 1;
    }
    value = std::numeric_limits<double>::quiet_NaN();
  } else if (StartsWithNoCase(text, length, i, "inf")) {
    i += 3;
    if (StartsWithNoCase(text, length, i, "inity"))
      i += 5;
    value = std::numeric_limits<double>::infinity();
  } else {
    uint64_t mantissa = 0;
    int digits = 0;          // significant digits gathered into the mantissa
    int64_t scale = 0;       // power of ten of the mantissa's last digit
    bool anyDigit = false;
    DecimalDigits decimal;   // every significant digit, for exact rounding
    int64_t exactScale = 0;  // power of ten of the last digit in `decimal`
    auto take = [&](int digit, bool inFraction) {
      if (mantissa == 0 && digit == 0) {
        if (inFraction) {  // a leading zero after the point
          --scale;
          --exactScale;
        }
        return;
      }
      if (digits < kSignificantDigits) {
        mantissa = mantissa * 10 + static_cast<uint64_t>(digit);
        ++digits;
        if (inFraction)
          --scale;
      } else if (!inFraction) {
        ++scale;
      }
      if (decimal.count < kExactDigits) {
        decimal.digits[decimal.count++] = static_cast<char>('0' + digit);
        if (inFraction)
          --exactScale;
      } else {
        decimal.sticky = decimal.sticky || digit != 0;
        if (!inFraction)
          ++exactScale;
      }
    };
    for (; i < length && IsDigit(text[i]); ++i) {
      anyDigit = true;
      take(text[i] - '0', false);
    }
    if (i < length && text[i] == '.') {
      const int32_t point = i;
      for (++i; i < length && IsDigit(text[i]); ++i) {
        anyDigit = true;
        take(text[i] - '0', true);
      }
      if (!anyDigit)
        i = point;
    }
    if (!anyDigit)
      return 0.0;
    if (i < length && (text[i] == 'e' || text[i] == 'E')) {
      int32_t j = i + 1;
      bool exponentNegative = false;
      if (j < length && (text[j] == '+' || text[j] == '-')) {
        exponentNegative = text[j] == '-';
        ++j;
      }
      if (j < length && IsDigit(text[j])) {
        int64_t exponent = 0;
        for (; j < length && IsDigit(text[j]); ++j) {
          if (exponent < 100000000)
            exponent = exponent * 10 + (text[j] - '0');
        }
        scale += exponentNegative ? -exponent : exponent;
        exactScale += exponentNegative ? -exponent : exponent;
        i = j;
      }
    }
    if (mantissa == 0) {
      value = 0.0;
    } else {
      if (scale > kLargestPower || scale < kSmallestScale)
        return 0.0;  // beyond the table: no value
      while (decimal.count > 1 && decimal.digits[decimal.count - 1] == '0') {
        --decimal.count;
        ++exactScale;
      }
      decimal.scale = static_cast<int>(exactScale);
      value = NearestDouble(mantissa, static_cast<int>(scale), decimal);
    }
  }
  if (ok != nullptr)
    *ok = true;
  if (end != nullptr)
    *end = i;
  return negative ? -value : value;
}

GString GString::FromInt(int32_t value) {
  char text[16];
  const int length = std::snprintf(text, sizeof text, "%d", static_cast<int>(value));
  return AsciiText(text, static_cast<size_t>(length));
}

GString GString::FromUInt(uint32_t value) {
  char text[16];
  const int length = std::snprintf(text, sizeof text, "%u", static_cast<unsigned>(value));
  return AsciiText(text, static_cast<size_t>(length));
}

GString GString::FromUInt64(uint64_t value) {
  char text[32];
  const int length = std::snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(value));
  return AsciiText(text, static_cast<size_t>(length));
}

GString GString::FromReal(double value, const GBuffer& printfFormat) {
  GBuffer format(printfFormat);
  const char* formatText = format.CString();
  // The format comes from the caller's data: refuse one that would read
  // other arguments than this one double.
  if (!IsRealFormat(formatText, std::strlen(formatText)))
    return GString();
  std::vector<char> text(64);
  int length = std::snprintf(text.data(), text.size(), formatText, value);
  if (length < 0)
    return GString();
  if (static_cast<size_t>(length) >= text.size()) {
    text.resize(static_cast<size_t>(length) + 1);
    length = std::snprintf(text.data(), text.size(), formatText, value);
    if (length < 0)
      return GString();
  }
  // Trailing zeros of a fraction that ends the text, then a trailing point.
  size_t used = static_cast<size_t>(length);
  const char* point = static_cast<const char*>(std::memchr(text.data(), '.', used));
  if (point != nullptr) {
    const size_t afterPoint = static_cast<size_t>(point - text.data()) + 1;
    bool onlyDigits = true;
    for (size_t k = afterPoint; k < used; ++k)
      onlyDigits = onlyDigits && IsDigit(text[k]);
    if (onlyDigits) {
      while (used > afterPoint && text[used - 1] == '0')
        --used;
      if (used == afterPoint)
        --used;
    }
  }
  return AsciiText(text.data(), used);
}

GString GString::FromReal(double value, int32_t decimals) {
  if (std::isnan(value))
    return GString::Literal(std::signbit(value) ? "-nan" : "nan");
  if (std::isinf(value))
    return GString::Literal(value < 0 ? "-inf" : "inf");
  if (decimals < 0)
    decimals = 0;
  if (decimals > 16)
    decimals = 16;

  const double magnitude = std::fabs(value);
  double integral = std::floor(magnitude);
  const double fraction = magnitude - integral;
  const double scale = kPowersOfTen[decimals];
  double rounded = std::floor(fraction * scale + 0.5);
  if (rounded >= scale) {
    rounded -= scale;
    integral += 1.0;
  }
  // Fraction digits, with leading zeros, without trailing ones.
  char fractionDigits[24] = {};
  uint64_t remaining = static_cast<uint64_t>(rounded);
  for (int k = decimals - 1; k >= 0; --k) {
    fractionDigits[k] = static_cast<char>('0' + remaining % 10);
    remaining /= 10;
  }
  int kept = decimals;
  while (kept > 0 && fractionDigits[kept - 1] == '0')
    --kept;

  char text[400];
  int length = 0;
  if (value < 0 && (integral != 0.0 || kept > 0))
    text[length++] = '-';
  length += std::snprintf(text + length, sizeof text - static_cast<size_t>(length), "%.0f", integral);
  if (kept > 0) {
    text[length++] = '.';
    std::memcpy(text + length, fractionDigits, static_cast<size_t>(kept));
    length += kept;
  }
  return AsciiText(text, static_cast<size_t>(length));
}

int32_t GString::ToInt() const {
  GBuffer ascii = ToASCII();
  // atol read through strtoll: the same for every number in range, and a
  // defined answer, clamped to 32 bits, for one out of range (where atol
  // itself is undefined and C libraries differ: some wrap around).
  const long long value = std::strtoll(ascii.CString(), nullptr, 10);
  if (value > INT32_MAX)
    return INT32_MAX;
  if (value < INT32_MIN)
    return INT32_MIN;
  return static_cast<int32_t>(value);
}

double GString::ToReal() const {
  const GBuffer ascii = ToASCII();
  return GParseReal(reinterpret_cast<const char*>(ascii.Data()), ascii.Length());
}
