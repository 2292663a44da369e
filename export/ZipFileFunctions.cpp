#include "export/ZipFileFunctions.h"

#include <algorithm>
#include <cstdint>

#include "platform/PWin32Api.h"

namespace Quarvin {
namespace {

struct ZipFileStream {
  HANDLE handle;
  bool failed;  // a call failed; minizip asks through zerror_file
};

ZipFileStream* Stream(voidpf stream) { return static_cast<ZipFileStream*>(stream); }

voidpf ZCALLBACK OpenFile(voidpf, const void* filename, int mode) {
  if (filename == nullptr)
    return nullptr;
  DWORD access = 0;
  DWORD share = 0;
  DWORD disposition = 0;
  if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) == ZLIB_FILEFUNC_MODE_READ) {
    // Others may read the package while we do, nobody may change it.
    access = GENERIC_READ;
    share = FILE_SHARE_READ;
    disposition = OPEN_EXISTING;
  } else if ((mode & ZLIB_FILEFUNC_MODE_EXISTING) != 0) {
    access = GENERIC_READ | GENERIC_WRITE;
    disposition = OPEN_EXISTING;
  } else if ((mode & ZLIB_FILEFUNC_MODE_CREATE) != 0) {
    access = GENERIC_READ | GENERIC_WRITE;
    disposition = CREATE_ALWAYS;
  } else {
    return nullptr;
  }
  const HANDLE handle = CreateFileW(PWinWide(static_cast<const char16_t*>(filename)), access, share, nullptr,
                                    disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE)
    return nullptr;
  return new ZipFileStream{handle, false};
}

// minizip's sizes are uLong (64 bits on Linux); one call moves at most what
// a DWORD counts, and minizip loops over short counts.
DWORD ClampSize(uLong size) { return static_cast<DWORD>(std::min<uLong>(size, 0x7FFFFFFFu)); }

uLong ZCALLBACK ReadFileFunction(voidpf, voidpf stream, void* buffer, uLong size) {
  DWORD done = 0;
  if (!ReadFile(Stream(stream)->handle, buffer, ClampSize(size), &done, nullptr)) {
    Stream(stream)->failed = true;
    return 0;
  }
  return done;
}

uLong ZCALLBACK WriteFileFunction(voidpf, voidpf stream, const void* buffer, uLong size) {
  DWORD done = 0;
  if (!WriteFile(Stream(stream)->handle, buffer, ClampSize(size), &done, nullptr)) {
    Stream(stream)->failed = true;
    return 0;
  }
  return done;
}

ZPOS64_T ZCALLBACK TellFile(voidpf, voidpf stream) {
  LARGE_INTEGER zero;
  zero.QuadPart = 0;
  LARGE_INTEGER position;
  position.QuadPart = 0;
  if (!SetFilePointerEx(Stream(stream)->handle, zero, &position, FILE_CURRENT)) {
    Stream(stream)->failed = true;
    return static_cast<ZPOS64_T>(-1);
  }
  return static_cast<ZPOS64_T>(position.QuadPart);
}

long ZCALLBACK SeekFile(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
  DWORD method = FILE_BEGIN;
  switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET: method = FILE_BEGIN; break;
    case ZLIB_FILEFUNC_SEEK_CUR: method = FILE_CURRENT; break;
    case ZLIB_FILEFUNC_SEEK_END: method = FILE_END; break;
    default: return -1;
  }
  // Relative moves come as the two's complement of a negative distance.
  LARGE_INTEGER distance;
  distance.QuadPart = static_cast<LONGLONG>(offset);
  if (!SetFilePointerEx(Stream(stream)->handle, distance, nullptr, method)) {
    Stream(stream)->failed = true;
    return -1;
  }
  return 0;
}

int ZCALLBACK CloseFile(voidpf, voidpf stream) {
  ZipFileStream* file = Stream(stream);
  const bool closed = CloseHandle(file->handle) != FALSE;
  delete file;
  return closed ? 0 : -1;
}

int ZCALLBACK TestError(voidpf, voidpf stream) { return Stream(stream)->failed ? 1 : 0; }

}  // namespace

void FillWin32FileFunctions(zlib_filefunc64_def& table) {
  table.zopen64_file = OpenFile;
  table.zread_file = ReadFileFunction;
  table.zwrite_file = WriteFileFunction;
  table.ztell64_file = TellFile;
  table.zseek64_file = SeekFile;
  table.zclose_file = CloseFile;
  table.zerror_file = TestError;
  table.opaque = nullptr;
}

}  // namespace Quarvin
