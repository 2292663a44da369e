#pragma once
// Runs one of the built programs as a separate process for an end-to-end
// test: with its own environment additions (each test gives its children a
// private APPDATA, TEMP and named-object namespace), its output captured, and
// its exit status.
#include <string>
#include <utility>
#include <vector>

namespace integration {

struct ProcessResult {
  int exitCode = -1;  // -1 when the program could not be started or was killed
  std::string out;
  std::string err;
};

using Environment = std::vector<std::pair<std::string, std::string>>;

// Starts program with the arguments and the variables of `environment` added
// to (or replacing those of) this process's environment, waits for it and
// returns what it wrote. Standard input is empty.
// "exit N", then the output and the errors, for failure messages.
std::string DescribeRun(const ProcessResult& result);
bool Contains(const std::string& text, const std::string& part);
// How the framework names a path of this test's file functions: on Linux
// "Z:\a\b" for "/a/b", on Windows the path with backslashes (and under Wine
// the build's POSIX paths on drive Z: too).
std::string NativePath(const std::string& posix);

ProcessResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const Environment& environment);

// A program running beside the test, its output kept in files; killed when
// the object goes if it still runs.
class BackgroundProcess {
 public:
  BackgroundProcess() = default;
  ~BackgroundProcess();
  BackgroundProcess(const BackgroundProcess&) = delete;
  BackgroundProcess& operator=(const BackgroundProcess&) = delete;

  bool Start(const std::string& program, const std::vector<std::string>& arguments, const Environment& environment);
  // True once the file exists; false when the process ends first or the
  // seconds pass.
  bool WaitForFile(const std::string& path, int seconds);
  bool Running();
  // Ends the process at once, as a crash would, if it still runs; then waits.
  void Kill();
  // The exit code (-1 when killed or never started).
  int Wait();
  int ProcessId() const { return pid_; }
  std::string Out() const;
  // Standard error, after why Start failed when it did.
  std::string Err() const;

 private:
  int pid_ = -1;
#ifdef _WIN32
  void* process_ = nullptr;  // the process handle
#endif
  bool ended_ = false;
  int exitCode_ = -1;
  std::string outputs_;
  std::string error_;
};

// A fresh folder with AppData and Temp inside, and the environment that makes
// a child use them (and a named-object namespace of its own). AppData is
// also the Connector application stand-in's data folder setting, which
// Windows needs: there APPDATA does not move the roaming folder.
struct PrivateRun {
  explicit PrivateRun(const std::string& hint);
  std::string folder;
  std::string appData;
  std::string temp;
  Environment environment;
};

std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);
bool PathExists(const std::string& path);
// UTF-16LE text with its byte order mark, read as ASCII (every other byte);
// empty when the file does not start with FF FE.
std::string ReadUTF16File(const std::string& path);
// ASCII text written as UTF-16LE with a byte order mark.
void WriteUTF16File(const std::string& path, const std::string& text);

// The lines of a text, without their line ends.
std::vector<std::string> Lines(const std::string& text);

}  // namespace integration
