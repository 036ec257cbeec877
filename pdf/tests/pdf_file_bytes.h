// What the PDF tests that read files share: a file's bytes, and the reader
// options the PDF to OFD conversion opens files with.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "pdf/file/open_pdf.h"

namespace ofd::pdf::testing {

// The file's bytes; empty when it cannot be read (the reader then refuses it).
inline std::vector<std::uint8_t> read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The options the PDF to OFD conversion opens with.
inline ReaderOptions conversion_options() {
  ReaderOptions o;
  o.tolerate_optional_errors = true;
  o.skip_bad_operators = true;
  o.accept_missing_endobj = true;
  return o;
}

}  // namespace ofd::pdf::testing
