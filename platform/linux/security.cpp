// Win32 semantics on POSIX; callers see Windows behaviour and error numbers.
// Security identifiers, ACLs, descriptors, tokens and account names over the
// POSIX user database; see accounts.h for how a uid becomes an account.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "platform/PWin32Api.h"
#include "platform/linux/accounts.h"
#include "platform/linux/handles.h"
#include "platform/linux/object_security.h"
#include "platform/linux/paths.h"

namespace {

constexpr BYTE kUnixUserAuthority = 22;  // S-1-22-1-<uid>
constexpr DWORD kSidHeaderSize = 8;

BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

DWORD ReadDword(const BYTE* at) {
  DWORD value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

WORD ReadWord(const BYTE* at) {
  WORD value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

void WriteDword(BYTE* at, DWORD value) { std::memcpy(at, &value, sizeof value); }
void WriteWord(BYTE* at, WORD value) { std::memcpy(at, &value, sizeof value); }

// A SID's authority as one number (48 bits, big-endian as stored).
ULONGLONG Authority(const BYTE* sid) {
  ULONGLONG value = 0;
  for (int i = 2; i < 8; ++i)
    value = (value << 8) | sid[i];
  return value;
}

bool SidIs(const void* sid, ULONGLONG authority, std::initializer_list<DWORD> subAuthorities) {
  if (PWinSidLength(sid) == 0)
    return false;
  const BYTE* bytes = static_cast<const BYTE*>(sid);
  if (Authority(bytes) != authority || bytes[1] != subAuthorities.size())
    return false;
  DWORD i = 0;
  for (DWORD expected : subAuthorities) {
    if (ReadDword(bytes + kSidHeaderSize + 4 * i++) != expected)
      return false;
  }
  return true;
}

std::u16string Utf16(const std::string& utf8) { return PWinUtf16FromUtf8(utf8); }

std::u16string AsciiUpper(std::u16string text) {
  for (char16_t& c : text) {
    if (c >= u'a' && c <= u'z')
      c = static_cast<char16_t>(c - u'a' + u'A');
  }
  return text;
}

bool SameTextNoCase(const std::u16string& a, const std::u16string& b) { return AsciiUpper(a) == AsciiUpper(b); }

std::u16string SamName(uid_t uid) { return PWinMachineName() + u"\\" + Utf16(PWinUserName(uid)); }

// An access token: the user a process runs as.
class TokenObject final : public PWinHandleObject {
 public:
  TokenObject(uid_t user, DWORD session, DWORD access) : user(user), session(session), access(access) {}
  const uid_t user;
  const DWORD session;
  const DWORD access;
};

// Reads an ACL's ACEs after checking that the ACL is whole; false for a
// malformed one.
struct AceView {
  BYTE type;
  BYTE flags;
  ACCESS_MASK mask;
  const BYTE* sid;
};

bool ReadAcl(const BYTE* acl, std::vector<AceView>& aces, DWORD* usedBytes = nullptr) {
  const BYTE revision = acl[0];
  const WORD size = ReadWord(acl + 2);
  const WORD count = ReadWord(acl + 4);
  if ((revision != ACL_REVISION && revision != ACL_REVISION_DS) || size < sizeof(ACL))
    return false;
  DWORD offset = sizeof(ACL);
  for (WORD i = 0; i < count; ++i) {
    if (offset + sizeof(ACE_HEADER) > size)
      return false;
    const WORD aceSize = ReadWord(acl + offset + 2);
    if (aceSize < sizeof(ACE_HEADER) || offset + aceSize > size)
      return false;
    AceView ace{acl[offset], acl[offset + 1], 0, nullptr};
    if ((ace.type == ACCESS_ALLOWED_ACE_TYPE || ace.type == ACCESS_DENIED_ACE_TYPE)) {
      if (aceSize < 8 + kSidHeaderSize)
        return false;
      ace.mask = ReadDword(acl + offset + 4);
      ace.sid = acl + offset + 8;
      const DWORD sidLength = PWinSidLength(ace.sid);
      if (sidLength == 0 || 8 + sidLength > aceSize)
        return false;
    }
    aces.push_back(ace);
    offset += aceSize;
  }
  if (usedBytes != nullptr)
    *usedBytes = offset;
  return true;
}

BOOL AddAce(PACL pAcl, DWORD revision, BYTE type, DWORD mask, PSID pSid) {
  if (pAcl == nullptr)
    return Fail(ERROR_INVALID_PARAMETER);
  BYTE* acl = reinterpret_cast<BYTE*>(pAcl);
  std::vector<AceView> aces;
  DWORD used = 0;
  if (!ReadAcl(acl, aces, &used) || revision < ACL_REVISION || revision > ACL_REVISION_DS)
    return Fail(ERROR_INVALID_ACL);
  const DWORD sidLength = PWinSidLength(pSid);
  if (sidLength == 0)
    return Fail(ERROR_INVALID_SID);
  const DWORD aceSize = 8 + sidLength;
  if (used + aceSize > ReadWord(acl + 2))
    return Fail(ERROR_ALLOTTED_SPACE_EXCEEDED);
  BYTE* ace = acl + used;
  ace[0] = type;
  ace[1] = 0;
  WriteWord(ace + 2, static_cast<WORD>(aceSize));
  WriteDword(ace + 4, mask);
  std::memcpy(ace + 8, pSid, sidLength);
  WriteWord(acl + 4, static_cast<WORD>(ReadWord(acl + 4) + 1));
  return TRUE;
}

// The rights an ACE mask gives to the two bits of object_security.h.
struct Rights {
  bool read = false;
  bool write = false;
};

Rights RightsOfMask(ACCESS_MASK mask, PWinObjectKind kind) {
  Rights rights;
  if (kind == PWinObjectKind::kMutex) {
    // Waiting and releasing both need the whole backing file.
    rights.read = rights.write = (mask & (GENERIC_ALL | GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE | SYNCHRONIZE |
                                          MUTEX_MODIFY_STATE)) != 0;
    return rights;
  }
  rights.read = (mask & (GENERIC_ALL | GENERIC_READ | GENERIC_EXECUTE | SECTION_MAP_READ | SECTION_MAP_EXECUTE)) != 0;
  rights.write = (mask & (GENERIC_ALL | GENERIC_WRITE | SECTION_MAP_WRITE)) != 0;
  if (rights.write)
    rights.read = true;  // a writable view is a readable one
  return rights;
}

// Applies the ACEs in order: the first ACE that decides a bit for a
// principal decides it, as Windows' access check does.
struct Decision {
  bool readDecided = false, readGranted = false;
  bool writeDecided = false, writeGranted = false;
  void Apply(const Rights& rights, bool allow) {
    if (rights.read && !readDecided) {
      readDecided = true;
      readGranted = allow;
    }
    if (rights.write && !writeDecided) {
      writeDecided = true;
      writeGranted = allow;
    }
  }
};

// The DACL of a descriptor in either form: the control word and the ACL
// bytes (null for a null DACL); false when malformed.
bool DaclOf(const void* descriptor, SECURITY_DESCRIPTOR_CONTROL& control, const BYTE*& dacl) {
  const BYTE* bytes = static_cast<const BYTE*>(descriptor);
  if (bytes[0] != SECURITY_DESCRIPTOR_REVISION)
    return false;
  control = ReadWord(bytes + 2);
  dacl = nullptr;
  if (!(control & SE_DACL_PRESENT))
    return true;
  if (control & SE_SELF_RELATIVE) {
    const DWORD offset = ReadDword(bytes + offsetof(SECURITY_DESCRIPTOR_RELATIVE, Dacl));
    dacl = offset != 0 ? bytes + offset : nullptr;
  } else {
    PACL pointer;
    std::memcpy(&pointer, bytes + offsetof(SECURITY_DESCRIPTOR, Dacl), sizeof pointer);
    dacl = reinterpret_cast<const BYTE*>(pointer);
  }
  return true;
}

}  // namespace

// ---------------------------------------------------------------- accounts

void PWinSidOfUser(uid_t uid, BYTE (&sid)[kPWinUserSidSize]) {
  std::memset(sid, 0, sizeof sid);
  sid[0] = SID_REVISION;
  sid[1] = 2;
  sid[7] = kUnixUserAuthority;
  WriteDword(sid + 8, 1);
  WriteDword(sid + 12, static_cast<DWORD>(uid));
}

bool PWinUserOfSid(const void* sid, uid_t& uid) {
  if (PWinSidLength(sid) != kPWinUserSidSize)
    return false;
  const BYTE* bytes = static_cast<const BYTE*>(sid);
  if (Authority(bytes) != kUnixUserAuthority || ReadDword(bytes + 8) != 1)
    return false;
  uid = static_cast<uid_t>(ReadDword(bytes + 12));
  return true;
}

bool PWinSidMeansEveryone(const void* sid) { return SidIs(sid, 1, {0}) || SidIs(sid, 5, {11}); }

DWORD PWinSidLength(const void* sid) {
  if (sid == nullptr)
    return 0;
  const BYTE* bytes = static_cast<const BYTE*>(sid);
  if (bytes[0] != SID_REVISION || bytes[1] > SID_MAX_SUB_AUTHORITIES)
    return 0;
  return kSidHeaderSize + 4u * bytes[1];
}

std::string PWinUserName(uid_t uid) {
  std::vector<char> buffer(1024);
  for (;;) {
    passwd entry;
    passwd* found = nullptr;
    const int err = getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found);
    if (err == ERANGE && buffer.size() < (1u << 20)) {
      buffer.resize(buffer.size() * 4);
      continue;
    }
    if (err == 0 && found != nullptr && found->pw_name != nullptr && found->pw_name[0] != 0)
      return found->pw_name;
    return std::to_string(uid);
  }
}

std::string PWinUserFullName(uid_t uid) {
  std::vector<char> buffer(1024);
  for (;;) {
    passwd entry;
    passwd* found = nullptr;
    const int err = getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found);
    if (err == ERANGE && buffer.size() < (1u << 20)) {
      buffer.resize(buffer.size() * 4);
      continue;
    }
    if (err != 0 || found == nullptr || found->pw_gecos == nullptr)
      return std::string();
    std::string gecos = found->pw_gecos;
    return gecos.substr(0, gecos.find(','));
  }
}

bool PWinUserByName(const std::string& name, uid_t& uid) {
  if (name.empty())
    return false;
  std::vector<char> buffer(1024);
  for (;;) {
    passwd entry;
    passwd* found = nullptr;
    const int err = getpwnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found);
    if (err == ERANGE && buffer.size() < (1u << 20)) {
      buffer.resize(buffer.size() * 4);
      continue;
    }
    if (err == 0 && found != nullptr) {
      uid = found->pw_uid;
      return true;
    }
    break;
  }
  // Users without an entry are named by their number (PWinUserName).
  if (name.find_first_not_of("0123456789") != std::string::npos || name.size() > 10)
    return false;
  const unsigned long long value = std::stoull(name);
  if (value > 0xFFFFFFFEull)
    return false;
  uid = static_cast<uid_t>(value);
  return PWinUserName(uid) == name;
}

std::u16string PWinMachineName() {
  char host[256] = {};
  if (gethostname(host, sizeof host - 1) != 0 || host[0] == 0)
    std::strcpy(host, "localhost");
  std::string name(host);
  name = name.substr(0, name.find('.'));
  if (name.size() > 15)
    name.resize(15);
  return AsciiUpper(Utf16(name));
}

bool PWinUserOfSession(DWORD session, uid_t& uid) {
  if (session == 0)
    return false;
  uid = static_cast<uid_t>(session - 1);
  return true;
}

// ---------------------------------------------------------- object security

DWORD PWinObjectModeFromAttributes(const SECURITY_ATTRIBUTES* attributes, PWinObjectKind kind, mode_t& mode) {
  constexpr mode_t kCreatorOnly = 0600;
  mode = kCreatorOnly;
  if (attributes == nullptr || attributes->lpSecurityDescriptor == nullptr)
    return ERROR_SUCCESS;
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  const BYTE* dacl = nullptr;
  if (!DaclOf(attributes->lpSecurityDescriptor, control, dacl))
    return ERROR_INVALID_SECURITY_DESCR;
  if (!(control & SE_DACL_PRESENT))
    return ERROR_SUCCESS;
  if (dacl == nullptr) {
    mode = 0666;
    return ERROR_SUCCESS;
  }
  std::vector<AceView> aces;
  if (!ReadAcl(dacl, aces))
    return ERROR_INVALID_ACL;
  BYTE self[kPWinUserSidSize];
  PWinSidOfUser(geteuid(), self);
  Decision creator, others;
  for (const AceView& ace : aces) {
    if (ace.sid == nullptr || (ace.flags & INHERIT_ONLY_ACE))
      continue;
    const bool allow = ace.type == ACCESS_ALLOWED_ACE_TYPE;
    const Rights rights = RightsOfMask(ace.mask, kind);
    if (PWinSidMeansEveryone(ace.sid)) {
      creator.Apply(rights, allow);
      others.Apply(rights, allow);
    } else if (EqualSid(const_cast<BYTE*>(ace.sid), self)) {
      creator.Apply(rights, allow);
    }
  }
  mode = 0;
  if (creator.readGranted)
    mode |= 0400;
  if (creator.writeGranted)
    mode |= 0200;
  if (others.readGranted)
    mode |= 0044;
  if (others.writeGranted)
    mode |= 0022;
  return ERROR_SUCCESS;
}

bool PWinObjectModeAdmits(mode_t mode, uid_t owner, bool read, bool write) {
  const mode_t bits = owner == geteuid() ? (mode >> 6) & 7 : mode & 7;
  return (!read || (bits & 4)) && (!write || (bits & 2));
}

// ------------------------------------------------------------- descriptors

BOOL WINAPI InitializeSecurityDescriptor(PSECURITY_DESCRIPTOR pSecurityDescriptor, DWORD dwRevision) {
  if (dwRevision != SECURITY_DESCRIPTOR_REVISION)
    return Fail(ERROR_UNKNOWN_REVISION);
  if (pSecurityDescriptor == nullptr)
    return Fail(ERROR_INVALID_PARAMETER);
  SECURITY_DESCRIPTOR fresh = {};
  fresh.Revision = SECURITY_DESCRIPTOR_REVISION;
  std::memcpy(pSecurityDescriptor, &fresh, sizeof fresh);
  return TRUE;
}

BOOL WINAPI SetSecurityDescriptorDacl(PSECURITY_DESCRIPTOR pSecurityDescriptor, BOOL bDaclPresent, PACL pDacl,
                                      BOOL bDaclDefaulted) {
  if (pSecurityDescriptor == nullptr)
    return Fail(ERROR_INVALID_PARAMETER);
  auto* descriptor = static_cast<SECURITY_DESCRIPTOR*>(pSecurityDescriptor);
  if (descriptor->Revision != SECURITY_DESCRIPTOR_REVISION)
    return Fail(ERROR_UNKNOWN_REVISION);
  if (descriptor->Control & SE_SELF_RELATIVE)
    return Fail(ERROR_INVALID_SECURITY_DESCR);
  descriptor->Control &= static_cast<SECURITY_DESCRIPTOR_CONTROL>(~(SE_DACL_PRESENT | SE_DACL_DEFAULTED));
  descriptor->Dacl = nullptr;
  if (bDaclPresent) {
    descriptor->Control |= SE_DACL_PRESENT;
    descriptor->Dacl = pDacl;
    if (bDaclDefaulted)
      descriptor->Control |= SE_DACL_DEFAULTED;
  }
  return TRUE;
}

BOOL WINAPI InitializeAcl(PACL pAcl, DWORD nAclLength, DWORD dwAclRevision) {
  if (nAclLength < sizeof(ACL))
    return Fail(ERROR_INSUFFICIENT_BUFFER);
  if (pAcl == nullptr || nAclLength > 0xFFFF || (dwAclRevision != ACL_REVISION && dwAclRevision != ACL_REVISION_DS))
    return Fail(ERROR_INVALID_PARAMETER);
  ACL fresh = {};
  fresh.AclRevision = static_cast<BYTE>(dwAclRevision);
  fresh.AclSize = static_cast<WORD>(nAclLength & ~3u);
  std::memcpy(pAcl, &fresh, sizeof fresh);
  return TRUE;
}

BOOL WINAPI AddAccessAllowedAce(PACL pAcl, DWORD dwAceRevision, DWORD AccessMask, PSID pSid) {
  return AddAce(pAcl, dwAceRevision, ACCESS_ALLOWED_ACE_TYPE, AccessMask, pSid);
}

BOOL WINAPI AddAccessDeniedAce(PACL pAcl, DWORD dwAceRevision, DWORD AccessMask, PSID pSid) {
  return AddAce(pAcl, dwAceRevision, ACCESS_DENIED_ACE_TYPE, AccessMask, pSid);
}

// -------------------------------------------------------------------- SIDs

BOOL WINAPI IsValidSid(PSID pSid) {
  if (PWinSidLength(pSid) != 0)
    return TRUE;
  return Fail(ERROR_INVALID_SID);
}

BOOL WINAPI EqualSid(PSID pSid1, PSID pSid2) {
  const DWORD length = PWinSidLength(pSid1);
  if (length == 0 || PWinSidLength(pSid2) == 0)
    return Fail(ERROR_INVALID_SID);
  SetLastError(ERROR_SUCCESS);  // callers tell "different" from "invalid" by the last error
  return length == PWinSidLength(pSid2) && std::memcmp(pSid1, pSid2, length) == 0 ? TRUE : FALSE;
}

DWORD WINAPI GetLengthSid(PSID pSid) { return PWinSidLength(pSid); }

BOOL WINAPI CopySid(DWORD nDestinationSidLength, PSID pDestinationSid, PSID pSourceSid) {
  const DWORD length = PWinSidLength(pSourceSid);
  if (length == 0)
    return Fail(ERROR_INVALID_SID);
  if (nDestinationSidLength < length || pDestinationSid == nullptr)
    return Fail(ERROR_INSUFFICIENT_BUFFER);
  std::memmove(pDestinationSid, pSourceSid, length);
  return TRUE;
}

BOOL WINAPI ConvertSidToStringSidW(PSID Sid, LPWSTR* StringSid) {
  if (StringSid == nullptr)
    return Fail(ERROR_INVALID_PARAMETER);
  const DWORD length = PWinSidLength(Sid);
  if (length == 0)
    return Fail(ERROR_INVALID_SID);
  const BYTE* bytes = static_cast<const BYTE*>(Sid);
  std::string text = "S-" + std::to_string(bytes[0]) + "-";
  const ULONGLONG authority = Authority(bytes);
  if (authority >> 32) {
    char hex[24];
    std::snprintf(hex, sizeof hex, "0x%012llX", static_cast<unsigned long long>(authority));
    text += hex;
  } else {
    text += std::to_string(authority);
  }
  for (BYTE i = 0; i < bytes[1]; ++i)
    text += "-" + std::to_string(ReadDword(bytes + kSidHeaderSize + 4 * i));
  const std::u16string wide = Utf16(text);
  auto* block = static_cast<WCHAR*>(LocalAlloc(LMEM_FIXED, (wide.size() + 1) * sizeof(WCHAR)));
  if (block == nullptr)
    return Fail(ERROR_NOT_ENOUGH_MEMORY);
  wide.copy(block, wide.size());
  block[wide.size()] = 0;
  *StringSid = block;
  return TRUE;
}

// ------------------------------------------------------------------ tokens

BOOL WINAPI OpenProcessToken(HANDLE ProcessHandle, DWORD DesiredAccess, PHANDLE TokenHandle) {
  if (TokenHandle == nullptr)
    return Fail(ERROR_NOACCESS);
  *TokenHandle = nullptr;
  DWORD pid = 0;
  const DWORD error =
      PWinProcessOfHandle(ProcessHandle, 0, PROCESS_QUERY_INFORMATION | PROCESS_QUERY_LIMITED_INFORMATION, pid);
  if (error != ERROR_SUCCESS)
    return Fail(error);
  uid_t user = geteuid();
  if (pid != static_cast<DWORD>(getpid())) {
    PWinProcessRecord record;
    if (!PWinReadProcess(pid, record))
      return Fail(ERROR_ACCESS_DENIED);  // the process has ended; its token is out of reach
    user = record.effectiveUid;
  }
  if (DesiredAccess & MAXIMUM_ALLOWED)
    DesiredAccess = TOKEN_ALL_ACCESS;
  *TokenHandle = PWinHandleInsert(std::make_shared<TokenObject>(user, PWinSessionOfUser(user), DesiredAccess));
  return TRUE;
}

BOOL WINAPI GetTokenInformation(HANDLE TokenHandle, TOKEN_INFORMATION_CLASS TokenInformationClass,
                                LPVOID TokenInformation, DWORD TokenInformationLength, PDWORD ReturnLength) {
  std::shared_ptr<TokenObject> token = PWinHandleFindAs<TokenObject>(TokenHandle);
  if (!token)
    return Fail(ERROR_INVALID_HANDLE);
  if (!(token->access & TOKEN_QUERY))
    return Fail(ERROR_ACCESS_DENIED);
  if (ReturnLength == nullptr)
    return Fail(ERROR_NOACCESS);
  switch (TokenInformationClass) {
    case TokenUser: {
      const DWORD needed = sizeof(TOKEN_USER) + kPWinUserSidSize;
      *ReturnLength = needed;
      if (TokenInformation == nullptr || TokenInformationLength < needed)
        return Fail(ERROR_INSUFFICIENT_BUFFER);
      BYTE* out = static_cast<BYTE*>(TokenInformation);
      BYTE sid[kPWinUserSidSize];
      PWinSidOfUser(token->user, sid);
      std::memcpy(out + sizeof(TOKEN_USER), sid, sizeof sid);
      TOKEN_USER user = {};
      user.User.Sid = out + sizeof(TOKEN_USER);
      user.User.Attributes = 0;
      std::memcpy(out, &user, sizeof user);
      return TRUE;
    }
    case TokenSessionId: {
      *ReturnLength = sizeof(DWORD);
      if (TokenInformation == nullptr || TokenInformationLength < sizeof(DWORD))
        return Fail(ERROR_INSUFFICIENT_BUFFER);
      std::memcpy(TokenInformation, &token->session, sizeof(DWORD));
      return TRUE;
    }
    default:
      return Fail(ERROR_INVALID_PARAMETER);
  }
}

// ------------------------------------------------------------------- names

BOOL WINAPI GetUserNameW(LPWSTR lpBuffer, LPDWORD pcbBuffer) {
  if (pcbBuffer == nullptr)
    return Fail(ERROR_INVALID_PARAMETER);
  const std::u16string name = Utf16(PWinUserName(geteuid()));
  const DWORD needed = static_cast<DWORD>(name.size() + 1);
  if (lpBuffer == nullptr || *pcbBuffer < needed) {
    *pcbBuffer = needed;
    return Fail(ERROR_INSUFFICIENT_BUFFER);
  }
  name.copy(lpBuffer, name.size());
  lpBuffer[name.size()] = 0;
  *pcbBuffer = needed;
  return TRUE;
}

BOOLEAN WINAPI GetUserNameExW(EXTENDED_NAME_FORMAT NameFormat, LPWSTR lpNameBuffer, PULONG nSize) {
  if (nSize == nullptr)
    return static_cast<BOOLEAN>(Fail(ERROR_INVALID_PARAMETER));
  std::u16string name;
  switch (NameFormat) {
    case NameSamCompatible:
      name = SamName(geteuid());
      break;
    case NameDisplay:
      name = Utf16(PWinUserFullName(geteuid()));
      if (name.empty())
        return static_cast<BOOLEAN>(Fail(ERROR_NONE_MAPPED));
      break;
    case NameFullyQualifiedDN:
    case NameUniqueId:
    case NameCanonical:
    case NameUserPrincipal:
    case NameCanonicalEx:
    case NameServicePrincipal:
    case NameDnsDomain:
    case NameGivenName:
    case NameSurname:
      return static_cast<BOOLEAN>(Fail(ERROR_NONE_MAPPED));  // local accounts have no directory names
    default:
      return static_cast<BOOLEAN>(Fail(ERROR_INVALID_PARAMETER));
  }
  if (lpNameBuffer == nullptr || *nSize < name.size() + 1) {
    *nSize = static_cast<ULONG>(name.size() + 1);
    return static_cast<BOOLEAN>(Fail(ERROR_MORE_DATA));
  }
  name.copy(lpNameBuffer, name.size());
  lpNameBuffer[name.size()] = 0;
  *nSize = static_cast<ULONG>(name.size());
  return TRUE;
}

BOOL WINAPI LookupAccountNameW(LPCWSTR lpSystemName, LPCWSTR lpAccountName, PSID Sid, LPDWORD cbSid,
                               LPWSTR ReferencedDomainName, LPDWORD cchReferencedDomainName, PSID_NAME_USE peUse) {
  if (lpAccountName == nullptr || cbSid == nullptr || cchReferencedDomainName == nullptr || peUse == nullptr)
    return Fail(ERROR_INVALID_PARAMETER);
  const std::u16string machine = PWinMachineName();
  if (lpSystemName != nullptr && lpSystemName[0] != 0) {
    std::u16string system = PWinUtf16(lpSystemName);
    if (system.compare(0, 2, u"\\\\") == 0)
      system.erase(0, 2);
    if (!SameTextNoCase(system, machine))
      return Fail(ERROR_BAD_NETPATH);
  }
  std::u16string account = PWinUtf16(lpAccountName);
  std::u16string domain;
  const size_t separator = account.find(u'\\');
  if (separator != std::u16string::npos) {
    domain = account.substr(0, separator);
    account.erase(0, separator + 1);
  }

  std::vector<BYTE> sid;
  std::u16string referencedDomain;
  SID_NAME_USE use = SidTypeUser;
  if (SameTextNoCase(account, u"Everyone") && domain.empty()) {
    sid = {SID_REVISION, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0};
    use = SidTypeWellKnownGroup;
  } else {
    uid_t uid = 0;
    if ((!domain.empty() && !SameTextNoCase(domain, machine)) || !PWinUserByName(PWinUtf8FromUtf16(account), uid))
      return Fail(ERROR_NONE_MAPPED);
    BYTE user[kPWinUserSidSize];
    PWinSidOfUser(uid, user);
    sid.assign(user, user + sizeof user);
    referencedDomain = machine;
  }

  const DWORD sidSize = static_cast<DWORD>(sid.size());
  const DWORD domainNeeded = static_cast<DWORD>(referencedDomain.size() + 1);
  if (Sid == nullptr || *cbSid < sidSize || ReferencedDomainName == nullptr ||
      *cchReferencedDomainName < domainNeeded) {
    *cbSid = sidSize;
    *cchReferencedDomainName = domainNeeded;
    return Fail(ERROR_INSUFFICIENT_BUFFER);
  }
  std::memcpy(Sid, sid.data(), sid.size());
  referencedDomain.copy(ReferencedDomainName, referencedDomain.size());
  ReferencedDomainName[referencedDomain.size()] = 0;
  *cbSid = sidSize;
  *cchReferencedDomainName = domainNeeded - 1;
  *peUse = use;
  return TRUE;
}
