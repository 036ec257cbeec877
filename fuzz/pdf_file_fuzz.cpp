// Opening a PDF from bytes, with the repair that rebuilds the table when
// the regular route fails, then reading what a converter reads first: the
// pages by index and the objects the table lists. Opening is a function of
// the bytes alone, so a second opening agrees with the first on success,
// on repair and on the table's size.
#include <cstdint>

#include "fuzz/fuzz_target.h"
#include "pdf/file/open_pdf.h"
#include "pdf/file/object_store.h"

namespace pdf = ofd::pdf;

namespace {

// Pages and table entries read per input: enough to walk a small file
// whole, few enough that an input naming a million objects stays quick.
constexpr std::uint32_t kPagesRead = 16;
constexpr std::size_t kObjectsRead = 256;

}  // namespace

OFD_FUZZ_TARGET(pdf_file) {
  auto file = pdf::open_pdf_with_repair(input, {}, pdf::ReaderOptions{});
  const auto again = pdf::open_pdf_with_repair(input, {}, pdf::ReaderOptions{});
  FUZZ_CHECK(file.has_value() == again.has_value());
  if (!file) return;
  FUZZ_CHECK(file->repaired == again->repaired);
  FUZZ_CHECK(file->storage->xref_table.size() == again->storage->xref_table.size());

  for (std::uint32_t n = 0; n < kPagesRead; ++n) {
    if (!pdf::get_page(*file, n)) break;
  }
  pdf::DocumentResolver resolver(*file->storage);
  const auto entries = file->storage->xref_table.entries();
  for (std::size_t id = 0; id < entries.size() && id < kObjectsRead; ++id) {
    if (entries[id].is_missing()) continue;
    (void)resolver.resolve_object(pdf::PlainRef{id, 0}, pdf::ParseFlags::ANY);
  }
}
