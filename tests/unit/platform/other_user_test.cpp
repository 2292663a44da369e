// Security between two users: a part of the test runs as the unprivileged
// user "nobody" and meets this process's objects and this process itself.
// A null DACL admits the other user, the creator's default security and a
// current-user DACL do not, the other user may not open this process, and
// no administrator is let past a private object of the other user either.
// Linux only, and only when run as root (switching users needs it).
#ifndef _WIN32

#include <gtest/gtest.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/unit/platform/ObjectTestSupport.h"

extern char** environ;

using platformtest::kPoison;
using platformtest::KernelHandle;
using platformtest::UniqueName;

namespace {

constexpr const char* kNamesVariable = "GFW_TEST_OTHER_USER_NAMES";
constexpr size_t kFlagOffset = 0;      // 1: the child made its object; 2: the parent looked at it
constexpr size_t kChildTextOffset = 64;
constexpr char kParentText[] = "written by the first user";
constexpr char kChildText[] = "written by the other user";

struct Names {
  std::string sharedMutex, sharedMapping, privateMutex, privateMapping, childMutex;
  std::string Join() const {
    return sharedMutex + "|" + sharedMapping + "|" + privateMutex + "|" + privateMapping + "|" + childMutex;
  }
  static bool Split(const std::string& joined, Names& names) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t bar; (bar = joined.find('|', start)) != std::string::npos; start = bar + 1)
      parts.push_back(joined.substr(start, bar - start));
    parts.push_back(joined.substr(start));
    if (parts.size() != 5)
      return false;
    names = {parts[0], parts[1], parts[2], parts[3], parts[4]};
    return true;
  }
};

// The other user's part.
TEST(OtherUserChild, MeetsTheFirstUsersObjects) {
  const bool child = platformtest::JoinParentRun();
  Names names;
  if (!child || !Names::Split(platformtest::Variable(kNamesVariable), names))
    GTEST_SKIP() << "runs only as the other user's part of OtherUserTest";
  ASSERT_NE(geteuid(), 0u);

  KernelHandle sharedMutex(OpenMutexA(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, names.sharedMutex.c_str()));
  ASSERT_TRUE(sharedMutex) << "a null DACL admits every user; error " << GetLastError();
  EXPECT_EQ(WaitForSingleObject(sharedMutex.get(), 30000), static_cast<DWORD>(WAIT_OBJECT_0));
  EXPECT_TRUE(ReleaseMutex(sharedMutex.get()));

  KernelHandle sharedMapping(OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, names.sharedMapping.c_str()));
  ASSERT_TRUE(sharedMapping) << "error " << GetLastError();
  auto* view = static_cast<volatile char*>(MapViewOfFile(sharedMapping.get(), FILE_MAP_ALL_ACCESS, 0, 0, 0));
  ASSERT_NE(view, nullptr);
  EXPECT_STREQ(const_cast<char*>(view) + kFlagOffset + 1, kParentText);
  std::memcpy(const_cast<char*>(view) + kChildTextOffset, kChildText, sizeof kChildText);

  SetLastError(kPoison);
  HANDLE privateMutex = OpenMutexA(SYNCHRONIZE, FALSE, names.privateMutex.c_str());
  EXPECT_EQ(privateMutex, nullptr) << "the creator's default security";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  SetLastError(kPoison);
  HANDLE privateMapping = OpenFileMappingA(FILE_MAP_READ, FALSE, names.privateMapping.c_str());
  EXPECT_EQ(privateMapping, nullptr) << "a DACL for the first user only";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  SetLastError(kPoison);
  HANDLE recreated =
      CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 64, names.privateMapping.c_str());
  EXPECT_EQ(recreated, nullptr) << "creating does not get past the DACL either";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));

  SetLastError(kPoison);
  HANDLE global = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 64,
                                     ("Global\\" + UniqueName("unprivileged")).c_str());
  EXPECT_EQ(global, nullptr) << "only the privileged create global mappings";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  KernelHandle local(CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 64,
                                        ("Local\\" + UniqueName("own")).c_str()));
  EXPECT_TRUE(local) << "in its own session; error " << GetLastError();

  const DWORD parent = static_cast<DWORD>(std::strtoul(platformtest::RunTag().c_str(), nullptr, 10));
  SetLastError(kPoison);
  EXPECT_EQ(OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, parent), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED)) << "another user's process";
  DWORD session = 0;
  SetLastError(kPoison);
  EXPECT_FALSE(ProcessIdToSessionId(parent, &session));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  bool listed = false;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  PROCESSENTRY32 entry = {};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry))
    listed = listed || entry.th32ProcessID == parent;
  CloseHandle(snapshot);
  EXPECT_TRUE(listed) << "snapshots list every user's processes";

  // An object of this user that the first user (root) may not open.
  KernelHandle own(CreateMutexA(nullptr, FALSE, names.childMutex.c_str()));
  ASSERT_TRUE(own) << "error " << GetLastError();
  view[kFlagOffset] = 1;
  EXPECT_TRUE(platformtest::WaitUntil([&] { return view[kFlagOffset] == 2; }));
  UnmapViewOfFile(const_cast<char*>(view));
}

class OtherUserTest : public testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0)
      GTEST_SKIP() << "needs root to run a part as another user";
    passwd* nobody = getpwnam("nobody");
    if (nobody == nullptr || nobody->pw_uid == 0)
      GTEST_SKIP() << "no unprivileged user \"nobody\"";
    uid_ = nobody->pw_uid;
    gid_ = nobody->pw_gid;
  }

  // fork(), the child switched to the other user (exit code 76 when it
  // cannot be) and killed when this process ends, crashed or not (75 when
  // that cannot be arranged). Returns what fork() returns.
  pid_t ForkAsOtherUser() {
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child != 0)
      return child;
    if (setgroups(0, nullptr) != 0 || setgid(gid_) != 0 || setuid(uid_) != 0)
      _exit(76);
    // The switch clears a death signal set before it; a parent that ended
    // before this call has left the child to another parent.
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent)
      _exit(75);
    return 0;
  }

  // Runs the other user's part; its exit code, or -1 when it could not run.
  int RunOtherUser(const Names& names, volatile char* view) {
    char program[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", program, sizeof program - 1);
    if (length <= 0)
      return -1;
    program[length] = 0;
    // The other user cannot write this run's temporary folder: its own run
    // folder goes below /tmp.
    const gfwtest::ChildProcess::Environment added = platformtest::ChildEnvironment(
        {{kNamesVariable, names.Join()}, {"TMPDIR", "/tmp"}, {"TMP", "/tmp"}, {"TEMP", "/tmp"}});
    std::vector<std::string> variables;
    for (char** p = environ; *p != nullptr; ++p) {
      const std::string entry = *p;
      bool replaced = false;
      for (const auto& variable : added)
        replaced = replaced || entry.compare(0, variable.first.size() + 1, variable.first + "=") == 0;
      if (!replaced)
        variables.push_back(entry);
    }
    for (const auto& variable : added)
      variables.push_back(variable.first + "=" + variable.second);
    std::vector<char*> envp;
    for (std::string& variable : variables)
      envp.push_back(&variable[0]);
    envp.push_back(nullptr);
    std::string filter = "--gtest_filter=OtherUserChild.MeetsTheFirstUsersObjects";
    char* argv[] = {program, &filter[0], nullptr};

    const pid_t child = ForkAsOtherUser();
    if (child < 0)
      return -1;
    if (child == 0) {
      execve(program, argv, envp.data());
      _exit(77);  // the program is out of the other user's reach
    }
    // Meanwhile: the other user's private object must shut root out.
    platformtest::WaitUntil([&] {
      int status = 0;
      return view[kFlagOffset] == 1 || waitpid(child, &status, WNOHANG) != 0;
    });
    if (view[kFlagOffset] == 1) {
      SetLastError(kPoison);
      KernelHandle foreign(OpenMutexA(SYNCHRONIZE, FALSE, names.childMutex.c_str()));
      EXPECT_FALSE(foreign) << "root is not let past another user's private object";
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
      view[kFlagOffset] = 2;
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  uid_t uid_ = 0;
  gid_t gid_ = 0;
};

// A DACL that admits the current user only.
struct CurrentUserOnly {
  CurrentUserOnly() {
    HANDLE token = nullptr;
    OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token);
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    user.resize(size);
    GetTokenInformation(token, TokenUser, user.data(), size, &size);
    CloseHandle(token);
    PSID sid = reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid;
    acl.resize(sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + GetLengthSid(sid));
    InitializeAcl(reinterpret_cast<PACL>(acl.data()), static_cast<DWORD>(acl.size()), ACL_REVISION);
    AddAccessAllowedAce(reinterpret_cast<PACL>(acl.data()), ACL_REVISION, GENERIC_ALL, sid);
    InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION);
    SetSecurityDescriptorDacl(&descriptor, TRUE, reinterpret_cast<PACL>(acl.data()), FALSE);
    attributes = {sizeof attributes, &descriptor, FALSE};
  }
  std::vector<BYTE> user, acl;
  SECURITY_DESCRIPTOR descriptor;
  SECURITY_ATTRIBUTES attributes;
};

TEST_F(OtherUserTest, NullDaclsAdmitOtherUsersAndPrivateObjectsDoNot) {
  SECURITY_DESCRIPTOR nullDacl;
  ASSERT_TRUE(InitializeSecurityDescriptor(&nullDacl, SECURITY_DESCRIPTOR_REVISION));
  ASSERT_TRUE(SetSecurityDescriptorDacl(&nullDacl, TRUE, nullptr, FALSE));
  SECURITY_ATTRIBUTES everyone = {sizeof everyone, &nullDacl, FALSE};
  CurrentUserOnly currentUser;

  Names names;
  names.sharedMutex = "Global\\" + UniqueName("shared-mutex");
  names.sharedMapping = "Global\\" + UniqueName("shared-mapping");
  names.privateMutex = "Global\\" + UniqueName("private-mutex");
  names.privateMapping = "Global\\" + UniqueName("private-mapping");
  names.childMutex = "Global\\" + UniqueName("other-users-mutex");
  KernelHandle sharedMutex(CreateMutexA(&everyone, FALSE, names.sharedMutex.c_str()));
  KernelHandle sharedMapping(
      CreateFileMappingA(INVALID_HANDLE_VALUE, &everyone, PAGE_READWRITE, 0, 4096, names.sharedMapping.c_str()));
  KernelHandle privateMutex(CreateMutexA(nullptr, FALSE, names.privateMutex.c_str()));
  KernelHandle privateMapping(CreateFileMappingA(INVALID_HANDLE_VALUE, &currentUser.attributes, PAGE_READWRITE, 0,
                                                 4096, names.privateMapping.c_str()));
  ASSERT_TRUE(sharedMutex && sharedMapping && privateMutex && privateMapping) << "error " << GetLastError();
  auto* view = static_cast<volatile char*>(MapViewOfFile(sharedMapping.get(), FILE_MAP_ALL_ACCESS, 0, 0, 0));
  ASSERT_NE(view, nullptr);
  std::memcpy(const_cast<char*>(view) + kFlagOffset + 1, kParentText, sizeof kParentText);

  const int code = RunOtherUser(names, view);
  if (code == 77)
    GTEST_SKIP() << "the test program cannot be run by \"nobody\" from where it lies";
  EXPECT_EQ(code, 0) << "the other user's part failed (its output is above)";
  EXPECT_STREQ(const_cast<char*>(view) + kChildTextOffset, kChildText) << "the other user wrote the shared mapping";
  UnmapViewOfFile(const_cast<char*>(view));
}

// The list of sessions is answered from a recent scan, but a session that
// is asked about by number is looked for afresh: the other user's session
// is known as soon as its first process runs.
TEST_F(OtherUserTest, ASessionIsKnownAsSoonAsItsFirstProcessRuns) {
  const DWORD session = static_cast<DWORD>(uid_) + 1;  // one session per user
  if (platformtest::SessionListed(session))
    GTEST_SKIP() << "\"nobody\" runs a process already";
  LPWSTR buffer = nullptr;
  DWORD bytes = 0;
  // The other tests of this suite run "nobody" processes of their own, in
  // parallel programs: one may have started since the list was taken.
  if (WTSQuerySessionInformationW(WTS_CURRENT_SERVER_HANDLE, session, WTSUserName, &buffer, &bytes)) {
    WTSFreeMemory(buffer);
    GTEST_SKIP() << "\"nobody\" runs a process already";
  }

  const pid_t child = ForkAsOtherUser();
  ASSERT_GE(child, 0);
  if (child == 0) {
    platformtest::StayUntilKilled();
    _exit(0);
  }
  const std::string folder = "/proc/" + std::to_string(child);
  const bool switched = platformtest::WaitUntil([&] {
    struct stat status;
    return stat(folder.c_str(), &status) == 0 && status.st_uid == uid_;
  });
  bool known = false;
  std::u16string user;
  if (switched && WTSQuerySessionInformationW(WTS_CURRENT_SERVER_HANDLE, session, WTSUserName, &buffer, &bytes)) {
    known = true;
    user = reinterpret_cast<const char16_t*>(buffer);
    WTSFreeMemory(buffer);
  }
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  ASSERT_TRUE(switched) << "the child did not become \"nobody\"";
  EXPECT_TRUE(known) << "error " << GetLastError();
  EXPECT_EQ(user, u"nobody");
}

}  // namespace

#endif  // !_WIN32
