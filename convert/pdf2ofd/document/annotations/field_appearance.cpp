/*
 * Draws the value of a form field as one page object, and holds the lookups of inherited field
 * entries, form defaults and embedded font faces that this needs. synthesize_field_appearance
 * checks the rectangle, picks a face and a size, and then tries a text object in a subset of the
 * fallback font before turning to glyph outlines. Both forms lay the text out in PDF points, share
 * the advance and baseline helpers, and map the result to the page through ctx.base_ctm. The
 * resource registry is the shared state: it supplies object ids and the fallback font, takes the
 * subsets and remembers whether outlines were already reported.
 */
#include "convert/pdf2ofd/document/annotations/field_appearance.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "base/utf8.h"
#include "convert/pdf2ofd/document/annotations/annotation_values.h"
#include "convert/pdf2ofd/fonts/system_fonts.h"
#include "convert/pdf2ofd/page/state/named_resources.h"
#include "convert/pdf2ofd/page/state/page_geometry.h"
#include "fonts/cff/cff_wrap.h"
#include "fonts/subset/truetype_subset.h"
#include "pdf/object/font/font_data.h"
#include "render/font/loaded_font.h"

namespace ofd::pdf2ofd {
namespace {

// Layout of a field text, in units of the font size s or of the field's
// width w and height h (points).
constexpr double kFieldSizeCeiling = 1.15;   // × h: a DA size above it is replaced
constexpr double kFieldAutoSize = 0.62;      // × h: the size then used
constexpr double kFieldUsableWidth = 0.94;   // × w: wider text is compressed
// The insets are the gap to the side the text is aligned to and, unless the text is centred in
// height, also the gap above it.
constexpr double kTextFormInset = 0.1;       // × s
constexpr double kOutlineFormInset = 0.28;   // × s
constexpr double kFieldLineStep = 1.25;      // × s
constexpr double kFieldAscent = 0.8;         // × s: baseline below the top of a text Boundary
constexpr double kMinTextBoundary = 0.1;     // mm
constexpr double kCapitalMiddle = 0.35;      // × s: the middle of the capitals above the baseline
// Font keys of the subsets made for field texts: this prefix, and the low
// 24 bits of the hash of the subset's characters.
constexpr std::uint64_t kFieldSubsetKeyBase = 0x7E000000;

// The characters of UTF-8 text (malformed bytes are not characters).
std::vector<char32_t> field_chars(std::string_view text) {
  std::vector<char32_t> out;
  for (std::size_t i = 0; i < text.size();) {
    const base::DecodedChar d = base::decode_utf8(text, i);
    if (d.code != base::kBadSequence) out.push_back(d.code);
    // The loop relies on decode_utf8 reporting at least one byte, for malformed input too.
    i += d.size;
  }
  return out;
}

// The glyph of a character, none when the face maps it to nothing or to
// glyph 0.
std::optional<std::uint16_t> field_glyph(const OwnedFace& face, char32_t c) {
  const std::optional<std::uint16_t> glyph = face.glyph_for_char(c);
  // Glyph 0 is the font's missing-glyph shape. Counting it as none keeps it out of the outlines
  // and out of the coverage count that chooses between text and outlines.
  if (!glyph || *glyph == 0) return std::nullopt;
  return glyph;
}

// The advance of a character in font units: its glyph's, glyph 0's for a
// character without one, half an em when the face gives none.
double field_advance(const OwnedFace& face, char32_t c) {
  const std::uint16_t glyph = field_glyph(face, c).value_or(0);
  // A character without a glyph still takes up room, so the characters after it keep their
  // distance.
  if (const std::optional<std::uint16_t> advance = face.face().glyph_advance(glyph)) return *advance;
  return 0.5 * face.units_per_em();
}

// The placement loops step by the same field_advance, so the width measured here for alignment and
// compression agrees with the positions they produce.
double advance_sum(const OwnedFace& face, std::span<const char32_t> chars) {
  double sum = 0;
  for (const char32_t c : chars) sum += field_advance(face, c);
  return sum;
}

// The first baseline: `inset` and the size below the top, or with the
// capitals centred in the field.
double first_baseline(const AnnotRect& rect, double s, double inset, FieldTextPlace place) {
  // For y1 = 0, y2 = 20 and s = 12 the centred baseline is 10 - 4.2 = 5.8, and the inset plays no
  // part. From the top, with an inset of 1.2, it is 20 - 1.2 - 12 = 6.8.
  if (place == FieldTextPlace::Centred)
    return (static_cast<double>(rect.y1) + static_cast<double>(rect.y2)) / 2 - kCapitalMiddle * s;
  return rect.y2 - inset - s;
}

// A side of the field in the default decimal form, NaN written so.
std::string field_side_text(double v) { return std::isnan(v) ? std::string("NaN") : fmt::format("{}", v); }

ColorFill field_fill(const std::optional<ColorValue>& da_color) {
  return ColorFill(da_color ? *da_color : ColorValue(color::Rgb{0, 0, 0}));
}

// Tries the annotation's own resources, the form's default resources, a system font of that name
// and last the fallback face. A source that lists the font without a loadable embedded program
// gives null, so the search moves on to the next. The result is null only when the fallback face
// is null as well.
SharedFace field_face(PageContext& ctx, const pdf::Annot& annot,
                      std::optional<std::string_view> font_name) {
  if (!font_name) return ctx.resource_registry.fallback_face;
  if (const std::optional<pdf::Primitive> own = annot_entry(ctx.resolver, annot, "Resources")) {
    if (auto resources = pdf::read_maybe_ref_resources(*own, ctx.resolver)) {
      if (SharedFace face = resource_font_face(*font_name, ctx.resolver, **resources)) return face;
    }
  }
  if (const std::optional<pdf::Resources> dr = acroform_default_resources(ctx.resolver, ctx.root_ref)) {
    if (SharedFace face = resource_font_face(*font_name, ctx.resolver, *dr)) return face;
  }
  if (SharedFace face = resolve_system_font(ctx.resource_registry, *font_name)) return face;
  return ctx.resource_registry.fallback_face;
}

// The text as one TextObject set in a subset of the fallback font; none
// when there are no fallback bytes or the subset fails.
std::optional<PageObject> field_text_object(PageContext& ctx, const OwnedFace& face,
                                            std::string_view text, std::span<const char32_t> chars,
                                            double s, const std::optional<ColorValue>& da_color,
                                            std::int64_t quadding, const AnnotRect& rect,
                                            FieldTextPlace place) {
  ResourceRegistry& registry = ctx.resource_registry;
  if (!registry.fallback_font_bytes) return std::nullopt;
  const std::string subset_text = distinct_chars(text);
  auto subset = fonts::subset_truetype(*registry.fallback_font_bytes, 0, subset_text);
  // Up to here nothing is registered and no id is taken, so the caller can switch to outlines
  // without leaving anything behind.
  if (!subset) return std::nullopt;
  const std::uint64_t hash = render::fnv1a_64(std::span(
      reinterpret_cast<const std::uint8_t*>(subset_text.data()), subset_text.size()));
  // A hash ending in 789ABC gives the key 0x7E789ABC. Texts whose distinct characters first appear
  // in the same order, such as "abc" and "abca", get the same key.
  const std::uint64_t font_id = register_font_file(
      registry, kFieldSubsetKeyBase | (hash & 0xFFFFFF), std::move(subset->data), "ttf", "Fallback");

  const double x1 = rect.x1;
  const double w = static_cast<double>(rect.x2 - rect.x1);
  const double k = s / face.units_per_em();
  // The advances come from the field's own face although the glyphs shown are the fallback font's,
  // so the spacing follows the field's face.
  const double natural = advance_sum(face, chars) * k;
  const double usable = kFieldUsableWidth * w;
  // Here only the spacing shrinks, not the font size. With w = 100 and a natural width of 120,
  // usable is 94 and each advance is scaled by 94/120.
  const double factor = natural > usable ? k * usable / natural : k;
  const double placed = std::min(natural, usable);
  const double inset = kTextFormInset * s;
  // Quadding 1 centres, 2 aligns right and any other value aligns left. With w = 100, placed = 60
  // and s = 10 the text starts at x1 + 20, x2 - 61 or x1 + 1.
  double x = quadding == 1 ? x1 + (w - placed) / 2 : quadding == 2 ? rect.x2 - inset - placed : x1 + inset;
  const double baseline = first_baseline(rect, s, inset, place);

  const CtMatrix& t = ctx.base_ctm;
  const StPos start = transform_point(t, x, baseline);
  std::vector<double> delta_x;
  double previous = start.first;
  for (std::size_t i = 0; i < chars.size(); ++i) {
    const double origin = t.a * x + t.c * baseline + t.e;
    // Each delta is the distance between two neighbouring origins in page units, so n characters
    // give n - 1 deltas and a single character gives none.
    if (i > 0) delta_x.push_back(origin - previous);
    previous = origin;
    x += field_advance(face, chars[i]) * factor;
  }
  const double m = s * kMmPerPoint;
  TextObject object;
  object.props.id = next_id(registry);
  // The Boundary begins 0.8 of the size above the baseline, and code.y moves down by the same
  // amount, which puts the baseline back at start.second. For m = 4 both offsets are 3.2. The two
  // must change together. The minimum keeps the width positive for a single character, whose last
  // origin equals its first.
  object.props.boundary = StBox{start.first, start.second - kFieldAscent * m,
                                std::max(previous - start.first, kMinTextBoundary), std::max(m, kMinTextBoundary)};
  object.props.fill_color = field_fill(da_color);
  object.font = font_id;
  object.size = m;
  object.fill = true;
  object.stroke = false;
  TextCode code;
  code.x = 0;
  code.y = kFieldAscent * m;
  code.text = std::string(text);
  if (!delta_x.empty()) code.delta_x = std::move(delta_x);
  object.text_codes.push_back(std::move(code));
  return PageObject(std::move(object));
}

// The text as glyph outlines, line by line; none when nothing is drawn.
std::optional<PageObject> field_outline_object(PageContext& ctx, const OwnedFace& face,
                                               std::span<const char32_t> chars, double s,
                                               const std::optional<ColorValue>& da_color,
                                               std::int64_t quadding, const AnnotRect& rect,
                                               FieldTextPlace place) {
  std::vector<std::span<const char32_t>> lines;
  std::size_t begin = 0;
  // Running one step past the end closes the last line, which has no line feed after it. "a\nb"
  // gives two lines, and a trailing line feed adds an empty one.
  for (std::size_t i = 0; i <= chars.size(); ++i) {
    if (i == chars.size() || chars[i] == U'\n') {
      lines.push_back(chars.subspan(begin, i - begin));
      begin = i + 1;
    }
  }
  const double x1 = rect.x1, y1 = rect.y1, x2 = rect.x2;
  const double w = static_cast<double>(rect.x2 - rect.x1);
  const double k = s / face.units_per_em();
  double widest = 0;
  for (const auto line : lines) widest = std::max(widest, advance_sum(face, line) * k);
  const double usable = kFieldUsableWidth * w;
  // The widest line sets one scale for all lines, so they keep a common glyph size. It shrinks the
  // glyphs in both directions, while the line step still follows the unscaled s.
  const double g = widest > usable ? k * usable / widest : k;
  const double inset = kOutlineFormInset * s;
  const double step = kFieldLineStep * s;
  double baseline = first_baseline(rect, s, inset, place);

  const CtMatrix& t = ctx.base_ctm;
  std::vector<PathCmd> path;
  for (const auto line : lines) {
    const double length = advance_sum(face, line) * g;
    if (!(length > 0)) {
      // An empty line draws nothing but still moves the baseline down, which preserves blank
      // lines.
      baseline -= step;
      continue;
    }
    double x = quadding == 1 ? x1 + (w - length) / 2 : quadding == 2 ? (x2 - inset) - length : x1 + inset;
    // The inset can push a full-width line out on the left: with w = 20, s = 10 and length 18.8,
    // right alignment gives x1 - 1.6, which is raised to x1.
    x = std::max(x1, x);
    for (const char32_t c : line) {
      if (const std::optional<std::uint16_t> glyph = field_glyph(face, c)) {
        // Combines three steps: font units scaled by g to points, moved to (x, baseline), then
        // mapped by `t` to the page.
        const CtMatrix m{t.a * g, t.b * g, t.c * g, t.d * g, t.a * x + t.c * baseline + t.e,
                         t.b * x + t.d * baseline + t.f};
        face.append_glyph_outline(*glyph, m, path);
      }
      x += field_advance(face, c) * g;
    }
    baseline -= step;
    // Tested only after a line has been drawn, so the first line with text appears however low its
    // baseline is. A baseline exactly on y1 still counts as inside.
    if (y1 > baseline) break;
  }
  std::optional<PathObject> object = annot_path_object(ctx, std::move(path));
  // Text made only of characters without outlines, such as spaces, leaves the path empty and ends
  // here.
  if (!object) return std::nullopt;
  object->props.fill_color = field_fill(da_color);
  object->fill = true;
  object->stroke = false;
  return PageObject(std::move(*object));
}

}  // namespace

std::optional<pdf::Primitive> inherited_field_entry(pdf::ObjectResolver& store,
                                                    const pdf::Annot& annot,
                                                    std::string_view key) {
  // An entry on the annotation itself settles the search even when its reference does not resolve;
  // the ancestors are then not asked.
  if (const pdf::Primitive* own = annot.other.get(key)) return direct_value(store, *own);
  std::optional<pdf::PlainRef> parent = annot.parent;
  // The depth limit ends the walk when /Parent references form a cycle.
  for (int depth = 0; parent && depth < kMaxFieldAncestors; ++depth) {
    auto object = store.resolve_object(*parent, pdf::ParseFlags::ANY);
    if (!object) return std::nullopt;
    const auto* dict = object->get_if<pdf::Dictionary>();
    if (dict == nullptr) return std::nullopt;
    if (const pdf::Primitive* value = dict->get(key)) return direct_value(store, *value);
    const pdf::Primitive* next = dict->get("Parent");
    const auto* ref = next ? next->get_if<pdf::PlainRef>() : nullptr;
    if (ref == nullptr) return std::nullopt;
    parent = *ref;
  }
  return std::nullopt;
}

namespace {

// The catalog's /AcroForm, each step a reference resolved.
std::optional<pdf::Dictionary> acroform_dictionary(pdf::ObjectResolver& store,
                                                   std::optional<pdf::PlainRef> root_ref) {
  // Without a catalog reference the form counts as absent, so the callers below report no
  // resources and no need for appearances.
  if (!root_ref) return std::nullopt;
  const std::optional<pdf::Dictionary> catalog = resolved_dictionary(store, *root_ref);
  const pdf::Primitive* acroform = catalog ? catalog->get("AcroForm") : nullptr;
  if (acroform == nullptr) return std::nullopt;
  return resolved_dictionary(store, *acroform);
}

}  // namespace

std::optional<pdf::Resources> acroform_default_resources(pdf::ObjectResolver& store,
                                                         std::optional<pdf::PlainRef> root_ref) {
  const std::optional<pdf::Dictionary> form = acroform_dictionary(store, root_ref);
  const pdf::Primitive* dr = form ? form->get("DR") : nullptr;
  if (dr == nullptr) return std::nullopt;
  auto resources = pdf::read_maybe_ref_resources(*dr, store);
  if (!resources) return std::nullopt;
  // Returns a copy, so the result does not depend on the form dictionary read above.
  return **resources;
}

bool acroform_needs_appearances(pdf::ObjectResolver& store, std::optional<pdf::PlainRef> root_ref) {
  const std::optional<pdf::Dictionary> form = acroform_dictionary(store, root_ref);
  const pdf::Primitive* need = form ? form->get("NeedAppearances") : nullptr;
  if (need == nullptr) return false;
  const std::optional<pdf::Primitive> value = direct_value(store, *need);
  const bool* flag = value ? value->get_if<bool>() : nullptr;
  // Only a boolean true counts; a number or a name in its place reads as false.
  return flag != nullptr && *flag;
}

SharedFace resource_font_face(std::string_view font_name, pdf::ObjectResolver& store,
                              const pdf::Resources& resources) {
  const auto it = resources.fonts.find(pdf::Name(font_name));
  if (it == resources.fonts.end()) return nullptr;
  auto font = pdf::load_lazy_font(it->second, store);
  if (!font) return nullptr;
  std::optional<pdf::PdfResult<pdf::SharedBytes>> data = pdf::font_embedded_data(**font, store);
  // The three tests cover a font with no embedded program, one whose program could not be read and
  // a null byte buffer; the dereference below needs all of them.
  if (!data || !*data || !**data) return nullptr;
  const std::vector<std::uint8_t>& bytes = ***data;
  if (SharedFace face = owned_face_from_bytes(bytes)) return face;
  // A bare CFF program (major version 1, header size 4) gets an OpenType
  // wrapper first.
  if (bytes.size() >= 3 && bytes[0] == 1 && bytes[2] == 4) {
    if (std::optional<fonts::WrappedCff> wrapped = fonts::wrap_cff_font(bytes))
      return owned_face_from_bytes(wrapped->data);
  }
  return nullptr;
}

std::string distinct_chars(std::string_view text) {
  std::string out;
  std::unordered_set<char32_t> seen;
  for (std::size_t i = 0; i < text.size();) {
    const base::DecodedChar d = base::decode_utf8(text, i);
    // Copies the original bytes of each character at its first appearance, so "anna" gives "an".
    // Malformed bytes are dropped.
    if (d.code != base::kBadSequence && seen.insert(d.code).second) out.append(text, i, d.size);
    i += d.size;
  }
  return out;
}

std::optional<PageObjectGroup> synthesize_field_appearance(
    PageContext& ctx, const pdf::Annot& annot, std::string_view text,
    std::optional<std::string_view> da_font_name, double da_size,
    const std::optional<ColorValue>& da_color, std::int64_t quadding, const AnnotRect& rect,
    FieldTextPlace place) {
  // The subtraction is done in single precision, so even finite corners far enough apart can give
  // an infinite side, which the next test catches.
  const double w = static_cast<double>(rect.x2 - rect.x1);
  const double h = static_cast<double>(rect.y2 - rect.y1);
  if (!std::isfinite(w) || !std::isfinite(h)) {
    push_warning(ctx.report, WarningKind::SkippedObject, ctx.page_number,
                 fmt::format("表单域矩形非有限（{}×{}），跳过其文本", field_side_text(w), field_side_text(h)));
    return std::nullopt;
  }
  // The corners are never reordered, so a rectangle stored with swapped corners has a negative
  // side and gets no text.
  if (text.empty() || !(w > 0) || !(h > 0)) return std::nullopt;
  const SharedFace face = field_face(ctx, annot, da_font_name);
  if (!face) return std::nullopt;

  const std::vector<char32_t> chars = field_chars(text);
  std::size_t covered = 0;
  for (const char32_t c : chars) covered += field_glyph(*face, c) ? 1 : 0;
  // For h = 20 the ceiling is 23: a size of 22 is kept, while 24, or 0 for a size that was not
  // set, becomes 12.4.
  const double s = (da_size <= 0 || da_size > kFieldSizeCeiling * h) ? kFieldAutoSize * h : da_size;

  std::optional<PageObject> object;
  // Text is tried when at least half the characters have a glyph in the face: 3 of 5 or 2 of 4
  // pass, 2 of 5 goes straight to outlines.
  if (!(static_cast<double>(chars.size()) * 0.5 > static_cast<double>(covered)))
    object = field_text_object(ctx, *face, text, chars, s, da_color, quadding, rect, place);
  if (!object) {
    // Reached when coverage is too low and also when the text form failed. The reported flag is
    // touched only if outlines were really drawn, so a field that draws nothing does not use up
    // the warning.
    object = field_outline_object(ctx, *face, chars, s, da_color, quadding, rect, place);
    // Outlines are not searchable text: said once per conversion.
    if (object && !std::exchange(ctx.resource_registry.field_outlines_reported, true))
      push_warning(ctx.report, WarningKind::FontOutlineFallback, ctx.page_number,
                   "表单域文本无法以回退字体写为文字，已绘为矢量轮廓（文本不可检索）");
  }
  if (!object) return std::nullopt;
  PageObjectGroup group;
  group.push_back(std::move(*object));
  return group;
}

}  // namespace ofd::pdf2ofd
