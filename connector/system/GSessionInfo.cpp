#include "connector/system/GSessionInfo.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "connector/system/GOSVersion.h"
#include "platform/PWin32Api.h"

namespace {

std::unique_ptr<GSessionInfo>& InstalledSessionInfo() {
  static std::unique_ptr<GSessionInfo> installed;
  return installed;
}

bool HasNoSessions(int32_t versionCode) {
  return versionCode >= kOSVersion50 && versionCode <= kOSVersion52;
}

}  // namespace

GSessionInfo::~GSessionInfo() = default;

PWinSessionInfo::PWinSessionInfo() : sessionId_(-1) {
  if (HasNoSessions(GetOSVersionCode()))
    return;
  LPWSTR buffer = nullptr;
  DWORD bytes = 0;
  if (!WTSQuerySessionInformationW(WTS_CURRENT_SERVER_HANDLE, WTS_CURRENT_SESSION, WTSSessionId, &buffer, &bytes))
    return;
  if (buffer != nullptr && bytes >= sizeof(DWORD))
    sessionId_ = static_cast<int32_t>(*reinterpret_cast<const DWORD*>(buffer));
  WTSFreeMemory(buffer);
}

PWinSessionInfo::~PWinSessionInfo() = default;

void PWinSessionInfo::GetSessionIds(GSessionIdList& ids) {
  ids.clear();
  ids.push_back(-1);
  if (HasNoSessions(GetOSVersionCode()))
    return;
  PWTS_SESSION_INFOA sessions = nullptr;
  DWORD count = 0;
  if (!WTSEnumerateSessionsA(WTS_CURRENT_SERVER_HANDLE, 0, 1, &sessions, &count))
    return;
  for (DWORD i = 0; i < count; ++i)
    ids.push_back(static_cast<int32_t>(sessions[i].SessionId));
  WTSFreeMemory(sessions);
}

void PWinSessionInfo::GetNamespace(GString& out, int32_t session) {
  out = GSessionNamespaceFor(GetOSVersionCode(), session);
}

GString GSessionNamespaceFor(int32_t versionCode, int32_t session) {
  if (HasNoSessions(versionCode))
    return GString();
  if (session < 0)
    return GString("Global\\");
  GString text("Session\\");
  text.Append(GString::FromInt(session));
  text.AppendChar(u'\\');
  return text;
}

PWinDesktopSessionInfo::PWinDesktopSessionInfo() : sessionId_(-1) {
  DWORD session = 0;
  if (ProcessIdToSessionId(GetCurrentProcessId(), &session))
    sessionId_ = static_cast<int32_t>(session);
}

void PWinDesktopSessionInfo::GetSessionIds(GSessionIdList& ids) {
  ids = {-1, 0};
  if (sessionId_ > 0)
    ids.push_back(sessionId_);
}

void PWinDesktopSessionInfo::GetNamespace(GString& out, int32_t session) {
  out = GSessionNamespaceFor(GetOSVersionCode(), session);
}

GSessionInfo& GetSessionInfo() {
  std::unique_ptr<GSessionInfo>& installed = InstalledSessionInfo();
  if (!installed) {
    const char* sessions = std::getenv("GFW_SESSIONS");
    if (sessions != nullptr && std::strcmp(sessions, "desktop") == 0)
      installed.reset(new PWinDesktopSessionInfo);
    else
      installed.reset(new PWinSessionInfo);
  }
  return *installed;
}

void GSetSessionInfoForTesting(GSessionInfo* info) { InstalledSessionInfo().reset(info); }
