#pragma once
// A stream buffer that hands what is written to it on line by line, each
// line as soon as its line break is written, so that text crossing to
// another stream (the carried dialog user's output, DialogUserBridge.h)
// keeps its place among that stream's other lines, whether or not the
// writer flushes.
#include <functional>
#include <streambuf>
#include <string>

namespace hostsim {

class LineBuffer : public std::streambuf {
 public:
  using Pass = std::function<void(const std::string& text)>;
  explicit LineBuffer(Pass pass) : pass_(std::move(pass)) {}
  // Passes an unfinished last line.
  ~LineBuffer() override;
  LineBuffer(const LineBuffer&) = delete;
  LineBuffer& operator=(const LineBuffer&) = delete;

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* text, std::streamsize count) override;
  // A flush passes an unfinished line too.
  int sync() override;

 private:
  void PassLines();

  Pass pass_;
  std::string pending_;
};

}  // namespace hostsim
