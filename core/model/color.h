// Colours of page objects and drawing parameters: plain colour values,
// axial and radial shadings and tiling patterns.
//
//   <ofd:PathObject FillColor="255 0 0">                 plain colour as attribute
//   <ofd:StrokeColor Value="#FF #0 #80"/>                plain colour as element
//   <ofd:FillColor Value="SC 3 2 10 20"/>                spot colour 3, components 10 20
//   <ofd:FillColor>
//     <ofd:AxialShd StartPoint="0 0" EndPoint="10 0">    also AxialColor
//       <ofd:Segment Position="0"><ofd:Color Value="0 0 0"/></ofd:Segment>
//       <ofd:Segment Color="255 255 255"/>               Pos / Color attribute read too
//     </ofd:AxialShd>
//   </ofd:FillColor>
//   <ofd:FillColor Value="0"><ofd:Pattern Width="5" Height="5" XStep="6">
//     <ofd:CellContent>...page objects...</ofd:CellContent></ofd:Pattern></ofd:FillColor>
//
// The kind of a plain colour follows from its number of components alone;
// the ColorSpace, Index and Alpha of a colour element are kept beside it
// (ColorAttrs). Writers put every colour into a child element, as
// GB/T 33190 has it; a plain colour given as an attribute of the parent,
// as earlier versions of this tool wrote it, still reads. Failures are OfdError kind Parse, except a missing required
// attribute, which is kind Xml "元素 <{}> 缺少必填属性 '{}'".
//
// A pattern cell holds page objects (page_object.h), so this header only
// declares PageObject; code that copies or compares a PatternColor includes
// page_object.h.
//
// Schema: GB/T 33190-2016, Page.xsd (CT_Color, CT_AxialShd, CT_RadialShd, CT_Pattern).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/model/boxed.h"
#include "core/model/kept_xml.h"
#include "core/model/value_types.h"
#include "core/error/ofd_error.h"
#include "core/xml/xml_element.h"

namespace ofd {

struct PageObject;

namespace color {

struct Gray {
  std::uint8_t value = 0;
  friend bool operator==(const Gray&, const Gray&) = default;
};

struct Rgb {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

struct Cmyk {
  std::uint8_t c = 0;
  std::uint8_t m = 0;
  std::uint8_t y = 0;
  std::uint8_t k = 0;
  friend bool operator==(const Cmyk&, const Cmyk&) = default;
};

// A spot colour: its number, then its components. Components are read as
// 64-bit numbers and keep their low 8 bits.
struct Sc {
  std::uint64_t number = 0;
  std::vector<std::uint8_t> components;
  friend bool operator==(const Sc&, const Sc&) = default;
};

}  // namespace color

// A plain colour, in the variant order Gray, Rgb, Cmyk, Sc. It is a
// std::variant (std::visit, std::get_if apply directly) whose special
// members and comparison are compiled once, in color.cpp, instead of in
// every file that copies a record holding a colour.
using ColorValueVariant = std::variant<color::Gray, color::Rgb, color::Cmyk, color::Sc>;

struct ColorValue : ColorValueVariant {
  using ColorValueVariant::ColorValueVariant;
  using ColorValueVariant::operator=;

  ColorValue();
  ColorValue(const ColorValue&);
  ColorValue(ColorValue&&) noexcept;
  ColorValue& operator=(const ColorValue&);
  ColorValue& operator=(ColorValue&&) noexcept;
  ~ColorValue();

  friend bool operator==(const ColorValue&, const ColorValue&);
};

// One colour stop of a shading.
struct ColorSegment {
  double pos = 0;    // position along the gradient (0 start, 1 end), as resolved
  ColorValue color;  // the colour at that position

  friend bool operator==(const ColorSegment&, const ColorSegment&) = default;
};

struct AxialColor {
  StPos start_point;                   // StartPoint: start of the axis
  StPos end_point;                     // EndPoint: end of the axis
  std::vector<ColorSegment> segments;  // stops in document order, not sorted
  // What the element holds besides: MapType, MapUnit, Extend and any other
  // attribute, and children other than Segment, written back as read.
  KeptXml kept;

  friend bool operator==(const AxialColor&, const AxialColor&) = default;
};

struct RadialColor {
  StPos start_point;                   // StartPoint (or Center)
  StPos end_point;                     // EndPoint (or Center): centre of the end circle
  std::vector<ColorSegment> segments;  // stops in document order
  double end_radius = 0;               // EndRadius (or Radius)
  // What the element holds besides: StartRadius, Eccentricity, Angle,
  // MapType, MapUnit, Extend and any other attribute the form it was read
  // in does not take, and children other than Segment, written back as read.
  KeptXml kept;

  friend bool operator==(const RadialColor&, const RadialColor&) = default;
};

struct PatternColor {
  double width = 0;                // Width; 0 when absent
  double height = 0;               // Height; 0 when absent
  double x_step = 0;               // XStep when present and > 0, else width
  double y_step = 0;               // YStep when present and > 0, else height
  Boxed<CtMatrix> ctm;             // CTM (or Ctm)
  Boxed<ColorValue> base;          // the Value of the colour element holding the pattern
  std::vector<PageObject> cell;    // CellContent: the objects of one cell

  // Defined where PageObject is complete.
  friend bool operator==(const PatternColor&, const PatternColor&);
};

// The content of a colour element, in the variant order Color, Axial,
// Radial, Pattern. Its special members and comparison are compiled once, in
// shading.cpp, where the page objects of a pattern cell are complete.
using ColorFillVariant = std::variant<ColorValue, AxialColor, RadialColor, PatternColor>;

struct ColorFill : ColorFillVariant {
  using ColorFillVariant::ColorFillVariant;
  using ColorFillVariant::operator=;

  ColorFill();
  ColorFill(const ColorFill&);
  ColorFill(ColorFill&&) noexcept;
  ColorFill& operator=(const ColorFill&);
  ColorFill& operator=(ColorFill&&) noexcept;
  ~ColorFill();

  friend bool operator==(const ColorFill&, const ColorFill&);
};

// The attributes of a colour element (CT_Color) besides its Value.
struct ColorAttrs {
  std::optional<std::uint64_t> color_space;  // ColorSpace: a colour space resource
  std::optional<std::uint32_t> index;        // Index into that space's palette
  std::optional<std::uint32_t> alpha;        // Alpha, 0 (clear) to 255 (opaque)

  friend bool operator==(const ColorAttrs&, const ColorAttrs&) = default;
};

// A colour stop as read, before the positions are resolved.
struct RawColorSegment {
  std::optional<double> pos;  // Position or Pos; none when absent
  ColorValue color;

  friend bool operator==(const RawColorSegment&, const RawColorSegment&) = default;
};

// ---- Plain colour values -------------------------------------------------

// The text of a Value. After trimming: "SC n count c1 .. c_count" is a spot
// colour (further numbers ignored); otherwise 1, 3 or 4 components, each a
// decimal 0..255 with optional "+" or "#" and hex digits (optional "+"
// after "#"). Messages, each quoting the trimmed text:
//   "非法颜色值（分量应为 0~255 整数或 #十六进制）: '{}'"   a bad component
//   "颜色分量数量非法: '{}'"                                not 1, 3 or 4 components
//   "非法专色: '{}'" / "专色缺少分量: '{}'" / "专色分量数量不符: '{}'"   the SC form
OfdResult<ColorValue> parse_color(std::string_view text);

// Decimal components joined by one space; Sc as "SC number count c1 ..".
// A gray value is written as three equal components, which says the same
// in the RGB default space; with `declared_space` (the value is in a space
// of its own kind: one its element names, or a Gray default space) it stays
// one component.
std::string format_color(const ColorValue& value, bool declared_space = false);

// The kinds of colour space a plain value's components can be in.
enum class SpaceKind : std::uint8_t { Gray, Rgb, Cmyk };
inline constexpr std::size_t kSpaceKinds = 3;

// The kind of a plain value by its components; none for a spot colour.
std::optional<SpaceKind> space_kind_of(const ColorValue& value);

// The colour spaces plain values are written in, on the thread that holds
// a ColorSpacesScope. A Value without ColorSpace is in the default space
// (RGB unless a DefaultCS names another), which gives its components their
// meaning: "255 0 0" under a CMYK default is no red. So a value of another
// kind than the default's names a declared colour space of its own kind
// (`declared`, one per kind, from the resources in scope) and keeps its own
// components. A gray value under an RGB default needs none: three equal
// components say it exactly. Reading needs none of this: the kind of a
// value follows from its number of components.
struct ColorSpaces {
  SpaceKind default_kind = SpaceKind::Rgb;
  std::array<std::optional<std::uint64_t>, kSpaceKinds> declared;  // by SpaceKind

  friend bool operator==(const ColorSpaces&, const ColorSpaces&) = default;
};

// The spaces what this thread writes is in while the object lives; the
// ones it replaced come back after. Package writing holds one over each
// document and each page (a page's own DefaultCS rules its content);
// without one the default is RGB and nothing is declared.
class ColorSpacesScope {
 public:
  explicit ColorSpacesScope(const ColorSpaces& spaces) noexcept;
  ~ColorSpacesScope();
  ColorSpacesScope(const ColorSpacesScope&) = delete;
  ColorSpacesScope& operator=(const ColorSpacesScope&) = delete;

  // The spaces in force on this thread.
  static const ColorSpaces& current() noexcept;

 private:
  ColorSpaces was_;
};

// While it lives, collects the kinds of the values this thread wrote that
// wanted a declared space of their kind and found none in scope: they were
// written as without this (their own components, no ColorSpace), which a
// reader takes in the default space. The package writer then declares
// those spaces and writes the document again. Nested collectors each see
// every kind met while they live.
class UndeclaredSpaces {
 public:
  UndeclaredSpaces() noexcept;
  ~UndeclaredSpaces();
  UndeclaredSpaces(const UndeclaredSpaces&) = delete;
  UndeclaredSpaces& operator=(const UndeclaredSpaces&) = delete;

  // The kinds met, in SpaceKind order.
  std::vector<SpaceKind> kinds() const;
  bool any() const { return !kinds().empty(); }

  // Called by the colour writers.
  static void note(SpaceKind kind) noexcept;

 private:
  UndeclaredSpaces* outer_;
  std::array<bool, kSpaceKinds> met_{};
};

// Sets the "Value" of a colour element for `value`, and its "ColorSpace"
// when the value is written in a declared space of its own kind (above).
// `attrs` that name a ColorSpace of their own keep it: the value is then in
// that space, with its own components.
void set_color_value(XmlElement& element, const ColorValue& value,
                     const std::optional<ColorAttrs>& attrs = std::nullopt);

// ---- Colour elements -----------------------------------------------------

// The colour `name` of `parent`: an attribute `name` wins (parse_color);
// else the first child `name`: a Pattern, else AxialShd / AxialColor, else
// RadialShd / RadialColor among its children; else its Value; else none.
OfdResult<std::optional<ColorFill>> parse_color_element(const XmlElement& parent,
                                                        std::string_view name);

// The ColorSpace, Index and Alpha of the first child `name` of `parent`;
// none without such a child or when it has none of them. Values that do
// not read as unsigned numbers are Parse "元素 <{}> 属性 '{}' 不是正整数: '{}'".
OfdResult<std::optional<ColorAttrs>> parse_color_attrs(const XmlElement& parent,
                                                       std::string_view name);

// As parse_color_element, but only plain colours: the attribute, else the
// Value of the first child `name`; child content is never read.
OfdResult<std::optional<ColorValue>> parse_plain_color_element(const XmlElement& parent,
                                                               std::string_view name);

// The colour as an appended child `name` of `parent`: a plain colour as its
// Value, a shading or pattern as its child, then the attributes. `depth`
// is the nesting level of `parent` in its part (1 for a root): a pattern
// cell is kept within the reader's nesting limit (see write_pattern).
void write_color_element(XmlElement& parent, std::string_view name, const ColorFill& fill,
                         std::size_t depth = 1,
                         const std::optional<ColorAttrs>& attrs = std::nullopt);

// A plain colour as a child `name` of `parent` with its Value and attributes.
void write_plain_color_element(XmlElement& parent, std::string_view name, const ColorValue& value,
                               const std::optional<ColorAttrs>& attrs = std::nullopt);

// ---- Shadings and patterns -------------------------------------------------

// The geometry and the stops are all the drawing takes of a shading; the
// rest of the element (the extension and mapping attributes above all) is
// kept in the record's `kept`, so that a rewritten page says what its
// producer wrote, for the readers that honour it.

// StartPoint and EndPoint required (in that order), then every Segment.
OfdResult<AxialColor> parse_axial(const XmlElement& element);

// Segments first; then StartPoint, EndPoint and EndRadius when all three
// are present ("非法 EndRadius: '{}'"), else Center (required) as both points
// and Radius (required) as the end radius. A Center and Radius beside the
// three are kept as other attributes are; of the Center form, the long
// form's attributes are not (the writer sets them).
OfdResult<RadialColor> parse_radial(const XmlElement& element);

// Position (else Pos) in the plain number syntax, "非法分段位置: '{}'"; the
// colour from a Color child (Value required), else a Color attribute, else
// "Segment 缺少颜色（子元素 Color 或 Color 属性）".
OfdResult<RawColorSegment> parse_segment(const XmlElement& element);

// A missing first position is 0, a missing last (of two or more) is 1, and
// every run of missing positions is spaced evenly between its neighbours.
// Positions that were read stay as read.
std::vector<ColorSegment> resolve_segment_positions(const std::vector<RawColorSegment>& stops);

// Width, Height, XStep, YStep, CTM (else Ctm) and the CellContent objects;
// `base` stays none.
OfdResult<PatternColor> parse_pattern(const XmlElement& element);

XmlElement write_segment(const ColorSegment& segment);
// `depth` is the nesting level the shading element gets in its part, for
// the kept children (kept_xml.h).
XmlElement write_axial(const AxialColor& axial, std::size_t depth = 1);
XmlElement write_radial(const RadialColor& radial, std::size_t depth = 1);
// `depth` is the nesting level the Pattern element gets in its part. Cell
// objects that would end deeper than the XML reader accepts are left out,
// so the written part always reads back.
XmlElement write_pattern(const PatternColor& pattern, std::size_t depth = 1);

// ---- Debug texts -------------------------------------------------------------

// The record or variant name, then every field with its value; equal records
// give equal texts, different records different texts.
std::string debug_text(const ColorValue& value);
std::string debug_text(const ColorFill& fill);
std::string debug_text(const ColorSegment& segment);
std::string debug_text(const AxialColor& axial);
std::string debug_text(const RadialColor& radial);
std::string debug_text(const PatternColor& pattern);

namespace detail {
class DebugOut;
void debug_append(DebugOut& out, const ColorValue& value);
void debug_append(DebugOut& out, const ColorFill& fill);
void debug_append(DebugOut& out, const ColorAttrs& attrs);
void debug_append(DebugOut& out, const ColorSegment& segment);
void debug_append(DebugOut& out, const AxialColor& axial);
void debug_append(DebugOut& out, const RadialColor& radial);
void debug_append(DebugOut& out, const PatternColor& pattern);
}  // namespace detail

}  // namespace ofd
