// Debug texts of the drawing records. The forms are content keys of the PDF
// surface, so every float is written so that it reads back to the same
// value at its own precision and equal texts mean equal records.
#include <charconv>
#include <cmath>
#include <string_view>
#include <system_error>

#include "core/model/color.h"
#include "render/records/render_records.h"

namespace ofd::render {

namespace {

// Shortest round-trip text of a float type, reshaped: whole numbers get
// ".0"; magnitudes >= 1e16 and non-zero ones below 1e-4 use "MeX" with a
// bare exponent ("1e16", "1.5e-5").
template <typename F>
std::string float_text(F value) {
  // NaN and the infinities leave before the digit handling below, which would append ".0" to a NaN
  // and would find no 'e' to split at in an infinity. The sign of a NaN is dropped.
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  char buf[64];
  const F mag = std::fabs(value);
  // Both limits are rounded to F, so the float nearest to 1e-4 is not below its own limit and
  // gives "0.0001". Zero is kept out of the small side and reads "0.0"; negative zero reads
  // "-0.0", a different text although the two compare equal.
  const bool exponent = mag >= F(1e16) || (mag != 0 && mag < F(1e-4));
  if (!exponent) {
    // Without a precision argument, to_chars picks the fewest digits that read back to the same F.
    // The buffer is ample in this range: a double needs at most 17 significant digits plus a sign,
    // a point and a few zeros.
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    if (ec != std::errc{}) return "?";
    std::string text(buf, end);
    if (text.find('.') == std::string::npos) text += ".0";
    return text;
  }
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  if (ec != std::errc{}) return "?";
  std::string_view sci(buf, static_cast<std::size_t>(end - buf));
  // to_chars writes the exponent with a sign and at least two digits, so "1.5e-05" splits into
  // "1.5" and "-05"; the sign is taken off, the leading zero dropped and "1.5e-5" put together. A
  // plus sign disappears: "1e+16" becomes "1e16".
  const std::size_t e = sci.find('e');
  std::string text(sci.substr(0, e));
  text += 'e';
  std::string_view exp = sci.substr(e + 1);
  bool negative = false;
  if (!exp.empty() && (exp[0] == '+' || exp[0] == '-')) {
    negative = exp[0] == '-';
    exp.remove_prefix(1);
  }
  while (exp.size() > 1 && exp[0] == '0') exp.remove_prefix(1);
  if (negative) text += '-';
  text += exp;
  return text;
}

// Collects the text of one value. Nested records append to the same string and share the one
// `first` flag, so the calls of open, field and close have to stay properly paired.
class Out {
 public:
  void raw(std::string_view s) { text += s; }
  // 32-bit fields go through here and not through f64: widened to double, 0.1f would read
  // 0.10000000149011612 instead of 0.1.
  void f32(float v) { text += float_text(v); }
  void f64(double v) { text += float_text(v); }
  void point(const Point& p) {
    raw("(");
    f64(p.first);
    raw(", ");
    f64(p.second);
    raw(")");
  }
  // "Name { " ... " }": open, then field() before each value, then close.
  void open(std::string_view name) {
    text += name;
    text += " {";
    first = true;
  }
  void field(std::string_view name) {
    text += first ? " " : ", ";
    first = false;
    text += name;
    text += ": ";
  }
  void close() {
    text += " }";
    // The flag ends false because an enclosing record already has the field that held this one, so
    // its next field needs a comma.
    first = false;
  }
  // "[a, b]": write(out, item) for each item.
  template <typename List, typename Write>
  void list(const List& items, Write&& write) {
    raw("[");
    // The separator state is local because items that are records reset `first` when they open. An
    // empty list gives "[]".
    bool first_item = true;
    for (const auto& item : items) {
      if (!first_item) raw(", ");
      first_item = false;
      write(*this, item);
    }
    raw("]");
  }

  std::string text;
  bool first = true;
};

void rgba(Out& out, const Rgba& c) {
  out.open("Rgba");
  out.field("r");
  out.f32(c.r);
  out.field("g");
  out.f32(c.g);
  out.field("b");
  out.f32(c.b);
  out.field("a");
  out.f32(c.a);
  out.close();
}

void stop(Out& out, const GradientStop& s) {
  out.open("GradientStop");
  out.field("pos");
  out.f32(s.pos);
  out.field("color");
  rgba(out, s.color);
  out.close();
}

// Stops are written in stored order, neither sorted nor clamped, so gradients whose stops differ
// only in order get different texts.
void stops(Out& out, const std::vector<GradientStop>& list) { out.list(list, stop); }

void matrix(Out& out, const CtMatrix& m) {
  out.open("CtMatrix");
  const std::pair<std::string_view, double> fields[] = {{"a", m.a}, {"b", m.b}, {"c", m.c},
                                                        {"d", m.d}, {"e", m.e}, {"f", m.f}};
  for (const auto& [name, v] : fields) {
    out.field(name);
    out.f64(v);
  }
  out.close();
}

void image(Out& out, const ImageData& img) {
  out.open("ImageData");
  out.field("pixels");
  // Each byte becomes a decimal number, so the text carries the whole pixel content: tiles with
  // equal pixels and sizes give equal texts whichever object holds them, at a cost of up to five
  // characters per byte, separator included.
  out.list(img.pixels, [](Out& o, std::uint8_t v) { o.raw(std::to_string(v)); });
  out.field("width");
  out.raw(std::to_string(img.width));
  out.field("height");
  out.raw(std::to_string(img.height));
  out.close();
}

// Chooses the form by the alternative the variant holds. A null pattern or tile reads "None", so
// neither pointer is followed unchecked.
void paint_text(Out& out, const Paint& p) {
  if (const auto* s = std::get_if<paint::Solid>(&p)) {
    out.raw("Solid(");
    rgba(out, s->color);
    out.raw(")");
  } else if (const auto* l = std::get_if<paint::Linear>(&p)) {
    out.open("Linear");
    out.field("start");
    out.point(l->start);
    out.field("end");
    out.point(l->end);
    out.field("stops");
    stops(out, l->stops);
    out.close();
  } else if (const auto* r = std::get_if<paint::Radial>(&p)) {
    out.open("Radial");
    out.field("start");
    out.point(r->start);
    out.field("end");
    out.point(r->end);
    out.field("radius");
    out.f64(r->radius);
    out.field("stops");
    stops(out, r->stops);
    out.close();
  } else if (const auto* ref = std::get_if<paint::PatternRef>(&p)) {
    out.raw("PatternRef(");
    out.raw(ref->pattern ? debug_text(*ref->pattern) : std::string("None"));
    out.raw(")");
  } else if (const auto* pat = std::get_if<paint::Pattern>(&p)) {
    out.open("Pattern");
    out.field("tile");
    if (pat->tile)
      image(out, *pat->tile);
    else
      out.raw("None");
    out.field("ctm");
    matrix(out, pat->ctm);
    out.field("alpha");
    out.f32(pat->alpha);
    out.close();
  }
}

void seg_text(Out& out, const PathSeg& s) {
  // Writes a segment's coordinates as named fields: a LineTo with x 1 and y 2.5 becomes "LineTo {
  // x: 1.0, y: 2.5 }".
  auto coords = [&](std::string_view name, std::initializer_list<std::pair<std::string_view, double>> fields) {
    out.open(name);
    for (const auto& [n, v] : fields) {
      out.field(n);
      out.f64(v);
    }
    out.close();
  };
  if (const auto* m = std::get_if<seg::MoveTo>(&s)) {
    coords("MoveTo", {{"x", m->x}, {"y", m->y}});
  } else if (const auto* l = std::get_if<seg::LineTo>(&s)) {
    coords("LineTo", {{"x", l->x}, {"y", l->y}});
  } else if (const auto* q = std::get_if<seg::QuadTo>(&s)) {
    coords("QuadTo", {{"x1", q->x1}, {"y1", q->y1}, {"x", q->x}, {"y", q->y}});
  } else if (const auto* c = std::get_if<seg::CubicTo>(&s)) {
    coords("CubicTo", {{"x1", c->x1}, {"y1", c->y1}, {"x2", c->x2}, {"y2", c->y2}, {"x", c->x},
                       {"y", c->y}});
  } else {
    // Close has no coordinates, so its bare name stands without braces.
    out.raw("Close");
  }
}

// The whole text of one value, written by `write`.
template <typename T>
std::string text_of(void (*write)(Out&, const T&), const T& value) {
  // A new Out for each value keeps text and comma state from carrying over.
  Out out;
  write(out, value);
  return out.text;
}

}  // namespace

std::string debug_float(float value) { return float_text(value); }
std::string debug_double(double value) { return float_text(value); }

std::string record_debug_text(const Rgba& value) { return text_of(rgba, value); }

std::string record_debug_text(const GradientStop& value) { return text_of(stop, value); }

std::string record_debug_text(const Paint& value) { return text_of(paint_text, value); }

std::string record_debug_text(const PathSeg& value) { return text_of(seg_text, value); }

std::string record_debug_text(const PathGeometry& value) {
  Out out;
  out.open("PathGeometry");
  out.field("segs");
  // A non-zero winding path without segments reads "PathGeometry { segs: [], even_odd: false }".
  out.list(value.segs, seg_text);
  out.field("even_odd");
  out.raw(value.even_odd ? "true" : "false");
  out.close();
  return out.text;
}

std::string record_debug_text(const StrokeStyle& value) {
  Out out;
  out.open("StrokeStyle");
  out.field("dash");
  out.list(value.dash, [](Out& o, double v) { o.f64(v); });
  out.field("width");
  out.f64(value.width);
  out.field("miter_limit");
  out.f64(value.miter_limit);
  out.field("dash_offset");
  out.f64(value.dash_offset);
  out.field("cap");
  out.raw(std::to_string(value.cap));
  out.field("join");
  out.raw(std::to_string(value.join));
  // Part of the text because strokes alike in all else can still draw differently: the raster
  // surface widens a thin line but not a glyph outline.
  out.field("glyph_outline");
  out.raw(value.glyph_outline ? "true" : "false");
  out.close();
  return out.text;
}

std::string record_debug_text(const CtMatrix& value) { return text_of(matrix, value); }

std::string debug_text(const ImageData& value) { return text_of(image, value); }

}  // namespace ofd::render
