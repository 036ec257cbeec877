#include "convert/pdf2ofd/fonts/type3_glyphs.h"

#include <algorithm>
#include <string>
#include <variant>

#include "convert/pdf2ofd/limits.h"
#include "convert/pdf2ofd/page/page_geometry.h"
#include "convert/pdf2ofd/page/path_builder.h"
#include "pdf/core/lexer.h"
#include "pdf/object/content_parse.h"
#include "pdf/object/typed_stream.h"

namespace ofd::pdf2ofd {
namespace {

// The glyph interpreter's state: the matrix stack, the path being built
// with its two points, and the outline the painted paths went to.
struct T3Glyph {
  std::vector<CtMatrix> matrices{CtMatrix{}};
  std::size_t unsaved_levels = 0;  // q past kMaxSavedStates
  std::vector<PathCmd> pending;
  std::optional<StPos> current_point;
  std::optional<StPos> subpath_start;
  std::vector<PathCmd> outline;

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
            const StPos origin = map(o.x, o.y);
            cursor_rect(cursor(), origin.first, origin.second, o.width, o.height);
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

// True when the operations paint what the glyph's filled outline cannot
// show: images, strokes, text, shadings, or (coloured procedures) colours.
bool t3_needs_content(std::span<const pdf::ContentOp> ops, bool uncoloured) {
  return std::ranges::any_of(ops, [uncoloured](const pdf::ContentOp& op) {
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

std::vector<PathCmd> type3_glyph_outline(std::span<const pdf::ContentOp> operations) {
  T3Glyph glyph;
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
  // Outline indices are 16-bit.
  constexpr std::size_t kMaxType3Glyphs = 65536;
  for (const pdf::DictEntry& entry : *dict) {
    if (glyphs.outlines.size() >= kMaxType3Glyphs) break;
    auto data = t3_procedure_data(entry.value, resolver);
    if (!data) continue;
    auto ops = pdf::parse_ops(**data, resolver);
    if (!ops) continue;
    const auto index = static_cast<std::uint16_t>(glyphs.outlines.size());
    glyphs.outlines.push_back(type3_glyph_outline(*ops));
    const bool uncoloured = t3_uncoloured(**data);
    if (t3_needs_content(*ops, uncoloured)) {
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
    t3_resources(font, resolver, glyphs);
  }
  const double a = m[0];
  glyphs.scale = a;
  glyphs.inverse_scale = 1 / a;
  glyphs.matrix = CtMatrix{1, m[1] / a, m[2] / a, m[3] / a, m[4], m[5]};
  return glyphs;
}

}  // namespace ofd::pdf2ofd
