/*
 * Turns the text of a job path into a path that can be checked and copied. A caller tests for the
 * "file:" prefix first, then has the URL split into path and query, each percent-decoded only
 * after the split, so that an encoded "%3F" or "%23" stays part of a name. The copy-name check
 * works on a single path component, not on a whole path. Nothing here touches the disk or keeps
 * state.
 */
#include "tools/connector-app/JobPath.h"

namespace {

int HexValue(char16_t c) {
  if (c >= u'0' && c <= u'9')
    return c - u'0';
  if (c >= u'a' && c <= u'f')
    return c - u'a' + 10;
  if (c >= u'A' && c <= u'F')
    return c - u'A' + 10;
  return -1;
}

}  // namespace

// Only the text is lowered, and only A to Z, so the prefix must be given in lower case.
bool StartsWithIgnoringCase(const std::u16string& text, const char* prefix) {
  for (size_t i = 0; prefix[i] != 0; ++i) {
    if (i >= text.size())
      return false;
    char16_t c = text[i];
    if (c >= u'A' && c <= u'Z')
      c = static_cast<char16_t>(c - u'A' + u'a');
    if (c != static_cast<char16_t>(prefix[i]))
      return false;
  }
  return true;
}


GString PercentDecoded(const std::u16string& text) {
  std::string bytes;
  const std::string utf8 = GString::FromUTF16(text.c_str(), static_cast<int32_t>(text.size())).ToUTF8();
  for (size_t i = 0; i < utf8.size(); ++i) {
    if (utf8[i] == '%' && i + 2 < utf8.size() && HexValue(utf8[i + 1]) >= 0 && HexValue(utf8[i + 2]) >= 0) {
      // "%41" gives 4 * 16 + 1 = 65, the byte "A"; bytes are joined before the UTF-8 conversion
      // because one character may span several escapes.
      bytes += static_cast<char>(HexValue(utf8[i + 1]) * 16 + HexValue(utf8[i + 2]));
      i += 2;
    } else {
      bytes += utf8[i];
    }
  }
  return GString::FromUTF8(bytes);
}

// A "file" URL as a package job names it: "file:///C:/x?isinddpkg=true",
// also after the hand-off turned its slashes into backslashes. False when
// the path part is not absolute; `package` tells whether the query has
// "isinddpkg" = "true".
bool ParseFileUrl(const std::u16string& url, GPathName& path, bool& package) {
  // Needs at least five characters, else substr throws.
  std::u16string rest = url.substr(5);  // after "file:"
  const size_t fragment = rest.find(u'#');
  if (fragment != std::u16string::npos)
    rest.erase(fragment);
  std::u16string query;
  const size_t mark = rest.find(u'?');
  if (mark != std::u16string::npos) {
    query = rest.substr(mark + 1);
    rest.erase(mark);
  }
  for (char16_t& c : rest) {
    if (c == u'\\')
      c = u'/';
  }
  // "//localhost/C:/x" has hostEnd 11 and leaves "/C:/x"; any other host stays in front as
  // "//host/...".
  if (rest.compare(0, 2, u"//") == 0) {
    const size_t hostEnd = rest.find(u'/', 2);
    const std::u16string host = rest.substr(2, hostEnd == std::u16string::npos ? std::u16string::npos : hostEnd - 2);
    if (host.empty() || host == u"localhost")
      rest = hostEnd == std::u16string::npos ? std::u16string() : rest.substr(hostEnd);
  }
  // "/C:/x": the drive follows the root of the URL path.
  if (rest.size() >= 3 && rest[0] == u'/' && rest[2] == u':')
    rest.erase(0, 1);
  path = GPathName(PercentDecoded(rest));

  package = false;
  size_t start = 0;
  while (start <= query.size()) {
    size_t end = query.find(u'&', start);
    if (end == std::u16string::npos)
      end = query.size();
    const std::u16string item = query.substr(start, end - start);
    const size_t equals = item.find(u'=');
    if (equals != std::u16string::npos && PercentDecoded(item.substr(0, equals)) == GString("isinddpkg") &&
        PercentDecoded(item.substr(equals + 1)) == GString("true"))
      package = true;
    // Stepping past the end of the last item ends the loop.
    start = end + 1;
  }
  return !path.IsEmpty() && !path.IsRelative();
}

bool IsCopyName(const GString& name) { return !name.IsEmpty() && name != GString(".") && name != GString(".."); }
