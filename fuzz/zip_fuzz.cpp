// The ZIP container: the reader over every entry, and the writer over what
// the package reader makes of an archive. Whatever open_zip_package
// accepts, write_zip_parts packs into an archive that reads back to the
// same parts, and packing that again gives the same bytes.
#include "core/package/zip_package.h"
#include "core/package/zip_reader.h"
#include "fuzz/fuzz_limits.h"
#include "fuzz/fuzz_target.h"

namespace {

bool same_parts(const ofd::PartMap& a, const ofd::PartMap& b) {
  if (a.size() != b.size()) return false;
  for (auto ia = a.begin(), ib = b.begin(); ia != a.end(); ++ia, ++ib) {
    if (ia->first != ib->first || *ia->second != *ib->second) return false;
  }
  return true;
}

}  // namespace

OFD_FUZZ_TARGET(zip) {
  if (auto reader = ofd::ZipReader::open(input)) {
    for (std::size_t i = 0; i < reader->entries().size(); ++i) {
      if (auto entry = reader->open_entry(i)) {
        (void)ofd::read_zip_entry(*entry, ofd::fuzz::kPackageLimits.max_entry_bytes, 1 << 16);
      }
    }
  }
  const auto parts = ofd::open_zip_package(input, ofd::fuzz::kPackageLimits);
  if (!parts) return;
  const auto written = ofd::write_zip_parts(*parts);
  FUZZ_CHECK(written.has_value());
  const auto again = ofd::open_zip_package(*written, ofd::fuzz::kPackageLimits);
  FUZZ_CHECK(again.has_value());
  FUZZ_CHECK(same_parts(*parts, *again));
  const auto rewritten = ofd::write_zip_parts(*again);
  FUZZ_CHECK(rewritten.has_value() && *rewritten == *written);
}
