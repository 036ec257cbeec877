// What the corpus tests of the PDF reader share: a sample file's bytes and
// the options the PDF to OFD conversion opens every file with.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "pdf/object/resolver.h"

namespace ofd::pdf::testing {

inline std::vector<std::uint8_t> read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline ReaderOptions conversion_options() {
  ReaderOptions o;
  o.tolerate_optional_errors = true;
  o.skip_bad_operators = true;
  o.accept_missing_endobj = true;
  return o;
}

}  // namespace ofd::pdf::testing
