/*
 * Reads an SVG file far enough to know its size, its ruler unit and its pages, and translates
 * ruler units between text and host codes. ReadSvgDocument loads the text, takes the attributes of
 * the root element, picks a ruler from the width and passes the text on to ReadDocumentPages. The
 * unit table serves all three translations: from a length's suffix, from a typed name and back to
 * a name.
 */
#include "tools/host-sim/SvgDocument.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>

#include "host/HostInterface.h"
#include "tools/host-sim/FileInput.h"

namespace hostsim {
namespace {

// One ruler unit with its accepted spellings and the host's code for it. Lengths match the
// abbreviation only, while ParseRulerUnit takes all three spellings.
struct UnitName {
  const char* name;
  const char* singular;
  const char* abbreviation;
  int16_t code;
};

const UnitName kUnits[] = {
    {"inches", "inch", "in", kHostRulerInches},
    {"centimeters", "centimeter", "cm", kHostRulerCentimeters},
    {"points", "point", "pt", kHostRulerPoints},
    {"picas", "pica", "pc", kHostRulerPicas},
    {"millimeters", "millimeter", "mm", kHostRulerMillimeters},
};

// The colon lets prefixed names such as "svg:svg" and "xmlns:xlink" through whole. The cast
// matters because isalnum is undefined for negative char values.
bool IsNameChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == ':' || c == '-' || c == '_' || c == '.';
}

// The attributes of the first element, or an error when it is not <svg>.
bool ReadRootElement(const std::string& text, std::map<std::string, std::string>& attributes, std::string& error) {
  size_t at = 0;
  // Skips comments, the XML declaration and the doctype until an element starts. Comments are
  // tested first, since "<!--" also begins with "<!" and may contain a '>' before its end.
  for (;;) {
    at = text.find('<', at);
    if (at == std::string::npos) {
      error = "no <svg> element";
      return false;
    }
    if (text.compare(at, 4, "<!--") == 0) {
      const size_t end = text.find("-->", at + 4);
      if (end == std::string::npos) {
        error = "a comment is not closed";
        return false;
      }
      at = end + 3;
    } else if (text.compare(at, 2, "<?") == 0 || text.compare(at, 2, "<!") == 0) {
      const size_t end = text.find('>', at + 2);
      if (end == std::string::npos) {
        error = "a declaration is not closed";
        return false;
      }
      at = end + 1;
    } else {
      break;
    }
  }
  size_t nameEnd = at + 1;
  while (nameEnd < text.size() && IsNameChar(text[nameEnd])) ++nameEnd;
  const std::string name = text.substr(at + 1, nameEnd - at - 1);
  if (name != "svg" && name != "svg:svg") {
    error = "the root element is <" + name + ">, not <svg>";
    return false;
  }
  size_t pos = nameEnd;
  for (;;) {
    while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]))) ++pos;
    if (pos >= text.size()) {
      error = "the <svg> element is not closed";
      return false;
    }
    if (text[pos] == '>' || text.compare(pos, 2, "/>") == 0)
      return true;
    const size_t keyStart = pos;
    while (pos < text.size() && IsNameChar(text[pos])) ++pos;
    const std::string key = text.substr(keyStart, pos - keyStart);
    while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]))) ++pos;
    if (key.empty() || pos >= text.size() || text[pos] != '=') {
      error = "the <svg> element has a malformed attribute";
      return false;
    }
    ++pos;
    while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]))) ++pos;
    if (pos >= text.size() || (text[pos] != '"' && text[pos] != '\'')) {
      error = "attribute " + key + " of <svg> has no quoted value";
      return false;
    }
    const char quote = text[pos++];
    // The value runs to the same kind of quote that opened it, so it may hold the other kind, or a
    // '>', without ending the element.
    const size_t valueEnd = text.find(quote, pos);
    if (valueEnd == std::string::npos) {
      error = "attribute " + key + " of <svg> is not closed";
      return false;
    }
    // A repeated attribute replaces the earlier value.
    attributes[key] = text.substr(pos, valueEnd - pos);
    pos = valueEnd + 1;
  }
}

// The ruler that fits a length such as "210mm"; points for pixels, plain
// numbers and units a ruler does not show.
int16_t RulerForLength(const std::string& length) {
  size_t end = 0;
  // Skips the number and any spaces around it: "210mm" and "210 mm" both leave "mm", which gives
  // millimeters. "100%" leaves "%", matches no ruler and gives points.
  while (end < length.size() && (std::isdigit(static_cast<unsigned char>(length[end])) || length[end] == '.' ||
                                 length[end] == '-' || length[end] == '+' || length[end] == ' '))
    ++end;
  const std::string unit = length.substr(end);
  for (const UnitName& u : kUnits)
    if (unit == u.abbreviation)
      return u.code;
  return kHostRulerPoints;
}

}  // namespace

bool ReadSvgDocument(const std::string& path, SvgDocument& document, std::string& error) {
  std::string text;
  if (!ReadRegularFile(path, kMaxDocumentBytes, text, error)) {
    error = "cannot open " + error;
    return false;
  }
  std::map<std::string, std::string> attributes;
  if (!ReadRootElement(text, attributes, error)) {
    error = path + " is not an SVG document: " + error;
    return false;
  }
  // Reset only after the root element was accepted, so earlier failures leave the caller's
  // document alone; a failure in ReadDocumentPages leaves it partly filled.
  document = SvgDocument();
  document.path = path;
  // A missing attribute yields an empty string here, and an empty width then gives a ruler in
  // points.
  document.width = attributes["width"];
  document.height = attributes["height"];
  document.rulerUnit = RulerForLength(document.width);
  document.text = text;
  if (!ReadDocumentPages(text, document, error)) {
    error = path + ": " + error;
    return false;
  }
  return true;
}

bool ParseRulerUnit(const std::string& text, int16_t& code) {
  for (const UnitName& u : kUnits) {
    if (text == u.name || text == u.singular || text == u.abbreviation) {
      code = u.code;
      return true;
    }
  }
  // strtol would turn empty text into 0 with nothing left over, which the checks below would
  // accept.
  if (text.empty())
    return false;
  char* end = nullptr;
  // strtol reports overflow through errno but never clears it, so an old value has to be wiped
  // first.
  errno = 0;
  const long value = std::strtol(text.c_str(), &end, 10);
  // The whole text must be a number that fits 16 bits: "2x" and "40000" are refused. A number in
  // range is accepted even if no unit in the table has that code.
  if (errno != 0 || *end != '\0' || value < INT16_MIN || value > INT16_MAX)
    return false;
  code = static_cast<int16_t>(value);
  return true;
}

std::string RulerUnitName(int16_t code) {
  for (const UnitName& u : kUnits)
    if (u.code == code)
      return u.name;
  // Codes outside the table are legal input to ParseRulerUnit, so they are shown by number.
  return "code " + std::to_string(code);
}

}  // namespace hostsim
