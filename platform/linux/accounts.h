#pragma once
// Internal to the non-Windows platform layer: POSIX users as Windows
// accounts, their security identifiers and their sessions, and the processes
// of the system as /proc shows them. One place decides how a uid becomes a
// SID, a session number and a "HOST\user" name, so that tokens, account
// lookups, process lists and object security agree.
#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/PWin32Api.h"

// S-1-22-1-<uid>: revision, count, authority, two sub-authorities.
constexpr DWORD kPWinUserSidSize = 16;

void PWinSidOfUser(uid_t uid, BYTE (&sid)[kPWinUserSidSize]);
// The uid of a user SID made by PWinSidOfUser; false for every other SID.
bool PWinUserOfSid(const void* sid, uid_t& uid);
// S-1-1-0 (Everyone) or S-1-5-11 (Authenticated Users): every user here.
bool PWinSidMeansEveryone(const void* sid);
// The byte length of a valid SID, 0 for an invalid one.
DWORD PWinSidLength(const void* sid);

// The login name of a uid, or its decimal number when it has no entry.
std::string PWinUserName(uid_t uid);
// The uid of a login name (or of a decimal number); false when unknown.
bool PWinUserByName(const std::string& name, uid_t& uid);
// The GECOS full name of a uid (up to the first comma); empty when none.
std::string PWinUserFullName(uid_t uid);
// The machine's name as Windows gives a NetBIOS name: the host name up to
// its first dot, in capitals, at most 15 characters.
std::u16string PWinMachineName();

// Every user has one session: uid + 1.
inline DWORD PWinSessionOfUser(uid_t uid) { return static_cast<DWORD>(uid) + 1; }
// The user of a session number; false for 0.
bool PWinUserOfSession(DWORD session, uid_t& uid);

// One process as /proc shows it.
struct PWinProcessRecord {
  DWORD pid = 0;
  DWORD parent = 0;
  DWORD threads = 0;
  LONG priorityBase = 8;
  uid_t realUid = 0;
  uid_t effectiveUid = 0;
  uid_t savedUid = 0;
  bool ended = false;  // a zombie: ended, not yet reaped by its parent
  std::string name;    // UTF-8 executable file name
};

// What a process record is read with: its user ids cost a second file per
// process, which process snapshots (walked on every job hand-off) do not need.
enum class PWinProcessDetail { kWithUsers, kWithoutUsers };

// False when the process does not exist (any more). Without users the three
// user ids stay 0.
bool PWinReadProcess(DWORD pid, PWinProcessRecord& record,
                     PWinProcessDetail detail = PWinProcessDetail::kWithUsers);
// Only the user ids and whether the process has ended (one file instead of
// two): false when the process does not exist (any more).
bool PWinReadProcessUsers(DWORD pid, PWinProcessRecord& record);
// Every process that has not ended, in the order of their ids.
std::vector<PWinProcessRecord> PWinListProcesses(PWinProcessDetail detail = PWinProcessDetail::kWithUsers);
// Whether the calling process may open the process: it runs as root, or as
// the user whose ids the process has.
bool PWinMayOpenProcess(const PWinProcessRecord& record);

// The sessions that exist: those of the users with a process and the
// caller's own, in ascending order.
std::vector<DWORD> PWinExistingSessions();
bool PWinSessionExists(DWORD session);

// The process behind a handle from OpenProcess or GetCurrentProcess():
// ERROR_SUCCESS and its id, ERROR_INVALID_HANDLE for other handles, or
// ERROR_ACCESS_DENIED when the handle lacks one of `required` or has none of
// `anyOf` (when anyOf is not 0).
DWORD PWinProcessOfHandle(HANDLE handle, DWORD required, DWORD anyOf, DWORD& pid);
