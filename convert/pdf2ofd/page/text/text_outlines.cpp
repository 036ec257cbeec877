/*
 * Builds vector paths from a shown string's glyphs and sends them to the page or to the text clip.
 * glyph_outline_path does the shared work: it picks a face or the Type 3 outlines and places each
 * glyph through glyph_matrix in the space its caller names. Drawing and patching pass
 * ctx.base_ctm, while clipping passes the identity. Clip outlines gather in ctx.pending_text_clip
 * over several clip_text calls until finish_text_clip hands them on.
 */
#include "convert/pdf2ofd/page/text/text_outlines.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "base/utf8.h"
#include "convert/pdf2ofd/page/paint/path_paint.h"
#include "convert/pdf2ofd/page/state/clip.h"
#include "convert/pdf2ofd/page/state/page_geometry.h"

namespace ofd::pdf2ofd {
namespace {

// The matrix of a glyph whose origin maps to `p`: font units scaled by
// the size (and Th along x), then the text direction of M x base.
CtMatrix glyph_matrix(const CtMatrix& m, const CtMatrix& base, double sh, double sv, StPos p) {
  // The translation of this product is dropped: `p` already holds the glyph's mapped origin, so
  // keeping both would move the glyph twice.
  const CtMatrix r = concat_matrix(m, base);
  return CtMatrix{sh * r.a, sh * r.b, sv * r.c, sv * r.d, p.first, p.second};
}

// Sequences that do not decode become the replacement character instead of vanishing, so they
// still count when a glyph's advance is shared out among its characters.
std::u32string characters_of(const std::string& text) {
  std::u32string out;
  for (std::size_t pos = 0; pos < text.size();) {
    const base::DecodedChar d = base::decode_utf8(text, pos);
    out.push_back(d.code == base::kBadSequence ? base::kReplacementChar : d.code);
    pos += d.size;
  }
  return out;
}

void emit_outline_object(PageContext& ctx, const TextRun& run, std::vector<PathCmd> path) {
  // Even modes fill. Modes 3 and 7 neither fill nor stroke, and show_text_run returns before
  // drawing for both.
  const bool fill = run.mode % 2 == 0;
  const bool stroke = run.mode == 1 || run.mode == 2 || run.mode == 5 || run.mode == 6;
  std::optional<StrokeParams> sp;
  if (stroke) {
    StrokeParams p;
    // At size 12 with m.a = 1 the width is 12 x 0.3528 x 0.05, about 0.21 mm; size 2 would give
    // 0.035 and is raised to 0.05.
    p.line_width = std::max(run.size * std::fabs(run.m.a) * kMmPerPoint * 0.05, 0.05);
    p.miter_limit = ctx.gstate.miter_limit;
    p.line_cap = ctx.gstate.line_cap;
    p.line_join = ctx.gstate.line_join;
    sp = p;
  }
  const std::uint64_t id = next_id(ctx.resource_registry);
  if (std::optional<PathObject> object =
          emit_path_core(id, std::move(path), ctx.base_ctm, ctx.gstate, fill, stroke, sp, false))
    push_page_object(ctx, PageObject(std::move(*object)));
}

}  // namespace

// The pointer is borrowed from the font or the registry, which keep ownership.
const OwnedFace* text_fallback_face(const PageContext& ctx, const PdfFontInfo& font) {
  if (font.substitute_face) return font.substitute_face.get();
  return ctx.resource_registry.fallback_face.get();
}

// Type 3 fonts ignore `use_fallback`. For the others it forces the fallback face even where the
// font has its own.
std::optional<std::vector<PathCmd>> glyph_outline_path(PageContext& ctx, const TextRun& run,
                                                       const CtMatrix& base, bool use_fallback) {
  const PdfFontInfo& font = run.font;
  std::vector<PathCmd> path;
  if (font.type3) {
    const Type3Glyphs& t3 = *font.type3;
    const CtMatrix font_matrix = t3.placed_matrix();
    for (std::size_t i = 0; i < run.glyphs.size() && i < run.origins.size(); ++i) {
      // A code without a procedure has glyph id 0 too: it draws nothing.
      const std::uint16_t g = run.glyphs[i].glyph_id;
      if (!run.glyphs[i].has_glyph || g >= t3.outlines.size()) continue;
      const StPos p = transform_point(base, run.origins[i].first, run.origins[i].second);
      // No division by units per em here, unlike the face branch below: the font matrix already
      // takes glyph units to text space.
      const CtMatrix gm = concat_matrix(font_matrix, glyph_matrix(run.m, base, run.size * run.th, run.size, p));
      for (const PathCmd& c : t3.outlines[g]) path.push_back(transform_path_command(c, gm));
    }
  } else {
    const OwnedFace* fallback = text_fallback_face(ctx, font);
    const OwnedFace* source = nullptr;
    if (fallback != nullptr) {
      source = use_fallback || !font.face ? fallback : font.face.get();
    } else if (use_fallback) {
      // A patch is optional, so without a fallback face it gives up with no warning.
      return std::nullopt;
    } else if (!font.face) {
      warn_text_once(ctx, fmt::format("字体 {} 无嵌入数据且没有可用的回退字体（字体索引或 OFD_FALLBACK_FONT），"
                                       "文本被跳过",
                                       font.font_name));
      return std::nullopt;
    } else {
      source = font.face.get();
    }
    // Glyph ids count only in the face they were decoded for, so a patch must look characters up
    // again. A substitute face is indexed by id only when substitute_own_codes is set.
    const bool by_unicode = use_fallback || (!font.face && !font.substitute_own_codes);
    const double upem = source->units_per_em();
    const double sh = run.size * run.th / upem;
    const double sv = run.size / upem;
    for (std::size_t i = 0; i < run.glyphs.size() && i < run.origins.size(); ++i) {
      const DecodedGlyph& g = run.glyphs[i];
      const StPos o = run.origins[i];
      if (!by_unicode) {
        if (g.glyph_id == 0) continue;
        const StPos p = transform_point(base, o.first, o.second);
        source->append_glyph_outline(g.glyph_id, glyph_matrix(run.m, base, sh, sv, p), path);
        continue;
      }
      if (!g.text) continue;
      const std::u32string chars = characters_of(*g.text);
      const std::size_t k = chars.size();
      // Two characters on a glyph of width 1000 at size 12 and Th 1 get a step of 6, so they are
      // drawn at shifts 0 and 6.
      const double step = k >= 2 ? g.width / 1000 * run.size * run.th / static_cast<double>(k) : 0;
      for (std::size_t j = 0; j < k; ++j) {
        const std::optional<std::uint16_t> glyph = source->glyph_for_char(chars[j]);
        // A character the face lacks is skipped but keeps its slot, since the shift comes from
        // `j`.
        if (!glyph || *glyph == 0) continue;
        const double shift = static_cast<double>(j) * step;
        // The shift is in text units, so it goes through M's x axis before `base` maps the point.
        const StPos p = transform_point(base, o.first + shift * run.m.a, o.second + shift * run.m.b);
        source->append_glyph_outline(*glyph, glyph_matrix(run.m, base, sh, sv, p), path);
      }
    }
  }
  // One non-finite coordinate discards the whole run's path, not just its glyph.
  if (path.empty() || path_has_non_finite(path)) return std::nullopt;
  return path;
}

void draw_text_outlines(PageContext& ctx, const TextRun& run) {
  // Type 3 glyphs whose procedures are run as content are drawn there.
  const Type3Glyphs* t3 = run.font.type3.get();
  if (t3 != nullptr && !t3->procedures.empty()) {
    std::vector<StPos> origins;
    std::vector<DecodedGlyph> glyphs;
    for (std::size_t i = 0; i < run.glyphs.size() && i < run.origins.size(); ++i) {
      const std::uint16_t g = run.glyphs[i].glyph_id;
      // Glyphs with a procedure are left to paint_type3_procedures, which show_text_run calls
      // next; drawing them here too would paint them twice.
      if (g < t3->procedures.size() && t3->procedures[g]) continue;
      origins.push_back(run.origins[i]);
      glyphs.push_back(run.glyphs[i]);
    }
    // Equal sizes mean no glyph was set aside, and the whole run is drawn below.
    if (glyphs.size() < run.glyphs.size()) {
      if (glyphs.empty()) return;
      // `rest` only views the local vectors, so it must not outlive this block.
      const TextRun rest{run.font, run.m, origins, glyphs, run.size, run.th, run.mode};
      if (std::optional<std::vector<PathCmd>> path = glyph_outline_path(ctx, rest, ctx.base_ctm, false))
        emit_outline_object(ctx, run, std::move(*path));
      return;
    }
  }
  std::optional<std::vector<PathCmd>> path = glyph_outline_path(ctx, run, ctx.base_ctm, false);
  if (path) emit_outline_object(ctx, run, std::move(*path));
}

void clip_text(PageContext& ctx, const TextRun& run) {
  std::optional<std::vector<PathCmd>> path = glyph_outline_path(ctx, run, CtMatrix{}, false);
  if (!path) return;
  // Created only once a run has outlines, so a text object without any leaves no clip pending.
  if (!ctx.pending_text_clip) ctx.pending_text_clip.emplace();
  auto& pending = *ctx.pending_text_clip;
  // More than the limit can never join the clip list; keeping more would
  // only grow without bound (push_clip refuses it with its warning).
  if (pending.size() > kMaxGlyphClipCommands) return;
  // The limit is tested before appending, so the list can pass it by one run; that excess is what
  // makes push_clip refuse it.
  pending.insert(pending.end(), path->begin(), path->end());
}

void finish_text_clip(PageContext& ctx) {
  if (!ctx.pending_text_clip) return;
  std::vector<PathCmd> path = std::move(*ctx.pending_text_clip);
  // Moving the vector out leaves the optional engaged, so without the reset the next text object
  // would not start clean.
  ctx.pending_text_clip.reset();
  if (!path.empty()) push_clip(ctx, std::move(path), true);
}

// True tells the caller to leave out clip_text for this run.
bool warn_composite_cycle(PageContext& ctx, const PdfFontInfo& font) {
  if (!font.composite_cycle) return false;
  warn_text_once(ctx, fmt::format("字体 {} 含复合字形环，文本裁剪已忽略", font.font_name));
  return true;
}

void patch_missing_glyphs(PageContext& ctx, const TextRun& run) {
  if (!run.font.face) return;
  const std::uint16_t count = run.font.face->glyph_count();
  const auto needs_patch = [&](const DecodedGlyph& g) {
    // The has_glyph test also catches ids that lie within the face but were marked as not present.
    return (g.glyph_id == 0 || g.glyph_id >= count || !g.has_glyph) && g.text && !g.text->empty() &&
           *g.text != "\xEF\xBF\xBD";
  };
  const std::size_t n = std::min(run.glyphs.size(), run.origins.size());
  for (std::size_t i = 0; i < n;) {
    if (!needs_patch(run.glyphs[i])) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < n && needs_patch(run.glyphs[end])) ++end;
    // With ids 5, 0, 0, 7, all with text, the group is [1, 3) and the scan resumes at 3. `end`
    // always passes `i`, because glyph `i` itself needs the patch.
    TextRun group{run.font, run.m, run.origins.subspan(i, end - i), run.glyphs.subspan(i, end - i),
                  run.size, run.th, run.mode};
    if (std::optional<std::vector<PathCmd>> path = glyph_outline_path(ctx, group, ctx.base_ctm, true)) {
      emit_outline_object(ctx, run, std::move(*path));
      // The font is recorded only after a patch has outlines, so a failed one does not use up its
      // single report.
      if (ctx.resource_registry.patched_fonts.insert(run.font.font_name).second)
        push_warning(ctx.report, WarningKind::FontOutlineFallback, ctx.page_number,
                     fmt::format("字体 {} 缺少部分字形，已用回退字体的矢量轮廓补绘", run.font.font_name));
    }
    i = end;
  }
}

}  // namespace ofd::pdf2ofd
