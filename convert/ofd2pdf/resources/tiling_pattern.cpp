/*
 * Writes a tiling pattern whose content draws a single image across the cell. The image is invoked
 * in tiling_pattern_content and listed in the pattern's own Resources under the same
 * entry.image_name; the two must match or the name would not resolve.
 */
#include "convert/ofd2pdf/resources/tiling_pattern.h"

#include <fmt/format.h>

namespace ofd::ofd2pdf {

std::string tiling_pattern_content(const TilingPatternEntry& entry) {
  // The unit square's y runs to h - h * y, so the image's top edge lands at 0 and its bottom edge
  // at h.
  std::string out = fmt::format("q {:.4f} 0 0 {:.4f} 0 {:.4f} cm ", entry.width, -entry.height,
                                entry.height);
  append_pdf_name(out, entry.image_name);
  out += " Do Q";
  return out;
}

std::int32_t write_tiling_pattern(PdfWriter& writer, ObjectNumbers& numbers,
                                  const TilingPatternEntry& entry, PdfRef image) {
  std::int32_t number = numbers.take();
  PdfDict xobjects;
  xobjects.set(entry.image_name, image);
  PdfDict resources;
  resources.set("XObject", std::move(xobjects));
  PdfDict d;
  d.set("Type", pdf_name("Pattern"));
  d.set("PatternType", PdfValue::integer(1));
  d.set("PaintType", PdfValue::integer(1));
  d.set("TilingType", PdfValue::integer(1));
  d.set("BBox", real_array({0, 0, entry.width, entry.height}));
  d.set("XStep", PdfValue::real(entry.width));
  d.set("YStep", PdfValue::real(entry.height));
  d.set("Matrix", real_array(entry.matrix));
  d.set("Resources", std::move(resources));
  writer.write_stream(number, d, tiling_pattern_content(entry));
  return number;
}

}  // namespace ofd::ofd2pdf
