// The page geometry of host-sim's SVG documents: size, viewBox, artboards
// and the document's own bleed (see SvgDocument.h for the conventions).
#include <QString>
#include <QXmlStreamReader>

#include <charconv>
#include <cmath>
#include <cstring>

#include "tools/host-sim/SvgDocument.h"

namespace hostsim {

// The namespace of host-sim's own elements and attributes in a document.
const char kDocumentNamespace[] = "urn:host-sim";

namespace {

// Text of nothing but white space comes back empty, which ParseNumber then refuses, so a blank
// attribute counts as malformed rather than as zero.
std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos)
    return std::string();
  const size_t last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

// A finite decimal number that fills the whole text.
bool ParseNumber(const std::string& text, double& value) {
  // std::from_chars ignores the locale, so a decimal point is a point everywhere, but it takes no
  // leading plus; that is why one is skipped first. It stops at the first character it cannot use,
  // so "12px" stores 12 in value and still returns false because the end was not reached. The
  // caller must not use value after a false. The isfinite test turns away "inf" and "nan", which
  // from_chars accepts.
  const char* begin = text.data();
  const char* end = begin + text.size();
  if (begin != end && *begin == '+')
    ++begin;
  const auto result = std::from_chars(begin, end, value);
  return result.ec == std::errc() && result.ptr == end && begin != end && std::isfinite(value);
}

// The words of an attribute, split at white space and commas.
std::vector<std::string> Words(const std::string& text) {
  // A run of separators counts as one, so "0, 0  100,50" gives four words and a text of commas
  // alone gives none.
  std::vector<std::string> words;
  std::string word;
  for (char c : text) {
    if (c == ' ' || c == ',' || c == '\t' || c == '\r' || c == '\n') {
      if (!word.empty())
        words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty())
    words.push_back(word);
  return words;
}

std::string Attribute(const QXmlStreamAttributes& attributes, const char* name) {
  return attributes.value(QLatin1String(name)).toString().toStdString();
}

bool HasAttribute(const QXmlStreamAttributes& attributes, const char* name) {
  return attributes.hasAttribute(QLatin1String(name));
}

// A number in user units for attribute `name` of an artboard.
bool ArtboardNumber(const QXmlStreamAttributes& attributes, const char* name, bool required, double& value,
                    std::string& error) {
  // A missing optional attribute leaves value as the caller set it. The messages begin with the
  // verb because ReadDocumentPages puts the line and the artboard's number in front. Units are
  // refused here: "10mm" is not a number that fills the text.
  if (!HasAttribute(attributes, name)) {
    if (!required)
      return true;
    error = std::string("has no ") + name;
    return false;
  }
  const std::string text = Trim(Attribute(attributes, name));
  if (!ParseNumber(text, value)) {
    error = std::string("has ") + name + "=\"" + text + "\", not a number in user units";
    return false;
  }
  return true;
}

// Turns one or four lengths into margins in points; bleed is written only once all of them have
// passed. "3mm" gives 3 * 72 / 25.4, about 8.5 points, on all four sides.
bool ReadBleed(const std::string& text, Margins& bleed, std::string& error) {
  const std::vector<std::string> words = Words(text);
  double values[4];
  // The count must be settled before the loop, since values has room for just four.
  if (words.size() != 1 && words.size() != 4) {
    error = "hs:bleed=\"" + text + "\" wants one length or four (top bottom left right)";
    return false;
  }
  for (size_t i = 0; i < words.size(); ++i) {
    // "0" needs no unit.
    if (words[i] == "0") {
      // Only the exact word "0" goes without a unit; "0.0" or "3" reaches ParseLength with plain
      // numbers disallowed and is refused.
      values[i] = 0;
    } else if (!ParseLength(words[i], false, values[i])) {
      error = "hs:bleed=\"" + text + "\": \"" + words[i] + "\" is not a length with a unit (mm, cm, in, pt, pc, px)";
      return false;
    }
    if (values[i] < 0) {
      error = "hs:bleed=\"" + text + "\": a bleed cannot be negative";
      return false;
    }
  }
  if (words.size() == 1)
    values[1] = values[2] = values[3] = values[0];
  bleed.top = values[0];
  bleed.bottom = values[1];
  bleed.left = values[2];
  bleed.right = values[3];
  return true;
}

// Size and viewBox of the root element; pageError (not an error) when the
// document gives no size.
bool ReadRootGeometry(const QXmlStreamAttributes& attributes, SvgDocument& document, std::string& error) {
  // Takes the size from document.width and document.height, which must hold the root's attribute
  // texts before the call, and the viewBox from the attributes. With width="210mm" and a viewBox
  // 210 wide, width is about 595.3 points and one unit about 2.83 points.
  double width = 0;
  double height = 0;
  const bool hasWidth = !document.width.empty();
  const bool hasHeight = !document.height.empty();
  if (hasWidth && (!ParseLength(document.width, true, width) || width <= 0)) {
    error = "width=\"" + document.width + "\" is not a positive length (a number with in, cm, mm, pt, pc or px)";
    return false;
  }
  if (hasHeight && (!ParseLength(document.height, true, height) || height <= 0)) {
    error = "height=\"" + document.height + "\" is not a positive length (a number with in, cm, mm, pt, pc or px)";
    return false;
  }
  bool hasViewBox = false;
  if (HasAttribute(attributes, "viewBox")) {
    const std::string text = Attribute(attributes, "viewBox");
    const std::vector<std::string> words = Words(text);
    bool valid = words.size() == 4;
    // A wrong word count makes valid false before the loop starts, so words[i] is never read out
    // of range.
    for (size_t i = 0; valid && i < 4; ++i) valid = ParseNumber(words[i], document.viewBox[i]);
    if (!valid || document.viewBox[2] <= 0 || document.viewBox[3] <= 0) {
      error = "viewBox=\"" + text + "\" wants four numbers: x y width height, width and height positive";
      return false;
    }
    hasViewBox = true;
  }
  constexpr double kPointsPerPixel = 0.75;
  if (!hasViewBox) {
    // Returning true here leaves viewBox and the points per unit unset by this call; pageError
    // tells ReadDocumentPages not to build a page from them.
    if (!hasWidth || !hasHeight) {
      document.pageError = "the document has no size: its <svg> element needs width and height, or a viewBox";
      return true;
    }
    // Without a viewBox one user unit is one pixel: a width of 72pt becomes 96 units.
    document.viewBox[0] = document.viewBox[1] = 0;
    document.viewBox[2] = width / kPointsPerPixel;
    document.viewBox[3] = height / kPointsPerPixel;
  }
  // A missing width or height is the viewBox's in pixels, as in a browser.
  if (!hasWidth)
    width = document.viewBox[2] * kPointsPerPixel;
  if (!hasHeight)
    height = document.viewBox[3] * kPointsPerPixel;
  // The axes are scaled separately, so a 100 by 100 viewBox on a 300 by 100 point page gives 3 and
  // 1. Both divisors are positive by now, whichever way the viewBox was obtained.
  document.pointsPerUnitX = width / document.viewBox[2];
  document.pointsPerUnitY = height / document.viewBox[3];
  return true;
}

}  // namespace

// Finds the unit by the end of the text, case-sensitively, and allows space before it: "2.5 in"
// gives 180 points. A bare "mm" is not longer than its unit, so it falls through to the plain
// number and fails there. A plain number counts as pixels, 0.75 points each. On failure points is
// left unchanged.
bool ParseLength(const std::string& given, bool plainAllowed, double& points) {
  const std::string text = Trim(given);
  struct Unit {
    const char* name;
    double points;
  };
  static const Unit kUnits[] = {
      {"in", 72.0}, {"cm", 72.0 / 2.54}, {"mm", 72.0 / 25.4}, {"pt", 1.0}, {"pc", 12.0}, {"px", 0.75},
  };
  for (const Unit& unit : kUnits) {
    const size_t length = std::strlen(unit.name);
    if (text.size() > length && text.compare(text.size() - length, length, unit.name) == 0) {
      double value = 0;
      if (!ParseNumber(Trim(text.substr(0, text.size() - length)), value))
        return false;
      points = value * unit.points;
      return true;
    }
  }
  double value = 0;
  if (!plainAllowed || !ParseNumber(text, value))
    return false;
  points = value * 0.75;
  return true;
}

// Goes through the XML once: the first element sets the geometry and each later artboard element
// in host-sim's namespace, at any depth, adds a page. Results of an earlier call are cleared
// first. After a false, document may hold some of the pages, so it should not be used.
bool ReadDocumentPages(const std::string& text, SvgDocument& document, std::string& error) {
  document.pages.clear();
  document.bleed = Margins();
  document.pageError.clear();
  // fromRawData does not copy, so text has to stay unchanged for as long as reader is in use.
  QXmlStreamReader reader(QByteArray::fromRawData(text.data(), static_cast<int>(text.size())));
  bool root = true;
  while (!reader.atEnd()) {
    if (reader.readNext() != QXmlStreamReader::StartElement)
      continue;
    const QXmlStreamAttributes attributes = reader.attributes();
    const std::string where = "line " + std::to_string(reader.lineNumber()) + ": ";
    if (root) {
      root = false;
      if (!ReadRootGeometry(attributes, document, error)) {
        error = where + error;
        return false;
      }
      // A missing attribute gives a null string and leaves the bleed at its default, while an
      // empty one is not null and is refused by ReadBleed for having no words.
      const QString bleed = attributes.value(QLatin1String(kDocumentNamespace), QLatin1String("bleed")).toString();
      if (!bleed.isNull() && !ReadBleed(bleed.toStdString(), document.bleed, error)) {
        error = where + error;
        return false;
      }
      continue;
    }
    if (reader.namespaceUri() != QLatin1String(kDocumentNamespace) || reader.name() != QLatin1String("artboard"))
      continue;
    // Tested before the page is added, so exactly kMaxArtboards are accepted.
    if (document.pages.size() == kMaxArtboards) {
      error = where + "more than " + std::to_string(kMaxArtboards) + " artboards";
      return false;
    }
    ArtboardPage page;
    const std::string which = "artboard " + std::to_string(document.pages.size() + 1);
    // The number counts the pages accepted so far, named ones included: a nameless artboard after
    // one named "Front" is "artboard 2".
    page.name = HasAttribute(attributes, "name") ? Attribute(attributes, "name") : which;
    // The calls stop at the first failure, so error still describes that attribute when the prefix
    // is added.
    if (!ArtboardNumber(attributes, "x", false, page.x, error) ||
        !ArtboardNumber(attributes, "y", false, page.y, error) ||
        !ArtboardNumber(attributes, "width", true, page.width, error) ||
        !ArtboardNumber(attributes, "height", true, page.height, error)) {
      error = where + which + " " + error;
      return false;
    }
    if (page.width <= 0 || page.height <= 0) {
      error = where + which + " has no area (width and height must be positive)";
      return false;
    }
    document.pages.push_back(page);
  }
  // A parse error also ends the loop, so it has to be caught before the pages are judged;
  // otherwise a truncated document would pass with the artboards read so far. Text without a root
  // element ends up here too.
  if (reader.hasError()) {
    error = "line " + std::to_string(reader.lineNumber()) + ": " + reader.errorString().toStdString();
    return false;
  }
  // Artboards are in user units, which have no size in points without the root's geometry, so what
  // was only noted in pageError becomes an error here.
  if (!document.pages.empty() && !document.pageError.empty()) {
    error = "the document has artboards but no size: its <svg> element needs width and height, or a viewBox";
    return false;
  }
  // A document without artboards is one page covering the viewBox: "10 20 300 400" gives a page at
  // 10, 20 that is 300 by 400 units. Without a size, pages stays empty and pageError says why.
  if (document.pages.empty() && document.pageError.empty()) {
    ArtboardPage whole;
    whole.name = "artboard 1";
    whole.x = document.viewBox[0];
    whole.y = document.viewBox[1];
    whole.width = document.viewBox[2];
    whole.height = document.viewBox[3];
    document.pages.push_back(whole);
  }
  return true;
}

// At 0.75 points per unit a page 200 units wide is 150 points.
double PageWidthPoints(const SvgDocument& document, const ArtboardPage& page) {
  return page.width * document.pointsPerUnitX;
}

// Uses the vertical scale, which may differ from the horizontal one.
double PageHeightPoints(const SvgDocument& document, const ArtboardPage& page) {
  return page.height * document.pointsPerUnitY;
}

}  // namespace hostsim
