// One OFD to PDF conversion in a process of its own, as a user's single
// conversion runs: started cold (no page of the heap, the code or the
// libraries touched yet), the package read from a file, the PDF written
// to another. The fresh-process benchmark spawns it; it also serves to
// compare outputs before and after a change, file by file.
//
//   ofd2pdf_once [--fallback-font] IN.ofd OUT.pdf
//
// Exit status 0 when the PDF was written, 1 when the conversion failed
// (the error on stderr), 2 on a usage or file error.
#include <cstdio>
#include <fstream>
#include <string_view>

#include "base/read_file.h"
#include "convert/ofd2pdf/convert_ofd2pdf.h"
#include "fonts/index/fallback_font.h"

int main(int argc, char** argv) {
  int arg = 1;
  ofd::ofd2pdf::Ofd2PdfOptions options;
  if (arg < argc && std::string_view(argv[arg]) == "--fallback-font") {
    options.fallback_font = ofd::fonts::load_fallback_font();
    ++arg;
  }
  if (argc - arg != 2) {
    std::fputs("usage: ofd2pdf_once [--fallback-font] IN.ofd OUT.pdf\n", stderr);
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
  return pdf.good() ? 0 : 2;
}
