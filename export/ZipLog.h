#pragma once
// The zip log: where the package reader reports what went wrong inside an
// archive (the method and a message). Every message goes to the framework's
// log under the category "ZipDE" (written only when the log settings switch
// detail logging on) and to the sinks installed here, at level -2. The
// plug-in installs no sink, so nothing reaches the user from here; tests and
// tools install one to see the messages.
#include <cstdint>
#include <functional>

#include <QString>

namespace Quarvin {

constexpr int32_t kZipLogLevel = -2;
constexpr char kZipLogCategory[] = "ZipDE";

using ZipLogSink = std::function<void(int32_t level, const QString& method, const QString& message)>;

// Installs a sink; the number removes it again. Sinks are called in the
// order they were installed, on the thread that logs, never while the sink
// list is locked (a sink may install or remove sinks).
int32_t InstallZipLogSink(ZipLogSink sink);
void RemoveZipLogSink(int32_t id);

void ZipLog(const QString& method, const QString& message);

}  // namespace Quarvin
