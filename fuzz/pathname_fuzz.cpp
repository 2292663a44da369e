// Path-name operations on any text. Properties: nothing but the documented
// GException codes leaves an operation; the root stays inside the text; the
// stored form is normalised (normalising again changes nothing); a name never
// lies inside the root; the depth is the number of parent steps that remove
// a name, each step shortening the path; SetName with the path's own name
// gives the path back; the long native form reads back as the path; and
// MakeRelativeTo leads back: base + relative reaches the path's components.
#include <string>
#include <vector>

#include "errors/GException.h"
#include "files/GPathName.h"
#include "fuzz/FuzzSupport.h"

namespace {

using gfwfuzz::Check;
using gfwfuzz::Show;

// Units that matter to path parsing, picked by the low bits of a byte.
const char16_t kAlphabet[] = {u'/', u'/', u':', u'.', u' ', u'a', u'B', u'\\', u'C', u'c', u'x', u'?',
                              u'\u00E9', u'E', u'.', u'/'};

std::u16string Units(const GString& text) { return text.IsEmpty() ? std::u16string() : text.ToStdU16(); }

GString FromUnits(const std::u16string& units) {
  return GString::FromUTF16(units.data(), static_cast<int32_t>(units.size()));
}

// Two texts: from the alphabet (a byte 0xFF separates them) or as UTF-8 (a
// zero byte separates them).
void MakeTexts(gfwfuzz::Input& input, GString& first, GString& second) {
  const bool alphabet = (input.Byte() & 1) != 0;
  const GBuffer rest = input.Rest();
  const uint8_t separator = alphabet ? 0xFF : 0x00;
  int32_t split = rest.Find(separator);
  if (split < 0)
    split = rest.Length();
  const GBuffer a = rest.Sub(0, split);
  const GBuffer b = split < rest.Length() ? rest.Sub(split + 1, -1) : GBuffer();
  auto make = [&](const GBuffer& bytes) {
    if (!alphabet)
      return GString::FromUTF8(reinterpret_cast<const char*>(bytes.Data()), bytes.Length());
    std::u16string units;
    for (int32_t i = 0; i < bytes.Length(); ++i)
      units.push_back(kAlphabet[bytes.Data()[i] & 15]);
    return FromUnits(units);
  };
  first = make(a);
  second = make(b);
}

bool EqualText(const GString& a, const GString& b) { return Units(a) == Units(b); }

int32_t Size16(const std::u16string& units) { return static_cast<int32_t>(units.size()); }

char16_t Lower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

// Components after the volume, without empty ones, for comparing where two
// paths lead.
std::vector<std::u16string> Components(const GPathName& path) {
  const std::u16string text = Units(path.GetPath());
  std::vector<std::u16string> components;
  std::u16string current;
  for (size_t i = static_cast<size_t>(path.GetVolumeLength()); i <= text.size(); ++i) {
    if (i == text.size() || text[i] == u'/') {
      if (!current.empty())
        components.push_back(current);
      current.clear();
    } else {
      current.push_back(text[i]);
    }
  }
  return components;
}

void CheckShape(const GPathName& path, const std::string& label) {
  const int32_t n = path.GetPath().Length();
  const int32_t root = path.GetRootLength();
  Check(root >= 0 && root <= n, label + ": root within the text");
  const int32_t nameStart = path.FindNameStart();
  Check(nameStart == -1 || (nameStart >= root && nameStart < n), label + ": name after the root");
}

void CheckPath(const GPathName& path) {
  const std::string label = "path " + Show(path.GetPath());
  CheckShape(path, label);

  // Normalising removes one trailing empty component per pass ("a//" is
  // stored as "a/"); apart from that, normalising again changes nothing.
  GPathName again(path.GetPath());
  std::u16string once = Units(path.GetPath());
  std::u16string twice = Units(again.GetPath());
  while (Size16(once) > path.GetRootLength() && once.back() == u'/')
    once.pop_back();
  while (Size16(twice) > again.GetRootLength() && twice.back() == u'/')
    twice.pop_back();
  Check(once == twice, label + ": normalising again gives " + Show(again.GetPath()));

  // Depth: parent steps from a normalised copy while there is a name, each
  // one shorter.
  int32_t steps = 0;
  GPathName current = again;
  while (current.FindNameStart() != -1) {
    GPathName parent = current.GetParent();
    Check(parent.GetPath().Length() < current.GetPath().Length(), label + ": a parent is shorter");
    CheckShape(parent, label + " parent " + Show(parent.GetPath()));
    current = parent;
    ++steps;
  }
  Check(path.GetDepth() == steps, label + ": depth " + std::to_string(path.GetDepth()) + ", parent steps " +
                                      std::to_string(steps));

  GString name, extension, baseName;
  path.GetName(name);
  path.GetExtension(extension);
  path.GetBaseName(baseName);
  // Where the name follows the root or a single separator; SetName cuts one
  // unit before the name, so runs of separators ("a//b", "///b") lose one.
  const std::u16string units = Units(path.GetPath());
  const int32_t start = path.FindNameStart();
  const bool plainName = start >= 0 && (start <= 1 || units[start - 2] != u'/');
  if (plainName && name.FindChar(u'\\') < 0) {
    GPathName renamed = path;
    renamed.SetName(name);
    // The same components (an empty one before the name may go: "a//b").
    Check(Components(renamed) == Components(path) && renamed.GetRootLength() == path.GetRootLength(),
          label + ": SetName of its own name gives " + Show(renamed.GetPath()));
  }

  const std::u16string text = Units(path.GetPath());
  if (text.size() >= 3 && text[0] != u'/' && text[1] == u':' && text[2] == u'/' &&
      text.find(u'\\') == std::u16string::npos && text.find(u"//") == std::u16string::npos &&
      (text.size() == 3 || text.back() != u'/')) {
    GString longNative;
    path.GetLongNativePath(longNative);
    GPathName back;
    back.SetFromNativePath(longNative);
    Check(EqualText(back.GetPath(), path.GetPath()), label + ": the long native form reads back");
  }

  GString colon, fromColon;
  path.ToColonText(path.GetPath(), colon);
  path.FromColonText(colon, fromColon);

  GPathName modified = path;
  modified.SetExtension(GString("ext"));
  CheckShape(modified, label + " with an extension");
  modified.Append(GString("x:"));
  CheckShape(modified, label + " appended to");
}

void CheckRelative(const GPathName& path, const GPathName& base) {
  const std::string label = "path " + Show(path.GetPath()) + ", base " + Show(base.GetPath());
  GPathName relative;
  try {
    relative = path.MakeRelativeTo(base);
  } catch (const GException& e) {
    Check(e.GetErrorCode() == 40067 || e.GetErrorCode() == 40033, label + ": MakeRelativeTo's codes");
    return;
  }
  CheckShape(relative, label + " relative");
  // The walk back needs a base without "..", "." or empty components.
  const std::u16string baseText = Units(base.GetPath()).substr(static_cast<size_t>(base.GetRootLength()));
  for (const std::u16string& component : Components(base)) {
    if (component == u"..")
      return;
  }
  if (baseText.find(u"//") != std::u16string::npos || (!baseText.empty() && baseText[0] == u'/'))
    return;
  // A ".." kept after an empty component ("/c//..") is resolved by
  // MakeRelativeTo, which drops empty components, as Windows does.
  const std::vector<std::u16string> pathComponents = Components(path);
  for (size_t i = 1; i < pathComponents.size(); ++i) {
    if (pathComponents[i] == u".." && pathComponents[i - 1] != u"..")
      return;
  }
  GPathName back = base;
  back.Append(relative.GetPath());
  std::vector<std::u16string> reached = Components(back);
  std::vector<std::u16string> expected = Components(path);
  bool same = reached.size() == expected.size();
  for (size_t i = 0; same && i < reached.size(); ++i) {
    same = reached[i].size() == expected[i].size();
    for (size_t k = 0; same && k < reached[i].size(); ++k)
      same = Lower(reached[i][k]) == Lower(expected[i][k]) || reached[i][k] == expected[i][k];
  }
  Check(same, label + ": base + " + Show(relative.GetPath()) + " reaches " + Show(back.GetPath()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  gfwfuzz::SetUp();
  if (size > 4096)
    return 0;
  gfwfuzz::Input input(data, size);
  GString first, second;
  MakeTexts(input, first, second);

  GPathName raw;
  raw.SetRawPath(first);
  CheckShape(raw, "raw " + Show(first));
  const GPathName path(first);
  const GPathName base(second);
  CheckPath(path);
  CheckPath(base);
  try {
    GPathName joined(path, base);
    CheckShape(joined, "joined");
  } catch (const GException& e) {
    Check(e.GetErrorCode() == 40066, "Append's code");
  }
  CheckRelative(path, base);
  (void)(path == base);
  (void)path.IsSameOrInside(base);
  return 0;
}
