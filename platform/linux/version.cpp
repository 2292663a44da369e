// Win32 semantics on POSIX; callers see Windows behaviour and error numbers.
// The version of a Windows 10 22H2 workstation as a program without a
// compatibility manifest sees it: GetVersionEx and VerifyVersionInfo both
// behave as on Windows 8 (6.2, build 9200); only the registry
// (registry.cpp) tells the real 10.0.
#include <cstring>

#include "platform/PWin32Api.h"

namespace {

struct SystemVersion {
  DWORD major;
  DWORD minor;
  DWORD build;
  DWORD platformId;
  WORD servicePackMajor;
  WORD servicePackMinor;
  WORD suiteMask;
  BYTE productType;
};

// Windows documents both version queries as "subject to manifest-based
// behavior": without a manifest naming Windows 8.1 or 10 they answer 6.2.
constexpr SystemVersion kReported{6, 2, 9200, VER_PLATFORM_WIN32_NT, 0, 0, VER_SUITE_SINGLEUSERTS, VER_NT_WORKSTATION};

// Fills the fields the plain and the EX structures of both character types
// share; Info is one of the four structures.
template <typename Info>
void FillCommon(Info& info) {
  info.dwMajorVersion = kReported.major;
  info.dwMinorVersion = kReported.minor;
  info.dwBuildNumber = kReported.build;
  info.dwPlatformId = kReported.platformId;
  std::memset(info.szCSDVersion, 0, sizeof info.szCSDVersion);
}

template <typename Info, typename InfoEx>
BOOL VersionEx(Info* info) {
  if (info == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (info->dwOSVersionInfoSize != sizeof(Info) && info->dwOSVersionInfoSize != sizeof(InfoEx)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  FillCommon(*info);
  if (info->dwOSVersionInfoSize == sizeof(InfoEx)) {
    InfoEx* ex = reinterpret_cast<InfoEx*>(info);
    ex->wServicePackMajor = kReported.servicePackMajor;
    ex->wServicePackMinor = kReported.servicePackMinor;
    ex->wSuiteMask = kReported.suiteMask;
    ex->wProductType = kReported.productType;
    ex->wReserved = 0;
  }
  return TRUE;
}

// Position of a type bit in the condition mask (three bits per type).
int ConditionShift(DWORD typeBit) {
  int index = 0;
  while ((typeBit >> index) != 1)
    ++index;
  return index * 3;
}

BYTE ConditionOf(DWORDLONG conditionMask, DWORD typeBit) {
  return static_cast<BYTE>((conditionMask >> ConditionShift(typeBit)) & 7);
}

bool Compare(DWORD actual, DWORD wanted, BYTE condition) {
  switch (condition) {
    case VER_EQUAL:
      return actual == wanted;
    case VER_GREATER:
      return actual > wanted;
    case VER_GREATER_EQUAL:
      return actual >= wanted;
    case VER_LESS:
      return actual < wanted;
    case VER_LESS_EQUAL:
      return actual <= wanted;
    default:
      return false;
  }
}

enum class Verdict { kMatch, kNoMatch, kBadArguments };

// The version proper (major, minor, service pack major, service pack minor)
// compares as one number: the first asked field that differs decides with its
// own condition; when every asked field is equal, the condition of the last
// one decides whether "equal" satisfies it.
Verdict CompareVersionFields(const OSVERSIONINFOEXW& wanted, DWORD typeMask, DWORDLONG conditionMask) {
  struct Field {
    DWORD bit;
    DWORD actual;
    DWORD wanted;
  };
  const Field fields[] = {
      {VER_MAJORVERSION, kReported.major, wanted.dwMajorVersion},
      {VER_MINORVERSION, kReported.minor, wanted.dwMinorVersion},
      {VER_SERVICEPACKMAJOR, kReported.servicePackMajor, wanted.wServicePackMajor},
      {VER_SERVICEPACKMINOR, kReported.servicePackMinor, wanted.wServicePackMinor},
  };
  BYTE lastCondition = 0;
  for (const Field& field : fields) {
    if ((typeMask & field.bit) == 0)
      continue;
    const BYTE condition = ConditionOf(conditionMask, field.bit);
    if (condition < VER_EQUAL || condition > VER_LESS_EQUAL)
      return Verdict::kBadArguments;
    if (field.actual != field.wanted)
      return Compare(field.actual, field.wanted, condition) ? Verdict::kMatch : Verdict::kNoMatch;
    lastCondition = condition;
  }
  if (lastCondition == 0)
    return Verdict::kMatch;
  return Compare(0, 0, lastCondition) ? Verdict::kMatch : Verdict::kNoMatch;
}

Verdict CompareSingle(DWORD typeMask, DWORDLONG conditionMask, DWORD bit, DWORD actual, DWORD wanted) {
  if ((typeMask & bit) == 0)
    return Verdict::kMatch;
  const BYTE condition = ConditionOf(conditionMask, bit);
  if (condition < VER_EQUAL || condition > VER_LESS_EQUAL)
    return Verdict::kBadArguments;
  return Compare(actual, wanted, condition) ? Verdict::kMatch : Verdict::kNoMatch;
}

Verdict CompareSuite(DWORD typeMask, DWORDLONG conditionMask, WORD wanted) {
  if ((typeMask & VER_SUITENAME) == 0)
    return Verdict::kMatch;
  const BYTE condition = ConditionOf(conditionMask, VER_SUITENAME);
  if (condition == VER_OR)
    return (kReported.suiteMask & wanted) != 0 || wanted == 0 ? Verdict::kMatch : Verdict::kNoMatch;
  if (condition == VER_AND)
    return (kReported.suiteMask & wanted) == wanted ? Verdict::kMatch : Verdict::kNoMatch;
  return Verdict::kBadArguments;
}

constexpr DWORD kKnownTypes = VER_MINORVERSION | VER_MAJORVERSION | VER_BUILDNUMBER | VER_PLATFORMID |
                              VER_SERVICEPACKMINOR | VER_SERVICEPACKMAJOR | VER_SUITENAME | VER_PRODUCT_TYPE;

BOOL Verify(const OSVERSIONINFOEXW* wanted, DWORD typeMask, DWORDLONG conditionMask) {
  if (wanted == nullptr || typeMask == 0 || (typeMask & ~kKnownTypes) != 0 || conditionMask == 0) {
    SetLastError(ERROR_BAD_ARGUMENTS);
    return FALSE;
  }
  const Verdict verdicts[] = {
      CompareVersionFields(*wanted, typeMask, conditionMask),
      CompareSingle(typeMask, conditionMask, VER_BUILDNUMBER, kReported.build, wanted->dwBuildNumber),
      CompareSingle(typeMask, conditionMask, VER_PLATFORMID, kReported.platformId, wanted->dwPlatformId),
      CompareSingle(typeMask, conditionMask, VER_PRODUCT_TYPE, kReported.productType, wanted->wProductType),
      CompareSuite(typeMask, conditionMask, wanted->wSuiteMask),
  };
  bool match = true;
  for (Verdict verdict : verdicts) {
    if (verdict == Verdict::kBadArguments) {
      SetLastError(ERROR_BAD_ARGUMENTS);
      return FALSE;
    }
    match = match && verdict == Verdict::kMatch;
  }
  if (!match) {
    SetLastError(ERROR_OLD_WIN_VERSION);
    return FALSE;
  }
  return TRUE;
}

}  // namespace

BOOL WINAPI GetVersionExA(LPOSVERSIONINFOA lpVersionInformation) {
  return VersionEx<OSVERSIONINFOA, OSVERSIONINFOEXA>(lpVersionInformation);
}

BOOL WINAPI GetVersionExW(LPOSVERSIONINFOW lpVersionInformation) {
  return VersionEx<OSVERSIONINFOW, OSVERSIONINFOEXW>(lpVersionInformation);
}

ULONGLONG WINAPI VerSetConditionMask(ULONGLONG ConditionMask, DWORD TypeMask, BYTE Condition) {
  if (Condition == 0)
    return ConditionMask;
  for (DWORD bit = 1; bit <= VER_PRODUCT_TYPE; bit <<= 1) {
    if (TypeMask & bit)
      ConditionMask |= static_cast<ULONGLONG>(Condition & 7) << ConditionShift(bit);
  }
  return ConditionMask;
}

BOOL WINAPI VerifyVersionInfoW(LPOSVERSIONINFOEXW lpVersionInformation, DWORD dwTypeMask, DWORDLONG dwlConditionMask) {
  return Verify(lpVersionInformation, dwTypeMask, dwlConditionMask);
}

BOOL WINAPI VerifyVersionInfoA(LPOSVERSIONINFOEXA lpVersionInformation, DWORD dwTypeMask, DWORDLONG dwlConditionMask) {
  if (lpVersionInformation == nullptr)
    return Verify(nullptr, dwTypeMask, dwlConditionMask);
  // Only the numeric fields take part in the comparison.
  OSVERSIONINFOEXW wide{};
  wide.dwOSVersionInfoSize = sizeof wide;
  wide.dwMajorVersion = lpVersionInformation->dwMajorVersion;
  wide.dwMinorVersion = lpVersionInformation->dwMinorVersion;
  wide.dwBuildNumber = lpVersionInformation->dwBuildNumber;
  wide.dwPlatformId = lpVersionInformation->dwPlatformId;
  wide.wServicePackMajor = lpVersionInformation->wServicePackMajor;
  wide.wServicePackMinor = lpVersionInformation->wServicePackMinor;
  wide.wSuiteMask = lpVersionInformation->wSuiteMask;
  wide.wProductType = lpVersionInformation->wProductType;
  return Verify(&wide, dwTypeMask, dwlConditionMask);
}
