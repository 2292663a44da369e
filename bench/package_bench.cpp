// Extracting a Connector package entry against a raw zlib inflate of the
// same content. The package holds "Project/Project.prefs", a UTF-16 pref
// document of about 256 KiB, encrypted with the package password and
// deflated as the package writer does it. Ours opens the package, finds the
// entry and reads it into memory (deciphering, inflating in 4096-byte
// blocks, checking length and checksum); the reference inflates, with zlib
// alone and in one call, the same content deflated once up front at the
// default level. The package lives in a private temporary folder.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <zlib.h>

#include <QByteArray>
#include <QString>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "bench/BenchRatio.h"
#include "export/PackagePassword.h"
#include "export/PackageWriter.h"
#include "export/ZipArchive.h"

namespace fs = std::filesystem;

namespace {

const char kEntry[] = "Project/Project.prefs";

fs::path gFolder;
QByteArray gContent;
std::vector<unsigned char> gDeflated;

QString PackagePath() { return QString::fromStdString("Z:" + (gFolder / "Bench.package").string()).replace('/', '\\'); }

QByteArray MakeContent() {
  std::u16string text = u"\xFEFF";
  for (int i = 0; text.size() < 128 * 1024; ++i) {
    std::string line = "\"Key" + std::to_string(i) + "Setting\" \"value " + std::to_string(i * 7) + " of the settings\"\r\n";
    if (i % 24 == 0)
      line = "#BEGINDICT \"Section" + std::to_string(i / 24) + "\"\r\n" + line;
    text.append(line.begin(), line.end());
  }
  return QByteArray(reinterpret_cast<const char*>(text.data()), static_cast<int>(text.size() * 2));
}

bool Prepare() {
  gContent = MakeContent();
  std::vector<Quarvin::PackageEntry> entries(1);
  entries[0].name = kEntry;
  entries[0].content = gContent;
  QString error;
  if (!Quarvin::WritePackage(PackagePath(), entries, Quarvin::PackagePassword(), &error)) {
    std::fprintf(stderr, "the package could not be written: %s\n", error.toUtf8().constData());
    return false;
  }
  // Raw deflate (no zlib header), as a zip entry stores it.
  z_stream stream{};
  if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    return false;
  gDeflated.resize(deflateBound(&stream, static_cast<uLong>(gContent.size())));
  stream.next_in = reinterpret_cast<Bytef*>(gContent.data());
  stream.avail_in = static_cast<uInt>(gContent.size());
  stream.next_out = gDeflated.data();
  stream.avail_out = static_cast<uInt>(gDeflated.size());
  const int result = deflate(&stream, Z_FINISH);
  gDeflated.resize(stream.total_out);
  deflateEnd(&stream);
  return result == Z_STREAM_END;
}

void BM_ExtractPackageEntry(benchmark::State& state) {
  const QString password = Quarvin::PackagePassword();
  for (auto _ : state) {
    Quarvin::ZipArchive archive(PackagePath());
    QByteArray bytes;
    bool found = false;
    for (archive.OpenArchive(); !archive.AtEnd(); archive.Next()) {
      if (archive.CurrentName() == kEntry) {
        bool ok = false;
        bytes = archive.ExtractCurrentToMemory(password, &ok);
        found = ok;
        break;
      }
    }
    if (!found || bytes.size() != gContent.size()) {
      state.SkipWithError("the entry could not be read");
      return;
    }
    benchmark::DoNotOptimize(bytes.constData());
  }
  state.SetBytesProcessed(state.iterations() * gContent.size());
}
BENCHMARK(BM_ExtractPackageEntry)->Unit(benchmark::kMicrosecond);

void BM_RawInflate(benchmark::State& state) {
  std::vector<unsigned char> out(static_cast<size_t>(gContent.size()));
  for (auto _ : state) {
    z_stream stream{};
    inflateInit2(&stream, -MAX_WBITS);
    stream.next_in = gDeflated.data();
    stream.avail_in = static_cast<uInt>(gDeflated.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = inflate(&stream, Z_FINISH);
    inflateEnd(&stream);
    if (result != Z_STREAM_END) {
      state.SkipWithError("inflate failed");
      return;
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * gContent.size());
}
BENCHMARK(BM_RawInflate)->Unit(benchmark::kMicrosecond);

const bool kRow = gfwbench::Ratio("package entry extraction vs raw zlib inflate, 256 KiB entry",
                                  "BM_ExtractPackageEntry", "BM_RawInflate");

}  // namespace

int main(int argc, char** argv) {
  gFolder = fs::temp_directory_path() / ("gfwbench-package-" + std::to_string(getpid()));
  fs::create_directories(gFolder);
  int status = 1;
  if (Prepare())
    status = gfwbench::RunWithRatios(argc, argv);
  std::error_code ignored;
  fs::remove_all(gFolder, ignored);
  return status;
}
