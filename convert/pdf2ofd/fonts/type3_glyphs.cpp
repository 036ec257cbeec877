#include "convert/pdf2ofd/fonts/type3_glyphs.h"

#include <algorithm>
#include <string>
#include <variant>

#include "convert/pdf2ofd/limits.h"
#include "convert/pdf2ofd/page/interpret/ext_gstate.h"
#include "convert/pdf2ofd/page/paint/path_builder.h"
#include "convert/pdf2ofd/page/state/page_geometry.h"
#include "pdf/core/lexer.h"
#include "pdf/object/content_parse.h"
#include "pdf/object/typed_stream.h"
#include "pdf/object/xobject.h"

namespace ofd::pdf2ofd {
namespace {

// The unit square's part [u0, u1] x [v0, v1] through `m`, as a closed
// subpath.
void append_unit_rect(std::vector<PathCmd>& out, const CtMatrix& m, double u0, double v0, double u1,
                      double v1) {
  const StPos a = transform_point(m, u0, v0), b = transform_point(m, u1, v0),
              c = transform_point(m, u1, v1), d = transform_point(m, u0, v1);
  out.push_back(path_cmd::MoveTo{a.first, a.second});
  out.push_back(path_cmd::LineTo{b.first, b.second});
  out.push_back(path_cmd::LineTo{c.first, c.second});
  out.push_back(path_cmd::LineTo{d.first, d.second});
  out.push_back(path_cmd::Close{});
}

// One rectangle of painted mask pixels: columns x0..x1, rows y0..y1 (from
// the top), ends excluded.
struct MaskRect {
  std::uint32_t x0 = 0, x1 = 0, y0 = 0, y1 = 0;
};

// The rectangles of the painted pixels of a mask of one bit a pixel, rows
// padded to whole bytes: each row's runs, a run that continues the same run
// of the row above merged with it. None past kMaxType3MaskRects.
std::optional<std::vector<MaskRect>> mask_rects(std::span<const std::uint8_t> bits, std::uint32_t w,
                                                std::uint32_t h, bool painted_bit) {
  const std::size_t stride = (std::size_t{w} + 7) / 8;
  const auto painted = [&](std::uint32_t x, std::uint32_t y) {
    const std::size_t byte = std::size_t{y} * stride + x / 8;
    const bool bit = byte < bits.size() && ((bits[byte] >> (7 - x % 8)) & 1) != 0;
    return bit == painted_bit;
  };
  std::vector<MaskRect> done, open, next;
  for (std::uint32_t y = 0; y < h; ++y) {
    next.clear();
    std::size_t above = 0;  // open rects are in column order
    for (std::uint32_t x = 0; x < w;) {
      if (!painted(x, y)) {
        ++x;
        continue;
      }
      const std::uint32_t x0 = x;
      while (x < w && painted(x, y)) ++x;
      while (above < open.size() && open[above].x0 < x0) done.push_back(open[above++]);
      if (above < open.size() && open[above].x0 == x0 && open[above].x1 == x) {
        next.push_back(open[above++]);
      } else {
        next.push_back(MaskRect{x0, x, y, 0});
      }
    }
    while (above < open.size()) done.push_back(open[above++]);
    for (MaskRect& r : next) r.y1 = y + 1;
    std::swap(open, next);
    if (done.size() + open.size() > kMaxType3MaskRects) return std::nullopt;
  }
  done.insert(done.end(), open.begin(), open.end());
  return done;
}

// What an image mask painted through `m` (its unit square, rows from the
// top) adds to a glyph's outline: its painted pixels as rectangles. The
// whole square, a bound of what it paints, when it is too large or too
// fragmented (the limits above) or is coded in a form the glyph does not
// decode here (CCITT, JBIG2, DCT, JPX: pictures rather than glyphs);
// nothing when its data does not decode, as nothing of it is drawn then.
void append_mask_outline(std::vector<PathCmd>& out, const pdf::ImageXObject& image,
                         pdf::ObjectResolver& resolver, const CtMatrix& m) {
  const pdf::ImageDict& info = image.info;
  const std::uint32_t w = info.width, h = info.height;
  if (w == 0 || h == 0) return;
  const auto whole_square = [&] { append_unit_rect(out, m, 0, 0, 1, 1); };
  if (std::uint64_t{w} * h > kMaxType3MaskPixels || info.bits_per_component.value_or(1) != 1)
    return whole_square();
  auto raw = pdf::raw_image_data(image, resolver);
  if (!raw) return;
  if (const pdf::DecodeFilter* kept = raw->kept_filter;
      kept != nullptr && (kept->get_if<pdf::DecodeFilter::CCITTFaxDecode>() != nullptr ||
                          kept->get_if<pdf::DecodeFilter::JBIG2Decode>() != nullptr ||
                          kept->get_if<pdf::DecodeFilter::DCTDecode>() != nullptr ||
                          kept->get_if<pdf::DecodeFilter::JPXDecode>() != nullptr))
    return whole_square();
  auto decoded = pdf::decode_image_data(image, resolver);
  if (!decoded || !*decoded) return;
  // The 0 samples paint; a Decode [1 0] the reader has not applied (a mask
  // without BitsPerComponent) turns that round.
  const bool inverted = info.decode && info.decode->size() == 2 && (*info.decode)[0] == 1.0f &&
                        (*info.decode)[1] == 0.0f && !info.bits_per_component;
  const std::optional<std::vector<MaskRect>> rects = mask_rects(**decoded, w, h, inverted);
  if (!rects) return whole_square();
  for (const MaskRect& r : *rects)
    append_unit_rect(out, m, static_cast<double>(r.x0) / w, 1 - static_cast<double>(r.y1) / h,
                     static_cast<double>(r.x1) / w, 1 - static_cast<double>(r.y0) / h);
}

// The glyph interpreter's state: the matrix stack, the path being built
// with its two points, and the outline the painted paths went to.
struct T3Glyph {
  std::vector<CtMatrix> matrices{CtMatrix{}};
  std::size_t unsaved_levels = 0;  // q past kMaxSavedStates
  std::vector<PathCmd> pending;
  std::optional<StPos> current_point;
  std::optional<StPos> subpath_start;
  std::vector<PathCmd> outline;
  // For the image masks the procedure paints: the reader and the font's
  // resources (null: none, so an XObject cannot be found).
  pdf::ObjectResolver& resolver;
  const pdf::Resources* resources = nullptr;

  T3Glyph(pdf::ObjectResolver& r, const pdf::Resources* res) : resolver(r), resources(res) {}

  const CtMatrix& top() const { return matrices.back(); }
  StPos map(double x, double y) const { return transform_point(top(), x, y); }
  bool room(std::size_t n) const { return outline.size() + pending.size() + n <= kMaxPathCommands; }
  PathCursor cursor() { return {pending, current_point, subpath_start}; }

  void move_to(StPos p) {
    if (!room(1)) return;
    pending.push_back(path_cmd::MoveTo{p.first, p.second});
    current_point = subpath_start = p;
  }
  void flush() {
    outline.insert(outline.end(), pending.begin(), pending.end());
    pending.clear();
    current_point.reset();
    subpath_start.reset();
  }
  // An image mask's pixels join the outline, so that the glyph clips
  // where it paints; its other images paint colours, not a shape.
  void add_image(const pdf::ImageXObject& image) {
    if (!image.info.image_mask) return;
    std::vector<PathCmd> rects;
    append_mask_outline(rects, image, resolver, top());
    if (!room(rects.size())) return;
    outline.insert(outline.end(), rects.begin(), rects.end());
  }
  void add_xobject(const pdf::Name& name) {
    if (resources == nullptr) return;
    const auto entry = resources->xobjects.find(name);
    if (entry == resources->xobjects.end()) return;
    auto xobject = resolver.resolve<pdf::XObject>(entry->second.id);
    if (!xobject) return;
    if (const auto* image = std::get_if<pdf::XObject::Image>(&(*xobject)->value)) add_image(*image);
  }

  void run(const pdf::ContentOp& op) {
    std::visit(
        [this](const auto& o) {
          using T = std::decay_t<decltype(o)>;
          if constexpr (std::is_same_v<T, pdf::op::MoveTo>) {
            move_to(map(o.p.x, o.p.y));
          } else if constexpr (std::is_same_v<T, pdf::op::LineTo>) {
            const StPos p = map(o.p.x, o.p.y);
            if (!current_point) return move_to(p);
            if (*current_point == p || !room(1)) return;
            pending.push_back(path_cmd::LineTo{p.first, p.second});
            current_point = p;
          } else if constexpr (std::is_same_v<T, pdf::op::CurveTo>) {
            if (!room(2)) return;
            const StPos c1 = map(o.c1.x, o.c1.y), c2 = map(o.c2.x, o.c2.y), p = map(o.p.x, o.p.y);
            cursor_cubic_to(cursor(), c1.first, c1.second, c2.first, c2.second, p.first, p.second);
          } else if constexpr (std::is_same_v<T, pdf::op::AppendRect>) {
            if (!room(5)) return;
            // Built in the procedure's space and mapped corner by corner:
            // its cm scales, turns and skews the rectangle as it does any
            // other path.
            std::vector<PathCmd> rect;
            std::optional<StPos> at, start;
            cursor_rect(PathCursor{rect, at, start}, o.x, o.y, o.width, o.height);
            for (const PathCmd& c : rect) pending.push_back(transform_path_command(c, top()));
            current_point = subpath_start = map(at->first, at->second);
          } else if constexpr (std::is_same_v<T, pdf::op::ClosePath>) {
            if (!current_point || !room(1)) return;
            pending.push_back(path_cmd::Close{});
            current_point = subpath_start;
          } else if constexpr (std::is_same_v<T, pdf::op::EndPath> || std::is_same_v<T, pdf::op::Stroke> ||
                               std::is_same_v<T, pdf::op::FillStroke> || std::is_same_v<T, pdf::op::Fill> ||
                               std::is_same_v<T, pdf::op::Clip>) {
            flush();
          } else if constexpr (std::is_same_v<T, pdf::op::SaveState>) {
            if (matrices.size() >= kMaxSavedStates) {
              ++unsaved_levels;
            } else {
              matrices.push_back(top());
            }
          } else if constexpr (std::is_same_v<T, pdf::op::RestoreState>) {
            if (unsaved_levels > 0) {
              --unsaved_levels;
            } else if (matrices.size() > 1) {
              matrices.pop_back();
            }
          } else if constexpr (std::is_same_v<T, pdf::op::ConcatMatrix>) {
            const pdf::Matrix& m = o.matrix;
            matrices.back() = concat_matrix(CtMatrix{m.a, m.b, m.c, m.d, m.e, m.f}, top());
          } else if constexpr (std::is_same_v<T, pdf::op::PaintInlineImage>) {
            if (o.inline_image) add_image(*o.inline_image);
          } else if constexpr (std::is_same_v<T, pdf::op::PaintXObject>) {
            add_xobject(o.name);
          }
        },
        op);
  }
};

// The decoded data of a CharProcs value, or none.
std::optional<pdf::SharedBytes> t3_procedure_data(const pdf::Primitive& value,
                                                  pdf::ObjectResolver& resolver) {
  pdf::Primitive resolved = value;
  if (const auto* ref = value.get_if<pdf::PlainRef>()) {
    auto object = resolver.resolve_object(*ref, pdf::ParseFlags::ANY);
    if (!object) return std::nullopt;
    resolved = std::move(*object);
  }
  if (resolved.get_if<pdf::PdfStream>() == nullptr) return std::nullopt;
  auto stream = pdf::read_stream_plain(std::move(resolved), resolver);
  if (!stream) return std::nullopt;
  auto data = pdf::decode_stream_plain(*stream, resolver);
  if (!data) return std::nullopt;
  return *data;
}

// True when the procedure declares itself uncoloured: its first d0 or d1
// operator is d1 (ISO 32000-1 9.6.5). Without either it keeps its colours.
bool t3_uncoloured(std::span<const std::uint8_t> data) {
  const auto separates = [](std::uint8_t b) { return pdf::is_lexer_whitespace(b) || pdf::is_lexer_delimiter(b);
  };
  for (std::size_t i = 0; i + 1 < data.size(); ++i) {
    if (data[i] != 'd' || (data[i + 1] != '0' && data[i + 1] != '1')) continue;
    if (i > 0 && !separates(data[i - 1])) continue;
    if (i + 2 < data.size() && !separates(data[i + 2])) continue;
    return data[i + 1] == '1';
  }
  return false;
}

bool t3_colour_operator(const pdf::ContentOp& op) {
  return std::holds_alternative<pdf::op::FillColor>(op) || std::holds_alternative<pdf::op::StrokeColor>(op) ||
         std::holds_alternative<pdf::op::FillColorSpace>(op) ||
         std::holds_alternative<pdf::op::StrokeColorSpace>(op);
}

// True when the graphics state `name` makes the procedure paint what a
// filled outline cannot show: a soft mask (a glyph of boxes that a mask
// shapes), a blend mode other than Normal, an alpha below 1. A font
// without /Resources takes its names from the content that shows it, not
// known here: its states count as painting.
bool t3_state_paints(const pdf::Resources* resources, const pdf::Name& name) {
  if (resources == nullptr) return true;
  const auto it = resources->graphics_states.find(name);
  if (it == resources->graphics_states.end()) return false;
  const pdf::GraphicsStateParameters& state = it->second;
  if (state.smask) {
    const auto* none = state.smask->get_if<pdf::Name>();
    if (none == nullptr || none->text() != "None") return true;
  }
  if (state.blend_mode) {
    const std::optional<render::BlendMode> mode = blend_mode_from_primitive(*state.blend_mode);
    if (mode && *mode != render::BlendMode::Normal) return true;
  }
  const auto below_one = [](std::optional<float> alpha) { return alpha && !(*alpha >= 1.0f); };
  return below_one(state.fill_alpha) || below_one(state.stroke_alpha);
}

// True when the operations paint what the glyph's filled outline cannot
// show: images, strokes, text, shadings, graphics states that mask, blend
// or fade, or (coloured procedures) colours.
bool t3_needs_content(std::span<const pdf::ContentOp> ops, bool uncoloured, const pdf::Resources* resources) {
  return std::ranges::any_of(ops, [uncoloured, resources](const pdf::ContentOp& op) {
    if (const auto* gs = std::get_if<pdf::op::SetExtGState>(&op)) return t3_state_paints(resources, gs->name);
    return std::holds_alternative<pdf::op::PaintInlineImage>(op) ||
           std::holds_alternative<pdf::op::PaintXObject>(op) || std::holds_alternative<pdf::op::ShowText>(op) ||
           std::holds_alternative<pdf::op::ShowTextArray>(op) || std::holds_alternative<pdf::op::Stroke>(op) ||
           std::holds_alternative<pdf::op::FillStroke>(op) || std::holds_alternative<pdf::op::PaintShading>(op) ||
           (!uncoloured && t3_colour_operator(op));
  });
}

// The font's /Resources, typed and as written; none when absent or
// unreadable.
void t3_resources(const pdf::Dictionary& font, pdf::ObjectResolver& resolver, Type3Glyphs& glyphs) {
  const pdf::Primitive* value = font.get("Resources");
  if (value == nullptr) return;
  pdf::Primitive resolved = *value;
  if (const auto* ref = value->get_if<pdf::PlainRef>()) {
    auto object = resolver.resolve_object(*ref, pdf::ParseFlags::ANY);
    if (!object) return;
    resolved = std::move(*object);
  }
  const auto* dict = resolved.get_if<pdf::Dictionary>();
  if (dict == nullptr) return;
  auto raw = std::make_shared<const pdf::Dictionary>(*dict);
  auto resources = pdf::read_resources(std::move(resolved), resolver);
  if (!resources) return;
  glyphs.resources = std::make_shared<const pdf::Resources>(std::move(*resources));
  glyphs.raw_resources = std::move(raw);
}

}  // namespace

std::vector<double> read_number_list(std::span<const pdf::Primitive> elements) {
  std::vector<double> out;
  for (const pdf::Primitive& p : elements) {
    if (const auto* i = p.get_if<std::int32_t>()) {
      out.push_back(static_cast<double>(static_cast<float>(*i)));
    } else if (const auto* f = p.get_if<float>()) {
      out.push_back(static_cast<double>(*f));
    }
  }
  return out;
}

std::vector<PathCmd> type3_glyph_outline(std::span<const pdf::ContentOp> operations,
                                         pdf::ObjectResolver& resolver,
                                         const pdf::Resources* resources) {
  T3Glyph glyph(resolver, resources);
  for (const pdf::ContentOp& op : operations) glyph.run(op);
  glyph.flush();
  return std::move(glyph.outline);
}

std::optional<Type3Glyphs> convert_type3_font(const pdf::Dictionary& font,
                                              pdf::ObjectResolver& resolver) {
  double m[6] = {0.001, 0, 0, 0.001, 0, 0};
  if (const pdf::Primitive* matrix = font.get("FontMatrix")) {
    if (const auto* array = matrix->get_if<pdf::Array>()) {
      const std::vector<double> numbers = read_number_list(*array);
      if (numbers.size() == 6 && numbers[0] != 0) std::copy(numbers.begin(), numbers.end(), m);
    }
  }

  const pdf::Primitive* procs_value = font.get("CharProcs");
  if (procs_value == nullptr) return std::nullopt;
  pdf::Primitive procs = *procs_value;
  if (const auto* ref = procs.get_if<pdf::PlainRef>()) {
    auto object = resolver.resolve_object(*ref, pdf::ParseFlags::ANY);
    if (!object) return std::nullopt;
    procs = std::move(*object);
  }
  const auto* dict = procs.get_if<pdf::Dictionary>();
  if (dict == nullptr) return std::nullopt;

  Type3Glyphs glyphs;
  // Read first for the image masks of the procedures; kept only for the
  // procedures run as content.
  t3_resources(font, resolver, glyphs);
  for (const pdf::DictEntry& entry : *dict) {
    if (glyphs.outlines.size() >= kMaxType3Glyphs) break;
    auto data = t3_procedure_data(entry.value, resolver);
    if (!data) continue;
    auto ops = pdf::parse_ops(**data, resolver);
    if (!ops) continue;
    const auto index = static_cast<std::uint16_t>(glyphs.outlines.size());
    glyphs.outlines.push_back(type3_glyph_outline(*ops, resolver, glyphs.resources.get()));
    const bool uncoloured = t3_uncoloured(**data);
    if (t3_needs_content(*ops, uncoloured, glyphs.resources.get())) {
      if (uncoloured) std::erase_if(*ops, t3_colour_operator);
      glyphs.procedures.resize(index + 1);
      glyphs.procedures[index] = std::make_shared<const std::vector<pdf::ContentOp>>(std::move(*ops));
    }
    std::string_view name = entry.key.text();
    while (!name.empty() && name.front() == '/') name.remove_prefix(1);
    glyphs.glyph_index[std::string(name)] = index;
  }
  if (glyphs.outlines.empty()) return std::nullopt;
  if (!glyphs.procedures.empty()) {
    glyphs.procedures.resize(glyphs.outlines.size());
  } else {
    glyphs.resources.reset();
    glyphs.raw_resources.reset();
  }
  const double a = m[0];
  glyphs.scale = a;
  glyphs.inverse_scale = 1 / a;
  glyphs.matrix = CtMatrix{1, m[1] / a, m[2] / a, m[3] / a, m[4], m[5]};
  return glyphs;
}

}  // namespace ofd::pdf2ofd
