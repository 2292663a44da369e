// The host stand-in's side of the plug-in interface, called the way a
// plug-in calls it: suites by name and version, the operations the plug-in
// relies on, '!IMP' from the other slots, injected failures, and the
// documents, PiPL and ruler units it reads.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "host/PiPL.h"
#include "platform/PWin32Api.h"
#include "tests/support/TestEnvironment.h"
#include "tools/host-sim/HostSimulator.h"

using hostsim::HostSimulator;

namespace {

// Exercises the simulated host through the same C-style suite tables a plug-in would use. A test
// takes a suite from the basic table by name and version, calls its function pointers, and
// compares the answers with the simulator's own records: its documents, played events, strings,
// paths and blocks. The fixture holds one simulator and the two streams it reports to, and a
// derived fixture builds it with refusals and failures switched on. Most suite answers depend on
// whether a document is open, so opening and closing steer what the same table returns. The last
// tests need no simulator and check error-code text and the PiPL reader alone.
class HostSuitesTest : public testing::Test {
 protected:
  explicit HostSuitesTest(const hostsim::Options& options = hostsim::Options()) : host(options, out, err) {}

  // The cast is unchecked: Suite has to be the struct that belongs to this name and version. A
  // refused suite is reported but the null table is still returned, because a gtest ASSERT cannot
  // be used in a function that returns a value. The acquired suite is not released here.
  template <class Suite>
  const Suite* Acquire(const char* name, int32_t version) {
    const void* table = nullptr;
    EXPECT_EQ(basic->AcquireSuite(name, version, &table), kHostNoError) << name;
    return static_cast<const Suite*>(table);
  }

  // The temporary stream closes at the end of its statement, so the text is on disk before the
  // path is returned. root is written as it is, which lets tests pass content that is not SVG at
  // all.
  std::string WriteSvg(const std::string& root) {
    const std::string file = gfwtest::MakeTempFolder("svg") + "/doc.svg";
    std::ofstream(file) << root;
    return file;
  }

  // The handle stays valid after the suite is released and belongs to the caller, who may dispose
  // of it through the same suite.
  HostUnicodeStringRef String(const std::string& utf8) {
    const auto* unicode = Acquire<HostUnicodeStringSuite>(kHostUnicodeStringSuite, kHostUnicodeStringSuiteVersion);
    HostUnicodeStringRef string = nullptr;
    EXPECT_EQ(unicode->Initialize(&string, utf8.data(), static_cast<int32_t>(utf8.size()), kHostEncodingUTF8), 0);
    basic->ReleaseSuite(kHostUnicodeStringSuite, kHostUnicodeStringSuiteVersion);
    return string;
  }

  // Both streams are declared before host because members are constructed in this order and host
  // is given them in its constructor; they also outlive it on destruction.
  std::ostringstream out;
  std::ostringstream err;
  HostSimulator host;
  const HostBasicSuite* basic = hostsim::HostBasicSuiteTable();
};

TEST_F(HostSuitesTest, EverySuiteOfTheInterfaceIsThereAtItsVersionOnly) {
  const struct {
    const char* name;
    int32_t version;
  } suites[] = {
      {kHostAccessSuite, 3},         {kHostMenuSuite, 11},         {kHostContextSuite, 10},
      {kHostDocumentSuite, 20},      {kHostUnicodeStringSuite, 9}, {kHostBlocksSuite, 2},
      {kHostFilePathSuite, 8},       {kHostFoldersSuite, 5},       {kHostActionManagerSuite, 5},
  };
  // Versions match exactly: the menu suite is given at 11 and refused at 12. Each acquire is
  // paired with one release, so a second release has nothing left to give back and is an error.
  for (const auto& suite : suites) {
    SCOPED_TRACE(suite.name);
    const void* table = nullptr;
    EXPECT_EQ(basic->AcquireSuite(suite.name, suite.version, &table), kHostNoError);
    EXPECT_NE(table, nullptr);
    EXPECT_EQ(basic->ReleaseSuite(suite.name, suite.version), kHostNoError);
    EXPECT_EQ(basic->ReleaseSuite(suite.name, suite.version), kHostErrBadParameter) << "released once only";
    // Cleared again so that the null check below shows that a refused request leaves the caller's
    // pointer untouched, not merely that it held the earlier table.
    table = nullptr;
    EXPECT_EQ(basic->AcquireSuite(suite.name, suite.version + 1, &table), kHostErrCantAcquire);
    EXPECT_EQ(table, nullptr);
  }
  const void* table = nullptr;
  // A name that is not in the table above is refused with the same code as a wrong version.
  EXPECT_EQ(basic->AcquireSuite("AI Art Suite", 16, &table), kHostErrCantAcquire);
}

TEST_F(HostSuitesTest, SlotsThePluginDoesNotUseAnswerNotImplemented) {
  const auto* menu = Acquire<HostMenuSuite>(kHostMenuSuite, kHostMenuSuiteVersion);
  // Each unused slot has to hold a callable function; a null entry would crash here rather than
  // answer an error.
  for (HostUnusedSlot slot : menu->unused2to9) EXPECT_EQ(slot(), kHostErrNotImplemented);
  const auto* actions = Acquire<HostActionManagerSuite>(kHostActionManagerSuite, kHostActionManagerSuiteVersion);
  for (HostUnusedSlot slot : actions->unused48to63) EXPECT_EQ(slot(), kHostErrNotImplemented);
  const auto* folders = Acquire<HostFoldersSuite>(kHostFoldersSuite, kHostFoldersSuiteVersion);
  EXPECT_EQ(folders->unused1[0](), kHostErrNotImplemented);
}

TEST_F(HostSuitesTest, TheDocumentSuiteAnswersNoDocumentUntilOneIsOpen) {
  // The suite is acquired once, before any document exists, and the same table is used after Open
  // and after Close. The answers therefore have to come from the host's current state, not from
  // the moment of acquisition.
  const auto* document = Acquire<HostDocumentSuite>(kHostDocumentSuite, kHostDocumentSuiteVersion);
  int16_t ruler = 0;
  HostFilePathRef path = nullptr;
  EXPECT_EQ(document->GetDocumentRulerUnits(&ruler), kHostErrNoDocument);
  EXPECT_EQ(document->GetDocumentFilePath(&path), kHostErrNoDocument);

  const std::string file = WriteSvg("<svg xmlns='http://www.w3.org/2000/svg' width='8.5in' height='11in'/>");
  ASSERT_EQ(host.Open(file, ""), hostsim::kExitOk) << err.str();
  EXPECT_EQ(document->GetDocumentRulerUnits(&ruler), kHostNoError);
  EXPECT_EQ(ruler, kHostRulerInches);

  // The path comes back through the file path suite in the host's native form.
  ASSERT_EQ(document->GetDocumentFilePath(&path), kHostNoError);
  const auto* paths = Acquire<HostFilePathSuite>(kHostFilePathSuite, kHostFilePathSuiteVersion);
  HostUnicodeStringRef text = nullptr;
  ASSERT_EQ(paths->GetFullPath(path, 0, &text), kHostNoError);
  const auto* unicode = Acquire<HostUnicodeStringSuite>(kHostUnicodeStringSuite, kHostUnicodeStringSuiteVersion);
  char* buffer = nullptr;
  int32_t length = 0;
  // The buffer is a block of the host's, handed over to the caller, and its size comes back
  // separately. The comparison below uses that length and does not count on a closing zero.
  ASSERT_EQ(unicode->GetAsBuffer(text, kHostEncodingUTF8, &buffer, &length), kHostNoError);
  // A POSIX path becomes a drive path: /tmp/doc.svg reads as Z:\tmp\doc.svg.
  std::string expected = "Z:" + file;
  for (char& c : expected)
    if (c == '/')
      c = '\\';
  EXPECT_EQ(std::string(buffer, static_cast<size_t>(length)), expected);

  const auto* blocks = Acquire<HostBlocksSuite>(kHostBlocksSuite, kHostBlocksSuiteVersion);
  // The second call passes a pointer that is already freed and still expects an error answer, so
  // the host has to look the pointer up among its own blocks instead of handing it straight to an
  // allocator.
  EXPECT_EQ(blocks->FreeBlock(buffer), kHostNoError);
  EXPECT_EQ(blocks->FreeBlock(buffer), kHostErrBadParameter) << "a block is freed once";
  EXPECT_EQ(unicode->Dispose(text), kHostNoError);
  EXPECT_EQ(unicode->Dispose(text), kHostErrBadParameter);
  EXPECT_EQ(paths->Dispose(path), kHostNoError);
  // The text, the path and the buffer were the only handles made here, so anything left in these
  // tables would be a leak in the calls above.
  EXPECT_TRUE(host.unicodeStrings.empty() && host.filePaths.empty() && host.blocks.empty());

  ASSERT_EQ(host.Close(), hostsim::kExitOk);
  EXPECT_EQ(document->GetDocumentRulerUnits(&ruler), kHostErrNoDocument);
}

// With no unit given, the suffix of the width decides; px and a bare number both count as points.
// A given unit wins over the width, by name (8.5in with "picas" gives picas) or as a plain number,
// which is passed through: "9" gives 9.
TEST_F(HostSuitesTest, RulerUnitsFollowTheDocumentWidthUnlessTheScriptNamesOne) {
  const struct {
    const char* width;
    const char* given;
    int16_t ruler;
  } rows[] = {
      {"210mm", "", kHostRulerMillimeters}, {"21cm", "", kHostRulerCentimeters}, {"51pc", "", kHostRulerPicas},
      {"612pt", "", kHostRulerPoints},       {"816px", "", kHostRulerPoints},      {"612", "", kHostRulerPoints},
      {"8.5in", "", kHostRulerInches},       {"8.5in", "picas", kHostRulerPicas},  {"8.5in", "9", 9},
      {"8.5in", "mm", kHostRulerMillimeters},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.width) + " / " + row.given);
    // The documents are not closed between rows, so this also relies on the latest one opened
    // being the current document.
    ASSERT_EQ(host.Open(WriteSvg(std::string("<svg width=\"") + row.width + "\"></svg>"), row.given),
              hostsim::kExitOk)
        << err.str();
    EXPECT_EQ(host.CurrentDocument()->rulerUnit, row.ruler);
  }
  // An unknown unit name is a usage error, a different exit code from the one for a document that
  // cannot be read.
  EXPECT_EQ(host.Open(WriteSvg("<svg/>"), "furlongs"), hostsim::kExitUsage);
}

TEST_F(HostSuitesTest, OnlySvgDocumentsOpen) {
  const struct {
    const char* content;
    const char* message;
  } rows[] = {
      {"<html><svg/></html>", "the root element is <html>, not <svg>"},
      {"just text", "no <svg> element"},
      {"<!-- <svg> in a comment", "a comment is not closed"},
      {"<svg width=210mm>", "has no quoted value"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.content);
    // Emptied for each row so that a message from the row before cannot satisfy the search.
    err.str("");
    EXPECT_EQ(host.Open(WriteSvg(row.content), ""), hostsim::kExitCommandFailed);
    EXPECT_NE(err.str().find(row.message), std::string::npos) << err.str();
  }
  EXPECT_EQ(host.Open("/nonexistent/doc.svg", ""), hostsim::kExitCommandFailed);
  // None of the failed attempts may leave a half-opened document behind as the current one.
  EXPECT_EQ(host.CurrentDocument(), nullptr);
}

TEST_F(HostSuitesTest, ActionParametersAreKeptByKeyAndPlayedEventsRecorded) {
  const auto* actions = Acquire<HostActionManagerSuite>(kHostActionManagerSuite, kHostActionManagerSuiteVersion);
  HostActionParamBlock block = nullptr;
  ASSERT_EQ(actions->NewParamBlock(&block), kHostNoError);
  EXPECT_EQ(actions->SetString(block, HostFourCC("frmt"), "PDF File Format"), kHostNoError);
  EXPECT_EQ(actions->SetBoolean(block, HostFourCC("gprm"), 0), kHostNoError);
  EXPECT_EQ(actions->SetInteger(block, HostFourCC("optn"), 7), kHostNoError);
  // The second value replaces the first in place: the block ends with four parameters, not five,
  // and optn keeps its position at index 2 with the value 0.
  EXPECT_EQ(actions->SetInteger(block, HostFourCC("optn"), 0), kHostNoError) << "a key set again is replaced";
  HostUnicodeStringRef name = String("Z:\\tmp\\Poster.pdf");
  EXPECT_EQ(actions->SetUnicodeString(block, HostFourCC("name"), name), kHostNoError);

  EXPECT_EQ(actions->PlayActionEvent("adobe_saveDocumentAs", kHostActionDialogsOff, block), kHostErrNoDocument)
      << "recorded and run, but there is no document to save";
  EXPECT_EQ(actions->PlayActionEvent("adobe_openDocument", kHostActionDialogsOff, block), kHostErrNotImplemented)
      << "an event this host cannot run is recorded only";
  // Both events are recorded although both calls returned errors, so a test can inspect what was
  // asked for even when the host did not carry it out.
  ASSERT_EQ(host.events.size(), 2u);
  EXPECT_EQ(host.events[1].name, "adobe_openDocument");
  const HostSimulator::PlayedEvent& event = host.events[0];
  EXPECT_EQ(event.name, "adobe_saveDocumentAs");
  EXPECT_EQ(event.dialogStatus, 3);
  ASSERT_EQ(event.parameters.size(), 4u);
  EXPECT_EQ(event.parameters[0].first, HostFourCC("frmt"));
  EXPECT_EQ(event.parameters[0].second.text, "PDF File Format");
  EXPECT_EQ(event.parameters[1].second.kind, HostSimulator::ParamValue::kBoolean);
  EXPECT_FALSE(event.parameters[1].second.boolean);
  EXPECT_EQ(event.parameters[2].second.integer, 0);
  EXPECT_EQ(event.parameters[3].second.kind, HostSimulator::ParamValue::kUnicodeString);
  // The block gives back the text of the string, not its handle, so the parameter can be compared
  // directly.
  EXPECT_EQ(event.parameters[3].second.text, "Z:\\tmp\\Poster.pdf");

  EXPECT_EQ(actions->DisposeParamBlock(block), kHostNoError);
  EXPECT_EQ(actions->SetInteger(block, HostFourCC("optn"), 0), kHostErrBadParameter) << "a disposed block is gone";
  // With no document open either, the answer is still the bad parameter: the block is checked
  // before the document.
  EXPECT_EQ(actions->PlayActionEvent("adobe_saveDocumentAs", 3, block), kHostErrBadParameter);
}

TEST_F(HostSuitesTest, TheContextSuiteGivesTheHostWindowOfTheWindowTable) {
  const auto* context = Acquire<HostContextSuite>(kHostContextSuite, kHostContextSuiteVersion);
  HostPlatformWindow window = nullptr;
  ASSERT_EQ(context->GetPlatformAppWindow(&window), kHostNoError);
  EXPECT_EQ(window, host.MainWindow());
  EXPECT_TRUE(IsWindow(static_cast<HWND>(window)));
  EXPECT_TRUE(IsWindowEnabled(static_cast<HWND>(window)));
  // GetActiveWindow reports the active window of the calling thread only, so the host's window has
  // to belong to the thread that runs the test.
  EXPECT_EQ(GetActiveWindow(), static_cast<HWND>(window)) << "the host's window is the active one";
}

TEST_F(HostSuitesTest, TheUnicodeStringSuiteTakesUTF8Only) {
  const auto* unicode = Acquire<HostUnicodeStringSuite>(kHostUnicodeStringSuite, kHostUnicodeStringSuiteVersion);
  HostUnicodeStringRef string = nullptr;
  // The length counts bytes, not characters: the three letters take 2 + 1 + 2 = 5 bytes.
  EXPECT_EQ(unicode->Initialize(&string, "\xC3\xA9t\xC3\xA9", 5, kHostEncodingUTF8), kHostNoError);
  EXPECT_EQ(host.unicodeStrings.at(reinterpret_cast<uintptr_t>(string)), "\xC3\xA9t\xC3\xA9");
  // C3 opens a two-byte sequence, but the bracket after it is not a continuation byte, so the text
  // is malformed and refused.
  EXPECT_EQ(unicode->Initialize(&string, "\xC3(", 2, kHostEncodingUTF8), kHostErrBadParameter);
  EXPECT_EQ(unicode->Initialize(&string, "abc", 3, 0), kHostErrBadParameter) << "encoding 1 only";
  EXPECT_EQ(unicode->Initialize(&string, "abc", -1, kHostEncodingUTF8), kHostNoError) << "-1: up to the zero";
  EXPECT_EQ(host.unicodeStrings.at(reinterpret_cast<uintptr_t>(string)), "abc");
}

class FailingHostSuitesTest : public HostSuitesTest {
 protected:
  // Static because it runs while the base class is still to be constructed, when no member of this
  // object may be used.
  static hostsim::Options Failing() {
    hostsim::Options options;
    options.refusedSuites.insert(kHostAccessSuite);
    // A suite is refused by its name alone, as above, or for a single version with the version
    // after a colon.
    options.refusedSuites.insert(std::string(kHostMenuSuite) + ":11");
    options.failures[{kHostDocumentSuite, 6}] = HostError("EN?P");
    return options;
  }
  FailingHostSuitesTest() : HostSuitesTest(Failing()) {}
};

TEST_F(FailingHostSuitesTest, RefusedSuitesAndInjectedFailures) {
  const void* table = nullptr;
  EXPECT_EQ(basic->AcquireSuite(kHostAccessSuite, kHostAccessSuiteVersion, &table), kHostErrCantAcquire);
  EXPECT_EQ(basic->AcquireSuite(kHostMenuSuite, kHostMenuSuiteVersion, &table), kHostErrCantAcquire);
  // A document is open here, so the error below can only be the injected one and not the answer
  // for a missing document.
  ASSERT_EQ(host.Open(WriteSvg("<svg width='1in'/>"), ""), hostsim::kExitOk);
  const auto* document = Acquire<HostDocumentSuite>(kHostDocumentSuite, kHostDocumentSuiteVersion);
  // A value no ruler unit in these tests has, so that any write by the failing call would show.
  int16_t ruler = -7;
  EXPECT_EQ(document->GetDocumentRulerUnits(&ruler), HostError("EN?P"));
  EXPECT_EQ(ruler, -7) << "an injected failure does nothing else";
}

// Small codes print as decimal numbers, four-character codes in quotes. Parsing accepts the four
// characters with or without the quotes, and plain numbers too; text of another length that is no
// number is refused.
TEST(HostErrText, CodesReadAsFourCharactersWhenTheyAre) {
  EXPECT_EQ(hostsim::HostErrText(0), "0");
  EXPECT_EQ(hostsim::HostErrText(1), "1");
  EXPECT_EQ(hostsim::HostErrText(kHostErrNoDocument), "'DOC?'");
  HostErr code = 0;
  EXPECT_TRUE(hostsim::ParseHostErr("!IMP", code));
  EXPECT_EQ(code, kHostErrNotImplemented);
  EXPECT_TRUE(hostsim::ParseHostErr("'PARM'", code));
  EXPECT_EQ(code, kHostErrBadParameter);
  EXPECT_TRUE(hostsim::ParseHostErr("1", code));
  EXPECT_EQ(code, 1);
  EXPECT_FALSE(hostsim::ParseHostErr("TOOLONG", code));
}

TEST(PiPLReader, ReadsThePluginsOwnPiPL) {
  hostsim::PiPLInfo info;
  std::string error;
  // The reader takes a vector, so the plug-in's own resource bytes are copied into one. What it
  // finds is then checked field by field.
  ASSERT_TRUE(hostsim::ReadPiPLInfo(std::vector<uint8_t>(pipl::kBytes.begin(), pipl::kBytes.end()), info, error))
      << error;
  EXPECT_EQ(hostsim::FourCCText(info.kind), "SPEA");
  EXPECT_EQ(info.interfaceVersion, 2u);
  EXPECT_EQ(info.entryPoint, "PluginMain");
  EXPECT_EQ(info.name, "Connector_VeduvuvozivAZ6");
  EXPECT_EQ(info.properties.size(), 4u);
}

}  // namespace
