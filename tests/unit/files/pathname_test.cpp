// GPathName: normalisation, the parsed queries, derived values, native and
// long native forms, comparison, the modifiers, MakeRelativeTo, colon text.
#include "files/GPathName.h"

#include <gtest/gtest.h>

#include <string>

#include "errors/GException.h"

namespace {

std::string U8(const GString& text) { return text.ToUTF8(); }

GString Text(const std::string& utf8) { return GString::FromUTF8(utf8); }

// A path stored exactly as given, without normalising.
GPathName Raw(const std::string& text) {
  GPathName path;
  path.SetRawPath(Text(text));
  return path;
}

std::string Stored(const GPathName& path) { return U8(path.GetPath()); }

// Runs `body` and returns the code of the GException it throws, 0 when it
// throws none.
template <class Body>
uint32_t ThrownCode(Body body) {
  try {
    body();
  } catch (const GException& e) {
    return e.GetErrorCode();
  }
  return 0;
}

TEST(PathNameNormalisation, StoredForm) {
  struct Row {
    const char* in;
    const char* stored;
  };
  const Row rows[] = {
      {"", ""},
      {"C:/a/b/", "C:/a/b"},
      {"C:/", "C:/"},
      {"/", "/"},
      {"C:/a/b. ", "C:/a/b"},
      {"C:/a/name. .", "C:/a/name"},
      {"C:/a/b/../../..", "C:/.."},
      {"C:/a/./b/../c/", "C:/a/c"},
      {"C:/a/.. ", "C:/"},
      {"C:/a /b", "C:/a/b"},
      {"C:/x/ ", "C:/x"},
      {"C:/.hidden", "C:/.hidden"},
      {"/../a", "/../a"},
      {"../../a", "../../a"},
      {"a/b/../../../c", "../c"},
      {"a/...", ""},  // "..." is trimmed to ".." and then removes "a"
      {"a/..", ""},
      {".", ""},
      {"./a", "a"},
      {". ./a", "a"},
      {"a//b", "a//b"},
      {"a//../b", "a//../b"},  // ".." after an empty component stays
      {"a//", "a/"},           // only one trailing empty component goes
      {"//", "//"},
      {"//srv", "//srv"},
      {"//srv/", "//srv/"},
      {"//srv/share/", "//srv/share"},
      {"//srv/share/../x", "//srv/x"},
      {"C:a/../b", "C:b"},
      {"C:/A/../b", "C:/b"},
      {"C:/a/B/../../c", "C:/c"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(Stored(GPathName(row.in)), row.stored) << "input: \"" << row.in << "\"";
    GPathName set;
    set.SetPath(Text(row.in));
    EXPECT_EQ(Stored(set), row.stored) << "SetPath, input: \"" << row.in << "\"";
    GString normalized;
    set.NormalizeText(normalized, Text(row.in));
    EXPECT_EQ(U8(normalized), row.stored) << "NormalizeText, input: \"" << row.in << "\"";
  }
}

TEST(PathNameNormalisation, NonASCIINamesKeepTheirUnits) {
  const GString text = GString::FromUTF16(u"C:/\u00c4rger/\u65e5\u672c. /x");
  EXPECT_EQ(GPathName(text).GetPath().ToStdU16(), u"C:/\u00c4rger/\u65e5\u672c/x");
}

TEST(PathNameNormalisation, RawPathIsNotNormalisedButEveryOtherSetterIs) {
  GPathName path = Raw("C:/a/./b/");
  EXPECT_EQ(Stored(path), "C:/a/./b/");
  path.SetPath(path.GetPath());
  EXPECT_EQ(Stored(path), "C:/a/b");
  EXPECT_EQ(&path.GetText(), &path.GetPath());
}

TEST(PathNameQueries, ParsedForm) {
  struct Row {
    const char* path;
    int32_t volume, rootSeparator, root;
    bool hasVolume, relative;
    int32_t nameStart;
  };
  const Row rows[] = {
      {"", 0, 0, 0, false, true, -1},
      {"a", 0, 0, 0, false, true, 0},
      {"a/b", 0, 0, 0, false, true, 2},
      {"/", 0, 1, 1, false, true, -1},
      {"/a", 0, 1, 1, false, true, 1},
      {"/a/b", 0, 1, 1, false, true, 3},
      {"C:", 2, 0, 2, true, false, -1},
      {"C:a", 2, 0, 2, true, false, 2},
      {"C:/", 2, 1, 3, true, false, -1},
      {"C:/a", 2, 1, 3, true, false, 3},
      {"C:/a/b", 2, 1, 3, true, false, 5},
      {"C:/a/", 2, 1, 3, true, false, -1},
      {"//", 0, 1, 1, true, false, -1},
      {"//srv", 5, 0, 5, true, false, -1},
      {"//srv/", 5, 1, 6, true, false, -1},
      {"//srv/share", 5, 1, 6, true, false, 6},
      {"//srv/share/x", 5, 1, 6, true, false, 12},
      {"Disk:", 5, 0, 5, true, false, -1},
      {"Disk:a", 0, 0, 0, false, true, 5},
      // A colon after a single leading separator, or a final colon in a text
      // with separators, makes no volume: the root stays inside the text.
      {"/:", 0, 1, 1, false, true, 1},
      {"/:x", 0, 1, 1, false, true, 1},
      {"/:/x", 0, 1, 1, false, true, 3},
      {"/a:", 0, 1, 1, false, true, 1},
      {"/dir/name:", 0, 1, 1, false, true, 5},
      {"x/x/a:", 0, 0, 0, false, true, 4},
      {"//a:", 4, 0, 4, true, false, -1},
      {"a:b:c", 2, 0, 2, true, false, 4},
      {":", 0, 0, 0, false, true, -1},
  };
  for (const Row& row : rows) {
    const GPathName path = Raw(row.path);
    EXPECT_EQ(path.GetVolumeLength(), row.volume) << "path: \"" << row.path << "\"";
    EXPECT_EQ(path.HasRootSeparator(), row.rootSeparator) << "path: \"" << row.path << "\"";
    EXPECT_EQ(path.GetRootLength(), row.root) << "path: \"" << row.path << "\"";
    EXPECT_EQ(path.HasVolume(), row.hasVolume) << "path: \"" << row.path << "\"";
    EXPECT_EQ(path.IsRelative(), row.relative) << "path: \"" << row.path << "\"";
    EXPECT_EQ(path.FindNameStart(), row.nameStart) << "path: \"" << row.path << "\"";
    EXPECT_EQ(path.IsEmpty(), row.path[0] == 0) << "path: \"" << row.path << "\"";
  }
}

TEST(PathNameDerived, NameExtensionBaseName) {
  struct Row {
    const char* path;  // stored as given
    const char* name;
    const char* extension;
    const char* baseName;
  };
  const Row rows[] = {
      {"C:/dir/a.tar.gz", "a.tar.gz", "gz", "a.tar"},
      {"C:/dir/.profile", ".profile", "", ".profile"},
      {"C:/dir/file.", "file.", "", "file"},
      {"C:/dir/noext", "noext", "", "noext"},
      {"C:/dir/", "", "", ""},
      {"C:/", "", "", ""},
      {"C:", "", "", ""},
      {"", "", "", ""},
      {"/", "", "", ""},
      {"//srv", "", "", ""},
      {"//srv/share", "share", "", "share"},
      {"a.b", "a.b", "b", "a"},
      {"C:x.txt", "x.txt", "txt", "x"},
      {"/..", "..", "", "."},
  };
  for (const Row& row : rows) {
    const GPathName path = Raw(row.path);
    GString name, extension, baseName;
    path.GetName(name);
    path.GetExtension(extension);
    path.GetBaseName(baseName);
    EXPECT_EQ(U8(name), row.name) << "path: \"" << row.path << "\"";
    EXPECT_EQ(U8(extension), row.extension) << "path: \"" << row.path << "\"";
    EXPECT_EQ(U8(baseName), row.baseName) << "path: \"" << row.path << "\"";
  }
}

TEST(PathNameDerived, ParentAndDepth) {
  struct Row {
    const char* path;  // normalised on construction
    const char* parent;
    int32_t depth;
  };
  const Row rows[] = {
      {"C:/a/b", "C:/a", 2},
      {"C:/a", "C:/", 1},
      {"C:/", "C:/", 0},
      {"C:", "C:", 0},
      {"C:a", "C:", 1},
      {"C:/..", "C:/", 1},
      {"/a/b", "/a", 2},
      {"/a", "/", 1},
      {"/", "/", 0},
      {"a", "", 1},
      {"a/b", "a", 2},
      {"../..", "..", 2},
      {"a//b", "a", 2},
      {"//srv/share/x", "//srv/share", 2},
      {"//srv/share", "//srv/", 1},
      {"//srv", "//srv", 0},
      {"", "", 0},
      // "a//" is stored as "a/", which has no name; the depth counts from a
      // normalised copy again, "a".
      {"a//", "a/", 1},
      // "//" stays "//" and has no name to remove.
      {"//", "//", 0},
      // Colons in names: the name and the parent agree with the depth.
      {"/:", "/", 1},
      {"/a:", "/", 1},
      {"/dir/name:", "/dir", 2},
      {"x/x/a:", "x/x", 3},
      {"/c:/ ", "/", 1},  // stored as "/c:"
      {"a:b:c", "a:b", 2},
  };
  for (const Row& row : rows) {
    const GPathName path(row.path);
    EXPECT_EQ(Stored(path.GetParent()), row.parent) << "path: \"" << row.path << "\"";
    EXPECT_EQ(path.GetDepth(), row.depth) << "path: \"" << row.path << "\"";
  }
}

TEST(PathNameDerived, ParentOfATextEndingInASeparatorIsACopy) {
  const GPathName path = Raw("C:/dir/");
  EXPECT_EQ(Stored(path.GetParent()), "C:/dir/");
  EXPECT_EQ(path.GetDepth(), 1);  // counted from the normalised C:/dir
  EXPECT_EQ(Stored(GPathName("C:/dir/").GetParent()), "C:/");
}

TEST(PathNameNative, ToAndFromNativeText) {
  struct Row {
    const char* native;
    const char* internal;  // FromNativeText
  };
  const Row rows[] = {
      {"", ""},
      {"C:\\a\\b", "C:/a/b"},
      {"\\\\?\\C:\\x", "C:/x"},
      {"\\\\?\\UNC\\srv\\sh\\x", "//srv/sh/x"},
      {"\\\\srv\\share", "//srv/share"},
      {"\\\\?\\", ""},
      {"\\\\?\\UNC", "UNC"},
      {"\\\\.\\pipe\\x", "//./pipe/x"},
      {"rel\\a.txt", "rel/a.txt"},
      {"C:/mixed\\seps", "C:/mixed/seps"},
  };
  const GPathName any;
  for (const Row& row : rows) {
    GString internal;
    any.FromNativeText(Text(row.native), internal);
    EXPECT_EQ(U8(internal), row.internal) << "native: \"" << row.native << "\"";
  }

  GString native;
  any.ToNativeText(Text("C:/a/b/"), native);
  EXPECT_EQ(U8(native), "C:\\a\\b\\");
  any.ToNativeText(GString(), native);
  EXPECT_TRUE(native.IsEmpty());
  GPathName("//srv/share/x").GetNativePath(native);
  EXPECT_EQ(U8(native), "\\\\srv\\share\\x");
}

TEST(PathNameNative, SetFromNativePathNormalises) {
  GPathName path;
  path.SetFromNativePath(Text("\\\\?\\C:\\a\\..\\b\\c.\\"));
  EXPECT_EQ(Stored(path), "C:/b/c");
  path.SetFromNativePath(Text("\\\\?\\UNC\\srv\\share\\"));
  EXPECT_EQ(Stored(path), "//srv/share");
}

TEST(PathNameNative, LongNativeForm) {
  struct Row {
    const char* name;
    std::string internal;
    std::string longNative;
  };
  // Drive paths of exactly 246 and 247 units, UNC paths of 246, 247 and 300.
  const std::string drive246 = "C:/" + std::string(243, 'a');
  const std::string drive247 = "C:/" + std::string(100, 'b') + "/" + std::string(143, 'c');
  const std::string unc246 = "//server/share/" + std::string(231, 'd');
  const std::string unc247 = "//server/share/" + std::string(232, 'e');
  const std::string unc300 = "//server/share/" + std::string(150, 'f') + "/" + std::string(134, 'g');
  auto native = [](std::string text) {
    for (char& c : text)
      if (c == '/')
        c = '\\';
    return text;
  };
  const Row rows[] = {
      {"short", "C:/x", "C:\\x"},
      {"drive, 246 units", drive246, native(drive246)},
      {"drive, 247 units", drive247, "\\\\?\\" + native(drive247)},
      {"unc, 246 units", unc246, native(unc246)},
      {"unc, 247 units", unc247, "\\\\?\\UNC" + native(unc247).substr(1)},
      {"unc, 300 units", unc300, "\\\\?\\UNC\\server\\share\\" + native(unc300.substr(15))},
      {"empty", "", ""},
  };
  ASSERT_EQ(drive246.size(), 246u);
  ASSERT_EQ(drive247.size(), 247u);
  ASSERT_EQ(unc246.size(), 246u);
  ASSERT_EQ(unc247.size(), 247u);
  ASSERT_EQ(unc300.size(), 300u);
  for (const Row& row : rows) {
    const GPathName path(Text(row.internal));
    ASSERT_EQ(Stored(path), row.internal) << "row: " << row.name;
    GString out;
    path.GetLongNativePath(out);
    EXPECT_EQ(U8(out), row.longNative) << "row: " << row.name;
  }
  // The long form of a long native path reads back as the same path.
  GString out;
  GPathName(Text(unc300)).GetLongNativePath(out);
  GPathName back;
  back.SetFromNativePath(out);
  EXPECT_EQ(Stored(back), unc300);
}

TEST(PathNameCompare, EqualityIsCaseInsensitivePerUnit) {
  struct Row {
    const char* a;
    const char* b;
    bool equal;
  };
  const Row rows[] = {
      {"C:/Data", "c:/data", true},
      {"C:/A.TXT", "c:/a.txt", true},
      {"//SRV/Share", "//srv/share", true},
      {"", "", true},
      {"C:/a/", "C:/a", true},  // both normalise to C:/a
      {"C:/Data", "C:/Data2", false},
      {"C:/a", "D:/a", false},
      {"C:/[", "C:/{", false},  // not letters: no case to fold
      {"C:/@", "C:/`", false},
      {"C:/a", "", false},
  };
  for (const Row& row : rows) {
    const GPathName a(row.a), b(row.b);
    EXPECT_EQ(a == b, row.equal) << "\"" << row.a << "\" == \"" << row.b << "\"";
    EXPECT_EQ(b == a, row.equal) << "\"" << row.b << "\" == \"" << row.a << "\"";
    EXPECT_EQ(a != b, !row.equal) << "\"" << row.a << "\" != \"" << row.b << "\"";
  }
  // Only the stored form counts.
  EXPECT_FALSE(Raw("C:/a/") == GPathName("C:/a"));
}

TEST(PathNameCompare, IsSameOrInside) {
  struct Row {
    const char* path;
    GPathName ancestor;
    bool inside;
  };
  const Row rows[] = {
      {"C:/Data/x", GPathName("c:/data/"), true},
      {"//srv/share", GPathName("//srv/"), true},  // an ancestor ending in "/"
      {"C:/Data/x", GPathName("C:/Dat"), false},
      {"C:/Datax", GPathName("C:/Data"), false},
      {"C:/Data", GPathName("C:/DATA"), true},
      {"C:/Data/x/y", GPathName("C:/data/X"), true},
      {"C:/Data/x", GPathName("C:/"), true},
      {"C:/", GPathName("C:/Data"), false},
      {"C:/a/b", GPathName("C:/a/b/c"), false},
      {"/a/b", GPathName("/"), true},
      {"//srv/share/x", GPathName("//SRV/share"), true},
      {"//srv/share2", GPathName("//srv/share"), false},
      {"C:/a", GPathName(), false},
      {"", GPathName(), true},
      {"D:/Data/x", GPathName("C:/Data"), false},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(GPathName(row.path).IsSameOrInside(row.ancestor), row.inside)
        << "path: \"" << row.path << "\", ancestor: \"" << Stored(row.ancestor) << "\"";
  }
}

TEST(PathNameModify, AppendText) {
  struct Row {
    const char* path;
    const char* name;
    const char* result;
  };
  const Row rows[] = {
      {"C:/a", "b", "C:/a/b"},
      {"C:/", "b", "C:/b"},
      {"/", "b", "/b"},
      {"C:/a", "b/c/", "C:/a/b/c"},
      {"C:/a", "../b", "C:/b"},
      {"C:/a", "", "C:/a"},
      {"", "b/./c", "b/c"},
      {"", "", ""},
      {"//srv", "share", "//srv/share"},
  };
  for (const Row& row : rows) {
    GPathName path(row.path);
    path.Append(Text(row.name));
    EXPECT_EQ(Stored(path), row.result) << "\"" << row.path << "\" + \"" << row.name << "\"";
  }
}

TEST(PathNameModify, AppendPathNeedsARelativePath) {
  GPathName path("C:/a");
  path.Append(GPathName("b/c"));
  EXPECT_EQ(Stored(path), "C:/a/b/c");
  // A root-relative path counts as relative; its separator stays.
  path.Append(GPathName("/d"));
  EXPECT_EQ(Stored(path), "C:/a/b/c//d");

  for (const char* absolute : {"C:/x", "C:", "//srv/x", "//"}) {
    GPathName target("C:/a");
    EXPECT_EQ(ThrownCode([&] { target.Append(GPathName(absolute)); }), 40066u) << "appended: " << absolute;
    EXPECT_EQ(Stored(target), "C:/a") << "appended: " << absolute;
    EXPECT_EQ(ThrownCode([&] { GPathName joined(GPathName("C:/a"), GPathName(absolute)); }), 40066u)
        << "constructed with: " << absolute;
  }
  EXPECT_EQ(Stored(GPathName(GPathName("C:/a"), GPathName("b"))), "C:/a/b");

  GPathName self("a/b");
  self.Append(self);
  EXPECT_EQ(Stored(self), "a/b/a/b");

  try {
    GPathName("C:/a").Append(GPathName("D:/b"));
    FAIL() << "no exception";
  } catch (const GSimpleException& e) {
    EXPECT_EQ(e.GetErrorCode(), 40066u);
  }
}

TEST(PathNameModify, SetName) {
  struct Row {
    const char* path;
    const char* nativeName;
    const char* result;
  };
  const Row rows[] = {
      {"C:/a/b", "c.txt", "C:/a/c.txt"},
      {"C:/a", "x", "C:/x"},
      {"C:/", "x", "C:/x"},
      {"C:", "x", "C:/x"},
      {"C:a", "x", "C:x"},
      {":a", "x", ":x"},  // a name right after a colon keeps the colon
      {"a:b:c", "x", "a:b:x"},
      {"/a", "x", "/x"},
      {"/", "x", "/x"},
      {"a", "x", "x"},
      {"a/b", "x", "a/x"},
      {"", "x", "x"},
      {"", "x. ", "x"},
      {"//srv/share", "other", "//srv/other"},
      {"//srv", "share", "//srv/share"},
      {"C:/a/b", "sub\\x", "C:/a/sub/x"},
      {"C:/a/b", "x. ", "C:/a/x"},
  };
  for (const Row& row : rows) {
    GPathName path(row.path);
    path.SetName(Text(row.nativeName));
    EXPECT_EQ(Stored(path), row.result) << "\"" << row.path << "\" name \"" << row.nativeName << "\"";
  }
}

TEST(PathNameModify, SetExtension) {
  struct Row {
    GPathName path;
    const char* extension;
    const char* result;
  };
  const Row rows[] = {
      {GPathName("C:/a/file.txt"), "pdf", "C:/a/file.pdf"},
      {GPathName("C:/a/file"), "pdf", "C:/a/file.pdf"},
      {GPathName("C:/a/a.tar.gz"), "zip", "C:/a/a.tar.zip"},
      {GPathName("C:/a/.profile"), "bak", "C:/a/.profile.bak"},
      {Raw("C:/a/file."), "pdf", "C:/a/file.pdf"},
      {GPathName("C:/a/file.txt"), "", "C:/a/file"},
      {GPathName("file"), "txt", "file.txt"},
      {GPathName("C:/"), "pdf", "C:/"},
      {GPathName(), "pdf", ""},
  };
  for (const Row& row : rows) {
    GPathName path = row.path;
    path.SetExtension(Text(row.extension));
    EXPECT_EQ(Stored(path), row.result) << "\"" << Stored(row.path) << "\" extension \"" << row.extension << "\"";
  }
}

TEST(PathNameModify, ClearCopyAndAssign) {
  GPathName original("C:/a/b");
  GPathName copy(original);
  copy.SetName(Text("c"));
  EXPECT_EQ(Stored(original), "C:/a/b");
  EXPECT_EQ(Stored(copy), "C:/a/c");
  copy = original;
  EXPECT_EQ(Stored(copy), "C:/a/b");
  original.Clear();
  EXPECT_TRUE(original.IsEmpty());
  EXPECT_EQ(Stored(copy), "C:/a/b");
  GPathName moved(std::move(copy));
  EXPECT_EQ(Stored(moved), "C:/a/b");
}

TEST(PathNameRelative, MakeRelativeTo) {
  struct Row {
    const char* path;
    const char* base;
    const char* relative;
  };
  const Row rows[] = {
      {"C:/a/b/c", "C:/a/x/y", "../../b/c"},
      {"C:/a/b", "C:/a/b", ""},
      {"C:/A/b", "c:/a", "b"},
      {"C:/a", "C:/a/b/c", "../.."},
      {"C:/", "C:/a", ".."},
      {"C:/a/b", "C:/", "a/b"},
      {"c:/x", "C:/y", "../x"},
      {"//srv/share/x", "//SRV/share", "x"},
      {"/a/b", "/a", "b"},
      {"/a/b", "/c", "../a/b"},
      {"/:", "/", ":"},
      {"/a:/b", "/a:", "b"},
  };
  for (const Row& row : rows) {
    GPathName relative;
    EXPECT_EQ(ThrownCode([&] { relative = GPathName(row.path).MakeRelativeTo(GPathName(row.base)); }), 0u)
        << "path: \"" << row.path << "\", base: \"" << row.base << "\"";
    EXPECT_EQ(Stored(relative), row.relative) << "path: \"" << row.path << "\", base: \"" << row.base << "\"";
    // The result leads back: base + relative is the path again.
    if (!relative.IsEmpty()) {
      EXPECT_TRUE(GPathName(GPathName(row.base), relative) == GPathName(row.path))
          << "path: \"" << row.path << "\", base: \"" << row.base << "\"";
    }
  }
}

// Texts whose root once reached past their end: every operation has a
// defined result and none throws.
TEST(PathNameColonNames, EveryOperationIsDefined) {
  struct Row {
    const char* text;  // given to the constructor
    const char* stored;
    const char* name;
    const char* parent;
  };
  const Row rows[] = {
      {"/:", "/:", ":", "/"},
      {"/a:", "/a:", "a:", "/"},
      {"/c:/ ", "/c:", "c:", "/"},
      {"/c:/x/..", "/c:", "c:", "/"},
      {"/dir/name:", "/dir/name:", "name:", "/dir"},
      {"x/x/a:", "x/x/a:", "a:", "x/x"},
      {"/:/..", "/", "", "/"},
  };
  for (const Row& row : rows) {
    uint32_t thrown = 1;
    try {
      GPathName path(row.text);
      EXPECT_EQ(Stored(path), row.stored) << "text: \"" << row.text << "\"";
      GString name, extension, baseName, native, longNative, colon;
      path.GetName(name);
      path.GetExtension(extension);
      path.GetBaseName(baseName);
      path.GetNativePath(native);
      path.GetLongNativePath(longNative);
      path.ToColonText(path.GetPath(), colon);
      EXPECT_EQ(U8(name), row.name) << "text: \"" << row.text << "\"";
      EXPECT_EQ(Stored(path.GetParent()), row.parent) << "text: \"" << row.text << "\"";
      path.SetName(GString("other"));
      path.SetExtension(GString("e"));
      path.Append(GString("x:"));
      path.GetDepth();
      thrown = 0;
    } catch (...) {
    }
    EXPECT_EQ(thrown, 0u) << "text: \"" << row.text << "\"";
  }
}

TEST(PathNameColonNames, BuiltByAppendAndSetName) {
  GPathName appended("/");
  appended.Append(GString("x:"));
  EXPECT_EQ(Stored(appended), "/x:");
  EXPECT_EQ(Stored(appended.GetParent()), "/");

  GPathName renamed("/dir/file");
  renamed.SetName(GString("name:"));
  EXPECT_EQ(Stored(renamed), "/dir/name:");
  GString name;
  renamed.GetName(name);
  EXPECT_EQ(U8(name), "name:");
  EXPECT_EQ(renamed.GetDepth(), 2);
}

TEST(PathNameRelative, MakeRelativeToFailures) {
  struct Row {
    const char* path;
    const char* base;
    uint32_t code;
  };
  const Row rows[] = {
      {"C:/a/b/c", "D:/a", 40033},
      {"C:/a", "/a", 40033},
      {"//srv1/x", "//srv2/x", 40033},
      {"C:/a/b/c", "a/b", 40067},
      {"a", "C:/", 40067},
      {"", "C:/", 40067},
      {"C:/a", "", 40067},
      // Drive-relative forms and volume names depend on a current folder:
      // they are not starting points, on either side.
      {"C:", "C:/", 40067},
      {"C:/", "C:", 40067},
      {"C:a", "C:/a", 40067},
      {"C:/a", "C:a", 40067},
      {"Disk:", "Disk:", 40067},
      {"x/x/a:", "C:/", 40067},
      {"/:", "C:/", 40033},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(ThrownCode([&] { GPathName(row.path).MakeRelativeTo(GPathName(row.base)); }), row.code)
        << "path: \"" << row.path << "\", base: \"" << row.base << "\"";
  }
}

TEST(PathNameColonText, ToColonText) {
  struct Row {
    const char* internal;
    const char* colon;
  };
  const Row rows[] = {
      {"", ""},
      {"a", "a"},
      {"a/b", ":a:b"},
      {"..", "::"},
      {"../a", "::a"},
      {"a/..", ":a::"},
      {"/", "/:"},
      {"/a/b", "/:a:b"},
      {"/Volumes/Disk/a/b", "/Volumes/Disk:a:b"},
      {"/Volumes/Disk", "/Volumes/Disk:"},
      {"/Volumes", "/:Volumes"},
      {"x/a:b", ":x:a/b"},
  };
  const GPathName any;
  for (const Row& row : rows) {
    GString colon;
    any.ToColonText(Text(row.internal), colon);
    EXPECT_EQ(U8(colon), row.colon) << "internal: \"" << row.internal << "\"";
  }
}

TEST(PathNameColonText, FromColonText) {
  struct Row {
    const char* colon;
    const char* internal;
  };
  const Row rows[] = {
      {"", ""},
      {"a", "a"},
      {":a:b", "a/b"},
      {"Disk:a:b", "Disk/a/b"},
      {"Disk:", "Disk/"},
      {"Disk:a:", "Disk/a"},
      {"Disk:a::b", "Disk/a/../b"},
      {"::a", "../a"},
      {"::", ".."},
      {":", ""},
      {"/:a:b", "/a/b"},
      {"/:", "/"},
      {"/Volumes/Disk:a", "/Volumes/Disk/a"},
      {":x:a/b", "x/a:b"},
  };
  const GPathName any;
  for (const Row& row : rows) {
    GString internal;
    any.FromColonText(Text(row.colon), internal);
    EXPECT_EQ(U8(internal), row.internal) << "colon: \"" << row.colon << "\"";
  }
}

TEST(PathNameColonText, RoundTrip) {
  const GPathName any;
  for (const char* internal : {"a", "a/b", "..", "../a", "a/..", "/", "/a/b", "/Volumes/Disk/a", "x/a:b"}) {
    GString colon, back;
    any.ToColonText(Text(internal), colon);
    any.FromColonText(colon, back);
    EXPECT_EQ(U8(back), internal) << "internal: \"" << internal << "\", colon: \"" << U8(colon) << "\"";
  }
}

TEST(PathNamePortable, IdentityOnThisPlatform) {
  const GPathName any;
  for (const char* text : {"", "C:/a/b", "x\\y:z"}) {
    GString out;
    any.ToPortableText(Text(text), out);
    EXPECT_EQ(U8(out), text);
    any.FromPortableText(Text(text), out);
    EXPECT_EQ(U8(out), text);
  }
}

// The slots are reached through the base, as the platform code uses them.
TEST(PathNameSlots, BaseCallsTheValueTypesOperations) {
  GPathName path;
  PWin32PathNameImp& imp = path;
  imp.SetPath(Text("C:/a/../b/"));
  EXPECT_EQ(U8(imp.GetPath()), "C:/b");
  GString native;
  imp.ToNativeText(imp.GetPath(), native);
  EXPECT_EQ(U8(native), "C:\\b");
  GString internal;
  imp.FromNativeText(Text("\\\\?\\D:\\x"), internal);
  EXPECT_EQ(U8(internal), "D:/x");
  EXPECT_EQ(imp.GetRootLength(), 3);
}

}  // namespace
