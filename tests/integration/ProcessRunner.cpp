#include "tests/integration/ProcessRunner.h"

#ifdef _WIN32
#include <process.h>

#include "platform/PWin32Api.h"
#else
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;
#endif

#include <atomic>
#include <chrono>
#include <csignal>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "tests/support/TestEnvironment.h"

namespace fs = std::filesystem;

namespace integration {

namespace {

// This process's environment with `environment` laid over it, as NAME=value texts.
std::vector<std::string> MergedEnvironment(const Environment& environment) {
  std::map<std::string, std::string> variables;
#ifdef _WIN32
  // Wide, as Windows keeps it.
  wchar_t* block = GetEnvironmentStringsW();
  for (const wchar_t* entry = block; entry != nullptr && *entry != 0; entry += wcslen(entry) + 1) {
    const std::string text = fs::path(entry).u8string();
    const size_t equals = text.find('=', 1);  // "=C:=C:\x" names start with '='
    if (equals != std::string::npos)
      variables[text.substr(0, equals)] = text.substr(equals + 1);
  }
  FreeEnvironmentStringsW(block);
#else
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const char* equals = std::strchr(*entry, '=');
    if (equals != nullptr)
      variables[std::string(*entry, static_cast<size_t>(equals - *entry))] = equals + 1;
  }
#endif
  for (const auto& variable : environment) variables[variable.first] = variable.second;
  std::vector<std::string> texts;
  for (const auto& variable : variables) texts.push_back(variable.first + "=" + variable.second);
  return texts;
}

#ifdef _WIN32

std::wstring Wide(const std::string& utf8) { return fs::u8path(utf8).wstring(); }

// One argument as the C runtime splits a command line again.
std::wstring Quoted(const std::wstring& argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos)
    return argument;
  std::wstring out = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    out.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(2 * backslashes, L'\\');
  return out + L"\"";
}

HANDLE InheritableFile(const std::string& path, bool write) {
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  return CreateFileW(Wide(path).c_str(), write ? GENERIC_WRITE : GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     &inherit, write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Starts the program with standard input empty and its output in the two
// files; its handle and id, or null with the reason in `error`. The program
// may be named by its path in the build tree.
HANDLE Spawn(const std::string& program, const std::vector<std::string>& arguments, const Environment& environment,
             const std::string& outFile, const std::string& errFile, std::string& error, int& pid) {
  const std::string file = gfwtest::BuildTreePath(program);
  std::wstring command = Quoted(Wide(file));
  for (const std::string& argument : arguments)
    command += L" " + Quoted(Wide(argument));
  std::wstring block;
  for (const std::string& text : MergedEnvironment(environment))
    block += Wide(text) + L'\0';
  block += L'\0';
  HANDLE in = InheritableFile("NUL", false);
  HANDLE out = InheritableFile(outFile, true);
  HANDLE err = InheritableFile(errFile, true);
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION info = {};
  const BOOL started = CreateProcessW(Wide(file).c_str(), &command[0], nullptr, nullptr, TRUE,
                                      CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW, &block[0], nullptr, &startup,
                                      &info);
  const DWORD code = GetLastError();
  for (HANDLE handle : {in, out, err})
    if (handle != INVALID_HANDLE_VALUE)
      CloseHandle(handle);
  if (!started) {
    error = "cannot start " + file + ": error " + std::to_string(code);
    return nullptr;
  }
  CloseHandle(info.hThread);
  pid = static_cast<int>(info.dwProcessId);
  return info.hProcess;
}

int WaitForExit(HANDLE process) {
  WaitForSingleObject(process, INFINITE);
  DWORD code = 0;
  return GetExitCodeProcess(process, &code) ? static_cast<int>(code) : -1;
}

#else

// Starts the program with standard input empty and its output in the two
// files; the process id, or -1 with the reason in `error`.
pid_t Spawn(const std::string& program, const std::vector<std::string>& arguments, const Environment& environment,
            const std::string& outFile, const std::string& errFile, std::string& error) {
  std::vector<std::string> envText = MergedEnvironment(environment);
  std::vector<char*> envp;
  for (std::string& text : envText) envp.push_back(&text[0]);
  envp.push_back(nullptr);

  std::vector<std::string> argText = {program};
  argText.insert(argText.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& text : argText) argv.push_back(&text[0]);
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    error = "cannot start " + program + ": " + std::strerror(spawned);
    return -1;
  }
  return pid;
}

int ExitCodeOf(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

#endif

}  // namespace

std::string DescribeRun(const ProcessResult& result) {
  return "exit " + std::to_string(result.exitCode) + "\n--- stdout\n" + result.out + "--- stderr\n" + result.err;
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string NativePath(const std::string& posix) {
#ifdef _WIN32
  std::string native = gfwtest::BuildTreePath(posix);
#else
  std::string native = "Z:" + posix;
#endif
  for (char& c : native)
    if (c == '/')
      c = '\\';
  return native;
}

#ifdef _WIN32

ProcessResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const Environment& environment) {
  ProcessResult result;
  BackgroundProcess running;
  if (!running.Start(program, arguments, environment)) {
    result.err = running.Err();
    return result;
  }
  result.exitCode = running.Wait();
  result.out = running.Out();
  result.err = running.Err();
  return result;
}

BackgroundProcess::~BackgroundProcess() {
  Kill();
  if (process_ != nullptr)
    CloseHandle(process_);
}

void BackgroundProcess::Kill() {
  if (Running() && TerminateProcess(process_, 255)) {
    Wait();
    exitCode_ = -1;  // killed, as on POSIX, not the code it was ended with
  }
  Wait();
}

bool BackgroundProcess::Start(const std::string& program, const std::vector<std::string>& arguments,
                              const Environment& environment) {
  outputs_ = gfwtest::MakeTempFolder("background");
  process_ = Spawn(program, arguments, environment, outputs_ + "/stdout", outputs_ + "/stderr", error_, pid_);
  ended_ = process_ == nullptr;
  return process_ != nullptr;
}

#else

ProcessResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const Environment& environment) {
  ProcessResult result;
  const std::string outputs = gfwtest::MakeTempFolder("output");
  const std::string outFile = outputs + "/stdout";
  const std::string errFile = outputs + "/stderr";
  const pid_t pid = Spawn(program, arguments, environment, outFile, errFile, result.err);
  if (pid < 0)
    return result;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.exitCode = ExitCodeOf(status);
  result.out = ReadFileBytes(outFile);
  result.err = ReadFileBytes(errFile);
  if (WIFSIGNALED(status))
    result.err += "\n[killed by signal " + std::to_string(WTERMSIG(status)) + "]";
  return result;
}

BackgroundProcess::~BackgroundProcess() { Kill(); }

void BackgroundProcess::Kill() {
  if (Running())
    kill(pid_, SIGKILL);
  Wait();
}

bool BackgroundProcess::Start(const std::string& program, const std::vector<std::string>& arguments,
                              const Environment& environment) {
  outputs_ = gfwtest::MakeTempFolder("background");
  pid_ = Spawn(program, arguments, environment, outputs_ + "/stdout", outputs_ + "/stderr", error_);
  ended_ = pid_ < 0;
  return pid_ >= 0;
}

#endif

bool BackgroundProcess::WaitForFile(const std::string& path, int seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!fs::exists(fs::u8path(path))) {
    if (std::chrono::steady_clock::now() > deadline || !Running())
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

#ifdef _WIN32

bool BackgroundProcess::Running() {
  if (process_ == nullptr || ended_)
    return false;
  if (WaitForSingleObject(process_, 0) == WAIT_TIMEOUT)
    return true;
  Wait();
  return false;
}

int BackgroundProcess::Wait() {
  if (!ended_ && process_ != nullptr) {
    exitCode_ = WaitForExit(process_);
    ended_ = true;
  }
  return exitCode_;
}

#else

bool BackgroundProcess::Running() {
  if (pid_ < 0 || ended_)
    return false;
  int status = 0;
  if (waitpid(pid_, &status, WNOHANG) == 0)
    return true;
  ended_ = true;
  exitCode_ = ExitCodeOf(status);
  return false;
}

int BackgroundProcess::Wait() {
  if (!ended_ && pid_ >= 0) {
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    ended_ = true;
    exitCode_ = ExitCodeOf(status);
  }
  return exitCode_;
}

#endif

std::string BackgroundProcess::Out() const { return ReadFileBytes(outputs_ + "/stdout"); }
std::string BackgroundProcess::Err() const { return error_ + ReadFileBytes(outputs_ + "/stderr"); }

PrivateRun::PrivateRun(const std::string& hint) {
  static std::atomic<unsigned> counter{0};
  folder = gfwtest::MakeTempFolder(hint);
  appData = folder + "/AppData";
  temp = folder + "/Temp";
  fs::create_directories(appData);
  fs::create_directories(temp);
  environment = {
      {"APPDATA", appData},
      {"TEMP", temp},
      {"TMP", temp},
      {"GFW_CONNECTOR_APP_DATA", appData},
#ifdef _WIN32
      {"GFW_OBJECT_NAMESPACE", "gfwit-" + std::to_string(_getpid()) + "-" + std::to_string(counter++)},
#else
      {"GFW_OBJECT_NAMESPACE", "gfwit-" + std::to_string(getpid()) + "-" + std::to_string(counter++)},
#endif
  };
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(fs::u8path(path), std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  fs::create_directories(fs::u8path(path).parent_path());
  std::ofstream out(fs::u8path(path), std::ios::binary | std::ios::trunc);
  out << bytes;
}

bool PathExists(const std::string& path) {
  std::error_code ignored;
  return fs::exists(fs::u8path(path), ignored);
}

std::string ReadUTF16File(const std::string& path) {
  const std::string bytes = ReadFileBytes(path);
  if (bytes.size() < 2 || bytes[0] != '\xFF' || bytes[1] != '\xFE')
    return std::string();
  std::string text;
  for (size_t i = 2; i + 1 < bytes.size(); i += 2) text += bytes[i + 1] == 0 ? bytes[i] : '?';
  return text;
}

void WriteUTF16File(const std::string& path, const std::string& text) {
  std::string bytes = "\xFF\xFE";
  for (char c : text) {
    bytes += c;
    bytes += '\0';
  }
  WriteFileBytes(path, bytes);
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

}  // namespace integration
