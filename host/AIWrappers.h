#pragma once
// The host's Unicode strings and file paths as objects that give themselves
// back, and the error they raise: ai::Error carries the host's code when a
// suite call fails and describes itself as "AI Exception". Each object holds
// the suite it was made with; the suite must stay acquired while it lives.
#include <exception>
#include <string>

#include "host/HostInterface.h"

namespace ai {

class Error : public std::exception {
 public:
  explicit Error(HostErr code) : code_(code) {}
  const char* what() const noexcept override;
  HostErr GetCode() const { return code_; }

 private:
  HostErr code_;
};

// Throws Error(code) unless the code is 0.
void Check(HostErr code);

class UnicodeString {
 public:
  // A new string from UTF-8 bytes (the suite's first operation, encoding 1).
  UnicodeString(const HostUnicodeStringSuite& suite, const std::string& utf8);
  // Takes over a string the host made.
  UnicodeString(const HostUnicodeStringSuite& suite, HostUnicodeStringRef adopted);
  ~UnicodeString();
  UnicodeString(const UnicodeString&) = delete;
  UnicodeString& operator=(const UnicodeString&) = delete;
  UnicodeString(UnicodeString&& other) noexcept;

  HostUnicodeStringRef Get() const { return string_; }
  // The text as UTF-8 bytes (the 38th operation; the host's block is freed
  // through the blocks suite, acquired for the call).
  std::string as_UTF8() const;

 private:
  const HostUnicodeStringSuite* suite_;
  HostUnicodeStringRef string_;
};

class FilePath {
 public:
  // Takes over a path the host made.
  FilePath(const HostFilePathSuite& suite, HostFilePathRef adopted);
  // A path for a text in the platform's native form (16th operation, true,
  // 0).
  FilePath(const HostFilePathSuite& suite, const UnicodeString& nativeText);
  ~FilePath();
  FilePath(const FilePath&) = delete;
  FilePath& operator=(const FilePath&) = delete;

  HostFilePathRef Get() const { return path_; }
  // The path's full text (21st operation, flag 0).
  UnicodeString GetFullPath(const HostUnicodeStringSuite& unicode) const;

 private:
  const HostFilePathSuite* suite_;
  HostFilePathRef path_;
};

}  // namespace ai
