// The plug-in's own share of one export, besides the host's PDF writing,
// with 20 plug-in Connectors registered: bringing the PDF preset table up to
// date (every Connector's package is opened and its PDF settings extracted,
// as each export does), reading the chosen Connector into its properties,
// the copy the save-as action keeps, the action's check of the PDF settings,
// the target folder, and the hand-off's preparation (the ticket and the
// process lookup; nothing is sent). Goal: well below 100 ms per export.
// Everything lives in a private temporary folder.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <unistd.h>

#include "bench/BenchConnectors.h"
#include "bench/BenchRatio.h"
#include "bench/BenchSandbox.h"
#include "connector/job/GPrinterJob.h"
#include "connector/registry/GConnectorRegistry.h"
#include "connector/system/GProcessInfo.h"
#include "export/ConnectorPackageQueries.h"
#include "export/GCPTPdfPresets.h"
#include "export/GCPTSaveAsAction.h"
#include "export/GCPTSaveAsProperties.h"
#include "export/GCPTSmartPathName.h"
#include "export/PackageWriter.h"
#include "framework/startup/GFrameworkCore.h"
#include "prefs/GPrefModule.h"
#include "prefs/GPrefSharedFileModule.h"
#include "prefs/GPrefs.h"

namespace fs = std::filesystem;

namespace {

constexpr int kConnectors = 20;

std::string Name(int i) { return "Connector " + std::to_string(i) + " \xE2\x80\x93 Print Shop"; }

bool SetUpConnectors(const fs::path& root) {
  const fs::path joboptions = root / "Press.joboptions";
  std::ofstream(joboptions) << "<< /CompatibilityLevel 1.6 /ColorConversionStrategy /LeaveColorUnchanged "
                            << std::string(20000, ' ') << ">> setdistillerparams\n";
  GPrefMemoryModule project;
  const char* const settings[][2] = {{"BleedChoice", "BleedValueSet"}, {"BleedTopValue", "8.5"},
                                     {"Trim", "true"}, {"MarkOffset", "6"}, {"IncludeFilePackage", "false"}};
  for (const auto& setting : settings)
    project.SetValue(GBuffer::Literal("PluginSettings"), GBuffer(setting[0]), GString(setting[1]));
  return gfwbench::RegisterConnectors(kConnectors, project, gfwbench::FromHost(joboptions), Name);
}

// One export's overhead, with the preset table as the save-as action keeps
// it between exports (installed by the first export).
void BM_ExportOverhead(benchmark::State& state) {
  GCPTPresetTable table;
  UpdatePresetTable(table);
  if (table.Count() != kConnectors)
    state.SkipWithError("not every Connector got a preset");
  const GString chosen = GString::FromUTF8(Name(kConnectors / 2));
  for (auto _ : state) {
    UpdatePresetTable(table);
    const GCPTSaveAsProperties properties(chosen);
    const GCPTSaveAsProperties kept(properties);
    GPathName pdfSettings;
    GPathName extracted;
    if (!ReadConnectorContext(chosen, pdfSettings, &extracted))
      state.SkipWithError("the PDF settings cannot be read");
    { const GCPTSmartPathName gone(extracted); }
    GPathName pdf = GCPTSaveAsAction::GetTargetFolder(chosen);
    pdf.Append(GString("Poster.pdf"));
    const PrinterJob job = MakeConnectorJob(kept.GetConnectorName(), pdf);
    GProcessIdList ids;
    GetProcessInfo().FindProcessesByName(GString(kConnectorApplicationName), ids, true);
    benchmark::DoNotOptimize(BuildJobTicketPayload(job));
    benchmark::DoNotOptimize(ids);
  }
  ClearPresetTable(table);
  state.counters["connectors"] = kConnectors;
}
BENCHMARK(BM_ExportOverhead)->Unit(benchmark::kMillisecond);
const bool kOverheadRow =
    gfwbench::Time("export overhead besides the host's PDF writing, 20 Connectors, ms", "BM_ExportOverhead",
                   gfwbench::AtMost(100));

// The first export after start-up: every preset is installed.
void BM_InstallAllPresets(benchmark::State& state) {
  for (auto _ : state) {
    GCPTPresetTable table;
    UpdatePresetTable(table);
    if (table.Count() != kConnectors)
      state.SkipWithError("not every Connector got a preset");
    state.PauseTiming();
    ClearPresetTable(table);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_InstallAllPresets)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  const gfwbench::Sandbox sandbox("export-bench");
  if (!SetUpConnectors(sandbox.Root())) {
    std::fprintf(stderr, "export_bench: cannot set the Connectors up\n");
    return 1;
  }
  return gfwbench::RunWithRatios(argc, argv);
}
