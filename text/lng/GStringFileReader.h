#pragma once
// Readers of ".lng" string files. A string file is text split into tokens at
// spaces, tabs, CR and LF; outside tables every token but "StringTable" is
// ignored. A table is
//
//   StringTable <language> <encoding> ...rest of the line ignored
//       String 500, "text"
//       String Next, "first piece "      // pieces on following lines join
//                    "second piece"
//       /* comment */  // comment  #ifdef WIN ... #endif
//   EndStringTable
//
// The language is a code ("frFR"), one of the names English, French, German,
// Spanish, or "Neutral" in double quotes; the encoding is one of the names
// EncodingByName knows, and from the next line on the file is decoded with it
// (unless a byte order mark fixed the file's decoding; see Read). Any token a
// table does not expect, "EndStringTable" among them, ends the table.
// Malformed text never fails: it ends a table and reading goes on.
//
// GStringFileReaderBase parses and calls its virtual operations; the
// subclass decides what a table and an entry are. GStringFileReader stores
// the entries into the string-table registry, replacing same identifiers.
#include <cstdint>
#include <vector>

#include "files/GPathName.h"
#include "framework/core/GRefCount.h"
#include "text/GBuffer.h"
#include "text/GEncoding.h"
#include "text/GString.h"

class GBin2TextStream;

class GStringFileReaderBase {
 public:
  explicit GStringFileReaderBase(const GPathName& file);
  GStringFileReaderBase(const GStringFileReaderBase&) = delete;
  GStringFileReaderBase& operator=(const GStringFileReaderBase&) = delete;
  // Slot 0.
  virtual ~GStringFileReaderBase();

  // Reads the whole file. Decoding starts as for a text file of unknown
  // encoding (byte order mark, else the platform encoding). A table header's
  // encoding applies from the next line on; in a file that starts with a
  // UTF-16 or UTF-8 byte order mark the mark keeps deciding the decoding and
  // the header's encoding is only recorded with the entries. Errors opening
  // or reading the file (GException) reach the caller.
  void Read();

  const GPathName& GetFile() const { return file; }
  const std::vector<GBuffer>& GetDefinedSymbols() const { return definedSymbols; }
  const GBuffer& GetCurrentLanguage() const { return currentLanguage; }
  GEncoding* GetCurrentEncoding() const { return currentEncoding.get(); }
  bool IsDefined(const GBuffer& symbol) const;

 protected:
  // Slot 1: adds the one symbol naming this platform: "WIN" on Windows,
  // "EA_OS_MACOSX" on macOS, "EA_OS_LINUX" on Linux.
  virtual void DefinePlatformSymbols();
  // Slot 2: the names English, French, German, Spanish and the quoted
  // "Neutral" become codes; other tokens stay as they are.
  virtual void NormalizeLanguage(GBuffer& language);
  // Slot 3: a token inside a table that is not "String": comments ("//...",
  // "/*...*/") and directives ("#..."). True when handled; false ends the
  // table.
  virtual bool HandleOtherToken(const GString& token);
  // Slot 4: a "#" word other than the three below; false (ends the table).
  virtual bool HandleUnknownDirective(const GString& directive);
  // Slot 5: "#ifdef", "#ifndef" and "#endif"; others go to slot 4.
  virtual bool HandleDirective(const GString& directive);
  // Slots 6-8: do nothing here.
  virtual void BeginFile();
  virtual void EndFile();
  virtual void BeginTable();
  // Slot 9: one entry of the current table, text already unescaped.
  virtual void AddString(uint32_t id, const GString& text) = 0;

  // For subclasses and the directives.
  void DefineSymbol(const GBuffer& symbol);

  GPathName file;
  std::vector<GBuffer> definedSymbols;
  GBuffer currentLanguage;
  GRef<GEncoding> currentEncoding;  // null: the table has no known encoding

 private:
  void ReadTable();
  // The next token: the text left over after a "*/", else the stream's next
  // word. False at the end of the input.
  bool NextToken(GString& token);
  // After "String": false when the input ended.
  bool ReadEntry(uint32_t& previousId);
  bool SkipBlockComment(const GString& opening);
  bool SkipConditionalBlock();

  GBin2TextStream* text_ = nullptr;  // only while Read runs
  GString pendingToken_;
  bool hasPendingToken_ = false;
  bool markedFile_ = false;  // a byte order mark decides the decoding
};

class GStringFileReader : public GStringFileReaderBase {
 public:
  explicit GStringFileReader(const GPathName& file);
  ~GStringFileReader() override;

 protected:
  // Finds or creates the language's table.
  void BeginTable() override;
  // Stores the entry with the current encoding, replacing the same identifier.
  void AddString(uint32_t id, const GString& text) override;

  // The registry owns its tables; the reader names its table by the
  // language code it was found or created for.
  GBuffer currentTable;
};
