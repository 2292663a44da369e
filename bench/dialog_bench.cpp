// Opening the Connector dialog with 256 plug-in Connectors registered: the
// dialog's construction, the list filled from the registry (every entry's
// PDF preset name), sorted, and the first Connector selected (its package
// read into the tool's properties). Goal: below 50 ms. Everything lives in
// a private temporary folder; Qt runs on its offscreen platform.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <unistd.h>

#include <QApplication>
#include <QComboBox>

#include "bench/BenchConnectors.h"
#include "bench/BenchRatio.h"
#include "bench/BenchSandbox.h"
#include "connector/registry/GConnectorRegistry.h"
#include "export/GCPTSaveAsAction.h"
#include "export/GCPTSaveAsTool.h"
#include "export/PackageWriter.h"
#include "framework/startup/GFrameworkCore.h"
#include "prefs/GPrefModule.h"
#include "prefs/GPrefSharedFileModule.h"
#include "prefs/GPrefs.h"
#include "ui/dialog/GCSPUSaveAsVorantidePDFDialog.h"

namespace fs = std::filesystem;

namespace {

constexpr int kConnectors = 256;

bool SetUpConnectors(const fs::path& root) {
  const fs::path joboptions = root / "Press.joboptions";
  std::ofstream(joboptions) << "<< /CompatibilityLevel 1.6 >> setdistillerparams\n";
  GPrefMemoryModule project;
  project.SetValue(GBuffer::Literal("PluginSettings"), GBuffer("UserSettings"), GString("true"));
  project.SetValue(GBuffer::Literal("PluginSettings"), GBuffer("Trim"), GString("true"));
  // Preset names in another order than the entries, so the sort has work.
  return gfwbench::RegisterConnectors(
      kConnectors, project, gfwbench::FromHost(joboptions), [](int i) { return "Connector " + std::to_string(i); },
      [](int i) { return "Preset " + std::to_string((i * 37) % kConnectors); });
}

class IdleAction : public GCPTSaveAsAction {
 public:
  bool ExportDocument(const GCPTSaveAsProperties&, const GPathName&) override { return true; }
  bool ExportPackage(const GPathName&) override { return true; }
};

void BM_OpenDialog(benchmark::State& state) {
  IdleAction action;
  GCPTFeatureFlags features;
  for (int32_t key = 0; key <= 5; ++key)
    features.Set(key, key == 5);
  GCPTSaveAsTool tool(action, features);
  for (auto _ : state) {
    GCSPUSaveAsVorantidePDFDialog dialog(GString("Export to Connector"), &tool);
    benchmark::DoNotOptimize(&dialog);
  }
  GCSPUSaveAsVorantidePDFDialog check(GString("Export to Connector"), &tool);
  auto* list = check.findChild<QComboBox*>("mPDFSettingsList");
  if (list == nullptr || list->count() != kConnectors || tool.GetProperties() == nullptr)
    state.SkipWithError("the dialog did not list every Connector and select one");
  state.counters["connectors"] = kConnectors;
}
BENCHMARK(BM_OpenDialog)->Unit(benchmark::kMillisecond);
const bool kOpenDialogRow =
    gfwbench::Time("Connector dialog opened (construction and list fill), 256 Connectors, ms", "BM_OpenDialog",
                   gfwbench::AtMost(50));

}  // namespace

int main(int argc, char** argv) {
  const gfwbench::Sandbox sandbox("dialog-bench");
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication application(argc, argv);
  if (!SetUpConnectors(sandbox.Root())) {
    std::fprintf(stderr, "dialog_bench: cannot set the Connectors up\n");
    return 1;
  }
  return gfwbench::RunWithRatios(argc, argv);
}
