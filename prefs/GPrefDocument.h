#pragma once
// The pref document: the text of a pref file, a dict list of named sections.
//
//   #BEGINPREFS
//
//   "General"
//   #BEGINDICT
//   "OutputFolder" "C:\\Out"
//   #ENDDICT
//
//   #ENDPREFS
//
// Written with CR LF line ends, sections in table order, sections without
// keys left out. Read leniently: a document that does not start with
// #BEGINPREFS gives no sections, a damaged section ends the document with
// the sections before it kept, a missing #ENDPREFS is accepted, and a later
// section replaces an earlier one of the same name.
//
// The file functions serve every module kept in a pref file (GPrefFileModule
// and the shared, lock-guarded module): they read and write a whole file and
// leave locking and dirty flags to the caller.
#include <cstdint>

#include "files/GPathName.h"
#include "prefs/GDict.h"
#include "prefs/GPrefModule.h"
#include "text/GString.h"

class GBin2TextStream;
class GEncoding;
class GInStream;

// Clears the table, then reads the document. The result tells whether it
// was read whole (see GDictListEnd); the table holds whatever could be read
// either way.
GDictListEnd ReadPrefDocument(GPrefSectionTable& table, GBin2TextStream& in);
// From bytes, through a 1024-byte buffer, decoded with `encoding` (null:
// detected from the byte order mark, else the platform encoding).
GDictListEnd ReadPrefDocument(GPrefSectionTable& table, GInStream& in, GEncoding* encoding);

// Appends the document as UTF-16 text.
void WritePrefDocument(const GPrefSectionTable& table, GString& out);
// The bytes of the document in the encoding, as written to disk: the
// Unicode encoding (and null) give FF FE and UTF-16LE, others their bytes
// without a mark.
GBuffer EncodePrefDocument(const GPrefSectionTable& table, GEncoding* encoding);

// Reads the file into the table (cleared first). The file must exist; open
// and read errors are those of the file streams.
GDictListEnd ReadPrefFile(const GPathName& path, GEncoding* encoding, GPrefSectionTable& table);

// Writes the table as the whole file. The document goes first into a
// temporary file beside it ("<name>.<process id>.tmp", written through),
// which then replaces the file in one step (MoveFileExW with
// MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH): a failure or a crash
// while writing leaves the old file as it was, and the temporary file is
// removed after a failure. Only where the system refuses to create the
// temporary file or to replace the file (access denied, sharing or lock
// violation, not supported) is the file rewritten in place, as before; a
// failure while writing the temporary file (a full disk, an I/O error) is
// reported and never falls back. Errors are those of the file streams, or
// PWin32SystemException of MoveFileExW with "Moving %1 to %2" as context.
void WritePrefFile(const GPathName& path, GEncoding* encoding, const GPrefSectionTable& table);

// The temporary file WritePrefFile uses for `path` in this process.
GPathName GetPrefFileTemporaryPath(const GPathName& path);

// Removes the temporary files that saves of `path` left behind in processes
// that have ended (WritePrefFile does so before each save). Never throws.
void RemovePrefFileLeftovers(const GPathName& path);
