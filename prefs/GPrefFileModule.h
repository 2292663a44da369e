#pragma once
// GPrefFileModule: a pref module kept in one pref file (the plug-in's own
// settings, Connector package settings). The module's encoding is the file's
// text encoding; the program creates its pref files in the Unicode encoding
// (UTF-16LE with the mark FF FE).
//
// Load replaces the table with the file's document (a missing file loads as
// empty); Save, when dirty, writes the whole file anew through a temporary
// file that replaces it (see WritePrefFile), so that a failed save leaves the
// old file whole. The destructor never saves: callers Flush.
//
// A file that was not read whole (a damaged or cut-off section, text that is
// no pref document, a read that failed) is never saved over: the module
// holds only part of it, and writing that part back would throw the rest
// away. Save then throws and leaves the file as it is, until a Load reads
// it whole or SaveAs names another file.
//
// Modules that keep a pref file under a lock derive from this one with the
// deferred-load constructor and wrap LoadFile and WriteFile, the two steps
// of Load and Save, in their lock.
#include "files/GPathName.h"
#include "prefs/GPrefModule.h"

class GPrefFileModule : public GPrefModule {
 public:
  // Stores the path and loads like Load, except that a GException of the
  // load is swallowed: the module then holds what was read before it.
  GPrefFileModule(const GPathName& path, GEncoding* encoding);
  ~GPrefFileModule() override;

  // Slot 18: clears the dirty flag and the table, then reads the file when
  // it exists, decoded with the module's encoding. Errors reach the caller.
  void Load() override;
  // Slot 19: nothing when clean; otherwise writes the file and clears the
  // dirty flag. Errors reach the caller (the module stays dirty); a module
  // with unread content throws instead of writing (see WriteFile).
  void Save() override;
  // Slot 20: sets the path, marks the module dirty and saves.
  virtual void SaveAs(const GPathName& path);

  const GPathName& GetPath() const { return path; }

  // Why the last load left part of the existing file unread.
  enum class Unread {
    kNothing,  // read whole, or there was no file
    kDamaged,  // reading stopped at damage: the sections before it are here
    kFailed,   // the file could not be read (or locked) to its end
  };
  Unread GetUnreadContent() const { return unread_; }
  bool HasUnreadContent() const { return unread_ != Unread::kNothing; }

 protected:
  struct DeferLoad {};
  // Stores path and encoding and reads nothing.
  GPrefFileModule(const GPathName& path, GEncoding* encoding, DeferLoad);

  // The steps of Load and Save. LoadFile clears the dirty flag and the
  // table and reads the file, which must exist, decoded with `encoding`
  // (null: detected from the byte order mark), and tells what stayed
  // unread. WriteFile writes the table in the module's encoding and leaves
  // the dirty flag alone; while content is unread it throws instead, with
  // the path as context: GSimpleException 40056 ("Data is structured
  // improperly") after damage, 2454 ("Could not read data from file") after
  // a failed read.
  void LoadFile(GEncoding* encoding);
  void WriteFile();
  void SetPath(const GPathName& newPath);
  // For loads that fail before LoadFile is reached (the file exists, but
  // locking it failed): everything counts as unread until a load succeeds.
  void SetUnreadContent(Unread unread) { unread_ = unread; }

 private:
  GPathName path;
  Unread unread_ = Unread::kNothing;
};
