#include "errors/GLocalizedText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/unit/errors/ErrorsTestSupport.h"
#include "text/GStringTables.h"

using errorstest::Literal;
using errorstest::Resolve;

namespace {

// Identifiers of this test's own texts, far from every registered table.
constexpr uint32_t kGreeting = 98000001;   // enUS "Hello %1", frFR "Bonjour %1"
constexpr uint32_t kDisk = 98000002;       // enUS "disk" only
constexpr uint32_t kWorld = 98000003;      // enUS "world", frFR "monde"
constexpr uint32_t kPlain = 98000004;      // enUS "plain"
constexpr uint32_t kMissing = 98000099;    // nowhere

const GStringTableRow kEnglishRows[] = {
    {kGreeting, "Hello %1"},
    {kDisk, "disk"},
    {kWorld, "world"},
    {kPlain, "plain"},
};
const GStringTableRow kFrenchRows[] = {
    {kGreeting, "Bonjour %1"},
    {kWorld, "monde"},
};

const GBuffer& English() {
  static const GBuffer code("enUS");
  return code;
}
const GBuffer& French() {
  static const GBuffer code("frFR");
  return code;
}

class LocalizedTextTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    errorstest::StartErrorsOnce();
    RegisterStringTable("enUS", "WinAnsiEncoding", kEnglishRows, 4, false);
    RegisterStringTable("frFR", "WinAnsiEncoding", kFrenchRows, 2, false);
  }
  void TearDown() override { SetCurrentLanguage(English()); }

  static void UseFrench() { ASSERT_TRUE(SetCurrentLanguage(French())); }
};

TEST_F(LocalizedTextTest, EmptyOnlyWithoutIdentifierAndText) {
  EXPECT_TRUE(GLocalizedText().IsEmpty());
  EXPECT_TRUE(GLocalizedText(GString()).IsEmpty());
  EXPECT_TRUE(GLocalizedText().AddIntArgument(3).IsEmpty()) << "arguments alone do not make a text";
  EXPECT_FALSE(GLocalizedText(kPlain).IsEmpty());
  EXPECT_FALSE(Literal("x").IsEmpty());
  EXPECT_EQ(Resolve(GLocalizedText()), "");
}

TEST_F(LocalizedTextTest, EveryArgumentKind) {
  GLocalizedText nested(kGreeting);
  nested.AddStringIDArgument(kWorld);
  GLocalizedText value = Literal("%1|%2|%3|%4|%5|%6");
  value.AddStringIDArgument(kDisk)
      .AddIntArgument(-42)
      .AddTextArgument(GString::FromUTF8("t\xC3\xA9xt"))
      .AddPathArgument(GString("C:/Program Files/a b.txt"))
      .AddNestedArgument(nested)
      .AddLengthArgument(2.5);
  EXPECT_EQ(value.GetArgumentCount(), 6);
  EXPECT_EQ(Resolve(value), "disk|-42|t\xC3\xA9xt|C:/Program Files/a b.txt|Hello world|2.5 pt");
}

TEST_F(LocalizedTextTest, AddArgumentOverloadsPickTheKindOfTheirType) {
  GLocalizedText value = Literal("%1 %2 %3 %4");
  value.AddArgument(INT32_MIN).AddArgument(GString("s")).AddArgument("c").AddArgument(GLocalizedText(kPlain));
  EXPECT_EQ(Resolve(value), "-2147483648 s c plain");
}

TEST_F(LocalizedTextTest, DefaultLengthTextIsPointsWithFourDecimals) {
  struct Row {
    double points;
    const char* text;
  } rows[] = {{72.0, "72 pt"}, {1.23456, "1.2346 pt"}, {0.5, "0.5 pt"}, {-3.25, "-3.25 pt"}, {0.00004, "0 pt"}};
  for (const Row& row : rows) {
    GLocalizedText value = Literal("%1");
    value.AddLengthArgument(row.points);
    EXPECT_EQ(Resolve(value), row.text) << "points: " << row.points;
  }
}

GString Millimetres(double points) { return GString::FromReal(points * 25.4 / 72.0, 4) + GString(" mm"); }

TEST_F(LocalizedTextTest, LengthTextFormatterCanBeReplacedAndRestored) {
  GLocalizedText value = Literal("width %1");
  value.AddLengthArgument(7.0866141732);

  GLengthTextFormatter previous = SetLengthTextFormatter(&Millimetres);
  EXPECT_EQ(Resolve(value), "width 2.5 mm");
  EXPECT_EQ(SetLengthTextFormatter(nullptr), &Millimetres);
  EXPECT_EQ(Resolve(value), "width 7.0866 pt") << "null restores the default";
  SetLengthTextFormatter(previous);
}

TEST_F(LocalizedTextTest, MissingIdentifierFailsButMissingIdentifierArgumentIsEmpty) {
  GString out = GString("stale");
  EXPECT_FALSE(ResolveTextInLanguage(GLocalizedText(kMissing), English(), out));
  EXPECT_TRUE(out.IsEmpty());
  EXPECT_EQ(Resolve(GLocalizedText(kMissing)), "") << "unknown codes resolve to an empty text";

  GLocalizedText value(kGreeting);
  value.AddStringIDArgument(kMissing);
  ASSERT_TRUE(ResolveTextInLanguage(value, English(), out));
  EXPECT_EQ(out.ToUTF8(), "Hello ");
}

TEST_F(LocalizedTextTest, FailingNestedValueFailsTheWhole) {
  GLocalizedText value = Literal("before %1 after");
  value.AddNestedArgument(GLocalizedText(kMissing));
  GString out;
  EXPECT_FALSE(ResolveTextInLanguage(value, English(), out));
  EXPECT_EQ(Resolve(value), "");

  GLocalizedText deeper = Literal("[%1]");
  deeper.AddNestedArgument(value);
  EXPECT_FALSE(ResolveTextInLanguage(deeper, English(), out)) << "a failure two levels down fails too";
}

TEST_F(LocalizedTextTest, CurrentLanguageFirstThenEnglishAsAWhole) {
  GLocalizedText bothFrench(kGreeting);
  bothFrench.AddNestedArgument(GLocalizedText(kWorld));
  GLocalizedText nestedEnglishOnly(kGreeting);
  nestedEnglishOnly.AddNestedArgument(GLocalizedText(kDisk));
  GLocalizedText idArgumentEnglishOnly(kGreeting);
  idArgumentEnglishOnly.AddStringIDArgument(kDisk);

  UseFrench();
  EXPECT_EQ(Resolve(bothFrench), "Bonjour monde");
  EXPECT_EQ(Resolve(nestedEnglishOnly), "Hello disk") << "a nested value without French text makes all English";
  EXPECT_EQ(Resolve(idArgumentEnglishOnly), "Bonjour ") << "a missing identifier argument is only empty";
  EXPECT_EQ(Resolve(GLocalizedText(kPlain)), "plain");
  EXPECT_EQ(Resolve(GLocalizedText(kMissing)), "");
}

TEST_F(LocalizedTextTest, AppendRules) {
  struct Row {
    const char* name;
    GLocalizedText a;
    GLocalizedText b;
    bool joined;  // became the "%1%2" pair
    const char* text;
  };
  std::vector<Row> rows = {
      {"empty + empty", GLocalizedText(), GLocalizedText(), false, ""},
      {"empty + b", GLocalizedText(), GLocalizedText(kPlain), false, "plain"},
      {"a + empty", Literal("a"), GLocalizedText(), false, "a"},
      {"a + b", Literal("a"), GLocalizedText(kPlain), true, "aplain"},
      {"percent signs inside stay", Literal("50%"), Literal("1 left %1"), true, "50%1 left %1"},
  };
  for (Row& row : rows) {
    GLocalizedText a = row.a;
    a.Append(row.b);
    EXPECT_EQ(Resolve(a), row.text) << row.name;
    if (row.joined) {
      EXPECT_EQ(a.GetID(), 0u) << row.name;
      EXPECT_EQ(a.GetText().ToUTF8(), "%1%2") << row.name;
      EXPECT_EQ(a.GetArgumentCount(), 2) << row.name;
    } else {
      const GLocalizedText& expected = row.a.IsEmpty() ? row.b : row.a;
      EXPECT_EQ(a.GetID(), expected.GetID()) << row.name;
      EXPECT_EQ(a.GetArgumentCount(), expected.GetArgumentCount()) << row.name;
    }
  }

  GLocalizedText self = Literal("ab");
  self.Append(self);
  EXPECT_EQ(Resolve(self), "abab");
}

TEST_F(LocalizedTextTest, AppendedPartsResolveInTheSameLanguage) {
  GLocalizedText greeting(kGreeting);
  greeting.AddStringIDArgument(kWorld);
  GLocalizedText english = GLocalizedText(kGreeting);
  english.AddStringIDArgument(kWorld);
  english.Append(Literal(": ")).Append(GLocalizedText(kDisk));

  UseFrench();
  EXPECT_EQ(Resolve(english), "Hello world: disk") << "one part without French makes the whole English";
  greeting.Append(Literal("!"));
  EXPECT_EQ(Resolve(greeting), "Bonjour monde!");
}

TEST_F(LocalizedTextTest, CopiesAreIndependent) {
  GLocalizedText original = Literal("%1 %2");
  original.AddNestedArgument(Literal("x"));
  GLocalizedText copy = original;
  copy.AddTextArgument(GString("y"));
  EXPECT_EQ(original.GetArgumentCount(), 1);
  EXPECT_EQ(Resolve(original), "x %2");
  EXPECT_EQ(Resolve(copy), "x y");

  GLocalizedText assigned;
  assigned = copy;
  copy = GLocalizedText();
  EXPECT_EQ(Resolve(assigned), "x y");
}

}  // namespace
