#pragma once
// Special folders: well-known locations named by a small integer code, made
// into a path with GPathName(code). A process-wide cache maps codes to paths;
// a code is computed on first use (from the system or from the code it is
// built on) and the application may set codes itself (SetSpecialFolder).
// Also here: the few platform locations that are not codes (module files, the
// debug folder, the current folder) and the creation of uniquely named files
// and folders from a template name.
//
// The cache and the unique-name counters are not locked: they belong to the
// plug-in's thread.
#include <cstdint>

#include "files/GFileSystem.h"
#include "files/GPathName.h"
#include "text/GString.h"

enum GSpecialFolderCode : int32_t {
  kSpecialFolderUserAppData = -8,       // roaming application data (CSIDL 26)
  kSpecialFolderSystem = -7,            // the system folder (CSIDL 37)
  kSpecialFolderFrameworkModule = -6,   // the file of the framework's module
  kSpecialFolderApplicationFile = -5,   // the host application's executable
  kSpecialFolderAppData = -4,           // roaming application data (CSIDL 26)
  kSpecialFolderCommonAppData = -3,     // common application data (CSIDL 35)
  kSpecialFolderTemporary = -2,         // GetTempPathW; empty when unavailable
  kSpecialFolderWindows = -1,           // the Windows folder (CSIDL 36)
  kSpecialFolderCMap = 7,               // 11 + "CMap"
  kSpecialFolderResources = 11,         // folder of -6 + "Resources"
  kSpecialFolderFontMetrics = 21,       // 11 + "FontMetrics"
  kSpecialFolderStrings = 22,           // 11 + "Lng"; the plug-in sets its own
  kSpecialFolderICC = 23,               // 11 + "ICC"
  kSpecialFolderCommonPrefs = 33,       // -3 + "Quarvin Prefs Folder"
  kSpecialFolderUserPrefs = 35,         // -8 + "Quarvin Prefs Folder"
  kSpecialFolderPluginPrefs = 36,       // set by the plug-in only
  kSpecialFolderXML = 52,               // 11 + "xml"
  kSpecialFolderMaker = 53,             // -8 + "Quarvin"
  kSpecialFolderArtwork = 54,           // 11 + "Artwork"
};

// Stores or replaces the path of a code; GPathName(code) answers it from then
// on, also for codes that have a computed form.
void SetSpecialFolder(int32_t code, const GPathName& path);
// The code is in the cache (set, or computed by an earlier question).
bool IsSpecialFolderCached(int32_t code);
// Empties the cache; the framework's termination calls it. Codes are computed
// again when next asked for.
void ClearSpecialFolders();

// The module whose file code -6 names (an HMODULE). Unset (null) by default:
// then code -6 and everything built on it follow the host's executable.
void SetFrameworkModuleHandle(void* module);
void* GetFrameworkModuleHandle();

// The framework module's file (code -6) and the application's executable
// (code -5), uncached. Empty when the system cannot tell.
void GetModuleFile(GPathName& path);
void GetApplicationFile(GPathName& path);
// "QuarvinDebug" in the temporary folder (computed afresh, not cached).
void GetDebugFolder(GPathName& path);
// The process's current folder; PWin32SystemException when it is unknown.
void GetCurrentFolder(GPathName& path);

// Creates a new, uniquely named file or folder from `templatePath`, whose name
// holds the placeholder: the run of "X" after the first "_X", else the first
// run of "X"; without any, "XXXXX" goes before the extension of a file or at
// the end of a folder's name. The run is replaced by decimal digits (as many
// as it has X) until a name is free; the parent folder is made when missing.
// `out` receives what was created. Throws GSimpleException 40063 when every
// number is taken (`out` is then empty); other creation errors pass through.
void CreateUnique(const GPathName& templatePath, bool isFile, GPathName& out, const GFileType& fileType,
                  bool setExtension);
void CreateUniqueFile(const GPathName& templatePath, GPathName& out, const GFileType& fileType = GFileType(),
                      bool setExtension = false);
void CreateUniqueFolder(const GPathName& templatePath, GPathName& out);

// The shell-folder query behind codes -8, -7, -4, -3 and -1: SHGetFolderPathW
// for the CSIDL (with CSIDL_FLAG_CREATE), giving the native path; returns the
// HRESULT (0 on success). Tests replace it to watch or fail the calls.
using GShellFolderQuery = int32_t (*)(int32_t csidl, GString& nativePath);
// Installs a query (null: the system's) and returns the one it replaces.
GShellFolderQuery SetShellFolderQueryForTesting(GShellFolderQuery query);
// The system's query.
int32_t QuerySystemShellFolder(int32_t csidl, GString& nativePath);
