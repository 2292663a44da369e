#pragma once
// Runs one of the built programs as a separate process for an end-to-end
// test: with its own environment additions (each test gives its children a
// private APPDATA, TEMP and named-object namespace), its output captured, and
// its exit status.
#include <cstdint>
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

// A program running in the background, its output going to two files. The
// destructor kills it when it still runs.
class BackgroundProgram {
 public:
  BackgroundProgram() = default;
  ~BackgroundProgram();
  BackgroundProgram(const BackgroundProgram&) = delete;
  BackgroundProgram& operator=(const BackgroundProgram&) = delete;

  // Starts program with the arguments and the variables of `environment`
  // added to (or replacing those of) this process's environment; standard
  // input is empty. False (and `error` says why) when it did not start.
  bool Start(const std::string& program, const std::vector<std::string>& arguments, const Environment& environment,
             const std::string& outFile, const std::string& errFile, std::string& error);
  // Whether it has not ended yet.
  bool Running();
  // Waits for the end; the exit code, -1 when it was killed or never started.
  int Wait();
  void Kill();
  uint32_t ProcessId() const { return processId_; }
  // Set after Wait when a signal ended the program (POSIX).
  int Signal() const { return signal_; }

 private:
  uint32_t processId_ = 0;
#ifdef _WIN32
  void* process_ = nullptr;
#endif
  bool ended_ = false;
  int exitCode_ = -1;
  int signal_ = 0;
};

// Starts program with the arguments and the variables of `environment` added
// to (or replacing those of) this process's environment, waits for it and
// returns what it wrote. Standard input is empty.
ProcessResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const Environment& environment);

// A fresh folder with AppData and Temp inside, and the environment that makes
// a child use them (and a named-object namespace of its own).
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
