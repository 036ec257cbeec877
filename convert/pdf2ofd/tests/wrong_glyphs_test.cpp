// Embedded simple fonts whose codes must reach the glyphs pdftoppm draws for
// them: programs written here with glyphs of clearly different shapes, each
// page converted whole and its picture compared with pdftoppm's.
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "convert/pdf2ofd/fonts/type1_to_cff.h"
#include "convert/pdf2ofd/tests/pdf2ofd_fixtures.h"
#include "convert/pdf2ofd/tests/type1_fixtures.h"
#include "testsupport/page_similarity.h"
#include "testsupport/scratch_dir.h"
#include "testsupport/source_page.h"

namespace wrong_glyphs_test {
namespace {

using pdf2ofd_fixtures::Obj;
using type1_fixtures::charstring;

// Glyph shapes of 600 units' advance, none like another: a full square, a
// low bar, a tall thin post, a triangle.
const std::string kSquare = "0 600 hsbw 50 0 rmoveto 500 0 rlineto 0 500 rlineto -500 0 rlineto closepath endchar";
const std::string kBar = "0 600 hsbw 50 0 rmoveto 500 0 rlineto 0 100 rlineto -500 0 rlineto closepath endchar";
const std::string kPost = "0 600 hsbw 250 0 rmoveto 100 0 rlineto 0 700 rlineto -100 0 rlineto closepath endchar";
const std::string kTriangle = "0 600 hsbw 50 0 rmoveto 500 0 rlineto -250 600 rlineto closepath endchar";

struct Case {
  const char* what;
  std::string builtin;  // the program's own encoding: "dup code /name put" lines
  std::vector<std::pair<std::string, std::string>> glyphs;  // name, charstring text
  std::string font_entries;                                 // more entries of the font dictionary
  std::string shown;                                        // the string shown, PDF literal syntax
  bool cff = false;  // the program converted to CFF, embedded as FontFile3 /Type1C
  int flags = 4;     // the descriptor's Flags: 4 symbolic, 32 nonsymbolic
  bool text = false;  // the text must also read as pdftotext reads the source
};

std::vector<std::uint8_t> page_of(const Case& c) {
  type1_fixtures::Type1Font t1;
  t1.encoding = "256 array 0 1 255 {1 index exch /.notdef put} for\n" + c.builtin;
  t1.glyphs.emplace_back(".notdef", charstring("0 600 hsbw endchar"));
  for (const auto& [name, text] : c.glyphs) t1.glyphs.emplace_back(name, charstring(text));
  std::vector<std::uint8_t> program = t1.build();
  if (c.cff) {
    auto converted = ofd::pdf2ofd::convert_type1_font(program);
    EXPECT_TRUE(converted.has_value());
    if (converted) program = *converted;
  }
  const std::string content = fmt::format("BT /F1 40 Tf 20 40 Td ({}) Tj ET", c.shown);
  std::vector<Obj> objects = pdf2ofd_fixtures::one_page(
      "/MediaBox [0 0 300 120] /Resources << /Font << /F1 5 0 R >> >>", content);
  objects.push_back({5, "<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+TestFont /FirstChar 0 /LastChar 255 "
                        "/Widths [" + [] {
                          std::string w;
                          for (int i = 0; i <= 255; ++i) w += "600 ";
                          return w;
                        }() + "] /FontDescriptor 6 0 R" + c.font_entries + " >>"});
  objects.push_back({6, "<< /Type /FontDescriptor /FontName /ABCDEF+TestFont /Flags " + std::to_string(c.flags) + " "
                        "/FontBBox [0 0 600 700] /ItalicAngle 0 /Ascent 700 /Descent 0 /CapHeight 700 "
                        "/StemV 80 /FontFile" + std::string(c.cff ? "3" : "") + " 7 0 R >>"});
  objects.push_back({7, c.cff ? std::string("/Subtype /Type1C") : fmt::format("/Length1 {} /Length2 0 /Length3 0", program.size()),
                     std::string(program.begin(), program.end())});
  return pdf2ofd_fixtures::build_pdf(objects);
}

TEST(WrongGlyphs, EachCodeDrawsTheGlyphPdftoppmDraws) {
  if (!testsupport::program_on_path("pdftoppm")) GTEST_SKIP() << "pdftoppm is not installed";
  const std::string kMath = "dup 3 /square put\ndup 4 /triangle put\ndup 65 /a65 put\ndup 66 /post put\n";
  const std::vector<std::pair<std::string, std::string>> math = {
      {"square", kSquare}, {"triangle", kTriangle}, {"a65", kBar}, {"post", kPost}};
  const std::string kOwn = "dup 3 /post put\ndup 65 /square put\ndup 66 /post put\n";
  const std::vector<std::pair<std::string, std::string>> latin = {
      {"A", kBar}, {"B", kTriangle}, {"square", kSquare}, {"post", kPost}, {"triangle", kTriangle}};
  const std::vector<Case> cases = {
      // The PDF's Differences name the glyph; the program's own encoding
      // gives the same code another glyph, which must not win, and fills
      // the code the Differences leave (G).
      {"Differences over the program's own encoding",
       "dup 69 /n3 put\ndup 70 /E put\ndup 71 /post put\n",
       {{"E", kSquare}, {"n3", kBar}, {"post", kPost}},
       " /Encoding << /Type /Encoding /Differences [69 /E 70 /n3] >>",
       "EFEG"},
      {"Differences over the CFF program's own encoding",
       "dup 69 /n3 put\ndup 70 /E put\ndup 71 /post put\n",
       {{"E", kSquare}, {"n3", kBar}, {"post", kPost}},
       " /Encoding << /Type /Encoding /Differences [69 /E 70 /n3] >>",
       "EFEG",
       true},
      // A math program (MSAM-like) speaks its own encoding, with names no
      // glyph list knows: where the PDF gives no Differences name, and where
      // a StandardEncoding base names a glyph the program lacks.
      {"math: own encoding only", kMath, math, "", "\\003\\004AB"},
      {"math CFF: own encoding only", kMath, math, "", "\\003\\004AB", true},
      {"math: symbolic Differences partial", kMath, math, " /Encoding << /Differences [3 /square] >>", "\\003\\004AB"},
      {"math: StandardEncoding base", kMath, math, " /Encoding << /BaseEncoding /StandardEncoding /Differences [3 /square] >>", "\\003\\004AB"},
      {"math: Standard named", kMath, math, " /Encoding /StandardEncoding", "\\003\\004AB"},
      {"math: names like AGL", "dup 3 /A put\ndup 4 /B put\ndup 65 /C put\ndup 66 /D put\n",
       {{"A", kSquare}, {"B", kTriangle}, {"C", kBar}, {"D", kPost}}, "", "\\003\\004AB"},
      // An accented glyph made of two others.
      {"accented by seac", "",
       {{"A", kSquare}, {"acute", "0 600 hsbw 250 600 rmoveto 100 0 rlineto 0 100 rlineto -100 0 rlineto closepath endchar"},
        {"Aacute", "0 600 hsbw 0 0 0 65 194 seac"}, {"B", kBar}},
       " /Encoding << /Differences [65 /Aacute 66 /B] >>", "ABA"},
      {"accented by seac CFF", "",
       {{"A", kSquare}, {"acute", "0 600 hsbw 250 600 rmoveto 100 0 rlineto 0 100 rlineto -100 0 rlineto closepath endchar"},
        {"Aacute", "0 600 hsbw 0 0 0 65 194 seac"}, {"B", kBar}},
       " /Encoding << /Differences [65 /Aacute 66 /B] >>", "ABA", true},
      // A WinAnsi base encoding names the glyphs; the program's own
      // encoding (A and B as other glyphs) has no say, symbolic or not.
      {"WinAnsi over the program's own encoding, nonsymbolic", kOwn, latin, " /Encoding /WinAnsiEncoding", "ABAB",
       false, 32},
      {"WinAnsi over the program's own encoding, symbolic", kOwn, latin, " /Encoding /WinAnsiEncoding", "ABAB",
       false, 4},
      {"WinAnsi and Differences over the program's own encoding", kOwn, latin,
       " /Encoding << /BaseEncoding /WinAnsiEncoding /Differences [66 /triangle] >>", "ABAB", false, 32},
      {"WinAnsi and Differences, symbolic", kOwn, latin,
       " /Encoding << /BaseEncoding /WinAnsiEncoding /Differences [66 /triangle] >>", "ABAB", false, 4},
      // Where WinAnsi names glyphs the program lacks (A, B) or leaves the
      // code undefined (3), nothing is drawn: not the program's own
      // encoding, and not the glyph whose index is the code.
      {"WinAnsi naming glyphs the program lacks, nonsymbolic", kOwn, math, " /Encoding /WinAnsiEncoding",
       "\\003AB", false, 32},
      {"WinAnsi naming glyphs the program lacks, symbolic", kOwn, math, " /Encoding /WinAnsiEncoding", "\\003AB",
       false, 4},
      {"WinAnsi naming glyphs the CFF program lacks, symbolic", kOwn, math, " /Encoding /WinAnsiEncoding",
       "\\003AB", true, 4},
      // A code 32 that names .notdef reads as the space pdftotext reads
      // there, and draws nothing.
      {"Differences naming .notdef at 32", "", {{"A", kSquare}, {"B", kBar}},
       " /Encoding << /Differences [32 /.notdef 65 /A /B] >>", "A B A", false, 4, true},
      {"the program's own encoding leaving 32 .notdef", "dup 65 /A put\ndup 66 /B put\n",
       {{"A", kSquare}, {"B", kBar}}, "", "A B A", false, 4, true},
      {"the CFF program's own encoding leaving 32 .notdef", "dup 65 /A put\ndup 66 /B put\n",
       {{"A", kSquare}, {"B", kBar}}, "", "A B A", true, 4, true},
      {"WinAnsi with Differences naming .notdef at 32", "", {{"A", kSquare}, {"B", kBar}},
       " /Encoding << /BaseEncoding /WinAnsiEncoding /Differences [32 /.notdef] >>", "A B A", false, 32, true},
      // WinAnsi's unused codes above 040 octal name the bullet.
      {"WinAnsi's unused codes", "", {{"A", kSquare}, {"bullet", kTriangle}}, " /Encoding /WinAnsiEncoding",
       "A\\201A\\177\\235", false, 32, true},
  };
  testsupport::ScratchDir dir;
  constexpr float kScale = 2;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<std::uint8_t> pdf = page_of(c);
    auto converted = pdf2ofd_fixtures::convert_with(pdf, {});
    ASSERT_TRUE(converted.output.has_value());
    const ofd::OfdPackage package = pdf2ofd_fixtures::read_back(*converted.output);
    // The right glyphs score about 0.95 (the rasterisers' edges differ);
    // one glyph of four missing or wrong scores below 0.9.
    if (c.text) {
      testsupport::expect_first_page_like_source(pdf, package, 0.92);
      continue;
    }
    const auto theirs = testsupport::pdftoppm_page(dir.write("wrong.pdf", pdf), 1, kScale);
    ASSERT_TRUE(theirs.has_value());
    auto ours = testsupport::render_page_grey(package, 0, 0, kScale);
    ASSERT_TRUE(ours.has_value()) << ours.error();
    EXPECT_GT(testsupport::page_similarity(*ours, *theirs), 0.92);
  }
}

}  // namespace
}  // namespace wrong_glyphs_test
