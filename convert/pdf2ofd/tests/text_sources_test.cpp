// Where the text of a converted page comes from when the PDF says little:
// small PDF files written here, each converted whole, with the characters
// of the written TextCode strings compared to what pdftotext reads from
// the source (as multisets, white space left out), and the NoToUnicode
// warning expected wherever a character had to be written as U+FFFD.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fmt/format.h>

#include "convert/pdf2ofd/convert_pdf2ofd.h"
#include "convert/pdf2ofd/tests/font_bench.h"
#include "convert/pdf2ofd/tests/pdf2ofd_fixtures.h"
#include "testsupport/character_counts.h"
#include "testsupport/scratch_dir.h"

namespace ofd::pdf2ofd::text_sources_test {
namespace {

using fixtures::Buf;
using pdf2ofd_fixtures::Obj;

// A TrueType program of square glyphs 1..n (glyph 0 .notdef), with the
// given cmap and post glyph names.
Buf program(std::size_t glyphs, Buf cmap, const std::vector<std::string>& post_names) {
  return font_bench::glyf_font(static_cast<unsigned>(glyphs + 1), std::move(cmap),
                               post_names.empty() ? Buf{} : font_bench::post_v2(post_names));
}

// One page showing `content` with font /F1 (object 5, descriptor 6,
// program 7 under `file_key`), `font_entries` inside the font dictionary.
std::vector<std::uint8_t> page_pdf(const std::string& font_entries, const std::string& file_key,
                                   const Buf& font_program, const std::string& content,
                                   const std::string& descriptor_entries = "/Flags 4") {
  auto objects = pdf2ofd_fixtures::one_page("/Resources << /Font << /F1 5 0 R >> >>", content);
  objects.push_back({5, "<< /Type /Font " + font_entries + " /FontDescriptor 6 0 R >>"});
  objects.push_back({6, "<< /Type /FontDescriptor /FontName /ABCDEF+Demo " + descriptor_entries +
                            " /FontBBox [0 0 1000 1000] /ItalicAngle 0 /Ascent 800 /Descent -200 "
                            "/CapHeight 700 /StemV 80 /" + file_key + " 7 0 R >>"});
  objects.push_back({7, fmt::format("/Length1 {}", font_program.size()), font_bench::as_text(font_program)});
  return pdf2ofd_fixtures::build_pdf(objects);
}

struct Outcome {
  std::string ofd_text;       // the TextCode characters, sorted
  std::string pdftotext;      // pdftotext's characters, sorted (empty when missing)
  std::vector<std::string> no_unicode;  // the NoToUnicode warnings
};

std::string sorted_characters(const testsupport::CharacterCounts& counts) {
  std::string out;
  for (const auto& [c, n] : counts)
    for (std::size_t i = 0; i < n; ++i) base::append_utf8(out, c);
  return out;
}

Outcome convert(const std::vector<std::uint8_t>& pdf) {
  Outcome out;
  const auto converted = pdf2ofd_fixtures::convert_with(pdf, {});
  EXPECT_TRUE(converted.output.has_value());
  if (!converted.output) return out;
  const OfdPackage package = pdf2ofd_fixtures::read_back(*converted.output);
  testsupport::CharacterCounts ours;
  for (const auto& document : package.documents)
    for (const auto& page : document.root.pages)
      for (const auto& [c, n] : testsupport::ofd_page_characters(package, document, page)) ours[c] += n;
  out.ofd_text = sorted_characters(ours);
  for (const auto& w : converted.output->report.warnings)
    if (w.kind == WarningKind::NoToUnicode) out.no_unicode.push_back(w.message);
  testsupport::ScratchDir dir;
  if (const auto pages = testsupport::pdftotext_pages(dir.write("in.pdf", pdf), 1, 1)) {
    testsupport::CharacterCounts theirs;
    for (const auto& p : *pages) testsupport::count_characters(p, theirs);
    out.pdftotext = sorted_characters(theirs);
  }
  return out;
}

std::string sorted_utf8(std::string_view text) {
  testsupport::CharacterCounts counts;
  testsupport::count_characters(text, counts);
  return sorted_characters(counts);
}

TEST(TextSources, ATrueTypeFontWithoutToUnicodeIsReadThroughItsOwnTables) {
  using fixtures::cmap_f4;
  using fixtures::cmap_of;
  const std::vector<std::string> names{"H", "e", "y", "exclam"};
  struct Case {
    const char* what;
    std::string font_entries;
    Buf font_program;
    const char* shown;  // hex codes of the Tj string
    const char* text;   // what both readers make of it
  };
  const std::string simple = "/Subtype /TrueType /BaseFont /ABCDEF+Demo /FirstChar 1 /LastChar 4 "
                             "/Widths [600 600 600 600]";
  const std::vector<Case> cases{
      {"Macintosh cmap of custom codes, post names", simple,
       program(4, cmap_of({{1, 0, cmap_f4({{1, 1}, {2, 2}, {3, 3}, {4, 4}})}}), names), "01020304", "Hey!"},
      {"symbol cmap of custom codes, post names", simple,
       program(4, cmap_of({{3, 0, cmap_f4({{0xF001, 1}, {0xF002, 2}, {0xF003, 3}, {0xF004, 4}})}}), names),
       "01020304", "Hey!"},
  };
  for (const Case& c : cases) {
    const auto pdf = page_pdf(c.font_entries, "FontFile2", c.font_program,
                              fmt::format("BT /F1 20 Tf 10 40 Td <{}> Tj ET", c.shown));
    const Outcome got = convert(pdf);
    if (!got.pdftotext.empty()) {
      EXPECT_EQ(got.pdftotext, sorted_utf8(c.text)) << c.what << " (pdftotext)";
    }
    EXPECT_EQ(got.ofd_text, sorted_utf8(c.text)) << c.what;
    EXPECT_TRUE(got.no_unicode.empty()) << c.what << ": " << (got.no_unicode.empty() ? "" : got.no_unicode[0]);
  }
}

// Codes whose glyphs carry neither a Unicode cmap entry nor a name: their
// characters are written as U+FFFD, and the font is reported once however
// often it shows such text.
TEST(TextSources, TextWrittenAsReplacementCharactersIsReportedOncePerFont) {
  using fixtures::cmap_f4;
  using fixtures::cmap_of;
  const Buf unnamed = program(2, cmap_of({{1, 0, cmap_f4({{1, 1}, {2, 2}})}}), {});
  const auto pdf = page_pdf("/Subtype /TrueType /BaseFont /ABCDEF+Demo /FirstChar 1 /LastChar 2 /Widths [600 600]",
                            "FontFile2", unnamed,
                            "BT /F1 20 Tf 10 40 Td <0102> Tj 0 -30 Td <0201> Tj ET");
  const Outcome got = convert(pdf);
  EXPECT_EQ(got.ofd_text, "\uFFFD\uFFFD\uFFFD\uFFFD");
  EXPECT_EQ(got.no_unicode, std::vector<std::string>{"第 1 页: 字体 /ABCDEF+Demo 的部分字符无法确定 Unicode，已写为 "
                                                     "U+FFFD（文本不可检索）"});
}

}  // namespace
}  // namespace ofd::pdf2ofd::text_sources_test
