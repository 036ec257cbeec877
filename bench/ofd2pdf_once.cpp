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
#include <iterator>
#include <string_view>
#include <vector>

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
  std::ifstream in(argv[arg], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", argv[arg]);
    return 2;
  }
  const std::vector<std::uint8_t> file{std::istreambuf_iterator<char>(in), {}};
  auto out = ofd::ofd2pdf::convert_ofd_to_pdf(file, options);
  if (!out) {
    std::fprintf(stderr, "%s\n", ofd::ofd2pdf::display_convert_error(out.error()).c_str());
    return 1;
  }
  std::ofstream pdf(argv[arg + 1], std::ios::binary);
  pdf.write(reinterpret_cast<const char*>(out->pdf.data()), static_cast<std::streamsize>(out->pdf.size()));
  return pdf.good() ? 0 : 2;
}
