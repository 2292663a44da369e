#pragma once
// Exact page boxes for the PDF that Qt's PDF writer makes. Qt gives every
// page a MediaBox of whole points and no TrimBox or BleedBox; a print PDF
// needs all three. The boxes are added as an incremental update appended
// to the file (new versions of the page objects, their cross-reference
// section and a trailer pointing back at Qt's), so Qt's bytes stay as they
// are.
#include <string>
#include <vector>

namespace hostsim {

// A rectangle in PDF user space (points, origin at the bottom left).
struct PdfBox {
  double left = 0;
  double bottom = 0;
  double right = 0;
  double top = 0;
};

struct PdfPageBoxes {
  PdfBox media;
  PdfBox bleed;
  PdfBox trim;
};

// The update to append to pdf, one entry of boxes per page in page order;
// false with the reason when pdf is not laid out the way Qt writes it (one
// classic cross-reference table, a flat page tree) or has another number of
// pages.
bool PageBoxUpdate(const std::string& pdf, const std::vector<PdfPageBoxes>& pages, std::string& update,
                   std::string& error);

}  // namespace hostsim
