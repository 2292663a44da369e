// Windows: the attributes tell folders and reparse points; a name that is
// no file on disk (a device such as NUL, a pipe) shows in its file type,
// asked of a handle opened without any access, which never blocks.
#include "platform/PWin32Api.h"
#include "tools/connector-app/FileKind.h"

PathInfo InspectPath(const GPathName& path, bool followLinks) {
  PathInfo info;
  GString native;
  path.GetNativePath(native);
  const std::u16string text = native.ToStdU16();
  const std::wstring wide(text.begin(), text.end());
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data)) {
    const HANDLE handle = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      CloseHandle(handle);
      info.kind = PathKind::kOther;
      info.what = "a device";
    }
    return info;
  }
  if (!followLinks && (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    info.kind = PathKind::kLink;
  } else if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    info.kind = PathKind::kFolder;
  } else if ((data.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) != 0) {
    info.kind = PathKind::kOther;
    info.what = "a device";
  } else {
    info.kind = PathKind::kFile;
    info.size = static_cast<uint64_t>(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
  }
  return info;
}
