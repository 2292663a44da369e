#pragma once
// GCPTSaveAsTool: what the Connector dialog talks to for one menu command. It
// holds the properties of the selected Connector, sends them to the save-as
// action (signal 106, which runs the whole export before SendProperties
// returns) and, on the action's notification, hands the PDF to the Connector
// application (code 11) or shows the action's error (code 12); code 13, a
// user-stopped export, shows nothing. At most one alert per export, titled
// "Export to Connector error", through the process-wide user-message handler.
//
// The tool is attached to the action from construction to destruction.
#include <cstdint>

#include "export/GCPTSaveAsAction.h"
#include "export/GCPTSaveAsProperties.h"
#include "framework/core/GHashMap.h"
#include "framework/core/GSubject.h"
#include "text/GString.h"

// The feature flags that tell the dialog which optional controls to offer,
// keyed by the integer itself (home bucket = key modulo capacity).
struct GCPTFeatureKeyTraits {
  static uint32_t Hash(int32_t key) { return static_cast<uint32_t>(key); }
  static bool Equal(int32_t a, int32_t b) { return a == b; }
};
using GCPTFeatureFlags = GHashMap<int32_t, bool, GCPTFeatureKeyTraits>;
enum GCPTFeature : int32_t {
  kFeatureSlugArea = 0,
  kFeaturePrintSpreads = 1,
  kFeatureBleedMark = 2,
  kFeatureMarkWeight = 3,
  kFeatureIncludeFilePackage = 4,
  kFeaturePageRange = 5,
};
// The flag of the key; false when it is absent.
bool HasFeature(const GCPTFeatureFlags& flags, int32_t key);

// Connector application versions from which on a file package is handed off
// as a "file" URL with the query "isinddpkg=true": above 637639, and 666.
constexpr int32_t kPackageUrlVersion = 637639;
constexpr int32_t kPackageUrlLegacyVersion = 666;

// The text a package job names: the folder's native text, or for those
// versions the fully encoded URL of scheme "file" with that text as its path
// and the query "isinddpkg=true".
GString MakePackageJobText(const GPathName& packageFolder, int32_t applicationVersion);

class GCPTSaveAsTool : public GObserverT<> {
 public:
  // Attaches to the action with priority 0. Neither argument is owned.
  GCPTSaveAsTool(GCPTSaveAsAction& action, const GCPTFeatureFlags& features);
  // Detaches and deletes the properties.
  ~GCPTSaveAsTool() override;

  // New properties for the Connector (see GCPTSaveAsProperties).
  void SelectConnector(const GString& name);
  // The settings of the selected Connector; null before a selection.
  GCPTProjectSettings* GetSettings();
  // Restricts the export to the range (marks that a range is used).
  void SetPageRange(const GString& range);
  // Runs the export (nothing before a selection).
  void SendProperties();

  const GCPTFeatureFlags& GetFeatures() const { return *features_; }
  const GCPTSaveAsProperties* GetProperties() const { return properties_; }
  GCPTSaveAsAction& GetAction() const { return *action_; }

  void Update(GSubjectT<>* subject, int32_t code) override;
  // The observer's third operation; the tool has nothing to do there.
  void DoUpdate(GSubjectT<>* subject, int32_t code) override {}

 private:
  // Hands a job to the Connector application; shows the alert when no
  // instance took it.
  bool HandOff(const GPathName& path);

  bool ownsProperties_ = false;
  GCPTSaveAsProperties* properties_ = nullptr;
  GCPTSaveAsAction* action_;
  const GCPTFeatureFlags* features_;
};
