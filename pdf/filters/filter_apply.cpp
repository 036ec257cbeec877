// apply_filter and the debug forms of filters.
//
// The debug form follows the reader's other debug texts: the kind's name,
// then the parameter record as `Name { field: value, ... }` in field order,
// optional values as None or Some(value).
#include "pdf/filters/filter_apply.h"

#include <fmt/format.h>

#include "pdf/filters/filters_impl.h"
#include "pdf/limits.h"

namespace ofd::pdf {
namespace {

// Dispatches on the kind a `DecodeFilter` holds, either to run its decoder or to describe it as
// text. `apply_filter` tests for the kinds it can decode and returns the chosen decoder's result
// unchanged, errors included. The text side visits the same variant and builds a string from the
// kind and its parameters. The two meet where no decoder is chosen: the error message then carries
// the debug form. No state is kept between calls.
const char* bool_text(bool b) {
  return b ? "true" : "false";
}

std::string lzw_flate_debug(const LZWFlateParams& p) {
  // Doubled braces are fmt's escape for literal ones; a single brace would be parsed as a
  // replacement field.
  return fmt::format(
      "LZWFlateParams {{ predictor: {}, n_components: {}, bits_per_component: {}, columns: {}, "
      "early_change: {} }}",
      p.predictor, p.n_components, p.bits_per_component, p.columns, p.early_change);
}

// Describes where the stream's bytes are, never the bytes themselves, so the text stays short
// however large the stream is. A pending stream with null data reads as 0 bytes.
std::string stream_debug(const PdfStream& s) {
  if (const auto* in_file = std::get_if<PdfStream::InFile>(&s.inner)) {
    return fmt::format("Stream {{ id: {}, file_range: {}..{} }}", fmt_plain_ref_debug(in_file->id),
                       in_file->file_range.start, in_file->file_range.end);
  }
  const auto& pending = std::get<PdfStream::Pending>(s.inner);
  return fmt::format("Stream {{ data: {} bytes }}", pending.data ? pending.data->size() : 0);
}

// Needs an overload for every alternative of `DecodeFilter::Value`: std::visit does not compile if
// one is missing, so a new kind must be added here.
struct DebugVisitor {
  std::string operator()(const DecodeFilter::ASCIIHexDecode&) const { return "ASCIIHexDecode"; }
  std::string operator()(const DecodeFilter::ASCII85Decode&) const { return "ASCII85Decode"; }
  std::string operator()(const DecodeFilter::LZWDecode& f) const {
    return "LZWDecode(" + lzw_flate_debug(f.params) + ")";
  }
  std::string operator()(const DecodeFilter::FlateDecode& f) const {
    return "FlateDecode(" + lzw_flate_debug(f.params) + ")";
  }
  std::string operator()(const DecodeFilter::JPXDecode&) const { return "JPXDecode"; }
  std::string operator()(const DecodeFilter::DCTDecode& f) const {
    // Tests presence, not value: a transform explicitly set to 0 prints as Some(0), an absent one
    // as None.
    const std::string ct =
        f.params.color_transform ? fmt::format("Some({})", *f.params.color_transform) : "None";
    // Plain concatenation, not a format string, so these braces stay single.
    return "DCTDecode(DCTDecodeParams { color_transform: " + ct + " })";
  }
  std::string operator()(const DecodeFilter::CCITTFaxDecode& f) const {
    const CCITTFaxDecodeParams& p = f.params;
    return fmt::format(
        "CCITTFaxDecode(CCITTFaxDecodeParams {{ k: {}, end_of_line: {}, encoded_byte_align: {}, "
        "columns: {}, rows: {}, end_of_block: {}, black_is_1: {}, damaged_rows_before_error: {} "
        "}})",
        p.k, bool_text(p.end_of_line), bool_text(p.encoded_byte_align), p.columns, p.rows,
        bool_text(p.end_of_block), bool_text(p.black_is_1), p.damaged_rows_before_error);
  }
  std::string operator()(const DecodeFilter::JBIG2Decode& f) const {
    const std::string g =
        f.params.globals ? "Some(" + stream_debug(*f.params.globals) + ")" : "None";
    return "JBIG2Decode(JBIG2DecodeParams { globals: " + g + " })";
  }
  std::string operator()(const DecodeFilter::Crypt&) const { return "Crypt"; }
  std::string operator()(const DecodeFilter::RunLengthDecode&) const { return "RunLengthDecode"; }
};

}  // namespace

std::string fmt_decode_filter_debug(const DecodeFilter& filter) {
  return std::visit(DebugVisitor{}, filter.value());
}

std::string fmt_decode_filters_debug(std::span<const DecodeFilter> filters) {
  std::string out = "[";
  for (std::size_t i = 0; i < filters.size(); ++i) {
    // The separator goes before each element but the first, so an empty list gives "[]".
    if (i) out += ", ";
    out += fmt_decode_filter_debug(filters[i]);
  }
  return out + "]";
}

PdfResult<Bytes> apply_filter(std::span<const std::uint8_t> data, const DecodeFilter& filter) {
  const DecodeFilter::Value& v = filter.value();
  if (std::holds_alternative<DecodeFilter::ASCIIHexDecode>(v)) return decode_ascii_hex_filter(data);
  if (std::holds_alternative<DecodeFilter::ASCII85Decode>(v)) return decode_ascii85_filter(data);
  if (const auto* f = std::get_if<DecodeFilter::LZWDecode>(&v))
    return decode_lzw_filter(data, f->params);
  if (const auto* f = std::get_if<DecodeFilter::FlateDecode>(&v)) {
    return decode_flate_filter(data, f->params);
  }
  if (const auto* f = std::get_if<DecodeFilter::DCTDecode>(&v))
    return decode_dct_filter(data, f->params);
  if (std::holds_alternative<DecodeFilter::RunLengthDecode>(v))
    return decode_run_length_filter(data);
  // Unlike the visitor, this chain compiles with a kind left out; such a kind ends here at run
  // time. A Crypt filter, for example, fails with "unimplemented Crypt".
  return pdf_fail(PdfReadError::Other{"unimplemented " + fmt_decode_filter_debug(filter)});
}

namespace detail {

// Shared by the decoders so that their size errors read alike; the caller passes the filter name
// that opens the message.
PdfReadError output_limit_error(std::string_view filter) {
  return PdfReadError::Other{
      fmt::format("{} output larger than {} bytes (kMaxDecodedBytes)", filter, kMaxDecodedBytes)};
}

}  // namespace detail
}  // namespace ofd::pdf
