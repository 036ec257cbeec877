/*
 * Merges runs of matching text objects by rebuilding each object list in order. join_in compares
 * every text object with the last one already kept; joinable decides, and join_into widens the
 * kept object and takes over the other's text codes. Nested blocks are processed by recursion,
 * each as a list of its own.
 */
#include "convert/pdf2ofd/document/text_runs.h"

#include <algorithm>
#include <utility>

#include "core/model/affine.h"

namespace ofd::pdf2ofd {
namespace {

// Copies the props with ID and Boundary cleared, so that one equality test covers all the other
// properties.
GraphicProps without_place(const GraphicProps& props) {
  GraphicProps p = props;
  p.id.reset();
  p.boundary.reset();
  return p;
}

bool joinable(const TextObject& a, const TextObject& b) {
  if (!a.props.boundary || !b.props.boundary || a.props.ctm || b.props.ctm || !a.props.clips.empty() ||
      !b.props.clips.empty()) {
    return false;
  }
  return a.font == b.font && a.size == b.size && a.stroke == b.stroke && a.fill == b.fill &&
         a.h_scale == b.h_scale && a.v_scale == b.v_scale && a.weight == b.weight && a.italic == b.italic &&
         a.char_direction == b.char_direction && a.read_direction == b.read_direction && a.kept == b.kept &&
         without_place(a.props) == without_place(b.props);
}

void shift_codes(std::vector<TextCode>& codes, double dx, double dy) {
  for (TextCode& code : codes) {
    code.x += dx;
    code.y += dy;
  }
}

// Appends `b` to `a`, both joinable.
void join_into(TextObject& a, TextObject& b) {
  const StBox& ab = *a.props.boundary;
  const StBox& bb = *b.props.boundary;
  const StBox joined = box_union(ab, bb);
  shift_codes(a.text_codes, ab.x - joined.x, ab.y - joined.y);
  // With Boundaries at x 10 and 30, the union starts at 10: a code at x 2 in `b` moves by 20 to
  // 22, still 32 on the page.
  shift_codes(b.text_codes, bb.x - joined.x, bb.y - joined.y);
  // `ab` refers to this very Boundary, so it may be overwritten only after the shifts have used
  // the old origin.
  a.props.boundary = joined;
  a.text_codes.insert(a.text_codes.end(), std::make_move_iterator(b.text_codes.begin()),
                      std::make_move_iterator(b.text_codes.end()));
}

void join_in(std::vector<PageObject>& objects) {
  std::vector<PageObject> out;
  out.reserve(objects.size());
  for (PageObject& object : objects) {
    if (auto* block = std::get_if<PageBlock>(&object)) join_in(block->objects);
    auto* text = std::get_if<TextObject>(&object);
    // Looked up afresh for each object: after a join it is the merged object, so a third match
    // extends the same run.
    TextObject* last = out.empty() ? nullptr : std::get_if<TextObject>(&out.back());
    if (text && last && joinable(*last, *text)) {
      join_into(*last, *text);
      continue;
    }
    out.push_back(std::move(object));
  }
  objects = std::move(out);
}

}  // namespace

void join_text_runs(OfdPage& page) {
  for (Layer& layer : page.layers) {
    for (PageBlock& block : layer.blocks) join_in(block.objects);
  }
  for (PageBlock& block : page.blocks) join_in(block.objects);
}

}  // namespace ofd::pdf2ofd
