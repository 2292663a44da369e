#include "tests/support/PdfTools.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cctype>
#include <cstdlib>
#include <sstream>

namespace gfwtest {
namespace {

// Runs a program and returns its standard output (standard error joined to
// it); status is its exit code, -1 when it did not end normally.
std::string Run(const std::vector<std::string>& arguments, int& status) {
  int pipes[2];
  status = -1;
  if (pipe(pipes) != 0)
    return std::string();
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(pipes[1], 1);
    dup2(pipes[1], 2);
    close(pipes[0]);
    close(pipes[1]);
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  close(pipes[1]);
  std::string output;
  char chunk[4096];
  ssize_t got;
  while ((got = read(pipes[0], chunk, sizeof chunk)) > 0) output.append(chunk, static_cast<size_t>(got));
  close(pipes[0]);
  int raw = 0;
  if (pid > 0 && waitpid(pid, &raw, 0) == pid && WIFEXITED(raw))
    status = WEXITSTATUS(raw);
  return output;
}

}  // namespace

PdfInfo ReadPdfInfo(const std::string& file) {
  PdfInfo info;
  int status = 0;
  const std::string output = Run({"pdfinfo", "-box", "-f", "1", "-l", "100000", file}, status);
  if (status != 0) {
    info.error = "pdfinfo: exit " + std::to_string(status) + ": " + output;
    return info;
  }
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    int page = 0;
    double width = 0;
    double height = 0;
    char version[16] = {};
    if (std::sscanf(line.c_str(), "Pages: %d", &info.pages) == 1)
      continue;
    char box[16] = {};
    double left = 0;
    double bottom = 0;
    double right = 0;
    double top = 0;
    if (std::sscanf(line.c_str(), "PDF version: %15s", version) == 1) {
      info.version = version;
    } else if (std::sscanf(line.c_str(), "Page %d size: %lf x %lf", &page, &width, &height) == 3) {
      info.sizes.push_back({width, height});
    } else if (std::sscanf(line.c_str(), "Page %d %15[A-Za-z]: %lf %lf %lf %lf", &page, box, &left, &bottom, &right,
                           &top) == 6 &&
               page >= 1 && static_cast<size_t>(page) <= info.sizes.size()) {
      PdfPageSize& size = info.sizes[static_cast<size_t>(page - 1)];
      if (std::string(box) == "TrimBox") {
        size.trimWidth = right - left;
        size.trimHeight = top - bottom;
      } else if (std::string(box) == "BleedBox") {
        size.bleedWidth = right - left;
        size.bleedHeight = top - bottom;
      }
    }
  }
  info.ok = true;
  return info;
}

std::string ReadPdfText(const std::string& file, int page) {
  int status = 0;
  const std::string p = std::to_string(page);
  const std::string text = Run({"pdftotext", "-f", p, "-l", p, file, "-"}, status);
  return status == 0 ? text : std::string();
}

Rgb ReadPdfPixel(const std::string& file, int page, double x, double y) {
  int status = 0;
  const std::string p = std::to_string(page);
  // One pixel, cropped out by pdftoppm, as a binary PPM on standard output.
  const std::string ppm = Run({"pdftoppm", "-f", p, "-l", p, "-r", "72", "-x", std::to_string(static_cast<int>(x)),
                               "-y", std::to_string(static_cast<int>(y)), "-W", "1", "-H", "1", file},
                              status);
  Rgb pixel;
  if (status != 0 || ppm.size() < 3 || ppm.compare(0, 2, "P6") != 0)
    return pixel;
  // Header: P6, width, height, maximum, each after white space; then the bytes.
  size_t at = 2;
  for (int field = 0; field < 3; ++field) {
    while (at < ppm.size() && std::isspace(static_cast<unsigned char>(ppm[at]))) ++at;
    while (at < ppm.size() && std::isdigit(static_cast<unsigned char>(ppm[at]))) ++at;
  }
  ++at;
  if (ppm.size() < at + 3)
    return pixel;
  pixel.red = static_cast<unsigned char>(ppm[at]);
  pixel.green = static_cast<unsigned char>(ppm[at + 1]);
  pixel.blue = static_cast<unsigned char>(ppm[at + 2]);
  return pixel;
}

}  // namespace gfwtest
