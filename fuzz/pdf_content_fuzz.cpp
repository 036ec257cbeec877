// The content-stream parser over one buffer, as a page's /Contents part
// reaches it once decoded, read twice: strictly, and with bad operators
// skipped as a lenient reader does. Skipping only ever drops operators
// that failed, so where the strict read succeeds the lenient one gives the
// same operations, kind for kind.
#include <vector>

#include "fuzz/fuzz_target.h"
#include "pdf/object/content_parse.h"

namespace pdf = ofd::pdf;

namespace {

// A resolver with nothing to resolve that asks for bad operators to be
// skipped.
class SkippingResolver final : public pdf::ObjectResolver {
 public:
  pdf::PdfResult<pdf::Primitive> resolve_object(pdf::PlainRef ref, pdf::ParseFlags flags) override {
    return none_.resolve_object(ref, flags);
  }
  pdf::PdfResult<std::shared_ptr<const void>> resolve_typed(
      pdf::PlainRef ref, const pdf::TypedFetchKey& key) override {
    return none_.resolve_typed(ref, key);
  }
  pdf::PdfResult<pdf::SharedBytes> stream_data(
      pdf::PlainRef id, pdf::StreamFileRange range,
      std::span<const pdf::DecodeFilter> filters) override {
    return none_.stream_data(id, range, filters);
  }
  pdf::ReaderOptions parse_options() const override {
    pdf::ReaderOptions options;
    options.skip_bad_operators = true;
    return options;
  }

 private:
  pdf::NoResolver none_;
};

std::vector<std::size_t> kinds(const std::vector<pdf::ContentOp>& ops) {
  std::vector<std::size_t> out;
  out.reserve(ops.size());
  for (const pdf::ContentOp& op : ops) out.push_back(op.index());
  return out;
}

}  // namespace

OFD_FUZZ_TARGET(pdf_content) {
  pdf::NoResolver strict_resolver;
  const auto strict = pdf::parse_ops(input, strict_resolver);
  SkippingResolver lenient_resolver;
  const auto lenient = pdf::parse_ops(input, lenient_resolver);
  if (!strict) return;
  FUZZ_CHECK(lenient.has_value());
  FUZZ_CHECK(kinds(*strict) == kinds(*lenient));
  for (const pdf::ContentOp& op : *strict) {
    if (const auto* image = std::get_if<pdf::op::PaintInlineImage>(&op)) {
      FUZZ_CHECK(image->inline_image != nullptr);
    }
  }
}
