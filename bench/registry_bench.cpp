// The Connector registry at the scale of a busy installation: 256 registered
// Connectors, listed and read the way the Connector dialog does it
// (ListPluginConnectors, then GetConnectorPDFSettings for every name; each
// query opens and loads the registry afresh under its lock file). The goal is
// well under 100 ms for the whole listing. The registry lives in a private
// temporary folder: the user's real preferences are never touched.
#include <benchmark/benchmark.h>

#include "bench/BenchRatio.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <system_error>

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

#include "connector/registry/GConnectorQueries.h"
#include "connector/registry/GConnectorRegistry.h"
#include "files/GSpecialFolders.h"
#include "prefs/GPrefSharedFileModule.h"
#include "text/GString.h"

namespace fs = std::filesystem;

namespace {

constexpr int kConnectors = 256;

GPathName FromHost(const fs::path& host) {
  GPathName path;
#ifdef _WIN32
  path.SetFromNativePath(GString::FromUTF8(host.u8string()));
#else
  path.SetPath(GString::FromUTF8("Z:" + host.string()));  // drive Z: is the POSIX root
#endif
  return path;
}

GString Text(const std::string& utf8) { return GString::FromUTF8(utf8); }

// Entries as the Connector application writes them, with a few keys of its
// own beyond those the plug-in reads; one in eight is not offered.
void WriteRegistry() {
  const std::unique_ptr<GPrefSharedFileModule> registry = OpenConnectorRegistry();
  EditConnectorRegistry(*registry, [](GPrefModule& module) {
    const std::string cache = GetConnectorCacheFolder().GetText().ToUTF8();
    const std::string settings = GetConnectorSettingsCacheFolder().GetText().ToUTF8();
    for (int i = 0; i < kConnectors; ++i) {
      const std::string n = std::to_string(i);
      const std::string id = "c0ffee00-0000-4000-8000-" + std::string(12 - n.size(), '0') + n;
      GPrefKeyTable map;
      map.Set(GBuffer("ActorName"), Text("Connector " + n + " \xE2\x80\x93 Print Shop M\xC3\xBCnchen"));
      map.Set(GBuffer("ApplicationPath"), Text(cache + "/700123/Application/DivizarAzuvoviduWin.exe"));
      map.Set(GBuffer("ContextFilePath"), Text(settings + "/" + id + "/Context.pkg"));
      map.Set(GBuffer("PDFSettings"), Text(i % 3 == 0 ? "" : "Preset " + n + " (PDF/X-4)"));
      map.Set(GBuffer("ConnectorName"), Text("Shop " + n));
      map.Set(GBuffer("ConnectorIconPath"), Text(settings + "/" + id + "/Icon.png"));
      map.Set(GBuffer("IsVirtualPrinter"), Text("false"));
      map.Set(GBuffer("IsPlugin"), Text(i % 8 == 7 ? "false" : "true"));
      map.Set(GBuffer("IsActive"), Text("true"));
      map.Set(GBuffer("ConnectorID"), Text(id));
      map.Set(GBuffer("Description"), Text("Submits to \"Print Shop " + n + "\"\r\nwith preflight"));
      module.SetValue(GBuffer(kConnectorRegistrySection), GBuffer(("Connector" + n).c_str()), WriteRegistryEntry(map));
    }
    return true;
  });
}

fs::path gRoot;

int64_t RegistryFileSize() {
  std::error_code ignored;
  const auto size = fs::file_size(gRoot / "Prefs" / "Printer Processor" / "QuarvinDivizarAzuvovidu.prefs", ignored);
  return ignored ? 0 : static_cast<int64_t>(size);
}

// The Connector dialog's listing: one listing query and one preset query per
// listed Connector. Bytes processed: the registry file as often as the
// queries load it (1 + the number of listed Connectors).
void BM_DialogListing(benchmark::State& state) {
  const int64_t fileSize = RegistryFileSize();
  size_t listed = 0;
  for (auto _ : state) {
    GStringList names;
    ListPluginConnectors(names);
    for (const GString& name : names) {
      GString preset;
      if (!GetConnectorPDFSettings(name, preset)) state.SkipWithError("a listed Connector was not found");
      benchmark::DoNotOptimize(preset);
    }
    listed = names.size();
  }
  if (listed != kConnectors - kConnectors / 8) state.SkipWithError("unexpected number of listed Connectors");
  state.SetBytesProcessed(state.iterations() * fileSize * static_cast<int64_t>(1 + listed));
  state.counters["connectors"] = static_cast<double>(listed);
  state.counters["file_KiB"] = static_cast<double>(fileSize) / 1024.0;
}
BENCHMARK(BM_DialogListing)->Unit(benchmark::kMillisecond);
const bool kListing =
    gfwbench::Time("Connector dialog listing, 256 Connectors, ms", "BM_DialogListing", gfwbench::AtMost(100));

std::string ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteWhole(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// The same listing when the Connector application has changed the registry
// since the last query (one unit of one entry): the first query parses the
// whole file again, the others reuse that.
void BM_DialogListingAfterChange(benchmark::State& state) {
  const fs::path file = gRoot / "Prefs" / "Printer Processor" / "QuarvinDivizarAzuvovidu.prefs";
  const std::string original = ReadWhole(file);
  std::string changed = original;
  const std::string word("p\0r\0e\0f\0l\0i\0g\0h\0t\0", 18);
  const size_t at = changed.find(word);
  if (at == std::string::npos) {
    state.SkipWithError("no unit to change");
    return;
  }
  changed[at] = 'P';
  bool flip = false;
  size_t listed = 0;
  for (auto _ : state) {
    state.PauseTiming();
    flip = !flip;
    WriteWhole(file, flip ? changed : original);
    state.ResumeTiming();
    GStringList names;
    ListPluginConnectors(names);
    for (const GString& name : names) {
      GString preset;
      if (!GetConnectorPDFSettings(name, preset)) state.SkipWithError("a listed Connector was not found");
      benchmark::DoNotOptimize(preset);
    }
    listed = names.size();
  }
  WriteWhole(file, original);
  if (listed != kConnectors - kConnectors / 8) state.SkipWithError("unexpected number of listed Connectors");
  state.counters["connectors"] = static_cast<double>(listed);
}
BENCHMARK(BM_DialogListingAfterChange)->Unit(benchmark::kMillisecond);

// The parts: one load of the registry as a pref module (reading and parsing
// the whole file: the parse throughput), and finding the last entry in table
// order on a loaded registry (every entry before it is parsed).
void BM_OpenRegistry(benchmark::State& state) {
  const int64_t fileSize = RegistryFileSize();
  for (auto _ : state) {
    std::unique_ptr<GPrefSharedFileModule> registry = OpenConnectorRegistry();
    benchmark::DoNotOptimize(registry.get());
  }
  state.SetBytesProcessed(state.iterations() * fileSize);
}
BENCHMARK(BM_OpenRegistry)->Unit(benchmark::kMicrosecond);

void BM_FindLastConnector(benchmark::State& state) {
  const std::unique_ptr<GPrefSharedFileModule> registry = OpenConnectorRegistry();
  GStringList names;
  ListConnectorNames(*registry, names);
  const GString last = names.back();
  for (auto _ : state) {
    ConnectorInfo record;
    if (!FindConnector(*registry, last, record)) state.SkipWithError("not found");
    benchmark::DoNotOptimize(record);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(names.size()));
}
BENCHMARK(BM_FindLastConnector)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
  const int pid = _getpid();
#else
  const int pid = static_cast<int>(getpid());
#endif
  gRoot = fs::temp_directory_path() / ("registry-bench-" + std::to_string(pid));
  const fs::path& root = gRoot;
  fs::create_directories(root);
  SetSpecialFolder(kSpecialFolderUserPrefs, FromHost(root / "Prefs"));
  SetSpecialFolder(kSpecialFolderMaker, FromHost(root / "Quarvin"));
  WriteRegistry();

  const int status = gfwbench::RunWithRatios(argc, argv);

  std::error_code ignored;
  fs::remove_all(root, ignored);
  return status;
}
