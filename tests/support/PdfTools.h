#pragma once
// Reading a PDF the way its users' tools see it, through poppler's programs:
// page count, version and page sizes (pdfinfo), a page's text (pdftotext)
// and the colour of a rendered pixel (pdftoppm). Linux only.
#include <string>
#include <vector>

namespace gfwtest {

struct PdfPageSize {
  double width = 0;  // points, of the page as shown (its crop box)
  double height = 0;
  double trimWidth = 0;  // of the TrimBox (the media box when there is none)
  double trimHeight = 0;
  double bleedWidth = 0;  // of the BleedBox
  double bleedHeight = 0;
};

struct PdfInfo {
  bool ok = false;
  std::string error;  // pdfinfo's complaint when !ok
  int pages = 0;
  std::string version;  // "1.6"
  std::vector<PdfPageSize> sizes;  // one per page
};

PdfInfo ReadPdfInfo(const std::string& file);

// The text of one page (1-based), as pdftotext gives it.
std::string ReadPdfText(const std::string& file, int page);

struct Rgb {
  int red = -1;
  int green = -1;
  int blue = -1;
};

// The pixel at (x, y) points from the page's top left corner, the page
// rendered at 72 dpi; -1 components when it cannot be rendered.
Rgb ReadPdfPixel(const std::string& file, int page, double x, double y);

}  // namespace gfwtest
