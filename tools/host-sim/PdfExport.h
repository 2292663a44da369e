#pragma once
// The host's "adobe_saveDocumentAs" event with "PDF File Format": renders
// the current document's pages into a PDF at the parameter 'name' with Qt's
// PDF writer and SVG renderer, using the preset 'opnm' of the PDF settings
// folder (PdfPresets.h) for the PDF version. Each page is its artboard's
// trim box grown by the bleed ('btop', 'bbtm', 'blft', 'brht' in points, or
// the document's own bleed with 'bdoc'); with printer's marks ('ptrm' crop,
// 'preg' registration, 'pclb' colour bars, 'ppgi' page information) the page
// grows further so that the marks fit outside the trim box at the offset
// 'post' (points). With 'sall' false only the pages of 'sran' ("1,3",
// "2-4") are written, in document order.
//
// The PDF is written under a temporary name in the target folder and renamed
// into place only when complete, so that a failure or a cancel never leaves
// a partial file at 'name' (an older file there stays as it was).
#include <string>
#include <vector>

#include "host/HostInterface.h"
#include "tools/host-sim/HostSimulator.h"
#include "tools/host-sim/SvgDocument.h"

namespace hostsim {

constexpr char kSaveDocumentAsEvent[] = "adobe_saveDocumentAs";
constexpr char kPdfFormat[] = "PDF File Format";
// This host's answer when the PDF cannot be written (a missing or read-only
// target folder, a full disk).
constexpr HostErr kHostErrWriteFailed = HostError("WRIT");

// Length and distance of the printer's marks, and their offset from the
// trim box when 'post' is not given; points.
constexpr double kMarkLength = 18;
constexpr double kDefaultMarkOffset = 6;

// The page numbers (1-based) of a range text, each once, ascending; false
// with the reason for malformed text or pages the document does not have.
bool ParsePageRange(const std::string& text, int pageCount, std::vector<int>& pages, std::string& error);

// Scripted outcomes of a save, for tests (--cancel-save, --fail-save).
struct SaveScript {
  bool cancel = false;  // the user stops the save part-way: 'STOP'
  HostErr failure = 0;  // the save fails part-way with this code (0: it does not)
};

// Plays the event; report says what was written, error why not.
HostErr SaveDocumentAsPdf(const SvgDocument* document, const HostSimulator::ParamList& parameters,
                          const SaveScript& script, std::string& report, std::string& error);

}  // namespace hostsim
