#pragma once
// GflFlavorData: which product and version this build is. Building one
// publishes the names and the version as built-in strings (2000000 to
// 2000006 and 2000010, language "enUS") and makes the product code the name
// prefix of dumped string files; its operations format the version texts;
// destroying it runs the strings-from-run dump (text/lng/GStringDump.h) with
// the long name.
//
// The process-wide identity is installed with InstallFlavorData, which
// deletes the one it replaces. The plug-in installs one at every start-up
// and never deletes the last one: it lives until the library is unloaded, so
// the dump runs only when a second start-up replaces the identity. The
// unload itself deletes the last one without the dump (the framework has
// stopped by then), so that its memory goes with the library.
#include <cstdint>

#include "files/GFileSystem.h"
#include "framework/core/GNonCopyable.h"
#include "text/GString.h"

// Release stages; any other value is a final release.
enum GflReleaseStage : int32_t {
  kGflStageAlpha = 1,
  kGflStageBeta = 2,
  kGflStageReleaseCandidate = 3,
  kGflStageFinal = 4,
};

// Identifiers of the published strings.
constexpr uint32_t kGflLongNameString = 2000000;
constexpr uint32_t kGflProductNameString = 2000001;
constexpr uint32_t kGflBundleIdentifierString = 2000002;
constexpr uint32_t kGflProductCodeString = 2000003;
constexpr uint32_t kGflMajorVersionString = 2000004;
constexpr uint32_t kGflMinorVersionString = 2000005;
constexpr uint32_t kGflVersionTextString = 2000006;
constexpr uint32_t kGflExtraTextString = 2000010;

class GflFlavorData : private GNonCopyable {
 public:
  // Stores the fields in this order and publishes them.
  GflFlavorData(const GString& longName, const GString& shortName, const GString& productName,
                const GString& bundleIdentifier, const GString& productCode, int32_t majorVersion,
                int32_t minorVersion, int32_t releaseStage, int32_t stageNumber, int32_t buildNumber,
                const GString& extraText, int32_t extraNumber);

  // Slots in this order; the destructor comes last.
  virtual int32_t GetMajorVersion() const;
  // Its hundreds, tens and units are three further version digits; with tens
  // and units 0, the hundreds are an update number.
  virtual int32_t GetMinorVersion() const;
  virtual int32_t GetReleaseStage() const;
  virtual int32_t GetBuildNumber() const;
  virtual int32_t GetStageNumber() const;
  // The compile date and time of this build: "Mar  2 2023 22:27:14".
  virtual GString GetBuildDateText() const;
  // The later of the creation and modification dates of the framework
  // module's file (special folder -6), in UTC. File-system errors pass on.
  virtual GDateTime GetFileDate() const;
  virtual int32_t GetExtraNumber() const;
  // "23", "23.2.0.5", "23 update 3", "09", "23 Beta 1", ...
  virtual GString GetVersionText() const;
  // The version text, " Build ", the build number and " (64bit)".
  virtual GString GetFullVersionText() const;
  virtual const GString& GetLongName() const;
  virtual const GString& GetShortName() const;
  virtual GString CopyProductName() const;
  virtual const GString& GetProductName() const;
  virtual const GString& GetProductCode() const;
  // Stores the code and publishes again.
  virtual void SetProductCode(const GString& productCode);
  // Runs the strings-from-run dump first.
  virtual ~GflFlavorData();

  const GString& GetBundleIdentifier() const { return bundleIdentifier_; }
  const GString& GetExtraText() const { return extraText_; }

 private:
  void Publish() const;

  GString longName_;
  GString shortName_;
  GString productName_;
  GString bundleIdentifier_;
  GString productCode_;
  int32_t majorVersion_;
  int32_t minorVersion_;
  int32_t releaseStage_;
  int32_t stageNumber_;
  int32_t buildNumber_;
  GString extraText_;
  int32_t extraNumber_;
};

// Installs the process-wide identity (null allowed), deleting the one it
// replaces (which runs its dump).
void InstallFlavorData(GflFlavorData* identity);
// The installed identity, or null.
GflFlavorData* GetFlavorData();
