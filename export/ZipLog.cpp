#include "export/ZipLog.h"

#include <mutex>
#include <utility>
#include <vector>

#include "ui/text/GQtText.h"
#include "prefs/GLog.h"

namespace Quarvin {
namespace {

struct InstalledSink {
  int32_t id;
  ZipLogSink sink;
};

std::mutex& SinkMutex() {
  static std::mutex mutex;
  return mutex;
}

std::vector<InstalledSink>& Sinks() {
  static std::vector<InstalledSink> sinks;
  return sinks;
}

int32_t gNextSinkId = 1;

}  // namespace

int32_t InstallZipLogSink(ZipLogSink sink) {
  std::lock_guard<std::mutex> lock(SinkMutex());
  const int32_t id = gNextSinkId++;
  Sinks().push_back(InstalledSink{id, std::move(sink)});
  return id;
}

void RemoveZipLogSink(int32_t id) {
  std::lock_guard<std::mutex> lock(SinkMutex());
  std::vector<InstalledSink>& sinks = Sinks();
  for (auto it = sinks.begin(); it != sinks.end(); ++it) {
    if (it->id == id) {
      sinks.erase(it);
      return;
    }
  }
}

void ZipLog(const QString& method, const QString& message) {
  if (GIsLogging(kZipLogCategory))
    GLog(kZipLogCategory, FromQString(method + QStringLiteral(": ") + message, true));
  std::vector<InstalledSink> sinks;
  {
    std::lock_guard<std::mutex> lock(SinkMutex());
    sinks = Sinks();
  }
  for (const InstalledSink& installed : sinks)
    installed.sink(kZipLogLevel, method, message);
}

}  // namespace Quarvin
