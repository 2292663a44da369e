#!/usr/bin/python3
"""Writes text/generated/GEncodingTables.h and .cpp: the character tables of
the five table encodings (MacRomanEncoding, PDFDocEncoding, StandardEncoding,
WinAnsiEncoding, MacExpertEncoding) as the PDF standard's character-set
appendix defines them, with the glyph names of the Adobe Glyph List.

Run with Debian's interpreter from anywhere:  /usr/bin/python3 tools/gen_encoding_tables.py
The output is deterministic; commit it together with any change of this script.

Data read (Debian packages and files; nothing else is consulted):
  python3-fonttools
    fontTools/agl.py                        the Adobe Glyph List 2.0 (glyphlist.txt), as LEGACY_AGL2UV
    fontTools/encodings/StandardEncoding.py Adobe StandardEncoding (glyph names by code)
    fontTools/encodings/MacRoman.py         Mac OS Roman (glyph names by code)
    fontTools/cffLib/__init__.py            the expert character set's glyph names (cffIExpertStrings)
  libgs10-common (apt-get install libgs10-common)
    /usr/share/ghostscript/<version>/Resource/Init/gs_std_e.ps  StandardEncoding vector
    /usr/share/ghostscript/<version>/Resource/Init/gs_il1_e.ps  ISOLatin1Encoding vector
    /usr/share/ghostscript/<version>/Resource/Init/gs_mro_e.ps  MacRomanEncoding vector
    /usr/share/ghostscript/<version>/Resource/Init/gs_wan_e.ps  WinAnsiEncoding vector
    /usr/share/ghostscript/<version>/Resource/Init/gs_pdf_e.ps  PDFDocEncoding vector
    /usr/share/ghostscript/<version>/Resource/Init/gs_mex_e.ps  MacExpertEncoding vector
  Only the encoding vectors (lists of glyph names) are read from these files;
  the few PostScript operators they use to copy runs of another vector
  ("Vector start count getinterval aload pop") are interpreted here.

Where every code comes from, and where the PDF tables win over a source:
  StandardEncoding   fontTools' vector; must equal the PostScript vector.
  MacRomanEncoding   fontTools' Mac OS Roman with the PDF table's changes, and
                     must then equal the PostScript MacRomanEncoding vector:
                     - 0x00-0x1F and 0x7F are control codes, not characters of
                       the Latin set: undefined.
                     - 0xDB stays currency: Apple moved the Euro there, but the
                       PDF table explicitly keeps currency (a Euro needs an
                       encoding dictionary with a Differences entry).
                     - 0xCA is "space" in the PDF table (a duplicate code whose
                       meaning is the non-breaking space); Mac OS Roman calls it
                       nbspace. Its UTF-16 value is U+00A0 so that the meaning
                       and the round trip survive.
                     - The mathematical symbols and the Apple logo of Mac OS
                       Roman (0xAD, 0xB0, 0xB2, 0xB3, 0xB6-0xBA, 0xBD, 0xC3,
                       0xC5, 0xC6, 0xD7, 0xF0) are not in the Latin character
                       set the PDF table lists: undefined.
  WinAnsiEncoding    the PostScript vector, except that it fills every unused
                     code above 0x20 (0x7F, 0x81, 0x8D, 0x8F, 0x90, 0x9D) with
                     bullet. The PDF table assigns bullet to 0x95 only and says
                     the other codes may be reassigned, so a text conversion
                     treats them as undefined instead of inventing bullets that
                     could not round-trip. 0xA0 ("space", meaning non-breaking
                     space) and 0xAD ("hyphen", meaning soft hyphen) keep the
                     table's names and get U+00A0 and U+00AD, as Windows code
                     page 1252 has them. The result is checked against code page
                     1252 as Python's codec has it.
  PDFDocEncoding     the PostScript vector plus tab (0x09), line feed (0x0A) and
                     carriage return (0x0D): the PDF table of the PDFDoc
                     character set defines these three control codes with their
                     Unicode values (they have no glyph names); a font encoding
                     vector has no use for them. 0x7F, 0x9F and 0xAD stay
                     undefined, 0xA0 is the Euro, 0x18-0x1F the spacing accents
                     and 0x80-0x9E the typographic characters.
  MacExpertEncoding  the PostScript vector; every name must belong to the
                     expert character set.
UTF-16 values are the Adobe Glyph List's value of each glyph name (every one a
single BMP unit, which is checked), except for the three duplicate codes above.
Each encoding must map distinct codes to distinct UTF-16 units, so that every
defined code survives a round trip; the script stops otherwise.
"""

import codecs
import glob
import os
import re
import sys

import fontTools.agl
import fontTools.cffLib
from fontTools.encodings.MacRoman import MacRoman as FT_MAC_ROMAN
from fontTools.encodings.StandardEncoding import StandardEncoding as FT_STANDARD

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT_DIR = os.path.join(ROOT, "text", "generated")
NOTDEF = ".notdef"


def fail(message):
    sys.exit("gen_encoding_tables: " + message)


def ghostscript_init_dir():
    dirs = sorted(glob.glob("/usr/share/ghostscript/*/Resource/Init"))
    if not dirs:
        fail("no /usr/share/ghostscript/*/Resource/Init; install libgs10-common")
    return dirs[-1]


# --- PostScript encoding vectors -------------------------------------------

def read_vector(path, name, known):
    """The 256 glyph names of the vector `name` defined in `path`. Runs copied
    from another vector ("Other start count getinterval aload pop") are taken
    from `known`; the definition ends at the "256" that sizes the array."""
    with open(path, encoding="latin-1") as f:
        text = "\n".join(line.split("%", 1)[0] for line in f)
    tokens = text.split()
    try:
        i = tokens.index("/" + name) + 1
    except ValueError:
        fail("%s does not define /%s" % (path, name))
    names = []
    while i < len(tokens):
        t = tokens[i]
        if t.startswith("/"):
            names.append(t[1:])
            i += 1
        elif t in known and tokens[i + 3:i + 6] == ["getinterval", "aload", "pop"]:
            start, count = int(tokens[i + 1]), int(tokens[i + 2])
            names.extend(known[t][start:start + count])
            i += 6
        elif t == "256":
            break
        else:
            fail("%s: unexpected token %r in /%s" % (path, t, name))
    if len(names) != 256:
        fail("%s: /%s has %d entries, not 256" % (path, name, len(names)))
    return names


def read_ghostscript_vectors():
    d = ghostscript_init_dir()
    v = {}
    v["StandardEncoding"] = read_vector(os.path.join(d, "gs_std_e.ps"), "StandardEncoding", v)
    v["ISOLatin1Encoding"] = read_vector(os.path.join(d, "gs_il1_e.ps"), "ISOLatin1Encoding", v)
    v["MacRomanEncoding"] = read_vector(os.path.join(d, "gs_mro_e.ps"), "MacRomanEncoding", v)
    v["WinAnsiEncoding"] = read_vector(os.path.join(d, "gs_wan_e.ps"), "WinAnsiEncoding", v)
    v["PDFDocEncoding"] = read_vector(os.path.join(d, "gs_pdf_e.ps"), "PDFDocEncoding", v)
    v["MacExpertEncoding"] = read_vector(os.path.join(d, "gs_mex_e.ps"), "MacExpertEncoding", v)
    return v


# --- Glyph names to UTF-16 ------------------------------------------------

def agl_unit(name):
    values = fontTools.agl.LEGACY_AGL2UV.get(name)
    if not values:
        fail("glyph name %r is not in the Adobe Glyph List" % name)
    if len(values) != 1 or values[0] > 0xFFFF:
        fail("glyph name %r does not map to one BMP unit: %r" % (name, values))
    return values[0]


def build(names, unit_overrides=None, unnamed_units=None):
    """Entries (code, unit, glyph name or None) of one encoding."""
    unit_overrides = unit_overrides or {}
    unnamed_units = unnamed_units or {}
    entries = []
    for code in range(256):
        name = names[code]
        if code in unnamed_units:
            if name != NOTDEF:
                fail("code 0x%02X has a glyph name and an unnamed value" % code)
            entries.append((code, unnamed_units[code], None))
        elif name == NOTDEF:
            entries.append((code, 0, None))
        else:
            entries.append((code, unit_overrides.get(code, agl_unit(name)), name))
    return entries


def same_vector(label, mine, theirs):
    diff = ["0x%02X %s / %s" % (c, mine[c], theirs[c]) for c in range(256) if mine[c] != theirs[c]]
    if diff:
        fail("%s differs from its second source: %s" % (label, ", ".join(diff)))


# --- The five encodings -----------------------------------------------------

# Tab, line feed and carriage return. The PDF tables list glyphs only, but
# these encodings also decode text files (string files, pref files in a
# single-byte encoding) and built-in texts with line ends; without the three
# controls every line end and tab would turn into the replacement character.
# PDFDocEncoding defines them itself.
TEXT_CONTROLS = {0x09: 0x0009, 0x0A: 0x000A, 0x0D: 0x000D}


def standard_encoding(gs):
    names = list(FT_STANDARD)
    same_vector("StandardEncoding", names, gs["StandardEncoding"])
    return build(names, unnamed_units=TEXT_CONTROLS)


MAC_ROMAN_NOT_LATIN = {
    0xAD: "notequal", 0xB0: "infinity", 0xB2: "lessequal", 0xB3: "greaterequal",
    0xB6: "partialdiff", 0xB7: "summation", 0xB8: "product", 0xB9: "pi",
    0xBA: "integral", 0xBD: "Omega", 0xC3: "radical", 0xC5: "approxequal",
    0xC6: "Delta", 0xD7: "lozenge", 0xF0: "apple",
}


def mac_roman_encoding(gs):
    names = list(FT_MAC_ROMAN)
    for code in list(range(0x20)) + [0x7F]:
        names[code] = NOTDEF
    if names[0xDB] != "currency":
        fail("Mac OS Roman 0xDB is %r; the PDF table keeps currency" % names[0xDB])
    if names[0xCA] != "nbspace":
        fail("Mac OS Roman 0xCA is %r, expected nbspace" % names[0xCA])
    names[0xCA] = "space"
    for code, name in MAC_ROMAN_NOT_LATIN.items():
        if names[code] != name:
            fail("Mac OS Roman 0x%02X is %r, expected %r" % (code, names[code], name))
        names[code] = NOTDEF
    same_vector("MacRomanEncoding", names, gs["MacRomanEncoding"])
    return build(names, unit_overrides={0xCA: 0x00A0}, unnamed_units=TEXT_CONTROLS)


WIN_ANSI_RESERVED = [0x7F, 0x81, 0x8D, 0x8F, 0x90, 0x9D]


def win_ansi_encoding(gs):
    names = list(gs["WinAnsiEncoding"])
    for code in range(256):
        if names[code] == "bullet" and code != 0x95:
            if code not in WIN_ANSI_RESERVED:
                fail("WinAnsiEncoding: unexpected bullet at 0x%02X" % code)
            names[code] = NOTDEF
    if names[0xA0] != "space" or names[0xAD] != "hyphen":
        fail("WinAnsiEncoding: 0xA0/0xAD are %r/%r" % (names[0xA0], names[0xAD]))
    entries = build(names, unit_overrides={0xA0: 0x00A0, 0xAD: 0x00AD}, unnamed_units=TEXT_CONTROLS)
    # Cross-check with code page 1252: every printable code agrees.
    for code, unit, _ in entries:
        if code < 0x20:
            expected = TEXT_CONTROLS.get(code, 0)
        else:
            try:
                expected = ord(bytes([code]).decode("cp1252"))
            except UnicodeDecodeError:
                expected = 0
            if code == 0x7F:
                expected = 0  # DEL is a control code, not a character of the table
        if unit != expected:
            fail("WinAnsiEncoding 0x%02X is U+%04X, code page 1252 has U+%04X" % (code, unit, expected))
    return entries


def pdf_doc_encoding(gs):
    names = list(gs["PDFDocEncoding"])
    entries = build(names, unnamed_units=TEXT_CONTROLS)
    # Cross-check: the printable ASCII and Latin-1 ranges are the identity,
    # apart from the Euro at 0xA0 and the undefined 0xAD.
    for code, unit, _ in entries:
        if 0x20 <= code <= 0x7E or 0xA1 <= code <= 0xFF:
            expected = 0 if code == 0xAD else code
            if unit != expected:
                fail("PDFDocEncoding 0x%02X is U+%04X, expected U+%04X" % (code, unit, expected))
    if entries[0xA0][1] != 0x20AC or entries[0x18][1] != 0x02D8 or entries[0x80][1] != 0x2022:
        fail("PDFDocEncoding: 0xA0, 0x18 or 0x80 is not Euro, breve, bullet")
    return entries


def mac_expert_encoding(gs):
    names = list(gs["MacExpertEncoding"])
    expert_set = set(fontTools.cffLib.cffIExpertStrings)
    outside = [n for n in names if n != NOTDEF and n not in expert_set]
    if outside:
        fail("MacExpertEncoding names outside the expert set: %s" % ", ".join(outside))
    return build(names, unnamed_units=TEXT_CONTROLS)


# --- Output -----------------------------------------------------------------

ENCODINGS = [
    # (symbol, encoding name, builder)
    ("kMacRoman", "MacRomanEncoding", mac_roman_encoding),
    ("kPDFDoc", "PDFDocEncoding", pdf_doc_encoding),
    ("kStandard", "StandardEncoding", standard_encoding),
    ("kWinAnsi", "WinAnsiEncoding", win_ansi_encoding),
    ("kMacExpert", "MacExpertEncoding", mac_expert_encoding),
]

GENERATED_NOTE = "// Generated by tools/gen_encoding_tables.py; do not edit, rerun the script.\n"

HEADER = GENERATED_NOTE + """#pragma once
// Character tables of the five table encodings (MacRomanEncoding,
// PDFDocEncoding, StandardEncoding, WinAnsiEncoding, MacExpertEncoding):
// code to UTF-16 unit and to glyph name, and two sorted indexes for the way
// back. Read only by GSimpleEncoding.
#include <cstdint>

struct GEncodingTableData {
  // UTF-16 unit of each code; 0 where the code is undefined.
  char16_t unicode[256];
  // Adobe Glyph List name of each code; nullptr where it has none.
  const char* glyphName[256];
  // The defined codes ordered by their UTF-16 unit (units are distinct).
  int32_t unicodeIndexCount;
  uint8_t unicodeIndex[256];
  // The named codes ordered by glyph name (strcmp order); a name given to two
  // codes appears once, with its lower code.
  int32_t glyphIndexCount;
  uint8_t glyphIndex[256];
};

namespace GEncodingTables {
%s
}  // namespace GEncodingTables
"""


def c_string(name):
    if not re.fullmatch(r"[A-Za-z0-9_.]+", name):
        fail("glyph name %r needs escaping" % name)
    return '"%s"' % name


def emit_table(symbol, label, entries):
    units = [e[1] for e in entries]
    defined = [e for e in entries if e[1] != 0]
    seen = {}
    for code, unit, _ in defined:
        if unit in seen:
            fail("%s: 0x%02X and 0x%02X both give U+%04X" % (label, seen[unit], code, unit))
        seen[unit] = code
    by_unit = [code for code, unit, _ in sorted(defined, key=lambda e: e[1])]
    first_code = {}
    for code, _, name in entries:
        if name is not None and name not in first_code:
            first_code[name] = code
    by_name = [first_code[n] for n in sorted(first_code, key=lambda n: n.encode("ascii"))]

    out = []
    out.append("// %s: %d defined codes, %d glyph names.\n" % (label, len(defined), len(first_code)))
    out.append("const GEncodingTableData %s = {\n" % symbol)
    out.append("    {\n")
    for row in range(0, 256, 8):
        cells = ", ".join("0x%04X" % u for u in units[row:row + 8])
        out.append("        %s,  // 0x%02X\n" % (cells, row))
    out.append("    },\n    {\n")
    for code, _, name in entries:
        out.append("        /* 0x%02X */ %s,\n" % (code, c_string(name) if name else "nullptr"))
    out.append("    },\n")
    for count, index in ((len(by_unit), by_unit), (len(by_name), by_name)):
        out.append("    %d,\n    {\n" % count)
        for row in range(0, len(index), 12):
            out.append("        %s,\n" % ", ".join("0x%02X" % c for c in index[row:row + 12]))
        out.append("    },\n")
    out.append("};\n")
    return "".join(out)


def main():
    gs = read_ghostscript_vectors()
    declarations = []
    bodies = []
    for symbol, label, builder in ENCODINGS:
        entries = builder(gs)
        declarations.append("extern const GEncodingTableData %s;  // %s" % (symbol, label))
        bodies.append(emit_table(symbol, label, entries))
    header = HEADER % "\n".join(declarations)
    source = (GENERATED_NOTE + '#include "text/generated/GEncodingTables.h"\n\n'
              "namespace GEncodingTables {\n\n" + "\n".join(bodies) + "\n}  // namespace GEncodingTables\n")
    os.makedirs(OUT_DIR, exist_ok=True)
    for name, text in (("GEncodingTables.h", header), ("GEncodingTables.cpp", source)):
        with open(os.path.join(OUT_DIR, name), "w", encoding="ascii", newline="\n") as f:
            f.write(text)


if __name__ == "__main__":
    main()
