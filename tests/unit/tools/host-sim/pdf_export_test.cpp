// The host stand-in's "adobe_saveDocumentAs", played through the action
// manager suite as the plug-in plays it: the preset lookup in the PDF
// settings folder, the parameters it refuses, and the PDF it writes, read
// back with poppler's tools (page count and sizes, version, text, pixels).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/PdfTools.h"
#include "tests/support/TestEnvironment.h"
#include "tools/host-sim/HostSimulator.h"
#include "tools/host-sim/PdfExport.h"
#include "tools/host-sim/PdfPageBoxes.h"
#include "tools/host-sim/PdfPresets.h"

namespace fs = std::filesystem;
using hostsim::HostSimulator;

namespace {

// Saves small SVG documents as PDF through the suite calls a plug-in would make, then measures the
// result with external PDF tools. A test writes and opens a document, builds a parameter list, and
// passes it to the fixture's save helper, which fills a parameter block, plays the event and
// returns the host's answer. The fixture shares one simulator, its error stream, a temporary
// folder for documents and targets, and the folder of presets. A document has to be open and the
// named preset in place before a save can succeed. Two tests go below the suites and call the
// page-box and page-range functions directly.
constexpr double kMm = 72.0 / 25.4;
// 210 mm is 595.28 pt and the 297 mm below are 841.89 pt.
constexpr double kA4Width = 210 * kMm;
constexpr double kA4Height = 297 * kMm;

// Three A4 pages side by side, 3 mm of bleed, artwork over the whole
// drawing (yellow) and past its edges.
const char kBrochure[] =
    "<svg xmlns='http://www.w3.org/2000/svg' xmlns:hs='urn:host-sim' width='630mm' height='297mm'"
    " viewBox='0 0 630 297' hs:bleed='3mm'>"
    "<hs:artboard name='Cover' x='0' y='0' width='210' height='297'/>"
    "<hs:artboard name='Inside' x='210' y='0' width='210' height='297'/>"
    "<hs:artboard name='Back' x='420' y='0' width='210' height='297'/>"
    "<rect x='-20' y='-20' width='670' height='337' fill='#ffff00'/></svg>";

// One parameter of the block, as the plug-in sets it.
struct Parameter {
  uint32_t key;
  // Decides which one of the three values below is used; both string kinds share text.
  HostSimulator::ParamValue::Kind kind;
  std::string text;
  int32_t integer;
  bool boolean;
};
using Key = const char (&)[5];
// Key is a reference to an array of five characters, so only a literal of four characters plus its
// closing zero compiles, and a mistyped key length is caught early.
Parameter Str(Key key, const std::string& text) {
  return {HostFourCC(key), HostSimulator::ParamValue::kString, text, 0, false};
}
Parameter Uni(Key key, const std::string& text) {
  return {HostFourCC(key), HostSimulator::ParamValue::kUnicodeString, text, 0, false};
}
Parameter Int(Key key, int32_t value) {
  return {HostFourCC(key), HostSimulator::ParamValue::kInteger, "", value, false};
}
Parameter Bool(Key key, bool value) { return {HostFourCC(key), HostSimulator::ParamValue::kBoolean, "", 0, value}; }

// The event names its target the way the host's file system does: /tmp/a.pdf becomes Z:\tmp\a.pdf.
std::string Native(const std::string& posix) {
  std::string native = "Z:" + posix;
  for (char& c : native)
    if (c == '/')
      c = '\\';
  return native;
}

// A file that cannot be opened gives an empty string, so a missing file shows up as a failed
// comparison in the test.
std::string ReadAll(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  return names;
}

class PdfExportTest : public testing::Test {
 protected:
  // The members below are already constructed when this body runs, so the new simulator can be
  // given both streams.
  PdfExportTest() { Restart(hostsim::Options()); }

  void SetUp() override {
    folder = gfwtest::MakeTempFolder("pdf");
    presets = hostsim::PdfSettingsFolder();
    // A fatal failure in SetUp keeps the test body from running, so no preset is written to a path
    // made from an empty folder name.
    ASSERT_FALSE(presets.empty());
    fs::create_directories(presets);
    // The default preset of Params. It has to be read-only, since only then does the host know it
    // as [Press].
    WritePreset("Press", "<< /CompatibilityLevel 1.6 >> setdistillerparams\n", true);
  }

  // The old simulator is destroyed before the next one is built; assigning the new one directly
  // would let the two exist side by side. The documents opened in the old one are gone, so callers
  // open theirs again.
  void Restart(const hostsim::Options& options) {
    host.reset();
    host = std::make_unique<HostSimulator>(options, out, err);
  }

  // The write permission is part of what is tested: the host knows a read-only file by its name in
  // square brackets and a writable one by the plain name.
  void WritePreset(const std::string& name, const std::string& text, bool readOnly) {
    const std::string file = presets + "/" + name + ".joboptions";
    // A read-only file from an earlier call could not be opened for writing, so the permission is
    // given back first.
    if (fs::exists(file))
      fs::permissions(file, fs::perms::owner_write, fs::perm_options::add);
    // The stream closes at the end of this statement, before the permission is taken away below.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    if (readOnly)
      fs::permissions(file, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                      fs::perm_options::remove);
  }

  void OpenDocument(const std::string& svg, const std::string& name = "Brochure.svg") {
    const std::string file = folder + "/" + name;
    std::ofstream(file, std::ios::binary) << svg;
    // A failure here leaves only this helper, not the test that called it; the test goes on
    // without the document.
    ASSERT_EQ(host->Open(file, ""), hostsim::kExitOk) << err.str();
  }

  // The parameters of a save to target with the preset, then the others.
  std::vector<Parameter> Params(const std::string& target, const std::vector<Parameter>& more,
                                const std::string& preset = "[Press]") {
    // Parameters are applied in list order and a later one replaces an earlier one of the same
    // key. An entry in more can thus override the format, but not name, optn or opnm, which come
    // after it; a test that wants another name has to append it to the finished list.
    std::vector<Parameter> parameters = {Str("frmt", hostsim::kPdfFormat), Bool("gprm", false)};
    parameters.insert(parameters.end(), more.begin(), more.end());
    parameters.push_back(Uni("name", Native(target)));
    parameters.push_back(Int("optn", 0));
    parameters.push_back(Str("opnm", preset));
    return parameters;
  }

  // Plays the event through the suites the way the plug-in does.
  HostErr Save(const std::vector<Parameter>& parameters) {
    const void* table = nullptr;
    // The helper returns a value, so gtest allows only EXPECT here; a refused suite is reported
    // and the code goes on.
    EXPECT_EQ(basic->AcquireSuite(kHostActionManagerSuite, kHostActionManagerSuiteVersion, &table), 0);
    const auto* actions = static_cast<const HostActionManagerSuite*>(table);
    const void* unicodeTable = nullptr;
    EXPECT_EQ(basic->AcquireSuite(kHostUnicodeStringSuite, kHostUnicodeStringSuiteVersion, &unicodeTable), 0);
    const auto* unicode = static_cast<const HostUnicodeStringSuite*>(unicodeTable);
    HostActionParamBlock block = nullptr;
    EXPECT_EQ(actions->NewParamBlock(&block), 0);
    for (const Parameter& p : parameters) {
      switch (p.kind) {
        case HostSimulator::ParamValue::kString:
          EXPECT_EQ(actions->SetString(block, p.key, p.text.c_str()), 0);
          break;
        case HostSimulator::ParamValue::kUnicodeString: {
          HostUnicodeStringRef string = nullptr;
          // The 1 is the UTF-8 encoding, the only one the host takes.
          EXPECT_EQ(unicode->Initialize(&string, p.text.data(), static_cast<int32_t>(p.text.size()), 1), 0);
          EXPECT_EQ(actions->SetUnicodeString(block, p.key, string), 0);
          // The string is disposed of before the event is played, so the block must hold the text
          // itself by now.
          unicode->Dispose(string);
          break;
        }
        case HostSimulator::ParamValue::kInteger:
          EXPECT_EQ(actions->SetInteger(block, p.key, p.integer), 0);
          break;
        case HostSimulator::ParamValue::kBoolean:
          EXPECT_EQ(actions->SetBoolean(block, p.key, p.boolean ? 1 : 0), 0);
          break;
      }
    }
    // The result is kept so that the block and both suites are given back whether the save
    // succeeds or fails.
    const HostErr result = actions->PlayActionEvent("adobe_saveDocumentAs", kHostActionDialogsOff, block);
    EXPECT_EQ(actions->DisposeParamBlock(block), 0);
    basic->ReleaseSuite(kHostUnicodeStringSuite, kHostUnicodeStringSuiteVersion);
    basic->ReleaseSuite(kHostActionManagerSuite, kHostActionManagerSuiteVersion);
    return result;
  }

  std::ostringstream out;
  std::ostringstream err;
  std::unique_ptr<HostSimulator> host;
  // The table does not come from a particular simulator, so it is fetched once and stays in use
  // across Restart.
  const HostBasicSuite* basic = hostsim::HostBasicSuiteTable();
  std::string folder;
  std::string presets;
};

// pdfinfo gives sizes to six digits and boxes to two decimals.
void ExpectSize(const gfwtest::PdfPageSize& size, double width, double height, const std::string& row) {
  // Rounding to two decimals is off by 0.005 at most, so 0.01 accepts correct sizes and little
  // else.
  EXPECT_NEAR(size.width, width, 0.01) << row;
  EXPECT_NEAR(size.height, height, 0.01) << row;
}

// The three artboards are all A4, so one expected size serves for each page of a row. The viewBox
// makes one user unit 1 mm, and the artwork reaches 20 units past the drawing, further than the 3
// mm bleed.
TEST_F(PdfExportTest, PagesAreTheChosenArtboardsGrownByTheBleed) {
  OpenDocument(kBrochure);
  const struct {
    const char* name;
    std::vector<Parameter> parameters;
    std::vector<int> pages;  // the document's pages in the PDF
    double top, bottom, left, right;  // points added to the page
    double bleed;                     // points of bleed on every side (in the page's growth)
  } rows[] = {
      {"every page, no bleed", {}, {1, 2, 3}, 0, 0, 0, 0, 0},
      {"range 1,3 with 3 mm of the document's bleed",
       {Bool("bdoc", true), Bool("smab", true), Bool("sall", false), Str("sran", "1,3")},
       {1, 3}, 3 * kMm, 3 * kMm, 3 * kMm, 3 * kMm, 3 * kMm},
      {"bleed values of the parameters, each side its own",
       {Int("btop", 9), Int("bbtm", 4), Int("blft", 10), Int("brht", 0)}, {1, 2, 3}, 9, 4, 10, 0, -1},
      {"the document's bleed wins over values", {Int("btop", 30), Bool("bdoc", true)}, {1, 2, 3},
       3 * kMm, 3 * kMm, 3 * kMm, 3 * kMm, 3 * kMm},
      {"range with a span and spaces, in document order", {Bool("sall", false), Str("sran", " 3 , 1-2 ")},
       {1, 2, 3}, 0, 0, 0, 0, 0},
      {"one page", {Bool("sall", false), Str("sran", "2")}, {2}, 0, 0, 0, 0, 0},
      {"marks: the page grows to offset plus mark length",
       {Bool("ptrm", true), Int("post", 6)}, {1, 2, 3}, 24, 24, 24, 24, 0},
      {"marks within a wider bleed", {Bool("pclb", true), Int("post", 2), Int("btop", 30), Int("bbtm", 30),
        Int("blft", 30), Int("brht", 30)}, {1, 2, 3}, 30, 30, 30, 30, 30},
      {"marks without an offset use 6 pt", {Bool("ppgi", true)}, {1, 2, 3}, 24, 24, 24, 24, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // The position of the row in the table gives each save its own file name.
    const std::string target = folder + "/" + std::to_string(&row - rows) + ".pdf";
    ASSERT_EQ(Save(Params(target, row.parameters)), kHostNoError) << err.str();
    const gfwtest::PdfInfo info = gfwtest::ReadPdfInfo(target);
    ASSERT_TRUE(info.ok) << info.error;
    EXPECT_EQ(info.pages, static_cast<int>(row.pages.size()));
    ASSERT_EQ(info.sizes.size(), row.pages.size());
    // For the range row the page is 595.28 + 2 x 8.50 = 612.28 pt wide and 858.90 pt high, while
    // the trim stays A4. Marks need their offset plus a length of 18 pt: 6 + 18 = 24 on each side.
    // With offset 2 that is only 20, less than the 30 pt bleed, so the bleed decides the page.
    for (const gfwtest::PdfPageSize& size : info.sizes) {
      ExpectSize(size, kA4Width + row.left + row.right, kA4Height + row.top + row.bottom, row.name);
      EXPECT_NEAR(size.trimWidth, kA4Width, 0.01);
      EXPECT_NEAR(size.trimHeight, kA4Height, 0.01);
      // The value -1 marks the row whose four sides differ, where no single bleed describes the
      // box. Marks alone give 0: the page grows, but the bleed box stays equal to the trim.
      if (row.bleed >= 0) {
        EXPECT_NEAR(size.bleedWidth, kA4Width + 2 * row.bleed, 0.01);
        EXPECT_NEAR(size.bleedHeight, kA4Height + 2 * row.bleed, 0.01);
      }
    }
  }
}

TEST_F(PdfExportTest, ArtboardsOfOtherSizesAndUnitsKeepTheirSizes) {
  const struct {
    const char* svg;
    std::vector<std::pair<double, double>> sizes;
  } rows[] = {
      // Inches, stacked, bleed at top and bottom only.
      {"<svg xmlns='http://www.w3.org/2000/svg' xmlns:hs='urn:host-sim' width='8.5in' height='22in'"
       " viewBox='0 0 8.5 22' hs:bleed='0.125in 0.125in 0 0'>"
       "<hs:artboard x='0' y='0' width='8.5' height='11'/><hs:artboard x='0' y='11' width='4' height='5.5'/></svg>",
       {{612, 792 + 18}, {288, 396 + 18}}},
      // No artboards: the drawing is the page; no viewBox: 1 user unit = 1 px.
      {"<svg xmlns='http://www.w3.org/2000/svg' width='51pc' height='66pc'/>", {{612, 792}}},
      {"<svg xmlns='http://www.w3.org/2000/svg' width='400' height='300'/>", {{300, 225}}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.svg);
    OpenDocument(row.svg, "doc" + std::to_string(&row - rows) + ".svg");
    const std::string target = folder + "/sizes" + std::to_string(&row - rows) + ".pdf";
    // The document's bleed is asked for in each row, so the two documents that declare none also
    // show that this adds nothing.
    ASSERT_EQ(Save(Params(target, {Bool("bdoc", true)})), kHostNoError) << err.str();
    const gfwtest::PdfInfo info = gfwtest::ReadPdfInfo(target);
    ASSERT_EQ(info.sizes.size(), row.sizes.size()) << info.error;
    for (size_t i = 0; i < row.sizes.size(); ++i)
      ExpectSize(info.sizes[i], row.sizes[i].first, row.sizes[i].second, "page " + std::to_string(i + 1));
  }
}

// Only two versions come out: 1.6 for levels 1.6 and 1.7, and 1.4 for lower levels or none. The
// last two rows test the parsing: a level in a comment does not count, and neither does one inside
// a bracketed string of a nested dictionary, where the percent sign is plain text and opens no
// comment.
TEST_F(PdfExportTest, ThePresetsCompatibilityLevelGivesThePdfVersion) {
  OpenDocument(kBrochure);
  const struct {
    const char* settings;
    const char* version;
  } rows[] = {
      {"<< /CompatibilityLevel 1.3 >> setdistillerparams", "1.4"},
      {"<< /CompatibilityLevel 1.4 >>", "1.4"},
      {"<< /CompatibilityLevel 1.5 >>", "1.4"},
      {"<< /CompatibilityLevel 1.6 >>", "1.6"},
      {"<<\n  /CompatibilityLevel 1.7\n  /EmbedAllFonts true\n>>", "1.6"},
      {"% /CompatibilityLevel 1.7 in a comment counts for nothing\n<< /EmbedAllFonts true >>", "1.4"},
      {"<< /Description << /ENU (50% /CompatibilityLevel 1.3) >> /CompatibilityLevel 1.6 >>", "1.6"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.settings);
    // The same file is rewritten for each row, so the host has to read the preset at every save
    // and may not keep an earlier reading.
    WritePreset("Levels", row.settings, true);
    const std::string target = folder + "/level" + std::to_string(&row - rows) + ".pdf";
    ASSERT_EQ(Save(Params(target, {}, "[Levels]")), kHostNoError) << err.str();
    EXPECT_EQ(gfwtest::ReadPdfInfo(target).version, row.version);
  }
}

// The rows cover a missing file, both mismatches between brackets and write permission, unusable
// contents, a level out of range, a folder in place of a file, and names that are empty or hold a
// path. Each gives the same code, so the message alone tells them apart.
TEST_F(PdfExportTest, APresetTheHostDoesNotKnowAnswersPresetNotFound) {
  OpenDocument(kBrochure);
  WritePreset("Writable", "<< /CompatibilityLevel 1.4 >>", false);
  WritePreset("Random", "\x01\x02 random bytes without a dictionary", true);
  WritePreset("Ninefold", "<< /CompatibilityLevel 9 >>", true);
  // A folder that carries a preset's file name: its existence alone must not count as finding the
  // preset.
  fs::create_directories(presets + "/Folder.joboptions");
  const struct {
    const char* preset;
    const char* message;
  } rows[] = {
      {"[Missing]", "there is no preset \"[Missing]\": no file "},
      {"[Writable]", "is writable, so the host knows it as \"Writable\""},
      {"Press", "is read-only, so the host knows it as \"[Press]\""},
      {"[Random]", "is not a PDF settings file (no << ... >> dictionary)"},
      {"[Ninefold]", "has /CompatibilityLevel 9, not a PDF version from 1.3 to 1.7"},
      {"Folder", "is a folder, not a file"},
      {"[../Settings/Press]", "\"[../Settings/Press]\" is no preset name"},
      {"[]", "\"[]\" is no preset name"},
      {"", "\"\" is no preset name"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.preset);
    err.str("");
    const std::string target = folder + "/preset.pdf";
    EXPECT_EQ(Save(Params(target, {}, row.preset)), kHostErrPresetNotFound);
    EXPECT_NE(err.str().find(row.message), std::string::npos) << err.str();
    // The preset is settled before anything is written, so a refusal leaves no target behind.
    EXPECT_FALSE(fs::exists(target));
  }
  // The plain name of a writable preset is found.
  ASSERT_EQ(Save(Params(folder + "/writable.pdf", {}, "Writable")), kHostNoError) << err.str();
  EXPECT_EQ(gfwtest::ReadPdfInfo(folder + "/writable.pdf").pages, 3);
}

TEST_F(PdfExportTest, ParametersThisHostCannotHonourAreRefused) {
  OpenDocument(kBrochure);
  const std::string target = folder + "/refused.pdf";
  const struct {
    const char* name;
    std::vector<Parameter> parameters;
    const char* message;
  } rows[] = {
      {"another format", {Str("frmt", "Photoshop")}, "parameter 'frmt' must be \"PDF File Format\""},
      {"bleed as text", {Str("btop", "3")}, "parameter 'btop' is a string, not an integer"},
      {"negative bleed", {Int("brht", -1)}, "parameter 'brht' is -1, a negative length"},
      {"range missing", {Bool("sall", false)}, "'sall' is false but parameter 'sran' (the page range) is missing"},
      {"empty range", {Bool("sall", false), Str("sran", "")}, "is not a list of pages"},
      {"page 0", {Bool("sall", false), Str("sran", "0")}, "is not a list of pages"},
      {"empty item", {Bool("sall", false), Str("sran", "1,,3")}, "is not a list of pages"},
      {"backwards span", {Bool("sall", false), Str("sran", "3-1")}, "(at \"3-1\")"},
      {"words", {Bool("sall", false), Str("sran", "all")}, "(at \"all\")"},
      {"page past the end", {Bool("sall", false), Str("sran", "2,4")},
       "asks for page 4; the document has 3 pages"},
      {"a page larger than PDF allows", {Int("btop", 20000)}, "a PDF page is 3 to 14400 pt on each side"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    err.str("");
    std::vector<Parameter> parameters = Params(target, {});
    // Appended after the complete valid list, so each row breaks a save that would otherwise
    // succeed, and an entry such as frmt replaces the valid value.
    parameters.insert(parameters.end(), row.parameters.begin(), row.parameters.end());
    EXPECT_EQ(Save(parameters), kHostErrBadParameter);
    EXPECT_NE(err.str().find(row.message), std::string::npos) << err.str();
    // The refusal has to come before any output, also for the page that turns out too large only
    // once the bleed is added: 841.89 + 20000 pt is beyond 14400.
    EXPECT_FALSE(fs::exists(target));
  }
  // A target on a drive this system does not have.
  std::vector<Parameter> elsewhere = Params(target, {});
  // Pushed after the list is complete because Params sets its own name last; the later entry
  // replaces it.
  elsewhere.push_back(Uni("name", "C:\\Users\\ann\\out.pdf"));
  EXPECT_EQ(Save(elsewhere), kHostErrBadParameter);
  EXPECT_NE(err.str().find("names no file on this system"), std::string::npos) << err.str();

  // A document without a size has no page to save.
  OpenDocument("<svg xmlns='http://www.w3.org/2000/svg'/>", "sizeless.svg");
  // The stream still holds earlier messages; the file name at the start of the text ties this one
  // to the document just opened.
  EXPECT_NE(err.str().find("sizeless.svg: the document has no size: its <svg> element needs width and height, or "
                           "a viewBox; it cannot be saved as PDF"),
            std::string::npos)
      << "said when it opens: " << err.str();
  EXPECT_EQ(Save(Params(target, {})), kHostErrBadParameter);
  // One Close for each of the two documents opened in this test. After both, the same save is
  // answered by the missing document instead of the bad parameter.
  ASSERT_EQ(host->Close(), hostsim::kExitOk);

  ASSERT_EQ(host->Close(), hostsim::kExitOk);
  EXPECT_EQ(Save(Params(target, {})), kHostErrNoDocument);
}

// Each check reads one pixel at a place worked out from the layout below, in points from the top
// left corner of the page. The colours are compared with limits, which leaves room for what
// rendering does to thin lines and colours.
TEST_F(PdfExportTest, MarksAreDrawnOutsideTheTrimBoxAtTheOffset) {
  OpenDocument(kBrochure);
  const std::string target = folder + "/marks.pdf";
  // No bleed, offset 6: the trim box starts at 24 pt from the media's
  // corner; the horizontal crop mark of the top left corner lies on the
  // trim's top edge from x 0 to 18, its registration mark is centred 15 pt
  // above the trim, the colour patches (9 pt, cyan first) start 2 pt right
  // of the trim's left edge in the same band, the page information is
  // written below the trim.
  ASSERT_EQ(Save(Params(target, {Bool("ptrm", true), Bool("preg", true), Bool("pclb", true), Bool("ppgi", true),
                                 Int("post", 6), Bool("sall", false), Str("sran", "2")})),
            kHostNoError)
      << err.str();
  const double trimLeft = 24;
  const double trimTop = 24;
  // x 9 is the middle of the mark that runs from 0 to 18.
  const gfwtest::Rgb crop = gfwtest::ReadPdfPixel(target, 1, 9, trimTop);
  EXPECT_LT(crop.red, 160) << "crop mark";
  // The patch runs from 24 + 2 = 26 to 35 pt, so its middle is at 30.5, which is the trim's edge
  // plus 6.5. The band's middle is 15 pt above the trim, at y 9.
  const gfwtest::Rgb cyan = gfwtest::ReadPdfPixel(target, 1, trimLeft + 6.5, trimTop - 15);
  EXPECT_LT(cyan.red, 40);
  EXPECT_GT(cyan.green, 215);
  EXPECT_GT(cyan.blue, 215);
  const gfwtest::Rgb artwork = gfwtest::ReadPdfPixel(target, 1, 300, 400);
  EXPECT_GT(artwork.red, 215);
  EXPECT_GT(artwork.green, 215);
  EXPECT_LT(artwork.blue, 40) << "the yellow artwork inside the trim";
  // The point lies between the corner's two crop marks and touches neither. The drawing's yellow
  // would cover it if the page were not clipped. Blue is the telling channel, since red is high in
  // yellow and white alike.
  const gfwtest::Rgb outside = gfwtest::ReadPdfPixel(target, 1, 12, 12);
  EXPECT_GT(outside.red, 240);
  EXPECT_GT(outside.blue, 240) << "no artwork outside the bleed box (here: the trim)";
  const std::string text = gfwtest::ReadPdfText(target, 1);
  EXPECT_NE(text.find("Brochure.svg"), std::string::npos) << text;
  // The number is the page's place in the document; the PDF itself has one page, which is why page
  // 1 is read.
  EXPECT_NE(text.find("Page 2 of 3"), std::string::npos) << text;
  EXPECT_NE(text.find("Inside"), std::string::npos) << "the artboard's name\n" << text;

  // Without marks nothing is drawn there, and there is no text.
  ASSERT_EQ(Save(Params(target, {Int("btop", 24), Int("blft", 24)})), kHostNoError) << err.str();
  EXPECT_GT(gfwtest::ReadPdfPixel(target, 1, 9, 24).red, 240) << "the bleed's artwork, yellow";
  EXPECT_LT(gfwtest::ReadPdfPixel(target, 1, 9, 24).blue, 40);
  EXPECT_EQ(gfwtest::ReadPdfText(target, 1).find("Page"), std::string::npos);
}

// Whatever stops the save, the target keeps its old bytes, so new output may take the target's
// place only once it is complete. The injected code comes back unchanged, even 1234, which is no
// four-character code.
TEST_F(PdfExportTest, AFailedOrStoppedSaveLeavesNoFileAndTheOldOneAlone) {
  const std::string target = folder + "/kept.pdf";
  std::ofstream(target) << "the previous PDF";
  const struct {
    const char* name;
    bool cancel;
    HostErr failure;
    HostErr expected;
  } rows[] = {
      {"the user stops", true, 0, kHostErrUserStopped},
      {"out of memory", false, HostError("!MEM"), HostError("!MEM")},
      {"a host error of its own", false, 1234, 1234},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    hostsim::Options options;
    options.cancelSave = row.cancel;
    options.failSave = row.failure;
    // The options are given to the simulator when it is built, so each row needs a new one and has
    // to open the document again.
    Restart(options);
    OpenDocument(kBrochure);
    EXPECT_EQ(Save(Params(target, {})), row.expected);
    EXPECT_EQ(ReadAll(target), "the previous PDF");
    EXPECT_EQ(FolderEntries(folder), (std::vector<std::string>{"Brochure.svg", "kept.pdf"}))
        << "no temporary file is left";
  }
  // A save that completes replaces the file.
  Restart(hostsim::Options());
  OpenDocument(kBrochure);
  ASSERT_EQ(Save(Params(target, {})), kHostNoError) << err.str();
  EXPECT_EQ(gfwtest::ReadPdfInfo(target).pages, 3);
  // The document and the new PDF, with nothing left over from writing it.
  EXPECT_EQ(FolderEntries(folder).size(), 2u);
}

TEST_F(PdfExportTest, ATargetThatCannotBeWrittenAnswersWriteFailed) {
  OpenDocument(kBrochure);
  // A folder occupies the target's name, so the parent folder can be written to and the failure
  // comes from the target itself.
  fs::create_directories(folder + "/taken.pdf");
  const struct {
    std::string target;
    const char* message;
  } rows[] = {
      {folder + "/missing/out.pdf", "cannot write into the folder of "},
      {folder + "/taken.pdf", "it is a folder"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.target);
    err.str("");
    EXPECT_EQ(Save(Params(row.target, {})), hostsim::kHostErrWriteFailed);
    EXPECT_NE(err.str().find(row.message), std::string::npos) << err.str();
  }
  // A missing folder is reported, not created on the way.
  EXPECT_FALSE(fs::exists(folder + "/missing"));
}

TEST_F(PdfExportTest, PageBoxesAreAddedOnlyToAPdfLaidOutAsQtWritesIt) {
  OpenDocument(kBrochure);
  const std::string target = folder + "/boxes.pdf";
  ASSERT_EQ(Save(Params(target, {Bool("sall", false), Str("sran", "1-2")})), kHostNoError) << err.str();
  // The host's own output has already been given its page boxes as an update at the end of the
  // file. That makes it the sample for the row that is refused as updated already, and the source
  // for the last row.
  const std::string pdf = ReadAll(target);
  // The values do not matter for the outcome: the rows are refused for the PDF's layout or its
  // page count.
  const hostsim::PdfPageBoxes boxes = {{0, 0, 100, 100}, {1, 1, 99, 99}, {2, 2, 98, 98}};
  const struct {
    const char* name;
    std::string pdf;
    size_t pages;
    const char* message;
  } rows[] = {
      {"no PDF", "just text", 2, "no trailer"},
      {"no table", "%PDF-1.4\ntrailer\n<< /Root 1 0 R >>\nstartxref\n9\n%%EOF\n", 2, "no cross-reference table"},
      {"updated once already (what host-sim writes)", pdf, 2, "it is updated already"},
      {"other page count", pdf.substr(0, pdf.rfind("%%EOF", pdf.size() - 7) + 6), 3, "2 pages in its page tree, 3 drawn"},
  };
  // The last row cuts the update off again. The file ends with %%EOF and a line break, 6 bytes, so
  // a search from size - 7 skips that marker and finds the one before it; adding 6 keeps this
  // marker and its line break. What remains is the two-page PDF before its update, refused only
  // because three pages are claimed.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::string update;
    std::string error;
    EXPECT_FALSE(hostsim::PageBoxUpdate(row.pdf, std::vector<hostsim::PdfPageBoxes>(row.pages, boxes), update, error));
    EXPECT_NE(error.find(row.message), std::string::npos) << error;
    // A refusal leaves the update empty, so a caller cannot append part of one by mistake.
    EXPECT_TRUE(update.empty());
  }
}

// The result is in ascending order without duplicates, however the text is written: "3,1" gives 1
// and 3, and "1,1,1" gives 1 once. Spaces are allowed around numbers and the dash. Open spans,
// signs, other separators and pages past the count are refused, and so is 9999999999, which does
// not fit a 32-bit int and must not wrap round to a valid page.
TEST(PageRange, ListsAndSpans) {
  const struct {
    const char* text;
    int count;
    bool valid;
    std::vector<int> pages;
  } rows[] = {
      {"1,3", 3, true, {1, 3}},   {"3,1", 3, true, {1, 3}},   {"1-3", 3, true, {1, 2, 3}},
      {"2-2", 3, true, {2}},      {" 1 - 2 ,3", 3, true, {1, 2, 3}}, {"1,1,1", 3, true, {1}},
      {"1,", 3, false, {}},       {"-2", 3, false, {}},       {"1-", 3, false, {}},
      {"1;3", 3, false, {}},      {"4", 3, false, {}},        {"+1", 3, false, {}},
      {"9999999999", 3, false, {}},
  };
  for (const auto& row : rows) {
    std::vector<int> pages;
    std::string error;
    EXPECT_EQ(hostsim::ParsePageRange(row.text, row.count, pages, error), row.valid) << row.text;
    // The page list is compared only for a valid range; for a refused one the test asks for a
    // message and nothing about the list.
    if (row.valid)
      EXPECT_EQ(pages, row.pages) << row.text;
    else
      EXPECT_FALSE(error.empty()) << row.text;
  }
}

}  // namespace
