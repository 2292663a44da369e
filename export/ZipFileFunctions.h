#pragma once
// The file-function table through which minizip reads and writes archives.
// Files are opened with the platform layer's CreateFileW on the UTF-16 path,
// so an archive name is never narrowed to a code page on the way. The
// `filename` handed to unzOpen2_64 and zipOpen2_64 with this table is a
// zero-terminated UTF-16 path (const char16_t*), in native form.
#include <ioapi.h>

namespace Quarvin {

void FillWin32FileFunctions(zlib_filefunc64_def& table);

}  // namespace Quarvin
