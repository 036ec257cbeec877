// The layout walk over text codes: steps, document glyph ids, transforms,
// fallback mapping and narrowing.
#include "render/walk/text_layout.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <unicode/uchar.h>

#include "base/utf8.h"
#include "render/text/char_decompose.h"
#include "render/text/glyph_outline.h"
#include "render/walk/text_font.h"

namespace ofd::render {
namespace {

constexpr std::size_t kUnlimited = std::numeric_limits<std::size_t>::max();

// Whether a character would show ink in a font that has it: not a blank,
// a control, a format character or a lone surrogate.
bool char_shows_ink(std::uint32_t ch) {
  switch (u_charType(static_cast<UChar32>(ch))) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SPACE_SEPARATOR:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
    case U_SURROGATE:
      return false;
    default:
      return true;
  }
}

// One glyph of a code's run.
struct RunGlyph {
  std::uint16_t glyph = 0;
  SharedFont font;
  std::uint32_t ch = 0;
};

struct Run {
  std::vector<RunGlyph> glyphs;
  bool multi = false;
  bool compress = false;
  double ratio = 1;
  std::size_t capacity = kUnlimited;  // glyphs below this index step by DeltaX inside the run
  std::size_t spare = 0;              // DeltaX / DeltaY entries skipped after the run

  // Empty again, keeping the glyph list's storage: one Run serves every
  // character of a layout.
  void reset() {
    glyphs.clear();
    multi = compress = false;
    ratio = 1;
    capacity = kUnlimited;
    spare = 0;
  }
};

// Per-class statistics of the DeltaX values: ASCII codes and the others.
struct DeltaClass {
  double first = 0;
  double last = 0;
  bool seen = false;
  bool regular = true;
};

// A transform's geometry in the terms of the layout.
struct Transform {
  const CgTransform* t = nullptr;
  std::size_t pos = 0;    // code_position (saturated)
  std::size_t count = 1;  // count': CodeCount, or 1 when it is 0 or absent
  std::size_t g = 0;      // number of glyph ids

  bool covers(std::size_t i) const { return pos <= i && i - pos < count; }
  bool inside(std::size_t i) const { return pos < i && i - pos < count; }
  bool is_short() const { return g < count; }
  bool is_long() const { return g > count; }
};

std::vector<Transform> transforms_of(const TextCode& code) {
  std::vector<Transform> out;
  out.reserve(code.transforms.size());
  for (const CgTransform& t : code.transforms) {
    Transform x;
    x.t = &t;
    x.pos = t.code_position > kUnlimited / 2 ? kUnlimited / 2 : static_cast<std::size_t>(t.code_position);
    const std::uint64_t c = t.code_count.value_or(1);
    x.count = c == 0 ? 1 : (c > kUnlimited / 4 ? kUnlimited / 4 : static_cast<std::size_t>(c));
    x.g = t.glyphs.size();
    out.push_back(x);
  }
  return out;
}

std::u32string code_points(const std::string& text) {
  std::u32string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const base::DecodedChar d = base::decode_utf8(text, pos);
    out.push_back(d.code == base::kBadSequence ? base::kReplacementChar : d.code);
    pos += d.size;
  }
  return out;
}

bool positive_finite(double v) { return std::isfinite(v) && v > 0; }

class CodeLayout {
 public:
  CodeLayout(const RenderContext& ctx, const TextLayoutInput& in, bool substitute, bool embedded,
             std::vector<PlacedGlyph>& out, Run& scratch)
      : ctx_(ctx), in_(in), substitute_(substitute), embedded_(embedded), out_(out), run_(scratch) {}

  void run(const TextCode& code) {
    codes_ = code_points(code.text);
    transforms_ = transforms_of(code);
    dx_ = code.delta_x && !code.delta_x->empty() ? &*code.delta_x : nullptr;
    dy_ = code.delta_y && !code.delta_y->empty() ? &*code.delta_y : nullptr;
    vertical_only_ = dy_ && !dx_;
    pen_x_ = code.x;
    pen_y_ = code.y;
    collect_delta_classes();
    // Mostly one glyph per character.
    if (out_.capacity() - out_.size() < codes_.size())
      out_.reserve(std::max(out_.size() + codes_.size(), 2 * out_.capacity()));
    for (std::size_t i = 0; i < codes_.size(); ++i) {
      step_before(i);
      run_.reset();
      if (run_for(code, i, run_) && !run_.glyphs.empty()) place(run_, codes_[i]);
    }
  }

 private:
  DeltaClass& class_of(std::uint32_t ch) { return ch < kDeltaClassBound ? ascii_ : other_; }

  void collect_delta_classes() {
    ascii_ = other_ = DeltaClass{};
    if (!dx_) return;
    const std::size_t n = std::min(codes_.size(), dx_->size());
    for (std::size_t j = 0; j < n; ++j) {
      const double v = (*dx_)[j];
      if (!positive_finite(v)) continue;
      DeltaClass& c = class_of(codes_[j]);
      if (!c.seen) c.first = v;
      else if (std::fabs(v - c.first) > kDeltaRegularity * c.first) c.regular = false;
      c.last = v;
      c.seen = true;
    }
  }

  double next_dx() { return (*dx_)[std::min(l_++, dx_->size() - 1)]; }
  double next_dy() { return (*dy_)[std::min(k_++, dy_->size() - 1)]; }

  // The DeltaX value at the cursor when it is a usable room.
  std::optional<double> room_at_cursor() const {
    if (!dx_ || l_ >= dx_->size() || !positive_finite((*dx_)[l_])) return std::nullopt;
    return (*dx_)[l_];
  }

  double plain_width(const RunGlyph& g) const {
    return glyph_advance(*g.font, g.glyph) * in_.size / g.font->units_per_em;
  }
  double natural_advance(const LoadedFont& font, std::uint16_t glyph) const {
    return glyph_advance(font, glyph) * in_.size / font.units_per_em * in_.h_scale;
  }

  void step_before(std::size_t i) {
    if (i == 0) return;
    const bool in_short = std::ranges::any_of(transforms_, [&](const Transform& t) { return t.is_short() && t.inside(i); });
    if (in_short) {
      if (!vertical_only_ && prev_font_) acc_ += natural_advance(*prev_font_, prev_glyph_);
      return;
    }
    if (std::ranges::any_of(transforms_, [&](const Transform& t) { return t.is_long() && t.inside(i); })) return;
    if (dx_)
      pen_x_ += next_dx();
    else if (!vertical_only_ && prev_font_)
      pen_x_ += natural_advance(*prev_font_, prev_glyph_);
    acc_ = 0;
    if (dy_) pen_y_ += next_dy();
  }

  bool candidate_passes(std::uint32_t glyph, std::uint32_t ch) const {
    const SharedFont& chosen = in_.chosen;
    return glyph < chosen->face.glyph_count() &&
           (embedded_ || glyph_matches_char(*chosen, glyph, ch));
  }

  // Adds the glyph some font has for `ch`; false when none has one.
  bool add_mapped(Run& run, std::uint32_t ch) const {
    auto g = glyph_with_fallback(in_.chosen, ctx_, ch);
    if (g) run.glyphs.push_back({g->glyph, std::move(g->font), ch});
    return g.has_value();
  }

  // add_mapped for the document's character `ch`, which is noted as
  // uncovered when no font shows it.
  void add_mapped_or_note(Run& run, std::uint32_t ch) const {
    if (!add_mapped(run, ch)) note_uncovered(ch);
  }

  void note_uncovered(std::uint32_t ch) const {
    if (ctx_.uncovered_chars && char_shows_ink(ch)) ctx_.uncovered_chars->insert(ch);
  }

  // Fills `run` (empty on entry) with the glyphs of character i; false when
  // the character shows nothing of its own.
  bool run_for(const TextCode& code, std::size_t i, Run& run) {
    const std::uint32_t c = codes_[i];
    const auto t = std::ranges::find_if(transforms_, [&](const Transform& x) { return x.covers(i); });
    if (t == transforms_.end()) {
      run_alone(code, i, run);
      return true;
    }
    if (t->g == 0) return false;
    if (t->g != t->count && i != t->pos) return false;
    const auto glyph_id = [&](std::size_t j) { return static_cast<std::uint32_t>(t->t->glyphs[j]); };
    // The cluster: the covered codes, cut at the end of the text.
    const std::size_t cluster_end = std::min(codes_.size(), t->pos + t->count);
    const auto cluster_char = [&](std::size_t j) {
      return t->pos + j < cluster_end ? codes_[t->pos + j] : c;
    };

    std::vector<std::pair<std::uint32_t, std::uint32_t>> candidates;  // (glyph id, character)
    if (t->g == t->count)
      candidates.emplace_back(glyph_id(i - t->pos), c);
    else if (t->is_long())
      for (std::size_t j = 0; j < t->g; ++j) candidates.emplace_back(glyph_id(j), cluster_char(j));
    else
      candidates.emplace_back(glyph_id(0), c);
    if (!substitute_ &&
        std::ranges::all_of(candidates, [&](const auto& cand) { return candidate_passes(cand.first, cand.second); })) {
      for (const auto& [glyph, ch] : candidates)
        run.glyphs.push_back({static_cast<std::uint16_t>(glyph), in_.chosen, ch});
      return true;
    }

    // Mapped by character instead.
    if (t->g == t->count) {
      add_mapped_or_note(run, c);
    } else {
      for (std::size_t p = t->pos; p < cluster_end; ++p) {
        if (t->is_long()) {
          // The parts of a character that decomposes; noted when none shows.
          bool any = false;
          for (char32_t d : decompose_for_fallback(codes_[p])) any = add_mapped(run, d) || any;
          if (!any) note_uncovered(codes_[p]);
        } else {
          add_mapped_or_note(run, codes_[p]);
        }
      }
    }
    if (run.glyphs.empty()) return false;
    if (t->g != t->count) {
      run.multi = true;
      run.spare = t->g > run.glyphs.size() ? t->g - run.glyphs.size() : 0;
    }
    if (t->is_short()) {
      run.capacity = t->g;
      if (const auto room = room_at_cursor()) {
        double units = 0;
        for (const RunGlyph& g : run.glyphs) units += glyph_advance(*g.font, g.glyph);
        // The room is measured on the page, where HScale has widened or
        // narrowed the glyphs already.
        const double total = units * in_.size / run.glyphs.front().font->units_per_em * in_.h_scale;
        if (total > 0 && kFitThreshold * total > *room) {
          run.compress = true;
          run.ratio = *room / total;
        }
      }
    }
    return true;
  }

  void run_alone(const TextCode& code, std::size_t i, Run& run) const {
    const std::uint32_t c = codes_[i];
    if (!substitute_ && code.glyphs && i < code.glyphs->size()) {
      const auto g = static_cast<std::uint32_t>((*code.glyphs)[i]);
      if (candidate_passes(g, c)) {
        run.glyphs.push_back({static_cast<std::uint16_t>(g), in_.chosen, c});
        return;
      }
    }
    add_mapped_or_note(run, c);
  }

  double scale_x_for(const Run& run, const RunGlyph& g, std::uint32_t c) {
    if (run.compress) return run.ratio * in_.h_scale;
    if (run.multi) return in_.h_scale;
    std::optional<double> room = room_at_cursor();
    if (!room && !embedded_) {
      const DeltaClass& cls = class_of(c);
      if (cls.seen && cls.regular) room = cls.last;
    }
    // The glyph as HScale draws it against its room: text condensed by
    // HScale whose DeltaX steps by the condensed advances fits as it is.
    const double w = plain_width(g) * in_.h_scale;
    if (room && w > 0 && *room < kSqueezeThreshold * w) return std::max(*room / w, kSmallestSqueeze) * in_.h_scale;
    return in_.h_scale;
  }

  // Consumes the run's fonts: each moves into its placed glyph, which keeps
  // it alive for the rest of the layout.
  void place(Run& run, std::uint32_t c) {
    if (run.glyphs.size() != 1) run.multi = true;
    const double base = pen_x_ + acc_;
    double sum = 0;
    const LoadedFont* before_font = nullptr;
    for (std::size_t j = 0; j < run.glyphs.size(); ++j) {
      RunGlyph& g = run.glyphs[j];
      if (j > 0) {
        const RunGlyph& before = run.glyphs[j - 1];
        if (j < run.capacity) {
          if (dx_)
            sum += next_dx();
          else if (!vertical_only_)
            sum += natural_advance(*before_font, before.glyph);
          if (dy_) pen_y_ += next_dy();
        } else if (!vertical_only_) {
          sum += natural_advance(*before_font, before.glyph) * (run.compress ? run.ratio : 1.0);
        }
      }
      PlacedGlyph p;
      p.scale_x = scale_x_for(run, g, c);
      p.scale_y = in_.v_scale;
      const double x = base + sum, y = pen_y_;
      if (in_.ctm) {
        const CtMatrix& m = *in_.ctm;
        p.x = in_.origin.first + m.a * x + m.c * y + m.e;
        p.y = in_.origin.second + m.b * x + m.d * y + m.f;
      } else {
        p.x = in_.origin.first + x;
        p.y = in_.origin.second + y;
      }
      p.own_font = embedded_ && g.font == in_.chosen;
      before_font = g.font.get();
      p.font = std::move(g.font);
      p.glyph_id = g.glyph;
      p.ch = g.ch;
      out_.push_back(std::move(p));
    }
    for (std::size_t s = 0; s < run.spare; ++s) {
      if (dx_) ++l_;
      if (dy_) ++k_;
    }
    prev_font_ = before_font;
    prev_glyph_ = run.glyphs.back().glyph;
  }

  const RenderContext& ctx_;
  const TextLayoutInput& in_;
  const bool substitute_;
  const bool embedded_;
  std::vector<PlacedGlyph>& out_;
  Run& run_;

  std::u32string codes_;
  std::vector<Transform> transforms_;
  const std::vector<double>* dx_ = nullptr;  // null when absent or empty
  const std::vector<double>* dy_ = nullptr;
  bool vertical_only_ = false;
  double pen_x_ = 0, pen_y_ = 0, acc_ = 0;
  std::size_t l_ = 0, k_ = 0;
  // The font of the last glyph placed, kept alive by that glyph in out_.
  const LoadedFont* prev_font_ = nullptr;
  std::uint16_t prev_glyph_ = 0;
  DeltaClass ascii_, other_;
};

}  // namespace

bool is_embedded_text_font(const RenderContext& ctx, std::uint64_t font_id) {
  if (!ctx.font_files.contains(font_id)) return false;
  const SharedFont font = resolve_text_font(ctx, font_id);
  return font && !is_loaded_font(ctx, font);
}

std::vector<PlacedGlyph> layout_text_codes(const RenderContext& ctx, const std::vector<TextCode>& codes,
                                           const TextLayoutInput& input) {
  std::vector<PlacedGlyph> out;
  const bool substitute = !input.chosen || is_loaded_font(ctx, input.chosen);
  const bool embedded = is_embedded_text_font(ctx, input.font_id);
  Run scratch;
  for (const TextCode& code : codes) {
    CodeLayout layout(ctx, input, substitute, embedded, out, scratch);
    layout.run(code);
  }
  return out;
}

}  // namespace ofd::render
