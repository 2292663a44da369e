#pragma once
// Shared by the package reader tests: fresh folders seen both ways (the
// POSIX path for fixtures made with the C++ library, the native path for the
// code under test), an independent zip producer (Info-ZIP's zip, run as a
// program) and a sink that collects the zip log.
#include <string>
#include <utility>
#include <vector>

#include <QString>

#include "files/GPathName.h"

namespace exporttest {

struct Folder {
  std::string host;  // "/tmp/run/x" (on Windows "C:\...\x"), UTF-8
  QString native;    // "Z:\tmp\run\x"
  GPathName path;    // "Z:/tmp/run/x"
};

// A fresh, empty folder of this run.
Folder TempFolder(const std::string& hint);

QString NativeOf(const std::string& hostPath);
GPathName PathOf(const std::string& hostPath);
std::string HostOf(const GPathName& path);

// Fixture helpers over the C++ library; WriteFile makes missing folders.
void WriteFile(const std::string& hostPath, const std::string& bytes);
std::string ReadFile(const std::string& hostPath);
bool Exists(const std::string& hostPath);
// Everything below the folder, as sorted relative names; folders end in "/".
std::vector<std::string> Tree(const std::string& hostFolder);
// The permission bits (0777) of a file or folder.
unsigned Mode(const std::string& hostPath);

// Runs a program (found on PATH) with its arguments in `folder`, with
// `environment` ("NAME=value") added; its exit code, -1 when it could not
// run. Its output is discarded.
int Run(const std::vector<std::string>& arguments, const std::string& folder,
        const std::vector<std::string>& environment = {});

// Info-ZIP's zip in `folder` (C locale, so names are stored as the bytes on
// disk): `archive` (relative to the folder) from `items`, with the classic
// password when not empty and `options` before the names ("-r", "-0", ...).
// Fails the test when zip does not run or reports an error.
void InfoZip(const std::string& folder, const std::string& archive, const std::vector<std::string>& items,
             const std::string& password, const std::vector<std::string>& options = {});

// Collects the zip log while it lives.
class ZipLogCapture {
 public:
  ZipLogCapture();
  ~ZipLogCapture();
  ZipLogCapture(const ZipLogCapture&) = delete;
  ZipLogCapture& operator=(const ZipLogCapture&) = delete;

  bool Has(const QString& method, const QString& message) const;
  bool HasMessageStartingWith(const QString& method, const QString& start) const;
  // "method: message" lines, for failure output.
  std::string Dump() const;
  const std::vector<std::pair<QString, QString>>& Messages() const { return messages_; }
  void Clear() { messages_.clear(); }

 private:
  int id_;
  std::vector<std::pair<QString, QString>> messages_;
};

}  // namespace exporttest
