// The content-stream loop and the operator table (see the header).
#include "pdf/object/content_parse.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "pdf/object/debug_fmt.h"
#include "pdf/object/parse_object.h"

namespace ofd::pdf {

namespace {

using E = PdfReadError;

// Operators are one to three bytes; packed into a number they can be
// dispatched by one switch.
constexpr std::uint32_t key_of(std::string_view s) {
  // A key of 0 matches no case label, since a real operator's key has its length of 1 to 3 in the
  // top byte. Empty and longer tokens therefore fall through to the default of each switch.
  if (s.empty() || s.size() > 3) return 0;
  std::uint32_t k = 0;
  for (char c : s) k = (k << 8) | static_cast<unsigned char>(c);
  // The length goes above the three character bytes, so "re" gives 0x02007265 and a token with a
  // leading zero byte cannot share a shorter operator's key.
  return k | (static_cast<std::uint32_t>(s.size()) << 24);
}

// Whether a token can start an operand; every other token is an operator.
bool starts_operand(std::string_view tok) {
  // The token must not be empty, because front() on an empty view is undefined.
  const char c = tok.front();
  if ((c >= '0' && c <= '9') || c == '-' || c == '.' || c == '/' || c == '(' || c == '<' ||
      c == '[') {
    return true;
  }
  // These words are compared whole, so the operators f, f* and n, which share a first letter with
  // them, are still seen as operators.
  return tok == "true" || tok == "false" || tok == "null";
}

// Integers and reals are both accepted. An integer beyond 24 bits is rounded to the nearest float,
// so 16777217 becomes 16777216.
PdfResult<float> as_number(const Primitive& p) {
  if (const auto* i = p.get_if<std::int32_t>()) return static_cast<float>(*i);
  if (const auto* f = p.get_if<float>()) return *f;
  return pdf_fail(unexpected_primitive("Number", p));
}

// Unlike take_number this does not convert: a real such as 1.0 is refused for j, J and Tr.
PdfResult<std::int32_t> take_integer(Operands& ops) {
  if (ops.empty()) return pdf_fail(E::NoOpArg{});
  const Primitive p = ops.take();
  if (const auto* i = p.get_if<std::int32_t>()) return *i;
  return pdf_fail(unexpected_primitive("Integer", p));
}

// Serves the property operand of BDC and DP, which may be of any type. A missing one gives
// nullopt, not an error.
std::optional<Primitive> take_any(Operands& ops) {
  if (ops.empty()) return std::nullopt;
  return ops.take();
}

// Empties the operand list without checking count or type, so this cannot fail: "0.5 /P1 scn"
// keeps the number and then the name, and scn with no operands gives an empty list. Whether the
// values suit the current colour space is left to whoever reads the operation.
ContentColor take_all_color(Operands& ops) {
  Color::Other other;
  while (!ops.empty()) other.elements.push_back(ops.take());
  return ContentColor{std::move(other)};
}

// Integers become float spacing, so a reader of the item has two alternatives to handle, text and
// spacing. Names, arrays and other types are refused.
PdfResult<TextArrayItem> text_array_item(Primitive p) {
  if (const auto* i = p.get_if<std::int32_t>()) return TextArrayItem{static_cast<float>(*i)};
  if (const auto* f = p.get_if<float>()) return TextArrayItem{*f};
  if (auto* s = p.get_if<PdfString>()) return TextArrayItem{std::move(*s)};
  return pdf_fail(E::Other{"invalid primitive in TJ operator: " + fmt_debug_primitive(p)});
}

// Evaluates expr once and returns its error from the enclosing function, or leaves var holding a
// result that the next lines dereference. It expands to several statements and declares a
// variable, so a case that uses it needs its own braces. The returned error converts both to
// PdfResult and to the optional around it that the three operator tables return.
#define OFD_TRY(var, expr)                                \
  auto var = (expr);                                      \
  if (!var) return pdf_fail(std::move(var.error()))

// Appends what a path construction or painting operator makes (m to sh); none for any other operator.
std::optional<PdfResult<void>> path_operation(OperationBuilder& b, std::string_view op, Operands& ops) {
  auto& out = b.ops;
  // The outer optional says whether the operator belongs to this table, the inner result whether
  // it succeeded. A known operator with bad operands thus returns an engaged optional holding an
  // error, and dispatch stops there.
  switch (key_of(op)) {
    case key_of("m"): {
      // The operands are read before anything is appended, so a failing m leaves both the list and
      // last_point as they were.
      OFD_TRY(p, take_point(ops));
      out.emplace_back(op::MoveTo{*p});
      b.last_point = *p;
      return PdfResult<void>{};
    }
    case key_of("l"): {
      OFD_TRY(p, take_point(ops));
      out.emplace_back(op::LineTo{*p});
      b.last_point = *p;
      return PdfResult<void>{};
    }
    case key_of("c"): {
      OFD_TRY(c1, take_point(ops));
      OFD_TRY(c2, take_point(ops));
      OFD_TRY(p, take_point(ops));
      out.emplace_back(op::CurveTo{*c1, *c2, *p});
      b.last_point = *p;
      return PdfResult<void>{};
    }
    case key_of("v"): {
      OFD_TRY(c2, take_point(ops));
      OFD_TRY(p, take_point(ops));
      // last_point must be used here before the next line replaces it. After "10 10 m", the
      // operator "20 30 40 10 v" gives control points (10,10) and (20,30) and the end (40,10),
      // which then becomes last_point.
      out.emplace_back(op::CurveTo{b.last_point, *c2, *p});
      b.last_point = *p;
      return PdfResult<void>{};
    }
    case key_of("y"): {
      OFD_TRY(c1, take_point(ops));
      OFD_TRY(p, take_point(ops));
      // The end point is stored twice: "1 2 3 4 y" gives control points (1,2) and (3,4) and the
      // end (3,4).
      out.emplace_back(op::CurveTo{*c1, *p, *p});
      b.last_point = *p;
      return PdfResult<void>{};
    }
    case key_of("h"): out.emplace_back(op::ClosePath{}); return PdfResult<void>{};
    case key_of("re"): {
      OFD_TRY(r, take_four_numbers(ops));
      // The four numbers are kept as written; a negative width or height is not turned round here.
      out.emplace_back(op::AppendRect{(*r)[0], (*r)[1], (*r)[2], (*r)[3]});
      return PdfResult<void>{};
    }
    case key_of("n"): out.emplace_back(op::EndPath{}); return PdfResult<void>{};
    case key_of("S"): out.emplace_back(op::Stroke{}); return PdfResult<void>{};
    case key_of("s"):
      // The order matters: the path has to be closed before it is stroked, or the closing segment
      // would not be painted.
      out.emplace_back(op::ClosePath{});
      out.emplace_back(op::Stroke{});
      return PdfResult<void>{};
    case key_of("B"): out.emplace_back(op::FillStroke{FillRule::NonZero}); return PdfResult<void>{};
    case key_of("B*"): out.emplace_back(op::FillStroke{FillRule::EvenOdd}); return PdfResult<void>{};
    case key_of("b"):
      out.emplace_back(op::ClosePath{});
      out.emplace_back(op::FillStroke{FillRule::NonZero});
      return PdfResult<void>{};
    case key_of("b*"):
      out.emplace_back(op::ClosePath{});
      out.emplace_back(op::FillStroke{FillRule::EvenOdd});
      return PdfResult<void>{};
    case key_of("f"):
    case key_of("F"): out.emplace_back(op::Fill{FillRule::NonZero}); return PdfResult<void>{};
    case key_of("f*"): out.emplace_back(op::Fill{FillRule::EvenOdd}); return PdfResult<void>{};
    case key_of("W"): out.emplace_back(op::Clip{FillRule::NonZero}); return PdfResult<void>{};
    case key_of("W*"): out.emplace_back(op::Clip{FillRule::EvenOdd}); return PdfResult<void>{};
    case key_of("sh"): {
      OFD_TRY(name, take_name(ops));
      out.emplace_back(op::PaintShading{std::move(*name)});
      return PdfResult<void>{};
    }
    default: return std::nullopt;
  }
}

// Appends what a graphics state or colour operator makes (q to ri); none for any other operator.
std::optional<PdfResult<void>> state_operation(OperationBuilder& b, std::string_view op, Operands& ops) {
  auto& out = b.ops;
  switch (key_of(op)) {
    case key_of("q"): out.emplace_back(op::SaveState{}); return PdfResult<void>{};
    case key_of("Q"): out.emplace_back(op::RestoreState{}); return PdfResult<void>{};
    case key_of("cm"): {
      OFD_TRY(m, take_matrix(ops));
      out.emplace_back(op::ConcatMatrix{*m});
      return PdfResult<void>{};
    }
    case key_of("w"): {
      OFD_TRY(v, take_number(ops));
      out.emplace_back(op::LineWidth{*v});
      return PdfResult<void>{};
    }
    case key_of("d"): {
      // The empty case is tested here because take_array would turn a missing operand into an
      // empty array, whereas d must report it.
      if (ops.empty()) return pdf_fail(E::NoOpArg{});
      const Primitive first = ops.take();
      // The pointer looks into first, which is why that value is held in a local until the pattern
      // has been converted. "[3 2] 0 d" gives the pattern 3, 2 and the phase 0.
      const auto* elements = first.get_if<Array>();
      if (elements == nullptr) return pdf_fail(unexpected_primitive("Array", first));
      OFD_TRY(pattern, vec_f32_from_primitive(*elements));
      OFD_TRY(phase, take_number(ops));
      out.emplace_back(op::DashPattern{std::move(*pattern), *phase});
      return PdfResult<void>{};
    }
    case key_of("j"): {
      OFD_TRY(v, take_integer(ops));
      // The range is checked before the cast, so a number outside 0 to 2 does not become a
      // LineJoin value.
      if (*v < 0 || *v > 2) return pdf_fail(E::Other{fmt::format("invalid line join {}", *v)});
      out.emplace_back(op::SetLineJoin{static_cast<LineJoin>(*v)});
      return PdfResult<void>{};
    }
    case key_of("J"): {
      OFD_TRY(v, take_integer(ops));
      if (*v < 0 || *v > 2) return pdf_fail(E::Other{fmt::format("invalid line cap {}", *v)});
      out.emplace_back(op::SetLineCap{static_cast<LineCap>(*v)});
      return PdfResult<void>{};
    }
    case key_of("M"): {
      OFD_TRY(v, take_number(ops));
      out.emplace_back(op::MiterLimit{*v});
      return PdfResult<void>{};
    }
    case key_of("i"): {
      OFD_TRY(v, take_number(ops));
      out.emplace_back(op::Flatness{*v});
      return PdfResult<void>{};
    }
    case key_of("gs"): {
      OFD_TRY(name, take_name(ops));
      out.emplace_back(op::SetExtGState{std::move(*name)});
      return PdfResult<void>{};
    }
    case key_of("G"):
    case key_of("g"): {
      OFD_TRY(v, take_number(ops));
      const ContentColor color{Color::Gray{*v}};
      // The two operators share their operand handling and differ in case: the capital sets the
      // stroke colour, the small letter the fill colour. The RG and K cases below work the same
      // way.
      if (op[0] == 'G') {
        out.emplace_back(op::StrokeColor{color});
      } else {
        out.emplace_back(op::FillColor{color});
      }
      return PdfResult<void>{};
    }
    case key_of("RG"):
    case key_of("rg"): {
      OFD_TRY(v, take_rgb(ops));
      const ContentColor color{Color::Rgb{(*v)[0], (*v)[1], (*v)[2]}};
      if (op[0] == 'R') {
        out.emplace_back(op::StrokeColor{color});
      } else {
        out.emplace_back(op::FillColor{color});
      }
      return PdfResult<void>{};
    }
    case key_of("K"):
    case key_of("k"): {
      OFD_TRY(v, take_four_numbers(ops));
      const ContentColor color{Color::Cmyk{(*v)[0], (*v)[1], (*v)[2], (*v)[3]}};
      if (op[0] == 'K') {
        out.emplace_back(op::StrokeColor{color});
      } else {
        out.emplace_back(op::FillColor{color});
      }
      return PdfResult<void>{};
    }
    case key_of("SC"):
    case key_of("SCN"): out.emplace_back(op::StrokeColor{take_all_color(ops)}); return PdfResult<void>{};
    case key_of("sc"):
    case key_of("scn"): out.emplace_back(op::FillColor{take_all_color(ops)}); return PdfResult<void>{};
    case key_of("CS"): {
      OFD_TRY(name, take_name(ops));
      out.emplace_back(op::StrokeColorSpace{std::move(*name)});
      return PdfResult<void>{};
    }
    case key_of("cs"): {
      OFD_TRY(name, take_name(ops));
      out.emplace_back(op::FillColorSpace{std::move(*name)});
      return PdfResult<void>{};
    }
    case key_of("ri"): {
      OFD_TRY(name, take_name(ops));
      // A name that is not a known intent fails the operator; no default is put in its place.
      const auto intent = rendering_intent_from_name(name->text());
      if (!intent) return pdf_fail(E::Other{"invalid rendering intent " + fmt_name(*name)});
      out.emplace_back(op::SetRenderingIntent{*intent});
      return PdfResult<void>{};
    }
    default: return std::nullopt;
  }
}

// Appends what a text operator makes (BT to TJ); none for any other operator.
std::optional<PdfResult<void>> text_operation(OperationBuilder& b, std::string_view op, Operands& ops) {
  auto& out = b.ops;
  switch (key_of(op)) {
    case key_of("BT"): out.emplace_back(op::BeginText{}); return PdfResult<void>{};
    case key_of("ET"): out.emplace_back(op::EndText{}); return PdfResult<void>{};
    case key_of("Tc"): {
      OFD_TRY(v, take_number(ops));
      out.emplace_back(op::CharSpacing{*v});
      return PdfResult<void>{};
    }
    case key_of("Tw"): {
      OFD_TRY(v, take_number(ops));
      out.emplace_back(op::WordSpacing{*v});
      return PdfResult<void>{};
    }
    case key_of("Tz"): {
      OFD_TRY(v, take_number(ops));
      out.emplace_back(op::HorizontalScaling{*v});
      return PdfResult<void>{};
    }
    case key_of("TL"): {
      OFD_TRY(v, take_number(ops));
      out.emplace_back(op::TextLeading{*v});
      return PdfResult<void>{};
    }
    case key_of("Tf"): {
      OFD_TRY(name, take_name(ops));
      OFD_TRY(size, take_number(ops));
      out.emplace_back(op::SetFont{std::move(*name), *size});
      return PdfResult<void>{};
    }
    case key_of("Tr"): {
      OFD_TRY(v, take_integer(ops));
      // The limit of 7 also ensures that the narrowing to eight bits below loses nothing.
      if (*v < 0 || *v > 7) {
        return pdf_fail(E::Other{fmt::format("Invalid text render mode: {}", *v)});
      }
      out.emplace_back(op::SetTextRenderMode{static_cast<std::uint8_t>(*v)});
      return PdfResult<void>{};
    }
    case key_of("Ts"): {
      OFD_TRY(v, take_number(ops));
      out.emplace_back(op::TextRise{*v});
      return PdfResult<void>{};
    }
    case key_of("Td"): {
      OFD_TRY(p, take_point(ops));
      out.emplace_back(op::MoveTextLine{*p});
      return PdfResult<void>{};
    }
    case key_of("TD"): {
      OFD_TRY(p, take_point(ops));
      // "0 -14 TD" gives a leading of 14 and then a move by (0,-14), so a later T* can go down by
      // the same distance.
      out.emplace_back(op::TextLeading{-p->y});
      out.emplace_back(op::MoveTextLine{*p});
      return PdfResult<void>{};
    }
    case key_of("Tm"): {
      OFD_TRY(m, take_matrix(ops));
      out.emplace_back(op::SetTextMatrix{*m});
      return PdfResult<void>{};
    }
    case key_of("T*"): out.emplace_back(op::NextLine{}); return PdfResult<void>{};
    case key_of("Tj"): {
      OFD_TRY(s, take_string(ops));
      out.emplace_back(op::ShowText{std::move(*s)});
      return PdfResult<void>{};
    }
    case key_of("'"): {
      // The line move is appended before the string is looked at. If the string is missing or of
      // another type, NextLine stays in the list, and a caller that skips bad operators keeps the
      // move without the text.
      out.emplace_back(op::NextLine{});
      OFD_TRY(s, take_string(ops));
      out.emplace_back(op::ShowText{std::move(*s)});
      return PdfResult<void>{};
    }
    case key_of("\""): {
      // Operands are taken in written order, word spacing first: "2 1 (a)" gives WordSpacing 2,
      // CharSpacing 1, NextLine and the text. With one number alone, WordSpacing is already
      // appended when the missing second one fails the operator.
      OFD_TRY(aw, take_number(ops));
      out.emplace_back(op::WordSpacing{*aw});
      OFD_TRY(ac, take_number(ops));
      out.emplace_back(op::CharSpacing{*ac});
      out.emplace_back(op::NextLine{});
      OFD_TRY(s, take_string(ops));
      out.emplace_back(op::ShowText{std::move(*s)});
      return PdfResult<void>{};
    }
    case key_of("TJ"): {
      OFD_TRY(elements, take_array(ops));
      std::vector<TextArrayItem> items;
      items.reserve(elements->size());
      // The items are gathered in a local list first, so one bad element drops the whole array and
      // no half of it is appended. "[(A) -120 (B)]" gives text, spacing -120, text.
      for (Primitive& e : *elements) {
        OFD_TRY(item, text_array_item(std::move(e)));
        items.push_back(std::move(*item));
      }
      out.emplace_back(op::ShowTextArray{std::move(items)});
      return PdfResult<void>{};
    }
    default: return std::nullopt;
  }
}

// Appends what one operator makes. Each handler returns as soon as an
// operand fails; operations it appended before stay.
PdfResult<void> dispatch(OperationBuilder& b, std::string_view op, Operands& ops, Lexer& lexer,
                         ObjectResolver& resolver) {
  auto& out = b.ops;
  switch (key_of(op)) {
    case key_of("BMC"): {
      OFD_TRY(tag, take_name(ops));
      out.emplace_back(op::BeginMarkedContent{std::move(*tag), std::nullopt});
      return {};
    }
    case key_of("BDC"): {
      OFD_TRY(tag, take_name(ops));
      // The properties are stored unresolved and unchecked, whether they are a name, a dictionary
      // or absent.
      out.emplace_back(op::BeginMarkedContent{std::move(*tag), take_any(ops)});
      return {};
    }
    case key_of("EMC"): out.emplace_back(op::EndMarkedContent{}); return {};
    case key_of("MP"): {
      OFD_TRY(tag, take_name(ops));
      out.emplace_back(op::MarkedContentPoint{std::move(*tag), std::nullopt});
      return {};
    }
    case key_of("DP"): {
      OFD_TRY(tag, take_name(ops));
      out.emplace_back(op::MarkedContentPoint{std::move(*tag), take_any(ops)});
      return {};
    }
    case key_of("Do"):
    case key_of("Do0"): {
      OFD_TRY(name, take_name(ops));
      out.emplace_back(op::PaintXObject{std::move(*name)});
      return {};
    }
    case key_of("BI"): {
      // The image is read from the lexer and not from the operand list, so the lexer must already
      // stand just after BI. parse_ops_into sees to that by moving it past the token before it
      // calls parse_op.
      OFD_TRY(image, read_inline_image(lexer, resolver));
      out.emplace_back(op::PaintInlineImage{std::move(*image)});
      return {};
    }
    case key_of("ID"): return pdf_fail(E::Other{"Parse Error. Unexpected 'ID'"});
    case key_of("EI"): return pdf_fail(E::Other{"Parse Error. Unexpected 'EI'"});
    // The flag is consulted after all tables have passed on an operator, so a known operator with
    // bad operands still fails inside the section.
    case key_of("BX"): b.in_compatibility_section = true; return {};
    case key_of("EX"): b.in_compatibility_section = false; return {};
    // The glyph width operators of Type 3 fonts are accepted without making an operation. Their
    // operands go when the loop clears the stack.
    case key_of("d0"):
    case key_of("d1"): return {};
    default: break;
  }
  // The test asks whether the table knew the operator, not whether it succeeded; an error is
  // passed on as it is. No operator stands in two tables, so their order does not affect the
  // result.
  if (auto done = path_operation(b, op, ops)) return std::move(*done);
  if (auto done = state_operation(b, op, ops)) return std::move(*done);
  if (auto done = text_operation(b, op, ops)) return std::move(*done);
#undef OFD_TRY
  if (b.in_compatibility_section) return {};
  return pdf_fail(E::Other{"invalid operator " + std::string(op)});
}

}  // namespace

PdfResult<float> take_number(Operands& ops) {
  if (ops.empty()) return pdf_fail(E::NoOpArg{});
  return as_number(ops.take());
}

// Stops at the first operand that is missing or no number and returns that error. The operands
// taken before it are used up, so a caller cannot retry with another reading.
template <std::size_t N>
PdfResult<std::array<float, N>> take_numbers(Operands& ops) {
  std::array<float, N> v{};
  for (float& x : v) {
    auto n = take_number(ops);
    if (!n) return pdf_fail(std::move(n.error()));
    x = *n;
  }
  return v;
}

PdfResult<std::array<float, 3>> take_rgb(Operands& ops) {
  return take_numbers<3>(ops);
}

PdfResult<std::array<float, 4>> take_four_numbers(Operands& ops) {
  return take_numbers<4>(ops);
}

PdfResult<Point> take_point(Operands& ops) {
  auto x = take_number(ops);
  if (!x) return pdf_fail(std::move(x.error()));
  auto y = take_number(ops);
  if (!y) return pdf_fail(std::move(y.error()));
  return Point{*x, *y};
}

// Takes six numbers in written order: "1 0 0 1 50 20" puts 50 and 20 in the last two places, the
// translation.
PdfResult<Matrix> take_matrix(Operands& ops) {
  auto v = take_numbers<6>(ops);
  if (!v) return pdf_fail(std::move(v.error()));
  return Matrix{(*v)[0], (*v)[1], (*v)[2], (*v)[3], (*v)[4], (*v)[5]};
}

// A Name is taken as it is. Any other operand is passed to primitive_into_text and its text
// becomes the name; if that conversion fails, so does the operator.
PdfResult<Name> take_name(Operands& ops) {
  if (ops.empty()) return pdf_fail(E::NoOpArg{});
  Primitive p = ops.take();
  if (auto* n = p.get_if<Name>()) return std::move(*n);
  auto text = primitive_into_text(std::move(p));
  if (!text) return pdf_fail(std::move(text.error()));
  return Name(std::move(*text));
}

PdfResult<PdfString> take_string(Operands& ops) {
  if (ops.empty()) return pdf_fail(E::NoOpArg{});
  Primitive p = ops.take();
  if (auto* s = p.get_if<PdfString>()) return std::move(*s);
  return pdf_fail(unexpected_primitive("String", p));
}

// A missing operand counts as an empty array, so TJ without one appends a ShowTextArray with no
// items. An operand of another type is an error.
PdfResult<Array> take_array(Operands& ops) {
  if (ops.empty()) return Array{};
  Primitive p = ops.take();
  if (auto* a = p.get_if<Array>()) return std::move(*a);
  return pdf_fail(E::NoOpArg{});
}

// All or nothing: one element that is not a number fails the whole list.
PdfResult<std::vector<float>> vec_f32_from_primitive(std::span<const Primitive> elements) {
  std::vector<float> out;
  out.reserve(elements.size());
  for (const Primitive& e : elements) {
    auto v = as_number(e);
    if (!v) return pdf_fail(std::move(v.error()));
    out.push_back(*v);
  }
  return out;
}

// A pair given backwards is swapped and both ends move up by one: p = 9, q = 5 asks for 6 to 10.
Substr lexer_slice(const Lexer& lexer, std::size_t p, std::size_t q) {
  if (q < p) return new_substr(lexer, q + 1, p + 1);
  return new_substr(lexer, p, q);
}

// Runs one operator on the operands collected for it. Surplus operands are not reported: "1 2 3 m"
// moves to (1,2). The caller must clear the vector afterwards, as parse_ops_into does, or they
// would reach the next operator.
PdfResult<void> parse_op(OperationBuilder& builder, std::string_view op,
                         std::vector<Primitive>& operands, Lexer& lexer,
                         ObjectResolver& resolver) {
  Operands ops(operands);
  return dispatch(builder, op, ops, lexer, resolver);
}

// For a buffer that stands alone: the stack is local, so operands after the last operator are
// dropped on return.
PdfResult<void> parse_ops_into(OperationBuilder& builder, std::span<const std::uint8_t> data,
                               ObjectResolver& resolver) {
  std::vector<Primitive> stack;
  stack.reserve(5);
  return parse_ops_into(builder, data, resolver, stack);
}

// The stack works in both directions. On entry it may hold operands left from an earlier buffer,
// and after success it holds those still waiting for an operator. On failure the builder keeps the
// operations appended so far, so a caller that wants none of them must discard it.
PdfResult<void> parse_ops_into(OperationBuilder& builder, std::span<const std::uint8_t> data,
                               ObjectResolver& resolver, std::vector<Primitive>& stack) {
  Lexer lexer(data);
  lexer.set_lenient_hex_strings(true);
  // Real page content averages one operation per 15 to 20 bytes; reserving
  // about that many up front saves most of the list's regrowth. The bound
  // keeps a huge stream from reserving more than its operations can use.
  builder.ops.reserve(builder.ops.size() + std::min<std::size_t>(data.size() / 24, 1u << 20));
  const bool skip_bad = resolver.parse_options().skip_bad_operators;
  while (lexer.pos() < data.size()) {
    // This looks ahead: the lexer stays before the token, so that parse_primitive can read the
    // operand from its start, and next->second is the position after the token.
    auto next = lexer_next_token(lexer);
    if (!next) {
      // Running out of tokens, as after trailing white space, is the normal end. Any other token
      // error ends the parse even when bad operators are skipped.
      if (is_eof_error(next.error())) break;
      return pdf_fail(pdf_try(std::move(next.error())));
    }
    const Substr token = next->first;
    if (starts_operand(token.as_chars())) {
      auto operand = parse_primitive(lexer, resolver, nullptr, ParseFlags::ANY, kParseDepth);
      if (operand) {
        stack.push_back(std::move(*operand));
        continue;
      }
      if (is_eof_error(operand.error())) {
        // An integer near the end of the data (the look for a reference
        // ran out): an operand, for the next part's operator.
        if (auto v = lexeme_to_i32(token)) {
          stack.push_back(Primitive::integer(*v));
          lexer_set_pos(lexer, next->second);
          continue;
        }
        // Another operand cut off by the end of the data, such as an unclosed string, ends the
        // loop without an error, and the operations before it stand.
        break;
      }
      // Not an operand after all (a stray "-", "<x", ...): an operator.
    }
    // Sets the lexer just past the operator. This also undoes whatever a failed operand attempt
    // has read, so parsing resumes right after this one token.
    lexer_set_pos(lexer, next->second);
    // Starts out as success. An operator name that is not UTF-8 leaves it so when bad operators
    // are skipped, and the loop goes on.
    PdfResult<void> done;
    if (const auto bad = check_utf8(token.slice)) {
      if (!skip_bad) {
        return pdf_fail(
            pdf_try(error_from_utf8(*bad), Context{{"op", fmt_debug_substr(token)}}));
      }
      // An unknown operator, skipped like any failing one.
    } else {
      done = parse_op(builder, token.as_chars(), stack, lexer, resolver);
    }
    // Cleared after success and failure alike, so that the operands of a skipped operator do not
    // slide into the next one.
    stack.clear();
    if (!done && !skip_bad) return done;
  }
  // Reached at the end of the loop and not on the early error returns, so a failed parse adds
  // nothing to the count.
  builder.repaired_hex_strings += lexer.repaired_hex_strings();
  // A read that carried the lexer beyond the data ends the loop like a normal finish, so it has to
  // be caught here. It fails the parse even when bad operators are skipped.
  if (lexer.pos() > data.size()) return pdf_fail(E::ContentReadPastBoundary{});
  return {};
}

// Returns the complete list or an error, without the operations read before the failure. The count
// is added to the caller's variable, so the caller must initialise it and can sum over several
// buffers; a failure leaves it unchanged.
PdfResult<std::vector<ContentOp>> parse_ops(std::span<const std::uint8_t> data,
                                            ObjectResolver& resolver, std::size_t* repaired_hex_strings) {
  OperationBuilder builder;
  auto done = parse_ops_into(builder, data, resolver);
  if (!done) return pdf_fail(std::move(done.error()));
  if (repaired_hex_strings != nullptr) *repaired_hex_strings += builder.repaired_hex_strings;
  return std::move(builder.ops);
}

// Decodes and parses each part by itself and joins the results in order. A part that fails is
// counted and left out, so the function always returns a list, possibly an empty one. Callers
// learn of losses from dropped_parts.
ContentOperations collect_content_operations(std::span<const RcRef<PlainStream>> parts,
                                             ObjectResolver& resolver) {
  ContentOperations out;
  // The parts are one content stream cut at token boundaries: operands
  // written at the end of one part belong to the operator that opens the
  // next. A part that fails carries nothing over.
  std::vector<Primitive> pending;
  for (const RcRef<PlainStream>& part : parts) {
    auto data = decode_stream_plain(*part, resolver);
    if (!data) {
      ++out.dropped_parts;
      pending.clear();
      continue;
    }
    // Each part gets its own builder, so when parsing fails midway the operations already made
    // from that part vanish with it and do not reach the result.
    OperationBuilder builder;
    // Starts with what the previous part left over. If one part ends in "1 0 0 1 50" and the next
    // opens with "20 cm", five numbers are carried here, the sixth joins them and cm finds its
    // full matrix.
    std::vector<Primitive> stack = pending;
    if (auto done = parse_ops_into(builder, **data, resolver, stack); !done) {
      ++out.dropped_parts;
      pending.clear();
      continue;
    }
    // Replaces the old leftovers, which an operator has used up or which are still at the front of
    // the stack. A part made of operands alone thus passes everything on; what remains after the
    // last part is dropped.
    pending = std::move(stack);
    out.repaired_hex_strings += builder.repaired_hex_strings;
    // While the result is empty the part's list is taken over whole, which spares moving its
    // elements one by one. Later parts are appended with move iterators, so strings and arrays are
    // not copied.
    if (out.ops.empty()) {
      out.ops = std::move(builder.ops);
    } else {
      out.ops.insert(out.ops.end(), std::make_move_iterator(builder.ops.begin()),
                     std::make_move_iterator(builder.ops.end()));
    }
  }
  return out;
}

}  // namespace ofd::pdf
