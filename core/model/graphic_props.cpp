// The attributes and children every page object shares.
//
// Reading follows a fixed order so that a page with several faults always
// reports the same one first. Clips inherit the TransFlag of their Clips
// element, where older files put it; writing expresses it in the Area's CTM.
#include "core/model/graphic_props.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/model/detail/attr_into.h"
#include "core/model/detail/debug_text.h"
#include "core/model/detail/element_util.h"
#include "base/overloaded.h"
#include "core/model/page_object.h"
#include "core/xml/number_format.h"

namespace ofd {

using base::Overloaded;

using detail::element_named;

// Matches the exact spelling, so "butt" or " Butt" is an error that quotes the text.
// parse_graphic_props passes that error on, and the whole object fails with it instead of falling
// back to a default. cap_style_text is the reverse mapping, and the spellings in both must stay
// the same.
OfdResult<CapStyle> parse_cap_style(std::string_view text) {
  if (text == "Butt") return CapStyle::Butt;
  if (text == "Round") return CapStyle::Round;
  if (text == "Square") return CapStyle::Square;
  return ofd_fail(ofd_error(OfdErrorKind::Parse, "未知线帽样式: '{}'", text));
}

// The counterpart of join_style_text, with the same exact matching. "Round" is a valid name for
// caps and joins alike, but the two enums are separate.
OfdResult<JoinStyle> parse_join_style(std::string_view text) {
  if (text == "Miter") return JoinStyle::Miter;
  if (text == "Round") return JoinStyle::Round;
  if (text == "Bevel") return JoinStyle::Bevel;
  return ofd_fail(ofd_error(OfdErrorKind::Parse, "未知连接样式: '{}'", text));
}

// Accepts both scales in use, a fraction up to 1 and a level up to 255, and writes a whole level.
// 0.5 becomes 127.5 and is written as "128"; 1 becomes "255"; 200 stays "200"; 300 is capped to
// "255". The value written can therefore differ from the one read while meaning the same opacity
// to within rounding.
std::string format_alpha(double alpha) {
  if (!(alpha > 0)) return "0";  // NaN too: the renderer reads it as clear
  const double level = alpha <= 1 ? alpha * 255 : std::min(alpha, 255.0);
  double n = std::round(level);
  // A written "1" would be taken as the fraction 1, fully opaque, by the rule above, so that level
  // is never written. It moves to the nearer side: 0.003 gives level 0.765 and becomes 0, while
  // 0.005 gives 1.275 and becomes 2.
  if (n == 1) n = level < 1 ? 0 : 2;
  // The cast is well defined because n lies between 0 and 255 here: zero, negatives and NaN
  // returned early, and larger values were capped.
  return format_u64(static_cast<std::uint64_t>(n));
}

std::string_view cap_style_text(CapStyle cap) {
  switch (cap) {
    case CapStyle::Butt:
      return "Butt";
    case CapStyle::Round:
      return "Round";
    case CapStyle::Square:
      return "Square";
  }
  // Reached just for a value outside the enumerators. The switch has no default on purpose of
  // coverage: a compiler that checks enum switches can then point out a newly added style.
  return "Butt";
}

std::string_view join_style_text(JoinStyle join) {
  switch (join) {
    case JoinStyle::Miter:
      return "Miter";
    case JoinStyle::Round:
      return "Round";
    case JoinStyle::Bevel:
      return "Bevel";
  }
  return "Miter";
}

// Lists what the shared reader handles, so that callers can tell it from what is unknown to them.
// A new shared attribute or child needs an entry here as well as code in parse_graphic_props and
// write_graphic_props. Both spellings of CTM are listed because both are read, and the colours
// appear twice because they are named as attributes and as children.
KnownNames graphic_props_names() {
  static constexpr std::string_view kAttributes[] = {
      "ID",          "Boundary",   "Name",       "Visible", "DrawParam", "CTM",
      "Ctm",         "LineWidth",  "Cap",        "Join",    "MiterLimit", "DashPattern",
      "DashOffset",  "Alpha",      "FillColor",  "StrokeColor"};
  static constexpr std::string_view kChildren[] = {"FillColor", "StrokeColor", "Clips",
                                                   "Actions"};
  return {kAttributes, kChildren};
}

// Goes through the attributes, then the colours, then Clips and Actions, and returns at the first
// failure, so a caller gets either a full record or one error. Absent values stay unset instead of
// receiving defaults, which lets write_graphic_props leave them out again.
OfdResult<GraphicProps> parse_graphic_props(const XmlElement& element) {
  GraphicProps p;
  p.id = attr_u64(element, "ID");
  if (auto boundary = attr_text(element, "Boundary")) {
    auto box = parse_box(*boundary);
    if (!box) return ofd_fail(std::move(box.error()));
    p.boundary = *box;
  }
  p.name = detail::owned_text(attr_text(element, "Name"));
  if (auto r = detail::bool_attr_into(element, "Visible", p.visible); !r) {
    return ofd_fail(std::move(r.error()));
  }
  // The result is stored without an error check, so unlike a bad Boundary or CTM, a DrawParam
  // reference does not stop the object from being read.
  if (auto draw = attr_text(element, "DrawParam")) p.draw_param = parse_refid(*draw);
  auto ctm = attr_text(element, "CTM");
  // The second spelling is tried when the first is absent, not when it is malformed: a bad CTM
  // fails below even if a good Ctm stands beside it.
  if (!ctm) ctm = attr_text(element, "Ctm");
  if (ctm) {
    auto m = parse_matrix(*ctm);
    if (!m) return ofd_fail(std::move(m.error()));
    p.ctm = *m;
  }
  if (auto r = detail::number_attr_into(element, "LineWidth", p.line_width); !r)
    return ofd_fail(std::move(r.error()));
  if (auto cap = attr_text(element, "Cap")) {
    auto parsed = parse_cap_style(*cap);
    if (!parsed) return ofd_fail(std::move(parsed.error()));
    p.cap = *parsed;
  }
  if (auto join = attr_text(element, "Join")) {
    auto parsed = parse_join_style(*join);
    if (!parsed) return ofd_fail(std::move(parsed.error()));
    p.join = *parsed;
  }
  if (auto r = detail::number_attr_into(element, "MiterLimit", p.miter_limit); !r)
    return ofd_fail(std::move(r.error()));
  if (auto dash = attr_text(element, "DashPattern")) {
    auto list = parse_number_list(*dash);
    if (!list) return ofd_fail(std::move(list.error()));
    p.dash_pattern = std::move(*list);
  }
  if (auto r = detail::number_attr_into(element, "DashOffset", p.dash_offset); !r)
    return ofd_fail(std::move(r.error()));
  if (auto r = detail::number_attr_into(element, "Alpha", p.alpha); !r)
    return ofd_fail(std::move(r.error()));
  // Both colours are read before the attributes of either. With a bad StrokeColor value and a bad
  // attribute on FillColor, the stroke colour is the one reported.
  auto fill = parse_color_element(element, "FillColor");
  if (!fill) return ofd_fail(std::move(fill.error()));
  p.fill_color = std::move(*fill);
  auto stroke = parse_color_element(element, "StrokeColor");
  if (!stroke) return ofd_fail(std::move(stroke.error()));
  p.stroke_color = std::move(*stroke);
  auto fill_attrs = parse_color_attrs(element, "FillColor");
  if (!fill_attrs) return ofd_fail(std::move(fill_attrs.error()));
  p.fill_attrs = *fill_attrs;
  auto stroke_attrs = parse_color_attrs(element, "StrokeColor");
  if (!stroke_attrs) return ofd_fail(std::move(stroke_attrs.error()));
  p.stroke_attrs = *stroke_attrs;

  if (const XmlElement* clips = find_child(element, "Clips")) {
    auto flag = attr_text(*clips, "TransFlag");
    // The flag is read once for the whole Clips element. Without it the object's CTM applies to
    // the clips, and the lenient parse has no failure to pass on.
    bool trans_flag = flag ? parse_lenient_bool(*flag) : true;
    for (const XmlElement& child : clips->children) {
      if (child.name != "Clip") continue;
      auto clip = parse_clip(child);
      if (!clip) return ofd_fail(std::move(clip.error()));
      // Set after parse_clip, so the flag of the parent element replaces whatever value the clip
      // came with.
      clip->trans_flag = trans_flag;
      p.clips.push_back(std::move(*clip));
    }
  }
  if (const XmlElement* actions = find_child(element, "Actions")) {
    auto parsed = parse_actions(*actions);
    if (!parsed) return ofd_fail(std::move(parsed.error()));
    p.actions = std::move(*parsed);
  }
  return p;
}

// Appends to `element`, so it has to run before the caller adds the object's own children;
// otherwise Actions and Clips would no longer come first. Unset members write nothing. `order`
// affects just the two colours, and `depth` is handed on to the colour writer.
void write_graphic_props(const GraphicProps& p, XmlElement& element, std::size_t depth,
                         ColorOrder order) {
  if (p.id) set_attr_u64(element, "ID", *p.id);
  if (p.boundary) {
    const StBox& b = *p.boundary;
    set_attr(element, "Boundary", format_box(b.x, b.y, b.w, b.h));
  }
  if (p.name) set_attr(element, "Name", *p.name);
  if (p.visible) set_attr_bool(element, "Visible", *p.visible);
  if (p.draw_param) set_attr_u64(element, "DrawParam", *p.draw_param);
  if (p.ctm) {
    const CtMatrix& m = *p.ctm;
    // Written under the name CTM even when the value was read from Ctm.
    set_attr(element, "CTM", format_matrix(m.a, m.b, m.c, m.d, m.e, m.f));
  }
  if (p.line_width) set_attr(element, "LineWidth", format_number(*p.line_width));
  if (p.cap) set_attr(element, "Cap", cap_style_text(*p.cap));
  if (p.join) set_attr(element, "Join", join_style_text(*p.join));
  if (p.miter_limit) set_attr(element, "MiterLimit", format_number(*p.miter_limit));
  if (p.dash_pattern) set_attr(element, "DashPattern", format_number_list(*p.dash_pattern));
  if (p.dash_offset) set_attr(element, "DashOffset", format_number(*p.dash_offset));
  if (p.alpha) set_attr(element, "Alpha", format_alpha(*p.alpha));
  // Actions and Clips come first, before the colours and the object's own
  // children: a reader that validates the object stops at a child out of
  // that order and may drop the clip.
  if (!p.actions.empty()) element.children.push_back(write_actions(p.actions));
  if (!p.clips.empty()) {
    // The standard's Clips has no TransFlag. An area that the object's CTM
    // must not move is written with a CTM of its own, the identity when it
    // has none: an Area's CTM stands in for the object's, so the area stays
    // in the Boundary's space for every reader.
    XmlElement clips = element_named("Clips");
    // clip_as_written turns the trans_flag of each clip into what the Area's CTM must say. Passing
    // `clip` straight to write_clip would skip that step, and a clip with the flag off could then
    // be moved by the object's CTM.
    for (const Clip& clip : p.clips) clips.children.push_back(write_clip(clip_as_written(clip)));
    element.children.push_back(std::move(clips));
  }
  // The colour writers are kept as two lambdas so that the order can be chosen below without
  // repeating them. Each hands over the colour with its attributes; when the colour is unset, its
  // attributes are not written either.
  auto fill = [&] {
    if (p.fill_color) write_color_element(element, "FillColor", *p.fill_color, depth, p.fill_attrs);
  };
  auto stroke = [&] {
    if (p.stroke_color) {
      write_color_element(element, "StrokeColor", *p.stroke_color, depth, p.stroke_attrs);
    }
  };
  if (order == ColorOrder::StrokeFirst) {
    stroke();
    fill();
  } else {
    fill();
    stroke();
  }
}

// ---- Debug texts ---------------------------------------------------------

namespace detail {

// Uses the same names as the XML, so a debug text and the written attribute can be compared
// directly.
void debug_append(DebugOut& out, CapStyle cap) {
  out += cap_style_text(cap);
}
void debug_append(DebugOut& out, JoinStyle join) {
  out += join_style_text(join);
}

void debug_append(DebugOut& out, ActionEvent event) {
  // The written text folds nothing, but Click is spelled as the variant.
  out += event == ActionEvent::Click ? std::string_view("Click") : action_event_text(event);
}

void debug_append(DebugOut& out, const ActionKind& kind) {
  // There is one handler for each kind and no catch-all, so adding an alternative to ActionKind
  // fails to compile until it gets a debug form here.
  std::visit(
      Overloaded{
          [&](const action::Goto& a) { DebugRecord(out, "Goto").field("dest", a.dest).close(); },
          [&](const action::Uri& a) { DebugRecord(out, "Uri").field("uri", a.uri).close(); },
          [&](const action::Sound& a) {
            DebugRecord(out, "Sound").field("resource_id", a.resource_id).close();
          },
          [&](const action::Movie& a) {
            DebugRecord(out, "Movie").field("resource_id", a.resource_id).close();
          },
      },
      kind);
}

// Shows trans_flag as it is held in memory. The written XML has no such attribute, so this text is
// where the flag can be seen before clip_as_written folds it into a CTM.
void debug_append(DebugOut& out, const Clip& clip) {
  DebugRecord(out, "Clip")
      .field("cmds", clip.cmds)
      .field("ctm", clip.ctm)
      .field("boundary", clip.boundary)
      .field("trans_flag", clip.trans_flag)
      .close();
}

void debug_append(DebugOut& out, const Action& action) {
  DebugRecord(out, "Action").field("event", action.event).field("action", action.action).close();
}

// The fields come out in the order of these calls, which is not the order of the written
// attributes: alpha, for one, follows the colours here. A member added to GraphicProps stays
// invisible in debug output until it gets a line in this chain.
void debug_append(DebugOut& out, const GraphicProps& p) {
  DebugRecord(out, "GraphicProps")
      .field("id", p.id)
      .field("boundary", p.boundary)
      .field("name", p.name)
      .field("visible", p.visible)
      .field("draw_param", p.draw_param)
      .field("ctm", p.ctm)
      .field("line_width", p.line_width)
      .field("cap", p.cap)
      .field("join", p.join)
      .field("miter_limit", p.miter_limit)
      .field("dash_pattern", p.dash_pattern)
      .field("dash_offset", p.dash_offset)
      .field("fill_color", p.fill_color)
      .field("stroke_color", p.stroke_color)
      .field("fill_attrs", p.fill_attrs)
      .field("stroke_attrs", p.stroke_attrs)
      .field("alpha", p.alpha)
      .field("clips", p.clips)
      .field("actions", p.actions)
      .close();
}

}  // namespace detail

// The public entry points add nothing of their own: the format is set by the debug_append
// overloads above, so a change to the output belongs there.
std::string debug_text(const GraphicProps& props) {
  return detail::debug_text_of(props);
}
std::string debug_text(const Clip& clip) {
  return detail::debug_text_of(clip);
}
std::string debug_text(const Action& action) {
  return detail::debug_text_of(action);
}

}  // namespace ofd
