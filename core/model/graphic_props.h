// GraphicProps: what every page object shares.
//
//   <ofd:PathObject ID="5" Boundary="10 10 50 20" Name="n" Visible="true"
//       DrawParam="#4" CTM="1 0 0 1 0 0" LineWidth="0.5" Cap="Round" Join="Miter"
//       MiterLimit="4" DashPattern="1 2" DashOffset="0" Alpha="128">
//     <ofd:Actions>...</ofd:Actions>               action.h
//     <ofd:Clips>...</ofd:Clips>                   clip.h
//     <ofd:FillColor Value="255 0 0" Alpha="80"/>  (also read: a FillColor attribute)
//     <ofd:StrokeColor Value="0 0 0"/>
//   </ofd:PathObject>
//
// Absent attributes stay absent: the users of the model decide effective
// values. Alpha is kept as read, without a range check: the renderer takes
// a value up to 1 as a fraction (files written by older builds hold "0.5")
// and a larger one as a level of 255. It is written as the level the
// format defines (format_alpha).
//
// Schema: GB/T 33190-2016, Page.xsd (CT_GraphicUnit, the attributes and children
// every page object inherits).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/action.h"
#include "core/model/boxed.h"
#include "core/model/clip.h"
#include "core/model/color.h"
#include "core/model/kept_xml.h"
#include "core/model/value_types.h"
#include "core/error/ofd_error.h"
#include "core/xml/xml_element.h"

namespace ofd {

enum class CapStyle : std::uint8_t { Butt, Round, Square };
enum class JoinStyle : std::uint8_t { Miter, Round, Bevel };

struct GraphicProps {
  std::optional<std::uint64_t> id;  // ID; none when not a number
  std::optional<StBox> boundary;    // Boundary
  Boxed<std::string> name;          // Name, verbatim
  std::optional<bool> visible;      // Visible, "true" or "false"
  std::optional<std::uint64_t>
      draw_param;                     // DrawParam (leading "#" skipped); none when not a number
  std::optional<CtMatrix> ctm;        // CTM, else Ctm
  std::optional<double> line_width;   // LineWidth
  std::optional<CapStyle> cap;        // Cap
  std::optional<JoinStyle> join;      // Join
  std::optional<double> miter_limit;  // MiterLimit
  Boxed<std::vector<double>> dash_pattern;  // DashPattern; empty value: empty list
  std::optional<double> dash_offset;                // DashOffset
  std::optional<ColorFill> fill_color;    // FillColor attribute, else first FillColor child
  std::optional<ColorFill> stroke_color;  // StrokeColor attribute, else first StrokeColor child
  Boxed<ColorAttrs> fill_attrs;    // ColorSpace, Index, Alpha of the FillColor element
  Boxed<ColorAttrs> stroke_attrs;  // the same of the StrokeColor element
  std::optional<double> alpha;            // Alpha, as written
  std::vector<Clip> clips;                // Clip children of the first Clips
  std::vector<Action> actions;            // kept Action children of the first Actions

  friend bool operator==(const GraphicProps&, const GraphicProps&) = default;
};

// The common attributes and children of an object element. Messages:
//   "元素 <{}> 属性 '{}' 不是布尔值: '{}'"   Visible
//   "元素 <{}> 属性 '{}' 不是数字: '{}'"     LineWidth, MiterLimit, DashOffset, Alpha
//   "未知线帽样式: '{}'" / "未知连接样式: '{}'"   Cap, Join
// and those of parse_box, parse_matrix, parse_number_list, the colours,
// parse_clip and parse_action, unchanged.
OfdResult<GraphicProps> parse_graphic_props(const XmlElement& element);

// Which colour a kind of object writes first: a path object the stroke
// (the standard's PathObject has StrokeColor before FillColor), every
// other kind the fill.
enum class ColorOrder { FillFirst, StrokeFirst };

// Sets the present attributes on `element` (replacing same-named ones in
// place), then appends Actions, Clips and the two colours in `order`, the
// object's own children to follow (the standard's sequence). A
// clip whose trans_flag is false and that has no CTM is written with the
// identity as its Area's CTM (no TransFlag), which draws the same.
// `depth` is the nesting level of `element` in its part.
void write_graphic_props(const GraphicProps& props, XmlElement& element, std::size_t depth = 1,
                         ColorOrder order = ColorOrder::FillFirst);

// Every attribute and child name parse_graphic_props looks at, for the
// kept XML of the object kinds.
KnownNames graphic_props_names();

// "Butt", "Round", "Square" exactly; else Parse "未知线帽样式: '{}'".
OfdResult<CapStyle> parse_cap_style(std::string_view text);
// "Miter", "Round", "Bevel" exactly; else Parse "未知连接样式: '{}'".
OfdResult<JoinStyle> parse_join_style(std::string_view text);

// The Alpha text of a model alpha: the integer level 0..255 that other
// readers expect. A value up to 1 is a fraction and gives round(255 * a);
// a larger one is already a level and is rounded and held to 255; NaN and
// negatives give "0". The level 1 is never written, since reading takes 1
// as the fraction 1 (opaque): 0 or 2, whichever is nearer, stands for it.
std::string format_alpha(double alpha);

std::string_view cap_style_text(CapStyle cap);
std::string_view join_style_text(JoinStyle join);

std::string debug_text(const GraphicProps& props);
std::string debug_text(const Clip& clip);
std::string debug_text(const Action& action);

namespace detail {
class DebugOut;
void debug_append(DebugOut& out, const GraphicProps& props);
void debug_append(DebugOut& out, const Clip& clip);
void debug_append(DebugOut& out, const Action& action);
void debug_append(DebugOut& out, CapStyle cap);
void debug_append(DebugOut& out, JoinStyle join);
void debug_append(DebugOut& out, ActionEvent event);
void debug_append(DebugOut& out, const ActionKind& kind);
}  // namespace detail

}  // namespace ofd
