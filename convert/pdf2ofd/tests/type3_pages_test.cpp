// Type 3 text drawn where and as the reference readers draw it: fonts
// written here with glyph procedures of clearly different shapes (filled,
// stroked, image masks, rectangles under their own cm), under FontMatrices
// that scale, translate, flip and skew, shown from the page and from a
// form, each page converted whole, its picture compared with pdftoppm's
// and its text with pdftotext's. A FontMatrix that translates is compared
// with MuPDF's picture instead: the translation maps glyph space into text
// space as any other part of the matrix does, and pdftoppm leaves it out.
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "convert/pdf2ofd/tests/pdf2ofd_fixtures.h"
#include "testsupport/source_page.h"

namespace type3_pages_test {
namespace {

using pdf2ofd_fixtures::Obj;

// Glyph procedures in the usual 1000-unit glyph space, 600 wide: a post,
// a triangle, a low bar.
const std::string kPost = "600 0 d0 200 0 200 700 re f";
const std::string kTriangle = "600 0 d0 50 0 m 550 0 l 300 650 l h f";
const std::string kBar = "600 0 d0 50 0 500 150 re f";
// A 4 x 4 image mask of a checkerboard of 2 x 2 cells (0 paints).
const std::string kChecker = std::string("\x33\x33\xCC\xCC", 4);

struct Case {
  const char* what;
  std::string font_matrix;
  std::vector<std::pair<std::string, std::string>> procs;  // glyph name, procedure
  std::string differences;                                 // from code 97
  double width = 600;                                       // every code's width, glyph units
  std::string font_entries;                                 // more entries of the font dictionary
  std::string shown;                                        // PDF literal string
  std::string text_state;                                   // operators before the string
  bool in_form = false;                                     // shown by a form XObject the page paints
  double least = 0.9;
};

// Font /T is object 5, its CharProcs 6, procedures 10, 11, ...; object 20
// is an image mask the font's resources may name, 21 the form.
std::vector<std::uint8_t> page_of(const Case& c) {
  const std::string show = fmt::format("0 0 0.6 rg BT /T 40 Tf {} 20 40 Td ({}) Tj ET", c.text_state, c.shown);
  std::vector<Obj> objects =
      c.in_form ? pdf2ofd_fixtures::one_page("/MediaBox [0 0 300 120] /Resources << /XObject << /Fm 21 0 R >> >>",
                                             "q 1 0 0 1 15 -10 cm /Fm Do Q")
                : pdf2ofd_fixtures::one_page("/MediaBox [0 0 300 120] /Resources << /Font << /T 5 0 R >> >>", show);
  std::string procs, widths;
  for (std::size_t i = 0; i < c.procs.size(); ++i) {
    procs += fmt::format("/{} {} 0 R ", c.procs[i].first, 10 + i);
    objects.push_back({10 + i, "", c.procs[i].second});
  }
  for (int code = 97; code <= 104; ++code) widths += fmt::format(" {}", c.width);
  objects.push_back({5, fmt::format("<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix {} "
                                    "/CharProcs 6 0 R /Encoding << /Type /Encoding /Differences [97 {}] >> "
                                    "/FirstChar 97 /LastChar 104 /Widths [{}] {} >>",
                                    c.font_matrix, c.differences, widths, c.font_entries)});
  objects.push_back({6, "<< " + procs + ">>"});
  objects.push_back({20, "/Type /XObject /Subtype /Image /Width 4 /Height 4 /ImageMask true /BitsPerComponent 1",
                     kChecker});
  objects.push_back({21, "/Type /XObject /Subtype /Form /BBox [0 0 300 120] /Resources << /Font << /T 5 0 R >> >>",
                     show});
  return pdf2ofd_fixtures::build_pdf(objects);
}

TEST(Type3Pages, GlyphsLandAndLookAsTheReferenceReadersDrawThem) {
  if (!testsupport::program_on_path("pdftoppm")) GTEST_SKIP() << "pdftoppm is not installed";
  const std::string usual = "[0.001 0 0 0.001 0 0]";
  const std::vector<std::pair<std::string, std::string>> three = {{"a", kPost}, {"b", kTriangle}, {"c", kBar}};
  const std::string mask_proc = "600 0 0 0 600 700 d1 q 500 0 0 700 50 0 cm BI /W 4 /H 4 /IM true /BPC 1 ID " +
                                kChecker + " EI Q";
  const std::vector<Case> cases = {
      {"filled glyphs", usual, three, "/a /b /c", 600, "", "abcab"},
      {"a stroked glyph beside filled ones", usual,
       {{"a", kPost}, {"b", "600 0 0 0 600 700 d1 60 w 100 100 m 500 600 l S"}}, "/a /b", 600, "", "abab"},
      // Glyph space of 100 units moved 0.3 em right and 0.2 em up: the
      // translation is in text space, so it grows with the size.
      {"FontMatrix scaling and translating", "[0.01 0 0 0.01 0.3 0.2]",
       {{"a", "60 0 d0 20 0 20 70 re f"}, {"b", "60 0 d0 5 0 m 55 0 l 30 65 l h f"}}, "/a /b", 60, "", "abba"},
      {"glyph space of one unit to the em, translated", "[1 0 0 1 0.3 0.2]",
       {{"a", "0.6 0 d0 0.2 0 0.2 0.7 re f"}, {"b", "0.6 0 d0 0.05 0 m 0.55 0 l 0.3 0.65 l h f"}}, "/a /b", 0.6, "",
       "abba"},
      {"the same with a stroked glyph", "[1 0 0 1 0.3 0.2]",
       {{"a", "0.6 0 d0 0.2 0 0.2 0.7 re f"}, {"b", "0.6 0 0 0 0.6 0.7 d1 0.06 w 0.1 0.1 m 0.5 0.6 l S"}}, "/a /b",
       0.6, "", "abba"},
      {"the same under horizontal scaling", "[0.01 0 0 0.01 0.3 0.2]",
       {{"a", "60 0 d0 20 0 20 70 re f"}, {"b", "60 0 d0 5 0 m 55 0 l 30 65 l h f"}}, "/a /b", 60, "", "abba",
       "150 Tz"},
      // Glyph space upside down, its origin 0.7 em up: the glyphs hang from
      // the top of the em.
      {"FontMatrix flipping y", "[0.001 0 0 -0.001 0 0.7]",
       {{"a", "600 0 d0 200 0 200 300 re f"}, {"b", "600 0 d0 50 0 m 550 0 l 300 400 l h f"}}, "/a /b", 600, "",
       "abab"},
      {"FontMatrix skewing", "[0.001 0 0.0005 0.001 0 0]", three, "/a /b /c", 600, "", "abcab"},
      {"a rectangle under the procedure's own scaling", usual,
       {{"a", "600 0 d0 q 2 0 0 2 0 0 cm 100 0 50 350 re f Q"}, {"b", kTriangle}}, "/a /b", 600, "", "abab"},
      {"an inline image mask glyph", usual, {{"a", mask_proc}, {"b", kTriangle}}, "/a /b", 600, "", "abab"},
      {"an image mask of the font's own resources", usual,
       {{"a", "600 0 0 0 600 700 d1 q 500 0 0 700 50 0 cm /M Do Q"}, {"b", kTriangle}}, "/a /b", 600,
       "/Resources << /XObject << /M 20 0 R >> >>", "abab"},
      {"shown by a form", "[0.01 0 0 0.01 0.3 0.2]",
       {{"a", "60 0 d0 20 0 20 70 re f"}, {"b", "60 0 d0 5 0 m 55 0 l 30 65 l h f"}}, "/a /b", 60, "", "abba",
       "", true},
      // Codes whose name has no procedure (c) or that no Differences entry
      // names (h): nothing is drawn for them, their advance stays.
      {"codes without a procedure", usual, three, "/a /b /missing", 600, "", "acbhca"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<std::uint8_t> pdf = page_of(c);
    const auto converted = pdf2ofd_fixtures::convert_with(pdf, {});
    ASSERT_TRUE(converted.output.has_value());
    const bool translates = c.font_matrix.find(" 0 0]") != c.font_matrix.size() - 5;
    testsupport::expect_first_page_like_source(
        pdf, pdf2ofd_fixtures::read_back(*converted.output), c.least, "source.pdf",
        translates ? testsupport::PictureReference::Mutool : testsupport::PictureReference::Pdftoppm);
  }
}

}  // namespace
}  // namespace type3_pages_test
