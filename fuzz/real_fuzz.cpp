// The real parser and the real formatting. Properties: wherever the parser
// takes a number, the C library's strtod reads the same bytes to the same
// double (the parser rounds correctly); "%.17g" text of any double parses
// back to it exactly; text with d decimals parses back to within half a unit
// of the last decimal; and a caller's printf format of any shape gives text
// of bounded length or none.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "text/GString.h"

namespace {

using gfwfuzz::Check;

bool SameDouble(double a, double b) {
  if (std::isnan(a) || std::isnan(b))
    return std::isnan(a) && std::isnan(b);
  return std::memcmp(&a, &b, sizeof a) == 0;
}

std::string Printed(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  gfwfuzz::SetUp();
  if (size > 4096)
    return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);

  bool ok = false;
  int32_t end = 0;
  const double parsed = GParseReal(text.data(), static_cast<int32_t>(text.size()), &ok, &end);
  Check(end >= 0 && static_cast<size_t>(end) <= text.size(), "the consumed length lies in the text");
  if (ok) {
    const std::string prefix = text.substr(0, static_cast<size_t>(end));
    Check(prefix.find('\0') == std::string::npos, "a number holds no zero byte");
    char* stop = nullptr;
    const double model = std::strtod(prefix.c_str(), &stop);
    const size_t first = prefix.find_first_not_of("+-");
    const bool isNaN = first != std::string::npos && (prefix[first] == 'n' || prefix[first] == 'N');
    if (!isNaN) {
      Check(stop == prefix.c_str() + prefix.size(), "strtod takes the same bytes: " + prefix);
      Check(SameDouble(parsed, model), "strtod agrees on " + prefix + ": " + Printed(parsed) + " against " +
                                           Printed(model));
    } else {
      Check(std::isnan(parsed), "nan text gives a NaN: " + prefix);
    }
  } else {
    Check(parsed == 0.0, "no number gives 0");
  }

  // A double from the first eight bytes, printed and read back.
  if (size >= 9) {
    double value;
    std::memcpy(&value, data, sizeof value);
    if (std::isfinite(value)) {
      const std::string full = GString::FromReal(value, GBuffer("%.17g")).ToUTF8();
      bool backOk = false;
      const double back = GParseReal(full.data(), static_cast<int32_t>(full.size()), &backOk);
      Check(backOk && SameDouble(back, value), "%.17g text reads back: " + full);

      const int32_t decimals = data[8] % 17;
      const std::string rounded = GString::FromReal(value, decimals).ToUTF8();
      const double near = GParseReal(rounded.data(), static_cast<int32_t>(rounded.size()), &backOk);
      const double allowed = 0.5 * std::pow(10.0, -decimals) + (std::fabs(value) + 1.0) * 1e-15;
      Check(backOk && std::fabs(near - value) <= allowed,
            "text with " + std::to_string(decimals) + " decimals of " + Printed(value) + " reads back: " + rounded);
    }
    // The rest of the input as a caller's format.
    const GString formatted = GString::FromReal(value, GBuffer(text.substr(9).c_str()));
    Check(formatted.Length() <= 4096, "formatted text is bounded");
  }
  return 0;
}
