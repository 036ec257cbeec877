// Object lists: the dispatch by element name, page blocks, translation,
// the nesting budget of the writers and the debug texts of the kinds.
//
// Nesting budget. An element may stand at most kXmlMaxDepth levels deep
// (the root is level 1) or the part does not read back. Each object knows
// how far its own subtree reaches below it (reach_of); pattern cells are
// checked separately when they are written, one object at a time.
#include "core/model/page_object.h"

#include <algorithm>
#include <utility>

#include "core/model/detail/debug_text.h"
#include "core/model/detail/element_util.h"
#include "base/overloaded.h"
#include "core/limits.h"

namespace ofd {

// Reads, writes, moves and prints lists of page objects, where a block is itself an object that
// holds a further list. Reading picks a parser by element name, and parse_page_object and
// parse_page_objects call each other for nested blocks. Writing carries the current depth down
// through the same nesting and compares it, plus the reach of each object, with kXmlMaxDepth
// before the object is added. The debug functions at the end print each kind as a record of its
// fields.
PageObject::PageObject() = default;
PageObject::PageObject(const PageObject&) = default;
// The noexcept lets std::vector move objects instead of copying them when it reallocates.
PageObject::PageObject(PageObject&&) noexcept = default;
PageObject& PageObject::operator=(const PageObject&) = default;
PageObject& PageObject::operator=(PageObject&&) noexcept = default;
PageObject::~PageObject() = default;

// Objects of different kinds are unequal, since variants compare equal only when they hold the
// same alternative with equal values.
bool operator==(const PageObject& a, const PageObject& b) { return a.variant() == b.variant(); }

bool operator==(const PageBlock& a, const PageBlock& b) {
  return a.objects == b.objects && a.id == b.id && a.loose == b.loose && a.kept == b.kept;
}

using base::Overloaded;

using detail::element_named;

namespace {

// Returns the levels a colour adds below its object. A gradient counts 2 without segments and 4
// with them; a colour that is neither gradient nor pattern counts 0, as does a missing one.
std::size_t color_reach(const std::optional<ColorFill>& fill) {
  if (!fill) return 0;
  if (auto* axial = std::get_if<AxialColor>(&*fill)) return axial->segments.empty() ? 2 : 4;
  if (auto* radial = std::get_if<RadialColor>(&*fill)) return radial->segments.empty() ? 2 : 4;
  if (std::holds_alternative<PatternColor>(*fill)) return 3;  // FillColor > Pattern > CellContent
  return 0;
}

// How many levels the written props add below the object element.
std::size_t props_reach(const GraphicProps& p) {
  // Fill, stroke, clips and actions are siblings below the object, so the deepest one counts and
  // not their sum. A pattern fill (3) together with clips (5) gives 5, not 8.
  std::size_t reach = std::max(color_reach(p.fill_color), color_reach(p.stroke_color));
  // Clips > Clip > Area > Path > AbbreviatedData.
  if (!p.clips.empty()) reach = std::max<std::size_t>(reach, 5);
  // A single Goto among the actions raises the reach to at least 4; the others ask for 3.
  for (const Action& action : p.actions) {
    // Actions > Action > target, and a Dest below a page jump's Goto.
    reach =
        std::max<std::size_t>(reach, std::holds_alternative<action::Goto>(action.action) ? 4 : 3);
  }
  return reach;
}

// Adds the text codes to the reach of the props for text. A block reports 0 because its objects
// are checked one by one when the block is written.
std::size_t reach_of(const PageObject& object) {
  return std::visit(Overloaded{
                        [](const TextObject& t) {
                          std::size_t reach = props_reach(t.props);
                          for (const TextCode& code : t.text_codes) {
                            // A text code takes one level, or three when it has transforms. Text
                            // with plain props and one code reaches 1; with clips the reach stays
                            // 5 either way.
                            reach = std::max<std::size_t>(reach, code.transforms.empty() ? 1 : 3);
                          }
                          return reach;
                        },
                        [](const PageBlock&) { return std::size_t{0}; },
                        [](const auto& kind) { return props_reach(kind.props); },
                    },
                    object.variant());
}

// The bound is inclusive: an object at level 10 with a reach of 5 has its deepest element at level
// 15, which fits when kXmlMaxDepth is 15 or more.
bool depth_fits(std::size_t depth, std::size_t reach) {
  return depth + reach <= kXmlMaxDepth;
}

}  // namespace

// Child names that parse_page_object understands. A kind added to that dispatch must be listed
// here too, or its elements would be kept as unknown XML besides being read as objects.
KnownNames page_object_names() {
  static constexpr std::string_view kObjects[] = {"PathObject",      "TextObject", "ImageObject",
                                                  "VideoObject",     "CompositeObject",
                                                  "PageBlock"};
  return {{}, kObjects};
}

// Builds the block from objects its caller has already parsed, so this step has no error to
// report. The name lists combine the object children with the block's own ID attribute, and what
// lies outside them goes into kept.
PageBlock parsed_page_block(const XmlElement& element, std::vector<PageObject> objects) {
  static constexpr std::string_view kAttributes[] = {"ID"};
  return PageBlock{std::move(objects), attr_u64(element, "ID"), false,
                   keep_unknown_xml(element, {page_object_names(), {kAttributes, {}}})};
}

// There are three outcomes: an error when a known element does not parse, an object when it does,
// and an empty optional when the name is not a page object's. Callers must test the result first
// and the optional inside it second.
OfdResult<std::optional<PageObject>> parse_page_object(const XmlElement& child) {
  using Result = std::optional<PageObject>;
  // Each parser returns its own result type; this generic lambda turns them all into the common
  // one and passes an error through unchanged.
  auto wrap = [](auto parsed) -> OfdResult<Result> {
    if (!parsed) return ofd_fail(std::move(parsed.error()));
    return Result(PageObject(std::move(*parsed)));
  };
  if (child.name == "PathObject") return wrap(parse_path_object(child));
  if (child.name == "TextObject") return wrap(parse_text_object(child));
  if (child.name == "ImageObject") return wrap(parse_image_object(child));
  if (child.name == "VideoObject") return wrap(parse_video_object(child));
  if (child.name == "CompositeObject") return wrap(parse_composite_object(child));
  if (child.name == "PageBlock") {
    // The reader's nesting limit bounds this recursion.
    auto inner = parse_page_objects(child);
    if (!inner) return ofd_fail(std::move(inner.error()));
    return Result(PageObject(parsed_page_block(child, std::move(*inner))));
  }
  // An unknown name is not an error here; the caller simply leaves it out of the list.
  return Result{};
}

OfdResult<std::vector<PageObject>> parse_page_objects(const XmlElement& element) {
  std::vector<PageObject> objects;
  // Nearly every child is a page object: room for all of them at once keeps
  // a page's object list free of growth slack (objects are large records).
  objects.reserve(element.children.size());
  for (const XmlElement& child : element.children) {
    auto object = parse_page_object(child);
    // One bad object fails the whole list, and through the recursion every block around it.
    if (!object) return ofd_fail(std::move(object.error()));
    if (*object) objects.push_back(std::move(**object));
  }
  return objects;
}

// Dispatches on the kind without checking the depth; write_objects_into and write_flat_objects do
// that before they call it. There is no generic case, so a new kind does not compile until it has
// a writer here.
XmlElement write_page_object(const PageObject& object, std::size_t depth) {
  return std::visit(Overloaded{
                        [&](const PathObject& o) { return write_path_object(o, depth); },
                        [&](const TextObject& o) { return write_text_object(o, depth); },
                        [&](const ImageObject& o) { return write_image_object(o, depth); },
                        [&](const VideoObject& o) { return write_video_object(o, depth); },
                        [&](const CompositeObject& o) { return write_composite_object(o, depth); },
                        [&](const PageBlock& o) { return write_page_block(o, depth); },
                    },
                    object.variant());
}

// Appends the objects as children of an element that stands at parent_depth. Blocks keep their own
// element while there is room below them and are flattened near the limit.
void write_objects_into(XmlElement& parent, const std::vector<PageObject>& objects,
                        std::size_t parent_depth) {
  std::size_t depth = parent_depth + 1;
  // Only a first fill: blocks flattened into the parent call this again,
  // and exact growth at every call would move the children each time.
  if (parent.children.empty()) parent.children.reserve(objects.size());
  for (const PageObject& object : objects) {
    if (auto* block = std::get_if<PageBlock>(&object)) {
      // A block element pays off only while its deepest possible object
      // (kDeepestObjectReach) still fits one level further down; else its objects join
      // the parent, which loses nothing but the grouping.
      if (depth_fits(depth + 1, kDeepestObjectReach)) {
        // The block stands at depth and its objects one level lower, which is why the test above
        // uses depth + 1.
        parent.children.push_back(write_page_block(*block, depth));
      } else {
        // parent_depth is passed on unchanged, because without a block element the inner objects
        // stand where the block would have stood. Inner blocks meet the same test again.
        write_objects_into(parent, block->objects, parent_depth);
      }
      continue;
    }
    // Only this object is left out; the loop goes on, and a later one with a smaller reach may
    // still fit.
    if (!depth_fits(depth, reach_of(object))) continue;  // cannot be written readably
    parent.children.push_back(write_page_object(object, depth));
  }
}

// Unlike write_objects_into, this dissolves blocks at every depth, so no PageBlock element is
// written for them. The objects come out in document order, as if the blocks' contents had been
// listed directly.
void write_flat_objects(XmlElement& parent, const std::vector<PageObject>& objects,
                        std::size_t parent_depth) {
  for (const PageObject& object : objects) {
    if (auto* block = std::get_if<PageBlock>(&object)) {
      // The depth does not grow with the nesting, since the inner objects become direct children
      // of the same parent.
      write_flat_objects(parent, block->objects, parent_depth);
    } else if (depth_fits(parent_depth + 1, reach_of(object))) {
      parent.children.push_back(write_page_object(object, parent_depth + 1));
    }
  }
}

// Calls write_objects_into, which calls back here for inner blocks; the depth rises by one each
// time, so the budget test there also ends this recursion.
XmlElement write_page_block(const PageBlock& block, std::size_t depth) {
  XmlElement element = element_named("PageBlock");
  if (block.id) set_attr_u64(element, "ID", *block.id);
  write_objects_into(element, block.objects, depth);
  restore_kept_xml(element, block.kept, depth);
  return element;
}

// Shifts the objects in place, going into blocks at any nesting. Blocks hold no boundary of their
// own, so only the objects inside them move.
void translate_objects(std::vector<PageObject>& objects, double dx, double dy) {
  for (PageObject& object : objects) {
    if (auto* block = std::get_if<PageBlock>(&object)) {
      translate_objects(block->objects, dx, dy);
      continue;
    }
    // Blocks were handled above, yet the visitor still needs a case for them: the generic lambda
    // would not compile for a type without props.
    std::visit(Overloaded{
                   [](PageBlock&) {},
                   [&](auto& kind) {
                     // Only the origin of the boundary changes. With dx 5 and dy -2, a boundary at
                     // 10, 20 moves to 15, 18 and keeps its size; an object without a boundary
                     // stays as it is.
                     if (kind.props.boundary) {
                       kind.props.boundary->x += dx;
                       kind.props.boundary->y += dy;
                     }
                   },
               },
               object.variant());
  }
}

// ---- Debug texts ---------------------------------------------------------

namespace detail {

namespace {

// Kept XML shows only when there is some, so records without any keep
// the texts they always had.
void close_with_kept(DebugRecord& record, const KeptXml& kept) {
  // This must run before close, because the kept field belongs inside the record.
  if (!kept.empty()) record.field("kept", kept);
  record.close();
}

}  // namespace

void debug_append(DebugOut& out, PathRule rule) {
  out += rule == PathRule::NonZero ? std::string_view("NonZero") : std::string_view("EvenOdd");
}

// Wraps the object's own record in one named after the kind, so the text shows both the variant's
// case and the value in it.
void debug_append(DebugOut& out, const PageObject& object) {
  std::visit(Overloaded{
                 [&](const PathObject& o) { DebugRecord(out, "Path").field("value", o).close(); },
                 [&](const TextObject& o) { DebugRecord(out, "Text").field("value", o).close(); },
                 [&](const ImageObject& o) { DebugRecord(out, "Image").field("value", o).close(); },
                 [&](const VideoObject& o) { DebugRecord(out, "Video").field("value", o).close(); },
                 [&](const CompositeObject& o) {
                   DebugRecord(out, "Composite").field("value", o).close();
                 },
                 [&](const PageBlock& o) { DebugRecord(out, "Block").field("value", o).close(); },
             },
             object.variant());
}

void debug_append(DebugOut& out, const PageBlock& block) {
  // The record is a named variable here, not a chained temporary, so that close_with_kept can
  // still add a field before it closes. The other kinds with kept XML do the same.
  DebugRecord record(out, "PageBlock");
  record.field("objects", block.objects)
      .field("id", block.id)
      .field("loose", block.loose);
  close_with_kept(record, block.kept);
}

void debug_append(DebugOut& out, const PathObject& o) {
  DebugRecord record(out, "PathObject");
  record.field("props", o.props)
      .field("cmds", o.cmds)
      .field("fill", o.fill)
      .field("stroke", o.stroke)
      .field("rule", o.rule);
  close_with_kept(record, o.kept);
}

// Transforms and text codes print no kept field, so they close their record directly.
void debug_append(DebugOut& out, const CgTransform& t) {
  DebugRecord(out, "CgTransform")
      .field("code_position", t.code_position)
      .field("code_count", t.code_count)
      .field("glyph_count", t.glyph_count)
      .field("glyphs", t.glyphs)
      .close();
}

void debug_append(DebugOut& out, const TextCode& c) {
  DebugRecord(out, "TextCode")
      .field("x", c.x)
      .field("y", c.y)
      .field("text", c.text)
      .field("glyphs", c.glyphs)
      .field("delta_x", c.delta_x)
      .field("delta_y", c.delta_y)
      .field("transforms", c.transforms)
      .close();
}

void debug_append(DebugOut& out, const TextObject& o) {
  DebugRecord record(out, "TextObject");
  // The order of these calls is the order of the fields in the text, so moving one changes the
  // debug output.
  record.field("props", o.props)
      .field("font", o.font)
      .field("size", o.size)
      .field("stroke", o.stroke)
      .field("fill", o.fill)
      .field("h_scale", o.h_scale)
      .field("v_scale", o.v_scale)
      .field("weight", o.weight)
      .field("italic", o.italic)
      .field("char_direction", o.char_direction)
      .field("read_direction", o.read_direction)
      .field("text_codes", o.text_codes);
  close_with_kept(record, o.kept);
}

void debug_append(DebugOut& out, const ImageObject& o) {
  DebugRecord record(out, "ImageObject");
  record.field("props", o.props)
      .field("resource_id", o.resource_id)
      .field("image_mask", o.image_mask);
  close_with_kept(record, o.kept);
}

void debug_append(DebugOut& out, const VideoObject& o) {
  DebugRecord record(out, "VideoObject");
  record.field("props", o.props)
      .field("resource_id", o.resource_id)
      .field("poster_id", o.poster_id);
  close_with_kept(record, o.kept);
}

void debug_append(DebugOut& out, const CompositeObject& o) {
  DebugRecord record(out, "CompositeObject");
  record.field("props", o.props)
      .field("resource_id", o.resource_id);
  close_with_kept(record, o.kept);
}

}  // namespace detail

// The public overloads all go through debug_text_of, so the wording of a kind is changed in its
// debug_append and not here.
std::string debug_text(const PageObject& object) {
  return detail::debug_text_of(object);
}
std::string debug_text(const PageBlock& block) {
  return detail::debug_text_of(block);
}
std::string debug_text(const PathObject& object) {
  return detail::debug_text_of(object);
}
std::string debug_text(const TextObject& object) {
  return detail::debug_text_of(object);
}
std::string debug_text(const TextCode& code) {
  return detail::debug_text_of(code);
}
std::string debug_text(const CgTransform& transform) {
  return detail::debug_text_of(transform);
}
std::string debug_text(const ImageObject& object) {
  return detail::debug_text_of(object);
}
std::string debug_text(const VideoObject& object) {
  return detail::debug_text_of(object);
}
std::string debug_text(const CompositeObject& object) {
  return detail::debug_text_of(object);
}

}  // namespace ofd
