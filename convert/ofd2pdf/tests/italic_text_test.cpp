// Italic text whose font is upright is slanted in the drawing; the PDF
// shows it as real text with the slant in its text matrix, so that it leans
// as the preview leans and stays text a reader selects and extracts. The
// lean is measured on the pictures: the left edge of a tall glyph (a bar
// 200 x 700 units of a font made in code) moves right along its height by
// the shear, times the object's horizontal stretch.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "convert/ofd2pdf/convert_ofd2pdf.h"
#include "core/package/zip_package.h"
#include "render/tests/ofd_fixture.h"
#include "render/tests/text_fixtures.h"
#include "testsupport/page_similarity.h"
#include "testsupport/run_program.h"
#include "testsupport/scratch_dir.h"

namespace ofd::ofd2pdf::italic_text_test {
namespace {

constexpr float kScale = 8;  // pixels per millimetre
constexpr double kShear = 0.2126;

struct Row {
  const char* what;
  std::optional<text_fixtures::Buf> os2;  // of the embedded font
  const char* italic;                     // the Italic attribute, "" for none
  const char* ctm;                        // the object's CTM, "" for none
  double lean;                            // expected run of the left edge per unit of its height
};

const Row kRows[] = {
    {"Italic on an upright font leans", text_fixtures::os2_table(4, 400, 0), "true", "", kShear},
    {"the same on a font without OS/2", std::nullopt, "true", "", kShear},
    {"a stretching CTM stretches the lean with the glyph", text_fixtures::os2_table(4, 400, 0), "true",
     "2 0 0 1 0 0", 2 * kShear},
    {"a font that is italic itself is not slanted again", text_fixtures::os2_table(4, 400, 1), "true", "", 0},
    {"no Italic: upright", text_fixtures::os2_table(4, 400, 0), "", "", 0},
};

std::vector<std::uint8_t> package_bytes(const Row& row) {
  const text_fixtures::Buf font =
      text_fixtures::text_font({{{{U'I'}, 200}}, 1000, row.os2, "Bars"});
  std::string attributes;
  if (*row.italic) attributes += std::string(" Italic=\"") + row.italic + "\"";
  if (*row.ctm) attributes += std::string(" CTM=\"") + row.ctm + "\"";
  const std::string page = render_fixtures::ns("<ofd:Page") +
                           "><ofd:Content><ofd:Layer ID=\"2\">"
                           "<ofd:TextObject ID=\"3\" Boundary=\"0 0 60 30\" Font=\"4\" Size=\"20\"" + attributes +
                           "><ofd:FillColor Value=\"0 0 0\"/>"
                           "<ofd:TextCode X=\"5\" Y=\"22\">I</ofd:TextCode></ofd:TextObject>"
                           "</ofd:Layer></ofd:Content></ofd:Page>";
  const OfdPackage package = render_fixtures::embedded_font_page(page, 60, 30, font, "Bars");
  auto zip = write_zip_parts(package.parts);
  EXPECT_TRUE(zip.has_value());
  return zip ? std::move(*zip) : std::vector<std::uint8_t>{};
}

// The left edge's run per unit of height between the rows a fifth of the
// way in from the ink's top and bottom; none without ink.
std::optional<double> lean_of(const testsupport::GreyPicture& g) {
  std::optional<std::uint32_t> top, bottom;
  auto left_edge = [&](std::uint32_t y) -> std::optional<std::uint32_t> {
    for (std::uint32_t x = 0; x < g.w; ++x)
      if (g.v[std::size_t{y} * g.w + x] < 128) return x;
    return std::nullopt;
  };
  for (std::uint32_t y = 0; y < g.h; ++y) {
    if (!left_edge(y)) continue;
    if (!top) top = y;
    bottom = y;
  }
  if (!top || *bottom - *top < 10) return std::nullopt;
  const std::uint32_t span = *bottom - *top;
  const std::uint32_t upper = *top + span / 5, lower = *bottom - span / 5;
  return (static_cast<double>(*left_edge(upper)) - *left_edge(lower)) / (lower - upper);
}

TEST(ItalicText, LeansAlikeInThePreviewAndThePdfAndStaysText) {
  const bool poppler = testsupport::program_on_path("pdftoppm") && testsupport::program_on_path("pdftotext");
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.what);
    const std::vector<std::uint8_t> bytes = package_bytes(row);
    auto package = read_package(bytes);
    ASSERT_TRUE(package.has_value()) << display_ofd_error(package.error());
    auto preview = testsupport::render_page_grey(*package, 0, 0, kScale);
    ASSERT_TRUE(preview.has_value()) << preview.error();
    const std::optional<double> preview_lean = lean_of(*preview);
    ASSERT_TRUE(preview_lean.has_value()) << "the preview shows the glyph";
    EXPECT_NEAR(*preview_lean, row.lean, 0.02) << "the preview";

    auto pdf = convert_ofd_to_pdf(bytes, {});
    ASSERT_TRUE(pdf.has_value()) << display_convert_error(pdf.error());
    EXPECT_EQ(pdf->fonts_whole + pdf->fonts_subset, 1u) << "shown as text in the embedded font";
    if (!poppler) continue;
    testsupport::ScratchDir dir;
    const std::filesystem::path file = dir.write("italic.pdf", pdf->pdf);
    auto drawn = testsupport::pdftoppm_page(file, 1, kScale);
    ASSERT_TRUE(drawn.has_value());
    const std::optional<double> pdf_lean = lean_of(*drawn);
    ASSERT_TRUE(pdf_lean.has_value()) << "pdftoppm shows the glyph";
    EXPECT_NEAR(*pdf_lean, *preview_lean, 0.02) << "the PDF, drawn by pdftoppm, leans as the preview does";
    const auto text = testsupport::run_program({"pdftotext", file.string(), "-"});
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(text->output.substr(0, 1), "I") << "pdftotext reads the text";
  }
  if (!poppler) GTEST_SKIP() << "poppler-utils is not installed: the PDF's pixels and text were not checked";
}

}  // namespace
}  // namespace ofd::ofd2pdf::italic_text_test
