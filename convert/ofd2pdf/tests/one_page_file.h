// A one-page file from a drawn page and its registry, for the tests that
// hand the result to outside tools: content, fonts, images, states and
// patterns written the way the document writer lays them out.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "convert/ofd2pdf/surface/pdf_target.h"
#include "convert/ofd2pdf/writer/pdf_deflate.h"

namespace ofd::ofd2pdf::testing {

// Writes the page's resources first and records the object number of each under its name, then
// builds the page's resource dictionary from those names. The catalog is object 1 and the page
// tree object 2, so the numbers taken from `n` must stay clear of both.
inline std::vector<std::uint8_t> one_page_file(PdfResources& resources, const PdfPageContent& page) {
  PdfWriter w;
  ObjectNumbers n(10);
  std::int32_t page_number = n.take();
  std::int32_t contents = n.take();
  w.write_stream(contents, PdfDict().set("Filter", pdf_name("FlateDecode")),
                 deflate_zlib(page.content));
  std::map<std::string, std::int32_t> numbers;
  // The entry is passed as non-const, which is why the registry is not a const parameter.
  for (PdfFontEntry& f : resources.fonts()) numbers[f.name] = embed_pdf_font(w, n, f);
  for (const EncodedImage& e : resources.images()) numbers[e.name] = write_image_xobject(w, n, e);
  // Alpha states are named by position, the first being GS1, and the page's own names have to
  // follow the same count.
  for (std::size_t i = 0; i < resources.alpha_states().size(); ++i)
    numbers[fmt::format("GS{}", i + 1)] = write_ext_gstate(w, n, resources.alpha_states()[i]);
  for (const GradientPatternEntry& g : resources.gradient_patterns())
    numbers[g.name] = write_gradient_pattern(w, n, g);
  // Has to come after the images: a tiling pattern refers to its image by object number, and `at`
  // throws if that name is not recorded yet.
  for (const TilingPatternEntry& t : resources.tiling_patterns())
    numbers[t.name] = write_tiling_pattern(w, n, t, PdfRef{numbers.at(t.image_name)});
  // A name the page uses but the registry does not hold makes `at` throw, so no dangling reference
  // is written.
  auto sub = [&](const std::vector<std::string>& names) {
    PdfDict d;
    for (const std::string& name : names) d.set(name, PdfRef{numbers.at(name)});
    return d;
  };
  PdfDict res;
  if (!page.fonts.empty()) res.set("Font", sub(page.fonts));
  if (!page.xobjects.empty()) res.set("XObject", sub(page.xobjects));
  if (!page.ext_gstates.empty()) res.set("ExtGState", sub(page.ext_gstates));
  if (!page.patterns.empty()) res.set("Pattern", sub(page.patterns));
  w.write_object(2, PdfDict()
                        .set("Type", pdf_name("Pages"))
                        .set("Kids", PdfArray{PdfRef{page_number}})
                        .set("Count", PdfValue::integer(1)));
  w.write_object(page_number, PdfDict()
                                  .set("Type", pdf_name("Page"))
                                  .set("Parent", PdfRef{2})
                                  .set("MediaBox", real_array({0, 0, page.width, page.height}))
                                  .set("Contents", PdfRef{contents})
                                  .set("Resources", std::move(res)));
  w.write_object(1, PdfDict().set("Type", pdf_name("Catalog")).set("Pages", PdfRef{2}));
  auto file = w.finish(PdfRef{1}, std::nullopt);
  // A failed finish is recorded as a test failure and gives empty bytes.
  EXPECT_TRUE(file.has_value());
  return file ? std::move(*file) : std::vector<std::uint8_t>{};
}

}  // namespace ofd::ofd2pdf::testing
