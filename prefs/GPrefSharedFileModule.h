#pragma once
// GPrefSharedFileModule: a pref module kept in a pref file that other
// processes read and write as well (the Connector registry, shared with the
// Connector application). The document format is that of GPrefFileModule;
// every read happens under the shared lock and every write under the
// exclusive lock of the file's lock file (GLockFile::GetLockPathFor: the
// registry "QuarvinDivizarAzuvovidu.prefs" is locked through
// "QuarvinDivizarAzuvovidu.prefslock"). Both wait, in 150 ms steps, as long
// as another holder keeps the lock.
//
// The module's encoding is used for writing; reading detects the encoding
// from the byte order mark (UTF-16 either way, UTF-8, else the platform
// encoding).
//
// A plain Load and a later Save leave a window in which another process may
// change the file, and the save then overwrites that change. To change the
// file without losing other writers' changes, hold the exclusive lock from
// the read through the save:
//
//   {
//     auto hold = module.LockAndReload();  // exclusive, then the file afresh
//     module.SetValue(section, key, value);
//     module.Flush();                      // saves under the same hold
//   }                                      // released here
//
// Load and Save inside the hold join it instead of waiting for it (see
// GLockFileGuard); the lock file protocol stays the same for the others.
// The destructor never saves.
#include <memory>

#include "files/GPathName.h"
#include "prefs/GLockFile.h"
#include "prefs/GPrefFileModule.h"

class GPrefSharedFileModule : public GPrefFileModule {
 public:
  // Stores the path and loads; a GException of that first load is
  // swallowed, leaving the module as far as it was read (a lock file in a
  // folder that cannot be reached leaves it empty).
  GPrefSharedFileModule(const GPathName& path, GEncoding* encoding);
  ~GPrefSharedFileModule() override;

  // Slot 18: clears the dirty flag and the table. Nothing more when the path
  // is relative or the file does not exist (an existence test that fails
  // counts as "does not exist"): then no lock file is made or locked.
  // Otherwise reads the file under the shared lock, if it still exists once
  // the lock is held.
  void Load() override;
  // Slot 19: nothing when clean. Otherwise writes the whole document under
  // the exclusive lock, replacing the file as GPrefFileModule does, and
  // clears the dirty flag. Errors reach the caller; the module stays dirty.
  // A file the last load could not read whole (damaged, or the load failed
  // after the file was found) is never saved over: Save throws (see
  // GPrefFileModule::HasUnreadContent).
  void Save() override;

  // The lock file that guards this module's file.
  GPathName GetLockPath() const;

  // Takes the exclusive lock (waiting like Save), then loads the file afresh
  // under it. The lock is held until the returned guard ends; Load and Save
  // of this thread meanwhile join it. Errors of locking and loading pass
  // through (the lock is then released).
  [[nodiscard]] std::unique_ptr<GLockFileGuard> LockAndReload();
};
