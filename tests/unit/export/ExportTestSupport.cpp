#include "ExportTestSupport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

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
  return QString::fromUtf16(native.data(), static_cast<int>(native.size()));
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
  fs::create_directories(fs::path(hostPath).parent_path());
  std::ofstream out(hostPath, std::ios::binary | std::ios::trunc);
  out << bytes;
  ASSERT_TRUE(out.good()) << hostPath;
}

std::string ReadFile(const std::string& hostPath) {
  std::ifstream in(hostPath, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool Exists(const std::string& hostPath) {
  std::error_code error;
  return fs::symlink_status(hostPath, error).type() != fs::file_type::not_found && !error;
}

std::vector<std::string> Tree(const std::string& hostFolder) {
  std::vector<std::string> names;
  std::error_code error;
  const fs::recursive_directory_iterator end;
  for (auto it = fs::recursive_directory_iterator(hostFolder, error); !error && it != end; it.increment(error)) {
    std::string name = fs::relative(it->path(), hostFolder).generic_string();
    if (it->is_directory())
      name += "/";
    names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

unsigned Mode(const std::string& hostPath) {
  struct stat info;
  if (stat(hostPath.c_str(), &info) != 0)
    return 0xFFFFFFFFu;
  return static_cast<unsigned>(info.st_mode) & 0777u;
}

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
