#pragma once
// The dict block, the framework's text form of one map key -> text value:
//
//   #BEGINDICT
//   "UserName" "jdoe"
//   "JobPath" "C:\\Temp\\job 1.pdf"
//   #ENDDICT
//
// one entry per line in the map's table order, lines ended by CR LF, keys and
// values quoted with backslash escapes (\\ \" \t, and \n for any line end:
// CR, LF, CR LF and LF CR each count once). Reading also knows \' and turns
// \n into CR LF; a backslash before any other unit stays as it is. A dict
// list is a begin marker, named blocks and an end marker; pref documents are
// dict lists with #BEGINPREFS / #ENDPREFS.
//
// Readers never throw for malformed text: they report it in their result and
// keep what they read. Errors of the underlying stream pass through.
#include <cstdint>

#include "framework/core/GHashMap.h"
#include "prefs/GPrefModule.h"
#include "text/GBuffer.h"
#include "text/GHashTraits.h"
#include "text/GString.h"

class GBin2TextStream;
class GEncoding;
class GInStream;
class GText2BinStream;

// Dict maps: byte-string keys (ASCII; GPrefKeyTable) or text keys.
using GDictTextMap = GHashMap<GString, GString>;

// Writes the block to the stream, encoded in the stream's encoding.
void WriteDict(const GPrefKeyTable& map, GText2BinStream& out);
void WriteDict(const GDictTextMap& map, GText2BinStream& out);
// Appends the same text as UTF-16 to `out` (the caller encodes it later).
void WriteDictToString(const GPrefKeyTable& map, GString& out);
void WriteDictToString(const GDictTextMap& map, GString& out);

// Parses one block into the map (cleared first); true for a valid block.
// Byte-string keys are the read keys converted to ASCII.
bool ReadDict(GPrefKeyTable& map, GBin2TextStream& in);
bool ReadDict(GDictTextMap& map, GBin2TextStream& in);

// Reader of a dict list: where the named dicts go and which words open and
// close the list. The slots after the destructor are ConvertKey (a read name
// to the section key type), IsBeginMarker and IsEndMarker (exact,
// case-sensitive comparisons).
template <class SectionKey, class EntryKey, class Value>
class GDictListReader {
 public:
  using Dict = GHashMap<EntryKey, Value>;
  using Table = GHashMap<SectionKey, Dict>;

  GDictListReader(Table& target, const GString& beginMarker, const GString& endMarker)
      : target_(&target), beginMarker_(beginMarker), endMarker_(endMarker) {}
  virtual ~GDictListReader() = default;

  virtual void ConvertKey(const GString& text, SectionKey& key) const = 0;
  virtual bool IsBeginMarker(const GString& word) const { return SameUnits(word, beginMarker_); }
  virtual bool IsEndMarker(const GString& word) const { return SameUnits(word, endMarker_); }

  Table& GetTarget() const { return *target_; }

 private:
  static bool SameUnits(const GString& a, const GString& b) { return a == b; }

  Table* target_;
  GString beginMarker_;
  GString endMarker_;
};

// Dict lists whose names are ASCII byte strings: the pref documents. With
// EntryKey = GBuffer keys are ASCII too (pref files); with GString they stay
// text (the log settings).
template <class EntryKey, class Value>
class GDictBufferReader : public GDictListReader<GBuffer, EntryKey, Value> {
 public:
  using Base = GDictListReader<GBuffer, EntryKey, Value>;
  using Base::Base;
  ~GDictBufferReader() override = default;

  // ASCII conversion: a unit outside ASCII becomes the replacement character.
  void ConvertKey(const GString& text, GBuffer& key) const override { key = text.ToASCII(); }
};

// How a dict list ended.
enum class GDictListEnd {
  kProper,  // its end marker, or the end of the input after a complete dict
  kBlank,   // the input held nothing but white space
  kBroken,  // no begin marker, a stray word between dicts, or a damaged or
            // cut-off dict: the rest of the input was not read
};

// Parses a dict list from a binary stream, read through a 1024-byte buffer
// and decoded with `encoding` (null: detected from a byte order mark, else
// the platform encoding; a Unicode reader also takes a big-endian mark).
// Named dicts are added to the reader's table, replacing one of the same
// name. A damaged dict is dropped and ends the list; the dicts before it
// stay. The result tells whether everything was read (kProper), there was
// nothing to read (kBlank), or reading stopped at damage (kBroken).
template <class EntryKey, class Value>
GDictListEnd ReadDictList(GDictListReader<GBuffer, EntryKey, Value>& reader, GInStream& in, GEncoding* encoding);
// The same on a text stream that is already set up.
template <class EntryKey, class Value>
GDictListEnd ReadDictList(GDictListReader<GBuffer, EntryKey, Value>& reader, GBin2TextStream& in);

extern template GDictListEnd ReadDictList<GBuffer, GString>(GDictListReader<GBuffer, GBuffer, GString>&, GInStream&,
                                                     GEncoding*);
extern template GDictListEnd ReadDictList<GString, GString>(GDictListReader<GBuffer, GString, GString>&, GInStream&,
                                                     GEncoding*);
extern template GDictListEnd ReadDictList<GBuffer, GString>(GDictListReader<GBuffer, GBuffer, GString>&, GBin2TextStream&);
extern template GDictListEnd ReadDictList<GString, GString>(GDictListReader<GBuffer, GString, GString>&, GBin2TextStream&);
