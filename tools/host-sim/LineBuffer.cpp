/*
 * Gathers written text in one string and gives complete lines to a callback; with no put area set,
 * single characters arrive through overflow and longer runs through xsputn.
 */
#include "tools/host-sim/LineBuffer.h"

namespace hostsim {

LineBuffer::~LineBuffer() { sync(); }

LineBuffer::int_type LineBuffer::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof()))
    return traits_type::not_eof(c);
  pending_ += traits_type::to_char_type(c);
  if (traits_type::to_char_type(c) == '\n')
    PassLines();
  return c;
}

std::streamsize LineBuffer::xsputn(const char* text, std::streamsize count) {
  pending_.append(text, static_cast<size_t>(count));
  PassLines();
  return count;
}

int LineBuffer::sync() {
  if (!pending_.empty()) {
    const std::string text = std::move(pending_);
    pending_.clear();
    pass_(text);
  }
  return 0;
}

void LineBuffer::PassLines() {
  const size_t end = pending_.rfind('\n');
  if (end == std::string::npos)
    return;
  const std::string lines = pending_.substr(0, end + 1);
  // Cut before the callback runs: "ab\ncd" passes "ab\n" and leaves "cd" pending.
  pending_.erase(0, end + 1);
  pass_(lines);
}

}  // namespace hostsim
