// Entry names: where a name comes from (private name block, UTF-8, OEM code
// page) and how it is cleaned for Windows.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

#include "export/PackageWriter.h"
#include "export/ZipArchive.h"

namespace {

using Quarvin::ZipArchive;

std::string Show(const QString& text) { return text.toStdString(); }

struct CleanRow {
  const char* label;
  QString in;
  QString out;
};

TEST(ZipEntryName, CleaningMakesWindowsNames) {
  const CleanRow rows[] = {
      {"colon, question mark and trailing dot", "a:b?.txt.", "a_b_.txt"},
      {"every trailing dot", "name...", "name"},
      {"only dots", "..", ""},
      {"forbidden characters", "*\"<>|x", "_____x"},
      {"control characters and DEL", QString::fromUtf16(u"a\u0001b\u001Fc\u007F"), "a_b_c_"},
      {"replacement and object characters", QString::fromUtf16(u"x\uFFFDy\uFFFC"), "x_y_"},
      {"drive prefix with backslash kept", "C:\\dir\\f.txt", "C:\\dir\\f.txt"},
      {"drive prefix with slash kept", "z:/dir/f.txt", "z:/dir/f.txt"},
      {"drive without separator", "C:x", "C_x"},
      {"colon after the drive prefix", "C:/a:b", "C:/a_b"},
      {"second drive-like part", "dir/C:/x", "dir/C_/x"},
      {"digit is no drive letter", "1:/x", "1_/x"},
      {"long-path prefix kept", "\\\\?\\C:\\a?b:c", "\\\\?\\C:\\a_b_c"},
      {"long-path prefix without drive", "\\\\?\\x?y:z", "\\\\?\\x_y_z"},
      {"question mark outside the prefix", "?\\\\?\\x", "_\\\\_\\x"},
      {"forward-slash long path is no prefix", "//?/C:/x", "//_/C_/x"},
      {"decomposed becomes precomposed", QString::fromUtf16(u"Gru\u0308\u00DFe.txt"),
       QString::fromUtf16(u"Gr\u00FC\u00DFe.txt")},
      {"plain name unchanged", "PrinterFiles/Press Quality.joboptions", "PrinterFiles/Press Quality.joboptions"},
  };
  for (const CleanRow& row : rows)
    EXPECT_EQ(Show(ZipArchive::CleanEntryName(row.in)), Show(row.out)) << row.label;
}

struct DecodeRow {
  const char* label;
  QByteArray stored;
  QByteArray extra;
  QString name;
};

QByteArray Block(char id0, char id1, const QByteArray& data, int lengthDelta = 0) {
  QByteArray block;
  block.append(id0);
  block.append(id1);
  const uint32_t length = static_cast<uint32_t>(data.size() + lengthDelta);
  for (int shift = 24; shift >= 0; shift -= 8)
    block.append(static_cast<char>((length >> shift) & 0xFF));
  return block + data;
}

TEST(ZipEntryName, DecodingPrefersTheNameBlockThenUtf8ThenOemCodePage) {
  const QByteArray bom("\xEF\xBB\xBF");
  const QString omega = QString::fromUtf16(u"\u03A9mega.joboptions");
  const DecodeRow rows[] = {
      {"valid UTF-8", "Gr\xC3\xBC\xC3\x9F" "e.txt", {}, QString::fromUtf16(u"Gr\u00FC\u00DFe.txt")},
      {"OEM code page 437 (not UTF-8)", "\x81" "ber\x94.txt", {}, QString::fromUtf16(u"\u00FCber\u00F6.txt")},
      {"box drawing of code page 437", "a\xC9\xCD\xBB", {}, QString::fromUtf16(u"a\u2554\u2550\u2557")},
      {"empty", {}, {}, ""},
      {"name block wins over the stored name", "\x81.txt", Quarvin::PrivateNameBlock(omega), omega},
      {"name block after another block", "x", Block('\x01', '\x02', "abc") + Quarvin::PrivateNameBlock(omega), omega},
      {"name block without byte order mark ignored", "plain", Block('\xD3', '\xD7', "other"), "plain"},
      {"other id ignored", "plain", Block('\xD7', '\xD3', bom + "other"), "plain"},
      {"length beyond the field stops the scan", "plain", Block('\xD3', '\xD7', bom + "other", 1), "plain"},
      {"cut-off block stops the scan", "plain", Block('\xD3', '\xD7', bom + "other").left(10), "plain"},
      {"empty name in the block", "plain", Block('\xD3', '\xD7', bom), ""},
  };
  for (const DecodeRow& row : rows)
    EXPECT_EQ(Show(ZipArchive::DecodeEntryName(row.stored, row.extra)), Show(row.name)) << row.label;
}

}  // namespace
