#include "ExportTestSupport.h"

#include <sys/stat.h>
#ifdef _WIN32
#include "platform/PWin32Api.h"
#else
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "export/ZipLog.h"
#include "platform/PWinPaths.h"
#include "tests/support/TestEnvironment.h"
#include "text/GString.h"

namespace exporttest {

namespace fs = std::filesystem;

Folder TempFolder(const std::string& hint) {
  Folder folder;
  folder.host = gfwtest::MakeTempFolder(hint);
  folder.native = NativeOf(folder.host);
  folder.path = PathOf(folder.host);
  return folder;
}

QString NativeOf(const std::string& hostPath) {
  const QString host = QString::fromStdString(hostPath);
  const std::u16string posix(reinterpret_cast<const char16_t*>(host.utf16()), static_cast<size_t>(host.size()));
  const std::u16string native = PWinPosixToNativePath(posix);
  QString out = QString::fromUtf16(native.data(), static_cast<int>(native.size()));
#ifdef _WIN32
  // Test paths are joined with "/", which Windows takes as a separator too;
  // the native form has backslashes.
  out.replace('/', '\\');
#endif
  return out;
}

GPathName PathOf(const std::string& hostPath) {
  const QString native = NativeOf(hostPath);
  GPathName path;
  path.SetFromNativePath(GString::FromUTF16(reinterpret_cast<const char16_t*>(native.utf16()), native.size()));
  return path;
}

std::string HostOf(const GPathName& path) {
  GString native;
  path.GetNativePath(native);
  return GString::FromUTF16(PWinNativeToPosixPath(native.ToStdU16()).c_str()).ToUTF8();
}

void WriteFile(const std::string& hostPath, const std::string& bytes) {
  fs::create_directories(fs::u8path(hostPath).parent_path());
  std::ofstream out(fs::u8path(hostPath), std::ios::binary | std::ios::trunc);
  out << bytes;
  ASSERT_TRUE(out.good()) << hostPath;
}

std::string ReadFile(const std::string& hostPath) {
  std::ifstream in(fs::u8path(hostPath), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool Exists(const std::string& hostPath) {
  std::error_code error;
  return fs::symlink_status(fs::u8path(hostPath), error).type() != fs::file_type::not_found && !error;
}

std::vector<std::string> Tree(const std::string& hostFolder) {
  std::vector<std::string> names;
  std::error_code error;
  const fs::recursive_directory_iterator end;
  for (auto it = fs::recursive_directory_iterator(fs::u8path(hostFolder), error); !error && it != end; it.increment(error)) {
    std::string name = fs::relative(it->path(), fs::u8path(hostFolder)).generic_u8string();
    if (it->is_directory())
      name += "/";
    names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

unsigned Mode(const std::string& hostPath) {
  struct stat info = {};
  if (stat(hostPath.c_str(), &info) != 0)
    return 0xFFFFFFFFu;
  return static_cast<unsigned>(info.st_mode) & 0777u;
}

#ifdef _WIN32
namespace {

// The POSIX form of an absolute Windows path under Wine (Wine's own
// wine_get_unix_file_name); other arguments stay as they are.
std::string UnixOf(const std::string& argument) {
  const bool absolute = argument.size() >= 3 && argument[1] == ':' && (argument[2] == '\\' || argument[2] == '/');
  if (!absolute)
    return argument;
  using UnixFileName = char* (*)(const wchar_t*);
  static const auto unixFileName = reinterpret_cast<UnixFileName>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
  if (unixFileName == nullptr)
    return argument;
  char* unix = unixFileName(fs::u8path(argument).wstring().c_str());
  if (unix == nullptr)
    return argument;
  std::string out(unix);
  HeapFree(GetProcessHeap(), 0, unix);
  return out;
}

std::string ShellQuoted(const std::string& text) {
  std::string out = "'";
  for (char c : text)
    out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

bool UnderWine() {
  HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

}  // namespace

// Under Wine the tools are the Linux programs: Wine starts a POSIX program
// for CreateProcess but gives no handle to wait on, so a shell runs the
// program and leaves its exit code in a file, which is awaited (at most a
// minute). On Windows the programs come from PATH.
int Run(const std::vector<std::string>& arguments, const std::string& folder,
        const std::vector<std::string>& environment) {
  std::string command;
  if (UnderWine()) {
    const std::string status = UnixOf((fs::u8path(folder) / ".run-status").u8string());
    std::string script = "cd " + ShellQuoted(UnixOf(folder)) + " && env";
    for (const std::string& setting : environment)
      script += " " + ShellQuoted(setting);
    for (const std::string& argument : arguments)
      script += " " + ShellQuoted(UnixOf(argument));
    script += " >/dev/null 2>&1; echo $? >" + ShellQuoted(status + ".part") + " && mv " + ShellQuoted(status + ".part") +
              " " + ShellQuoted(status);
    command = "Z:\\bin\\sh -c \"" + script + "\"";
    const fs::path statusFile = fs::u8path(folder) / ".run-status";
    fs::remove(statusFile);
    // Wide, so that names outside the ANSI page reach the program intact.
    std::wstring wide = fs::u8path(command).wstring();
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(nullptr, &wide[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
      return -1;
    if (process.hThread != nullptr)
      CloseHandle(process.hThread);
    if (process.hProcess != nullptr)
      CloseHandle(process.hProcess);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!fs::exists(statusFile)) {
      if (std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << arguments[0] << " did not finish within a minute";
        return -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const int code = std::atoi(ReadFile(statusFile.u8string()).c_str());
    fs::remove(statusFile);
    return code;
  }
  for (const std::string& setting : environment)
    _putenv(setting.c_str());
  for (const std::string& argument : arguments)
    command += (command.empty() ? "" : " ") + ("\"" + argument + "\"");
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &startup,
                      &process))
    return 127;
  CloseHandle(process.hThread);
  DWORD code = static_cast<DWORD>(-1);
  if (WaitForSingleObject(process.hProcess, 60000) != WAIT_OBJECT_0 || !GetExitCodeProcess(process.hProcess, &code))
    code = static_cast<DWORD>(-1);
  CloseHandle(process.hProcess);
  return static_cast<int>(code);
}
#else
int Run(const std::vector<std::string>& arguments, const std::string& folder,
        const std::vector<std::string>& environment) {
  const pid_t child = fork();
  if (child < 0)
    return -1;
  if (child == 0) {
    if (chdir(folder.c_str()) != 0)
      _exit(126);
    for (const std::string& setting : environment)
      putenv(const_cast<char*>(setting.c_str()));
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
      dup2(null, 1);
      dup2(null, 2);
    }
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
      argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status))
    return -1;
  return WEXITSTATUS(status);
}

#endif

void InfoZip(const std::string& folder, const std::string& archive, const std::vector<std::string>& items,
             const std::string& password, const std::vector<std::string>& options) {
  std::vector<std::string> arguments = {"zip", "-q", "-X"};
  if (!password.empty()) {
    arguments.push_back("-P");
    arguments.push_back(password);
  }
  arguments.insert(arguments.end(), options.begin(), options.end());
  arguments.push_back(archive);
  arguments.insert(arguments.end(), items.begin(), items.end());
  const int code = Run(arguments, folder, {"LC_ALL=C"});
  ASSERT_NE(code, 127) << "Info-ZIP's zip is missing (./run setup installs it)";
  ASSERT_EQ(code, 0) << "zip failed for " << archive;
}

ZipLogCapture::ZipLogCapture()
    : id_(Quarvin::InstallZipLogSink([this](int32_t level, const QString& method, const QString& message) {
        EXPECT_EQ(level, Quarvin::kZipLogLevel);
        messages_.emplace_back(method, message);
      })) {}

ZipLogCapture::~ZipLogCapture() { Quarvin::RemoveZipLogSink(id_); }

bool ZipLogCapture::Has(const QString& method, const QString& message) const {
  return std::find(messages_.begin(), messages_.end(), std::make_pair(method, message)) != messages_.end();
}

bool ZipLogCapture::HasMessageStartingWith(const QString& method, const QString& start) const {
  return std::any_of(messages_.begin(), messages_.end(),
                     [&](const auto& entry) { return entry.first == method && entry.second.startsWith(start); });
}

std::string ZipLogCapture::Dump() const {
  std::ostringstream out;
  for (const auto& entry : messages_)
    out << entry.first.toStdString() << ": " << entry.second.toStdString() << "\n";
  return out.str();
}

}  // namespace exporttest
