// The static Qt inside a DLL under Windows: the library loads like the
// plug-in, finds its platform plugins (imported at build time), and writes a
// PDF and a dialog's picture that are checked by their bytes here, without Qt.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/PWin32Api.h"
#include "tests/support/TestEnvironment.h"

namespace {

namespace fs = std::filesystem;

using ProbeRun = int (*)(const wchar_t*, const wchar_t*, const wchar_t*);

std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

uint32_t BigEndian(const std::string& bytes, size_t at) {
  return static_cast<uint32_t>(static_cast<unsigned char>(bytes[at])) << 24 |
         static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 16 |
         static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 8 |
         static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 3]));
}

TEST(QtInsideADll, PlatformPluginsPdfAndPicture) {
  std::string file = GFW_QT_PROBE;
  if (!file.empty() && file[0] == '/')
    file = "Z:" + file;
  HMODULE probe = LoadLibraryW(fs::u8path(file).wstring().c_str());
  ASSERT_NE(probe, nullptr) << file << ": error " << GetLastError();
  auto run = reinterpret_cast<ProbeRun>(reinterpret_cast<void*>(GetProcAddress(probe, "QtProbeRun")));
  ASSERT_NE(run, nullptr);

  for (const wchar_t* platform : {L"offscreen", L"windows"}) {
    const std::string label = fs::path(platform).u8string();
    const fs::path folder = fs::u8path(gfwtest::MakeTempFolder("qtprobe"));
    const fs::path pdf = folder / "probe.pdf";
    const fs::path png = folder / "probe.png";
    ASSERT_EQ(run(platform, pdf.wstring().c_str(), png.wstring().c_str()), 0) << label;

    const std::string document = ReadBytes(pdf);
    EXPECT_EQ(document.compare(0, 7, "%PDF-1."), 0) << label;
    // The page: 200 by 100 points, as asked ("/MediaBox [0 0 200.00000 100.00000]" from Qt).
    const size_t box = document.find("/MediaBox [");
    ASSERT_NE(box, std::string::npos) << label;
    double left = -1, bottom = -1, right = -1, top = -1;
    ASSERT_EQ(std::sscanf(document.c_str() + box, "/MediaBox [%lf %lf %lf %lf]", &left, &bottom, &right, &top), 4)
        << document.substr(box, 60);
    EXPECT_EQ(left, 0.0) << label;
    EXPECT_EQ(bottom, 0.0) << label;
    EXPECT_EQ(right, 200.0) << label;
    EXPECT_EQ(top, 100.0) << label;
    EXPECT_NE(document.rfind("%%EOF"), std::string::npos) << label;

    // PNG signature, then the IHDR chunk with width and height.
    const std::string picture = ReadBytes(png);
    ASSERT_GE(picture.size(), 24u) << label;
    EXPECT_EQ(picture.compare(0, 8, "\x89PNG\r\n\x1A\n"), 0) << label;
    EXPECT_EQ(picture.compare(12, 4, "IHDR"), 0) << label;
    EXPECT_EQ(BigEndian(picture, 16), 320u) << label;
    EXPECT_EQ(BigEndian(picture, 20), 140u) << label;
    // GFW_QT_PROBE_SHOTS: a folder that keeps the pictures, to look at.
    if (const char* keep = std::getenv("GFW_QT_PROBE_SHOTS"))
      fs::copy_file(png, fs::u8path(keep) / ("dialog-" + label + ".png"), fs::copy_options::overwrite_existing);
  }
  // Qt stays loaded with its application object gone; the host unloads
  // plug-ins only at its end.
}

}  // namespace
