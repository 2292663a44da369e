/*
 * Turns a preset name as the host shows it into a file of the settings folder and the PDF version
 * that file asks for. FindPdfPreset strips the brackets, checks the name, builds the path,
 * compares the file's read-only state with the brackets and only then reads the text and hands it
 * to ReadPdfSettings. That parser strips comments first, so a commented-out setting never counts.
 * Failures return false with a reason in error, and nothing is kept between calls.
 */
#include "tools/host-sim/PdfPresets.h"

#include <charconv>
#include <cmath>

#include "platform/PWin32Api.h"
#include "platform/PWinPaths.h"
#include "text/GString.h"
#include "tools/host-sim/FileInput.h"

namespace hostsim {
namespace {

// The text without its comments: % to the end of the line, outside
// parenthesised strings (which may hold a % of their own).
std::string WithoutComments(const std::string& text) {
  std::string kept;
  kept.reserve(text.size());
  // depth counts open parentheses, because strings nest: in "(a (50%) b)" the % is met at depth 2
  // and kept.
  int depth = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (depth > 0) {
      kept += c;
      // An escaped character is copied along with its backslash, so "\)" does not close the
      // string.
      if (c == '\\' && i + 1 < text.size())
        kept += text[++i];
      else if (c == '(')
        ++depth;
      else if (c == ')')
        --depth;
      continue;
    }
    if (c == '%') {
      while (i < text.size() && text[i] != '\n' && text[i] != '\r') ++i;
      // The comment leaves a line break behind, so that the tokens before and after it stay apart.
      kept += '\n';
      continue;
    }
    if (c == '(')
      ++depth;
    kept += c;
  }
  return kept;
}

bool IsDelimiter(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '/' || c == '<' || c == '>' || c == '[' ||
         c == ']' || c == '(' || c == ')';
}

}  // namespace

std::string PdfSettingsFolder() {
  WCHAR buffer[MAX_PATH] = {};
  if (SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, buffer) != S_OK)
    return std::string();
  const std::u16string native(reinterpret_cast<const char16_t*>(buffer));
  const std::u16string posix = PWinNativeToPosixPath(native);
  if (posix.empty())
    return std::string();
  return GString::FromUTF16(posix.c_str()).ToUTF8() + "/Adobe/Adobe PDF/Settings";
}

bool ReadPdfSettings(const std::string& text, PdfPreset& preset, std::string& error) {
  const std::string settings = WithoutComments(text);
  const size_t open = settings.find("<<");
  if (open == std::string::npos || settings.find(">>", open) == std::string::npos) {
    error = "is not a PDF settings file (no << ... >> dictionary)";
    return false;
  }
  preset.compatibility = 0;
  const std::string key = "/CompatibilityLevel";
  // Every occurrence is checked, and the last one sets the result; one bad level fails the whole
  // text.
  for (size_t at = settings.find(key); at != std::string::npos; at = settings.find(key, at + 1)) {
    const size_t after = at + key.size();
    if (after < settings.size() && !IsDelimiter(settings[after]))
      continue;  // a longer name
    size_t begin = after;
    while (begin < settings.size() && (settings[begin] == ' ' || settings[begin] == '\t' ||
                                       settings[begin] == '\r' || settings[begin] == '\n'))
      ++begin;
    size_t end = begin;
    while (end < settings.size() && !IsDelimiter(settings[end])) ++end;
    double level = 0;
    const auto parsed = std::from_chars(settings.data() + begin, settings.data() + end, level);
    // The number must fill the whole token, so "1.6x" is refused although it starts with 1.6. The
    // negated range test also refuses NaN, which from_chars can parse and which fails every
    // comparison.
    if (parsed.ec != std::errc() || parsed.ptr != settings.data() + end || !(level >= 1.3 && level <= 1.7)) {
      error = "has /CompatibilityLevel " + settings.substr(begin, end - begin) +
              ", not a PDF version from 1.3 to 1.7";
      return false;
    }
    preset.compatibility = level;
  }
  return true;
}

bool FindPdfPreset(const std::string& hostName, PdfPreset& preset, std::string& error) {
  preset = PdfPreset();
  // "[Press]" gives the name "Press" and expects a read-only file; "[]" gives an empty name,
  // refused below.
  const bool bracketed = hostName.size() >= 2 && hostName.front() == '[' && hostName.back() == ']';
  const std::string name = bracketed ? hostName.substr(1, hostName.size() - 2) : hostName;
  // A preset is a file of the folder: a name that walks elsewhere names none.
  if (name.empty() || name == "." || name == ".." || name.find_first_of(std::string("/\\\0", 3)) != std::string::npos) {
    error = "\"" + hostName + "\" is no preset name";
    return false;
  }
  const std::string folder = PdfSettingsFolder();
  if (folder.empty()) {
    error = "the application-data folder is unknown, so there is no PDF settings folder";
    return false;
  }
  preset.file = folder + "/" + name + ".joboptions";
  bool readOnly = false;
  if (!FileExists(preset.file, readOnly)) {
    error = "there is no preset \"" + hostName + "\": no file " + preset.file;
    return false;
  }
  // The brackets must agree with the file: a read-only Press.joboptions is not found as "Press",
  // and the message gives the name that would work.
  if (readOnly != bracketed) {
    error = "there is no preset \"" + hostName + "\": " + preset.file + " is " +
            (readOnly ? "read-only, so the host knows it as \"[" + name + "]\""
                      : "writable, so the host knows it as \"" + name + "\"");
    return false;
  }
  std::string text;
  if (!ReadRegularFile(preset.file, kMaxPresetBytes, text, error))
    return false;
  if (!ReadPdfSettings(text, preset, error)) {
    error = preset.file + ": " + error;
    return false;
  }
  // Set last, so hostName is filled only on success, whereas file may already be set after a
  // failure.
  preset.hostName = hostName;
  return true;
}

}  // namespace hostsim
