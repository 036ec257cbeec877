#include "convert/ofd2pdf/surface/pdf_target.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <utility>

#include "base/overloaded.h"
#include "convert/ofd2pdf/limits.h"
#include "convert/ofd2pdf/writer/pdf_value.h"

namespace ofd::ofd2pdf {

namespace {

// Below this alpha a paint needs a transparency state.
constexpr float kOpaqueAlpha = 0.999f;
// The thinnest stroke written, in points: a width of 0 would mean the
// thinnest line the device can draw, which differs between devices.
constexpr double kMinLineWidth = 0.01;

float mean_stop_alpha(const std::vector<render::GradientStop>& stops) {
  if (stops.empty()) return 1;
  double sum = 0;
  for (const render::GradientStop& s : stops) sum += s.color.a;
  return static_cast<float>(sum / static_cast<double>(stops.size()));
}

}  // namespace

PdfTarget::PdfTarget(PdfResources& resources, double width_mm, double height_mm,
                     bool outline_text, std::string buffer)
    : resources_(resources),
      content_(std::move(buffer)),
      width_mm_(width_mm),
      height_mm_(height_mm),
      outline_text_(outline_text) {
  content_.clear();
  content_.reserve(1024);
}

void PdfTarget::number(double v) {
  reals_.append(content_, static_cast<float>(v));
  content_.push_back(' ');
}

void PdfTarget::point(double x, double y) {
  number(x * kPointsPerMm);
  number((height_mm_ - y) * kPointsPerMm);
}

void PdfTarget::name(std::string_view n) {
  append_pdf_name(content_, n);
  content_.push_back(' ');
}

void PdfTarget::op(std::string_view o) {
  content_ += o;
  content_.push_back('\n');
}

void PdfTarget::use(std::vector<std::string>& list, const std::string& n) {
  if (std::find(list.begin(), list.end(), n) == list.end()) list.push_back(n);
}

void PdfTarget::save_state() {
  ++depth_;
  op("q");
}

void PdfTarget::restore_state() {
  if (depth_ > 0) --depth_;
  op("Q");
}

bool PdfTarget::write_path(const render::PathGeometry& path) {
  namespace seg = render::seg;
  double cx = 0, cy = 0;  // the current point, in millimetres
  bool wrote = false;
  for (const render::PathSeg& s : path.segs) {
    std::visit(base::Overloaded{
                   [&](const seg::MoveTo& m) {
                     point(m.x, m.y);
                     op("m");
                     cx = m.x, cy = m.y;
                   },
                   [&](const seg::LineTo& l) {
                     point(l.x, l.y);
                     op("l");
                     cx = l.x, cy = l.y;
                   },
                   [&](const seg::QuadTo& q) {
                     // The cubic with the same curve: controls 2/3 of the
                     // way from each end point to the quadratic control.
                     point(cx + 2.0 / 3 * (q.x1 - cx), cy + 2.0 / 3 * (q.y1 - cy));
                     point(q.x + 2.0 / 3 * (q.x1 - q.x), q.y + 2.0 / 3 * (q.y1 - q.y));
                     point(q.x, q.y);
                     op("c");
                     cx = q.x, cy = q.y;
                   },
                   [&](const seg::CubicTo& c) {
                     point(c.x1, c.y1);
                     point(c.x2, c.y2);
                     point(c.x, c.y);
                     op("c");
                     cx = c.x, cy = c.y;
                   },
                   [&](const seg::Close&) { op("h"); },
               },
               s);
    wrote = true;
  }
  return wrote;
}

void PdfTarget::set_fill_alpha(float alpha) {
  if (alpha >= kOpaqueAlpha) return;
  // NaN counts as 0, like any alpha below 0.
  double a = std::isnan(alpha) ? 0.0 : std::max(static_cast<double>(alpha), 0.0);
  auto q = static_cast<std::uint32_t>(std::min(std::round(a * 255.0), 255.0));
  std::string n = resources_.alpha_state(q);
  use(ext_gstates_, n);
  name(n);
  op("gs");
}

void PdfTarget::select_paint(const render::Paint& paint, bool stroke) {
  auto pattern = [&](const std::string& p) {
    use(patterns_, p);
    name("Pattern");
    op(stroke ? "CS" : "cs");
    name(p);
    op(stroke ? "SCN" : "scn");
  };
  std::visit(base::Overloaded{
                 [&](const render::paint::Solid& s) {
                   set_fill_alpha(s.color.a);
                   number(s.color.r);
                   number(s.color.g);
                   number(s.color.b);
                   op(stroke ? "RG" : "rg");
                 },
                 [&](const render::paint::Linear& l) {
                   set_fill_alpha(mean_stop_alpha(l.stops));
                   pattern(resources_.gradient_pattern(paint, height_mm_));
                 },
                 [&](const render::paint::Radial& r) {
                   set_fill_alpha(mean_stop_alpha(r.stops));
                   pattern(resources_.gradient_pattern(paint, height_mm_));
                 },
                 [&](const render::paint::PatternRef&) {},
                 [&](const render::paint::Pattern& p) {
                   std::string n = resources_.tiling_pattern(p, height_mm_);
                   set_fill_alpha(p.alpha);
                   pattern(n);
                 },
             },
             paint);
}

void PdfTarget::clip_path(const render::PathGeometry& path) {
  if (!write_path(path)) return;
  op(path.even_odd ? "W*" : "W");
  op("n");
}

void PdfTarget::fill_path(const render::PathGeometry& path, const render::Paint& paint) {
  if (!write_path(path)) return;
  if (std::holds_alternative<render::paint::PatternRef>(paint)) {
    op("n");  // an unresolved pattern paints nothing
    return;
  }
  select_paint(paint, false);
  op(path.even_odd ? "f*" : "f");
}

void PdfTarget::stroke_path(const render::PathGeometry& path, const render::Paint& paint,
                            const render::StrokeStyle& style) {
  if (!write_path(path)) return;
  if (std::holds_alternative<render::paint::PatternRef>(paint)) {
    op("n");
    return;
  }
  std::string tiling;
  if (const auto* p = std::get_if<render::paint::Pattern>(&paint))
    tiling = resources_.tiling_pattern(*p, height_mm_);
  number(std::max(style.width * kPointsPerMm, kMinLineWidth));
  op("w");
  number(style.cap);
  op("J");
  number(style.join);
  op("j");
  number(style.miter_limit);
  op("M");
  content_.push_back('[');
  for (std::size_t i = 0; i < style.dash.size(); ++i) {
    if (i) content_.push_back(' ');
    append_pdf_real(content_, static_cast<float>(style.dash[i] * kPointsPerMm));
  }
  content_ += "] ";
  number(style.dash.empty() ? 0.0 : style.dash_offset * kPointsPerMm);
  op("d");
  select_paint(paint, true);
  op("S");
}

void PdfTarget::draw_image(const render::ImageData& image, const StBox& rect,
                           std::optional<std::span<const std::uint8_t>> source,
                           const std::optional<CtMatrix>& ctm) {
  std::string n = resources_.image_resource(image, source);
  use(xobjects_, n);
  const double k = kPointsPerMm;
  const double h = height_mm_;
  if (ctm && *ctm != CtMatrix{}) {
    const CtMatrix& m = *ctm;
    if (m.a > 0 && m.d > 0 && m.b == 0 && m.c == 0) {
      for (double v : {m.a * k, 0.0, 0.0, m.d * k, m.e * k, (h - m.f - m.d) * k}) number(v);
    } else {
      for (double v : {m.a * k, -m.b * k, -m.c * k, m.d * k, (m.e + m.c) * k, (h - m.f - m.d) * k})
        number(v);
    }
  } else {
    for (double v : {rect.w * k, 0.0, 0.0, rect.h * k, rect.x * k,
                     (h - rect.y - rect.h) * k})
      number(v);
  }
  op("cm");
  name(n);
  op("Do");
}

namespace {

// A number as a reader takes back the text written for it.
double read_back(const char* first, const char* last) {
  double v = 0;
  std::from_chars(first, last, v);
  return v;
}

}  // namespace

namespace {

// Half away from zero, as a 64-bit integer (the value within its range).
std::int64_t rounded(double v) { return static_cast<std::int64_t>(v < 0 ? v - 0.5 : v + 0.5); }

// The longest text of one glyph in a line's array: ">", a displacement,
// "<" and four hexadecimal digits.
constexpr std::size_t kGlyphTextRoom = 1 + kMaxPdfThousandthsText + 1 + 4;
// The longest "Tm" line: six numbers with their spaces and "Tm\n".
constexpr std::size_t kMatrixTextRoom = 6 * (kMaxPdfRealText + 1) + 3;
// The longest end of a piece: ">] TJ\n".
constexpr std::size_t kPieceEndRoom = 6;

}  // namespace

// The text of one run, written through a pointer into the target's
// scratch memory (grown as needed, never shrunk) and appended to the
// content once the run is done.
class PdfTarget::RunText {
 public:
  explicit RunText(std::string& scratch) : scratch_(scratch) {}

  // Room for n more characters; the text so far stays.
  char* room(std::size_t n) {
    if (scratch_.size() - used_ < n) scratch_.resize(std::max(2 * scratch_.size(), used_ + n));
    return scratch_.data() + used_;
  }
  void commit(const char* end) { used_ = static_cast<std::size_t>(end - scratch_.data()); }
  std::string_view text() const { return {scratch_.data(), used_}; }

  // A piece: the shows between one "Tm" or "Tf" and the next.
  void begin_piece() {
    piece_start_ = used_;
    array_ = false;
    hex_open_ = false;
  }
  // A glyph's code after its displacement (0: none), in thousandths of a
  // unit of the array.
  void glyph(std::int64_t step, std::uint16_t code, StepTexts& steps) {
    char* p = room(kGlyphTextRoom + 1);
    if (step != 0) {
      if (!array_) {
        // The first displacement makes the piece an array.
        char* start = scratch_.data() + piece_start_;
        std::memmove(start + 1, start, static_cast<std::size_t>(p - start));
        *start = '[';
        ++p;
        array_ = true;
      }
      if (hex_open_) {
        *p++ = '>';
        hex_open_ = false;
      }
      p = steps.write(p, step);
    }
    if (!hex_open_) {
      *p++ = '<';
      hex_open_ = true;
    }
    commit(write_hex_code(p, code));
  }
  void end_piece() {
    char* p = room(kPieceEndRoom);
    if (hex_open_) *p++ = '>';
    commit(array_ ? std::copy_n("] TJ\n", 5, p) : std::copy_n(" Tj\n", 4, p));
  }

 private:
  std::string& scratch_;
  std::size_t used_ = 0;
  std::size_t piece_start_ = 0;
  bool array_ = false;
  bool hex_open_ = false;
};

char* PdfTarget::StepTexts::write(char* out, std::int64_t step) {
  // A line of even spacing repeats one displacement, or two neighbours
  // where its rounding alternates.
  Slot* hit = nullptr;
  for (Slot& t : slots)
    if (t.size != 0 && t.value == step) hit = &t;
  if (!hit) {
    hit = &slots[older];
    older ^= 1;
    hit->value = step;
    hit->size = static_cast<std::uint8_t>(write_pdf_thousandths(hit->text, step) - hit->text);
  }
  return std::copy_n(hit->text, hit->size, out);
}

void PdfTarget::emit_text(const render::GlyphRun& run, float size) {
  const CtMatrix m = run.ctm.value_or(CtMatrix{});
  RunText out(run_text_);
  // The run's font size as written, and as a reader takes it back: the
  // displacements below are reckoned in it.
  char size_text[kMaxPdfRealText];
  const char* size_end = reals_.write(size_text, size);
  const double font_size = read_back(size_text, size_end);
  const double per_unit = font_size / 1000.0;  // text space of one unit of the array
  constexpr std::size_t kNoFont = static_cast<std::size_t>(-1);
  std::size_t font = kNoFont;
  const auto select_font = [&](std::size_t f) {
    font = f;
    const std::string& name = resources_.font_name(font);
    use(fonts_, name);
    char* p = out.room(3 * name.size() + 1 + kMaxPdfRealText + 4);
    p = write_pdf_name(p, name);
    *p++ = ' ';
    p = std::copy(static_cast<const char*>(size_text), size_end, p);
    out.commit(std::copy_n(" Tf\n", 4, p));
  };
  // The line being written: its glyph matrix and baseline, the origin its
  // "Tm" set and the matrix's first entry as read back, whether glyphs may
  // follow along it, and the reader's position along it after the glyphs
  // so far, in text space units (the origin at 0).
  bool line_open = false;
  bool line_extends = false;
  std::array<std::uint32_t, 4> line_bits{};
  std::uint32_t line_y_bits = 0;
  double line_x = 0;
  double line_a = 1;
  double reader_u = 0;
  char matrix_text[4 * (kMaxPdfRealText + 1)];
  std::size_t matrix_size = 0;
  double matrix_a = 1;  // its first number as read back
  for (std::size_t i = 0; i < run.glyphs.size(); ++i) {
    const render::PlacedGlyph& g = run.glyphs[i];
    // Glyph space is y up and the walk's object space y down, so the
    // glyph's up direction is the matrix's second column negated before
    // the page's y flip: (-c, d) in PDF space.
    const std::array<float, 4> matrix = {
        static_cast<float>(g.scale_x * m.a), static_cast<float>(-g.scale_x * m.b),
        static_cast<float>(-g.scale_y * m.c), static_cast<float>(g.scale_y * m.d)};
    const auto bits = std::bit_cast<std::array<std::uint32_t, 4>>(matrix);
    const double x = g.x * kPointsPerMm;
    const auto y = static_cast<float>((height_mm_ - g.y) * kPointsPerMm);
    // A glyph on the line's baseline with its matrix follows the glyph
    // before by a displacement in thousandths of the font size, rounded to
    // a thousandth and reckoned from where the reader stands, so that the
    // rounding never adds up along the line.
    std::int64_t step = 0;
    bool follows = false;
    if (line_extends && bits == line_bits && std::bit_cast<std::uint32_t>(y) == line_y_bits) {
      const double adjust = (reader_u - (x - line_x) / line_a) / per_unit;
      if (std::abs(adjust) <= kMaxTextAdjustment) {
        step = rounded(adjust * 1000.0);
        follows = true;
      }
    }
    const std::size_t f = run_fonts_[i];
    if (follows) {
      if (f != font) {
        out.end_piece();
        select_font(f);
        out.begin_piece();
      }
      reader_u -= static_cast<double>(step) / 1000.0 * per_unit;
    } else {
      if (line_open) out.end_piece();
      if (f != font) select_font(f);
      if (matrix_size == 0 || bits != line_bits) {
        char* p = matrix_text;
        for (float v : matrix) {
          p = reals_.write(p, v);
          *p++ = ' ';
        }
        matrix_size = static_cast<std::size_t>(p - matrix_text);
        matrix_a = read_back(matrix_text, p);  // the first number
      }
      char* p = std::copy_n(matrix_text, matrix_size, out.room(kMatrixTextRoom));
      char* x_text = p;
      p = reals_.write(p, static_cast<float>(x));
      line_x = read_back(x_text, p);
      *p++ = ' ';
      p = reals_.write(p, y);
      out.commit(std::copy_n(" Tm\n", 4, p));
      line_open = true;
      line_bits = bits;
      line_y_bits = std::bit_cast<std::uint32_t>(y);
      line_a = matrix_a;
      // Along a baseline the page's x axis carries (no rotation), in a
      // size the displacements can be reckoned in.
      line_extends = matrix[1] == 0 && std::isfinite(line_a) && line_a != 0 &&
                     std::isfinite(font_size) && font_size != 0;
      reader_u = 0;
      out.begin_piece();
    }
    out.glyph(step, static_cast<std::uint16_t>(g.glyph_id & 0xFFFF), step_texts_);
    reader_u += static_cast<double>(resources_.font_glyph_width(f, g.glyph_id)) * per_unit;
  }
  if (line_open) out.end_piece();
  content_.append(out.text());
}

bool PdfTarget::draw_glyph_run(const render::GlyphRun& run) {
  if (outline_text_) return false;
  if (run.glyphs.empty()) return true;
  bool usable_fonts = true;
  run_fonts_.clear();
  for (const render::PlacedGlyph& g : run.glyphs) {
    run_fonts_.push_back(resources_.font_index(g));
    if (resources_.font_cff_fallback(run_fonts_.back())) usable_fonts = false;
  }
  auto size = static_cast<float>(run.font_size * kPointsPerMm);
  const auto* solid = run.fill ? std::get_if<render::paint::Solid>(run.fill) : nullptr;
  if (solid && !run.stroke && usable_fonts) {
    set_fill_alpha(solid->color.a);
    number(solid->color.r);
    number(solid->color.g);
    number(solid->color.b);
    op("rg");
    op("BT");
    emit_text(run, size);
    op("ET");
    return true;
  }
  op("BT");
  number(3);
  op("Tr");
  emit_text(run, size);
  number(0);
  op("Tr");
  op("ET");
  return false;
}

PdfPageContent finish_page_content(PdfTarget&& target) {
  PdfPageContent out;
  out.content = std::move(target.content_);
  if (!out.content.empty() && out.content.back() == '\n') out.content.pop_back();
  out.fonts = std::move(target.fonts_);
  out.xobjects = std::move(target.xobjects_);
  out.ext_gstates = std::move(target.ext_gstates_);
  out.patterns = std::move(target.patterns_);
  out.width = static_cast<float>(target.width_mm_ * kPointsPerMm);
  out.height = static_cast<float>(target.height_mm_ * kPointsPerMm);
  return out;
}

std::string rename_content_resources(std::string_view content,
                                     const std::map<std::string, std::string, std::less<>>& renames) {
  // The content is this target's own: names, numbers, operators and
  // literal strings whose parentheses and backslashes are all escaped. A
  // string is skipped whole so that its bytes are never read as a name.
  auto delimiter = [](char c) {
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0' || c == '(' ||
           c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' ||
           c == '/' || c == '%';
  };
  std::string out;
  out.reserve(content.size() + content.size() / 16);
  std::size_t i = 0;
  const std::size_t n = content.size();
  while (i < n) {
    const std::size_t next = content.find_first_of("(/", i);
    if (next == std::string_view::npos) {
      out.append(content.substr(i));
      break;
    }
    out.append(content.substr(i, next - i));
    i = next;
    std::size_t j = i + 1;
    if (content[i] == '(') {
      for (int depth = 1; j < n && depth > 0; ++j) {
        if (content[j] == '\\') {
          ++j;
        } else if (content[j] == '(') {
          ++depth;
        } else if (content[j] == ')') {
          --depth;
        }
      }
      j = std::min(j, n);
      out.append(content.substr(i, j - i));
    } else {
      while (j < n && !delimiter(content[j])) ++j;
      if (auto it = renames.find(content.substr(i + 1, j - i - 1)); it != renames.end()) {
        out.push_back('/');
        out += it->second;
      } else {
        out.append(content.substr(i, j - i));
      }
    }
    i = j;
  }
  return out;
}

}  // namespace ofd::ofd2pdf
