/*
 * Prices page objects and charges them to the page. The price is computed by recursion through
 * page blocks and pattern cells, so an outer object pays for all it holds; the charge then goes
 * through the shared budget check, and after one refusal nothing more is accepted.
 */
#include "convert/pdf2ofd/page/state/page_build.h"

#include <string>
#include <variant>
#include <vector>

#include "base/overloaded.h"
#include "convert/pdf2ofd/limits.h"
#include "core/model/color.h"

namespace ofd::pdf2ofd {
namespace {

// UTF-8 characters of a text: every byte that is not a continuation byte.
std::uint64_t utf8_character_count(const std::string& text) {
  // Continuation bytes have the top bits 10. "é" is C3 A9: C3 masks to C0 and counts, A9 masks to
  // 80 and does not, giving 1.
  std::uint64_t n = 0;
  for (const char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  return n;
}

std::uint64_t pattern_cell_build_cost(const std::optional<ColorFill>& colour) {
  if (!colour) return 0;
  const auto* pattern = std::get_if<PatternColor>(&*colour);
  if (pattern == nullptr) return 0;
  std::uint64_t cost = 0;
  for (const PageObject& object : pattern->cell) cost += page_object_build_cost(object);
  return cost;
}

std::uint64_t props_build_cost(const GraphicProps& props) {
  // A path of 5 commands under one clip of 2,000 costs kBuildCostPerObject + kBuildCostPerClip +
  // 2,005; the clip is counted again for the next object that carries it.
  std::uint64_t cost = kBuildCostPerObject;
  for (const Clip& clip : props.clips) cost += kBuildCostPerClip + clip.cmds.size();
  return cost + pattern_cell_build_cost(props.fill_color) +
         pattern_cell_build_cost(props.stroke_color);
}

std::uint64_t text_glyph_count(const TextObject& text) {
  std::uint64_t n = 0;
  for (const TextCode& code : text.text_codes) {
    n += utf8_character_count(code.text);
    for (const CgTransform& transform : code.transforms) n += transform.glyphs.size();
  }
  return n;
}

}  // namespace

std::uint64_t page_object_build_cost(const PageObject& object) {
  return std::visit(
      base::Overloaded{
          [](const PathObject& o) { return props_build_cost(o.props) + o.cmds.size(); },
          [](const TextObject& o) { return props_build_cost(o.props) + text_glyph_count(o); },
          [](const ImageObject& o) { return props_build_cost(o.props); },
          [](const VideoObject& o) { return props_build_cost(o.props); },
          [](const CompositeObject& o) { return props_build_cost(o.props); },
          [](const PageBlock& block) {
            std::uint64_t cost = kBuildCostPerObject;
            for (const PageObject& inner : block.objects) cost += page_object_build_cost(inner);
            return cost;
          },
      },
      object.variant());
}

bool take_page_build(PageContext& ctx, const PageObject& object) {
  // This test must come first: a refusal leaves build_used unchanged, so without it a small object
  // after a refused large one could still fit and the page would have a gap in its middle.
  if (ctx.build_warned) return false;
  if (!take_page_budget(ctx, ctx.build_used, ctx.build_warned, page_object_build_cost(object),
                        ctx.build_budget, "页面构建量超过 {} 个单位，其余内容已跳过"))
    return false;
  // The report outlives the page, so only a higher figure replaces the peak.
  if (ctx.build_used > ctx.report.peak_page_build) ctx.report.peak_page_build = ctx.build_used;
  return true;
}

}  // namespace ofd::pdf2ofd
