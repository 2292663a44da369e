// Loading a pref document against QSettings reading an INI file with the same
// content: 24 sections of 24 keys with short text values, as the plug-in's
// and a Connector's settings look, only more of them. Ours is the file module
// the plug-in loads (UTF-16 with byte order mark, the program's own format);
// the reference is a fresh QSettings in INI format reading one value, which
// makes it parse the whole file. QSettings keeps a parsed file while it is
// unchanged on disk, so the INI file's time stamp moves before every read.
// Everything lives in a private temporary folder.
#include <benchmark/benchmark.h>

#include <sys/time.h>
#include <unistd.h>

#include <QSettings>
#include <QString>
#include <filesystem>
#include <string>
#include <system_error>

#include "bench/BenchRatio.h"
#include "prefs/GPrefFileModule.h"
#include "text/GEncoding.h"
#include "text/GString.h"

namespace fs = std::filesystem;

namespace {

constexpr int kSections = 24;
constexpr int kKeys = 24;

fs::path gFolder;

std::string SectionName(int i) { return "Section" + std::to_string(i); }
std::string KeyName(int j) { return "Key" + std::to_string(j) + "Setting"; }
std::string ValueText(int i, int j) { return "value " + std::to_string(i * kKeys + j) + " of the settings"; }

GPathName PrefPath() {
  GPathName path;
  path.SetPath(GString::FromUTF8("Z:" + (gFolder / "Bench.prefs").string()));
  return path;
}

QString IniPath() { return QString::fromStdString((gFolder / "Bench.ini").string()); }

void WriteBoth() {
  GPrefFileModule module(PrefPath(), GetUnicodeEncoding());
  QSettings ini(IniPath(), QSettings::IniFormat);
  for (int i = 0; i < kSections; ++i) {
    for (int j = 0; j < kKeys; ++j) {
      module.SetValue(GBuffer(SectionName(i).c_str()), GBuffer(KeyName(j).c_str()),
                      GString(ValueText(i, j).c_str()));
      ini.setValue(QString::fromStdString(SectionName(i) + "/" + KeyName(j)),
                   QString::fromStdString(ValueText(i, j)));
    }
  }
  module.Save();
  ini.sync();
}

void BM_LoadPrefDocument(benchmark::State& state) {
  GPrefFileModule module(PrefPath(), GetUnicodeEncoding());
  const GBuffer section(SectionName(kSections - 1).c_str()), key(KeyName(kKeys - 1).c_str());
  for (auto _ : state) {
    module.Load();
    benchmark::DoNotOptimize(module.GetValue(section, key).Length());
  }
}
BENCHMARK(BM_LoadPrefDocument)->Unit(benchmark::kMicrosecond);

void BM_LoadQSettingsIni(benchmark::State& state) {
  const std::string path = (gFolder / "Bench.ini").string();
  const QString key = QString::fromStdString(SectionName(kSections - 1) + "/" + KeyName(kKeys - 1));
  long stamp = 1000000000;
  for (auto _ : state) {
    state.PauseTiming();
    const timeval times[2] = {{stamp, 0}, {stamp, 0}};
    ++stamp;
    utimes(path.c_str(), times);
    state.ResumeTiming();
    QSettings ini(IniPath(), QSettings::IniFormat);
    benchmark::DoNotOptimize(ini.value(key).toString().size());
  }
}
BENCHMARK(BM_LoadQSettingsIni)->Unit(benchmark::kMicrosecond);

const bool kRow = gfwbench::Ratio("pref document load vs QSettings INI, 24 x 24 settings", "BM_LoadPrefDocument",
                                  "BM_LoadQSettingsIni");

}  // namespace

int main(int argc, char** argv) {
  gFolder = fs::temp_directory_path() / ("gfwbench-prefs-" + std::to_string(getpid()));
  fs::create_directories(gFolder);
  WriteBoth();
  const int status = gfwbench::RunWithRatios(argc, argv);
  std::error_code ignored;
  fs::remove_all(gFolder, ignored);
  return status;
}
