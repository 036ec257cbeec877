// Why the nesting count lives on the resolver: a resolver value is used by
// one thread at a time, and every nested fetch of one read goes through the
// resolver that read was handed, so the count is exactly the depth of open
// fetches of that read.
#include "pdf/object/resolver.h"

#include <fmt/format.h>

#include "pdf/limits.h"

namespace ofd::pdf {

PdfResult<std::shared_ptr<const void>> ObjectResolver::resolve_typed_bounded(
    PlainRef ref, const TypedFetchKey& key) {
  if (open_fetches_ >= kMaxTypedFetchDepth) {
    return pdf_fail(PdfReadError::Other{fmt::format(
        "typed fetches nested deeper than {} (kMaxTypedFetchDepth)", kMaxTypedFetchDepth)});
  }
  ++open_fetches_;
  auto result = resolve_typed(ref, key);
  --open_fetches_;
  return result;
}

PdfResult<Primitive> NoResolver::resolve_object(PlainRef, ParseFlags) {
  return pdf_fail(PdfReadError::Reference{});
}

PdfResult<std::shared_ptr<const void>> NoResolver::resolve_typed(PlainRef, const TypedFetchKey&) {
  return pdf_fail(PdfReadError::Reference{});
}

PdfResult<SharedBytes> NoResolver::stream_data(PlainRef, StreamFileRange,
                                               std::span<const DecodeFilter>) {
  return pdf_fail(PdfReadError::Reference{});
}

}  // namespace ofd::pdf
