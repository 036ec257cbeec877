// A short text of parsed content operations for the content tests: each
// operation as its kind name with its payload in parentheses, joined by
// spaces ("MoveTo(10,20) CurveTo(10,20 30,40 50,60)").
#pragma once

#include <string>
#include <type_traits>
#include <vector>

#include <fmt/format.h>

#include "pdf/object/content_op.h"
#include "pdf/object/debug_fmt.h"

namespace ofd::pdf::testing {

// Payload numbers go through this one formatter, which writes whole floats without a fraction, so
// expectations can say MoveTo(10,20).
inline std::string describe_number(float v) {
  return fmt_pdf_number(v);
}

// A comma joins the two halves of a point while spaces separate points, which keeps the pairs of a
// CurveTo readable.
inline std::string describe_point(const Point& p) {
  return describe_number(p.x) + "," + describe_number(p.y);
}

// Tries Gray, Rgb and Cmyk in turn and takes what is left to be Other. The std::get below throws
// if ContentColor holds something else, so a new alternative needs its own branch here.
inline std::string describe_color(const ContentColor& c) {
  if (const auto* g = std::get_if<Color::Gray>(&c.value)) return "Gray " + describe_number(g->v);
  if (const auto* r = std::get_if<Color::Rgb>(&c.value)) {
    return fmt::format("Rgb {} {} {}", describe_number(r->r), describe_number(r->g),
                       describe_number(r->b));
  }
  if (const auto* k = std::get_if<Color::Cmyk>(&c.value)) {
    return fmt::format("Cmyk {} {} {} {}", describe_number(k->c), describe_number(k->m),
                       describe_number(k->y), describe_number(k->k));
  }
  std::string out = "Other";
  // Each element brings its own leading space: the operand /P0 gives "Other /P0", and no operands
  // leave just "Other".
  for (const Primitive& p : std::get<Color::Other>(c.value).elements) out += " " + fmt_primitive(p);
  return out;
}

// The names are listed in the order of the alternatives of ContentOp, since describe passes the
// variant's index. A new operation must get its name at the same position, or the ones after it
// are mislabelled. The index must lie within the table.
inline const char* kind_name(std::size_t index) {
  static const char* const names[] = {
      "BeginMarkedContent", "EndMarkedContent", "MarkedContentPoint", "ClosePath", "MoveTo",
      "LineTo", "CurveTo", "AppendRect", "EndPath", "Stroke", "FillStroke", "Fill",
      "PaintShading", "Clip", "SaveState", "RestoreState", "ConcatMatrix", "LineWidth",
      "DashPattern", "SetLineJoin", "SetLineCap", "MiterLimit", "Flatness", "SetExtGState",
      "StrokeColor", "FillColor", "FillColorSpace", "StrokeColorSpace", "SetRenderingIntent",
      "BeginText", "EndText", "CharSpacing", "WordSpacing", "HorizontalScaling", "TextLeading",
      "SetFont", "SetTextRenderMode", "TextRise", "MoveTextLine", "SetTextMatrix", "NextLine",
      "ShowText", "ShowTextArray", "PaintXObject", "PaintInlineImage"};
  return names[index];
}

// Picks the branch at compile time, mostly by which members an operation has. The first match
// wins, so branches for specific shapes must stay ahead of the general ones that would also fit
// them.
inline std::string describe_payload(const ContentOp& o) {
  return std::visit(
      [](const auto& v) -> std::string {
        using V = std::decay_t<decltype(v)>;
        if constexpr (requires { v.p; } && requires { v.c1; }) {
          // A curve has an end point p as well, so this test has to come before the plain p
          // branch, which would drop both control points.
          return describe_point(v.c1) + " " + describe_point(v.c2) + " " + describe_point(v.p);
        } else if constexpr (requires { v.p; }) {
          return describe_point(v.p);
        } else if constexpr (requires { v.offset; }) {
          return describe_point(v.offset);
        } else if constexpr (requires { v.tag; }) {
          // Properties are optional: BMC gives just the tag, BDC with a dictionary gives the tag,
          // a space and the dictionary.
          return v.tag.str() + (v.properties ? " " + fmt_primitive(*v.properties) : "");
        } else if constexpr (std::is_same_v<V, op::AppendRect>) {
          // Matched by type and ahead of the width branch, which would otherwise print a rectangle
          // as its width alone.
          return fmt::format("{},{},{},{}", describe_number(v.x), describe_number(v.y),
                             describe_number(v.width), describe_number(v.height));
        } else if constexpr (requires { v.rule; }) {
          return v.rule == FillRule::NonZero ? "NonZero" : "EvenOdd";
        } else if constexpr (requires { v.matrix; }) {
          const Matrix& m = v.matrix;
          return fmt::format("{} {} {} {} {} {}", describe_number(m.a), describe_number(m.b),
                             describe_number(m.c), describe_number(m.d), describe_number(m.e),
                             describe_number(m.f));
        } else if constexpr (std::is_same_v<V, op::DashPattern>) {
          // The phase comes last without a bracket around the pattern, so "[3 1] 0 d" reads "3 1
          // 0" and an empty pattern leaves the phase alone.
          std::string out;
          for (float f : v.pattern) out += describe_number(f) + " ";
          return out + describe_number(v.phase);
        } else if constexpr (std::is_same_v<V, op::SetLineJoin>) {
          return std::to_string(static_cast<int>(v.join));
        } else if constexpr (std::is_same_v<V, op::SetLineCap>) {
          return std::to_string(static_cast<int>(v.cap));
        } else if constexpr (std::is_same_v<V, op::SetTextRenderMode>) {
          return std::to_string(v.mode);
        } else if constexpr (std::is_same_v<V, op::SetRenderingIntent>) {
          // Prints the enumerator's number, so expectations depend on the enum's values:
          // /Perceptual is expected as 3.
          return std::to_string(static_cast<int>(v.intent));
        } else if constexpr (std::is_same_v<V, op::SetFont>) {
          // Stands before the general name branch, which would lose the size.
          return v.name.str() + " " + describe_number(v.size);
        } else if constexpr (requires { v.name; }) {
          return v.name.str();
        } else if constexpr (requires { v.color; }) {
          return describe_color(v.color);
        } else if constexpr (requires { v.value; }) {
          return describe_number(v.value);
        } else if constexpr (requires { v.width; }) {
          return describe_number(v.width);
        } else if constexpr (requires { v.limit; }) {
          return describe_number(v.limit);
        } else if constexpr (requires { v.tolerance; }) {
          return describe_number(v.tolerance);
        } else if constexpr (std::is_same_v<V, op::ShowText>) {
          return fmt_pdf_string(v.string);
        } else if constexpr (std::is_same_v<V, op::ShowTextArray>) {
          std::string out;
          for (const TextArrayItem& item : v.items) {
            // The separator goes in front of an item once something has been written, so there is
            // no space at either end.
            if (!out.empty()) out += " ";
            if (const auto* s = std::get_if<PdfString>(&item.value)) {
              out += fmt_pdf_string(*s);
            } else {
              out += describe_number(std::get<float>(item.value));
            }
          }
          return out;
        } else if constexpr (std::is_same_v<V, op::PaintInlineImage>) {
          // Shows just the size; tests that care about the data or the filters look into the image
          // itself.
          return fmt::format("{}x{}", v.inline_image->info.width, v.inline_image->info.height);
        } else {
          // Operations without a payload, such as SaveState, end here, and describe then writes no
          // parentheses.
          return "";
        }
      },
      o);
}

// An empty payload leaves the bare kind name, so a TJ without operands reads "ShowTextArray" and
// an empty list of operations gives an empty text.
inline std::string describe(const std::vector<ContentOp>& ops) {
  std::string out;
  for (const ContentOp& o : ops) {
    if (!out.empty()) out += " ";
    out += kind_name(o.index());
    const std::string payload = describe_payload(o);
    if (!payload.empty()) out += "(" + payload + ")";
  }
  return out;
}

}  // namespace ofd::pdf::testing
