// ContentOp: one parsed content-stream operation (ISO 32000-1 8.2, Annex A)
// with its operands converted, and the values it carries.
//
// 45 kinds; the variant index is the kind's number. Some operators give
// several operations: s is ClosePath, Stroke; b and b* ClosePath,
// FillStroke; ' NextLine, ShowText; " WordSpacing, CharSpacing, NextLine,
// ShowText; TD TextLeading (the negated ty), MoveTextLine. A v curve takes
// its first control point from the parser's current point; a y curve's
// second control point is its end point. Names are kept without "/".
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "pdf/core/primitive.h"
#include "pdf/object/image_dict.h"
#include "pdf/object/read_value.h"
#include "pdf/object/small_values.h"

namespace ofd::pdf {

struct Point {
  float x = 0;
  float y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

enum class FillRule : std::uint8_t { EvenOdd = 0, NonZero = 1 };

// The operands of the colour operators: g/G Gray, rg/RG Rgb, k/K Cmyk, and
// sc/scn/SC/SCN every operand as written (numbers, a pattern name, or none).
using ContentColor = Color;

// One element of a TJ array.
struct TextArrayItem {
  std::variant<PdfString, float> value;  // Text, Spacing
  friend bool operator==(const TextArrayItem&, const TextArrayItem&) = default;
};

namespace op {
struct BeginMarkedContent { Name tag; std::optional<Primitive> properties; };
struct EndMarkedContent {};
struct MarkedContentPoint { Name tag; std::optional<Primitive> properties; };
struct ClosePath {};
struct MoveTo { Point p; };
struct LineTo { Point p; };
struct CurveTo { Point c1, c2, p; };
struct AppendRect { float x, y, width, height; };
struct EndPath {};
struct Stroke {};
struct FillStroke { FillRule rule; };
struct Fill { FillRule rule; };
struct PaintShading { Name name; };
struct Clip { FillRule rule; };
struct SaveState {};
struct RestoreState {};
struct ConcatMatrix { Matrix matrix; };
struct LineWidth { float width; };
struct DashPattern { std::vector<float> pattern; float phase; };
struct SetLineJoin { LineJoin join; };
struct SetLineCap { LineCap cap; };
struct MiterLimit { float limit; };
struct Flatness { float tolerance; };
struct SetExtGState { Name name; };
struct StrokeColor { ContentColor color; };
struct FillColor { ContentColor color; };
struct FillColorSpace { Name name; };
struct StrokeColorSpace { Name name; };
struct SetRenderingIntent { RenderingIntent intent; };
struct BeginText {};
struct EndText {};
struct CharSpacing { float value; };
struct WordSpacing { float value; };
struct HorizontalScaling { float value; };  // percent, as written
struct TextLeading { float value; };
struct SetFont { Name name; float size; };
struct SetTextRenderMode { std::uint8_t mode; };
struct TextRise { float value; };
struct MoveTextLine { Point offset; };
struct SetTextMatrix { Matrix matrix; };
struct NextLine {};
struct ShowText { PdfString string; };
struct ShowTextArray { std::vector<TextArrayItem> items; };
struct PaintXObject { Name name; };
struct PaintInlineImage { std::shared_ptr<const ImageXObject> inline_image; };
}  // namespace op

using ContentOp = std::variant<
    op::BeginMarkedContent, op::EndMarkedContent, op::MarkedContentPoint, op::ClosePath,
    op::MoveTo, op::LineTo, op::CurveTo, op::AppendRect, op::EndPath, op::Stroke, op::FillStroke,
    op::Fill, op::PaintShading, op::Clip, op::SaveState, op::RestoreState, op::ConcatMatrix,
    op::LineWidth, op::DashPattern, op::SetLineJoin, op::SetLineCap, op::MiterLimit,
    op::Flatness, op::SetExtGState, op::StrokeColor, op::FillColor, op::FillColorSpace,
    op::StrokeColorSpace, op::SetRenderingIntent, op::BeginText, op::EndText, op::CharSpacing,
    op::WordSpacing, op::HorizontalScaling, op::TextLeading, op::SetFont, op::SetTextRenderMode,
    op::TextRise, op::MoveTextLine, op::SetTextMatrix, op::NextLine, op::ShowText,
    op::ShowTextArray, op::PaintXObject, op::PaintInlineImage>;
static_assert(std::variant_size_v<ContentOp> == 45);

// The target of one parse of one byte buffer.
struct OperationBuilder {
  std::vector<ContentOp> ops;
  Point last_point;                       // the first control point of v
  bool in_compatibility_section = false;  // BX ... EX: unknown operators ignored
  // Hexadecimal string operands read with bytes that are no hex digit
  // passed over (content_parse.h); a caller warns of them.
  std::size_t repaired_hex_strings = 0;
};

}  // namespace ofd::pdf
