/*
 * Gives the IPC tests direct views of shared memory, builders for object names, small signal files
 * and child processes, and holds the code those children run. A child is this test program started
 * again with only IPCChild.Run selected, and environment variables tell it its role, folder and
 * mode. From then on parent and child talk through files in that folder, such as "ready", "go" and
 * "log". Their named objects meet because the child takes over the parent's namespace before it
 * opens one.
 */
#include "tests/unit/ipc/IPCTestSupport.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "connector/system/GProcessInfo.h"
#include "connector/system/GSessionInfo.h"
#include "errors/GException.h"
#include "ipc/GIPMutex.h"
#include "ipc/GIPSharedMemory.h"
#include "ipc/GPPIPCManager.h"
#include "platform/PWin32Api.h"
#include "tests/support/TestEnvironment.h"

#ifndef _WIN32
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves it to the program to declare this variable.
extern char** environ;
#endif

namespace ipctest {

// An empty or missing role means that the program was not started as a child; IPCChild.Run then
// skips itself.
const char kRoleVariable[] = "IPCTEST_ROLE";
const char kFolderVariable[] = "IPCTEST_FOLDER";
const char kNamespaceVariable[] = "IPCTEST_NAMESPACE";
// Holds the mode of a listener, but for a sender its plan: seed, count and longest gap.
const char kModeVariable[] = "IPCTEST_MODE";
// Its meaning depends on the role: the base name of a lock or segment, the listener's process id
// for a sender, or the parent's process id for a lookup.
const char kBaseVariable[] = "IPCTEST_BASE";
const char kSegmentVariable[] = "IPCTEST_SEGMENT";

// ----- raw mappings

RawMapping::RawMapping(const std::string& fullName) {
  handle_ = OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, fullName.c_str());
  if (handle_ == nullptr) {
    // Kept at once, because a later system call may overwrite the thread's last error.
    error_ = GetLastError();
    return;
  }
  // A length of zero maps the whole object, whatever its size.
  view_ = static_cast<uint8_t*>(MapViewOfFile(handle_, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  if (view_ == nullptr)
    error_ = GetLastError();
}

RawMapping::RawMapping(const std::string& fullName, uint32_t totalSize) {
  handle_ = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, totalSize, fullName.c_str());
  // When the name is taken, Windows still returns a valid handle, to the existing object, and
  // tells the difference only through the last error. Such a mapping counts as failed here: no
  // view is made, and the destructor closes the handle.
  if (handle_ == nullptr || GetLastError() == ERROR_ALREADY_EXISTS) {
    error_ = handle_ == nullptr ? GetLastError() : ERROR_ALREADY_EXISTS;
    return;
  }
  view_ = static_cast<uint8_t*>(MapViewOfFile(handle_, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  if (view_ == nullptr)
    error_ = GetLastError();
}

// Either part may be missing after a failed constructor, so each is checked by itself.
RawMapping::~RawMapping() {
  if (view_ != nullptr)
    UnmapViewOfFile(view_);
  if (handle_ != nullptr)
    CloseHandle(handle_);
}

// Puts the word together from single bytes, lowest first, so the offset need not be aligned: 78 56
// 34 12 reads as 0x12345678. The offset counts from the start of the mapping, and the view must be
// open.
uint32_t RawMapping::Word(uint32_t offset) const {
  const uint8_t* p = view_ + offset;
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// The reverse of Word, with the lowest byte written first.
void RawMapping::SetWord(uint32_t offset, uint32_t value) {
  uint8_t* p = view_ + offset;
  for (int i = 0; i < 4; ++i)
    p[i] = static_cast<uint8_t>(value >> (8 * i));
}

// Here the offset counts from behind the first four bytes of the mapping, unlike in Word: offset 0
// is the fifth byte.
std::string RawMapping::DataBytes(uint32_t offset, uint32_t count) const {
  return std::string(reinterpret_cast<const char*>(view_ + 4 + offset), count);
}

// ----- names

std::string SessionNamespace() {
  GString text;
  GetSessionInfo().GetNamespace(text, GetSessionInfo().GetSessionId());
  return text.ToUTF8();
}

std::string GlobalNamespace() {
  GString text;
  // In place of a session id, -1 selects the global namespace.
  GetSessionInfo().GetNamespace(text, -1);
  return text.ToUTF8();
}

GBuffer Bytes(const std::string& text) { return GBuffer(text.data(), static_cast<int32_t>(text.size())); }

// The length is passed along, so zero bytes inside the data survive.
std::string Text(const GBuffer& bytes) {
  return std::string(reinterpret_cast<const char*>(bytes.Data()), static_cast<size_t>(bytes.Length()));
}

// The process id keeps programs running side by side apart and the counter keeps calls apart:
// process 4321 gets T4321x0, then T4321x1.
std::string UniqueBaseName() {
  static std::atomic<unsigned> counter{0};
  return "T" + std::to_string(GetCurrentProcessId()) + "x" + std::to_string(counter++);
}

std::string RegistryMappingName(const std::string& nameSpace) { return nameSpace + "QvnShDGIPCTest_PP"; }

// Spelled out here so that tests can open a queue's mapping directly: process 12 and queue 3 give
// the namespace followed by QvnShDP12MQ3.
std::string QueueMappingName(const std::string& nameSpace, uint32_t processId, uint32_t queueId) {
  return nameSpace + "QvnShDP" + std::to_string(processId) + "MQ" + std::to_string(queueId);
}

// The 32-bit FNV-1a hash: the byte is mixed in before the multiplication, which wraps around at 32
// bits. Empty input gives the start value, 2166136261.
uint32_t Fnv1a(const GBuffer& bytes) {
  uint32_t hash = 2166136261u;
  for (int32_t i = 0; i < bytes.Length(); ++i) {
    hash ^= bytes.Data()[i];
    hash *= 16777619u;
  }
  return hash;
}

// Kind, length and hash stand for the whole message, so any payload fits on one line. Kind 1
// without a payload gives "1 0 2166136261".
std::string LogLine(uint32_t kind, const GBuffer& payload) {
  return std::to_string(kind) + " " + std::to_string(payload.Length()) + " " + std::to_string(Fnv1a(payload));
}

// ----- files

std::string InFolder(const std::string& folder, const std::string& name) {
#ifdef _WIN32
  return folder + "\\" + name;
#else
  return folder + "/" + name;
#endif
}

bool FileExists(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return in.good();
}

void WriteTextFile(const std::string& path, const std::string& text) {
  // Written under another name first, so that a reader never sees half a file.
  const std::string temporary = path + ".part";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text;
  }
  // On Windows, rename does not replace an existing file, so the old one is removed first. For a
  // moment there is no file at all, which a waiting reader takes as "not yet".
  std::remove(path.c_str());
  std::rename(temporary.c_str(), path.c_str());
}

// A file that is missing gives an empty text, the same as an empty file.
std::string ReadTextFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The file is looked for before the clock, so even a timeout of zero looks once. The steady clock
// keeps the limit right when the system time is changed.
bool WaitForFile(const std::string& path, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!FileExists(path)) {
    if (std::chrono::steady_clock::now() > deadline)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// ----- children

namespace {

std::string ParentNamespace() {
  const char* space = std::getenv("GFW_OBJECT_NAMESPACE");
  return space != nullptr ? space : "";
}

// The role, the folder and the parent's namespace go to every child; extra adds what only one role
// needs.
gfwtest::ChildProcess::Environment ChildEnvironment(const std::string& role, const std::string& folder,
                                                    const gfwtest::ChildProcess::Environment& extra) {
  gfwtest::ChildProcess::Environment environment = {
      {kRoleVariable, role}, {kFolderVariable, folder}, {kNamespaceVariable, ParentNamespace()}};
  // Children see the sessions their parent sees.
  if (dynamic_cast<PWinDesktopSessionInfo*>(&GetSessionInfo()) != nullptr)
    environment.emplace_back("GFW_SESSIONS", "desktop");
  environment.insert(environment.end(), extra.begin(), extra.end());
  return environment;
}

std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

}  // namespace

bool SpawnChild(gfwtest::ChildProcess& child, const std::string& role, const std::string& folder,
                const gfwtest::ChildProcess::Environment& extra) {
  return child.SpawnSelf("IPCChild.Run", ChildEnvironment(role, folder, extra));
}

// Returns only once the child is listening, or false after 20 seconds. The "ready" file holds
// process id, session queue and global queue, for example "4321 1 2". A global queue of 0 is
// accepted and means that there is none.
bool ListenerChild::Start(const std::string& mode) {
  folder = gfwtest::MakeTempFolder("listener");
  if (!SpawnChild(process, "listener", folder, {{kModeVariable, mode}}))
    return false;
  if (!WaitForFile(InFolder(folder, "ready"), 20000))
    return false;
  std::istringstream ready(ReadTextFile(InFolder(folder, "ready")));
  ready >> processId >> sessionQueueId >> globalQueueId;
  return processId != 0 && sessionQueueId != 0;
}

// Tells which queue a message to this listener is expected in. If the caller is in session 1,
// session 0 exists and the listener has a global queue, it is the global one. A caller in session
// 0, or a listener without a global queue, leads to the session queue.
DeliveryQueue DeliveryQueueOf(const ListenerChild& listener) {
  GSessionInfo& sessions = GetSessionInfo();
  GSessionIdList ids;
  sessions.GetSessionIds(ids);
  const bool sessionZero = sessions.GetSessionId() != 0 && std::find(ids.begin(), ids.end(), 0) != ids.end();
  if (sessionZero && listener.globalQueueId != 0)
    return {-1, listener.globalQueueId, QueueMappingName(GlobalNamespace(), listener.processId, listener.globalQueueId)};
  return {sessions.GetSessionId(), listener.sessionQueueId,
          QueueMappingName(SessionNamespace(), listener.processId, listener.sessionQueueId)};
}

bool StartSender(gfwtest::ChildProcess& child, const std::string& folder, uint32_t listener, uint32_t seed,
                 int count, int maxGapMs) {
  // Seed 7, 20 messages and gaps of up to 5 ms become "7 20 5", which RunSender reads back in the
  // same order.
  const std::string plan = std::to_string(seed) + " " + std::to_string(count) + " " + std::to_string(maxGapMs);
  return SpawnChild(child, "sender", folder, {{kBaseVariable, std::to_string(listener)}, {kModeVariable, plan}});
}

// Depends on nothing but its arguments, so the parent can work out what a sender in another
// process has sent.
GBuffer SenderPayload(uint32_t seed, int index) {
  return Bytes("job " + std::to_string(index) + " of sender " + std::to_string(seed));
}

// In the order of arrival. Before the first message there is no log file yet, and the list is
// empty.
std::vector<std::string> ListenerChild::Received() const {
  std::vector<std::string> lines;
  std::istringstream log(ReadTextFile(InFolder(folder, "log")));
  for (std::string line; std::getline(log, line);)
    if (!line.empty())
      lines.push_back(line);
  return lines;
}

#ifndef _WIN32

// Only root can switch to another user, so otherwise the answer is false and both outputs stay
// untouched.
bool OtherUserAvailable(uint32_t& uid, uint32_t& gid) {
  if (geteuid() != 0)
    return false;
  const passwd* entry = getpwnam("nobody");
  if (entry == nullptr || entry->pw_uid == 0)
    return false;
  uid = entry->pw_uid;
  gid = entry->pw_gid;
  return true;
}

// Gives the child's exit code, or -1 if it could not be started or was ended by a signal. The code
// 120 means that changing the user failed, and 121 that the program could not be executed.
int RunChildAsUser(uint32_t uid, uint32_t gid, const std::string& role, const std::string& folder,
                   const gfwtest::ChildProcess::Environment& extra) {
  // Everything the child needs is made before fork: after it only
  // async-signal-safe calls may run.
  const gfwtest::ChildProcess::Environment wanted = ChildEnvironment(role, folder, extra);
  std::vector<std::string> variables;
  for (char** p = environ; *p != nullptr; ++p) {
    const std::string entry = *p;
    bool replaced = entry.compare(0, 7, "TMPDIR=") == 0;
    // The comparison includes the "=", so replacing IPCTEST_MODE would leave a variable named
    // IPCTEST_MODES alone.
    for (const auto& variable : wanted)
      replaced = replaced || entry.compare(0, variable.first.size() + 1, variable.first + "=") == 0;
    if (!replaced)
      variables.push_back(entry);
  }
  for (const auto& variable : wanted)
    variables.push_back(variable.first + "=" + variable.second);
  variables.push_back("TMPDIR=/tmp");
  // These pointers lead into the strings of variables, which must not change any more until execve
  // has run.
  std::vector<char*> envp;
  for (std::string& entry : variables)
    envp.push_back(&entry[0]);
  envp.push_back(nullptr);
  char program[4096];
  // One byte is kept back because readlink does not terminate what it writes.
  const ssize_t length = readlink("/proc/self/exe", program, sizeof program - 1);
  if (length <= 0)
    return -1;
  program[length] = 0;
  std::string filter = "--gtest_filter=IPCChild.Run";
  char* argv[] = {program, &filter[0], nullptr};

  const pid_t pid = fork();
  if (pid < 0)
    return -1;
  if (pid == 0) {
    // The user id has to go last: once it is given up, the process may no longer change its
    // groups.
    if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0)
      _exit(120);
    execve(program, argv, envp.data());
    // Reached only if execve failed. _exit leaves out the exit handlers and buffered output copied
    // from the parent, which would otherwise run or appear twice.
    _exit(121);
  }
  int status = 0;
  // A wait that a signal breaks off is taken up again.
  while (waitpid(pid, &status, 0) < 0) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

#endif

}  // namespace ipctest

// ----- the child side

namespace {

using namespace ipctest;

// Writes one line per received message to the log file.
class MessageLogger : public GReceiver<GIPCMessage> {
 public:
  explicit MessageLogger(std::string path) : path_(std::move(path)) {}
  void Receive(uint32_t, const GIPCMessage& message) override {
    // Opened and closed for each message, so the line is in the file when Receive returns and
    // survives the parent killing this process.
    std::ofstream out(path_, std::ios::binary | std::ios::app);
    out << LogLine(message.kind, message.payload) << "\n";
  }

 private:
  std::string path_;
};

// The handlers are added and listening begins before "ready" is written, because the parent may
// send as soon as it sees that file. Mode "wait-go" first leaves the queues alone until told to
// drain them, "never" takes no messages at all, and any other mode just polls.
void RunListener(const std::string& folder, const std::string& mode) {
  GPPIPCManager manager(true);
  MessageLogger logger(InFolder(folder, "log"));
  for (uint32_t kind : {1u, 145u})
    manager.AddHandler(kind, &logger);
  manager.StartListening();
  WriteTextFile(InFolder(folder, "ready"), std::to_string(GetCurrentProcessId()) + " " +
                                               std::to_string(manager.GetSessionQueueId()) + " " +
                                               std::to_string(manager.GetGlobalQueueId()) + "\n");
  if (mode == "wait-go") {
    ASSERT_TRUE(WaitForFile(InFolder(folder, "go"), 20000));
    // What a listener does with a queue it finds full: it takes everything,
    // from both of its queues.
    const std::pair<int32_t, uint32_t> queues[] = {{manager.GetOwnSession(), manager.GetSessionQueueId()},
                                                   {-1, manager.GetGlobalQueueId()}};
    for (const auto& queue : queues) {
      // A queue id of 0 means that this listener has no such queue.
      if (queue.second == 0)
        continue;
      GIPCMessageList messages;
      // Opens the same queue a second time by its address and empties it past the manager, so the
      // messages are handed to the logger by hand.
      GIPCQueue(queue.first, GetCurrentProcessId(), queue.second).DrainQueue(messages);
      for (const GIPCMessage& message : messages)
        logger.Receive(message.kind, message);
    }
    WriteTextFile(InFolder(folder, "drained"), "\n");
  }
  // Until the parent kills it or the time is up.
  for (int i = 0; i < 1000; ++i) {
    // With 1000 rounds of 20 ms the child ends by itself after some 20 seconds, should the parent
    // fail to kill it. In mode "never" it stays alive while its queue fills up.
    if (mode != "never")
      manager.Poll();
    Sleep(20);
  }
}

// Works in rounds: wait for "go0", pause, send, write "done0", then the same with 1 and so on. The
// parent can thus release several senders into the same round and learn the outcome of each.
void RunSender(const std::string& folder, uint32_t listener, const std::string& plan) {
  uint32_t seed = 0;
  int count = 0, maxGapMs = 0;
  std::istringstream(plan) >> seed >> count >> maxGapMs;
  // A plan that cannot be read leaves the count at 0 and ends here, instead of passing without
  // sending anything.
  ASSERT_GT(count, 0) << "plan \"" << plan << "\"";
  GPPIPCManager manager(true);
  // The standard fixes the sequence of this generator, so a seed gives the same pauses on every
  // platform.
  std::minstd_rand random(seed);
  for (int i = 0; i < count; ++i) {
    ASSERT_TRUE(WaitForFile(InFolder(folder, "go" + std::to_string(i)), 60000)) << "round " << i;
    // The remainder by maxGapMs + 1 includes the upper limit: 5 gives pauses of 0 to 5 ms, and 0
    // gives none.
    Sleep(static_cast<DWORD>(random() % static_cast<uint32_t>(maxGapMs + 1)));
    const bool taken = manager.Send(listener, 145, SenderPayload(seed, i));
    WriteTextFile(InFolder(folder, "done" + std::to_string(i)), taken ? "1" : "0");
  }
}

}  // namespace

TEST(IPCChild, Run) {
  const std::string role = Variable(kRoleVariable);
  if (role.empty())
    GTEST_SKIP() << "runs only as the child of the IPC tests";
  // The parent's named objects, not this run's private namespace.
  gfwtest::SetEnv("GFW_OBJECT_NAMESPACE", Variable(kNamespaceVariable));
  const std::string folder = Variable(kFolderVariable);
  if (role == "listener") {
    RunListener(folder, Variable(kModeVariable));
  } else if (role == "sender") {
    RunSender(folder, static_cast<uint32_t>(std::stoul(Variable(kBaseVariable))), Variable(kModeVariable));
  } else if (role == "holder") {
    // The lock is taken before "ready" is written and never released, so the parent finds it held
    // and can end this child only by killing it.
    GIPMutex mutex(kIPCNameSharedLock, Bytes(Variable(kBaseVariable)));
    mutex.Lock();
    WriteTextFile(InFolder(folder, "ready"), "\n");
    for (;;)
      Sleep(1000);
  } else if (role == "empty-dacl-holder") {
    // Holds a mapping that admits nobody, as an object of another user or
    // one made with an empty DACL looks to everyone else.
    std::vector<BYTE> acl(sizeof(ACL) + 16);
    SECURITY_DESCRIPTOR descriptor;
    // An access list that is present but has no entries admits nobody, whereas a missing list
    // would admit everybody. The TRUE passed with it says that the list is present.
    const bool ready =
        InitializeAcl(reinterpret_cast<PACL>(acl.data()), static_cast<DWORD>(acl.size()), ACL_REVISION) &&
        InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) &&
        SetSecurityDescriptorDacl(&descriptor, TRUE, reinterpret_cast<PACL>(acl.data()), FALSE);
    ASSERT_TRUE(ready) << GetLastError();
    SECURITY_ATTRIBUTES attributes = {sizeof attributes, &descriptor, FALSE};
    const std::string name = Variable(kSegmentVariable);
    HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, &attributes, PAGE_READWRITE, 0, 4096, name.c_str());
    // Read before the file is written, since that may change the last error. It is needed on
    // success too, to tell a new mapping from one that existed already.
    const DWORD error = GetLastError();
    WriteTextFile(InFolder(folder, "ready"), mapping != nullptr && error != ERROR_ALREADY_EXISTS
                                                 ? std::string("held\n")
                                                 : "failed " + std::to_string(error) + "\n");
    // The mapping exists only as long as a handle to it is open, so the process has to stay.
    for (;;)
      Sleep(1000);
  } else if (role == "foreign-segment") {
    // Another user: the segment's mapping admits only its creator, its
    // mutex everybody.
    const std::string name = Variable(kSegmentVariable);
    RawMapping raw(name);
    EXPECT_FALSE(raw.IsOpen()) << "another user opened " << name;
    EXPECT_EQ(raw.LastError(), static_cast<uint32_t>(ERROR_ACCESS_DENIED));
    const std::string base = Variable(kBaseVariable);
    // The segment's name is the namespace, six more characters and the base name. With 30
    // characters in all and a base of 9, the first 15 are the namespace.
    const GBuffer nameSpace = Bytes(name.substr(0, name.size() - base.size() - 6));
    try {
      auto opened = GIPSharedMemory::Open(nameSpace, Bytes(base));
      ADD_FAILURE() << "Open gave another user the segment";
    } catch (const GException& error) {
      EXPECT_EQ(error.GetErrorCode(), 2450u);
    }
    try {
      bool created = false;
      // Must fail just as Open does: a segment that exists but cannot be opened is neither
      // replaced nor reported as new.
      auto opened = GIPSharedMemory::OpenOrCreate(nameSpace, Bytes(base), 12, created);
      ADD_FAILURE() << "OpenOrCreate gave another user the segment (created " << created << ")";
    } catch (const GException& error) {
      EXPECT_EQ(error.GetErrorCode(), 2450u);
    }
    GIPMutex mutex(kIPCNameSharedLock, Bytes(base));
    // Getting past this line is the test: another user can take the mutex although the segment
    // itself stays closed to him.
    mutex.Lock();
    mutex.Unlock();
  } else if (role == "lookup") {
    // Another user looks for processes named like this program: it sees its
    // own process, not the parent's, which it may not open.
    GString path;
    ASSERT_TRUE(GetProcessInfo().GetExecutablePath(path));
    GProcessIdList ids;
    GetProcessInfo().FindProcessesByName(GetLastPathComponent(path), ids, false);
    const uint32_t parent = static_cast<uint32_t>(std::stoul(Variable(kBaseVariable)));
    auto found = [&](uint32_t id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); };
    EXPECT_TRUE(found(GetCurrentProcessId())) << "the lookup missed the caller's own process";
    EXPECT_FALSE(found(parent)) << "the lookup reported process " << parent << " of another user";
    // Being refused access to a process still proves that it exists, so it must not be taken for
    // one that has ended.
    EXPECT_TRUE(GetProcessInfo().IsProcessRunning(parent)) << "another user's process counts as running";
  } else {
    // A misspelt role fails the child instead of letting it pass without doing anything.
    FAIL() << "unknown role " << role;
  }
}
