// The pages of host-sim's SVG documents: artboards in user units mapped
// through the viewBox onto the drawing's size, the document's own bleed,
// and the messages for documents that describe their pages wrongly.
#include <gtest/gtest.h>

#include <string>

#include "tools/host-sim/SvgDocument.h"

namespace {

constexpr double kMm = 72.0 / 25.4;

hostsim::SvgDocument Read(const std::string& root, bool& ok, std::string& error) {
  hostsim::SvgDocument document;
  // The root's size as the SVG reader takes it from the first element.
  const std::string tag = root.substr(0, root.find('>'));
  const auto attribute = [&](const std::string& name) {
    const size_t at = tag.find(" " + name + "='");
    if (at == std::string::npos)
      return std::string();
    const size_t start = at + name.size() + 3;
    return tag.substr(start, tag.find('\'', start) - start);
  };
  document.width = attribute("width");
  document.height = attribute("height");
  ok = hostsim::ReadDocumentPages(root, document, error);
  return document;
}

TEST(DocumentPages, ArtboardsAreTrimBoxesInTheDrawingsUnits) {
  const struct {
    const char* svg;
    std::vector<std::pair<double, double>> pages;  // trim sizes, points
    hostsim::Margins bleed;
  } rows[] = {
      {"<svg xmlns:hs='urn:host-sim' width='420mm' height='297mm' viewBox='0 0 420 297' hs:bleed='3mm'>"
       "<hs:artboard x='0' y='0' width='210' height='297'/><hs:artboard x='210' width='105' height='148.5'/></svg>",
       {{210 * kMm, 297 * kMm}, {105 * kMm, 148.5 * kMm}}, {3 * kMm, 3 * kMm, 3 * kMm, 3 * kMm}},
      {"<svg xmlns:hs='urn:host-sim' width='8.5in' height='11in' hs:bleed='0.125in 9pt 0 1pc'/>", {{612, 792}},
       {9, 9, 0, 12}},
      // Without a viewBox a user unit is a pixel.
      {"<svg xmlns:hs='urn:host-sim' width='200mm' height='100mm'><g><hs:artboard width='96' height='48'/></g></svg>",
       {{72, 36}}, {}},
      // Without a width the viewBox gives it, in pixels.
      {"<svg viewBox='10 10 400 200'/>", {{300, 150}}, {}},
      // Only the host-sim namespace makes artboards.
      {"<svg xmlns:x='urn:other' width='100pt' height='50pt'><x:artboard width='1' height='1'/></svg>",
       {{100, 50}}, {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.svg);
    bool ok = false;
    std::string error;
    const hostsim::SvgDocument document = Read(row.svg, ok, error);
    ASSERT_TRUE(ok) << error;
    ASSERT_EQ(document.pages.size(), row.pages.size());
    for (size_t i = 0; i < row.pages.size(); ++i) {
      EXPECT_NEAR(hostsim::PageWidthPoints(document, document.pages[i]), row.pages[i].first, 1e-9) << i;
      EXPECT_NEAR(hostsim::PageHeightPoints(document, document.pages[i]), row.pages[i].second, 1e-9) << i;
    }
    EXPECT_NEAR(document.bleed.top, row.bleed.top, 1e-9);
    EXPECT_NEAR(document.bleed.bottom, row.bleed.bottom, 1e-9);
    EXPECT_NEAR(document.bleed.left, row.bleed.left, 1e-9);
    EXPECT_NEAR(document.bleed.right, row.bleed.right, 1e-9);
  }
}

TEST(DocumentPages, WronglyDescribedPagesAreRefusedWithTheirLine) {
  const std::string ns = "<svg xmlns:hs='urn:host-sim' width='100mm' height='100mm' viewBox='0 0 100 100'";
  const struct {
    std::string svg;
    const char* message;
  } rows[] = {
      {ns + "><hs:artboard height='5'/></svg>", "line 1: artboard 1 has no width"},
      {ns + ">\n<hs:artboard width='5' height='5'/>\n<hs:artboard x='a' width='5' height='5'/></svg>",
       "line 3: artboard 2 has x=\"a\", not a number in user units"},
      {ns + "><hs:artboard width='0' height='5'/></svg>", "artboard 1 has no area"},
      {ns + " hs:bleed='3'/>", "hs:bleed=\"3\": \"3\" is not a length with a unit"},
      {ns + " hs:bleed='3mm 3mm'/>", "wants one length or four (top bottom left right)"},
      {ns + " hs:bleed='-1mm'/>", "a bleed cannot be negative"},
      {"<svg width='50%' height='10mm'/>", "width=\"50%\" is not a positive length"},
      {"<svg width='10mm' height='10mm' viewBox='0 0 10'/>", "viewBox=\"0 0 10\" wants four numbers"},
      {"<svg width='10mm' height='10mm'><rect></svg>", "line 1: "},
      {"<svg xmlns:hs='urn:host-sim'><hs:artboard width='1' height='1'/></svg>",
       "the document has artboards but no size"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.svg);
    bool ok = true;
    std::string error;
    Read(row.svg, ok, error);
    EXPECT_FALSE(ok);
    EXPECT_NE(error.find(row.message), std::string::npos) << error;
  }
  // A document without any size opens; it has no pages to save.
  bool ok = false;
  std::string error;
  const hostsim::SvgDocument sizeless = Read("<svg/>", ok, error);
  EXPECT_TRUE(ok) << error;
  EXPECT_TRUE(sizeless.pages.empty());
  EXPECT_NE(sizeless.pageError.find("needs width and height, or a viewBox"), std::string::npos);
}

TEST(DocumentPages, LengthsTakeCssUnits) {
  const struct {
    const char* text;
    bool plain;
    bool valid;
    double points;
  } rows[] = {
      {"1in", false, true, 72},   {"2.54cm", false, true, 72}, {"25.4mm", false, true, 72}, {"12pt", false, true, 12},
      {"1pc", false, true, 12},   {"4px", false, true, 3},     {" 10 mm ", false, true, 10 * kMm},
      {"4", true, true, 3},       {"4", false, false, 0},      {"50%", true, false, 0},     {"1em", true, false, 0},
      {"mm", false, false, 0},    {"1.2.3mm", false, false, 0}, {"nanmm", false, false, 0},
  };
  for (const auto& row : rows) {
    double points = -1;
    EXPECT_EQ(hostsim::ParseLength(row.text, row.plain, points), row.valid) << row.text;
    if (row.valid) {
      EXPECT_NEAR(points, row.points, 1e-9) << row.text;
    }
  }
}

}  // namespace
