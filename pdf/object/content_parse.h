// The content-stream parser: bytes of one content stream to ContentOp
// (content_op.h), the operand readers its operators use, inline images,
// and the two conveniences for page contents and form-like streams.
//
// The loop (parse_ops_into): operands are parsed with the resolving object
// parser (no decryption, every kind, nesting 20) and stacked; a token that
// cannot start an operand is an operator, handed to parse_op with the
// stack, which is emptied afterwards. A token is classified before any
// parse is tried: only tokens that can start a value (a number, "/", "(",
// "<", "<<", "[", true, false, null) are parsed; the rest go straight to
// the operator table, which gives the same result as letting the parse
// fail without building an error per operator. End of data anywhere, even
// inside an unfinished array or string, ends the loop with success and
// drops the pending operands.
//
// A failing operator fails the buffer, or is skipped when the resolver's
// skip_bad_operators is set (the warning it deserves goes to a log this
// program never enables, so it is not built). Unknown operators fail with
// "invalid operator {}" outside BX ... EX and are ignored inside (one flag,
// not a counter). An operator token that is not UTF-8 fails the buffer with
// Try {"op": the token's debug form} around Encoding, except under
// skip_bad_operators, where it is an unknown operator and skipped like one.
//
// Hexadecimal string operands (a TJ array's too) pass over bytes that are
// no hex digit, as other viewers read them, where an object's own string
// keeps its decoding error; the builder counts the strings so read. A
// string whose ">" never comes fails as before, and the "<" is then
// skipped as an operator.
//
// Nothing is interpreted: no graphics state, no resources, no range checks
// beyond j, J, Tr and ri.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "pdf/core/error.h"
#include "pdf/core/lexer.h"
#include "pdf/core/primitive.h"
#include "pdf/object/color_space.h"
#include "pdf/object/content_op.h"
#include "pdf/object/image_dict.h"
#include "pdf/object/resolver.h"
#include "pdf/object/typed_stream.h"

namespace ofd::pdf {

// ---- The loop and the operator table ------------------------------------

PdfResult<void> parse_ops_into(OperationBuilder& builder, std::span<const std::uint8_t> data,
                               ObjectResolver& resolver);
// The same with the operand stack given: it holds the operands written
// before `data` on entry and those written after its last operator on
// return.
PdfResult<void> parse_ops_into(OperationBuilder& builder, std::span<const std::uint8_t> data,
                               ObjectResolver& resolver, std::vector<Primitive>& stack);
// One operator with the operands written before it (taken from the front).
// `lexer` is read only by BI.
PdfResult<void> parse_op(OperationBuilder& builder, std::string_view op,
                         std::vector<Primitive>& operands, Lexer& lexer, ObjectResolver& resolver);
// A fresh builder over the bytes; on failure the partial list is dropped.
// `repaired_hex_strings`, when given, grows by the builder's count of them.
PdfResult<std::vector<ContentOp>> parse_ops(std::span<const std::uint8_t> data,
                                            ObjectResolver& resolver,
                                            std::size_t* repaired_hex_strings = nullptr);

// The operations of every part of a page's /Contents, in order. Never
// fails: a part that cannot be decoded or parsed contributes nothing and is
// counted in dropped_parts, so the caller can warn instead of reporting a
// damaged page as a blank success. Each part is parsed alone, but the
// operands written at the end of a part that parsed go to the first
// operator of the next.
struct ContentOperations {
  std::vector<ContentOp> ops;
  std::size_t dropped_parts = 0;
  std::size_t repaired_hex_strings = 0;  // of the parts kept (OperationBuilder)
};
ContentOperations collect_content_operations(std::span<const RcRef<PlainStream>> parts,
                                             ObjectResolver& resolver);

// The operations of one form XObject, appearance stream, soft-mask group or
// tiling cell: its data decoded (a failure returned unchanged), then parsed
// (a failure wrapped in Try, the partial list dropped).
// `repaired_hex_strings` as for parse_ops.
template <class T>
PdfResult<std::vector<ContentOp>> form_xobject_operations(const Stream<T>& form,
                                                          ObjectResolver& resolver,
                                                          std::size_t* repaired_hex_strings = nullptr);

// ---- Operand readers ------------------------------------------------------

// The operands of one operator, taken from the front and moved out.
class Operands {
 public:
  explicit Operands(std::vector<Primitive>& items) : items_(items) {}
  bool empty() const { return next_ >= items_.size(); }
  Primitive take() { return std::move(items_[next_++]); }

 private:
  std::vector<Primitive>& items_;
  std::size_t next_ = 0;
};

// None left: NoOpArg. Numbers: an Integer (to the nearest float) or a
// Number, else UnexpectedPrimitive "Number".
PdfResult<float> take_number(Operands& ops);
PdfResult<Point> take_point(Operands& ops);
PdfResult<std::array<float, 3>> take_rgb(Operands& ops);
PdfResult<std::array<float, 4>> take_four_numbers(Operands& ops);
PdfResult<Matrix> take_matrix(Operands& ops);
// A Name, or a String's text.
PdfResult<Name> take_name(Operands& ops);
PdfResult<PdfString> take_string(Operands& ops);
// None left: the empty list; an Array its elements; anything else NoOpArg.
PdfResult<Array> take_array(Operands& ops);
// Each element an Integer or a Number; the first other is UnexpectedPrimitive
// "Number".
PdfResult<std::vector<float>> vec_f32_from_primitive(std::span<const Primitive> elements);

// The bytes [p, q) of the lexer's data with their file offset; for q < p
// the span [q + 1, p + 1). Ends are clamped to the data.
Substr lexer_slice(const Lexer& lexer, std::size_t p, std::size_t q);

// ---- Inline images --------------------------------------------------------

// After BI: the abbreviated dictionary, ID, the bytes up to the first
// LF "E" "I", held in memory with the filters as written. The lexer ends
// after EI. An ID followed at once by LF EI has no data.
PdfResult<std::shared_ptr<const ImageXObject>> read_inline_image(Lexer& lexer,
                                                                 ObjectResolver& resolver);
// The values of an inline image's dictionary (each read from a copy).
PdfResult<ColorSpace> read_inline_color_space(const Primitive& value, ObjectResolver& resolver);
PdfResult<std::vector<float>> read_inline_decode(const Primitive& value, ObjectResolver& resolver);
PdfResult<Dictionary> read_inline_decode_parms(const Primitive& value, ObjectResolver& resolver);

template <class T>
PdfResult<std::vector<ContentOp>> form_xobject_operations(const Stream<T>& form,
                                                          ObjectResolver& resolver,
                                                          std::size_t* repaired_hex_strings) {
  auto data = decode_stream(form, resolver);
  if (!data) return pdf_fail(std::move(data.error()));
  auto ops = parse_ops(**data, resolver, repaired_hex_strings);
  if (!ops) return pdf_fail(pdf_try(std::move(ops.error())));
  return ops;
}

}  // namespace ofd::pdf
