// Win32 semantics on POSIX; callers see Windows behaviour and error numbers.
// Directory listings (FindFirstFile and friends) and file-time conversions.
// A listing is read whole when it starts and then handed out entry by entry;
// the order is the one NTFS gives: "." and "..", then by name.
#include <dirent.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include <unicode/uchar.h>

#include "platform/PWin32Api.h"
#include "platform/linux/errno_map.h"
#include "platform/linux/file_info.h"
#include "platform/linux/handles.h"
#include "platform/linux/paths.h"

namespace {

class FindObject final : public PWinHandleObject {
 public:
  bool ClosedByCloseHandle() const override { return false; }
  std::vector<WIN32_FIND_DATAW> entries;
  size_t next = 0;
};

bool IsFindObject(const PWinHandleObject& object) { return dynamic_cast<const FindObject*>(&object) != nullptr; }

char16_t Fold(char16_t c) { return static_cast<char16_t>(u_toupper(c)); }

bool MatchFrom(const std::u16string& name, size_t n, const std::u16string& pattern, size_t p) {
  while (p < pattern.size()) {
    const char16_t c = pattern[p];
    if (c == u'*') {
      while (p < pattern.size() && pattern[p] == u'*')
        ++p;
      if (p == pattern.size())
        return true;
      for (size_t k = n; k <= name.size(); ++k)
        if (MatchFrom(name, k, pattern, p))
          return true;
      return false;
    }
    if (n == name.size())
      return false;
    if (c != u'?' && Fold(c) != Fold(name[n]))
      return false;
    ++n;
    ++p;
  }
  return n == name.size();
}

// Windows' wildcard matching, without regard to case: "*" any run, "?" one
// unit; "*.*" is everything, a trailing ".*" also matches the name without an
// extension ("a.*" finds "a"), and a trailing "." asks for names without one
// (which "." and ".." count as).
bool MatchesPattern(const std::u16string& name, std::u16string pattern) {
  if (pattern == u"*.*" || pattern == u"*")
    return true;
  if (pattern.size() >= 2 && pattern.compare(pattern.size() - 2, 2, u".*") == 0 &&
      MatchFrom(name, 0, pattern.substr(0, pattern.size() - 2), 0))
    return true;
  if (pattern.size() >= 2 && pattern.back() == u'.' && pattern[pattern.size() - 2] != u'.') {
    pattern.pop_back();
    const bool withoutExtension = name.find(u'.') == std::u16string::npos || name == u"." || name == u"..";
    return withoutExtension && MatchFrom(name, 0, pattern, 0);
  }
  return MatchFrom(name, 0, pattern, 0);
}

bool HasWildcard(const std::u16string& text) { return text.find_first_of(u"*?") != std::u16string::npos; }

// NTFS's order: by the upper-cased name, unit by unit.
bool NameBefore(const WIN32_FIND_DATAW& a, const WIN32_FIND_DATAW& b) {
  const std::u16string x(PWinUtf16(a.cFileName)), y(PWinUtf16(b.cFileName));
  const size_t n = std::min(x.size(), y.size());
  for (size_t i = 0; i < n; ++i) {
    const char16_t fx = Fold(x[i]), fy = Fold(y[i]);
    if (fx != fy)
      return fx < fy;
  }
  if (x.size() != y.size())
    return x.size() < y.size();
  return x < y;
}

// Fills data for one entry; false when the entry vanished or its name does
// not fit the structure.
bool FillEntry(const std::string& posix, const std::string& name, WIN32_FIND_DATAW& data) {
  struct stat status;
  bool shortcut = false;
  if (PWinStatEntry(posix, status, shortcut) != 0) {
    // A dangling link that is no shortcut still has a name in the folder.
    if (lstat(posix.c_str(), &status) != 0)
      return false;
  }
  const std::u16string wide = PWinUtf16FromUtf8(name);
  if (wide.size() >= MAX_PATH)
    return false;
  data = WIN32_FIND_DATAW();
  data.dwFileAttributes = PWinAttributesOf(status, name, shortcut);
  data.ftCreationTime = PWinCreationTimeOf(posix, status, !shortcut);
  data.ftLastAccessTime = PWinFileTimeFromTimespec(status.st_atim);
  data.ftLastWriteTime = PWinFileTimeFromTimespec(status.st_mtim);
  if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    const uint64_t size = static_cast<uint64_t>(status.st_size);
    data.nFileSizeHigh = static_cast<DWORD>(size >> 32);
    data.nFileSizeLow = static_cast<DWORD>(size & 0xFFFFFFFFu);
  }
  wide.copy(PWinUtf16(data.cFileName), wide.size());
  data.cFileName[wide.size()] = 0;
  return true;
}

DWORD ListFolder(const std::string& folder, const std::u16string& pattern, std::vector<WIN32_FIND_DATAW>& out) {
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) {
    if (errno == ENOENT)
      return ERROR_PATH_NOT_FOUND;
    if (errno == ENOTDIR) {
      struct stat status;
      return stat(folder.c_str(), &status) == 0 ? ERROR_INVALID_NAME : ERROR_PATH_NOT_FOUND;
    }
    return PWinErrorFromErrno(errno);
  }
  std::vector<WIN32_FIND_DATAW> dots, names;
  const bool root = folder == "/";
  while (dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    const bool dot = name == "." || name == "..";
    if (dot && root)
      continue;  // a drive's root has no "." and ".." entries
    if (!MatchesPattern(PWinUtf16FromUtf8(name), pattern))
      continue;
    WIN32_FIND_DATAW data;
    const std::string path = root ? "/" + name : folder + "/" + name;
    if (!FillEntry(path, name, data))
      continue;
    (dot ? dots : names).push_back(data);
  }
  closedir(dir);
  std::sort(dots.begin(), dots.end(), NameBefore);
  std::sort(names.begin(), names.end(), NameBefore);
  out = std::move(dots);
  out.insert(out.end(), names.begin(), names.end());
  return out.empty() ? ERROR_FILE_NOT_FOUND : ERROR_SUCCESS;
}

DWORD FindEntries(LPCWSTR lpFileName, std::vector<WIN32_FIND_DATAW>& entries) {
  std::string posix;
  DWORD error = PWinPosixFromNative(lpFileName, PWinPathUse::kFindPattern, posix);
  if (error != ERROR_SUCCESS)
    return error;
  if (posix.back() == '/')
    return ERROR_FILE_NOT_FOUND;  // a pattern must not end in a separator
  const size_t slash = posix.rfind('/');
  const std::string folder = slash == 0 ? "/" : posix.substr(0, slash);
  const std::string name = posix.substr(slash + 1);
  const std::u16string pattern = PWinUtf16FromUtf8(name);
  if (HasWildcard(pattern))
    return ListFolder(folder, pattern, entries);

  struct stat folderStatus;
  if (stat(folder.c_str(), &folderStatus) != 0)
    return ERROR_PATH_NOT_FOUND;
  if (!S_ISDIR(folderStatus.st_mode))
    return ERROR_INVALID_NAME;  // a file named as a folder
  WIN32_FIND_DATAW data;
  if (!FillEntry(posix, name, data))
    return ERROR_FILE_NOT_FOUND;
  entries.push_back(data);
  return ERROR_SUCCESS;
}

void CopyEntry(const WIN32_FIND_DATAW& entry, FINDEX_INFO_LEVELS level, void* out) {
  WIN32_FIND_DATAW* data = static_cast<WIN32_FIND_DATAW*>(out);
  *data = entry;
  if (level == FindExInfoBasic)
    data->cAlternateFileName[0] = 0;
}

// Days from 1970-01-01 to a civil date and back (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y += m <= 2;
}

constexpr int64_t kTicksPerSecond = 10000000;
constexpr int64_t kTicksPerDay = kTicksPerSecond * 86400;
constexpr int64_t kDaysFrom1601To1970 = 134774;

}  // namespace

HANDLE WINAPI FindFirstFileExW(LPCWSTR lpFileName, FINDEX_INFO_LEVELS fInfoLevelId, LPVOID lpFindFileData,
                               FINDEX_SEARCH_OPS fSearchOp, LPVOID lpSearchFilter, DWORD dwAdditionalFlags) {
  constexpr DWORD kKnownFlags =
      FIND_FIRST_EX_CASE_SENSITIVE | FIND_FIRST_EX_LARGE_FETCH | FIND_FIRST_EX_ON_DISK_ENTRIES_ONLY;
  if ((fInfoLevelId != FindExInfoStandard && fInfoLevelId != FindExInfoBasic) || lpFindFileData == nullptr ||
      lpSearchFilter != nullptr || (dwAdditionalFlags & ~kKnownFlags) != 0 ||
      (fSearchOp != FindExSearchNameMatch && fSearchOp != FindExSearchLimitToDirectories)) {
    SetLastError(fSearchOp == FindExSearchLimitToDevices ? ERROR_NOT_SUPPORTED : ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  auto find = std::make_shared<FindObject>();
  const DWORD error = FindEntries(lpFileName, find->entries);
  if (error != ERROR_SUCCESS) {
    SetLastError(error);
    return INVALID_HANDLE_VALUE;
  }
  CopyEntry(find->entries[0], fInfoLevelId, lpFindFileData);
  find->next = 1;
  return PWinHandleInsert(std::move(find));
}

HANDLE WINAPI FindFirstFileW(LPCWSTR lpFileName, LPWIN32_FIND_DATAW lpFindFileData) {
  return FindFirstFileExW(lpFileName, FindExInfoStandard, lpFindFileData, FindExSearchNameMatch, nullptr, 0);
}

BOOL WINAPI FindNextFileW(HANDLE hFindFile, LPWIN32_FIND_DATAW lpFindFileData) {
  std::shared_ptr<FindObject> find = PWinHandleFindAs<FindObject>(hFindFile);
  if (!find) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (find->next >= find->entries.size()) {
    SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
  }
  *lpFindFileData = find->entries[find->next++];
  return TRUE;
}

BOOL WINAPI FindClose(HANDLE hFindFile) {
  if (!PWinHandleRemove(hFindFile, IsFindObject)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

BOOL WINAPI FileTimeToSystemTime(const FILETIME* lpFileTime, LPSYSTEMTIME lpSystemTime) {
  const uint64_t ticks = (static_cast<uint64_t>(lpFileTime->dwHighDateTime) << 32) | lpFileTime->dwLowDateTime;
  if (ticks > 0x7FFFFFFFFFFFFFFFull) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const int64_t days = static_cast<int64_t>(ticks) / kTicksPerDay;
  const int64_t rest = static_cast<int64_t>(ticks) % kTicksPerDay;
  int64_t year;
  unsigned month, day;
  CivilFromDays(days - kDaysFrom1601To1970, year, month, day);
  lpSystemTime->wYear = static_cast<WORD>(year);
  lpSystemTime->wMonth = static_cast<WORD>(month);
  lpSystemTime->wDay = static_cast<WORD>(day);
  lpSystemTime->wDayOfWeek = static_cast<WORD>((days + 1) % 7);  // 1601-01-01 was a Monday
  lpSystemTime->wHour = static_cast<WORD>(rest / (kTicksPerSecond * 3600));
  lpSystemTime->wMinute = static_cast<WORD>(rest / (kTicksPerSecond * 60) % 60);
  lpSystemTime->wSecond = static_cast<WORD>(rest / kTicksPerSecond % 60);
  lpSystemTime->wMilliseconds = static_cast<WORD>(rest / 10000 % 1000);
  return TRUE;
}

BOOL WINAPI SystemTimeToFileTime(const SYSTEMTIME* lpSystemTime, LPFILETIME lpFileTime) {
  const SYSTEMTIME& t = *lpSystemTime;
  static const unsigned kDaysInMonth[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (t.wYear % 4 == 0 && t.wYear % 100 != 0) || t.wYear % 400 == 0;
  const bool valid = t.wYear >= 1601 && t.wYear <= 30827 && t.wMonth >= 1 && t.wMonth <= 12 && t.wDay >= 1 &&
                     t.wDay <= kDaysInMonth[t.wMonth - 1] + ((t.wMonth == 2 && leap) ? 1 : 0) && t.wHour < 24 &&
                     t.wMinute < 60 && t.wSecond < 60 && t.wMilliseconds < 1000;
  if (!valid) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const int64_t days = DaysFromCivil(t.wYear, t.wMonth, t.wDay) + kDaysFrom1601To1970;
  const int64_t ticks = days * kTicksPerDay + (t.wHour * 3600LL + t.wMinute * 60LL + t.wSecond) * kTicksPerSecond +
                        t.wMilliseconds * 10000LL;
  lpFileTime->dwLowDateTime = static_cast<DWORD>(static_cast<uint64_t>(ticks) & 0xFFFFFFFFu);
  lpFileTime->dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(ticks) >> 32);
  return TRUE;
}

void WINAPI GetSystemTimeAsFileTime(LPFILETIME lpSystemTimeAsFileTime) {
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  *lpSystemTimeAsFileTime = PWinFileTimeFromTimespec(now);
}
