#include "files/GPathName.h"

#include <cwctype>
#include <string>
#include <string_view>
#include <vector>

#include "errors/GException.h"

namespace {

constexpr char16_t kSeparator = u'/';
constexpr char16_t kNativeSeparator = u'\\';
constexpr char16_t kColon = u':';

constexpr uint32_t kErrorFilesOnDifferentVolumes = 40033;
constexpr uint32_t kErrorPathNotRelative = 40066;
constexpr uint32_t kErrorPathNotAbsolute = 40067;

// Native texts from this length on need the long-path prefix.
constexpr int32_t kLongPathThreshold = 247;

using Units = std::u16string;
using UnitsView = std::u16string_view;
using Components = std::vector<Units>;

// The units of a text, copied: a view into a GString could be left dangling
// when a later call converts the same string in place.
Units Copy(const GString& text) {
  if (text.IsEmpty())
    return Units();
  return text.ToStdU16();
}

GString MakeString(UnitsView units) {
  if (units.empty())
    return GString();
  return GString::FromUTF16(units.data(), static_cast<int32_t>(units.size()));
}

int32_t Size(UnitsView units) { return static_cast<int32_t>(units.size()); }

bool StartsWith(UnitsView text, UnitsView prefix) { return text.substr(0, prefix.size()) == prefix; }

// Splits at `separator`, keeping empty components ("a//b": a, "", b; "": one
// empty component).
Components Split(UnitsView text, char16_t separator) {
  Components components;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find(separator, start);
    if (end == Units::npos) {
      components.emplace_back(text.substr(start));
      return components;
    }
    components.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
}

Units Join(const Components& components, char16_t separator) {
  Units text;
  for (size_t i = 0; i < components.size(); ++i) {
    if (i != 0)
      text.push_back(separator);
    text += components[i];
  }
  return text;
}

void ReplaceUnit(Units& text, char16_t from, char16_t to) {
  for (char16_t& unit : text) {
    if (unit == from)
      unit = to;
  }
}

// The C library's wide lower-case mapping applied to one UTF-16 code unit.
char16_t LowerUnit(char16_t unit) {
  // wint_t is 16 bits on Windows and 32 bits elsewhere.
  const uint32_t lower = static_cast<uint32_t>(std::towlower(static_cast<wint_t>(unit)));
  return lower <= 0xFFFFu ? static_cast<char16_t>(lower) : unit;
}

bool EqualIgnoringCase(UnitsView a, UnitsView b) {
  if (a.size() != b.size())
    return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i] && LowerUnit(a[i]) != LowerUnit(b[i]))
      return false;
  }
  return true;
}

bool IsDotOrDotDot(UnitsView component) { return component == u"." || component == u".."; }

// Whether a path starts at a root: "C:/x", "/x" or a server "//srv/x". A
// drive-relative text ("C:", "C:x") depends on the drive's current folder and
// a volume name ("Disk:") on nothing this value knows, so neither is a
// starting point for MakeRelativeTo ("C:" against "C:/" would otherwise read
// as equal).
bool LeadsFromRoot(const PWin32PathNameImp& path) {
  if (path.HasRootSeparator() != 0)
    return true;
  const GString& text = path.GetPath();
  return text.Length() > 2 && text.At(0) == kSeparator && text.At(1) == kSeparator;
}

// Non-empty components below the root, for MakeRelativeTo.
Components NonEmptyComponents(UnitsView text) {
  Components components;
  for (Units& component : Split(text, kSeparator)) {
    if (!component.empty())
      components.push_back(std::move(component));
  }
  return components;
}

}  // namespace

// ---------------------------------------------------------------------------
// PWin32PathNameImp

PWin32PathNameImp::~PWin32PathNameImp() = default;

// The volume forms. A text that starts with one separator is root-relative
// whatever follows ("/:", "/a:" and "/dir/name:" have no volume), and a text
// ending in ":" is a volume only when it holds no separator ("Disk:", not
// "x/a:"): so the root never reaches past the text, and a name, once found,
// never lies inside the root.
namespace {

bool IsDriveForm(UnitsView p) { return p.size() > 1 && p[1] == kColon && p[0] != kSeparator; }

bool IsServerForm(UnitsView p) { return p.size() > 2 && p[0] == kSeparator && p[1] == kSeparator; }

bool IsVolumeNameForm(UnitsView p) {
  return p.size() >= 2 && p.back() == kColon && p.find(kSeparator) == UnitsView::npos;
}

}  // namespace

int32_t PWin32PathNameImp::GetVolumeLength() const {
  const Units p = Copy(GetPath());
  const int32_t n = Size(p);
  if (IsDriveForm(p))
    return 2;
  if (IsServerForm(p)) {
    const size_t serverEnd = p.find(kSeparator, 2);
    return serverEnd == Units::npos ? n : static_cast<int32_t>(serverEnd);
  }
  if (IsVolumeNameForm(p))
    return n;
  return 0;
}

int32_t PWin32PathNameImp::HasRootSeparator() const {
  const Units p = Copy(GetPath());
  const int32_t n = Size(p);
  if (n > 2) {
    if (IsDriveForm(p) && p[2] == kSeparator)
      return 1;
    if (p[0] == kSeparator && p[1] != kSeparator)
      return 1;
    if (p[0] == kSeparator && p[1] == kSeparator)
      return p.find(kSeparator, 2) != Units::npos ? 1 : 0;
    return 0;
  }
  if (n >= 1)
    return p[0] == kSeparator ? 1 : 0;
  return 0;
}

int32_t PWin32PathNameImp::GetRootLength() const { return GetVolumeLength() + HasRootSeparator(); }

bool PWin32PathNameImp::HasVolume() const {
  const Units p = Copy(GetPath());
  if (p.size() < 2)
    return false;
  return IsDriveForm(p) || (p[0] == kSeparator && p[1] == kSeparator) || IsVolumeNameForm(p);
}

bool PWin32PathNameImp::IsRelative() const {
  if (GetPath().Length() < 2)
    return true;
  return !HasVolume();
}

int32_t PWin32PathNameImp::FindNameStart() const {
  const Units p = Copy(GetPath());
  const int32_t n = Size(p);
  if (n == 0)
    return -1;
  int32_t start = 0;
  const size_t lastSeparator = p.rfind(kSeparator);
  if (lastSeparator != Units::npos) {
    start = static_cast<int32_t>(lastSeparator) + 1;
  } else {
    const size_t lastColon = p.rfind(kColon);
    if (lastColon != Units::npos)
      start = static_cast<int32_t>(lastColon) + 1;
  }
  if (start == 2 && p[0] == kSeparator)
    return -1;  // "//server" names a server, not a file
  return start < n ? start : -1;
}

bool PWin32PathNameImp::IsEmpty() const { return GetPath().IsEmpty(); }

void PWin32PathNameImp::GetNativePath(GString& out) const { ToNativeText(GetPath(), out); }

void PWin32PathNameImp::GetLongNativePath(GString& out) const {
  GString native;
  ToNativeText(GetPath(), native);
  const Units text = Copy(native);
  if (Size(text) < kLongPathThreshold) {
    out = native;
    return;
  }
  Units longText;
  if (StartsWith(text, u"\\\\")) {
    longText = u"\\\\?\\UNC";
    longText += text.substr(1);
  } else {
    longText = u"\\\\?\\";
    longText += text;
  }
  out = MakeString(longText);
}

// ---------------------------------------------------------------------------
// GPathName: construction and the virtual operations

GPathName::GPathName() = default;

GPathName::GPathName(const GString& internalText) {
  SetRawPath(internalText);
  Normalize();
}

GPathName::GPathName(const char* internalText) : GPathName(GString(internalText)) {}

GPathName::GPathName(const GPathName& base, const GPathName& relative) : GPathName(base) { Append(relative); }

GPathName::GPathName(const GPathName& other) : PWin32PathNameImp(other), path(other.path) {}

GPathName::GPathName(GPathName&& other) noexcept : PWin32PathNameImp(other), path(std::move(other.path)) {}

GPathName& GPathName::operator=(const GPathName& other) {
  path = other.path;
  return *this;
}

GPathName& GPathName::operator=(GPathName&& other) noexcept {
  path = std::move(other.path);
  return *this;
}

GPathName::~GPathName() = default;

void GPathName::SetPath(const GString& text) {
  SetRawPath(text);
  Normalize();
}

const GString& GPathName::GetPath() const { return path; }

void GPathName::ToNativeText(const GString& in, GString& out) const {
  if (in.IsEmpty()) {
    out = GString();
    return;
  }
  Units text(Copy(in));
  ReplaceUnit(text, kSeparator, kNativeSeparator);
  out = MakeString(text);
}

void GPathName::FromNativeText(const GString& in, GString& out) const {
  Units text(Copy(in));
  if (StartsWith(text, u"\\\\?\\")) {
    if (text.compare(4, 4, u"UNC\\") == 0)
      text.replace(0, 8, u"\\\\");
    else
      text.erase(0, 4);
  }
  ReplaceUnit(text, kNativeSeparator, kSeparator);
  out = MakeString(text);
}

const GString& GPathName::GetText() const { return path; }

void GPathName::ToPortableText(const GString& in, GString& out) const { PortableOut(in, out); }

void GPathName::FromPortableText(const GString& in, GString& out) const { PortableIn(in, out); }

void GPathName::ToColonText(const GString& in, GString& out) const {
  if (in.IsEmpty()) {
    out = GString();
    return;
  }
  Components components = Split(Copy(in), kSeparator);
  if (!components.front().empty()) {
    // Relative: a leading empty component says so in the colon form, except
    // for a single plain name.
    if (components.size() >= 2 || components.front() == u"..")
      components.insert(components.begin(), Units());
  } else {
    if (components.size() >= 3 && components[1] == u"Volumes") {
      Units volume = u"/Volumes/" + components[2];
      components.erase(components.begin() + 1, components.begin() + 3);
      components.front() = std::move(volume);
    } else {
      components.front() = u"/";
    }
    if (components.size() == 1)
      components.emplace_back();
  }
  if (components.back() == u"..")
    components.emplace_back();
  for (Units& component : components) {
    if (component == u"..")
      component.clear();
    else
      ReplaceUnit(component, kColon, kSeparator);
  }
  out = MakeString(Join(components, kColon));
}

void GPathName::FromColonText(const GString& in, GString& out) const {
  if (in.IsEmpty()) {
    out = GString();
    return;
  }
  Components components = Split(Copy(in), kColon);
  Units volume;
  if (components.front().empty()) {
    components.erase(components.begin());
  } else if (components.size() >= 2) {
    volume = std::move(components.front());
    components.erase(components.begin());
  }
  if (!components.empty() && components.back().empty())
    components.pop_back();
  for (Units& component : components) {
    if (component.empty())
      component = u"..";
    else
      ReplaceUnit(component, kSeparator, kColon);
  }
  Units text = Join(components, kSeparator);
  if (!volume.empty()) {
    if (volume.back() != kSeparator)
      volume.push_back(kSeparator);
    text.insert(0, volume);
  }
  out = MakeString(text);
}

void GPathName::PortableOut(const GString& in, GString& out) const { out = in; }

void GPathName::PortableIn(const GString& in, GString& out) const { out = in; }

void GPathName::NormalizeText(GString& out, const GString& in) const {
  GPathName normalized;
  normalized.SetRawPath(in);
  normalized.Normalize();
  out = normalized.path;
}

void GPathName::SetRawPath(const GString& text) { path = text; }

// ---------------------------------------------------------------------------
// Normalisation

void GPathName::Normalize() {
  if (path.IsEmpty())
    return;
  const int32_t rootLength = GetRootLength();
  const Units text = Copy(path);
  const Units root = text.substr(0, static_cast<size_t>(rootLength));
  Components components = Split(text.substr(static_cast<size_t>(rootLength)), kSeparator);
  bool changed = false;

  size_t i = 0;
  while (i < components.size()) {
    Units& component = components[i];
    // Windows ignores trailing spaces and dots of a name.
    while (!component.empty() && !IsDotOrDotDot(component) &&
           (component.back() == u' ' || component.back() == u'.')) {
      component.pop_back();
      changed = true;
    }
    if (i >= 1 && component == u".." && components[i - 1] != u".." && !components[i - 1].empty()) {
      components.erase(components.begin() + static_cast<std::ptrdiff_t>(i - 1),
                       components.begin() + static_cast<std::ptrdiff_t>(i + 1));
      --i;
      changed = true;
    } else if (component == u".") {
      components.erase(components.begin() + static_cast<std::ptrdiff_t>(i));
      changed = true;
    } else {
      ++i;
    }
  }

  if (components.size() >= 2 && components.back().empty() &&
      !(components.size() == 2 && components.front().empty())) {
    components.pop_back();
    changed = true;
  }

  if (!changed)
    return;
  Units normalized(root);
  normalized += Join(components, kSeparator);
  path = MakeString(normalized);
}

// ---------------------------------------------------------------------------
// Derived values

void GPathName::GetName(GString& out) const {
  const int32_t start = FindNameStart();
  if (start < 0) {
    out = GString();
    return;
  }
  ToNativeText(MakeString(Copy(path).substr(static_cast<size_t>(start))), out);
}

void GPathName::GetExtension(GString& out) const {
  GString name;
  GetName(name);
  const Units units = Copy(name);
  const size_t dot = units.rfind(u'.');
  if (dot == Units::npos || dot == 0 || dot + 1 == units.size()) {
    out = GString();
    return;
  }
  out = MakeString(units.substr(dot + 1));
}

void GPathName::GetBaseName(GString& out) const {
  GString name;
  GetName(name);
  const Units units = Copy(name);
  const size_t dot = units.rfind(u'.');
  if (dot == Units::npos || dot == 0) {
    out = name;
    return;
  }
  out = MakeString(units.substr(0, dot));
}

GPathName GPathName::GetParent() const {
  const int32_t start = FindNameStart();
  if (start < 0)
    return *this;
  const Units text = Copy(path);
  GPathName parent;
  if (start == 1) {
    parent.SetPath(MakeString(text.substr(0, 1)));
  } else if (start >= 2) {
    GString normalizedRoot;
    NormalizeText(normalizedRoot, MakeString(text.substr(0, static_cast<size_t>(GetRootLength()))));
    const int32_t count = start == normalizedRoot.Length() ? start : start - 1;
    parent.SetPath(MakeString(text.substr(0, static_cast<size_t>(count))));
  }
  return parent;
}

int32_t GPathName::GetDepth() const {
  GPathName current;
  current.SetPath(path);
  int32_t depth = 0;
  while (current.path.Length() > current.GetRootLength()) {
    GPathName parent = current.GetParent();
    // "//" is its own parent (it stays "//" and has no name); counting on
    // would never end.
    if (parent.path.Length() >= current.path.Length())
      break;
    current = std::move(parent);
    ++depth;
  }
  return depth;
}

bool GPathName::operator==(const GPathName& other) const { return EqualIgnoringCase(Copy(path), Copy(other.path)); }

bool GPathName::IsSameOrInside(const GPathName& ancestor) const {
  const Units a = Copy(path);
  const Units b = Copy(ancestor.path);
  if (b.size() == a.size())
    return *this == ancestor;
  if (b.empty() || b.size() > a.size())
    return false;
  const size_t separatorAt = b.back() == kSeparator ? b.size() - 1 : b.size();
  if (a[separatorAt] != kSeparator)
    return false;
  return GPathName(MakeString(a.substr(0, b.size()))) == ancestor;
}

// ---------------------------------------------------------------------------
// Modifiers

void GPathName::Clear() { path = GString(); }

void GPathName::Append(const GString& name) {
  if (name.IsEmpty())
    return;
  if (path.IsEmpty()) {
    SetPath(name);
    return;
  }
  Units text(Copy(path));
  if (text.back() != kSeparator)
    text.push_back(kSeparator);
  text += Copy(name);
  SetPath(MakeString(text));
}

void GPathName::Append(const GPathName& relative) {
  if (!relative.IsRelative())
    throw GSimpleException(kErrorPathNotRelative);
  // `relative` may be this very path.
  const GString name = relative.path;
  Append(name);
}

void GPathName::SetName(const GString& nativeName) {
  GString name;
  FromNativeText(nativeName, name);
  const int32_t start = FindNameStart();
  if (start >= 0) {
    const Units text = Copy(path);
    if (start >= 1 && text[static_cast<size_t>(start) - 1] == kColon) {
      // A drive-relative name ("C:a") follows its colon directly: keep the
      // colon and put the new name in the old one's place.
      Units replaced(text.substr(0, static_cast<size_t>(start)));
      replaced += Copy(name);
      SetPath(MakeString(replaced));
      return;
    }
    const int32_t cut = start <= 1 ? start : start - 1;
    path = MakeString(text.substr(0, static_cast<size_t>(cut)));
  }
  // The name alone is normalised too, so that the stored form stays normal.
  if (path.IsEmpty())
    SetPath(name);
  else
    Append(name);
}

void GPathName::SetExtension(const GString& extension) {
  GString name;
  GetName(name);
  if (name.IsEmpty())
    return;
  Units units(Copy(name));
  const size_t dot = units.rfind(u'.');
  if (dot != Units::npos && dot >= 1) {
    if (dot + 1 != units.size()) {
      units.resize(dot);
      units.push_back(u'.');
    }
  } else {
    units.push_back(u'.');
  }
  units += Copy(extension);
  SetName(MakeString(units));
}

void GPathName::SetFromNativePath(const GString& nativeText) {
  GString text;
  FromNativeText(nativeText, text);
  SetPath(text);
}

GPathName GPathName::MakeRelativeTo(const GPathName& base) const {
  if (!LeadsFromRoot(*this) || !LeadsFromRoot(base))
    throw GSimpleException(kErrorPathNotAbsolute);

  const Units text = Copy(path);
  const Units baseText = Copy(base.path);
  const size_t volumeLength = static_cast<size_t>(GetVolumeLength());
  const size_t baseVolumeLength = static_cast<size_t>(base.GetVolumeLength());
  if (GPathName(MakeString(text.substr(0, volumeLength))) != GPathName(MakeString(baseText.substr(0, baseVolumeLength))))
    throw GSimpleException(kErrorFilesOnDifferentVolumes);

  const Components components = NonEmptyComponents(text.substr(volumeLength));
  const Components baseComponents = NonEmptyComponents(baseText.substr(baseVolumeLength));
  size_t common = 0;
  while (common < components.size() && common < baseComponents.size() &&
         GPathName(MakeString(components[common])) == GPathName(MakeString(baseComponents[common])))
    ++common;

  Components result(baseComponents.size() - common, Units(u".."));
  result.insert(result.end(), components.begin() + static_cast<std::ptrdiff_t>(common), components.end());
  GPathName relative;
  relative.SetPath(MakeString(Join(result, kSeparator)));
  return relative;
}
