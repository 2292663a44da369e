/*
 * Turns the parameters of a save event into a PDF. The request is read and checked first, along
 * with preset, page list, page sizes and target path, so that bad input ends the save before Qt
 * starts or a temporary file exists. One layout per chosen page then drives both the drawing and
 * the exact page boxes, which are appended to the finished PDF by a second pass over the written
 * bytes. The rename onto the target comes last, and a report is built from the same layouts.
 * Lengths are in points throughout, except for the artboard coordinates, which are in document
 * units.
 */
#include "tools/host-sim/PdfExport.h"

#include <QDateTime>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSvgRenderer>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>

#include "platform/PWinPaths.h"
#include "tools/host-sim/FileInput.h"
#include "tools/host-sim/PdfPageBoxes.h"
#include "tools/host-sim/PdfPresets.h"

namespace hostsim {
namespace {

using Param = HostSimulator::ParamValue;
using ParamList = HostSimulator::ParamList;

// PDF pages are 3 to 14,400 units on each side.
constexpr double kMinPagePoints = 3;
constexpr double kMaxPagePoints = 14400;
constexpr double kMarkLineWidth = 0.25;
// Largest PDF this host reads back to set its page boxes.
constexpr uint64_t kMaxPdfBytes = 1ull << 30;

// The initial values are what a save uses when the optional parameters are absent: whole document,
// no printer's marks. ReadRequest overwrites just the fields whose keys are present.
struct SaveRequest {
  std::string target;  // native text
  std::string preset;
  bool allPages = true;
  std::string range;
  bool documentBleed = false;
  Margins bleed;
  bool crop = false;
  bool registration = false;
  bool colorBars = false;
  bool pageInfo = false;
  bool markOffsetGiven = false;
  double markOffset = kDefaultMarkOffset;
  bool AnyMarks() const { return crop || registration || colorBars || pageInfo; }
};

const char* KindName(Param::Kind kind) {
  switch (kind) {
    case Param::kInteger:
      return "an integer";
    case Param::kString:
      return "a string";
    case Param::kBoolean:
      return "a boolean";
    case Param::kUnicodeString:
      return "a Unicode string";
  }
  return "a value";
}

std::string KeyText(const char* key) { return std::string("'") + key + "'"; }

// The parameter of that key when it has the kind; null when absent. A
// parameter of another kind is an error.
bool Lookup(const ParamList& parameters, const char* key, Param::Kind kind, const Param*& found, std::string& error) {
  // The loop does not stop at a match, so of several entries with the same key the last one
  // counts, and an earlier one of the wrong kind is still an error.
  found = nullptr;
  const uint32_t code = FourCCFromText(key);
  for (const auto& entry : parameters) {
    if (entry.first != code)
      continue;
    if (entry.second.kind != kind) {
      error = "parameter " + KeyText(key) + " is " + KindName(entry.second.kind) + ", not " + KindName(kind);
      return false;
    }
    found = &entry.second;
  }
  return true;
}

// Leaves value as it was when the key is absent, so the caller's initial value acts as the
// default. False means a parameter of the wrong kind, not a false flag.
bool Flag(const ParamList& parameters, const char* key, bool& value, std::string& error) {
  const Param* found = nullptr;
  if (!Lookup(parameters, key, Param::kBoolean, found, error))
    return false;
  if (found != nullptr)
    value = found->boolean;
  return true;
}

bool Points(const ParamList& parameters, const char* key, double& value, bool& given, std::string& error) {
  const Param* found = nullptr;
  given = false;
  if (!Lookup(parameters, key, Param::kInteger, found, error))
    return false;
  if (found == nullptr)
    return true;
  // Zero is accepted and counts as given. As the parameter is an integer, lengths come in whole
  // points, and value is untouched when the key is absent or negative.
  if (found->integer < 0) {
    error = "parameter " + KeyText(key) + " is " + std::to_string(found->integer) + ", a negative length";
    return false;
  }
  value = found->integer;
  given = true;
  return true;
}

// Stops at the first parameter that fails, with error naming it; request may then be partly filled
// and must not be used. The required keys come first, the optional ones after them.
bool ReadRequest(const ParamList& parameters, SaveRequest& request, std::string& error) {
  const Param* found = nullptr;
  if (!Lookup(parameters, "frmt", Param::kString, found, error))
    return false;
  if (found == nullptr || found->text != kPdfFormat) {
    error = std::string("parameter 'frmt' must be \"") + kPdfFormat + "\", the one format this host saves" +
            (found == nullptr ? " (it is missing)" : ", not \"" + found->text + "\"");
    return false;
  }
  if (!Lookup(parameters, "name", Param::kUnicodeString, found, error))
    return false;
  if (found == nullptr || found->text.empty()) {
    error = "parameter 'name' (the file to write) is missing";
    return false;
  }
  request.target = found->text;
  if (!Lookup(parameters, "opnm", Param::kString, found, error))
    return false;
  if (found == nullptr) {
    error = "parameter 'opnm' (the PDF preset) is missing";
    return false;
  }
  request.preset = found->text;
  if (!Flag(parameters, "sall", request.allPages, error))
    return false;
  // The range is looked up only for a partial save, so a stray 'sran' beside a true or absent
  // 'sall' is ignored, whatever its kind.
  if (!request.allPages) {
    if (!Lookup(parameters, "sran", Param::kString, found, error))
      return false;
    if (found == nullptr) {
      error = "'sall' is false but parameter 'sran' (the page range) is missing";
      return false;
    }
    request.range = found->text;
  }
  bool given = false;
  const struct {
    const char* key;
    double* value;
  } bleeds[] = {{"btop", &request.bleed.top},
                {"bbtm", &request.bleed.bottom},
                {"blft", &request.bleed.left},
                {"brht", &request.bleed.right}};
  // The four sides share one given flag that is not looked at afterwards: an absent side just
  // keeps its initial margin.
  for (const auto& bleed : bleeds)
    if (!Points(parameters, bleed.key, *bleed.value, given, error))
      return false;
  return Flag(parameters, "bdoc", request.documentBleed, error) && Flag(parameters, "ptrm", request.crop, error) &&
         Flag(parameters, "preg", request.registration, error) &&
         Flag(parameters, "pclb", request.colorBars, error) && Flag(parameters, "ppgi", request.pageInfo, error) &&
         Points(parameters, "post", request.markOffset, request.markOffsetGiven, error);
}

bool ParseWholeNumber(const std::string& text, int& value) {
  // Nine digits at most keep std::stoi from overflowing a 32-bit int: 999999999 fits below
  // 2147483647. Signs and inner spaces fail the digit test, so std::stoi is not reached with text
  // it would throw on.
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
    return false;
  value = std::stoi(text);
  return true;
}

std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  // Text of nothing but blanks must be caught here, since substr would throw for a start of npos.
  if (first == std::string::npos)
    return std::string();
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// A Qt application for the rendering: the one that runs, or an off-screen
// one for the time of the save (the PDF needs fonts, not a screen).
class GuiSession {
 public:
  // When an application already runs, app_ stays null and the destructor deletes nothing, so the
  // session never ends an application it did not start.
  GuiSession() {
    if (QCoreApplication::instance() != nullptr)
      return;
    // Qt sets the C locale from the environment when it starts; the plug-in
    // in this process formats numbers with the C library and must keep "C".
    const std::string locale = std::setlocale(LC_ALL, nullptr);
    app_ = new QGuiApplication(argc_, argv_);
    // The locale name was copied into a string before Qt started, because a later setlocale call
    // may overwrite the buffer that the returned pointer refers to.
    std::setlocale(LC_ALL, locale.c_str());
  }
  ~GuiSession() { delete app_; }
  GuiSession(const GuiSession&) = delete;
  GuiSession& operator=(const GuiSession&) = delete;

  // A running QCoreApplication without GUI support also fails this test: it blocks the creation of
  // another application, yet fonts cannot be used with it.
  bool Ready() const { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr; }

 private:
  // Qt takes the options it knows out of the arguments and keeps referring
  // to them while the application lives: each session has its own.
  char name_[9] = "host-sim";
  char option_[10] = "-platform";
  char platform_[10] = "offscreen";
  // These pointers refer to the object's own arrays, so a copied session would point into the
  // other one; this is why copying is deleted.
  char* argv_[4] = {name_, option_, platform_, nullptr};
  int argc_ = 3;
  QGuiApplication* app_ = nullptr;
};

// Qt's own warnings during a save (an SVG feature it does not draw), kept
// for the report instead of going to the terminal unasked.
std::vector<std::string>* gQtMessages = nullptr;

// Qt's handler is a plain function without a context argument, so the list it fills has to be
// reached through the global pointer.
void CollectQtMessage(QtMsgType type, const QMessageLogContext&, const QString& message) {
  // Qt ends the process after a fatal message: it must be seen.
  if (type == QtFatalMsg) {
    std::fprintf(stderr, "host-sim: Qt: %s\n", message.toLocal8Bit().constData());
    return;
  }
  // Qt's note about a missing runtime folder concerns no PDF.
  if (gQtMessages != nullptr && !message.startsWith(QLatin1String("QStandardPaths:")))
    gQtMessages->push_back(message.toStdString());
}

// Only one collector may live at a time: the destructor clears the global pointer, and an outer
// collector would then gather nothing more. The list must outlive the collector.
class QtMessageCollector {
 public:
  explicit QtMessageCollector(std::vector<std::string>& messages) {
    // The list is set before the handler is installed, and the destructor undoes this in reverse
    // order, so messages are not dropped at either end.
    gQtMessages = &messages;
    previous_ = qInstallMessageHandler(CollectQtMessage);
  }
  ~QtMessageCollector() {
    qInstallMessageHandler(previous_);
    gQtMessages = nullptr;
  }

 private:
  QtMessageHandler previous_;
};

// Sizes and rectangles of one page in points, with the origin at the top left corner of the canvas
// and y running down, as QPainter uses them.
struct PageLayout {
  QSizeF media;   // exact
  // An excess below 1e-6 is taken as rounding error: a width of 612.0000001 gives 612, not 613.
  QSizeF canvas;  // the page Qt draws on: the media rounded up to whole points
  QRectF trim;
  QRectF bleed;
};

// Works out the margins around the trim box and places the boxes in them. For a trim of 200.5 x
// 100 with 3 points of bleed and marks at offset 6, the margins are 24, the media 248.5 x 148 and
// the canvas 249 x 148. The trim then starts at (24, 24) and the bleed at (21, 21).
PageLayout LayOut(const SvgDocument& document, const ArtboardPage& page, const Margins& bleed,
                  const SaveRequest& request) {
  Margins media = bleed;
  if (request.AnyMarks()) {
    // Marks and bleed share the margin instead of adding up, so the larger one decides: a reach of
    // 6 + 18 = 24 replaces a bleed of 3, while a bleed of 30 stays 30.
    const double reach = request.markOffset + kMarkLength;
    media.top = std::max(media.top, reach);
    media.bottom = std::max(media.bottom, reach);
    media.left = std::max(media.left, reach);
    media.right = std::max(media.right, reach);
  }
  const double trimWidth = PageWidthPoints(document, page);
  const double trimHeight = PageHeightPoints(document, page);
  PageLayout layout;
  layout.media = QSizeF(media.left + trimWidth + media.right, media.top + trimHeight + media.bottom);
  // Qt's PDF writer makes pages of whole points; the exact boxes are set
  // afterwards (PdfPageBoxes.h).
  layout.canvas = QSizeF(std::ceil(layout.media.width() - 1e-6), std::ceil(layout.media.height() - 1e-6));
  layout.trim = QRectF(media.left, media.top, trimWidth, trimHeight);
  layout.bleed = layout.trim.adjusted(-bleed.left, -bleed.top, bleed.right, bleed.bottom);
  return layout;
}

// A rectangle of Qt's page (y down) in PDF user space (y up).
PdfBox ToPdf(const QRectF& rect, const PageLayout& layout) {
  // The flip uses the canvas height because that is the page Qt writes. With a canvas 149 high and
  // a media 148.5 high, the media box runs from 149 down to 0.5, which leaves the rounding strip
  // outside it at the bottom.
  PdfBox box;
  box.left = rect.left();
  box.right = rect.right();
  box.top = layout.canvas.height() - rect.top();
  box.bottom = layout.canvas.height() - rect.bottom();
  return box;
}

// Draws two lines at each corner, eight in all. With the left trim edge at 24 and offset 6, its
// horizontal marks run from x 18 to x 0, just reaching the page edge when the marks set the
// margin.
void DrawCropMarks(QPainter& painter, const QRectF& trim, double offset) {
  const double l = kMarkLength;
  for (const double x : {trim.left(), trim.right()}) {
    // Exact comparison of doubles works here because x is a copy of one of the two edges and has
    // not been calculated with.
    const double outX = x == trim.left() ? -1 : 1;
    for (const double y : {trim.top(), trim.bottom()}) {
      const double outY = y == trim.top() ? -1 : 1;
      // On the lines of the trim edges, outside the corner.
      painter.drawLine(QPointF(x + outX * offset, y), QPointF(x + outX * (offset + l), y));
      painter.drawLine(QPointF(x, y + outY * offset), QPointF(x, y + outY * (offset + l)));
    }
  }
}

// The circle has a radius of 6 and the cross lines are 18 long, so a target fills the depth of the
// mark band but does not reach beyond it.
void DrawTarget(QPainter& painter, const QPointF& centre) {
  const double r = kMarkLength / 3;
  painter.drawEllipse(centre, r, r);
  painter.drawLine(QPointF(centre.x() - kMarkLength / 2, centre.y()), QPointF(centre.x() + kMarkLength / 2, centre.y()));
  painter.drawLine(QPointF(centre.x(), centre.y() - kMarkLength / 2), QPointF(centre.x(), centre.y() + kMarkLength / 2));
}

void DrawRegistrationMarks(QPainter& painter, const QRectF& trim, double offset) {
  // Half a mark length past the offset is the centre line of the band: 6 + 9 = 15 points from the
  // trim edge by default.
  const double middle = offset + kMarkLength / 2;
  const QPointF centre = trim.center();
  DrawTarget(painter, QPointF(centre.x(), trim.top() - middle));
  DrawTarget(painter, QPointF(centre.x(), trim.bottom() + middle));
  DrawTarget(painter, QPointF(trim.left() - middle, centre.y()));
  DrawTarget(painter, QPointF(trim.right() + middle, centre.y()));
}

// Colour patches in the band above the trim box, from its left corner
// towards the middle (where a registration mark may sit).
void DrawColorBars(QPainter& painter, const QRectF& trim, double offset, bool registration) {
  static const QColor kPatches[] = {
      QColor(0, 255, 255), QColor(255, 0, 255), QColor(255, 255, 0), QColor(0, 0, 0),
      QColor(255, 0, 0),   QColor(0, 255, 0),   QColor(0, 0, 255),   QColor(64, 64, 64),
      QColor(128, 128, 128), QColor(191, 191, 191),
  };
  const double size = kMarkLength / 2;
  // Centres the 9-point patches in the band: with the trim top at 24 and offset 6 they run from
  // 4.5 to 13.5, around the centre line at 9.
  const double top = trim.top() - offset - kMarkLength / 2 - size / 2;
  // Keeps 2 points clear of the registration cross, or of the right trim corner without one. On a
  // trim 200 wide with registration the limit is 89 points from the left, so nine patches fit,
  // ending at 83, and the tenth, ending at 92, is left out.
  const double end = registration ? trim.center().x() - kMarkLength / 2 - 2 : trim.right() - 2;
  double x = trim.left() + 2;
  painter.save();
  painter.setPen(Qt::NoPen);
  for (const QColor& colour : kPatches) {
    // A patch is drawn whole or not at all, and a narrow page may get none.
    if (x + size > end)
      break;
    painter.fillRect(QRectF(x, top, size, size), colour);
    x += size;
  }
  painter.restore();
}

void DrawPageInfo(QPainter& painter, const QRectF& trim, double offset, const QString& text) {
  QFont font(QStringLiteral("Sans Serif"));
  font.setPointSizeF(6);
  painter.save();
  painter.setFont(font);
  // The point given to drawText is the left end of the baseline, so the extra 2 points downwards
  // bring the 6-point letters roughly to the middle of the band.
  painter.drawText(QPointF(trim.left() + 3, trim.bottom() + offset + kMarkLength / 2 + 2), text);
  painter.restore();
}

std::string PdfVersionText(QPagedPaintDevice::PdfVersion version) {
  return version == QPagedPaintDevice::PdfVersion_1_6 ? "1.6" : "1.4";
}

std::string Number(double value) {
  // With %g the report shows six significant digits: 841.8898 becomes 841.89 and 612 has no
  // decimals. The drawing and the page boxes keep the unrounded values.
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

}  // namespace

// Collects the pages in a set, which sorts them and drops repeats: "3, 1-2,2" gives 1, 2, 3. On
// failure pages is left empty, as it is assigned only after the whole text has been read.
bool ParsePageRange(const std::string& text, int pageCount, std::vector<int>& pages, std::string& error) {
  pages.clear();
  std::set<int> chosen;
  size_t start = 0;
  for (;;) {
    const size_t comma = text.find(',', start);
    const std::string item = Trimmed(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    const size_t dash = item.find('-');
    int first = 0;
    int last = 0;
    // A single number becomes a range of one page by the comma expression. The item splits at its
    // first dash, so "1-2-3" fails on "2-3", and "-3" fails on its empty first half.
    const bool valid = dash == std::string::npos
                           ? ParseWholeNumber(item, first) && (last = first, true)
                           : ParseWholeNumber(Trimmed(item.substr(0, dash)), first) &&
                                 ParseWholeNumber(Trimmed(item.substr(dash + 1)), last);
    // Rejects page 0 and falling ranges such as "4-2". Empty text and a trailing comma each yield
    // an empty item, which is invalid too.
    if (!valid || first < 1 || last < first) {
      error = "the page range \"" + text + "\" is not a list of pages and ranges such as \"1,3\" or \"2-4\"" +
              (item.empty() ? "" : " (at \"" + item + "\")");
      return false;
    }
    // Checked before the loop below, so a range such as "1-999999999" is refused at once instead
    // of filling the set.
    if (last > pageCount) {
      error = "the page range \"" + text + "\" asks for page " + std::to_string(last) + "; the document has " +
              std::to_string(pageCount) + (pageCount == 1 ? " page" : " pages");
      return false;
    }
    for (int page = first; page <= last; ++page) chosen.insert(page);
    if (comma == std::string::npos)
      break;
    start = comma + 1;
  }
  pages.assign(chosen.begin(), chosen.end());
  return true;
}

// The caller gets a host error code with the reason in error, or kHostNoError with report filled.
// Both texts are cleared on entry, so neither holds anything from an earlier save.
HostErr SaveDocumentAsPdf(const SvgDocument* document, const ParamList& parameters, const SaveScript& script,
                          std::string& report, std::string& error) {
  report.clear();
  error.clear();
  if (document == nullptr) {
    error = "no document is open";
    return kHostErrNoDocument;
  }
  SaveRequest request;
  if (!ReadRequest(parameters, request, error))
    return kHostErrBadParameter;
  PdfPreset preset;
  if (!FindPdfPreset(request.preset, preset, error))
    return kHostErrPresetNotFound;
  // The document may have opened even though its pages could not be determined; without this check
  // the page list below would rest on unusable data.
  if (!document->pageError.empty()) {
    error = document->path + ": " + document->pageError;
    return kHostErrBadParameter;
  }
  const int pageCount = static_cast<int>(document->pages.size());
  std::vector<int> pages;
  if (request.allPages) {
    for (int page = 1; page <= pageCount; ++page) pages.push_back(page);
  } else if (!ParsePageRange(request.range, pageCount, pages, error)) {
    return kHostErrBadParameter;
  }
  // The document's bleed replaces all four sides at once; it is not mixed with the single bleed
  // parameters.
  const Margins bleed = request.documentBleed ? document->bleed : request.bleed;
  std::vector<PageLayout> layouts;
  for (int page : pages) {
    // Entry i of layouts belongs to entry i of pages, and the loops below rely on this pairing.
    // Page numbers start at 1, hence the subtraction for the index.
    layouts.push_back(LayOut(*document, document->pages[static_cast<size_t>(page - 1)], bleed, request));
    const QSizeF media = layouts.back().media;
    // Tested on the media size, so bleed and marks count: an artboard within the limit can still
    // be refused once its margins are added.
    if (media.width() < kMinPagePoints || media.height() < kMinPagePoints || media.width() > kMaxPagePoints ||
        media.height() > kMaxPagePoints) {
      error = "page " + std::to_string(page) + " would be " + Number(media.width()) + " x " +
              Number(media.height()) + " pt; a PDF page is 3 to 14400 pt on each side";
      return kHostErrBadParameter;
    }
  }
  const std::u16string posix =
      PWinNativeToPosixPath(QString::fromStdString(request.target).toStdU16String());
  // A path ending in a slash is refused here as it leaves no file name to rename the temporary
  // file to.
  if (posix.empty() || posix.back() == u'/') {
    error = "'name' \"" + request.target + "\" names no file on this system";
    return kHostErrBadParameter;
  }
  const std::string target = QString::fromStdU16String(posix).toStdString();
  if (IsFolder(target)) {
    error = "cannot write " + target + ": it is a folder";
    return kHostErrWriteFailed;
  }

  std::vector<std::string> qtMessages;
  // The order of these three objects matters. The collector is in place before Qt starts, so
  // start-up messages are caught, and destruction runs backwards, so the application ends while
  // the handler and its list still exist.
  QtMessageCollector collector(qtMessages);
  GuiSession gui;
  if (!gui.Ready()) {
    error = "the Qt application of this process is no GUI application, so no PDF can be drawn";
    return kHostErrWriteFailed;
  }
  // fromRawData does not copy the text, so the document must stay unchanged and alive for as long
  // as the renderer is in use.
  QSvgRenderer renderer(QByteArray::fromRawData(document->text.data(), static_cast<int>(document->text.size())));
  if (!renderer.isValid()) {
    error = document->path + ": Qt's SVG renderer cannot draw the document";
    return kHostErrWriteFailed;
  }

  ReplacementFile temporary;
  if (!temporary.Create(target, error)) {
    error = "cannot write into the folder of " + target + ": " + error;
    return kHostErrWriteFailed;
  }
  // Only two versions are used: a preset of 1.7 gives PDF 1.6, while 1.5, 1.3 or no compatibility
  // at all gives 1.4.
  const QPagedPaintDevice::PdfVersion version =
      preset.compatibility >= 1.6 ? QPagedPaintDevice::PdfVersion_1_6 : QPagedPaintDevice::PdfVersion_1_4;
  // Without a separator find_last_of returns npos, and npos + 1 wraps to 0, so the whole path is
  // taken as the file name.
  const std::string fileName = document->path.substr(document->path.find_last_of(kPathSeparators) + 1);
  // Read once for the whole save, so that the page information shows the same time on each page.
  const QString dateText = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
  {
    // File, writer and painter live in this inner scope so that they are gone, and the file
    // closed, before it is renamed. They are destroyed in reverse order, the painter before the
    // writer it draws on.
    QFile file;
    if (!file.open(temporary.Descriptor(), QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
      error = "cannot write " + temporary.Path() + ": " + file.errorString().toStdString();
      // QFile takes over closing the descriptor only when the open succeeds, so after a failure it
      // is closed here.
      temporary.CloseDescriptor();
      return kHostErrWriteFailed;
    }
    QPdfWriter writer(&file);
    // At 72 dots per inch one painter unit is one point, so the layout rectangles can be used for
    // drawing without scaling.
    writer.setResolution(72);
    writer.setPdfVersion(version);
    writer.setCreator(QStringLiteral("host-sim"));
    writer.setTitle(QString::fromStdString(fileName.substr(0, fileName.rfind('.'))));
    // Without margins the painter's origin is the corner of the page, which the layout coordinates
    // assume.
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter;
    for (size_t i = 0; i < pages.size(); ++i) {
      const PageLayout& layout = layouts[i];
      // The size applies to the page started next, so it must be set before begin or newPage.
      // ExactMatch keeps Qt from swapping it for a standard size that is merely close.
      writer.setPageSize(QPageSize(layout.canvas, QPageSize::Point, QString(), QPageSize::ExactMatch));
      if (i == 0 ? !painter.begin(&writer) : !writer.newPage()) {
        error = "Qt's PDF writer cannot start page " + std::to_string(pages[i]) + " of " + target;
        return kHostErrWriteFailed;
      }
      const ArtboardPage& page = document->pages[static_cast<size_t>(pages[i] - 1)];
      painter.save();
      // The clip keeps artwork out of the margin beyond the bleed, where the marks go.
      painter.setClipRect(layout.bleed);
      // The view box is the artboard grown by the bleed, converted from points to document units:
      // 3 points at 0.75 points per unit are 4 units. Since it is mapped onto the bleed rectangle,
      // the artboard itself lands on the trim box.
      renderer.setViewBox(QRectF(page.x - bleed.left / document->pointsPerUnitX,
                                 page.y - bleed.top / document->pointsPerUnitY,
                                 page.width + (bleed.left + bleed.right) / document->pointsPerUnitX,
                                 page.height + (bleed.top + bleed.bottom) / document->pointsPerUnitY));
      renderer.render(&painter, layout.bleed);
      painter.restore();
      // Drawn after the restore has lifted the clip, as the marks lie outside the trim and mostly
      // outside the bleed, where they would be cut off.
      if (request.AnyMarks()) {
        painter.save();
        painter.setPen(QPen(Qt::black, kMarkLineWidth));
        painter.setBrush(Qt::NoBrush);
        if (request.crop)
          DrawCropMarks(painter, layout.trim, request.markOffset);
        if (request.registration)
          DrawRegistrationMarks(painter, layout.trim, request.markOffset);
        if (request.colorBars)
          DrawColorBars(painter, layout.trim, request.markOffset, request.registration);
        if (request.pageInfo)
          DrawPageInfo(painter, layout.trim, request.markOffset,
                       QString::fromStdString(fileName) + QStringLiteral("  Page %1 of %2  ").arg(pages[i]).arg(pageCount) +
                           QString::fromStdString(page.name) + QStringLiteral("  ") + dateText);
        painter.restore();
      }
      // A scripted stop comes while the file is being written.
      if (script.cancel || script.failure != 0) {
        painter.end();
        // Both outcomes strike after the first chosen page, since the test sits inside the page
        // loop. A cancel takes precedence when a failure code is set as well.
        if (script.cancel) {
          error = "the save was stopped (--cancel-save) after page " + std::to_string(pages[i]);
          return kHostErrUserStopped;
        }
        error = "the save failed (--fail-save) after page " + std::to_string(pages[i]);
        return script.failure;
      }
    }
    // Ending the painter writes the closing parts of the PDF, so it comes before the error check.
    // The flush then moves buffered bytes to disk, because the file is read back by its path just
    // below.
    if (!painter.end() || file.error() != QFileDevice::NoError || !file.flush()) {
      error = "cannot write " + target + ": " + file.errorString().toStdString();
      return kHostErrWriteFailed;
    }
    std::string written;
    std::string update;
    std::vector<PdfPageBoxes> boxes;
    // The media rectangle sits at the top left of the canvas, so any rounding strip lies at the
    // right and bottom and falls outside the page box.
    for (const PageLayout& layout : layouts)
      boxes.push_back({ToPdf(QRectF(QPointF(0, 0), layout.media), layout), ToPdf(layout.bleed, layout),
                       ToPdf(layout.trim, layout)});
    if (!ReadRegularFile(temporary.Path(), kMaxPdfBytes, written, error) ||
        !PageBoxUpdate(written, boxes, update, error)) {
      error = "cannot set the page boxes of " + target + ": " + error;
      return kHostErrWriteFailed;
    }
    // The file is still open at its end, so this appends. The update's offsets count from the
    // length read back, so nothing may be written in between.
    if (file.write(update.data(), static_cast<qint64>(update.size())) != static_cast<qint64>(update.size()) ||
        !file.flush()) {
      error = "cannot write " + target + ": " + file.errorString().toStdString();
      return kHostErrWriteFailed;
    }
    if (!temporary.Finish(error)) {
      error = "cannot write " + target + ": " + error;
      return kHostErrWriteFailed;
    }
  }
  // The first step that touches the target itself; each earlier return leaves a file already there
  // as it was.
  if (!temporary.PutInPlace(target, error)) {
    error = "cannot put the PDF at " + target + ": " + error;
    return kHostErrWriteFailed;
  }

  report = "saved " + target + ": " + std::to_string(pages.size()) + " of " + std::to_string(pageCount) +
           (pageCount == 1 ? " page" : " pages") + ", PDF " + PdfVersionText(version) + " (preset " +
           preset.hostName + (preset.compatibility > 0 ? ", compatibility " + Number(preset.compatibility) : "") +
           ")";
  // A compatibility of 0 means the preset states none and gets no note. With 1.3, for example, the
  // note explains why the file's version is higher than the preset's.
  if (preset.compatibility > 0 && preset.compatibility < 1.4)
    report += "; Qt writes PDF 1.4 at the least";
  report += ", bleed " + Number(bleed.top) + " " + Number(bleed.bottom) + " " + Number(bleed.left) + " " +
            Number(bleed.right) + " pt" + (request.documentBleed ? " (the document's)" : "");
  if (request.AnyMarks()) {
    std::string marks;
    if (request.crop)
      marks += " crop";
    if (request.registration)
      marks += " registration";
    if (request.colorBars)
      marks += " colour-bars";
    if (request.pageInfo)
      marks += " page-information";
    report += ", marks" + marks + " at " + Number(request.markOffset) + " pt";
  }
  // The sizes come from the layouts, so they are the exact ones set as page boxes, not Qt's
  // whole-point pages.
  for (size_t i = 0; i < pages.size(); ++i)
    report += "\n  page " + std::to_string(pages[i]) + ": " + Number(layouts[i].media.width()) + " x " +
              Number(layouts[i].media.height()) + " pt, trim " + Number(layouts[i].trim.width()) + " x " +
              Number(layouts[i].trim.height()) + " pt";
  // The collector is still active here, so the list also holds what Qt said while drawing and
  // finishing the file.
  for (const std::string& message : qtMessages) report += "\n  Qt: " + message;
  return kHostNoError;
}

}  // namespace hostsim
