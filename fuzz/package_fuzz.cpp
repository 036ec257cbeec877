// Reading a whole package, then writing it: a package that reads writes
// without error or with an InvalidPackage refusal; what is written reads
// back to the same pages in the same order, and a second write of that is
// the same archive. So a write never silently loses, moves or merges a
// page. Mutations change the archive's parts (package_mutator.h), so that
// they reach the model rather than stop at a CRC.
#include "core/document/package_reader.h"
#include "core/document/package_writer.h"
#include "core/package/zip_package.h"
#include "fuzz/fuzz_limits.h"
#include "fuzz/fuzz_target.h"
#include "fuzz/package_mutator.h"

OFD_FUZZ_PACKAGE_MUTATOR();

namespace {

bool same_pages(const ofd::OfdPackage& a, const ofd::OfdPackage& b) {
  if (a.documents.size() != b.documents.size()) return false;
  for (std::size_t i = 0; i < a.documents.size(); ++i) {
    if (a.documents[i].root.pages != b.documents[i].root.pages) return false;
  }
  return true;
}

}  // namespace

OFD_FUZZ_TARGET(package) {
  auto parts = ofd::open_zip_package(input, ofd::fuzz::kPackageLimits);
  if (!parts) return;
  const auto package = ofd::read_package_parts(std::move(*parts));
  if (!package) return;
  const auto written = ofd::write_package(*package);
  if (!written) {
    FUZZ_CHECK(written.error().kind == ofd::OfdErrorKind::InvalidPackage);
    return;
  }
  const auto again = ofd::read_package(*written);
  FUZZ_CHECK(again.has_value());
  FUZZ_CHECK(same_pages(*package, *again));
  const auto rewritten = ofd::write_package(*again);
  FUZZ_CHECK(rewritten.has_value() && *rewritten == *written);
}
