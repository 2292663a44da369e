#pragma once
// The documents the host stand-in opens: SVG files, read only far enough to
// know their size and ruler unit. The ruler unit follows the unit of the
// root element's width ("210mm" gives millimetres, "8.5in" inches, "51pc"
// picas; pixels and plain numbers give points) unless the script names one.
#include <cstdint>
#include <string>

namespace hostsim {

struct SvgDocument {
  std::string path;      // absolute POSIX path
  std::string width;     // the root element's attribute, as written
  std::string height;
  int16_t rulerUnit = 3;  // a HostRulerUnit code, or any other number a script gives
};

// False with a message when the file cannot be read or has no <svg> root.
bool ReadSvgDocument(const std::string& path, SvgDocument& document, std::string& error);

// "inches", "centimeters", "points", "picas", "millimeters" (also singular,
// and the abbreviations in, cm, pt, pc, mm) or a decimal code; false for
// anything else.
bool ParseRulerUnit(const std::string& text, int16_t& code);
// The name of a ruler unit code, or "code N".
std::string RulerUnitName(int16_t code);

}  // namespace hostsim
