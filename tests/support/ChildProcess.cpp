// Child processes for tests: posix_spawn on POSIX systems, CreateProcessW on
// Windows.
#include "tests/support/ChildProcess.h"

#include <cerrno>

#ifdef _WIN32
#include <cwchar>

#include "platform/PWin32Api.h"
#else
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;
#endif

namespace gfwtest {

#ifdef _WIN32

namespace {

std::wstring Wide(const std::string& text) {
  if (text.empty())
    return std::wstring();
  const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], length);
  return out;
}

bool SameName(const std::wstring& entry, const std::wstring& name) {
  if (entry.size() <= name.size() || entry[name.size()] != L'=')
    return false;
  return _wcsnicmp(entry.c_str(), name.c_str(), name.size()) == 0;  // names ignore case on Windows
}

}  // namespace

bool ChildProcess::SpawnSelf(const std::string& gtestFilter, const Environment& environment) {
  wchar_t program[32768];
  const DWORD length = GetModuleFileNameW(nullptr, program, 32768);
  if (length == 0 || length >= 32768)
    return false;
  std::wstring commandLine = L"\"" + std::wstring(program) + L"\" --gtest_filter=" + Wide(gtestFilter);

  // The environment block: this process's variables, minus those replaced,
  // plus the new ones, each terminated, the block terminated once more.
  std::vector<std::wstring> entries;
  if (wchar_t* block = GetEnvironmentStringsW()) {
    for (const wchar_t* p = block; *p != 0; p += wcslen(p) + 1)
      entries.emplace_back(p);
    FreeEnvironmentStringsW(block);
  }
  for (const auto& variable : environment) {
    const std::wstring name = Wide(variable.first);
    for (auto it = entries.begin(); it != entries.end();)
      it = SameName(*it, name) ? entries.erase(it) : it + 1;
    entries.push_back(name + L"=" + Wide(variable.second));
  }
  std::wstring block;
  for (const std::wstring& entry : entries)
    block += entry + L'\0';
  block += L'\0';

  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info = {};
  if (!CreateProcessW(program, &commandLine[0], nullptr, nullptr, FALSE, CREATE_UNICODE_ENVIRONMENT, &block[0],
                      nullptr, &startup, &info))
    return false;
  CloseHandle(info.hThread);
  process_ = info.hProcess;
  ended_ = false;
  return true;
}

bool ChildProcess::Started() const { return process_ != nullptr; }

bool ChildProcess::Running() {
  return process_ != nullptr && !ended_ && WaitForSingleObject(process_, 0) == WAIT_TIMEOUT;
}

int ChildProcess::Wait() {
  if (process_ == nullptr)
    return -1;
  if (!ended_) {
    WaitForSingleObject(process_, INFINITE);
    DWORD code = 0;
    exitCode_ = GetExitCodeProcess(process_, &code) ? static_cast<int>(code) : -1;
    ended_ = true;
  }
  return exitCode_;
}

void ChildProcess::Kill() {
  if (process_ == nullptr || ended_)
    return;
  TerminateProcess(process_, 1);
  Wait();
  exitCode_ = -1;
}

ChildProcess::~ChildProcess() {
  Kill();
  if (process_ != nullptr)
    CloseHandle(process_);
}

#else  // !_WIN32

bool ChildProcess::SpawnSelf(const std::string& gtestFilter, const Environment& environment) {
  std::vector<std::string> variables;
  for (char** p = environ; *p != nullptr; ++p) {
    const std::string entry = *p;
    bool replaced = false;
    for (const auto& variable : environment)
      replaced = replaced || entry.compare(0, variable.first.size() + 1, variable.first + "=") == 0;
    if (!replaced)
      variables.push_back(entry);
  }
  for (const auto& variable : environment)
    variables.push_back(variable.first + "=" + variable.second);
  std::vector<char*> envp;
  for (std::string& entry : variables)
    envp.push_back(&entry[0]);
  envp.push_back(nullptr);

  std::string program = "/proc/self/exe";
  std::string filter = "--gtest_filter=" + gtestFilter;
  char* argv[] = {&program[0], &filter[0], nullptr};
  pid_t pid = -1;
  if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, envp.data()) != 0)
    return false;
  pid_ = pid;
  ended_ = false;
  return true;
}

bool ChildProcess::Started() const { return pid_ > 0; }

bool ChildProcess::Running() {
  if (pid_ <= 0 || ended_)
    return false;
  int status = 0;
  const pid_t done = waitpid(pid_, &status, WNOHANG);
  if (done == 0)
    return true;
  ended_ = true;
  exitCode_ = done == pid_ && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return false;
}

int ChildProcess::Wait() {
  if (pid_ <= 0)
    return -1;
  if (!ended_) {
    int status = 0;
    pid_t done;
    do {
      done = waitpid(pid_, &status, 0);
    } while (done < 0 && errno == EINTR);
    exitCode_ = done == pid_ && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    ended_ = true;
  }
  return exitCode_;
}

void ChildProcess::Kill() {
  if (pid_ <= 0 || ended_)
    return;
  kill(pid_, SIGKILL);
  Wait();
}

ChildProcess::~ChildProcess() { Kill(); }

#endif  // _WIN32

}  // namespace gfwtest
