// Users, security identifiers, tokens, ACLs and terminal sessions: the
// answers of the different calls about the current user and session agree,
// and the size protocols and errors are those of Windows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/unit/platform/ObjectTestSupport.h"

using platformtest::kPoison;
using platformtest::KernelHandle;
using platformtest::NoteWineDifference;
using platformtest::OwnSession;
using platformtest::UnderWine;

namespace {

// Builds the string up to the terminator instead of using the returned `size`, which counts the
// terminator too (SizeProtocols checks this).
std::u16string UserName() {
  WCHAR buffer[256];
  DWORD size = 256;
  EXPECT_TRUE(GetUserNameW(buffer, &size)) << "error " << GetLastError();
  return std::u16string(PWinUtf16(buffer));
}

std::u16string SamName() {
  WCHAR buffer[257];
  ULONG size = 257;
  EXPECT_TRUE(GetUserNameExW(NameSamCompatible, buffer, &size)) << "error " << GetLastError();
  // On success GetUserNameExW leaves the length without the terminator in `size`, unlike
  // GetUserNameW, so it serves directly as the string's length.
  return std::u16string(PWinUtf16(buffer), size);
}

// The user's SID from the process token.
std::vector<BYTE> TokenUserSid() {
  HANDLE token = nullptr;
  EXPECT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) << "error " << GetLastError();
  DWORD size = 0;
  std::vector<BYTE> buffer;
  // The first call gives no buffer, so it must fail and report the size needed. If it ends in
  // another way the vector stays empty, and callers assert on that before they use the SID.
  if (!GetTokenInformation(token, TokenUser, nullptr, 0, &size) && GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
    buffer.resize(size);
    EXPECT_TRUE(GetTokenInformation(token, TokenUser, buffer.data(), size, &size));
  }
  CloseHandle(token);
  if (buffer.empty())
    return buffer;
  PSID sid = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
  // The SID lies inside the TOKEN_USER buffer, which dies with this function, so it is copied into
  // a vector of its own. That vector is exactly as long as the SID; SidCopiesAndComparisons relies
  // on this to make a buffer one byte short.
  std::vector<BYTE> copy(GetLengthSid(sid));
  EXPECT_TRUE(CopySid(static_cast<DWORD>(copy.size()), copy.data(), sid));
  return copy;
}

// Empty when the conversion fails. The call allocates the text and the caller must release it with
// LocalFree, so it is copied first.
std::u16string StringSid(PSID sid) {
  LPWSTR text = nullptr;
  if (!ConvertSidToStringSidW(sid, &text))
    return std::u16string();
  std::u16string result = PWinUtf16(text);
  LocalFree(text);
  return result;
}

TEST(UserNameTest, SizeProtocols) {
  const std::u16string name = UserName();
  ASSERT_FALSE(name.empty());
  WCHAR buffer[256];
  DWORD size = 256;
  ASSERT_TRUE(GetUserNameW(buffer, &size));
  EXPECT_EQ(size, name.size() + 1) << "GetUserNameW counts the terminator";
  // One unit has room for the terminator alone, so a non-empty name must fail. The size needed
  // comes back in the same variable and equals the size reported on success.
  size = 1;
  SetLastError(kPoison);
  EXPECT_FALSE(GetUserNameW(buffer, &size));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(size, name.size() + 1);

  const std::u16string sam = SamName();
  // The extended call differs from GetUserNameW in two ways: it fails with ERROR_MORE_DATA, and
  // its size counts the terminator on failure but not on success. For a name like PC\ann, 6 units
  // long, `exSize` must become 7.
  ULONG exSize = 1;
  SetLastError(kPoison);
  EXPECT_FALSE(GetUserNameExW(NameSamCompatible, buffer, &exSize));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MORE_DATA));
  EXPECT_EQ(exSize, sam.size() + 1) << "the size needed, with the terminator";
}

TEST(UserNameTest, TheNamesAgree) {
  const std::u16string name = UserName();
  const std::u16string sam = SamName();
  // The SAM form is domain, backslash, user. For PC\ann the separator is at 2, so the user is what
  // follows from 3 and the domain is the first 2 units.
  const size_t separator = sam.find(u'\\');
  ASSERT_NE(separator, std::u16string::npos) << "domain, backslash, user";
  EXPECT_EQ(sam.substr(separator + 1), name);

  LPWSTR buffer = nullptr;
  DWORD bytes = 0;
  ASSERT_TRUE(WTSQuerySessionInformationW(WTS_CURRENT_SERVER_HANDLE, WTS_CURRENT_SESSION, WTSUserName, &buffer,
                                          &bytes));
  EXPECT_EQ(std::u16string(PWinUtf16(buffer)), name);
  // The session call counts bytes, not characters, and includes the terminator: a name of 3 units
  // gives (3 + 1) * 2 = 8.
  EXPECT_EQ(bytes, (name.size() + 1) * sizeof(WCHAR));
  // Each answer is a separate allocation, so this one is freed before `buffer` is reused for the
  // domain.
  WTSFreeMemory(buffer);
  ASSERT_TRUE(WTSQuerySessionInformationW(WTS_CURRENT_SERVER_HANDLE, WTS_CURRENT_SESSION, WTSDomainName, &buffer,
                                          &bytes));
  EXPECT_EQ(std::u16string(PWinUtf16(buffer)), sam.substr(0, separator));
  WTSFreeMemory(buffer);
}

TEST(AccountTest, LookupGivesTheTokensSid) {
  const std::u16string sam = SamName();
  // Zero sizes and null buffers make the first call a pure size query, which must fail and fill in
  // both sizes.
  DWORD sidSize = 0, domainSize = 0;
  SID_NAME_USE use = SidTypeUnknown;
  SetLastError(kPoison);
  EXPECT_FALSE(LookupAccountNameW(nullptr, PWinWide(sam.c_str()), nullptr, &sidSize, nullptr, &domainSize, &use));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  ASSERT_GT(sidSize, 0u);
  const std::u16string domain = sam.substr(0, sam.find(u'\\'));
  EXPECT_EQ(domainSize, domain.size() + 1) << "the domain's size with the terminator";

  // Both buffers have exactly the reported sizes, so the second call also proves that those sizes
  // are enough.
  std::vector<BYTE> sid(sidSize);
  std::vector<WCHAR> domainBuffer(domainSize);
  ASSERT_TRUE(LookupAccountNameW(nullptr, PWinWide(sam.c_str()), sid.data(), &sidSize, domainBuffer.data(),
                                 &domainSize, &use))
      << "error " << GetLastError();
  EXPECT_EQ(use, SidTypeUser);
  EXPECT_EQ(std::u16string(PWinUtf16(domainBuffer.data())), domain);
  // `domainSize` changes meaning between the two calls: for a domain PC it is 3 after the failed
  // query and 2 after the success.
  EXPECT_EQ(domainSize, domain.size()) << "on success without the terminator";
  EXPECT_TRUE(IsValidSid(sid.data()));
  EXPECT_EQ(GetLengthSid(sid.data()), sidSize);

  std::vector<BYTE> token = TokenUserSid();
  ASSERT_FALSE(token.empty());
  EXPECT_TRUE(EqualSid(sid.data(), token.data())) << "the account's SID is the token's user";
  const std::u16string text = StringSid(token.data());
  // The 1 is the SID revision; what follows depends on the account, so only the prefix is
  // compared.
  EXPECT_EQ(text.compare(0, 4, u"S-1-"), 0) << "a SID's text form";
}

TEST(AccountTest, UnknownAccounts) {
  BYTE sid[SECURITY_MAX_SID_SIZE];
  WCHAR domain[64];
  // Both buffers are ample, so the unknown name is the one reason left for the call to fail.
  DWORD sidSize = sizeof sid, domainSize = 64;
  SID_NAME_USE use;
  SetLastError(kPoison);
  EXPECT_FALSE(LookupAccountNameW(nullptr, PWinWide(u"no-such-user-of-gfwtest"), sid, &sidSize, domain, &domainSize,
                                  &use));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NONE_MAPPED));
}

TEST(AccountTest, SidCopiesAndComparisons) {
  std::vector<BYTE> sid = TokenUserSid();
  ASSERT_FALSE(sid.empty());
  // One byte short is the largest buffer that must still be refused, so a check that is off by one
  // shows up here.
  std::vector<BYTE> small(sid.size() - 1);
  SetLastError(kPoison);
  EXPECT_FALSE(CopySid(static_cast<DWORD>(small.size()), small.data(), sid.data()));
  if (UnderWine())
    NoteWineDifference("CopySid into a small buffer sets no error");
  else
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));

  std::vector<BYTE> other = sid;
  // Only the last byte changes, so the length and the header still match and EqualSid has to
  // compare right to the end.
  other.back() ^= 1;  // another user of the same authority
  EXPECT_FALSE(EqualSid(sid.data(), other.data()));
  BYTE invalid[8] = {9, 1, 0, 0, 0, 0, 0, 5};  // revision 9
  EXPECT_FALSE(IsValidSid(invalid));
}

TEST(SecurityDescriptorTest, BuildingErrors) {
  SECURITY_DESCRIPTOR descriptor;
  SetLastError(kPoison);
  EXPECT_FALSE(InitializeSecurityDescriptor(&descriptor, 2));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_UNKNOWN_REVISION));
  EXPECT_TRUE(InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION));
  // A DACL that is present but null grants access to everyone; this is not the same as a
  // descriptor without a DACL.
  EXPECT_TRUE(SetSecurityDescriptorDacl(&descriptor, TRUE, nullptr, FALSE)) << "a null DACL";
  // 24 bytes is the 64-bit layout: a 4-byte length, 4 of padding, an 8-byte pointer, a 4-byte BOOL
  // and 4 of padding.
  EXPECT_EQ(sizeof(SECURITY_ATTRIBUTES), 24u);

  // The ACL header alone takes 8 bytes, so 4 cannot hold even an empty list.
  BYTE tooSmall[4];
  SetLastError(kPoison);
  EXPECT_FALSE(InitializeAcl(reinterpret_cast<PACL>(tooSmall), sizeof tooSmall, ACL_REVISION));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));

  std::vector<BYTE> sid = TokenUserSid();
  ASSERT_FALSE(sid.empty());
  // Room for one entry. ACCESS_ALLOWED_ACE already counts the first 4 bytes of the SID, so 4 bytes
  // stay spare: with a 28-byte SID the buffer is 8 + 12 + 28 = 48, the header and the entry use 8
  // + 36 = 44, and a second entry cannot fit.
  std::vector<BYTE> acl(sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + sid.size());
  ASSERT_TRUE(InitializeAcl(reinterpret_cast<PACL>(acl.data()), static_cast<DWORD>(acl.size()), ACL_REVISION));
  EXPECT_TRUE(AddAccessAllowedAce(reinterpret_cast<PACL>(acl.data()), ACL_REVISION, GENERIC_ALL, sid.data()));
  EXPECT_EQ(reinterpret_cast<ACL*>(acl.data())->AceCount, 1);
  SetLastError(kPoison);
  EXPECT_FALSE(AddAccessAllowedAce(reinterpret_cast<PACL>(acl.data()), ACL_REVISION, GENERIC_ALL, sid.data()))
      << "no room for a second ACE";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALLOTTED_SPACE_EXCEEDED));
}

// ---------------------------------------------------------------- sessions

TEST(SessionTest, TheSessionNumbersAgree) {
  const DWORD session = OwnSession();
  LPWSTR buffer = nullptr;
  DWORD bytes = 0;
  // For WTSSessionId the buffer holds a DWORD rather than text, whatever the pointer's type says,
  // hence the cast below.
  if (WTSQuerySessionInformationW(WTS_CURRENT_SERVER_HANDLE, WTS_CURRENT_SESSION, WTSSessionId, &buffer, &bytes)) {
    EXPECT_EQ(bytes, sizeof(DWORD));
    EXPECT_EQ(*reinterpret_cast<DWORD*>(buffer), session);
    WTSFreeMemory(buffer);
  } else {
    // A refusal is accepted under Wine alone; on Windows this line fails the test.
    EXPECT_TRUE(UnderWine()) << "error " << GetLastError();
    NoteWineDifference("WTSQuerySessionInformationW does not answer WTSSessionId");
  }

  HANDLE token = nullptr;
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
  // Starts as the poison value, so a call that succeeds without writing the session is caught by
  // the comparison.
  DWORD tokenSession = kPoison, size = 0;
  EXPECT_TRUE(GetTokenInformation(token, TokenSessionId, &tokenSession, sizeof tokenSession, &size));
  EXPECT_EQ(tokenSession, session);
  CloseHandle(token);
}

TEST(SessionTest, TheSessionListHoldsTheOwnSession) {
  DWORD count = 0;
  const bool found = platformtest::SessionListed(OwnSession(), &count);
  // SessionListed sets `count` to 0 before it asks, so an empty list can be told from a list that
  // lacks this session. Only the empty one is excused, and only under Wine.
  if (UnderWine() && count == 0)
    NoteWineDifference("WTSEnumerateSessionsA lists no sessions");
  else
    EXPECT_TRUE(found) << count << " sessions";

  if (UnderWine()) {
    NoteWineDifference("WTSEnumerateSessionsA accepts versions other than 1");
    return;
  }
  PWTS_SESSION_INFOA sessions = nullptr;
  SetLastError(kPoison);
  EXPECT_FALSE(WTSEnumerateSessionsA(WTS_CURRENT_SERVER_HANDLE, 0, 2, &sessions, &count));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER)) << "version 2";
}

TEST(SessionTest, TheProcessListShowsThisProcessWithItsUserAndSession) {
  const std::vector<BYTE> user = TokenUserSid();
  ASSERT_FALSE(user.empty());
  PWTS_PROCESS_INFOW processes = nullptr;
  DWORD count = 0;
  ASSERT_TRUE(WTSEnumerateProcessesW(WTS_CURRENT_SERVER_HANDLE, 0, 1, &processes, &count)) << "error "
                                                                                           << GetLastError();
  const WTS_PROCESS_INFOW* self = nullptr;
  for (DWORD i = 0; i < count; ++i) {
    if (processes[i].ProcessId == GetCurrentProcessId())
      self = &processes[i];
  }
  ASSERT_NE(self, nullptr);
  // The user's SID may be absent from an entry, so it is checked before EqualSid reads it.
  ASSERT_NE(self->pUserSid, nullptr);
  EXPECT_TRUE(EqualSid(self->pUserSid, const_cast<BYTE*>(user.data())));
  EXPECT_EQ(self->SessionId, OwnSession());
  WCHAR path[32768];
  // The string is constructed after both arguments are evaluated, so the path has been written by
  // the time its units are copied.
  const std::u16string own(PWinUtf16(path), GetModuleFileNameW(nullptr, path, 32768));
  EXPECT_EQ(std::u16string(PWinUtf16(self->pProcessName)), own.substr(own.find_last_of(u"\\/") + 1));
  // `self`, its name and its SID all point into this list, so it is freed after the last check.
  WTSFreeMemory(processes);
}

}  // namespace
