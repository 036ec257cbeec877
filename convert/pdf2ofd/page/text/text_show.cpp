#include "convert/pdf2ofd/page/text/text_show.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <span>
#include <vector>

#include <fmt/format.h>

#include "base/utf8.h"
#include "convert/pdf2ofd/limits.h"
#include "convert/pdf2ofd/page/color/color_convert.h"
#include "convert/pdf2ofd/page/paint/mesh_paint.h"
#include "convert/pdf2ofd/page/paint/pattern_fill.h"
#include "convert/pdf2ofd/page/state/clip.h"
#include "convert/pdf2ofd/page/state/page_geometry.h"
#include "convert/pdf2ofd/page/text/type3_content.h"

namespace ofd::pdf2ofd {
namespace {

constexpr std::string_view kReplacementText = "\xEF\xBF\xBD";

bool is_single_space(const DecodedGlyph& g) { return g.text && *g.text == " "; }

std::vector<PageObject>& text_sink(PageContext& ctx) {
  return ctx.smask_capture ? ctx.smask_capture->captured : ctx.objects;
}

// Text filled with a pattern: the objects [first, end) of the sink that
// the run filled (its text object or outlines, with their patches) take
// the pattern's colour, as a path's fill does. A pattern that paints
// itself (a mesh, copies of a page-sized cell) is drawn clipped by the
// glyph outlines and the objects then only keep their stroke; one that
// gives nothing leaves them unfilled.
void fill_text_with_pattern(PageContext& ctx, const TextRun& run, const pdf::Resources* resources,
                            std::size_t first, std::size_t end) {
  const PatternPaint paint = *ctx.gstate.fill_pattern;  // the cell may change the state
  const std::optional<std::vector<PathCmd>> painted = glyph_outline_path(ctx, run, CtMatrix{}, false);
  const std::optional<ColorFill> color =
      convert_pattern_fill(ctx, paint, resources, 0, painted ? &*painted : nullptr);
  // A band clip is for a painted path's own object: text has none.
  ctx.pending_axial_band.reset();
  if (ctx.pending_mesh_fill) {
    const std::shared_ptr<const MeshShading> mesh = std::move(ctx.pending_mesh_fill);
    ctx.pending_mesh_fill.reset();
    if (painted) convert_mesh_shading(ctx, *mesh, ctx.pending_mesh_matrix, &*painted);
  }
  std::vector<PageObject>& sink = text_sink(ctx);
  for (std::size_t i = first; i < end && i < sink.size(); ++i) {
    if (auto* text = std::get_if<TextObject>(&sink[i].variant())) {
      if (!text->fill.value_or(true)) continue;
      if (color) {
        text->props.fill_color = fill_in_object_space(*color, text->props.boundary);
      } else {
        text->fill = false;
      }
    } else if (auto* path = std::get_if<PathObject>(&sink[i].variant())) {
      if (!path->fill.value_or(false)) continue;
      if (color) {
        path->props.fill_color = fill_in_object_space(*color, path->props.boundary);
      } else {
        path->fill = false;
      }
    }
  }
}

// The run's advance of one glyph in text space, before Th; `word_space`:
// the word spacing goes with it.
double glyph_advance(const PageContext& ctx, const DecodedGlyph& g, bool word_space) {
  const TextState& t = ctx.gstate.text;
  double w = g.width / 1000 * t.font_size + t.char_spacing;
  if (word_space) w += t.word_spacing;
  return w;
}

// The glyphs' axes seen from the page: size x M x base, the text's own
// matrix as it lies on the OFD page (y down), rescaled to points and to
// the size made positive, so that upright text there has a > 0, b = c = 0
// and d = a on any page rotation. A negative size turns the glyphs by half
// a turn (so -20 Tf under a text matrix turned by half a turn is upright
// text); `sign` is the size's, which the advances along the page keep:
// they step by the size and M as they are (sign x u.a per point of
// advance). `scale` is the base matrix's length scale (millimetres per
// point).
struct PageAxes {
  CtMatrix u;
  double scale = kMmPerPoint;
  double size = 0;  // |size|; NaN stays NaN
  double sign = 1;
};
PageAxes page_axes(const CtMatrix& m, const CtMatrix& base, double size) {
  const double det = base.a * base.d - base.b * base.c;
  const double k = std::sqrt(std::fabs(det));
  PageAxes axes;
  axes.scale = k > 0 && std::isfinite(k) ? k : kMmPerPoint;
  axes.sign = size < 0 ? -1.0 : 1.0;
  axes.size = axes.sign * size;
  const CtMatrix r = concat_matrix(m, base);
  const double s = axes.scale * axes.sign;
  axes.u = CtMatrix{r.a / s, -r.b / s, -r.c / s, -r.d / s, 0, 0};
  return axes;
}

std::optional<std::vector<StPos>> mapped_origins(const PageContext& ctx, std::span<const StPos> origins) {
  std::vector<StPos> out;
  out.reserve(origins.size());
  for (const StPos& o : origins) {
    const StPos p = transform_point(ctx.base_ctm, o.first, o.second);
    if (!std::isfinite(p.first) || !std::isfinite(p.second)) return std::nullopt;
    out.push_back(p);
  }
  return out;
}

std::size_t character_count(std::string_view text) {
  std::size_t n = 0;
  for (std::size_t pos = 0; pos < text.size(); ++n) pos += base::decode_utf8(text, pos).size;
  return n;
}

std::vector<double> deltas(const std::vector<StPos>& mapped) {
  std::vector<double> out;
  out.reserve(mapped.size());
  for (std::size_t i = 1; i < mapped.size(); ++i) out.push_back(mapped[i].first - mapped[i - 1].first);
  return out;
}

std::vector<double> y_deltas(const std::vector<StPos>& mapped) {
  std::vector<double> out;
  out.reserve(mapped.size());
  for (std::size_t i = 1; i < mapped.size(); ++i) out.push_back(mapped[i].second - mapped[i - 1].second);
  return out;
}

// A vertical run's glyphs stand in a column: the text code starts at the
// first glyph's baseline below the top, steps down by DeltaY, and the
// boundary reaches the lowest glyph's descender.
void place_vertical(TextCode& code, StBox& boundary, const std::vector<StPos>& mapped, double desc_mm) {
  double ymax = -std::numeric_limits<double>::infinity();
  for (const StPos& p : mapped) ymax = std::max(ymax, p.second);
  const double top = boundary.y;
  code.y = mapped.front().second - top;
  boundary.h = std::max(ymax - desc_mm - top, 0.1);
  if (mapped.size() > 1) code.delta_y = y_deltas(mapped);
}

// A vertical run's text codes: one per column of glyphs that share their
// x (glyphs of other widths stand further left or right, centred on the
// pen), each stepping down by DeltaY alone. A DeltaX in a vertical run
// would be read as the room to the next glyph, and readers narrow a glyph
// whose room is less than its width. A code whose characters are not one
// per glyph stays whole.
std::vector<TextCode> vertical_text_codes(TextCode code, const std::vector<StPos>& mapped,
                                          const StBox& boundary) {
  std::vector<TextCode> out;
  constexpr double kSameColumn = 0.0005;  // mm, under the page grid's step
  const bool one_per_glyph = code.transforms.empty() &&
                             character_count(code.text) == mapped.size() &&
                             (!code.glyphs || code.glyphs->size() == mapped.size());
  if (!one_per_glyph || mapped.size() < 2) {
    out.push_back(std::move(code));
    return out;
  }
  std::vector<std::size_t> offsets;  // byte offset of every character, and the end
  offsets.reserve(mapped.size() + 1);
  for (std::size_t pos = 0; pos < code.text.size(); pos += base::decode_utf8(code.text, pos).size)
    offsets.push_back(pos);
  offsets.push_back(code.text.size());
  for (std::size_t begin = 0; begin < mapped.size();) {
    std::size_t end = begin + 1;
    while (end < mapped.size() && std::fabs(mapped[end].first - mapped[begin].first) <= kSameColumn)
      ++end;
    TextCode piece;
    piece.x = mapped[begin].first - boundary.x;
    piece.y = mapped[begin].second - boundary.y;
    piece.text = code.text.substr(offsets[begin], offsets[end] - offsets[begin]);
    if (code.glyphs)
      piece.glyphs =
          std::vector<std::uint64_t>(code.glyphs->begin() + static_cast<std::ptrdiff_t>(begin),
                                     code.glyphs->begin() + static_cast<std::ptrdiff_t>(end));
    if (end - begin > 1) {
      std::vector<double> steps;
      for (std::size_t i = begin + 1; i < end; ++i)
        steps.push_back(mapped[i].second - mapped[i - 1].second);
      piece.delta_y = std::move(steps);
    }
    out.push_back(std::move(piece));
    begin = end;
  }
  return out;
}

bool valid_scaled_size(double s) { return s >= 1e-9 && s <= std::numeric_limits<double>::max(); }

std::optional<double> h_scale_of(double th) {
  if (std::fabs(th - 1) > 0.005) return th;
  return std::nullopt;
}

// Whether the page file holds `c` as itself: the XML writer puts U+FFFD
// for C0 controls (tab, LF and CR among them here) and U+FFFE and U+FFFF,
// which a reader would look up in the font instead.
bool writable_as_text(char32_t c) { return c >= 0x20 && c != 0xFFFE && c != 0xFFFF; }

// Text of `font` that a reader gets U+FFFD for (a character of unknown
// Unicode, or one the XML writer replaces) is not searchable: said once per
// font and conversion, on the first page where it happens.
void warn_replaced_text(PageContext& ctx, const PdfFontInfo& font, std::string_view text) {
  bool replaced = false;
  for (std::size_t pos = 0; pos < text.size() && !replaced;) {
    const base::DecodedChar c = base::decode_utf8(text, pos);
    pos += c.size;
    replaced = c.code == base::kBadSequence || c.code == 0xFFFD || !writable_as_text(c.code);
  }
  if (!replaced || !ctx.resource_registry.replacement_fonts.insert(font.font_name).second) return;
  push_warning(ctx.report, WarningKind::NoToUnicode, ctx.page_number,
               fmt::format("第 {} 页: 字体 {} 的部分字符无法确定 Unicode，已写为 U+FFFD（文本不可检索）",
                           ctx.page_number, font.font_name));
}

// Whether a reader finds every glyph of `single` (the characters drawn
// one glyph each; those drawn by one glyph for several characters carry a
// glyph mapping of their own) from its character in the finished embedded
// program, so that the text code needs no glyph list: the list is the
// larger part of a page file after the advances.
bool glyphs_follow_text(ResourceRegistry& registry, const PdfFontInfo& font,
                        std::span<const std::pair<char32_t, std::uint16_t>> single, bool plain_ok) {
  if (!plain_ok || !font.face || !font.font_id) return false;
  EmbeddedFontRecord* record = embedded_font_record(registry, *font.font_id);
  if (record == nullptr) return false;
  return std::ranges::all_of(single, [&](const auto& pair) {
    return pair.second != 0 && writable_as_text(pair.first) &&
           glyph_by_char_alone(*record, stored_program(font), pair.first) == pair.second;
  });
}

// Text codes without DeltaX. A reader steps by the embedded program's own
// advances where a text code has no DeltaX; where those advances keep a
// stretch of the text within kNaturalTolerance of the source's origins,
// the stretch becomes a text code of its own without DeltaX. The advances
// are most of a page file, and a producer's widths are mostly the
// program's advances rounded to 1/1000 em, which drift apart slowly.
// The bound is the one a rounded DeltaX keeps (a drift of 5 steps of the
// 1 µm page grid, page_numbers.h), so no glyph lands farther from its
// source position than a rounded DeltaX already puts it; the code's X is
// the shortest decimal the bound allows, and is rounded to the grid like
// any other X.
constexpr double kNaturalTolerance = 0.005;  // mm
constexpr double kPageGridStep = 0.001;      // mm, the finest decimal an X needs
// Size is written to 1/10000 mm: the advances a reader takes from it are
// off by this share of the distance at most.
constexpr double kSizeRounding = 0.00005;  // mm
// Shorter stretches stay with their neighbours' DeltaX: a new text code
// costs more than the few values it saves.
constexpr std::size_t kShortestNaturalStretch = 8;
// What one more text code and one DeltaX value add to a deflated page file
// (bytes, measured on running text), to choose between the forms.
constexpr double kCodeBytes = 10;
constexpr double kDeltaBytes = 0.65;

struct Stretch {
  std::size_t begin = 0, end = 0;
  bool natural = false;
  double lo = 0, hi = 0;  // natural: the least and most error, from the first origin
};

// The stretch from `begin` on that the natural advances place within the
// tolerance.
Stretch natural_stretch(std::span<const double> origins, std::span<const double> advances,
                        std::size_t begin, double size_share) {
  Stretch s{begin, begin + 1, true, 0, 0};
  double at = origins[begin], travelled = 0;
  for (; s.end < origins.size(); ++s.end) {
    at += advances[s.end - 1];
    travelled += std::fabs(advances[s.end - 1]);
    const double error = origins[s.end] - at, slack = travelled * size_share;
    const double lo = std::min(s.lo, error - slack), hi = std::max(s.hi, error + slack);
    if (!(hi - lo <= 2 * kNaturalTolerance)) break;
    s.lo = lo;
    s.hi = hi;
  }
  return s;
}

// The shortest decimal from `lo` to `hi` (on the page grid at most), else
// their middle.
double shortest_between(double lo, double hi) {
  for (double scale = 1; scale <= 1 / kPageGridStep * 1.5; scale *= 10) {
    const double v = std::nearbyint((lo + hi) / 2 * scale) / scale;
    if (v >= lo && v <= hi) return v;
  }
  return (lo + hi) / 2;
}

// `code` (one character per glyph, DeltaX from `origins`) cut into
// stretches with and without DeltaX; the code itself when cutting would
// not make the page file smaller. `origins` are page x of every glyph,
// `advances` what a reader steps after each without DeltaX, `x0` the
// object's left edge.
std::vector<TextCode> split_at_natural_advances(TextCode code, std::span<const double> origins,
                                                std::span<const double> advances, double x0,
                                                double size_share) {
  const std::size_t n = origins.size();
  std::vector<Stretch> stretches;
  // The first glyph of the short stretches not yet cut off; n while there
  // are none (a plain index: GCC 12 at -O3 takes an optional's value here
  // for uninitialised).
  std::size_t pending = n;
  for (std::size_t i = 0; i < n;) {
    const Stretch s = natural_stretch(origins, advances, i, size_share);
    if (s.end - s.begin < kShortestNaturalStretch) {
      if (pending == n) pending = i;
      ++i;
      continue;
    }
    if (pending != n) stretches.push_back(Stretch{pending, i});
    pending = n;
    stretches.push_back(s);
    i = s.end;
  }
  if (pending != n) stretches.push_back(Stretch{pending, n});
  double cut_bytes = kCodeBytes * static_cast<double>(stretches.size());
  for (const Stretch& s : stretches) {
    if (!s.natural) cut_bytes += kDeltaBytes * static_cast<double>(s.end - s.begin - 1);
  }
  std::vector<TextCode> out;
  if (cut_bytes >= kCodeBytes + kDeltaBytes * static_cast<double>(n - 1)) {
    out.push_back(std::move(code));
    return out;
  }
  std::vector<std::size_t> offsets;  // byte offset of every character, and the end
  offsets.reserve(n + 1);
  for (std::size_t pos = 0; pos < code.text.size(); pos += base::decode_utf8(code.text, pos).size)
    offsets.push_back(pos);
  offsets.push_back(code.text.size());
  for (const Stretch& s : stretches) {
    TextCode piece;
    const double x = origins[s.begin] - x0;
    piece.x = s.natural
                  ? shortest_between(x + s.hi - kNaturalTolerance, x + s.lo + kNaturalTolerance)
                  : x;
    piece.y = code.y;
    piece.text = code.text.substr(offsets[s.begin], offsets[s.end] - offsets[s.begin]);
    if (code.glyphs)
      piece.glyphs =
          std::vector<std::uint64_t>(code.glyphs->begin() + static_cast<std::ptrdiff_t>(s.begin),
                                     code.glyphs->begin() + static_cast<std::ptrdiff_t>(s.end));
    if (!s.natural && s.end - s.begin > 1) {
      std::vector<double> steps;
      for (std::size_t i = s.begin + 1; i < s.end; ++i)
        steps.push_back(origins[i] - origins[i - 1]);
      piece.delta_x = std::move(steps);
    }
    out.push_back(std::move(piece));
  }
  return out;
}

// The text codes of a run: cut at natural advances where the reader's
// glyphs are the run's own, one per character, from the embedded program
// whose advances it reads; else the one code as it is.
std::vector<TextCode> run_text_codes(TextCode code, const TextRun& run,
                                     const std::vector<StPos>& mapped, double x0, double size_mm,
                                     double h_scale) {
  const PdfFontInfo& font = run.font;
  const bool own_glyphs =
      !run.vertical && font.face && !font.substituted && code.transforms.empty() && mapped.size() > 1 &&
      character_count(code.text) == run.glyphs.size() && font.face->face().units_per_em() >= 16 &&
      std::ranges::all_of(run.glyphs, [&](const DecodedGlyph& g) {
        return g.has_glyph && g.glyph_id != 0 && g.glyph_id < font.face->glyph_count();
      });
  if (!own_glyphs) {
    std::vector<TextCode> one;
    one.push_back(std::move(code));
    return one;
  }
  // What a reader steps by: the program as the package stores it.
  const fonts::Face& face = stored_program(font).face();
  const double scale = size_mm / face.units_per_em() * h_scale;
  std::vector<double> origins, advances;
  origins.reserve(mapped.size());
  advances.reserve(mapped.size());
  for (std::size_t i = 0; i < mapped.size(); ++i) {
    origins.push_back(mapped[i].first);
    advances.push_back(face.glyph_advance(run.glyphs[i].glyph_id).value_or(0) * scale);
  }
  return split_at_natural_advances(std::move(code), origins, advances, x0, kSizeRounding / size_mm);
}

// The box of a run's glyphs on the page: from the leftmost origin to the
// end of the furthest advance, ascender to descender, at least 0.1 mm
// either way. `advance_scale` takes an advance in text space to page
// millimetres.
StBox run_boundary(const PageContext& ctx, const TextRun& run, const std::vector<StPos>& mapped,
                   double advance_scale, double asc_mm, double desc_mm) {
  double xmin = std::numeric_limits<double>::infinity();
  double xmax = -xmin;
  double ymin = std::numeric_limits<double>::infinity();
  for (std::size_t i = 0; i < mapped.size(); ++i) {
    const StPos& p = mapped[i];
    xmin = std::min(xmin, p.first);
    ymin = std::min(ymin, p.second);
    const double advance = run.vertical ? run.glyphs[i].width / 1000 * run.size
                                        : glyph_advance(ctx, run.glyphs[i], run.glyphs[i].word_space_code);
    xmax = std::max(xmax, p.first + advance * run.th * advance_scale);
  }
  return StBox{xmin, ymin - asc_mm, std::max(xmax - xmin, 0.1), std::max(asc_mm - desc_mm, 0.1)};
}

// A run's text and glyphs: the text (U+FFFD for a glyph without one), a
// glyph per character, the transforms of glyphs of several characters
// (none for a substitute font), the character and glyph pairs for the
// font's glyph records, and those of the characters drawn one glyph each
// (`single`, kept apart once a glyph of several characters came: `split`);
// `plain_ok` turns false at a glyph whose text is no character.
struct RunText {
  std::string text;
  std::vector<std::uint64_t> glyph_list;
  std::vector<CgTransform> transforms;
  std::vector<std::pair<char32_t, std::uint16_t>> pairs;
  std::vector<std::pair<char32_t, std::uint16_t>> single;
  bool split = false;
  bool plain_ok = true;
};

RunText collect_run_text(const TextRun& run) {
  const PdfFontInfo& font = run.font;
  RunText out;
  std::string& text = out.text;
  std::vector<std::uint64_t>& glyph_list = out.glyph_list;
  std::vector<CgTransform>& transforms = out.transforms;
  std::vector<std::pair<char32_t, std::uint16_t>>& pairs = out.pairs;
  // `single` is `pairs` itself until a glyph of several characters comes.
  std::vector<std::pair<char32_t, std::uint16_t>>& single = out.single;
  bool& split = out.split;
  bool& plain_ok = out.plain_ok;
  std::size_t characters = 0;
  text.reserve(run.glyphs.size());
  glyph_list.reserve(run.glyphs.size());
  pairs.reserve(run.glyphs.size());
  for (const DecodedGlyph& g : run.glyphs) {
    const std::string_view t = g.text && !g.text->empty() ? std::string_view(*g.text) : kReplacementText;
    // One ASCII character, as most text is: no decoding needed.
    if (t.size() == 1 && static_cast<unsigned char>(t[0]) < 0x80) {
      text.push_back(t[0]);
      glyph_list.push_back(g.glyph_id);
      pairs.emplace_back(static_cast<char32_t>(t[0]), g.glyph_id);
      if (split) single.emplace_back(static_cast<char32_t>(t[0]), g.glyph_id);
      ++characters;
      continue;
    }
    const std::size_t k = character_count(t);
    if (k > 1 && !split) {
      single = pairs;
      split = true;
    }
    if (k > 1 && !font.substituted) {
      CgTransform cg;
      cg.code_position = characters;
      cg.code_count = k;
      cg.glyphs = {g.glyph_id};
      transforms.push_back(std::move(cg));
    }
    text.append(t);
    glyph_list.insert(glyph_list.end(), k, g.glyph_id);
    for (std::size_t pos = 0; pos < t.size();) {
      const base::DecodedChar c = base::decode_utf8(t, pos);
      pos += c.size;
      if (c.code == base::kBadSequence) {
        plain_ok = plain_ok && k > 1;
        continue;
      }
      if (k == 1) {
        pairs.emplace_back(c.code, g.glyph_id);
        if (split) single.emplace_back(c.code, g.glyph_id);
      } else if (font.face) {
        if (const auto own = font.face->glyph_for_char(c.code); own && *own != g.glyph_id)
          pairs.emplace_back(c.code, *own);
      }
    }
    characters += k;
  }
  return out;
}

// A text object with a fresh id, `boundary`, and the paint of the run's
// render mode: fill and stroke colours, a stroke width of a twentieth of
// the size (`size_scale` takes the size to page millimetres), the alpha
// of the painting side and the clips in force.
TextObject painted_text_object(PageContext& ctx, const TextRun& run, const StBox& boundary, double size_scale) {
  TextObject object;
  GraphicProps& props = object.props;
  props.id = next_id(ctx.resource_registry);
  props.boundary = boundary;
  const std::uint8_t mode = run.mode;
  const bool fill = mode % 2 == 0;
  const bool stroke = mode == 1 || mode == 2 || mode == 5 || mode == 6;
  if (fill) props.fill_color = ColorFill(fill_color_value(ctx.gstate));
  if (stroke) {
    props.stroke_color = ColorFill(stroke_color_value(ctx.gstate));
    props.line_width = std::max(0.05 * run.size * size_scale, 0.05);
  }
  const GraphicsState& g = ctx.gstate;
  const double alpha = (mode == 1 || mode == 5 ? g.stroke_alpha : g.fill_alpha) * g.group_alpha;
  if (alpha < 0.999) props.alpha = alpha;
  props.clips = state_clip_list(g, ctx.base_ctm, boundary.x, boundary.y);
  object.fill = fill;
  object.stroke = stroke;
  return object;
}

bool emit_text_object(PageContext& ctx, const TextRun& run) {
  const PdfFontInfo& font = run.font;
  const PageAxes axes = page_axes(run.m, ctx.base_ctm, run.size);
  const CtMatrix& u = axes.u;
  if (std::fabs(u.b) > 0.01 || std::fabs(u.c) > 0.01) {
    warn_text_once(ctx, "旋转文本退化为矢量轮廓");
    return false;
  }
  // Upside down is turned by half a turn; one axis reversed is mirrored.
  if (u.a < 0 || u.d < 0) {
    warn_text_once(ctx, u.a < 0 && u.d < 0 ? "旋转文本退化为矢量轮廓" : "镜像文本退化为矢量轮廓");
    return false;
  }
  // Text scaled unevenly along its two axes (a text matrix of 18 0 0 21)
  // keeps its height as the size and its width ratio as a horizontal
  // scale, which draws the same glyphs and keeps the text.
  const bool even = std::fabs(u.d - u.a) / std::max(std::fabs(u.a), 1e-9) <= 0.01;
  const double s = axes.size * (even ? u.a : u.d);
  if (!valid_scaled_size(s) || !valid_scaled_size(axes.size * u.a)) return false;
  const double stretch = even ? 1.0 : u.a / u.d;
  if (!(stretch >= 0.01 && stretch <= 100)) {
    warn_text_once(ctx, "非均匀缩放文本退化为矢量轮廓");
    return false;
  }
  if (!font.font_id) return false;
  const OwnedFace* metrics = font.face ? font.face.get() : text_fallback_face(ctx, font);
  if (metrics == nullptr) {
    warn_text_once(ctx, "嵌入模式字体面缺失，退化为矢量轮廓");
    return false;
  }
  const std::optional<std::vector<StPos>> mapped = mapped_origins(ctx, run.origins);
  if (!mapped || mapped->empty()) return false;

  const double size_mm = s * axes.scale;
  const double upem = metrics->units_per_em();
  const double asc_mm = std::clamp(metrics->ascender() / upem, 0.6, 1.2) * size_mm;
  const double desc_mm = std::clamp(metrics->descender() / upem, -0.45, -0.05) * size_mm;
  // place_vertical moves the box of vertical text; the codes start from
  // its left edge as measured.
  StBox boundary = run_boundary(ctx, run, *mapped, axes.sign * u.a * axes.scale, asc_mm, desc_mm);
  const double xmin = boundary.x;

  RunText collected = collect_run_text(run);
  std::string& text = collected.text;
  if (font.substituted) {
    note_font_text(ctx.resource_registry, *font.font_id, text);
  } else {
    note_used_glyphs(ctx.resource_registry, *font.font_id, collected.pairs);
  }

  TextCode code;
  code.x = mapped->front().first - xmin;
  code.y = asc_mm;
  code.text = std::move(text);
  if (!font.substituted &&
      !glyphs_follow_text(ctx.resource_registry, font, collected.split ? collected.single : collected.pairs,
                          collected.plain_ok))
    code.glyphs = std::move(collected.glyph_list);
  // Written for two glyphs or more; the text codes are cut afterwards
  // where the stored program's own advances place the glyphs as well
  // (run_text_codes). Where they do not (a glyph the PDF gives no width
  // has no advance in a program wrapped from CFF or Type 1), a reader
  // stepping by them would stack the glyphs.
  if (mapped->size() > 1) code.delta_x = deltas(*mapped);
  if (run.vertical) place_vertical(code, boundary, *mapped, desc_mm);
  code.transforms = std::move(collected.transforms);

  TextObject object = painted_text_object(ctx, run, boundary, axes.sign * u.a * axes.scale);
  object.font = *font.font_id;
  object.size = size_mm;
  object.h_scale = h_scale_of(run.th * stretch);
  object.text_codes = run.vertical ? vertical_text_codes(std::move(code), *mapped, boundary)
                                   : run_text_codes(std::move(code), run, *mapped, xmin, size_mm,
                                                    object.h_scale.value_or(1));
  push_page_object(ctx, PageObject(std::move(object)));

  if (!font.substituted && font.face) patch_missing_glyphs(ctx, run);
  return true;
}

std::string font_base(std::string_view name) {
  while (!name.empty() && name.front() == '/') name.remove_prefix(1);
  return std::string(name);
}

std::uint64_t text_layer_font(PageContext& ctx, const PdfFontInfo& font) {
  return ctx.services.fonts->font_id_for_name(ctx.resource_registry, fmt::format("Type3-{}", font_base(font.font_name)));
}

// The ascent and descent of the text layer's lines, in ems: the fallback
// face's, else 0.8 and -0.2.
std::pair<double, double> text_layer_extent(const PageContext& ctx) {
  double asc = 0.8, desc = -0.2;
  if (const OwnedFace* fallback = ctx.resource_registry.fallback_face.get()) {
    asc = std::clamp(fallback->ascender() / fallback->units_per_em(), 0.6, 1.2);
    desc = std::clamp(fallback->descender() / fallback->units_per_em(), -0.45, -0.05);
  }
  return {asc, desc};
}

// The invisible text object of a layer: neither filled nor stroked.
void push_text_layer_object(PageContext& ctx, const TextRun& run, std::uint64_t font_id, double size_mm,
                            const StBox& boundary, std::optional<CtMatrix> ctm, TextCode code) {
  TextObject object;
  object.props.id = next_id(ctx.resource_registry);
  object.props.boundary = boundary;
  object.props.ctm = ctm;
  object.font = font_id;
  object.size = size_mm;
  object.fill = false;
  object.stroke = false;
  object.h_scale = h_scale_of(run.th);
  object.text_codes.push_back(std::move(code));
  push_page_object(ctx, PageObject(std::move(object)));
}

// The text layer of a turned (or upside-down) run: laid out along its own
// baseline as upright text is, and turned onto the page by the object's
// CTM, so that the text stays searchable and selectable where it is drawn.
void emit_turned_text_layer(PageContext& ctx, const TextRun& run, const PageAxes& axes) {
  const CtMatrix& u = axes.u;
  // The baseline's direction on the page and the text's downward one.
  const double k = std::hypot(u.a, u.b), kd = std::hypot(u.c, u.d);
  const double s = axes.size * k;
  if (!valid_scaled_size(s) || !(kd > 0) || !std::isfinite(kd)) return;
  const StPos e1{u.a / k, -u.b / k}, e2{u.c / kd, u.d / kd};
  const std::optional<std::vector<StPos>> mapped = mapped_origins(ctx, run.origins);
  if (!mapped || mapped->empty()) return;
  const auto [asc, desc] = text_layer_extent(ctx);
  const double size_mm = s * axes.scale;
  const StPos p0 = mapped->front();
  std::vector<double> along;
  along.reserve(mapped->size());
  double xmin = 0, xmax = 0;
  std::string text;
  for (std::size_t i = 0; i < mapped->size(); ++i) {
    const StPos& p = (*mapped)[i];
    const double t = (p.first - p0.first) * e1.first + (p.second - p0.second) * e1.second;
    along.push_back(t);
    const DecodedGlyph& g = run.glyphs[i];
    xmin = std::min(xmin, t);
    xmax = std::max(xmax, t + g.width / 1000 * axes.size * run.th * k * axes.scale);
    text.append(g.text && !g.text->empty() ? std::string_view(*g.text) : kReplacementText);
  }
  if (!std::isfinite(xmin) || !std::isfinite(xmax)) return;
  const std::uint64_t font_id = text_layer_font(ctx, run.font);
  note_font_text(ctx.resource_registry, font_id, text);

  // Object space: x along the baseline from xmin, y down from the ascent.
  const double w = std::max(xmax - xmin, 0.1), h = std::max((asc - desc) * size_mm, 0.1);
  const auto on_page = [&](double x, double y) {
    return StPos{p0.first + e1.first * (x + xmin) + e2.first * (y - asc * size_mm),
                 p0.second + e1.second * (x + xmin) + e2.second * (y - asc * size_mm)};
  };
  const StPos corners[] = {on_page(0, 0), on_page(w, 0), on_page(0, h), on_page(w, h)};
  BoxBounds bounds;
  for (const StPos& c : corners) bounds.add(c);
  const auto [bx0, by0, bx1, by1] = bounds;
  TextCode code;
  code.x = -xmin;
  code.y = asc * size_mm;
  code.text = std::move(text);
  if (along.size() > 1) {
    std::vector<double> steps;
    for (std::size_t i = 1; i < along.size(); ++i) steps.push_back(along[i] - along[i - 1]);
    code.delta_x = std::move(steps);
  }
  push_text_layer_object(ctx, run, font_id, size_mm, StBox{bx0, by0, std::max(bx1 - bx0, 0.1), std::max(by1 - by0, 0.1)},
                         CtMatrix{e1.first, e1.second, e2.first, e2.second, corners[0].first - bx0,
                                  corners[0].second - by0},
                         std::move(code));
}

void emit_text_layer(PageContext& ctx, const TextRun& run) {
  if (ctx.type3_depth > 0) return;  // part of a Type 3 glyph's picture
  const PdfFontInfo& font = run.font;
  if (std::ranges::none_of(run.glyphs, [](const DecodedGlyph& g) { return g.text.has_value(); })) return;
  const PageAxes axes = page_axes(run.m, ctx.base_ctm, run.size);
  const CtMatrix& u = axes.u;
  if (std::fabs(u.b) > 0.01 || std::fabs(u.c) > 0.01 || u.a <= 0 || u.d <= 0) {
    emit_turned_text_layer(ctx, run, axes);
    return;
  }
  const double s = axes.size * u.a;
  if (!valid_scaled_size(s)) return;
  const std::optional<std::vector<StPos>> mapped = mapped_origins(ctx, run.origins);
  if (!mapped || mapped->empty()) return;
  const std::uint64_t font_id = text_layer_font(ctx, font);

  const auto [asc, desc] = text_layer_extent(ctx);
  const double size_mm = s * axes.scale;
  double xmin = std::numeric_limits<double>::infinity();
  double xmax = -xmin;
  double ymin = std::numeric_limits<double>::infinity();
  std::string text;
  for (std::size_t i = 0; i < mapped->size(); ++i) {
    const StPos& p = (*mapped)[i];
    const DecodedGlyph& g = run.glyphs[i];
    xmin = std::min(xmin, p.first);
    ymin = std::min(ymin, p.second);
    xmax = std::max(xmax, p.first + g.width / 1000 * axes.size * run.th * axes.u.a * axes.scale);
    text.append(g.text && !g.text->empty() ? std::string_view(*g.text) : kReplacementText);
  }
  note_font_text(ctx.resource_registry, font_id, text);

  TextCode code;
  code.x = mapped->front().first - xmin;
  code.y = asc * size_mm;
  code.text = std::move(text);
  if (mapped->size() > 1) code.delta_x = deltas(*mapped);
  StBox boundary{xmin, ymin - asc * size_mm, std::max(xmax - xmin, 0.1), std::max((asc - desc) * size_mm, 0.1)};
  if (run.vertical) place_vertical(code, boundary, *mapped, desc * size_mm);

  push_text_layer_object(ctx, run, font_id, size_mm, boundary, std::nullopt, std::move(code));
}

// Shows one decoded run: as a text object, outlines, an invisible text
// layer or a clip, as the font and the render mode decide.
void show_text_run(PageContext& ctx, const TextRun& run, const pdf::Resources* resources) {
  const PdfFontInfo& font = run.font;
  const std::uint8_t mode = run.mode;
  // Invisible text is what a scanned page's recognised text is made of:
  // nothing is painted, but the text stays searchable and selectable.
  if (mode == 3) {
    emit_text_layer(ctx, run);
    return;
  }
  if (std::ranges::none_of(run.glyphs, [](const DecodedGlyph& g) { return g.has_glyph; })) {
    warn_text_once(ctx, fmt::format("字体 {} 字形全部缺失，已跳过该段文本", font.font_name));
    emit_text_layer(ctx, run);
    return;
  }
  // Clipping text shapes what is painted after it and reads as text there
  // (text extractors take it as they take invisible text): the clip, and
  // the invisible text layer to keep it searchable.
  if (mode == 7) {
    if (!warn_composite_cycle(ctx, font)) clip_text(ctx, run);
    emit_text_layer(ctx, run);
    return;
  }
  // Text that a Type 3 glyph shows is part of that glyph's picture, not
  // text of the page: drawn as outlines, with no text layer.
  const std::size_t first = text_sink(ctx).size();
  const bool pattern = mode % 2 == 0 && ctx.gstate.fill_pattern.has_value();
  const bool as_object = font.font_text_mode == FontTextMode::WithResource && ctx.type3_depth == 0 &&
                         emit_text_object(ctx, run);
  if (as_object && pattern) fill_text_with_pattern(ctx, run, resources, first, text_sink(ctx).size());
  if (!as_object) {
    draw_text_outlines(ctx, run);
    if (pattern) fill_text_with_pattern(ctx, run, resources, first, text_sink(ctx).size());
    paint_type3_procedures(ctx, run, resources);
    // Outlines carry no text: the invisible layer keeps it searchable
    // wherever the text is drawn so (turned, mirrored, scaled unevenly, in
    // a font drawn as outlines), as for Type 3 fonts.
    emit_text_layer(ctx, run);
  }
  if (mode >= 4 && !warn_composite_cycle(ctx, font)) clip_text(ctx, run);
}

// The text objects a run wrote from `first` on that lie wholly outside the
// page area are taken out again: no one sees them, and a search would find
// them. Text partly on the page stays. Then the font is reported when the
// text that stays holds U+FFFD.
void drop_text_off_page(PageContext& ctx, const PdfFontInfo& font, std::size_t first) {
  std::vector<PageObject>& sink = text_sink(ctx);
  if (first >= sink.size()) return;
  const double w = ctx.page_width, h = ctx.page_height;
  const auto off_page = [&](const PageObject& o) {
    const auto* text = std::get_if<TextObject>(&o.variant());
    if (text == nullptr || !text->props.boundary || !(w > 0) || !(h > 0)) return false;
    const StBox& b = *text->props.boundary;
    return b.x >= w || b.y >= h || b.x + b.w <= 0 || b.y + b.h <= 0;
  };
  sink.erase(std::remove_if(sink.begin() + static_cast<std::ptrdiff_t>(first), sink.end(), off_page), sink.end());
  for (std::size_t i = first; i < sink.size(); ++i) {
    if (const auto* text = std::get_if<TextObject>(&sink[i].variant())) {
      for (const TextCode& code : text->text_codes) warn_replaced_text(ctx, font, code.text);
    }
  }
}

// Takes the glyphs `drop` picks by their index out of a run, with their
// origins; the rest keep their order.
template <class Drop>
void remove_glyphs(std::vector<DecodedGlyph>& glyphs, std::vector<StPos>& origins, Drop drop) {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    if (drop(i)) continue;
    if (kept != i) {
      glyphs[kept] = std::move(glyphs[i]);
      origins[kept] = origins[i];
    }
    ++kept;
  }
  glyphs.resize(kept);
  origins.resize(kept);
}

// The glyphs of a horizontal run whose advance boxes (from the origin by
// the advance along the baseline, from a quarter of the size below it to
// the size above) lie wholly outside the page area are taken out, with
// their origins: no one sees them, as the text objects wholly outside are
// not written (drop_text_off_page), and a reader of the text finds only
// what the page shows, as pdftotext reads it (a string of 65,538 codes of
// which 63 fall on the page). Type 3 glyphs, whose pictures may lie far
// from their boxes, vertical runs and glyphs that add to the clip (whose
// area outside the page still clips what is drawn) stay.
void drop_glyphs_off_page(const PageContext& ctx, const CtMatrix& m, double size, double th,
                          std::vector<DecodedGlyph>& glyphs, std::vector<StPos>& origins) {
  const double w = ctx.page_width, h = ctx.page_height;
  if (!(w > 0) || !(h > 0)) return;
  const auto off_page = [&](std::size_t i) {
    const double advance = std::fabs(glyphs[i].width) / 1000 * size * th;
    BoxBounds b;
    for (const double u : {0.0, advance}) {
      for (const double v : {-0.25 * size, size}) {
        b.add(transform_point(ctx.base_ctm, origins[i].first + u * m.a + v * m.c,
                              origins[i].second + u * m.b + v * m.d));
      }
    }
    return !b.empty() && (b.x0 >= w || b.y0 >= h || b.x1 <= 0 || b.y1 <= 0);
  };
  remove_glyphs(glyphs, origins, off_page);
}

// The record to show an embedded font with once its glyph mapping has
// given glyph 0 for more than half of the codes it showed (a program whose
// every code maps to .notdef would put a page of empty boxes, or every
// letter on one spot): a copy that draws with a substitute resource, said
// once with a warning. Null while the font draws its own glyphs.
SharedFontInfo notdef_substitute(PageContext& ctx, const SharedFontInfo& font,
                                 std::span<const DecodedGlyph> glyphs) {
  if (!font->face || font->substituted || font->type3 || font->font_text_mode != FontTextMode::WithResource)
    return nullptr;
  ResourceRegistry& registry = ctx.resource_registry;
  if (const auto it = registry.notdef_substitutes.find(font.get()); it != registry.notdef_substitutes.end())
    return it->second;
  auto& [codes, zeros] = registry.notdef_tallies[font.get()];
  for (const DecodedGlyph& g : glyphs) {
    if (!g.text || g.text->empty() || is_single_space(g)) continue;
    ++codes;
    if (g.glyph_id == 0) ++zeros;
  }
  if (codes < kNotdefEvidenceCodes || 2 * zeros <= codes) return nullptr;
  auto copy = std::make_shared<PdfFontInfo>(*font);
  if (!copy->substitute_face) copy->substitute_face = registry.fallback_face;
  if (!copy->substitute_face) return nullptr;
  copy->face = nullptr;
  copy->stored_face = nullptr;
  copy->substituted = true;
  copy->font_id = ctx.services.fonts->font_id_for_name(registry, font->font_name);
  push_warning(ctx.report, WarningKind::FontOutlineFallback, ctx.page_number,
               fmt::format("字体 {} 的嵌入字形映射多数为空字形（glyph 0），已改用替代字体", font->font_name));
  registry.notdef_substitutes.emplace(font.get(), copy);
  return copy;
}

}  // namespace

pdf::Name font_reference_name(const pdf::PlainRef& ref) {
  return pdf::Name(fmt::format("\x01{} {} R", ref.id, ref.gen));
}

std::optional<pdf::PlainRef> font_reference_of_name(const pdf::Name& name) {
  const std::string_view text = name.text();
  if (!text.starts_with('\x01')) return std::nullopt;
  pdf::PlainRef ref;
  const char* const end = text.data() + text.size();
  const auto id = std::from_chars(text.data() + 1, end, ref.id);
  if (id.ec != std::errc{} || id.ptr == end || *id.ptr != ' ') return std::nullopt;
  const auto gen = std::from_chars(id.ptr + 1, end, ref.gen);
  if (gen.ec != std::errc{} || std::string_view(gen.ptr, end) != " R") return std::nullopt;
  return ref;
}

void select_font(PageContext& ctx, const pdf::Name& name, double size,
                 const pdf::Resources* resources) {
  ctx.gstate.text.font_name = name;
  ctx.gstate.text.font_size = size;
  const SharedFontInfo font = ctx.services.fonts->font_for_resource(ctx, name, resources);
  ctx.gstate.text.vertical = font && font->vertical && font->cid_keyed;
}

void render_text_run(PageContext& ctx, std::span<const std::uint8_t> bytes,
                     const pdf::Resources* resources) {
  const TextState& t = ctx.gstate.text;
  if (content_hidden(ctx) || !t.font_name || bytes.empty()) return;
  SharedFontInfo font = ctx.services.fonts->font_for_resource(ctx, *t.font_name, resources);
  if (!font || font->font_text_mode == FontTextMode::SkipText) return;
  std::vector<DecodedGlyph> glyphs = ctx.services.fonts->recover_glyph_unicode(*font, bytes);
  if (glyphs.empty()) return;
  if (SharedFontInfo substitute = notdef_substitute(ctx, font, glyphs)) {
    // The text and the widths stay; the glyphs are the substitute face's.
    font = std::move(substitute);
    for (DecodedGlyph& g : glyphs) {
      const std::optional<std::uint16_t> own =
          g.text && !g.text->empty() ? font->substitute_face->glyph_for_char(base::decode_utf8(*g.text, 0).code)
                                     : std::nullopt;
      g.glyph_id = own.value_or(0);
      g.has_glyph = g.has_glyph || own.has_value();
    }
  }

  const CtMatrix m = concat_matrix(ctx.text_matrix, ctx.gstate.ctm);
  const double th = t.horizontal_scaling / 100;
  std::vector<StPos> origins;
  origins.reserve(glyphs.size());
  // Word spacing goes with the single-byte code 32 alone, whatever that
  // code draws or means (a Type 3 font's code 32 may have no text at all,
  // and another code may mean a space): in a composite font only a one-byte
  // code 32 of its CMap, never a two-byte code whose text is a space (ISO
  // 32000-1 9.3.3; pdftoppm and MuPDF space so).
  const bool vertical = font->vertical && font->cid_keyed;
  double total = 0;
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    const DecodedGlyph& g = glyphs[i];
    if (vertical) {
      // The pen runs down the y axis, each glyph hanging from it by its
      // vertical origin: W2's for its CID, else DW2's height, centred by
      // half its width; Th narrows the glyphs only, neither that offset
      // nor the advance (as pdftoppm draws it).
      const VerticalMetrics v = g.vertical_metrics.value_or(
          VerticalMetrics{font->vertical_advance, g.width / 2, font->vertical_origin});
      const double x = -v.origin_x / 1000 * t.font_size;
      const double y = total - v.origin_y / 1000 * t.font_size + t.text_rise;
      origins.emplace_back(m.e + x * m.a + y * m.c, m.f + x * m.b + y * m.d);
      total += v.advance / 1000 * t.font_size + t.char_spacing + (g.word_space_code ? t.word_spacing : 0.0);
      continue;
    }
    origins.emplace_back(m.e + total * m.a + t.text_rise * m.c, m.f + total * m.b + t.text_rise * m.d);
    total += glyph_advance(ctx, g, g.word_space_code) * th;
  }
  // A code that a font without a program of its own leaves undefined has
  // neither glyph nor text: pdftoppm draws nothing there and pdftotext
  // reads nothing. Its advance stays in the origins of what follows; the
  // code itself leaves the run, which would otherwise write it as U+FFFD
  // and draw the substitute's box for that.
  if (!font->face && !font->type3)
    remove_glyphs(glyphs, origins, [&](std::size_t i) { return !glyphs[i].has_glyph && !glyphs[i].text; });
  if (vertical) {
    ctx.text_matrix.e += total * ctx.text_matrix.c;
    ctx.text_matrix.f += total * ctx.text_matrix.d;
  } else {
    ctx.text_matrix.e += total * ctx.text_matrix.a;
    ctx.text_matrix.f += total * ctx.text_matrix.b;
    if (!font->type3 && t.render_mode < 4) drop_glyphs_off_page(ctx, m, t.font_size, th, glyphs, origins);
  }

  if (glyphs.empty()) return;
  const std::uint8_t mode = t.render_mode;
  const TextRun run{*font, m, origins, glyphs, t.font_size, th, mode, vertical};
  const std::size_t first_object = text_sink(ctx).size();
  show_text_run(ctx, run, resources);
  drop_text_off_page(ctx, *font, first_object);
}

}  // namespace ofd::pdf2ofd
