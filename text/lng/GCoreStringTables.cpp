#include "text/lng/GCoreStringTables.h"

#include "text/GStringTables.h"

namespace {

constexpr uint32_t kFollowing = 0xFFFFFFFFu;

const GStringTableRow kUnitNameRows[] = {
    {kUnitNamePluralBase + 0, "Points"},
    {kFollowing, "Picas"},
    {kFollowing, "Inches"},
    {kFollowing, "Centimeters"},
    {kFollowing, "Millimeters"},
    {kFollowing, "Meters"},
    {kFollowing, "Feet"},
    {kUnitNamePluralBase + 25, "Pixels per inch"},
    {kUnitNameSingularBase + 0, "Point"},
    {kFollowing, "Pica"},
    {kFollowing, "Inch"},
    {kFollowing, "Centimeter"},
    {kFollowing, "Millimeter"},
    {kFollowing, "Meter"},
    {kFollowing, "Foot"},
    {kUnitNameSingularBase + 25, "Pixel per inch"},
    {kUnitNameAbbreviationBase + 0, "pt"},
    {kFollowing, "p"},
    {kFollowing, "in"},
    {kFollowing, "cm"},
    {kFollowing, "mm"},
    {kFollowing, "m"},
    {kFollowing, "ft"},
    {kUnitNameAbbreviationBase + 25, "ppi"},
};

const GStringTableRow kDateRows[] = {
    {kMonthNameBase, "January"},
    {kFollowing, "February"},
    {kFollowing, "March"},
    {kFollowing, "April"},
    {kFollowing, "May"},
    {kFollowing, "June"},
    {kFollowing, "July"},
    {kFollowing, "August"},
    {kFollowing, "September"},
    {kFollowing, "October"},
    {kFollowing, "November"},
    {kFollowing, "December"},
    {kDatePattern, "%2 %1, %3"},
    {kTimePattern, "%3:%2:%1"},
};

template <size_t N>
void Register(const GStringTableRow (&rows)[N]) {
  RegisterStringTable("enUS", "WinAnsiEncoding", rows, static_cast<int32_t>(N), false);
}

}  // namespace

void GRegisterCoreStringTables() {
  Register(kUnitNameRows);
  Register(kDateRows);
}
