#include "host/AIWrappers.h"

#include "host/GHostSuites.h"

namespace ai {

const char* Error::what() const noexcept { return "AI Exception"; }

void Check(HostErr code) {
  if (code != kHostNoError)
    throw Error(code);
}

UnicodeString::UnicodeString(const HostUnicodeStringSuite& suite, const std::string& utf8)
    : suite_(&suite), string_(nullptr) {
  Check(suite_->Initialize(&string_, utf8.data(), static_cast<int32_t>(utf8.size()), kHostEncodingUTF8));
  if (string_ == nullptr)
    throw Error(kHostErrBadParameter);
}

UnicodeString::UnicodeString(const HostUnicodeStringSuite& suite, HostUnicodeStringRef adopted)
    : suite_(&suite), string_(adopted) {}

UnicodeString::UnicodeString(UnicodeString&& other) noexcept : suite_(other.suite_), string_(other.string_) {
  other.string_ = nullptr;
}

UnicodeString::~UnicodeString() {
  if (string_ != nullptr)
    suite_->Dispose(string_);
}

std::string UnicodeString::as_UTF8() const {
  GHostSuite<HostBlocksSuite> blocks(kHostBlocksSuite, kHostBlocksSuiteVersion);
  Check(blocks.Error());
  char* buffer = nullptr;
  int32_t length = 0;
  Check(suite_->GetAsBuffer(string_, kHostEncodingUTF8, &buffer, &length));
  std::string text;
  if (buffer != nullptr && length > 0)
    text.assign(buffer, static_cast<size_t>(length));
  if (buffer != nullptr)
    blocks->FreeBlock(buffer);
  return text;
}

FilePath::FilePath(const HostFilePathSuite& suite, HostFilePathRef adopted) : suite_(&suite), path_(adopted) {}

FilePath::FilePath(const HostFilePathSuite& suite, const UnicodeString& nativeText) : suite_(&suite), path_(nullptr) {
  Check(suite_->FromUnicodeString(nativeText.Get(), 1, 0, &path_));
  if (path_ == nullptr)
    throw Error(kHostErrBadParameter);
}

FilePath::~FilePath() {
  if (path_ != nullptr)
    suite_->Dispose(path_);
}

UnicodeString FilePath::GetFullPath(const HostUnicodeStringSuite& unicode) const {
  HostUnicodeStringRef text = nullptr;
  Check(suite_->GetFullPath(path_, 0, &text));
  if (text == nullptr)
    throw Error(kHostErrBadParameter);
  return UnicodeString(unicode, text);
}

}  // namespace ai
