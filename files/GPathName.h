#pragma once
// GPathName: the value type for every file and folder location. It keeps the
// location in one internal form, with "/" as separator and Windows drive
// letters ("C:/Users/x") and UNC server names ("//server/share/dir") kept as
// text, normalised at all times ("C:/a/./b/../c/" is kept as "C:/a/c"). Native
// text ("C:\Users\x", "\\?\C:\x") is made and read only at the edge, right
// before an operating-system call. Every operation here works on the text
// alone and never consults the file system.
//
// Character positions and lengths are UTF-16 code units. The Windows rules of
// parsing (volume, root, start of the name, long-path form) live in the base
// PWin32PathNameImp, which reads the text only through GetPath and converts
// only through ToNativeText and FromNativeText.
#include <cstdint>

#include "text/GString.h"

class PWin32PathNameImp {
 public:
  virtual ~PWin32PathNameImp();
  virtual void SetPath(const GString& text) = 0;
  virtual const GString& GetPath() const = 0;
  virtual void ToNativeText(const GString& in, GString& out) const = 0;
  virtual void FromNativeText(const GString& in, GString& out) const = 0;

  // Units of the volume: 2 for "C:", the server part for "//server" (up to,
  // not including, the next "/"), the whole text for a text ending in ":"
  // that holds no "/" ("Disk:"). A text starting with one "/" has none:
  // "/:", "/a:" and "x/a:" are a root-relative and a relative name. The root
  // therefore never reaches past the text.
  int32_t GetVolumeLength() const;
  // 1 when a separator follows the volume ("C:/", "/a", "//srv/"), else 0.
  int32_t HasRootSeparator() const;
  // GetVolumeLength() + HasRootSeparator(): 3 for C:/a, 1 for /a, 6 for
  // //srv/share, 0 for a/b.
  int32_t GetRootLength() const;
  bool HasVolume() const;
  // True for relative names and for root-relative paths such as "/a".
  bool IsRelative() const;
  // Position of the last component, -1 when there is none (empty path, a
  // root, "//server" or a text ending in "/").
  int32_t FindNameStart() const;
  bool IsEmpty() const;

  // The native text (GetNativePath) and the form for file-system calls: from
  // 247 code units on with the prefix "\\?\" or, for UNC paths, "\\?\UNC\".
  // The limit lies below MAX_PATH because creating a directory keeps room for
  // an 8.3 name inside it.
  void GetNativePath(GString& out) const;
  void GetLongNativePath(GString& out) const;

 protected:
  PWin32PathNameImp() = default;
  PWin32PathNameImp(const PWin32PathNameImp&) = default;
  PWin32PathNameImp& operator=(const PWin32PathNameImp&) = default;
};

class GPathName : public PWin32PathNameImp {
 public:
  GPathName();
  // Text already in internal form (no "\"); it is normalised.
  explicit GPathName(const GString& internalText);
  explicit GPathName(const char* internalText);  // ASCII
  // `base` with `relative` appended; throws GSimpleException 40066 when
  // `relative` is not relative.
  GPathName(const GPathName& base, const GPathName& relative);
  // The location of a special folder code (files/GSpecialFolders.h); throws
  // GSimpleException 40010 for a code that is neither set nor computable.
  explicit GPathName(int32_t specialFolder);
  GPathName(const GPathName& other);
  GPathName(GPathName&& other) noexcept;
  GPathName& operator=(const GPathName& other);
  GPathName& operator=(GPathName&& other) noexcept;

  ~GPathName() override;
  // Assigns and normalises.
  void SetPath(const GString& text) override;
  const GString& GetPath() const override;
  // "/" to "\"; empty stays empty.
  void ToNativeText(const GString& in, GString& out) const override;
  // Drops a "\\?\" prefix ("\\?\UNC\srv" becomes "//srv") and turns "\" into
  // "/"; does not normalise.
  void FromNativeText(const GString& in, GString& out) const override;
  virtual const GString& GetText() const;
  virtual void ToPortableText(const GString& in, GString& out) const;
  virtual void FromPortableText(const GString& in, GString& out) const;
  // The colon-separated form ("Disk:dir:file"; an empty component stands for
  // the parent, a ":" in a name for "/").
  virtual void ToColonText(const GString& in, GString& out) const;
  virtual void FromColonText(const GString& in, GString& out) const;
  // Identities on this platform.
  virtual void PortableOut(const GString& in, GString& out) const;
  virtual void PortableIn(const GString& in, GString& out) const;
  // The normalised form of an internal text.
  virtual void NormalizeText(GString& out, const GString& in) const;
  // Assigns without normalising.
  virtual void SetRawPath(const GString& text);

  // The last component in native text; empty when there is none.
  void GetName(GString& out) const;
  // The text after the last "." of the name, unless that dot is the name's
  // first or last unit ("a.tar.gz": "gz"; ".profile" and "file.": empty).
  void GetExtension(GString& out) const;
  // The name without its last "." and what follows, unless the dot is the
  // first unit ("file.": "file"; ".profile" stays).
  void GetBaseName(GString& out) const;
  // C:/a/b: C:/a; C:/a: C:/; /a: /; a: empty; a root: itself.
  GPathName GetParent() const;
  // Components below the root (C:/a/b: 2).
  int32_t GetDepth() const;

  // Case-insensitive, unit by unit through the C library's wide lower-case
  // mapping; no normalisation beyond the stored form.
  bool operator==(const GPathName& other) const;
  bool operator!=(const GPathName& other) const { return !(*this == other); }
  // This path is `ancestor` or lies below it (case-insensitive).
  bool IsSameOrInside(const GPathName& ancestor) const;

  void Clear();
  // Adds a component (or several, separated by "/") in internal form.
  void Append(const GString& name);
  // Throws GSimpleException 40066 when `relative` is not relative.
  void Append(const GPathName& relative);
  // Replaces the last component, or adds the name when there is none.
  void SetName(const GString& nativeName);
  // Replaces or adds the extension of the name; nothing without a name.
  void SetExtension(const GString& extension);
  void SetFromNativePath(const GString& nativeText);
  // The path that leads from `base` to this one ("../../b/c"); empty for
  // equal paths. Both must start at a root ("C:/", "/" or "//server");
  // drive-relative texts ("C:", "C:a") and volume names ("Disk:") throw
  // GSimpleException 40067 like relative ones, paths on different volumes
  // 40033.
  GPathName MakeRelativeTo(const GPathName& base) const;

 private:
  void Normalize();

  GString path;
};
