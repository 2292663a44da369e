#include "tests/integration/ProcessRunner.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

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

extern char** environ;

namespace fs = std::filesystem;

namespace integration {

namespace {

// Starts the program with standard input empty and its output in the two
// files; the process id, or -1 with the reason in `error`.
pid_t Spawn(const std::string& program, const std::vector<std::string>& arguments, const Environment& environment,
            const std::string& outFile, const std::string& errFile, std::string& error) {
  std::map<std::string, std::string> variables;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const char* equals = std::strchr(*entry, '=');
    if (equals != nullptr)
      variables[std::string(*entry, static_cast<size_t>(equals - *entry))] = equals + 1;
  }
  for (const auto& variable : environment) variables[variable.first] = variable.second;
  std::vector<std::string> envText;
  for (const auto& variable : variables) envText.push_back(variable.first + "=" + variable.second);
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

}  // namespace

std::string DescribeRun(const ProcessResult& result) {
  return "exit " + std::to_string(result.exitCode) + "\n--- stdout\n" + result.out + "--- stderr\n" + result.err;
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string NativePath(const std::string& posix) {
  std::string native = "Z:" + posix;
  for (char& c : native)
    if (c == '/')
      c = '\\';
  return native;
}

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

BackgroundProcess::~BackgroundProcess() {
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

bool BackgroundProcess::WaitForFile(const std::string& path, int seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!fs::exists(path)) {
    if (std::chrono::steady_clock::now() > deadline || !Running())
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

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
      {"GFW_OBJECT_NAMESPACE", "gfwit-" + std::to_string(getpid()) + "-" + std::to_string(counter++)},
  };
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

bool PathExists(const std::string& path) {
  std::error_code ignored;
  return fs::exists(path, ignored);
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
