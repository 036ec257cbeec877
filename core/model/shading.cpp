// Axial and radial shadings with their colour stops, and tiling patterns.
//
// Stops keep document order and the positions that were read: a producer's
// unsorted or out-of-range stops are the renderer's to judge, and writing
// them back unchanged keeps the file as it was. So do the attributes the
// model does not read (how the gradient extends past its ends, how it maps
// and repeats, a radial start radius): they are kept as read and written
// after the ones the writer makes.
#include <string_view>
#include <utility>

#include "core/model/color.h"
#include "core/model/detail/element_util.h"
#include "core/model/detail/value_tokens.h"
#include "core/model/page_object.h"
#include "core/limits.h"
#include "core/xml/number_format.h"

namespace ofd {

ColorFill::ColorFill() = default;
ColorFill::ColorFill(const ColorFill&) = default;
ColorFill::ColorFill(ColorFill&&) noexcept = default;
ColorFill& ColorFill::operator=(const ColorFill&) = default;
ColorFill& ColorFill::operator=(ColorFill&&) noexcept = default;
ColorFill::~ColorFill() = default;

bool operator==(const ColorFill& a, const ColorFill& b) {
  // The casts select the comparison of the underlying variant; without them this operator would
  // call itself without end.
  return static_cast<const ColorFillVariant&>(a) == static_cast<const ColorFillVariant&>(b);
}

namespace {

// The stops are collected first and placed afterwards, because a missing position depends on the
// stops around it. One bad stop fails the whole shading, while an element without stops gives an
// empty list.
OfdResult<std::vector<ColorSegment>> read_segments(const XmlElement& element) {
  std::vector<RawColorSegment> stops;
  for (const XmlElement& child : element.children) {
    if (child.name != "Segment") continue;
    auto stop = parse_segment(child);
    if (!stop) return ofd_fail(std::move(stop.error()));
    stops.push_back(std::move(*stop));
  }
  return resolve_segment_positions(stops);
}

std::string format_pos(const StPos& pos) {
  return format_number(pos.first) + ' ' + format_number(pos.second);
}

void append_segments(XmlElement& element, const std::vector<ColorSegment>& segments) {
  for (const ColorSegment& segment : segments) element.children.push_back(write_segment(segment));
}

// The child elements the reader takes in itself. If "Segment" were missing here, the stops would
// also be kept as unknown XML and written twice.
constexpr std::string_view kShadingChildren[] = {"Segment"};

}  // namespace

// Both points are required, and they are checked before the stops, so a missing point is reported
// ahead of a bad stop.
OfdResult<AxialColor> parse_axial(const XmlElement& element) {
  auto start = attr_text(element, "StartPoint");
  if (!start) return ofd_fail(detail::missing_attr(element.name, "StartPoint"));
  auto end = attr_text(element, "EndPoint");
  if (!end) return ofd_fail(detail::missing_attr(element.name, "EndPoint"));
  AxialColor axial;
  auto start_pos = parse_pos(*start);
  if (!start_pos) return ofd_fail(std::move(start_pos.error()));
  auto end_pos = parse_pos(*end);
  if (!end_pos) return ofd_fail(std::move(end_pos.error()));
  auto segments = read_segments(element);
  if (!segments) return ofd_fail(std::move(segments.error()));
  axial.start_point = *start_pos;
  axial.end_point = *end_pos;
  axial.segments = std::move(*segments);
  // These must match the attributes write_axial sets: one read into the model but not listed would
  // also be kept as unknown XML.
  static constexpr std::string_view kAttributes[] = {"StartPoint", "EndPoint"};
  axial.kept = keep_unknown_xml(element, {{kAttributes, kShadingChildren}});
  return axial;
}

// Two spellings are read into one model: the long form with StartPoint, EndPoint and EndRadius,
// and the short form with Center and Radius. The long form wins when its three attributes are all
// present.
OfdResult<RadialColor> parse_radial(const XmlElement& element) {
  auto segments = read_segments(element);
  if (!segments) return ofd_fail(std::move(segments.error()));
  RadialColor radial;
  radial.segments = std::move(*segments);
  auto radius = attr_text(element, "EndRadius");
  auto start = attr_text(element, "StartPoint");
  auto end = attr_text(element, "EndPoint");
  // If even one of the three is missing, the short form is tried, so an element with both points
  // but neither EndRadius nor Center is reported as lacking Center.
  if (radius && start && end) {
    auto start_pos = parse_pos(*start);
    if (!start_pos) return ofd_fail(std::move(start_pos.error()));
    auto end_pos = parse_pos(*end);
    if (!end_pos) return ofd_fail(std::move(end_pos.error()));
    auto value = detail::number_from_token(*radius);
    if (!value) return ofd_fail(ofd_error(OfdErrorKind::Parse, "非法 EndRadius: '{}'", *radius));
    radial.start_point = *start_pos;
    radial.end_point = *end_pos;
    radial.end_radius = *value;
    // Center and Radius are not listed, so when they stand beside a complete long form they are
    // kept as unknown attributes.
    static constexpr std::string_view kAttributes[] = {"StartPoint", "EndPoint", "EndRadius"};
    radial.kept = keep_unknown_xml(element, {{kAttributes, kShadingChildren}});
    return radial;
  }
  auto center = attr_text(element, "Center");
  if (!center) return ofd_fail(detail::missing_attr(element.name, "Center"));
  auto center_pos = parse_pos(*center);
  if (!center_pos) return ofd_fail(std::move(center_pos.error()));
  auto r = attr_number(element, "Radius");
  if (!r) return ofd_fail(std::move(r.error()));
  // The result has two layers: a malformed number failed above, while an empty value here means
  // the attribute is absent.
  if (!*r) return ofd_fail(detail::missing_attr(element.name, "Radius"));
  // The short form becomes a gradient whose two points coincide. As write_radial writes the long
  // form, a Center of "10 10" comes back as equal StartPoint and EndPoint, and Radius as
  // EndRadius.
  radial.start_point = *center_pos;
  radial.end_point = *center_pos;
  radial.end_radius = **r;
  // The writer sets the long form's three itself, so a stray one of them
  // here is not kept either: it would never be written back.
  static constexpr std::string_view kCenterAttributes[] = {"Center", "Radius", "StartPoint", "EndPoint",
                                                           "EndRadius"};
  radial.kept = keep_unknown_xml(element, {{kCenterAttributes, kShadingChildren}});
  return radial;
}

// "Position" is preferred to "Pos", and a Color child to a Color attribute. An absent position is
// left open for resolve_segment_positions, but a missing colour is an error.
OfdResult<RawColorSegment> parse_segment(const XmlElement& element) {
  RawColorSegment stop;
  auto pos = attr_text(element, "Position");
  if (!pos) pos = attr_text(element, "Pos");
  if (pos) {
    // The whole value, untrimmed: " 0.5" is not a position.
    stop.pos = detail::number_from_token(*pos);
    // A position that is present but unreadable fails here, so that it is not mistaken for an
    // absent one and filled in.
    if (!stop.pos) return ofd_fail(ofd_error(OfdErrorKind::Parse, "非法分段位置: '{}'", *pos));
  }
  std::optional<std::string_view> text;
  if (const XmlElement* color = find_child(element, "Color")) {
    text = attr_text(*color, "Value");
    // A Color child without a Value is an error even if the segment has a Color attribute as well;
    // the child's presence settles which spelling is read.
    if (!text) return ofd_fail(detail::missing_attr("Color", "Value"));
  } else {
    text = attr_text(element, "Color");
  }
  if (!text) {
    return ofd_fail(
        ofd_error(OfdErrorKind::Parse, "Segment 缺少颜色（子元素 Color 或 Color 属性）"));
  }
  auto color = parse_color(*text);
  if (!color) return ofd_fail(std::move(color.error()));
  stop.color = std::move(*color);
  return stop;
}

// Positions that were given pass through untouched, without sorting or clamping; only gaps are
// filled, evenly between their known neighbours. The result has one stop for each input stop, in
// the same order.
std::vector<ColorSegment> resolve_segment_positions(const std::vector<RawColorSegment>& stops) {
  std::vector<ColorSegment> out;
  out.reserve(stops.size());
  std::vector<std::optional<double>> pos;
  pos.reserve(stops.size());
  for (const RawColorSegment& stop : stops) pos.push_back(stop.pos);
  // An open first stop goes to 0 and, with two or more stops, an open last one to 1. A lone open
  // stop therefore lands at 0.
  if (!pos.empty() && !pos.front()) pos.front() = 0.0;
  if (pos.size() >= 2 && !pos.back()) pos.back() = 1.0;
  // After the two fixes above every run of missing positions has a known
  // neighbour on both sides.
  for (std::size_t j = 0; j < pos.size(); ++j) {
    if (pos[j]) continue;
    std::size_t k = j;
    while (!pos[k]) ++k;
    // The first position is known by now, so j is at least 1 and j - 1 is a valid index.
    double c = *pos[j - 1];
    double d = *pos[k];
    // A run of n missing stops splits the span into n + 1 steps. For 0, open, open, 0.9, j is 1
    // and k is 3, giving 3 steps and the positions 0.3 and 0.6.
    double steps = static_cast<double>(k - j + 1);
    for (std::size_t l = j; l < k; ++l) {
      pos[l] = c + static_cast<double>(l - j + 1) * (d - c) / steps;
    }
    // Position k is known, so the loop's own increment may step past it.
    j = k;
  }
  for (std::size_t i = 0; i < stops.size(); ++i)
    out.push_back(ColorSegment{*pos[i], stops[i].color});
  return out;
}

OfdResult<PatternColor> parse_pattern(const XmlElement& element) {
  std::optional<double> sizes[4];
  // The order fixes what each index of sizes means below, so the two must change together.
  const char* names[4] = {"Width", "Height", "XStep", "YStep"};
  for (int i = 0; i < 4; ++i) {
    auto value = attr_number(element, names[i]);
    if (!value) return ofd_fail(std::move(value.error()));
    sizes[i] = *value;
  }
  PatternColor pattern;
  // A missing size is read as 0 rather than refused; a malformed one has already failed in the
  // loop.
  pattern.width = sizes[0].value_or(0);
  pattern.height = sizes[1].value_or(0);
  // An absent, zero or negative step falls back to the tile's size, so a Width of 20 without XStep
  // repeats every 20 units, tile against tile. The height is treated alike.
  pattern.x_step = sizes[2] && *sizes[2] > 0 ? *sizes[2] : pattern.width;
  pattern.y_step = sizes[3] && *sizes[3] > 0 ? *sizes[3] : pattern.height;
  auto ctm = attr_text(element, "CTM");
  // Both spellings are read; write_pattern writes "CTM".
  if (!ctm) ctm = attr_text(element, "Ctm");
  if (ctm) {
    auto m = parse_matrix(*ctm);
    if (!m) return ofd_fail(std::move(m.error()));
    pattern.ctm = *m;
  }
  if (const XmlElement* cell = find_child(element, "CellContent")) {
    auto objects = parse_page_objects(*cell);
    if (!objects) return ofd_fail(std::move(objects.error()));
    pattern.cell = std::move(*objects);
  }
  return pattern;
}

// The colour is written as a child element whichever spelling was read, and the position is
// written out even if it was filled in rather than given.
XmlElement write_segment(const ColorSegment& segment) {
  XmlElement element;
  element.name = "Segment";
  set_attr(element, "Position", format_number(segment.pos));
  XmlElement color;
  color.name = "Color";
  set_color_value(color, segment.color);
  element.children.push_back(std::move(color));
  return element;
}

XmlElement write_axial(const AxialColor& axial, std::size_t depth) {
  XmlElement element;
  element.name = "AxialShd";
  set_attr(element, "StartPoint", format_pos(axial.start_point));
  set_attr(element, "EndPoint", format_pos(axial.end_point));
  append_segments(element, axial.segments);
  restore_kept_xml(element, axial.kept, depth);
  return element;
}

// The start and end points are both written even when they are equal, so a shading read from the
// short form comes back in the long one.
XmlElement write_radial(const RadialColor& radial, std::size_t depth) {
  XmlElement element;
  element.name = "RadialShd";
  set_attr(element, "StartPoint", format_pos(radial.start_point));
  set_attr(element, "EndPoint", format_pos(radial.end_point));
  set_attr(element, "EndRadius", format_number(radial.end_radius));
  append_segments(element, radial.segments);
  restore_kept_xml(element, radial.kept, depth);
  return element;
}

XmlElement write_pattern(const PatternColor& pattern, std::size_t depth) {
  XmlElement element;
  element.name = "Pattern";
  set_attr(element, "Width", format_number(pattern.width));
  set_attr(element, "Height", format_number(pattern.height));
  set_attr(element, "XStep", format_number(pattern.x_step));
  set_attr(element, "YStep", format_number(pattern.y_step));
  // Without a matrix the attribute is left out, so an absent CTM stays distinct from an identity
  // matrix.
  if (pattern.ctm) {
    const CtMatrix& m = *pattern.ctm;
    set_attr(element, "CTM", format_matrix(m.a, m.b, m.c, m.d, m.e, m.f));
  }
  XmlElement cell;
  cell.name = "CellContent";
  // The objects lie inside CellContent, one level below the pattern, hence the extra depth. The
  // element is written even when the cell is empty.
  write_objects_into(cell, pattern.cell, depth + 1);
  element.children.push_back(std::move(cell));
  return element;
}

// Numbers are compared exactly, and the cells object by object. A field added to PatternColor has
// to be added here too, or patterns that differ in it would compare equal.
bool operator==(const PatternColor& a, const PatternColor& b) {
  return a.width == b.width && a.height == b.height && a.x_step == b.x_step &&
         a.y_step == b.y_step && a.ctm == b.ctm && a.base == b.base && a.cell == b.cell;
}

}  // namespace ofd
