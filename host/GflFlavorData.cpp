/*
 * Holds the product's names and version numbers, formats version texts from them and publishes
 * them as strings the framework can look up by number. Construction and a change of product code
 * both go through Publish, which writes the whole set again. InstallFlavorData owns one object in
 * gInstalled: replacing it deletes the earlier one, whose destructor dumps strings, while a static
 * object deletes the last one at unload with the dump switched off.
 */
#include "host/GflFlavorData.h"

#include <tuple>

#include "files/GPathName.h"
#include "files/GSpecialFolders.h"
#include "text/GEncoding.h"
#include "text/GStringTables.h"
#include "text/lng/GStringDump.h"

namespace {

// Never deleted by the plug-in itself; see the header.
GflFlavorData* gInstalled = nullptr;
// Set while the library is being unloaded.
bool gUnloading = false;

// The identity lives until the library is unloaded, and then its memory must
// go with it: a host that loads and unloads the plug-in again and again
// would otherwise keep every identity's strings, and with them the block
// allocator's chunks they sit in. The framework has stopped by then, so the
// dump that a replaced identity runs is not run here.
struct ReleaseAtUnload {
  ~ReleaseAtUnload() {
    // Must be set before the delete, because the identity's destructor reads it to decide on the
    // dump.
    gUnloading = true;
    delete gInstalled;
    gInstalled = nullptr;
  }
} gReleaseAtUnload;

void PublishString(uint32_t id, const GString& text) {
  // Published texts replace earlier ones: a new identity or product code
  // must show, which a built-in registration would refuse.
  SetStringInLanguage(GBuffer::Literal("enUS"), id, text, GetWinAnsiEncoding());
}

bool IsLater(const GDateTime& a, const GDateTime& b) {
  // Tuples compare from the year down, so 2 March beats 28 February of the same year whatever the
  // day; equal dates give false.
  return std::tie(a.year, a.month, a.day, a.hour, a.minute, a.second) >
         std::tie(b.year, b.month, b.day, b.hour, b.minute, b.second);
}

}  // namespace

GflFlavorData::GflFlavorData(const GString& longName, const GString& shortName, const GString& productName,
                             const GString& bundleIdentifier, const GString& productCode, int32_t majorVersion,
                             int32_t minorVersion, int32_t releaseStage, int32_t stageNumber, int32_t buildNumber,
                             const GString& extraText, int32_t extraNumber)
    : longName_(longName),
      shortName_(shortName),
      productName_(productName),
      bundleIdentifier_(bundleIdentifier),
      productCode_(productCode),
      majorVersion_(majorVersion),
      minorVersion_(minorVersion),
      releaseStage_(releaseStage),
      stageNumber_(stageNumber),
      buildNumber_(buildNumber),
      extraText_(extraText),
      extraNumber_(extraNumber) {
  // Runs in the body, once every field is set, since Publish reads them and formats the version
  // text.
  Publish();
}

GflFlavorData::~GflFlavorData() {
  if (!gUnloading)
    DumpStringsFromRun(longName_);
}

int32_t GflFlavorData::GetMajorVersion() const { return majorVersion_; }
int32_t GflFlavorData::GetMinorVersion() const { return minorVersion_; }
int32_t GflFlavorData::GetReleaseStage() const { return releaseStage_; }
int32_t GflFlavorData::GetBuildNumber() const { return buildNumber_; }
int32_t GflFlavorData::GetStageNumber() const { return stageNumber_; }

GString GflFlavorData::GetBuildDateText() const { return GString(__DATE__ " " __TIME__); }

GDateTime GflFlavorData::GetFileDate() const {
  const GPathName module(static_cast<int32_t>(kSpecialFolderFrameworkModule));
  GDateTime created;
  GDateTime modified;
  GFileSystem::GetCreationTime(module, created);
  GFileSystem::GetModificationTime(module, modified);
  // A copied file can carry a creation date later than its modification date, so neither alone is
  // enough.
  return IsLater(created, modified) ? created : modified;
}

int32_t GflFlavorData::GetExtraNumber() const { return extraNumber_; }

GString GflFlavorData::GetVersionText() const {
  GString text;
  // Pads to two digits: 9 gives "09", 23 stays "23".
  if (majorVersion_ < 10)
    text.Append(GString("0"));
  text.Append(GString::FromInt(majorVersion_));
  const int32_t minor = minorVersion_;
  if (minor % 100 != 0) {
    text.Append(GString(".")).Append(GString::FromInt(minor / 100));
    text.Append(GString(".")).Append(GString::FromInt(minor % 100 / 10));
    text.Append(GString(".")).Append(GString::FromInt(minor % 10));
  } else if (minor / 100 >= 1) {
    text.Append(GString(" update ")).Append(GString::FromInt(minor / 100));
  }
  switch (releaseStage_) {
    case kGflStageReleaseCandidate:
      text.Append(GString(" RC ")).Append(GString::FromInt(stageNumber_));
      break;
    case kGflStageBeta:
      text.Append(GString(" Beta ")).Append(GString::FromInt(stageNumber_));
      break;
    case kGflStageAlpha:
      text.Append(GString(" Alpha ")).Append(GString::FromInt(stageNumber_));
      break;
    default:
      break;
  }
  return text;
}

GString GflFlavorData::GetFullVersionText() const {
  GString text = GetVersionText();
  // Major 23, minor 0, final stage and build 1462741 give "23 Build 1462741 (64bit)".
  text.Append(GString(" Build ")).Append(GString::FromInt(buildNumber_)).Append(GString(" (64bit)"));
  return text;
}

const GString& GflFlavorData::GetLongName() const { return longName_; }
const GString& GflFlavorData::GetShortName() const { return shortName_; }
GString GflFlavorData::CopyProductName() const { return productName_; }
// The reference points into this object, so it ends when another identity is installed;
// CopyProductName's result outlives that.
const GString& GflFlavorData::GetProductName() const { return productName_; }
const GString& GflFlavorData::GetProductCode() const { return productCode_; }

void GflFlavorData::SetProductCode(const GString& productCode) {
  productCode_ = productCode;
  Publish();
}

void GflFlavorData::Publish() const {
  PublishString(kGflLongNameString, longName_);
  PublishString(kGflProductNameString, productName_);
  PublishString(kGflBundleIdentifierString, bundleIdentifier_);
  PublishString(kGflProductCodeString, productCode_);
  PublishString(kGflMajorVersionString, GString::FromInt(majorVersion_));
  // Only the hundreds are published here, so 205 shows as "2"; the tens and units appear in the
  // version text alone.
  PublishString(kGflMinorVersionString, GString::FromInt(minorVersion_ / 100));
  PublishString(kGflVersionTextString, GetVersionText());
  PublishString(kGflExtraTextString, extraText_);
  SetDumpNamePrefix(productCode_);
}

void InstallFlavorData(GflFlavorData* identity) {
  // The new identity published itself when it was built, so the dump run by deleting the previous
  // one already finds the new strings and name prefix. Installing the same pointer again must not
  // delete it, hence the comparison.
  GflFlavorData* previous = gInstalled;
  gInstalled = identity;
  if (previous != identity)
    delete previous;
}

GflFlavorData* GetFlavorData() { return gInstalled; }
