#pragma once
// The documents the host stand-in opens: SVG files. The ruler unit follows
// the unit of the root element's width ("210mm" gives millimetres, "8.5in"
// inches, "51pc" picas; pixels and plain numbers give points) unless the
// script names one.
//
// Pages: a document has one page per artboard, an element
// <hs:artboard x=".." y=".." width=".." height=".." name=".."/> of the
// namespace xmlns:hs="urn:host-sim" anywhere in the file, in document order;
// its rectangle, in the drawing's user units, is the page's trim box. A
// document without artboards has one page, its whole viewBox. The root's
// width and height give the drawing's size (CSS units: 1px = 0.75pt, a
// plain number is px) and the viewBox maps user units onto it (without one,
// a user unit is 1px). The document's own bleed is the root attribute
// hs:bleed: one length for every side or four (top bottom left right), each
// with a unit ("3mm", "0.125in 0.125in 0 0").
#include <cstdint>
#include <string>
#include <vector>

namespace hostsim {

// Amounts in points on each side of a box.
struct Margins {
  double top = 0;
  double bottom = 0;
  double left = 0;
  double right = 0;
};

struct ArtboardPage {
  std::string name;
  double x = 0;  // user units
  double y = 0;
  double width = 0;
  double height = 0;
};

struct SvgDocument {
  std::string path;      // absolute POSIX path
  std::string width;     // the root element's attribute, as written
  std::string height;
  int16_t rulerUnit = 3;  // a HostRulerUnit code, or any other number a script gives
  std::string text;       // the file as read when it was opened
  // Geometry; pageError says why a document has no pages (no size).
  double viewBox[4] = {0, 0, 0, 0};  // x, y, width, height in user units
  double pointsPerUnitX = 1;
  double pointsPerUnitY = 1;
  std::vector<ArtboardPage> pages;
  Margins bleed;  // the document's own bleed, points
  std::string pageError;
};

// Most artboards a document may have.
constexpr size_t kMaxArtboards = 1000;

// False with a message when the file cannot be read, is no regular file of
// sane size, has no <svg> root or describes its pages wrongly.
bool ReadSvgDocument(const std::string& path, SvgDocument& document, std::string& error);

// Reads the page geometry of an SVG text into document (whose width and
// height are set); false with a message for a malformed document or page.
bool ReadDocumentPages(const std::string& text, SvgDocument& document, std::string& error);

// A length in points: a number with one of the units in, cm, mm, pt, pc or
// px, or a plain number (px) when plainAllowed; false for anything else
// (percentages, other units, malformed numbers).
bool ParseLength(const std::string& text, bool plainAllowed, double& points);

// "inches", "centimeters", "points", "picas", "millimeters" (also singular,
// and the abbreviations in, cm, pt, pc, mm) or a decimal code; false for
// anything else.
bool ParseRulerUnit(const std::string& text, int16_t& code);
// The name of a ruler unit code, or "code N".
std::string RulerUnitName(int16_t code);

// The trim size of a page in points.
double PageWidthPoints(const SvgDocument& document, const ArtboardPage& page);
double PageHeightPoints(const SvgDocument& document, const ArtboardPage& page);

}  // namespace hostsim
