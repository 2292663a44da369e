// The host stand-in saving the sample documents as PDF with the "play"
// command, as the plug-in's save-as event would: the preset from the PDF
// settings folder, the page range, bleed and marks, and the scripted cancel
// and failure, each checked in the PDF with poppler's tools.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/integration/ProcessRunner.h"
#include "tests/support/PdfTools.h"

namespace fs = std::filesystem;
using integration::PrivateRun;
using integration::ProcessResult;

namespace {

// The examples folder has to hold "connectors/Demo.joboptions" and the drawings in "documents";
// the tests only read from it and write to their private folders.
const std::string kHostSim = GFW_HOST_SIM;
const std::string kPlugin = GFW_HOST_PLUGIN;
const std::string kExamples = GFW_EXAMPLES_DIR;
// Points in a millimetre, about 2.83465. A bleed of 3 mm is therefore 8.50394 pt, the number the
// host prints for the brochure.
constexpr double kMm = 72.0 / 25.4;

std::string Describe(const ProcessResult& result) {
  return "exit " + std::to_string(result.exitCode) + "\n--- stdout\n" + result.out + "--- stderr\n" + result.err;
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Expects an absolute path, since the drive is put directly in front: "/tmp/out/a.pdf" becomes
// "Z:\tmp\out\a.pdf". The host has to map it back, because the tests look for the PDF under the
// POSIX path.
std::string Native(const std::string& posix) {
  std::string native = "Z:" + posix;
  for (char& c : native)
    if (c == '/')
      c = '\\';
  return native;
}

// GoogleTest makes a new fixture object for each test, so no test sees the preset, folders or PDFs
// of another. Save only plays the event and hands back the result; judging the exit status and the
// PDF is left to the test.
class HostSimPdfTest : public testing::Test {
 protected:
  void SetUp() override {
    run = std::make_unique<PrivateRun>(testing::UnitTest::GetInstance()->current_test_info()->name());
    // The demo Connector's settings installed read-only, as the plug-in
    // installs presets: the host knows the file as "[Demo]".
    const std::string presets = run->appData + "/Adobe/Adobe PDF/Settings";
    // Has to come before the copy, as copy_file does not create missing folders.
    fs::create_directories(presets);
    // Throws when the target is already there, so the run's application data folder has to start
    // without the preset.
    fs::copy_file(kExamples + "/connectors/Demo.joboptions", presets + "/Demo.joboptions");
    // Replaces the mode the copy took over from the example, leaving no write permission. Without
    // this step the host would know the preset as "Demo", and the "[Demo]" that Save asks for
    // would not be found.
    fs::permissions(presets + "/Demo.joboptions", fs::perms::owner_read | fs::perms::group_read);
    // A folder for the PDFs alone: the tests check that it is empty or holds one file, which would
    // not work in the run folder itself.
    outbox = run->folder + "/out";
    fs::create_directories(outbox);
  }

  // host-sim with the plug-in started, the document open and the save
  // played with the parameters.
  ProcessResult Save(const std::vector<std::string>& options, const std::string& document, const std::string& pdf,
                     const std::string& parameters) {
    // Options such as --cancel-save have to stand before the plug-in's path, so they are the start
    // of the list.
    std::vector<std::string> arguments = options;
    // Each command is one argument. The inner quotes keep values with blanks together, such as
    // 'frmt=s:PDF File Format'; the caller's parameters are inserted without quotes and have to
    // bring their own where needed.
    arguments.insert(arguments.end(),
                     {kPlugin, "startup", "open " + kExamples + "/documents/" + document,
                      "play adobe_saveDocumentAs 'frmt=s:PDF File Format' gprm=b:false " + parameters +
                          " 'name=u:" + Native(outbox + "/" + pdf) + "' optn=i:0 'opnm=s:[Demo]'",
                      "shutdown"});
    return integration::RunProgram(kHostSim, arguments, run->environment);
  }

  std::unique_ptr<PrivateRun> run;
  // A POSIX path without a slash at the end. Save passes it through Native for the event, while
  // the tests use it directly.
  std::string outbox;
};

TEST_F(HostSimPdfTest, ThreePagesInMillimetresWithRangeOneAndThreeAndTheDocumentsBleed) {
  // The brochure has three pages and "sran=s:1,3" picks the first and the third, so two are
  // expected in the report and in the PDF.
  const ProcessResult result =
      Save({}, "Brochure.svg", "Brochure.pdf", "bdoc=b:true smab=b:true sall=b:false sran=s:1,3");
  ASSERT_EQ(result.exitCode, 0) << Describe(result);
  EXPECT_TRUE(Contains(result.out, "saved " + outbox + "/Brochure.pdf: 2 of 3 pages, PDF 1.6 (preset [Demo], "
                                                         "compatibility 1.6), bleed 8.50394 8.50394 8.50394 "
                                                         "8.50394 pt (the document's)"))
      << Describe(result);
  EXPECT_EQ(result.err, "") << Describe(result);
  const gfwtest::PdfInfo info = gfwtest::ReadPdfInfo(outbox + "/Brochure.pdf");
  ASSERT_TRUE(info.ok) << info.error;
  EXPECT_EQ(info.pages, 2);
  EXPECT_EQ(info.version, "1.6");
  // Has to stop the test: with an empty list the loop below would check nothing and still pass.
  ASSERT_EQ(info.sizes.size(), 2u);
  for (const gfwtest::PdfPageSize& size : info.sizes) {
    // 6 mm wider and higher than the A4 trim box, which the PDF keeps.
    EXPECT_NEAR(size.width, (210 + 6) * kMm, 0.01);
    // 297 mm and 3 mm of bleed at the top and bottom give 303 mm, or about 858.90 pt. The width
    // works out as 216 mm, or about 612.28 pt.
    EXPECT_NEAR(size.height, (297 + 6) * kMm, 0.01);
    EXPECT_NEAR(size.trimWidth, 210 * kMm, 0.01);
    EXPECT_NEAR(size.trimHeight, 297 * kMm, 0.01);
    // This save asks for no marks, so nothing lies outside the bleed and the page has the same
    // size as the bleed box.
    EXPECT_NEAR(size.bleedWidth, size.width, 0.01);
    EXPECT_NEAR(size.bleedHeight, size.height, 0.01);
  }
  // Compares the complete folder listing, so a leftover beside the PDF is noticed. The order in
  // which the iterator visits files is unspecified, which does no harm with one expected name.
  EXPECT_EQ(std::vector<std::string>{"Brochure.pdf"},
            [&] {
              std::vector<std::string> names;
              for (const auto& entry : fs::directory_iterator(outbox)) names.push_back(entry.path().filename());
              return names;
            }())
      << "the temporary file was renamed into place";
}

TEST_F(HostSimPdfTest, TwoPagesInInchesWithBleedValuesAndMarks) {
  const ProcessResult result = Save({}, "Flyer.svg", "Flyer.pdf",
                                    "btop=i:9 bbtm=i:9 blft=i:9 brht=i:9 ptrm=b:true ppgi=b:true post=i:9");
  ASSERT_EQ(result.exitCode, 0) << Describe(result);
  const gfwtest::PdfInfo info = gfwtest::ReadPdfInfo(outbox + "/Flyer.pdf");
  // Also covers a PDF that could not be read: the list is then not two long, and the reader's own
  // error is shown.
  ASSERT_EQ(info.sizes.size(), 2u) << info.error;
  // With 27 pt on each side, the Letter page of 612 by 792 pt becomes 666 by 846 pt.
  for (const gfwtest::PdfPageSize& size : info.sizes) {
    // Letter, grown on each side by the marks' reach (9 + 18 pt), which is
    // more than the bleed.
    EXPECT_NEAR(size.width, 612 + 54, 0.01);
    EXPECT_NEAR(size.height, 792 + 54, 0.01);
    // The bleed box follows the 9 pt values and not the marks: 630 by 810 pt, which leaves 18 pt
    // between it and the page's edge.
    EXPECT_NEAR(size.bleedWidth, 612 + 18, 0.01);
    EXPECT_NEAR(size.bleedHeight, 792 + 18, 0.01);
  }
  // The three pieces are searched for one by one, because the order and spacing in which a text
  // extractor returns them is not what the test is about.
  const std::string text = gfwtest::ReadPdfText(outbox + "/Flyer.pdf", 2);
  EXPECT_TRUE(Contains(text, "Flyer.svg") && Contains(text, "Page 2 of 2") && Contains(text, "Back")) << text;
}

TEST_F(HostSimPdfTest, AStoppedOrFailedSaveLeavesNothingAtTheTarget) {
  // A cancel is reported on standard output and a failure on standard error, so the rows keep a
  // separate expectation for each stream.
  const struct {
    std::vector<std::string> options;
    const char* out;
    const char* err;
  } rows[] = {
      {{"--cancel-save"},
       "adobe_saveDocumentAs answers 'STOP': the save was stopped (--cancel-save) after page 1", ""},
      {{"--fail-save", "!MEM"}, "",
       "host-sim: adobe_saveDocumentAs answers '!MEM': the save failed (--fail-save) after page 1\n"},
  };
  for (const auto& row : rows) {
    // Names the row by its first option, so a row needs at least one.
    SCOPED_TRACE(row.options[0]);
    const ProcessResult result = Save(row.options, "Brochure.svg", "Brochure.pdf", "");
    // A cancel the user asked for ends with the same status as a real failure: in both cases the
    // event did not answer with success, and the command counts as failed.
    EXPECT_EQ(result.exitCode, 6) << Describe(result);
    EXPECT_TRUE(Contains(result.out, row.out)) << Describe(result);
    EXPECT_TRUE(Contains(result.err, row.err)) << Describe(result);
    // Both saves end after page 1 of a longer document, when output may already have been written.
    // The host has to remove it before it ends.
    EXPECT_TRUE(fs::is_empty(outbox)) << "neither the PDF nor a temporary file";
  }
}

TEST_F(HostSimPdfTest, APresetThatIsNotThereAnswersPresetNotFound) {
  // Save cannot be used, as it fixes the preset to "[Demo]". The list also has no "startup":
  // opening a document and playing the event work without a started plug-in.
  std::vector<std::string> arguments = {
      kPlugin, "open " + kExamples + "/documents/Poster.svg",
      "play adobe_saveDocumentAs 'frmt=s:PDF File Format' 'name=u:" + Native(outbox + "/Poster.pdf") +
          "' 'opnm=s:Demo'"};
  const ProcessResult result = integration::RunProgram(kHostSim, arguments, run->environment);
  EXPECT_EQ(result.exitCode, 6) << Describe(result);
  // The file does exist, so the message has to tell more than that the name is unknown: it gives
  // the path, the reason and the name that would have worked.
  EXPECT_TRUE(Contains(result.err, "host-sim: adobe_saveDocumentAs answers 'EN?P': there is no preset \"Demo\": " +
                                       run->appData +
                                       "/Adobe/Adobe PDF/Settings/Demo.joboptions is read-only, so the host "
                                       "knows it as \"[Demo]\""))
      << Describe(result);
  EXPECT_TRUE(fs::is_empty(outbox));
}

}  // namespace
