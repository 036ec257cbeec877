#include "convert/pdf2ofd/document/annotations/annotation_records.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>
#include <span>
#include <utility>
#include <variant>

#include "base/utf8.h"
#include "convert/pdf2ofd/document/annotations/annotation_values.h"
#include "convert/pdf2ofd/document/annotations/field_appearance.h"
#include "convert/pdf2ofd/limits.h"
#include "convert/pdf2ofd/page/paint/path_paint.h"
#include "convert/pdf2ofd/page/shading/shading_function.h"
#include "convert/pdf2ofd/page/state/lenient_numbers.h"
#include "convert/pdf2ofd/page/state/page_geometry.h"
#include "convert/pdf2ofd/page/state/stroke_bounds.h"

namespace ofd::pdf2ofd {
namespace {

// ---- default appearance -------------------------------------------------

bool da_separator(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// A decimal number: optional sign, digits with at most one point (at least
// one digit), optional exponent with optional sign and at least one digit.
std::optional<double> da_number(std::string_view token) {
  // The grammar is checked by hand before from_chars runs, because from_chars also accepts words
  // such as "inf" and "nan", and those must stay ordinary tokens here.
  std::size_t i = 0;
  const auto digits = [&] {
    const std::size_t start = i;
    while (i < token.size() && token[i] >= '0' && token[i] <= '9') ++i;
    return i - start;
  };
  if (i < token.size() && (token[i] == '+' || token[i] == '-')) ++i;
  // The sign is left out of the range given to from_chars, which rejects a leading plus; a minus
  // is applied to the result at the end.
  const std::size_t mantissa_start = i;
  std::size_t count = digits();
  if (i < token.size() && token[i] == '.') {
    ++i;
    count += digits();
  }
  // Counting digits on both sides of the point lets "5." and ".5" through but rejects a lone "."
  // or "-". It also rejects an empty token, so token.front() below has a character to read.
  if (count == 0) return std::nullopt;
  bool negative_exponent = false;
  if (i < token.size() && (token[i] == 'e' || token[i] == 'E')) {
    ++i;
    if (i < token.size() && (token[i] == '+' || token[i] == '-')) negative_exponent = token[i++] == '-';
    if (digits() == 0) return std::nullopt;
  }
  if (i != token.size()) return std::nullopt;
  const bool negative = token.front() == '-';
  double value = 0;
  const char* begin = token.data() + mantissa_start;
  // On a range error from_chars leaves `value` untouched, so the result is chosen from the
  // exponent's sign: "1e400" becomes infinity and "-1e-400" becomes negative zero.
  const auto [end, ec] = std::from_chars(begin, token.data() + token.size(), value);
  if (ec == std::errc::result_out_of_range) {
    // Too large or too small for a double: infinity or zero of its sign.
    value = negative_exponent ? 0.0 : std::numeric_limits<double>::infinity();
  } else if (ec != std::errc() || end != token.data() + token.size()) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

// ---- style --------------------------------------------------------------

// /C: one number Gray, three Rgb; anything else none.
std::optional<ColorValue> stroke_color_entry(const pdf::Annot& annot) {
  // Without a usable /C the caller gets none rather than black, since the fallback differs by
  // subtype: black for squares, circles and free text, yellow for highlights, red for most
  // strokes.
  if (!annot.color) return std::nullopt;
  const auto* array = annot.color->get_if<pdf::Array>();
  if (array == nullptr) return std::nullopt;
  const std::vector<double> v = lenient_numbers(*array);
  if (v.size() == 1) return ColorValue(color::Gray{annot_color_byte(v[0])});
  if (v.size() == 3)
    return ColorValue(color::Rgb{annot_color_byte(v[0]), annot_color_byte(v[1]), annot_color_byte(v[2])});
  return std::nullopt;
}

// /IC: one number Gray, three Rgb, four Cmyk.
std::optional<ColorValue> interior_color_entry(pdf::ObjectResolver& store, const pdf::Annot& annot) {
  // Unlike the stroke colour, this entry is looked up through the resolver. A count of numbers
  // other than one, three or four, the empty array included, means no interior, so the shape is
  // not filled from it.
  const std::optional<pdf::Primitive> ic = annot_entry(store, annot, "IC");
  const auto* array = ic ? ic->get_if<pdf::Array>() : nullptr;
  if (array == nullptr) return std::nullopt;
  const std::vector<double> v = lenient_numbers(*array);
  if (v.size() == 1) return ColorValue(color::Gray{annot_color_byte(v[0])});
  if (v.size() == 3)
    return ColorValue(color::Rgb{annot_color_byte(v[0]), annot_color_byte(v[1]), annot_color_byte(v[2])});
  if (v.size() == 4)
    return ColorValue(color::Cmyk{annot_color_byte(v[0]), annot_color_byte(v[1]),
                                  annot_color_byte(v[2]), annot_color_byte(v[3])});
  return std::nullopt;
}

// Colours and border as read from the annotation, before any default. An empty `width` means that
// no number was found, which differs from a width of 0: the first leads to a default width, the
// second sets zero_border.
struct AnnotStyle {
  std::optional<ColorValue> stroke;    // C
  std::optional<ColorValue> interior;  // IC
  std::optional<double> width;         // W, PDF units
  bool zero_border = false;
  // Kept whole because border_dash reads its D entry later and draw_widget reads its W again.
  std::optional<pdf::Dictionary> border_style;  // BS
  bool positive_width() const { return width && *width > 0; }
};

// Reads the older Border array first and BS second, so a W in BS overrides the third number of
// Border. With Border [0 0 2] and a BS whose W is 0, the width ends as 0 and zero_border is true.
AnnotStyle annot_style(pdf::ObjectResolver& store, const pdf::Annot& annot) {
  AnnotStyle style;
  style.stroke = stroke_color_entry(annot);
  style.interior = interior_color_entry(store, annot);
  bool border_counted = false;
  if (annot.border) {
    if (const auto* border = annot.border->get_if<pdf::Array>(); border != nullptr && border->size() >= 3) {
      if (const std::optional<double> w = lenient_number((*border)[2])) {
        style.width = *w;
        border_counted = true;
      }
    }
  }
  bool bs_counted = false;
  if (std::optional<pdf::Primitive> bs = annot_entry(store, annot, "BS")) {
    if (auto* dict = bs->get_if<pdf::Dictionary>()) {
      if (const pdf::Primitive* w = dict->get("W")) {
        if (const std::optional<double> v = lenient_number(*w)) {
          style.width = *v;
          bs_counted = true;
        }
      }
      // The dictionary is moved only after W has been read, because `w` points into it.
      style.border_style = std::move(*dict);
    }
  }
  // Only an exact 0 that was really read counts as a zero border. A negative width leaves this
  // false and is turned away by positive_width where that is asked.
  style.zero_border = (bs_counted || border_counted) && style.width && *style.width == 0;
  return style;
}

// The BS dash array in millimetres, as drawable_dash writes it; none when
// it draws no dash.
std::optional<std::vector<double>> border_dash(pdf::ObjectResolver& store, const AnnotStyle& style) {
  if (!style.border_style) return std::nullopt;
  const pdf::Primitive* d = style.border_style->get("D");
  if (d == nullptr) return std::nullopt;
  const std::optional<pdf::Primitive> value = direct_value(store, *d);
  const auto* array = value ? value->get_if<pdf::Array>() : nullptr;
  if (array == nullptr) return std::nullopt;
  // drawable_dash works on the values in points; the conversion to millimetres comes after it, so
  // any limits it applies are in PDF units.
  std::optional<std::vector<double>> dash = drawable_dash(lenient_numbers(*array));
  if (!dash) return std::nullopt;
  for (double& v : *dash) v *= kMmPerPoint;
  return dash;
}

// ---- geometry -----------------------------------------------------------

// The (x, y) pairs of a number list; a lone last number is dropped.
std::vector<StPos> number_pairs(std::span<const double> v) {
  // The condition i + 1 < size drops the odd number: five values give two points, and one value or
  // none gives an empty list.
  std::vector<StPos> points;
  for (std::size_t i = 0; i + 1 < v.size(); i += 2) points.push_back(StPos{v[i], v[i + 1]});
  return points;
}

// Adds one subpath to whatever the path already holds, so several calls build several separate
// lines in one object. Points arrive in PDF coordinates and are stored transformed. An empty list
// adds nothing, not even a Close, and a single point adds just a MoveTo.
void append_polyline(std::vector<PathCmd>& path, const CtMatrix& t, std::span<const StPos> points,
                     bool close) {
  if (points.empty()) return;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const StPos p = transform_point(t, points[i].first, points[i].second);
    if (i == 0) {
      path.emplace_back(path_cmd::MoveTo{p.first, p.second});
    } else {
      path.emplace_back(path_cmd::LineTo{p.first, p.second});
    }
  }
  if (close) path.emplace_back(path_cmd::Close{});
}

// Whether the segments p1-p2 and q1-q2 cross at a point inside both.
bool segments_cross(const StPos& p1, const StPos& p2, const StPos& q1, const StPos& q2) {
  // The cross product of a-b and a-c: positive when c lies to the left of the line from a to b,
  // negative to the right, zero on it.
  const auto side = [](const StPos& a, const StPos& b, const StPos& c) {
    return (b.first - a.first) * (c.second - a.second) - (b.second - a.second) * (c.first - a.first);
  };
  const double d1 = side(p1, p2, q1), d2 = side(p1, p2, q2);
  const double d3 = side(q1, q2, p1), d4 = side(q1, q2, p2);
  // Each segment must have the other's ends strictly on opposite sides. Zero counts as no
  // crossing, so segments that merely touch, share an end or lie on one line leave the corner
  // order alone.
  return ((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0));
}

// The four corners of a highlighted quadrilateral in an order that goes
// round it. Most writers list them upper-left, upper-right, lower-left,
// lower-right; taken in that order the outline crosses itself and the fill
// covers two triangles of the words instead of the whole line.
void uncross_quad(std::span<StPos, 4> q) {
  // A quadrilateral has two pairs of opposite sides, and each test covers one pair. For (0,10)
  // (10,10) (0,0) (10,0) the sides q1-q2 and q3-q0 are the diagonals and cross; swapping the last
  // two gives (0,10) (10,10) (10,0) (0,0), which goes round.
  if (segments_cross(q[1], q[2], q[3], q[0])) {
    std::swap(q[2], q[3]);
  } else if (segments_cross(q[0], q[1], q[2], q[3])) {
    // Here the first and third sides are the diagonals, as in (0,10) (10,0) (10,10) (0,0);
    // swapping the middle two gives the same round order.
    std::swap(q[1], q[2]);
  }
}

// Text markup over the quadrilaterals of the marked lines (groups of
// eight numbers; an incomplete last group is dropped), each taken by its
// box: a line along the bottom (Underline), through the middle (StrikeOut)
// or a zigzag along the bottom (Squiggly), as viewers draw them under or
// through every line rather than once under the whole rectangle. Returns
// the line width in points: a fourteenth of the first line's height, which
// makes a 1-point line under 14-point text; none when that is no positive
// number.
std::optional<double> append_marked_lines(std::vector<PathCmd>& path, const CtMatrix& t,
                                          std::span<const double> v, std::string_view subtype) {
  constexpr double kLineShare = 1.0 / 14;     // × height: the line width
  constexpr double kSquiggleShare = 1.0 / 7;  // × height: the zigzag's rise and half period
  double width = 0;
  for (std::size_t i = 0; i + 8 <= v.size(); i += 8) {
    // The box is taken over all four corners, so the order in which they were written does not
    // matter here and no uncrossing is needed. For slanted text the mark runs level along the box,
    // not along the slant.
    double left = v[i], right = v[i], bottom = v[i + 1], top = v[i + 1];
    for (std::size_t k = i; k < i + 8; k += 2) {
      left = std::min(left, v[k]);
      right = std::max(right, v[k]);
      bottom = std::min(bottom, v[k + 1]);
      top = std::max(top, v[k + 1]);
    }
    const double h = top - bottom;
    // The first line alone sets the width, because all the marks end up in one path object, which
    // has one line width.
    if (i == 0) width = h * kLineShare;
    if (subtype == "Squiggly" && h > 0) {
      const double step = h * kSquiggleShare;
      const double low = bottom + h * kLineShare / 2;
      std::vector<StPos> zigzag;
      // The step count is capped so that a very long, flat box cannot produce an unbounded number
      // of points; past the cap the zigzag ends before the right edge. Requiring h > 0 above keeps
      // the step from being 0.
      for (int k = 0; k <= kMaxSquiggleSteps && left + k * step <= right; ++k)
        zigzag.push_back(StPos{left + k * step, k % 2 == 0 ? low : low + step});
      append_polyline(path, t, zigzag, false);
    } else {
      const double y = subtype == "StrikeOut" ? bottom + h / 2 : bottom;
      const StPos points[] = {{left, y}, {right, y}};
      append_polyline(path, t, points, false);
    }
  }
  // Written as a negated comparison so that a NaN width is refused along with 0. The lines stay in
  // the path either way; the caller then leaves line_width_mm unset and the usual width rules
  // apply.
  if (!(width > 0)) return std::nullopt;
  return width;
}

// An absent value and one that is not an array both become an empty list, so callers need to test
// only the length.
std::vector<double> array_numbers(const std::optional<pdf::Primitive>& value) {
  const auto* array = value ? value->get_if<pdf::Array>() : nullptr;
  return array ? lenient_numbers(*array) : std::vector<double>{};
}

// What one substitute appearance draws, before its objects are made.
struct AnnotDrawing {
  std::vector<PathCmd> shape;
  bool stroke = false;
  bool fill = false;
  std::optional<ColorValue> stroke_color;  // none: the default for the subtype
  std::optional<ColorValue> fill_color;
  // Used for a filled shape only. Unset means the translucent 0.4 that suits a highlight, so a
  // subtype that wants a solid fill has to set 1.0.
  std::optional<double> alpha;
  std::optional<double> line_width_mm;  // none: the default for the subtype
  std::vector<PathCmd> overlay;
  bool overlay_is_check = false;
  bool overlay_is_dot = false;  // a selected radio button's
  // The text to draw after the geometry, so that ids follow the output order.
  struct Text {
    std::string value;
    DefaultAppearance da;
    std::int64_t quadding = 0;
    FieldTextPlace place = FieldTextPlace::Top;
  };
  std::optional<Text> text;
};

// The DA of a field (inherited) or of a free-text annotation (its own), a
// string's text, else the default.
DefaultAppearance da_of(const std::optional<pdf::Primitive>& da) {
  // The decoded text may be a temporary that lives until the end of the return statement, so the
  // parse has to finish within it and the result must own its font name. A string that is present
  // but holds no known operator gives an empty result, not the default.
  const auto* s = da ? da->get_if<pdf::PdfString>() : nullptr;
  return parse_default_appearance(s ? std::string_view(pdf::pdf_string_to_text(*s))
                                    : default_appearance());
}

std::int64_t quadding_of(const std::optional<pdf::Primitive>& q) {
  // Values beyond the 32-bit range saturate instead of overflowing. A missing entry or one that is
  // no number gives 0, which is left alignment in PDF.
  const std::optional<double> v = q ? lenient_number(*q) : std::nullopt;
  return v ? saturating_i32(static_cast<float>(*v)) : 0;  // the value is a float widened
}

std::optional<PageObjectGroup> field_text(PageContext& ctx, const pdf::Annot& annot,
                                          const AnnotDrawing::Text& text, const AnnotRect& rect) {
  std::optional<std::string_view> font_name;
  // The view points into text.da, which the caller keeps alive for the whole call; an absent name
  // is passed on as none, not as an empty name.
  if (text.da.font_name) font_name = *text.da.font_name;
  return synthesize_field_appearance(ctx, annot, text.value, font_name, text.da.font_size,
                                     text.da.fill_color, text.quadding, rect, text.place);
}

// A password as viewers show it: one asterisk per character (a malformed
// sequence counts as one).
std::string masked_text(std::string_view value) {
  std::string out;
  // The index advances by the byte length of each decoded sequence, so a two-byte letter such as
  // "é" gives one asterisk, not two. The loop relies on that length being at least 1.
  for (std::size_t at = 0; at < value.size(); at += base::decode_utf8(value, at).size) out += '*';
  return out;
}

// A combo box shows its current value as one centred line of text. A list box gets only the bars
// behind its selected rows, put into the overlay; the text of the options is not drawn here.
void draw_choice_widget(PageContext& ctx, const pdf::Annot& annot, const AnnotRect& rect,
                        AnnotDrawing& out) {
  pdf::ObjectResolver& store = ctx.resolver;
  const bool combo = (inherited_field_flags(store, annot) & kComboFieldFlag) != 0;
  const std::optional<pdf::Primitive> opt = inherited_field_entry(store, annot, "Opt");
  const auto* options = opt ? opt->get_if<pdf::Array>() : nullptr;
  const std::size_t n = options ? options->size() : 0;
  // The font size is needed even though no text is drawn for a list, because it sets the height of
  // a row.
  const DefaultAppearance da = da_of(inherited_field_entry(store, annot, "DA"));
  if (combo) {
    const std::string value = annotation_text_value(store, annot);
    if (!value.empty()) out.text = AnnotDrawing::Text{value, da, 0, FieldTextPlace::Centred};
    return;
  }
  double row_height = 0;
  if (da.font_size > 0) {
    // A 12-point font gives rows of 15 points. With no size set, the options share the field's
    // height evenly: 60 points and 4 options also give 15.
    row_height = 1.25 * da.font_size;
  } else if (n > 0) {
    row_height = (static_cast<double>(rect.y2) - rect.y1) / static_cast<double>(n);
  } else {
    return;
  }
  // This test also protects the dereference below: `options` is null when Opt is missing or not an
  // array, and n is 0 in that case.
  if (n == 0) return;
  const std::vector<std::uint64_t> rows = selected_list_rows(store, annot, *options);
  append_list_rows(out.overlay, ctx.base_ctm, rect, row_height, n, list_top_index(store, annot), rows,
                   ListRowForm::Overlay);
}

// Builds a form field in layers: border and background into the shape, then either a button's
// mark, a choice field's rows or value, or the field's text. The branches return early, so a
// button does not also show its value as text.
void draw_widget(PageContext& ctx, const pdf::Annot& annot, const AnnotRect& rect,
                 const AnnotStyle& style, AnnotDrawing& out) {
  pdf::ObjectResolver& store = ctx.resolver;
  std::optional<ColorValue> bc, bg;
  bool caption = false;
  if (annot.appearance_characteristics) {
    const pdf::AppearanceCharacteristic& mk = **annot.appearance_characteristics;
    if (mk.border_color) bc = color_array_to_color_value(*mk.border_color);
    if (mk.background_color) bg = color_array_to_color_value(*mk.background_color);
    caption = mk.caption.has_value();
  }
  // The border width comes from W in BS alone, with 1 point as the default; a width given by the
  // Border array is not used for fields.
  double width = 1;
  if (style.border_style) {
    if (const pdf::Primitive* w = style.border_style->get("W")) {
      if (const std::optional<double> v = lenient_number(*w)) width = *v;
    }
  }
  out.line_width_mm = width * kMmPerPoint;
  std::string ft;
  if (const std::optional<pdf::Primitive> value = inherited_field_entry(store, annot, "FT")) {
    if (const auto* name = value->get_if<pdf::Name>()) ft = bare_name_text(*name);
  }
  // A caption marks the field as a button even when its type is missing or different. The flags
  // are still read for a real Btn only, since the same bit positions mean other things for other
  // field types.
  const bool button_like = ft == "Btn" || caption;
  const std::int64_t flags = ft == "Btn" ? inherited_field_flags(store, annot) : 0;
  // A push button without border colour or background is a bare hot spot
  // (viewers show nothing of it); a radio button is round.
  const bool push = (flags & kPushButtonFieldFlag) != 0;
  // Push is tested first, so a field with both bits set is treated as a push button and drawn
  // square.
  const bool radio = !push && (flags & kRadioFieldFlag) != 0;
  if (bc) {
    out.stroke = true;
    out.stroke_color = bc;
  } else if (button_like && !bg && !push) {
    // A check box or radio button with neither colour would otherwise be invisible until it is
    // switched on, so it gets a black outline.
    out.stroke = true;
    out.stroke_color = ColorValue(color::Gray{0});
  }
  if (bg) {
    out.fill = true;
    out.fill_color = bg;
    // Set explicitly because a fill without an alpha would be drawn at 0.4.
    out.alpha = 1.0;
  }
  const double x1 = rect.x1, y1 = rect.y1, x2 = rect.x2, y2 = rect.y2;
  if (out.stroke || out.fill) {
    // A stroked border lies inside the field, as viewers draw it, not half
    // over what is beside it; the background it encloses reaches it.
    const double inset =
        out.stroke && width > 0 && x2 - x1 > width && y2 - y1 > width ? width / 2 : 0;
    // With a border 2 points wide, a field from 10 to 110 is drawn from 11 to 109, so the stroke's
    // outer edge falls on 10 and 110. A border as wide as the field or wider gets no inset, which
    // would turn the rectangle inside out.
    if (radio) {
      append_ellipse_path(out.shape, ctx.base_ctm, x1 + inset, y1 + inset, x2 - inset, y2 - inset);
    } else {
      append_rect_path(out.shape, ctx.base_ctm, x1 + inset, y1 + inset, x2 - inset, y2 - inset);
    }
  }
  if (button_like) {
    // A button with no appearance state counts as off. Any state name other than Off means on,
    // since the name of the on state is chosen by each document.
    if (annot.appearance_state && bare_name_text(*annot.appearance_state) != "Off") {
      const double w = x2 - x1, h = y2 - y1;
      if (radio) {
        // The selected radio button's dot: half the button's size.
        append_ellipse_path(out.overlay, ctx.base_ctm, x1 + 0.25 * w, y1 + 0.25 * h, x2 - 0.25 * w,
                            y2 - 0.25 * h);
        out.overlay_is_dot = true;
      } else {
        // In PDF space y grows upward, so the mark goes from the left down to its low point at 28%
        // of the height and then up to the right at 78%. It stays open and is stroked, not filled.
        const StPos mark[] = {{x1 + 0.22 * w, y1 + 0.52 * h},
                              {x1 + 0.42 * w, y1 + 0.28 * h},
                              {x1 + 0.8 * w, y1 + 0.78 * h}};
        append_polyline(out.overlay, ctx.base_ctm, mark, false);
        out.overlay_is_check = true;
      }
    }
    return;
  }
  if (ft == "Ch") {
    draw_choice_widget(ctx, annot, rect, out);
    return;
  }
  std::string value = annotation_text_value(store, annot);
  if (value.empty()) return;
  // The password and multiline bits are read for text fields only; a field of another type shows
  // its value unmasked and vertically centred.
  const std::int64_t text_flags = ft == "Tx" ? inherited_field_flags(store, annot) : 0;
  // Masking comes before the value is stored in `out`, so the plain password never reaches the
  // drawn text.
  if ((text_flags & kPasswordFieldFlag) != 0) value = masked_text(value);
  const DefaultAppearance da = da_of(inherited_field_entry(store, annot, "DA"));
  out.text = AnnotDrawing::Text{
      value, da, quadding_of(inherited_field_entry(store, annot, "Q")),
      (text_flags & kMultilineFieldFlag) != 0 ? FieldTextPlace::Top : FieldTextPlace::Centred};
}

// Square and Circle: the rectangle inset by half the line width.
void draw_square_or_circle(PageContext& ctx, bool circle, const AnnotRect& rect,
                           const AnnotStyle& style, AnnotDrawing& out) {
  // A missing width counts as 1 point. With width 4, a rectangle from 0 to 100 is drawn from 2 to
  // 98, which keeps the whole stroke within the annotation's rectangle.
  const double lw = style.width ? *style.width : 1.0;
  const double ix1 = rect.x1 + lw / 2, iy1 = rect.y1 + lw / 2;
  const double ix2 = rect.x2 - lw / 2, iy2 = rect.y2 - lw / 2;
  // A border too wide for the rectangle leaves nothing between the inset edges. Returning here
  // leaves `out` untouched, without shape, stroke or fill; the negated test also catches NaN.
  if (!(ix1 < ix2 && iy1 < iy2)) return;
  if (circle) {
    append_ellipse_path(out.shape, ctx.base_ctm, ix1, iy1, ix2, iy2);
  } else {
    append_rect_path(out.shape, ctx.base_ctm, ix1, iy1, ix2, iy2);
  }
  out.stroke = !style.zero_border;
  // Black is set here because convert_annotation would otherwise use its general red for a missing
  // colour.
  out.stroke_color = style.stroke ? *style.stroke : ColorValue(color::Gray{0});
  if (style.interior) {
    out.fill = true;
    out.fill_color = style.interior;
    out.alpha = 1.0;
  }
  out.line_width_mm = (style.positive_width() ? *style.width : lw) * kMmPerPoint;
}

// Chooses the drawing by subtype and writes only into `out`. Branches that leave the colour, width
// or alpha unset rely on the defaults in convert_annotation, and a subtype not named here adds
// nothing.
void draw_geometry(PageContext& ctx, const pdf::Annot& annot, std::string_view subtype,
                   const AnnotRect& rect, const AnnotStyle& style, AnnotDrawing& out) {
  pdf::ObjectResolver& store = ctx.resolver;
  const CtMatrix& t = ctx.base_ctm;
  const double x1 = rect.x1, y1 = rect.y1, x2 = rect.x2, y2 = rect.y2;
  const double w = x2 - x1, h = y2 - y1;
  const double cx = (x1 + x2) / 2, cy = (y1 + y2) / 2;
  if (subtype == "Ink") {
    const auto* list = annot.ink_list ? annot.ink_list->get_if<pdf::Array>() : nullptr;
    if (list != nullptr) {
      // Each entry is one pen stroke and becomes its own subpath, so strokes are not joined to
      // each other. Entries that are not arrays are skipped and the rest are still drawn.
      for (const pdf::Primitive& entry : *list) {
        const auto* stroke = entry.get_if<pdf::Array>();
        if (stroke == nullptr) continue;
        const std::vector<double> v = lenient_numbers(*stroke);
        append_polyline(out.shape, t, number_pairs(v), false);
      }
    }
    out.stroke = true;
  } else if (subtype == "Line") {
    // Fewer than four numbers cannot give two end points, so no line is added then.
    if (annot.line && annot.line->size() >= 4) {
      const std::vector<float>& l = *annot.line;
      const StPos points[] = {{l[0], l[1]}, {l[2], l[3]}};
      append_polyline(out.shape, t, points, false);
    }
    out.stroke = true;
  } else if (subtype == "Text" || subtype == "Stamp" || subtype == "Watermark") {
    append_annot_rect_path(out.shape, t, rect);
    // With a zero border the box stays in the path but is neither stroked nor filled.
    out.stroke = !style.zero_border;
  } else if (subtype == "Caret") {
    // An upward-pointing wedge: in a 10 by 10 rectangle at the origin it runs from (1,0) up to
    // (5,8) and down to (9,0).
    const StPos points[] = {{cx - 0.4 * w, y1}, {cx, y1 + 0.8 * h}, {cx + 0.4 * w, y1}};
    append_polyline(out.shape, t, points, false);
    out.stroke = true;
  } else if (subtype == "FileAttachment") {
    // A third of the shorter side, but at least 1.5 points so that the mark stays visible in a
    // tiny or empty rectangle: 18 by 24 gives a radius of 6.
    const double r = std::max(std::min(w, h) / 3, 1.5);
    std::vector<StPos> points;
    // Sixteen steps of 22.5 degrees approximate a circle; the seventeenth point falls back on the
    // first, up to rounding, before the path is closed.
    for (int i = 0; i <= 16; ++i) {
      const double theta = i * 2 * std::numbers::pi * 0.0625;
      points.push_back(StPos{cx + r * std::cos(theta), cy + r * std::sin(theta)});
    }
    append_polyline(out.shape, t, points, true);
    out.fill = true;
  } else if (subtype == "Square" || subtype == "Circle") {
    draw_square_or_circle(ctx, subtype == "Circle", rect, style, out);
  } else if (subtype == "Polygon" || subtype == "PolyLine") {
    const std::vector<StPos> points = number_pairs(array_numbers(annot_entry(store, annot, "Vertices")));
    // Without a single full pair of vertices the annotation's rectangle stands in for the shape.
    // Only a polygon is closed; a polyline stays open and ignores the interior colour.
    if (points.empty()) {
      append_annot_rect_path(out.shape, t, rect);
    } else {
      append_polyline(out.shape, t, points, subtype == "Polygon");
    }
    out.stroke = true;
    // A polygon is a closed shape: its interior colour fills it, and a
    // border of width 0 leaves it unstroked, as a square's.
    if (subtype == "Polygon" && style.interior) {
      out.fill = true;
      out.fill_color = style.interior;
      out.alpha = 1.0;
      out.stroke = !style.zero_border;
    }
  } else if (subtype == "Highlight") {
    const std::vector<double> v = array_numbers(annot_entry(store, annot, "QuadPoints"));
    if (v.size() < 8) {
      append_annot_rect_path(out.shape, t, rect);
    } else {
      // Each quadrilateral becomes a closed subpath of the same path, so a highlight over several
      // lines is one object. Twelve numbers give one quadrilateral, and the last four are dropped.
      for (std::size_t i = 0; i + 8 <= v.size(); i += 8) {
        StPos quad[] = {{v[i], v[i + 1]}, {v[i + 2], v[i + 3]}, {v[i + 4], v[i + 5]}, {v[i + 6], v[i + 7]}};
        uncross_quad(quad);
        append_polyline(out.shape, t, quad, true);
      }
    }
    // Colour and alpha stay unset on purpose: convert_annotation then fills with /C, or yellow, at
    // 0.4, which lets the words show through.
    out.fill = true;
  } else if (subtype == "Underline" || subtype == "Squiggly" || subtype == "StrikeOut") {
    const std::vector<double> quads = array_numbers(annot_entry(store, annot, "QuadPoints"));
    if (quads.size() >= 8) {
      // A width found from the text height is stored in line_width_mm and so takes precedence over
      // the annotation's own border width.
      if (const std::optional<double> width = append_marked_lines(out.shape, t, quads, subtype))
        out.line_width_mm = *width * kMmPerPoint;
    } else if (subtype == "StrikeOut") {
      const double ys = rect.y1 + (rect.y2 - rect.y1) * 0.35f;  // single precision, as stored
      const StPos points[] = {{x1, ys}, {x2, ys}};
      append_polyline(out.shape, t, points, false);
    } else {
      // Without quadrilaterals a squiggly mark is drawn as a straight line like an underline,
      // since there is no line height to size a zigzag from.
      const StPos points[] = {{x1, y1}, {x2, y1}};
      append_polyline(out.shape, t, points, false);
    }
    out.stroke = true;
  } else if (subtype == "FreeText") {
    // A border of width 0 is no border: the box is not stroked, as other
    // viewers draw it (the path stays, unpainted, as for a note with no
    // border, so that a box that draws nothing by intent is no failure);
    // without /C the frame is black, as theirs is.
    if (w > 0) {
      append_annot_rect_path(out.shape, t, rect);
      out.stroke = !style.zero_border;
      // When /C is present the colour is left unset here, and convert_annotation picks it up from
      // the style.
      if (!style.stroke) out.stroke_color = ColorValue(color::Gray{0});
    }
    if (annot.contents) {
      const std::string text = pdf::pdf_string_to_text(*annot.contents);
      if (!text.empty()) {
        // The place is not given, so it keeps its default of Top. DA and Q are read from the
        // annotation itself, not inherited as for a field.
        out.text = AnnotDrawing::Text{text, da_of(annot_entry(store, annot, "DA")),
                                      quadding_of(annot_entry(store, annot, "Q"))};
      }
    }
  } else if (subtype == "Widget") {
    draw_widget(ctx, annot, rect, style, out);
  }
}

bool markup_subtype(std::string_view subtype) {
  // Widget and Watermark are drawn by this file but are not listed, so their CA entry is ignored
  // and they keep full opacity.
  static constexpr std::string_view kMarkup[] = {
      "Text",      "FreeText", "Line",      "Square",    "Circle",
      "Polygon",   "PolyLine", "Highlight", "Underline", "Squiggly",
      "StrikeOut", "Stamp",    "Caret",     "Ink",       "FileAttachment",
  };
  return std::ranges::find(kMarkup, subtype) != std::end(kMarkup);
}

// Every object of the groups made `opacity` times as opaque as it was.
void apply_opacity(std::vector<PageObjectGroup>& groups, double opacity) {
  // Values this close to 1 make no visible difference, so the objects are left as they are and an
  // unset alpha stays unset.
  if (opacity >= 0.999) return;
  for (PageObjectGroup& group : groups) {
    for (PageObject& object : group) {
      GraphicProps* props = std::visit(
          [](auto& o) -> GraphicProps* {
            // Chosen at compile time for each kind of object: a kind without a `props` member
            // gives null and is passed over, instead of failing to compile.
            if constexpr (requires { o.props; }) {
              return &o.props;
            } else {
              return nullptr;
            }
          },
          object.variant());
      // Multiplying keeps the object's own translucency: a highlight at 0.4 with an opacity of 0.5
      // ends at 0.2. An unset alpha counts as 1.
      if (props != nullptr) props->alpha = props->alpha.value_or(1.0) * opacity;
    }
  }
}

}  // namespace

double substitute_opacity(pdf::ObjectResolver& store, const pdf::Annot& annot,
                          std::string_view subtype) {
  if (!markup_subtype(subtype)) return 1;
  const std::optional<pdf::Primitive> ca = annot_entry(store, annot, "CA");
  const std::optional<double> v = ca ? lenient_number(*ca) : std::nullopt;
  // NaN has to be caught before the clamp, which would hand it back unchanged. Other values are
  // limited, so 1.5 becomes 1 and -1 becomes 0.
  if (!v || std::isnan(*v)) return 1;
  return std::clamp(*v, 0.0, 1.0);
}

// A small operator reader: numbers collect on a stack until a font name or a known operator
// consumes and clears them. In "/Helv 12 Tf 0 g" the name is kept, Tf takes 12 as the size, and g
// turns the 0 into black. Unknown tokens are skipped and leave the stack alone.
DefaultAppearance parse_default_appearance(std::string_view da) {
  DefaultAppearance out;
  std::vector<double> stack;
  std::size_t i = 0;
  while (i < da.size()) {
    while (i < da.size() && da_separator(da[i])) ++i;
    if (i >= da.size()) break;
    const std::size_t start = i;
    while (i < da.size() && !da_separator(da[i])) ++i;
    const std::string_view token = da.substr(start, i - start);
    if (const std::optional<double> number = da_number(token)) {
      stack.push_back(*number);
    } else if (token.front() == '/') {
      // The first font name wins, whereas a later size or colour operator replaces the earlier
      // value.
      if (!out.font_name) out.font_name = std::string(token.substr(1));
      stack.clear();
    } else if (token == "Tf") {
      // Takes the first number that is not negative, so "-1 12 Tf" gives 12; if there is none, the
      // size stays as it was.
      const auto size = std::find_if(stack.begin(), stack.end(), [](double v) { return v >= 0; });
      if (size != stack.end()) out.font_size = *size;
      stack.clear();
    } else if (token == "rg") {
      if (stack.size() >= 3) {
        // The operands are the last three numbers, so extra numbers in front do no harm. With too
        // few, the colour is left as it was and the stack is still cleared.
        const double* v = stack.data() + stack.size() - 3;
        out.fill_color = ColorValue(color::Rgb{annot_color_byte(v[0]), annot_color_byte(v[1]), annot_color_byte(v[2])});
      }
      stack.clear();
    } else if (token == "k") {
      if (stack.size() >= 4) {
        const double* v = stack.data() + stack.size() - 4;
        const auto unit = [](double c) { return std::isnan(c) ? 0.0 : std::clamp(c, 0.0, 1.0); };
        // The colour is converted to RGB here, while colour arrays keep CMYK. Each channel is (1 -
        // c)(1 - k) × 255, cut to a whole number: "0 1 1 0 k" gives 255, 0, 0 and "0 0 0 0.5 k"
        // gives 127 for each channel.
        const double k = 1 - unit(v[3]);
        const auto channel = [&](double c) {
          return static_cast<std::uint8_t>(std::clamp((1 - unit(c)) * k * 255, 0.0, 255.0));
        };
        out.fill_color = ColorValue(color::Rgb{channel(v[0]), channel(v[1]), channel(v[2])});
      }
      stack.clear();
    } else if (token == "g") {
      if (!stack.empty()) out.fill_color = ColorValue(color::Gray{annot_color_byte(stack.back())});
      stack.clear();
    }
  }
  return out;
}

std::string_view default_appearance() { return "/Helv 12 Tf 0 g"; }

// Keeps the colour space of the source. Any other alternative of the variant gives none, which
// draw_widget treats like a missing border or background colour.
std::optional<ColorValue> color_array_to_color_value(const pdf::Color& c) {
  if (const auto* g = std::get_if<pdf::Color::Gray>(&c.value)) return ColorValue(color::Gray{annot_color_byte(g->v)});
  if (const auto* rgb = std::get_if<pdf::Color::Rgb>(&c.value))
    return ColorValue(color::Rgb{annot_color_byte(rgb->r), annot_color_byte(rgb->g), annot_color_byte(rgb->b)});
  if (const auto* cmyk = std::get_if<pdf::Color::Cmyk>(&c.value))
    return ColorValue(color::Cmyk{annot_color_byte(cmyk->c), annot_color_byte(cmyk->m),
                                  annot_color_byte(cmyk->y), annot_color_byte(cmyk->k)});
  return std::nullopt;
}

// The field's value as one string, with V looked up through the field's parents. A string or a
// name is taken as it is, an array is joined with spaces, and any other type gives an empty
// string, which callers read as nothing to draw.
std::string annotation_text_value(pdf::ObjectResolver& store, const pdf::Annot& annot) {
  const std::optional<pdf::Primitive> v = inherited_field_entry(store, annot, "V");
  if (!v) return {};
  if (const auto* s = v->get_if<pdf::PdfString>()) return pdf::pdf_string_to_text(*s);
  if (const auto* name = v->get_if<pdf::Name>()) return std::string(name->text());
  std::string out;
  if (const auto* array = v->get_if<pdf::Array>()) {
    // Tracks whether an entry was accepted, not whether `out` is empty, so an empty string still
    // holds its place: an empty entry followed by "x" gives a space and then "x". Skipped entries
    // add no space.
    bool first = true;
    for (const pdf::Primitive& entry : *array) {
      std::string text;
      if (const auto* s = entry.get_if<pdf::PdfString>()) {
        text = pdf::pdf_string_to_text(*s);
      } else if (const auto* name = entry.get_if<pdf::Name>()) {
        text = name->text();
      } else {
        continue;
      }
      if (!first) out += ' ';
      out += text;
      first = false;
    }
  }
  return out;
}

void append_rect_path(std::vector<PathCmd>& path, const CtMatrix& t, double x1, double y1,
                      double x2, double y2) {
  // The four corners are transformed one by one, so under a rotating or skewing matrix the outline
  // turns with the page instead of becoming an upright box.
  const StPos a = transform_point(t, x1, y1);
  const StPos b = transform_point(t, x2, y1);
  const StPos c = transform_point(t, x2, y2);
  const StPos d = transform_point(t, x1, y2);
  path.emplace_back(path_cmd::MoveTo{a.first, a.second});
  path.emplace_back(path_cmd::LineTo{b.first, b.second});
  path.emplace_back(path_cmd::LineTo{c.first, c.second});
  path.emplace_back(path_cmd::LineTo{d.first, d.second});
  path.emplace_back(path_cmd::Close{});
}

void append_annot_rect_path(std::vector<PathCmd>& path, const CtMatrix& t, const AnnotRect& rect) {
  append_rect_path(path, t, rect.x1, rect.y1, rect.x2, rect.y2);
}

void append_ellipse_path(std::vector<PathCmd>& path, const CtMatrix& t, double x1, double y1,
                         double x2, double y2) {
  // The usual control-point distance for a quarter circle of radius 1, equal to 4/3 × (√2 - 1). It
  // makes each cubic pass through the arc's middle, with an error of about 0.03% of the radius.
  constexpr double k = 0.5522847498307936;
  const double cx = (x1 + x2) / 2, cy = (y1 + y2) / 2;
  const double rx = (x2 - x1) / 2, ry = (y2 - y1) / 2;
  // Takes two control points and the end point in PDF coordinates. Transforming these points
  // transforms the curve itself, because Bézier curves keep their form under affine maps.
  const auto cubic = [&](double ax, double ay, double bx, double by, double ex, double ey) {
    const StPos a = transform_point(t, ax, ay);
    const StPos b = transform_point(t, bx, by);
    const StPos e = transform_point(t, ex, ey);
    path.emplace_back(path_cmd::CubicTo{a.first, a.second, b.first, b.second, e.first, e.second});
  };
  const StPos start = transform_point(t, cx + rx, cy);
  path.emplace_back(path_cmd::MoveTo{start.first, start.second});
  // Four quarter arcs, starting at the rightmost point and going by way of the top, left and
  // bottom. Each starts where the one before ended, so their order cannot be changed.
  cubic(cx + rx, cy + k * ry, cx + k * rx, cy + ry, cx, cy + ry);
  cubic(cx - k * rx, cy + ry, cx - rx, cy + k * ry, cx - rx, cy);
  cubic(cx - rx, cy - k * ry, cx - k * rx, cy - ry, cx, cy - ry);
  cubic(cx + k * rx, cy - ry, cx + rx, cy - k * ry, cx + rx, cy);
  path.emplace_back(path_cmd::Close{});
}

// Returns no group when there is nothing to draw, otherwise the geometry group followed by a text
// group if there is text. The order is the painting order: shape, then overlay, then text.
std::vector<PageObjectGroup> convert_annotation(PageContext& ctx, const pdf::Annot& annot,
                                                std::string_view subtype, const AnnotRect& rect) {
  const double opacity = substitute_opacity(ctx.resolver, annot, subtype);
  // An annotation that is practically invisible is dropped before anything is built.
  if (opacity <= kClearOpacity) return {};
  const AnnotStyle style = annot_style(ctx.resolver, annot);
  AnnotDrawing drawing;
  draw_geometry(ctx, annot, subtype, rect, style, drawing);

  PageObjectGroup geometry;
  const bool square = subtype == "Square" || subtype == "Circle";
  const bool widget = subtype == "Widget";
  if (std::optional<PathObject> shape = annot_path_object(ctx, std::move(drawing.shape))) {
    GraphicProps& props = shape->props;
    if (drawing.stroke) {
      // The subtype's own colour comes first, then /C, then red. The width below follows the same
      // pattern, ending at 0.5 mm.
      props.stroke_color = ColorFill(drawing.stroke_color ? *drawing.stroke_color
                                     : style.stroke     ? *style.stroke
                                                        : ColorValue(color::Rgb{220, 40, 40}));
      props.line_width = drawing.line_width_mm         ? *drawing.line_width_mm
                         : style.positive_width() ? *style.width * kMmPerPoint
                                                  : 0.5;
      if (std::optional<std::vector<double>> dash = border_dash(ctx.resolver, style)) {
        props.dash_pattern = std::move(*dash);
        props.dash_offset = 0.0;
      }
    }
    if (drawing.fill) {
      if (drawing.fill_color) {
        props.fill_color = ColorFill(*drawing.fill_color);
      } else if (!square && !widget) {
        props.fill_color = ColorFill(style.stroke ? *style.stroke : ColorValue(color::Rgb{255, 255, 0}));
      }
      // Alpha is set only when the shape is filled. A shape that is just stroked keeps it unset,
      // which apply_opacity reads as 1.
      props.alpha = drawing.alpha ? *drawing.alpha : 0.4;
    }
    shape->fill = drawing.fill;
    shape->stroke = drawing.stroke;
    // Called after the width and the stroke flag are set, as they are part of the object it is
    // given.
    widen_stroke(*shape);
    geometry.emplace_back(std::move(*shape));
  }
  if (std::optional<PathObject> overlay = annot_path_object(ctx, std::move(drawing.overlay))) {
    GraphicProps& props = overlay->props;
    if (drawing.overlay_is_check) {
      props.stroke_color = ColorFill(ColorValue(color::Rgb{0, 0, 0}));
      props.line_width = 1.2;
      overlay->stroke = true;
    } else if (drawing.overlay_is_dot) {
      props.fill_color = ColorFill(ColorValue(color::Rgb{0, 0, 0}));
      props.alpha = 1.0;
      overlay->fill = true;
    } else {
      // Neither a check nor a dot, so these are the selected rows of a list box: solid grey bars,
      // added before the text group.
      props.fill_color = ColorFill(ColorValue(color::Gray{191}));
      props.alpha = 1.0;
      overlay->fill = true;
    }
    widen_stroke(*overlay);
    geometry.emplace_back(std::move(*overlay));
  }

  std::optional<PageObjectGroup> text;
  if (drawing.text) text = field_text(ctx, annot, *drawing.text, rect);

  std::vector<PageObjectGroup> groups;
  if (geometry.empty() && !text) return groups;
  // Pushed even when it is empty, so that text, if there is any, is the second group in every
  // case.
  groups.push_back(std::move(geometry));
  if (text) groups.push_back(std::move(*text));
  // Comes last so that it scales the alphas already set on the shape, the overlay and the text
  // alike.
  apply_opacity(groups, opacity);
  return groups;
}

}  // namespace ofd::pdf2ofd
