/*
 * Builds a gradient as a pattern object that points to a shading, which in turn points to a colour
 * function. write_gradient_pattern normalises the stops with function_stops, has
 * write_gradient_functions write one interpolation per neighbouring pair, and stitches these
 * together when there are several. Object numbers are handed out before the objects are written,
 * so references may point forward.
 */
#include "convert/ofd2pdf/resources/gradient_pattern.h"

#include <algorithm>
#include <cmath>

#include "base/overloaded.h"
#include "convert/ofd2pdf/writer/pdf_value.h"

namespace ofd::ofd2pdf {

namespace {

PdfArray rgb(const ColorStop& s) { return real_array({s.r, s.g, s.b}); }

// The three Range pairs give the function three outputs, one for each DeviceRGB component.
PdfDict function_head(int type) {
  PdfDict d;
  d.set("FunctionType", PdfValue::integer(type));
  d.set("Domain", real_array({0, 1}));
  d.set("Range", real_array({0, 1, 0, 1, 0, 1}));
  return d;
}

}  // namespace

std::vector<ColorStop> function_stops(std::span<const render::GradientStop> stops) {
  std::vector<ColorStop> out;
  out.reserve(stops.size() + 2);
  for (const render::GradientStop& s : stops) {
    // A NaN would break the ordering the sort below depends on, as it compares false with
    // everything.
    float pos = std::isnan(s.pos) ? 0.0f : s.pos;
    // std::clamp keeps a NaN channel; the writer prints NaN as 0.
    out.push_back({pos, std::clamp(s.color.r, 0.0f, 1.0f), std::clamp(s.color.g, 0.0f, 1.0f),
                   std::clamp(s.color.b, 0.0f, 1.0f)});
  }
  if (out.empty()) out = {ColorStop{0, 0, 0, 0}, ColorStop{1, 0, 0, 0}};
  // Stability matters for two stops at one position: their given order decides which colour lies
  // on which side of a hard edge.
  std::stable_sort(out.begin(), out.end(),
                   [](const ColorStop& a, const ColorStop& b) { return a.pos < b.pos; });
  // Stops at 0.25 and 0.75 become 0, 0.25, 0.75 and 1, so the colour is constant outside the given
  // pair.
  if (out.front().pos > 0) {
    ColorStop first = out.front();
    first.pos = 0;
    out.insert(out.begin(), first);
  }
  if (out.back().pos < 1) {
    ColorStop last = out.back();
    last.pos = 1;
    out.push_back(last);
  }
  return out;
}

std::vector<std::int32_t> write_gradient_functions(std::span<const ColorStop> stops,
                                                   PdfWriter& writer, ObjectNumbers& numbers) {
  std::vector<std::int32_t> out;
  // Writing the test as i + 1 avoids unsigned wrap for an empty list; n stops give n - 1
  // functions.
  for (std::size_t i = 0; i + 1 < stops.size(); ++i) {
    std::int32_t number = numbers.take();
    PdfDict d = function_head(2);
    d.set("C0", rgb(stops[i]));
    d.set("C1", rgb(stops[i + 1]));
    d.set("N", PdfValue::integer(1));
    writer.write_object(number, d);
    out.push_back(number);
  }
  return out;
}

std::int32_t write_gradient_pattern(PdfWriter& writer, ObjectNumbers& numbers,
                                    const GradientPatternEntry& entry) {
  // These two numbers are taken before the functions', although both objects are written after
  // them.
  std::int32_t pattern = numbers.take();
  std::int32_t shading = numbers.take();

  // The explicit return type yields a reference into entry.paint instead of a copy of the stop
  // list.
  const std::vector<render::GradientStop>& given = std::visit(
      [](const auto& p) -> const std::vector<render::GradientStop>& { return p.stops; },
      entry.paint);
  std::vector<ColorStop> stops = function_stops(given);
  std::vector<std::int32_t> pieces = write_gradient_functions(stops, writer, numbers);
  // There is at least one piece, since function_stops returns two stops or more.
  std::int32_t function = pieces.front();
  if (pieces.size() > 1) {
    function = numbers.take();
    PdfDict d = function_head(3);
    PdfArray refs;
    PdfArray bounds;
    PdfArray encode;
    for (std::int32_t n : pieces) {
      refs.push_back(PdfRef{n});
      // Each piece expects its own input from 0 to 1, so its interval is stretched to that. With
      // bounds 0.25 and 0.75, t = 0.5 falls in the middle piece and reaches it as (0.5 - 0.25) /
      // 0.5 = 0.5.
      encode.push_back(PdfValue::real(0));
      encode.push_back(PdfValue::real(1));
    }
    // Only inner stops are bounds: k functions need k - 1, and the Domain supplies both outer
    // ends.
    for (std::size_t i = 1; i + 1 < stops.size(); ++i) bounds.push_back(PdfValue::real(stops[i].pos));
    d.set("Functions", std::move(refs));
    d.set("Bounds", std::move(bounds));
    d.set("Encode", std::move(encode));
    writer.write_object(function, d);
  }

  PdfDict p;
  p.set("Type", pdf_name("Pattern"));
  p.set("PatternType", PdfValue::integer(2));
  p.set("Shading", PdfRef{shading});
  writer.write_object(pattern, p);

  // Points are millimetres times k, with y measured from the bottom: y = 10 on a page 297 high
  // becomes (297 - 10) * k.
  const double k = kPointsPerMm;
  const double h = entry.page_height;
  PdfDict s;
  s.set("ColorSpace", pdf_name("DeviceRGB"));
  s.set("Function", PdfRef{function});
  std::visit(base::Overloaded{
                 [&](const render::paint::Linear& l) {
                   s.set("ShadingType", PdfValue::integer(2));
                   s.set("Coords", real_array({l.start.first * k, (h - l.start.second) * k,
                                               l.end.first * k, (h - l.end.second) * k}));
                 },
                 [&](const render::paint::Radial& r) {
                   s.set("ShadingType", PdfValue::integer(3));
                   s.set("Coords", real_array({r.start.first * k, (h - r.start.second) * k, 0,
                                               r.end.first * k, (h - r.end.second) * k,
                                               r.radius * k}));
                 },
             },
             entry.paint);
  s.set("Extend", PdfArray{PdfValue::boolean(true), PdfValue::boolean(true)});
  writer.write_object(shading, s);
  return pattern;
}

}  // namespace ofd::ofd2pdf
