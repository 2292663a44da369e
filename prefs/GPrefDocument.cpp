#include "prefs/GPrefDocument.h"

#include <string>

#include "errors/GException.h"
#include "errors/GExceptionContext.h"
#include "files/GFile.h"
#include "files/GFileSystem.h"
#include "files/GStreams.h"
#include "files/GTextStreams.h"
#include "platform/PWin32Api.h"
#include "prefs/GDict.h"
#include "text/GEncoding.h"

namespace {

constexpr uint32_t kMovingContext = 40075;  // "Moving %1 to %2"

void AppendLine(GString& out, const char* ascii) {
  out.Append(GString::Literal(ascii));
  out.Append(GString::Literal("\r\n"));
}

// Errors with which the system declines a temporary file or the replacement
// itself, while the file may still be written where it is. Anything else
// (a full disk, an I/O error) would hit the in-place write as well, and then
// after the old content was already gone.
bool IsRefusal(uint32_t win32Error) {
  switch (win32Error) {
    case ERROR_INVALID_FUNCTION:
    case ERROR_ACCESS_DENIED:
    case ERROR_NOT_SAME_DEVICE:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_NOT_SUPPORTED:
      return true;
    default:
      return false;
  }
}

void WriteInPlace(const GPathName& path, const GBuffer& bytes) {
  GFileOutStream out(path, true);
  out.Write(bytes);
  out.Close();
}

// Writes the temporary file; false when the system refuses to create it.
bool WriteTemporary(const GPathName& temp, const GBuffer& bytes) {
  GFile file;
  try {
    file.Open(temp, GFile::kWrite | GFile::kCreate | GFile::kTruncate | GFile::kWriteThrough);
  } catch (const PWin32SystemException& e) {
    (void)GFileSystem::SafeRemoveFile(temp);
    if (IsRefusal(e.GetWin32ErrorCode())) return false;
    throw;
  } catch (...) {
    (void)GFileSystem::SafeRemoveFile(temp);
    throw;
  }
  try {
    file.Write(bytes);
    file.Close();
  } catch (...) {
    file.Close();  // already failed: the first error is the one to report
    (void)GFileSystem::SafeRemoveFile(temp);
    throw;
  }
  return true;
}

}  // namespace

GDictListEnd ReadPrefDocument(GPrefSectionTable& table, GBin2TextStream& in) {
  table.Clear();
  GDictBufferReader<GBuffer, GString> reader(table, GString::Literal("#BEGINPREFS"), GString::Literal("#ENDPREFS"));
  return ReadDictList(reader, in);
}

GDictListEnd ReadPrefDocument(GPrefSectionTable& table, GInStream& in, GEncoding* encoding) {
  table.Clear();
  GDictBufferReader<GBuffer, GString> reader(table, GString::Literal("#BEGINPREFS"), GString::Literal("#ENDPREFS"));
  return ReadDictList(reader, in, encoding);
}

void WritePrefDocument(const GPrefSectionTable& table, GString& out) {
  AppendLine(out, "#BEGINPREFS");
  for (const auto& section : table) {
    if (section.Value().IsEmpty()) continue;
    out.Append(GString::Literal("\r\n"));
    out.Append(GString(section.Key(), GetASCIIEncoding(), true).QuoteAndEscape());
    out.Append(GString::Literal("\r\n"));
    WriteDictToString(section.Value(), out);
  }
  out.Append(GString::Literal("\r\n"));
  AppendLine(out, "#ENDPREFS");
}

GBuffer EncodePrefDocument(const GPrefSectionTable& table, GEncoding* encoding) {
  GString text;
  WritePrefDocument(table, text);
  GMemoryOutStream bytes;
  {
    GText2BinStream out(&bytes, encoding, false);
    out.WriteText(text);
  }
  return bytes.TakeBuffer();
}

GDictListEnd ReadPrefFile(const GPathName& path, GEncoding* encoding, GPrefSectionTable& table) {
  table.Clear();
  GFileInStream in(path);
  return ReadPrefDocument(table, in, encoding);
}

GPathName GetPrefFileTemporaryPath(const GPathName& path) {
  GString name;
  path.GetName(name);
  name.Append(GString::Literal("."));
  name.Append(GString::FromUInt(static_cast<uint32_t>(GetCurrentProcessId())));
  name.Append(GString::Literal(".tmp"));
  GPathName temp(path);
  temp.SetName(name);
  return temp;
}

void WritePrefFile(const GPathName& path, GEncoding* encoding, const GPrefSectionTable& table) {
  const GBuffer bytes = EncodePrefDocument(table, encoding);
  const GPathName temp = GetPrefFileTemporaryPath(path);
  if (!WriteTemporary(temp, bytes)) {
    WriteInPlace(path, bytes);
    return;
  }
  GString from;
  GString to;
  temp.GetLongNativePath(from);
  path.GetLongNativePath(to);
  if (MoveFileExW(PWinWide(from.UTF16()), PWinWide(to.UTF16()), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return;
  const uint32_t error = GetLastError();
  (void)GFileSystem::SafeRemoveFile(temp);
  if (IsRefusal(error)) {
    WriteInPlace(path, bytes);
    return;
  }
  PushStringID2PathsContext(kMovingContext, temp, path);
  GExceptionContextPopper popper;
  throw PWin32SystemException(error);
}
