// Annotation records: the appearance the converter draws itself for an
// annotation that has no usable appearance stream, and the small value
// readers the annotation code shares (default appearance, colours, field
// values, rectangle and ellipse paths).
//
// Everything here reads leniently: an entry of the wrong kind counts as
// absent and nothing fails.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "convert/pdf2ofd/page/state/page_context.h"
#include "core/model/color.h"
#include "core/model/page_object.h"
#include "core/model/path_data.h"
#include "pdf/object/annotation/annotation.h"
#include "pdf/object/read_value.h"

namespace ofd::pdf2ofd {

// An annotation's /Rect as stored: never reordered; (x1, y1) is taken as
// the lower-left and (x2, y2) as the upper-right corner.
struct AnnotRect {
  float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

using PageObjectGroup = std::vector<PageObject>;

// What a DA string sets: the font name without its slash, the size (0 when
// none is set) and the fill colour (Gray or Rgb).
struct DefaultAppearance {
  std::optional<std::string> font_name;
  double font_size = 0;
  std::optional<ColorValue> fill_color;
};

DefaultAppearance parse_default_appearance(std::string_view da);

// "/Helv 12 Tf 0 g": the DA wherever one is absent or not a string.
std::string_view default_appearance();

// One, three or four components become Gray, Rgb or Cmyk bytes; any other
// count gives none.
std::optional<ColorValue> color_array_to_color_value(const pdf::Color& color);

// The text of the field value /V (inherited): a string's text, a name's
// text, the string and name entries of an array joined by one space; else
// the empty text.
std::string annotation_text_value(pdf::ObjectResolver& store, const pdf::Annot& annot);

// Rectangle and ellipse outlines in PDF units, each point mapped through
// `t` (PDF default space to page millimetres).
void append_rect_path(std::vector<PathCmd>& path, const CtMatrix& t, double x1, double y1,
                      double x2, double y2);
void append_annot_rect_path(std::vector<PathCmd>& path, const CtMatrix& t, const AnnotRect& rect);
void append_ellipse_path(std::vector<PathCmd>& path, const CtMatrix& t, double x1, double y1,
                         double x2, double y2);

// The constant opacity (/CA) a markup annotation's substitute appearance is
// painted with: the number clamped to [0, 1]; 1 when absent, not a number
// or NaN, and for what is no markup (widgets, links, watermarks), which
// viewers paint opaque whatever they say. An appearance stream carries its
// own opacity (writers put it into the stream's graphics states as well)
// and is never given this one.
double substitute_opacity(pdf::ObjectResolver& store, const pdf::Annot& annot,
                          std::string_view subtype);

// Opacities at or below this draw nothing (under half of one step of 255).
inline constexpr double kClearOpacity = 0.004;

// The substitute appearance of one annotation: empty when nothing was
// drawn; else the geometry group first (possibly empty), then at most one
// group of field text. Every object carries the annotation's
// substitute_opacity times its own; a clear annotation draws nothing and
// spends no id. Takes object ids from the registry; may register a font
// resource and append a warning. Never fails.
std::vector<PageObjectGroup> convert_annotation(PageContext& ctx, const pdf::Annot& annot,
                                                std::string_view subtype, const AnnotRect& rect);

}  // namespace ofd::pdf2ofd
