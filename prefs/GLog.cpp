#include "prefs/GLog.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "files/GFileSystem.h"
#include "framework/core/GCriticalSection.h"
#include "platform/PWin32Api.h"
#include "prefs/GLogSettings.h"
#include "text/GEncoding.h"

namespace {

// Guards everything below; built when the library is loaded.
GCriticalSection gLogLock;
uint32_t gStartCount = 0;
GLogSettings* gSettings = nullptr;
// Lets GLog return without the lock while nothing can be logged.
std::atomic<bool> gEnabled{false};

// The output: opened at the first line, once per start.
HANDLE gFile = INVALID_HANDLE_VALUE;
bool gOpenTried = false;

GBuffer CategoryName(const char* category) {
  return GBuffer::View(category, static_cast<int32_t>(std::strlen(category)));
}

void CloseOutput() {
  if (gFile != INVALID_HANDLE_VALUE) CloseHandle(gFile);
  gFile = INVALID_HANDLE_VALUE;
  gOpenTried = false;
}

// Append-only access: each WriteFile lands at the current end of the file
// as one piece, also while other processes append.
bool OpenOutput() {
  if (gOpenTried) return gFile != INVALID_HANDLE_VALUE;
  gOpenTried = true;
  const GPathName path = GetLogFilePath();
  const GPathName folder = path.GetParent();
  if (!GFileSystem::SafeFolderExists(folder)) GFileSystem::CreateFolder(folder);
  GString native;
  path.GetLongNativePath(native);
  if (gSettings->GetAlwaysUseNewFile()) DeleteFileW(PWinWide(native.UTF16()));
  gFile = CreateFileW(PWinWide(native.UTF16()), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  return gFile != INVALID_HANDLE_VALUE;
}

void AppendASCII(GBuffer& line, const char* text) { line.Append(text, static_cast<int32_t>(std::strlen(text))); }

void AppendTime(GBuffer& line) {
  FILETIME now;
  SYSTEMTIME utc;
  GetSystemTimeAsFileTime(&now);
  if (!FileTimeToSystemTime(&now, &utc)) return;
  char text[64];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u.%03uZ ", unsigned(utc.wYear), unsigned(utc.wMonth),
                unsigned(utc.wDay), unsigned(utc.wHour), unsigned(utc.wMinute), unsigned(utc.wSecond),
                unsigned(utc.wMilliseconds));
  AppendASCII(line, text);
}

// The text in the platform encoding; every line end (CR, LF, CR LF, LF CR)
// becomes CR LF followed by the indent.
void AppendText(GBuffer& line, const GString& text, const GBuffer& indent) {
  GEncoding* platform = GetPlatformEncoding();
  const int32_t length = text.Length();
  int32_t start = 0;
  int32_t i = 0;
  while (i <= length) {
    const char16_t unit = i < length ? text.At(i) : 0;
    if (i < length && unit != u'\r' && unit != u'\n') {
      ++i;
      continue;
    }
    if (i > start) line.Append(text.Mid(start, i - start).Convert(platform));
    if (i == length) break;
    const char16_t pair = unit == u'\r' ? u'\n' : u'\r';
    ++i;
    if (i < length && text.At(i) == pair) ++i;
    AppendASCII(line, "\r\n");
    line.Append(indent);
    start = i;
  }
}

}  // namespace

void GStartLogSettings() {
  GCriticalSectionLock lock(gLogLock);
  if (gStartCount++ != 0) return;
  gSettings = new GLogSettings();
  try {
    gSettings->Load(GLogSettings::GetSettingsFilePath());
  } catch (...) {
    gEnabled.store(gSettings->CanLogAnything(), std::memory_order_release);
    throw;
  }
  gEnabled.store(gSettings->CanLogAnything(), std::memory_order_release);
}

void GStopLogSettings() {
  GCriticalSectionLock lock(gLogLock);
  if (gStartCount == 0) return;  // an unmatched stop is clamped
  if (--gStartCount != 0) return;
  gEnabled.store(false, std::memory_order_release);
  CloseOutput();
  delete gSettings;
  gSettings = nullptr;
}

const GLogSettings* GetLogSettings() {
  GCriticalSectionLock lock(gLogLock);
  return gSettings;
}

GPathName GetLogFilePath() { return GLogSettings::GetDebugFilePath("log"); }

bool GIsLogging(const char* category) {
  if (!gEnabled.load(std::memory_order_acquire) || category == nullptr) return false;
  GCriticalSectionLock lock(gLogLock);
  return gSettings != nullptr && gSettings->IsLogging(CategoryName(category));
}

void GLog(const char* category, const GString& text) {
  if (!gEnabled.load(std::memory_order_acquire) || category == nullptr) return;
  try {
    GCriticalSectionLock lock(gLogLock);
    if (gSettings == nullptr || !gSettings->IsLogging(CategoryName(category))) return;
    GBuffer line;
    if (gSettings->GetLogTime()) AppendTime(line);
    char pid[16];
    std::snprintf(pid, sizeof pid, "%lu ", static_cast<unsigned long>(GetCurrentProcessId()));
    AppendASCII(line, pid);
    AppendASCII(line, category);
    line.Append(gSettings->GetPrefix());
    AppendText(line, text, gSettings->GetIndent());
    AppendASCII(line, "\r\n");
    if (!OpenOutput()) return;
    DWORD written = 0;
    WriteFile(gFile, line.Data(), static_cast<DWORD>(line.Length()), &written, nullptr);
  } catch (...) {
    // The log is a help, never a reason for its caller to fail.
  }
}
