/*
 * Turns a filter name and its parameter dictionary into a DecodeFilter. Five names are built
 * directly and leave the dictionary unread; the other five pass it through with_params to one of
 * four record readers, LZW and Flate sharing theirs. Those readers only call read_record, so the
 * keys, defaults and error labels come from the RecordSpec tables here and the reading rule from
 * record.h. Each specialisation has to stand before the reader that instantiates read_record with
 * it.
 */
#include "pdf/object/read_stream_filter.h"

#include <array>
#include <string>
#include <tuple>

#include "pdf/object/read_option.h"
#include "pdf/object/record.h"

namespace ofd::pdf {

// Serves both LZWDecode and FlateDecode, so EarlyChange is read and kept for Flate as well. A
// default stands in for an absent key only: a key present with a Null goes to read_i32, which
// refuses it.
template <>
struct RecordSpec<LZWFlateParams> {
  using R = LZWFlateParams;
  static constexpr std::string_view name = "LZWFlateParams";
  // Empty, so the check loop in read_record does nothing and a /Type entry is not looked at.
  static constexpr std::array<TypeCheck, 0> checks{};
  static const auto& fields() {
    // Static because fields() returns a reference that read_record keeps using; a plain local
    // would dangle.
    static const auto f =
        std::tuple{defaulted_field("Predictor", "predictor", &R::predictor, &read_i32, 1),
                   defaulted_field("Colors", "n_components", &R::n_components, &read_i32, 1),
                   defaulted_field("BitsPerComponent", "bits_per_component", &R::bits_per_component,
                                   &read_i32, 8),
                   defaulted_field("Columns", "columns", &R::columns, &read_i32, 1),
                   defaulted_field("EarlyChange", "early_change", &R::early_change, &read_i32, 1)};
    return f;
  }
};

template <>
struct RecordSpec<DCTDecodeParams> {
  using R = DCTDecodeParams;
  static constexpr std::string_view name = "DCTDecodeParams";
  static constexpr std::array<TypeCheck, 0> checks{};
  static const auto& fields() {
    // Optional rather than defaulted, so a missing ColorTransform stays none and can be told apart
    // from a written 0.
    static const auto f =
        std::tuple{optional_field("ColorTransform", "color_transform", "Option < i32 >",
                                  &R::color_transform, read_option_i32)};
    return f;
  }
};

template <>
struct RecordSpec<CCITTFaxDecodeParams> {
  using R = CCITTFaxDecodeParams;
  static constexpr std::string_view name = "CCITTFaxDecodeParams";
  static constexpr std::array<TypeCheck, 0> checks{};
  static const auto& fields() {
    // K is read signed, Columns and Rows unsigned: /K -1 is stored, while /Rows -1 fails as
    // FromPrimitive {CCITTFaxDecodeParams, rows, negative integer}. An empty dictionary gives K 0,
    // 1728 columns, 0 rows and EndOfBlock true.
    static const auto f = std::tuple{
        defaulted_field("K", "k", &R::k, &read_i32, 0),
        defaulted_field("EndOfLine", "end_of_line", &R::end_of_line, &read_bool, false),
        defaulted_field("EncodedByteAlign", "encoded_byte_align", &R::encoded_byte_align,
                        &read_bool, false),
        defaulted_field("Columns", "columns", &R::columns, &read_u32, 1728u),
        defaulted_field("Rows", "rows", &R::rows, &read_u32, 0u),
        defaulted_field("EndOfBlock", "end_of_block", &R::end_of_block, &read_bool, true),
        defaulted_field("BlackIs1", "black_is_1", &R::black_is_1, &read_bool, false),
        defaulted_field("DamagedRowsBeforeError", "damaged_rows_before_error",
                        &R::damaged_rows_before_error, &read_u32, 0u)};
    return f;
  }
};

template <>
struct RecordSpec<JBIG2DecodeParams> {
  using R = JBIG2DecodeParams;
  static constexpr std::string_view name = "JBIG2DecodeParams";
  static constexpr std::array<TypeCheck, 0> checks{};
  static const auto& fields() {
    // The label is text for error messages only; the reader passed last decides what is accepted.
    static const auto f =
        std::tuple{optional_field("JBIG2Globals", "globals", "Option < Stream < () > >",
                                  &R::globals, read_option_stream_pdf)};
    return f;
  }
};

PdfResult<LZWFlateParams> read_lzw_flate_params(Primitive value, ObjectResolver& resolver) {
  return read_record<LZWFlateParams>(std::move(value), resolver);
}
PdfResult<DCTDecodeParams> read_dct_decode_params(Primitive value, ObjectResolver& resolver) {
  return read_record<DCTDecodeParams>(std::move(value), resolver);
}
PdfResult<CCITTFaxDecodeParams> read_ccitt_fax_decode_params(Primitive value,
                                                             ObjectResolver& resolver) {
  return read_record<CCITTFaxDecodeParams>(std::move(value), resolver);
}
PdfResult<JBIG2DecodeParams> read_jbig2_decode_params(Primitive value, ObjectResolver& resolver) {
  return read_record<JBIG2DecodeParams>(std::move(value), resolver);
}

namespace {

// The filter kind K whose parameters Read makes from the dictionary.
template <class K, class P, PdfResult<P> (*Read)(Primitive, ObjectResolver&)>
PdfResult<DecodeFilter> with_params(Dictionary params, ObjectResolver& resolver) {
  // The readers take a Primitive because they also accept references; here the value is a direct
  // dictionary, so a failure comes from one of its fields.
  auto p = Read(Primitive(std::move(params)), resolver);
  if (!p) return pdf_fail(std::move(p.error()));
  return DecodeFilter(K{std::move(*p)});
}

}  // namespace

PdfResult<DecodeFilter> read_stream_filter(std::string_view name, Dictionary params,
                                           ObjectResolver& resolver) {
  using F = DecodeFilter;
  // Names match byte for byte, case included. These five return before params is touched, so bad
  // entries in it cannot make them fail.
  if (name == "ASCIIHexDecode") return F(F::ASCIIHexDecode{});
  if (name == "ASCII85Decode") return F(F::ASCII85Decode{});
  if (name == "JPXDecode") return F(F::JPXDecode{});
  if (name == "Crypt") return F(F::Crypt{});
  if (name == "RunLengthDecode") return F(F::RunLengthDecode{});
  if (name == "LZWDecode") {
    return with_params<F::LZWDecode, LZWFlateParams, &read_lzw_flate_params>(std::move(params),
                                                                             resolver);
  }
  // Same reader as LZWDecode but another alternative of DecodeFilter, which keeps the two apart
  // once the name is gone.
  if (name == "FlateDecode") {
    return with_params<F::FlateDecode, LZWFlateParams, &read_lzw_flate_params>(std::move(params),
                                                                               resolver);
  }
  if (name == "DCTDecode") {
    return with_params<F::DCTDecode, DCTDecodeParams, &read_dct_decode_params>(std::move(params),
                                                                               resolver);
  }
  if (name == "CCITTFaxDecode") {
    return with_params<F::CCITTFaxDecode, CCITTFaxDecodeParams, &read_ccitt_fax_decode_params>(
        std::move(params), resolver);
  }
  if (name == "JBIG2Decode") {
    return with_params<F::JBIG2Decode, JBIG2DecodeParams, &read_jbig2_decode_params>(
        std::move(params), resolver);
  }
  // Reached by abbreviations too: "Fl" fails here unless the caller has already expanded it.
  return pdf_fail(PdfReadError::Other{"Unrecognized filter type " + quoted_debug_text(name)});
}

}  // namespace ofd::pdf
