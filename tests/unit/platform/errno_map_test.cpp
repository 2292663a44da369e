// The non-Windows layer's translation of errno values: the numbers callers
// rely on, and a system text for every number it can produce.
#ifndef _WIN32

#include <gtest/gtest.h>

#include <cerrno>

#include "platform/linux/errno_map.h"
#include "tests/unit/platform/PlatformTestSupport.h"

namespace {

TEST(ErrnoMapTest, CommonConditions) {
  struct Case {
    int err;
    DWORD expected;
  };
  const Case cases[] = {
      {0, ERROR_SUCCESS},           {ENOENT, ERROR_FILE_NOT_FOUND},     {ENOTDIR, ERROR_PATH_NOT_FOUND},
      {EACCES, ERROR_ACCESS_DENIED}, {EPERM, ERROR_ACCESS_DENIED},      {EISDIR, ERROR_ACCESS_DENIED},
      {EBADF, ERROR_INVALID_HANDLE}, {ENOMEM, ERROR_NOT_ENOUGH_MEMORY}, {EEXIST, ERROR_FILE_EXISTS},
      {ENOTEMPTY, ERROR_DIR_NOT_EMPTY}, {EINVAL, ERROR_INVALID_PARAMETER}, {ENOSPC, ERROR_DISK_FULL},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PWinErrorFromErrno(c.err), c.expected) << "errno " << c.err;
  SetLastError(platformtest::kPoison);
  PWinSetLastErrorFromErrno(ENOENT);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

// FormatMessage must be able to explain whatever the layer reports.
TEST(ErrnoMapTest, EveryResultHasASystemText) {
  for (int err = 0; err < 200; ++err) {
    const DWORD code = PWinErrorFromErrno(err);
    WCHAR buffer[256];
    SetLastError(platformtest::kPoison);
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, code, 1033, buffer, 256, nullptr);
    EXPECT_GT(length, 0u) << "errno " << err << " gives " << code << " without text; error " << GetLastError();
  }
}

}  // namespace

#endif  // !_WIN32
