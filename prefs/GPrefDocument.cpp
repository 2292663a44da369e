#include "prefs/GPrefDocument.h"

#include <string>
#include <utility>
#include <vector>

#include "connector/system/GProcessInfo.h"
#include "errors/GException.h"
#include "errors/GExceptionContext.h"
#include "files/GFile.h"
#include "files/GFileSystem.h"
#include "files/GFileSystemIterator.h"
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

// The process id in the name of a temporary file of `prefName`
// ("<prefName>.<process id>.tmp"); false for any other name.
bool TemporaryFileProcess(const GString& entryName, const GString& prefName, uint32_t& processId) {
  const std::u16string entry = entryName.ToStdU16();
  const std::u16string prefix = prefName.ToStdU16() + u".";
  const std::u16string suffix = u".tmp";
  if (entry.size() <= prefix.size() + suffix.size() || entry.compare(0, prefix.size(), prefix) != 0 ||
      entry.compare(entry.size() - suffix.size(), suffix.size(), suffix) != 0)
    return false;
  const std::u16string digits = entry.substr(prefix.size(), entry.size() - prefix.size() - suffix.size());
  if (digits.size() > 10) return false;
  uint64_t value = 0;
  for (char16_t unit : digits) {
    if (unit < u'0' || unit > u'9') return false;
    value = value * 10 + static_cast<uint64_t>(unit - u'0');
  }
  if (value > UINT32_MAX) return false;
  processId = static_cast<uint32_t>(value);
  return true;
}

// A save that was killed part-way leaves its temporary file behind, and
// nobody else would ever remove it. The files of processes that still run
// are theirs (a save under way) and stay. Failures only leave a leftover.
void RemoveLeftoverTemporaryFiles(const GPathName& path) {
  try {
    GString prefName;
    path.GetName(prefName);
    const uint32_t self = static_cast<uint32_t>(GetCurrentProcessId());
    std::vector<std::pair<GPathName, uint32_t>> leftovers;
    for (GFileSystemIterator it(path.GetParent(), GFileSystem::kFiles | GFileSystem::kIncludeHidden, 0);
         !it.IsAtEnd(); it.Advance()) {
      GString name;
      it.Current().GetName(name);
      uint32_t processId = 0;
      if (TemporaryFileProcess(name, prefName, processId) && processId != self)
        leftovers.emplace_back(it.Current(), processId);
    }
    for (const auto& leftover : leftovers) {
      if (!GetProcessInfo().IsProcessRunning(leftover.second)) (void)GFileSystem::SafeRemoveFile(leftover.first);
    }
  } catch (const GException&) {
    // The save itself matters; a leftover is tried again next time.
  }
}

// The attributes a replaced file keeps, as a write in place would: the new
// file otherwise carries the temporary file's attributes.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

void KeepAttributes(const GString& nativePath, DWORD before) {
  if (before == INVALID_FILE_ATTRIBUTES || (before & kKeptAttributes) == 0) return;
  const DWORD now = GetFileAttributesW(PWinWide(nativePath.UTF16()));
  if (now == INVALID_FILE_ATTRIBUTES) return;
  DWORD wanted = ((now & ~kKeptAttributes) | (before & kKeptAttributes)) & ~FILE_ATTRIBUTE_NORMAL;
  if (wanted == 0) wanted = FILE_ATTRIBUTE_NORMAL;
  // The content is saved; an attribute that cannot be set back is no reason
  // to report the save as failed.
  if (wanted != now) (void)SetFileAttributesW(PWinWide(nativePath.UTF16()), wanted);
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

void RemovePrefFileLeftovers(const GPathName& path) { RemoveLeftoverTemporaryFiles(path); }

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
  RemoveLeftoverTemporaryFiles(path);
  if (!WriteTemporary(temp, bytes)) {
    WriteInPlace(path, bytes);
    return;
  }
  GString from;
  GString to;
  temp.GetLongNativePath(from);
  path.GetLongNativePath(to);
  const DWORD before = GetFileAttributesW(PWinWide(to.UTF16()));
  if (MoveFileExW(PWinWide(from.UTF16()), PWinWide(to.UTF16()), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    KeepAttributes(to, before);
    return;
  }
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
