// The PiPL bytes against their published layout, and the built plug-in
// library: it exports PluginMain (and on Linux nothing of the framework) and,
// on Windows, carries the PiPL as resource "PIPL" 16000 beside its manifest.
#include <gtest/gtest.h>

#include <string>

#include "host/PiPL.h"
#include "tests/support/TestEnvironment.h"

#ifdef _WIN32
#include <filesystem>

#include "platform/PWin32Api.h"
#include "tools/host-sim/PluginLibrary.h"
#else
#include <dlfcn.h>
#include <malloc.h>

#include <new>

#include "tests/unit/host/FakeHost.h"
#if defined(__SANITIZE_ADDRESS__)
#define GFW_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define GFW_TEST_ASAN 1
#endif
#endif
#ifdef GFW_TEST_ASAN
#include <sanitizer/lsan_interface.h>
// The sanitizer's own allocator takes every allocation; its runtime counts them.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif
#endif

namespace {

// The bytes as the layout describes them, written out: a 16-bit 1, version
// 0, four properties; each with vendor 'ADBE' (stored "EBDA"), its key (also
// stored backwards), id 0, the padded length and the padded data.
std::string ExpectedBytes() {
  using namespace std::string_literals;
  const std::string zero4 = "\0\0\0\0"s;
  std::string bytes;
  bytes += "\x01\x00"s;          // 1
  bytes += zero4;                // version 0
  bytes += "\x04\x00\x00\x00"s;  // four properties
  bytes += "EBDA" "dnik"s + zero4 + "\x04\x00\x00\x00"s + "AEPS";                      // 'kind' 'SPEA'
  bytes += "EBDA" "srvi"s + zero4 + "\x04\x00\x00\x00"s + "\x02\x00\x00\x00"s;         // 'ivrs' 2
  bytes += "EBDA" "68xw"s + zero4 + "\x0C\x00\x00\x00"s + "PluginMain\0\0"s;           // 'wx86'
  bytes += "EBDA" "mnip"s + zero4 + "\x1C\x00\x00\x00"s + "Connector_VeduvuvozivAZ6\0\0\0\0"s;  // 'pinm'
  return bytes;
}

std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
    out += ' ';
  }
  return out;
}

std::string GeneratedBytes() { return std::string(pipl::kBytes.begin(), pipl::kBytes.end()); }

TEST(PiPLTest, BytesFollowThePublishedLayout) {
  const std::string expected = ExpectedBytes();
  ASSERT_EQ(expected.size(), 122u) << "the written-out bytes themselves";
  EXPECT_EQ(pipl::kSize, expected.size());
  EXPECT_EQ(Hex(GeneratedBytes()), Hex(expected));
}

TEST(PiPLTest, FourCharacterCodesAreNumbersWithTheFirstCharacterHighest) {
  EXPECT_EQ(pipl::FourCC("ADBE"), 0x41444245u);
  EXPECT_EQ(pipl::kPluginKind, 0x53504541u);
}

// The plug-in library the build made (its path is a build setting).
std::string PluginFile() { return gfwtest::BuildTreePath(GFW_HOST_PLUGIN_FILE); }

#ifdef _WIN32

TEST(PluginLibraryTest, CarriesThePiPLResourceAndTheManifest) {
  HMODULE module = LoadLibraryA(PluginFile().c_str());
  ASSERT_NE(module, nullptr) << PluginFile() << ": error " << GetLastError();

  HRSRC pipl = FindResourceA(module, MAKEINTRESOURCEA(16000), "PIPL");
  ASSERT_NE(pipl, nullptr) << "resource PIPL 16000";
  const void* data = LockResource(LoadResource(module, pipl));
  ASSERT_NE(data, nullptr);
  const std::string bytes(static_cast<const char*>(data), SizeofResource(module, pipl));
  EXPECT_EQ(Hex(bytes), Hex(ExpectedBytes()));

  // A library's manifest is resource 2 of type 24.
  HRSRC manifest = FindResourceA(module, MAKEINTRESOURCEA(2), MAKEINTRESOURCEA(24));
  ASSERT_NE(manifest, nullptr) << "the manifest";
  const std::string text(static_cast<const char*>(LockResource(LoadResource(module, manifest))),
                         SizeofResource(module, manifest));
  EXPECT_NE(text.find("level=\"asInvoker\""), std::string::npos) << text;
  EXPECT_NE(text.find("uiAccess=\"false\""), std::string::npos) << text;

  EXPECT_NE(reinterpret_cast<void*>(GetProcAddress(module, "PluginMain")), nullptr);
  FreeLibrary(module);
}

// The host stand-in's way in on Windows: the PiPL from the DLL's resource,
// then LoadLibraryW and the entry point the PiPL names.
TEST(PluginLibraryTest, HostStandInLoadsTheDllByItsPiPLResource) {
  hostsim::PluginLibrary library;
  std::string error;
  ASSERT_EQ(library.Load(PluginFile(), error), hostsim::PluginLibrary::Status::kLoaded) << error;
  EXPECT_EQ(library.Info().kind, pipl::kPluginKind);
  EXPECT_EQ(library.Info().entryPoint, "PluginMain");
  HMODULE loaded = GetModuleHandleW(std::filesystem::u8path(PluginFile()).wstring().c_str());
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(reinterpret_cast<void*>(library.Entry()), reinterpret_cast<void*>(GetProcAddress(loaded, "PluginMain")));
  library.Unload();
  EXPECT_FALSE(library.IsLoaded());

  const std::string file = gfwtest::BuildTreePath(GFW_CONNECTOR_APP_FILE);
  const struct {
    const char* label;
    std::string file;
    hostsim::PluginLibrary::Status status;
    const char* says;
  } rows[] = {
      {"a program without a PiPL", file, hostsim::PluginLibrary::Status::kBadPiPL, "carries no PiPL"},
      {"a missing file", PluginFile() + ".missing", hostsim::PluginLibrary::Status::kCannotLoad, "cannot be read"},
  };
  for (const auto& row : rows) {
    error.clear();
    EXPECT_EQ(library.Load(row.file, error), row.status) << row.label << ": " << error;
    EXPECT_NE(error.find(row.says), std::string::npos) << row.label << ": " << error;
    EXPECT_FALSE(library.IsLoaded()) << row.label;
  }
}

// The stand-in's manifest (resource 1 of type 24 in a program) names Windows
// 10 among the supported systems, so that its version queries answer 10.0.
TEST(PluginLibraryTest, ConnectorApplicationStandInDeclaresWindows10) {
  const std::string file = gfwtest::BuildTreePath(GFW_CONNECTOR_APP_FILE);
  HMODULE program = LoadLibraryExA(file.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(program, nullptr) << file << ": error " << GetLastError();
  HRSRC manifest = FindResourceA(program, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24));
  ASSERT_NE(manifest, nullptr) << "the manifest";
  const std::string text(static_cast<const char*>(LockResource(LoadResource(program, manifest))),
                         SizeofResource(program, manifest));
  EXPECT_NE(text.find("<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>"), std::string::npos) << text;
  EXPECT_NE(text.find("level=\"asInvoker\""), std::string::npos) << text;
  FreeLibrary(program);
}

#else

TEST(PluginLibraryTest, ExportsPluginMainAndNothingOfTheFramework) {
  void* library = dlopen(PluginFile().c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  EXPECT_NE(dlsym(library, "PluginMain"), nullptr);
  // The framework linked into the plug-in stays private to it, as in a DLL.
  EXPECT_EQ(dlsym(library, "_Z19GStartFrameworkCorev"), nullptr);
  EXPECT_EQ(dlsym(library, "_Z21DispatchPluginMessagePKcS0_Pv"), nullptr);
  dlclose(library);
}

// Bytes the process has taken from the C library's allocator.
size_t BytesInUse() {
#ifdef GFW_TEST_ASAN
  return __sanitizer_get_current_allocated_bytes();
#else
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
#endif
}

void TestsOwnHandler() { throw std::bad_alloc(); }

// The host loads the plug-in, starts and stops it and unloads it, again and
// again. Each stop must put back the new-handler that was there before (a
// handler left behind points into the unloaded library) and give back the
// allocator's reserve and chunks (each cycle kept some 18 MB before).
TEST(PluginLibraryTest, LoadStartStopUnloadCyclesKeepNeitherHandlerNorMemory) {
  const std::new_handler previous = std::set_new_handler(&TestsOwnHandler);
  size_t afterFirstCycle = 0;
  constexpr int kCycles = 4;
  for (int cycle = 0; cycle < kCycles; ++cycle) {
    void* library = dlopen(PluginFile().c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    auto entry = reinterpret_cast<hosttest::FakeHost::Entry>(dlsym(library, "PluginMain"));
    ASSERT_NE(entry, nullptr);
    {
#ifdef GFW_TEST_ASAN
      // The framework keeps a few objects for the life of the process on
      // purpose (the exception contexts' map, the encodings' registry: static
      // objects torn down at exit may still use them); with the library gone
      // the leak checker sees them as lost. They are a few hundred bytes a
      // cycle, which the count below bounds.
      __lsan::ScopedDisabler keepProcessLifetimeObjects;
#endif
      hosttest::FakeHost host;
      host.SetEntry(entry);
      EXPECT_EQ(host.Startup(), kHostNoError) << "cycle " << cycle;
      EXPECT_NE(std::get_new_handler(), &TestsOwnHandler) << "cycle " << cycle << ": the plug-in's handler is in";
      EXPECT_EQ(host.Shutdown(), kHostNoError) << "cycle " << cycle;
    }
    EXPECT_EQ(std::get_new_handler(), &TestsOwnHandler) << "cycle " << cycle << ": the handler was not put back";
    dlclose(library);
    EXPECT_EQ(std::get_new_handler(), &TestsOwnHandler) << "cycle " << cycle << ": unloading installed a handler";
    if (cycle == 0)
      afterFirstCycle = BytesInUse();
  }
  const size_t grown = BytesInUse() > afterFirstCycle ? BytesInUse() - afterFirstCycle : 0;
  EXPECT_LT(grown, static_cast<size_t>(kCycles - 1) * 1024 * 1024)
      << grown << " bytes kept by " << kCycles - 1 << " cycles";
  std::set_new_handler(previous);
}

#endif

}  // namespace
