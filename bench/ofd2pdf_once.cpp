// One OFD to PDF conversion in a process of its own, as a user's single
// conversion runs: started cold (no page of the heap, the code or the
// libraries touched yet), the package read from a file, the PDF written
// to another. The fresh-process benchmark spawns it; it also serves to
// compare outputs before and after a change, file by file.
//
//   ofd2pdf_once [--fallback-font] [--peak-rss-file FILE] IN.ofd OUT.pdf
//
// --peak-rss-file writes the process's peak resident set in KiB to FILE
// (the kernel's figure for this program's own memory: what wait4 reports
// for a spawned child counts the parent's memory it started in).
//
// Exit status 0 when the PDF was written, 1 when the conversion failed
// (the error on stderr), 2 on a usage or file error.
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>

#include "base/read_file.h"
#include "convert/ofd2pdf/convert_ofd2pdf.h"
#include "fonts/index/fallback_font.h"

int main(int argc, char** argv) {
  int arg = 1;
  ofd::ofd2pdf::Ofd2PdfOptions options;
  const char* peak_file = nullptr;
  for (; arg < argc && std::string_view(argv[arg]).starts_with("--"); ++arg) {
    if (std::string_view(argv[arg]) == "--fallback-font") {
      options.fallback_font = ofd::fonts::load_fallback_font();
    } else if (std::string_view(argv[arg]) == "--peak-rss-file" && arg + 1 < argc) {
      peak_file = argv[++arg];
    } else {
      break;
    }
  }
  if (argc - arg != 2) {
    std::fputs("usage: ofd2pdf_once [--fallback-font] [--peak-rss-file FILE] IN.ofd OUT.pdf\n", stderr);
    return 2;
  }
  // Read as the desktop's conversion job reads its input.
  const auto file = ofd::base::read_file(argv[arg]);
  if (!file) {
    std::fprintf(stderr, "cannot read %s: %s\n", argv[arg], file.error().c_str());
    return 2;
  }
  auto out = ofd::ofd2pdf::convert_ofd_to_pdf(*file, options);
  if (!out) {
    std::fprintf(stderr, "%s\n", ofd::ofd2pdf::display_convert_error(out.error()).c_str());
    return 1;
  }
  std::ofstream pdf(argv[arg + 1], std::ios::binary);
  pdf.write(reinterpret_cast<const char*>(out->pdf.data()), static_cast<std::streamsize>(out->pdf.size()));
  if (!pdf.good()) return 2;
  if (peak_file) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
      if (line.starts_with("VmHWM:")) std::ofstream(peak_file) << std::stol(line.substr(6)) << "\n";
  }
  return 0;
}
