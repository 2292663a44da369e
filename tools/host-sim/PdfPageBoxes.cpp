/*
 * Builds an incremental update that gives the pages of a Qt-written PDF exact media, bleed and
 * trim boxes. It walks from the end of the file through the cross-reference table, trailer,
 * catalog and page tree to the page objects, copies each page dictionary with new boxes, and adds
 * a table that points to the copies. The original bytes are not changed; the caller appends the
 * result. Layouts that do not match the expected form are refused rather than guessed at.
 */
#include "tools/host-sim/PdfPageBoxes.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace hostsim {
namespace {

// The unsigned number at text[at], or -1.
long NumberAt(const std::string& text, size_t at) {
  while (at < text.size() && (text[at] == ' ' || text[at] == '\r' || text[at] == '\n')) ++at;
  // Testing for a digit first keeps strtol from accepting a sign, so -1 can stand for "no number".
  if (at >= text.size() || !std::isdigit(static_cast<unsigned char>(text[at])))
    return -1;
  return std::strtol(text.c_str() + at, nullptr, 10);
}

// The object number N of a reference "N 0 R" following key in dict, or -1.
long Reference(const std::string& dict, const std::string& key) {
  // The space after the key stops a longer name from matching: "/Root 12 0 R" gives 12, while
  // "/Pages" does not match "/PagesX 3".
  const size_t at = dict.find(key + " ");
  return at == std::string::npos ? -1 : NumberAt(dict, at + key.size());
}

// The dictionary of object `number` ("<<" to its matching ">>"), found
// through the cross-reference offsets; empty when it is not there.
std::string ObjectDictionary(const std::string& pdf, long offset, long number) {
  if (offset < 0 || static_cast<size_t>(offset) >= pdf.size())
    return std::string();
  const std::string head = std::to_string(number) + " 0 obj";
  // The offset is believed only if the object's own header stands there, so a wrong table entry
  // gives an empty result instead of another object's dictionary.
  if (pdf.compare(static_cast<size_t>(offset), head.size(), head) != 0)
    return std::string();
  const size_t open = pdf.find("<<", static_cast<size_t>(offset) + head.size());
  if (open == std::string::npos)
    return std::string();
  int depth = 0;
  for (size_t at = open; at + 1 < pdf.size(); ++at) {
    if (pdf[at] == '<' && pdf[at + 1] == '<') {
      ++depth;
      // Skipping the second character makes a run such as ">>>>" count as two closings, so "<</A
      // <</B 1>>>>" is returned whole.
      ++at;
    } else if (pdf[at] == '>' && pdf[at + 1] == '>') {
      ++at;
      if (--depth == 0)
        return pdf.substr(open, at + 1 - open);
    } else if (pdf[at] == '(') {
      return std::string();  // no strings in Qt's page and tree objects
    }
  }
  return std::string();
}

std::string BoxText(const char* name, const PdfBox& box) {
  char text[160];
  // PDF wants left, bottom, right, top. The decimal point comes from the C locale, so a locale
  // with a decimal comma would spoil the numbers.
  std::snprintf(text, sizeof text, "/%s [%.4f %.4f %.4f %.4f]\n", name, box.left, box.bottom, box.right, box.top);
  return text;
}

}  // namespace

// The boxes in pages must be in page tree order. The update fits only directly behind these exact
// bytes, as its offsets start from pdf.size(). On failure update is empty and error holds the
// reason.
bool PageBoxUpdate(const std::string& pdf, const std::vector<PdfPageBoxes>& pages, std::string& update,
                   std::string& error) {
  update.clear();
  error = "the PDF is not laid out as Qt's PDF writer lays it out: ";
  const size_t startxref = pdf.rfind("startxref");
  const size_t trailerAt = pdf.rfind("trailer");
  if (startxref == std::string::npos || trailerAt == std::string::npos || trailerAt > startxref) {
    error += "no trailer";
    return false;
  }
  const long xrefOffset = NumberAt(pdf, startxref + 9);
  const size_t trailerOpen = pdf.find("<<", trailerAt);
  const size_t trailerClose = pdf.find(">>", trailerOpen);
  if (xrefOffset < 0 || trailerOpen == std::string::npos || trailerClose == std::string::npos ||
      pdf.compare(static_cast<size_t>(xrefOffset), 4, "xref") != 0) {
    error += "no cross-reference table";
    return false;
  }
  const std::string trailer = pdf.substr(trailerOpen, trailerClose + 2 - trailerOpen);
  // An earlier update would mean that this table lists only some objects, whereas the lookups
  // below need one table covering them all.
  if (trailer.find("/Prev") != std::string::npos) {
    error += "it is updated already";
    return false;
  }
  // One section "0 SIZE" of 20-byte entries.
  size_t at = pdf.find('\n', static_cast<size_t>(xrefOffset)) + 1;
  const long first = NumberAt(pdf, at);
  const size_t countAt = pdf.find(' ', at);
  const long size = countAt == std::string::npos ? -1 : NumberAt(pdf, countAt);
  at = pdf.find('\n', at) + 1;
  if (first != 0 || size <= 0 || at + static_cast<size_t>(size) * 20 > pdf.size()) {
    error += "a cross-reference table of another form";
    return false;
  }
  auto offsetOf = [&](long number) {
    // Object N's entry starts N * 20 bytes into the table, and its leading zeros are harmless in
    // base 10. Number 0 heads the free list and is no object.
    return number > 0 && number < size ? NumberAt(pdf, at + static_cast<size_t>(number) * 20) : -1;
  };
  // Failures need no checks along this chain: a missing reference is -1, its offset is -1, its
  // dictionary is empty, and the search ends at the page tree test below.
  const long root = Reference(trailer, "/Root");
  const std::string catalog = ObjectDictionary(pdf, offsetOf(root), root);
  const long tree = Reference(catalog, "/Pages");
  const std::string pageTree = ObjectDictionary(pdf, offsetOf(tree), tree);
  const size_t kids = pageTree.find("/Kids");
  const size_t open = kids == std::string::npos ? std::string::npos : pageTree.find('[', kids);
  const size_t close = open == std::string::npos ? std::string::npos : pageTree.find(']', open);
  if (close == std::string::npos) {
    error += "no page tree";
    return false;
  }
  // References "N 0 R", separated by white space.
  std::vector<long> pageObjects;
  std::vector<std::string> words;
  std::string word;
  // The closing bracket is included as a separator, so that a last word directly before it is
  // stored too.
  for (size_t k = open + 1; k <= close; ++k) {
    const char c = pageTree[k];
    if (c == ' ' || c == '\n' || c == '\r' || c == ']') {
      if (!word.empty())
        words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  // Each reference takes three words: "5 0 R 8 0 R" gives 5 and 8. An incomplete group at the end
  // is refused.
  for (size_t w = 0; w + 2 < words.size() + 2 && w < words.size(); w += 3) {
    const long number = w + 2 < words.size() && words[w + 1] == "0" && words[w + 2] == "R"
                            ? NumberAt(words[w], 0)
                            : -1;
    if (number < 0) {
      error += "a page tree of another form";
      return false;
    }
    pageObjects.push_back(number);
  }
  if (pageObjects.size() != pages.size()) {
    error += std::to_string(pageObjects.size()) + " pages in its page tree, " + std::to_string(pages.size()) +
             " drawn";
    return false;
  }
  std::string body;
  std::string table = "xref\n";
  for (size_t i = 0; i < pageObjects.size(); ++i) {
    const long number = pageObjects[i];
    std::string dict = ObjectDictionary(pdf, offsetOf(number), number);
    const size_t media = dict.find("/MediaBox [");
    const size_t mediaEnd = media == std::string::npos ? std::string::npos : dict.find(']', media);
    // The line break after "/Page" tells a page from a "/Pages" node, so a nested tree is refused.
    if (dict.find("/Type /Page\n") == std::string::npos || mediaEnd == std::string::npos ||
        dict.find("/TrimBox") != std::string::npos) {
      error += "page object " + std::to_string(number) + " is not one Qt writes";
      return false;
    }
    // The old line break is replaced as well, because each new box line ends with its own.
    size_t end = mediaEnd + 1;
    if (end < dict.size() && dict[end] == '\n')
      ++end;
    dict.replace(media, end - media,
                 BoxText("MediaBox", pages[i].media) + BoxText("BleedBox", pages[i].bleed) +
                     BoxText("TrimBox", pages[i].trim));
    char entry[32];
    // The entry is made before body grows, so it holds this object's start: with a 5000-byte PDF
    // and 300 bytes of body so far, 5300. The entry after the "N 1" line must be exactly 20 bytes,
    // hence the space before its line break.
    std::snprintf(entry, sizeof entry, "%ld 1\n%010zu 00000 n \n", number, pdf.size() + body.size());
    table += entry;
    body += std::to_string(number) + " 0 obj\n" + dict + "\nendobj\n";
  }
  std::string newTrailer = trailer;
  // Goes in just before the closing ">>". The other keys stay valid, since no new object numbers
  // are added, and /Prev leads readers to the entries not repeated here.
  newTrailer.insert(newTrailer.size() - 2, "/Prev " + std::to_string(xrefOffset) + "\n");
  // The new table starts right after the body, which is the offset written behind startxref.
  update = body + table + "trailer\n" + newTrailer + "\nstartxref\n" + std::to_string(pdf.size() + body.size()) +
           "\n%%EOF\n";
  error.clear();
  return true;
}

}  // namespace hostsim
