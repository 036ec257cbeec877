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
#include "convert/pdf2ofd/fonts/unicode_recovery.h"
#include "convert/pdf2ofd/tests/font_bench.h"
#include "convert/pdf2ofd/tests/pdf2ofd_fixtures.h"
#include "fonts/index/fallback_font.h"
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

// A TrueType program whose Unicode cmap maps the ASCII letters to glyphs
// 1..52, and its font dictionary entries (WinAnsi, every width 600).
Buf latin_program() {
  std::vector<std::pair<unsigned, unsigned>> entries;
  for (unsigned c = 'A'; c <= 'Z'; ++c) entries.emplace_back(c, c - 'A' + 1);
  for (unsigned c = 'a'; c <= 'z'; ++c) entries.emplace_back(c, c - 'a' + 27);
  return program(52, fixtures::cmap_of({{3, 1, fixtures::cmap_f4(entries)}}), {});
}
std::string latin_entries() {
  std::string widths;
  for (int c = 32; c <= 122; ++c) widths += " 600";
  return "/Subtype /TrueType /BaseFont /ABCDEF+Demo /FirstChar 32 /LastChar 122 /Widths [" + widths +
         "] /Encoding /WinAnsiEncoding";
}

struct Outcome {
  std::string ofd_text;       // the TextCode characters, sorted
  std::string pdftotext;      // pdftotext's characters, sorted (empty when missing)
  std::vector<std::string> no_unicode;  // the NoToUnicode warnings
  std::vector<double> sizes;             // the text objects' sizes (mm)
};

std::string sorted_characters(const testsupport::CharacterCounts& counts) {
  std::string out;
  for (const auto& [c, n] : counts)
    for (std::size_t i = 0; i < n; ++i) base::append_utf8(out, c);
  return out;
}

Outcome convert(const std::vector<std::uint8_t>& pdf, const Pdf2OfdOptions& options = {}) {
  Outcome out;
  const auto converted = pdf2ofd_fixtures::convert_with(pdf, options);
  EXPECT_TRUE(converted.output.has_value());
  if (!converted.output) return out;
  const OfdPackage package = pdf2ofd_fixtures::read_back(*converted.output);
  testsupport::CharacterCounts ours;
  for (const auto& document : package.documents)
    for (const auto& page : document.root.pages)
      for (const auto& [c, n] : testsupport::ofd_page_characters(package, document, page)) ours[c] += n;
  out.ofd_text = sorted_characters(ours);
  for (const auto& document : package.documents)
    for (const auto& page : document.root.pages)
      for (const auto& layer : page.layers)
        for (const auto& block : layer.blocks)
          for (const PageObject& o : block.objects)
            if (const auto* t = std::get_if<TextObject>(&o.variant())) out.sizes.push_back(t->size.value_or(0));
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
  const std::string high_codes = "/Subtype /TrueType /BaseFont /ABCDEF+Demo /FirstChar 128 /LastChar 255 /Widths [" +
                                 [] {
                                   std::string w;
                                   for (int c = 128; c <= 255; ++c) w += " 600";
                                   return w;
                                 }() + "]";
  const std::vector<Case> cases{
      {"Macintosh cmap of custom codes, post names", simple,
       program(4, cmap_of({{1, 0, cmap_f4({{1, 1}, {2, 2}, {3, 3}, {4, 4}})}}), names), "01020304", "Hey!"},
      {"symbol cmap of custom codes, post names", simple,
       program(4, cmap_of({{3, 0, cmap_f4({{0xF001, 1}, {0xF002, 2}, {0xF003, 3}, {0xF004, 4}})}}), names),
       "01020304", "Hey!"},
      // The symbol cmap's codes are the text where the glyphs have no
      // names: read as WinAnsi, not as the private use characters U+F0xx.
      {"symbol cmap of WinAnsi codes, no names",
       "/Subtype /TrueType /BaseFont /ABCDEF+Demo /FirstChar 72 /LastChar 233 /Widths [" +
           [] {
             std::string w;
             for (int c = 72; c <= 233; ++c) w += " 600";
             return w;
           }() + "]",
       program(4, cmap_of({{3, 0, cmap_f4({{0xF048, 1}, {0xF079, 2}, {0xF093, 3}, {0xF0E9, 4}})}}), {}), "4879E993",
       "Hy\u00E9\u201C"},
      // So are a Macintosh cmap's codes: 0x80-0x9F are WinAnsi's characters
      // there, the codes it leaves unused the bullet, never the controls
      // U+0080-U+009F.
      {"Macintosh and symbol cmaps of WinAnsi codes, no names", high_codes,
       program(4, cmap_of({{1, 0, cmap_f4({{0x88, 1}, {0x89, 2}, {0x8D, 3}, {0xCF, 4}})},
                           {3, 0, cmap_f4({{0xF088, 1}, {0xF089, 2}, {0xF08D, 3}, {0xF0CF, 4}})}}),
               {}),
       "88898DCF", "\u02C6\u2030\u2022\u00CF"},
      // A symbolic program without glyph names reached by its raw codes:
      // the Differences names are the text, not the codes' own characters.
      {"symbol cmap of custom codes, Differences names, no glyph names",
       simple + " /Encoding << /BaseEncoding /WinAnsiEncoding /Differences [1 /R /o /z /uacute /ccaron /uring] >>",
       program(6, cmap_of({{1, 0, cmap_f4({{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}})},
                           {3, 0, cmap_f4({{0xF001, 1}, {0xF002, 2}, {0xF003, 3}, {0xF004, 4}, {0xF005, 5},
                                           {0xF006, 6}})}}),
               {}),
       "010203040506", "Roz\u00FA\u010D\u016F"},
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

// A subset whose cmap leaves out the space: code 32 is still a space in
// the text, and draws the glyph the program names "space", not glyph 32
// (here "exclam", which a reader would draw as "!").
TEST(TextSources, ASpaceTheCmapLeavesOutIsTheGlyphNamedSpace) {
  std::vector<std::string> names(40);
  for (std::size_t g = 0; g < names.size(); ++g) names[g] = fmt::format("g{}", g + 1);
  names[31] = "exclam";  // glyph 32
  names[38] = "space";   // glyph 39
  names[0] = "A";
  const Buf font = program(40, fixtures::cmap_of({{3, 1, fixtures::cmap_f4({{'A', 1}})}}), names);
  font_bench::Bench bench({{10, "<< /Type /Font " + latin_entries() + " /FontDescriptor 11 0 R >>"},
                           {11, "<< /Type /FontDescriptor /FontName /ABCDEF+Demo /Flags 32 /FontBBox [0 0 1000 1000] "
                                "/ItalicAngle 0 /FontFile2 12 0 R >>"},
                           {12, "", font_bench::as_text(font)}});
  const std::optional<PdfFontInfo> loaded = bench.load(10);
  ASSERT_TRUE(loaded.has_value());
  const std::vector<std::uint8_t> shown{'A', ' ', 'A'};
  const std::vector<DecodedGlyph> glyphs = recover_glyph_unicode(*loaded, shown);
  ASSERT_EQ(glyphs.size(), 3u);
  EXPECT_EQ(glyphs[0].glyph_id, 1);
  EXPECT_EQ(glyphs[1].glyph_id, 39);
  EXPECT_EQ(glyphs[1].text, " ");
}

// A subset whose Unicode cmap is keyed by its codes (code 0x2D at U+002D
// draws "E") with a ToUnicode map that says what they mean: the glyph is
// the one the encoding's character selects in that cmap, as pdftoppm and
// MuPDF draw it, not the one the cmap gives the ToUnicode character.
TEST(TextSources, TheEncodingNotTheToUnicodeTextSelectsTheGlyph) {
  // Glyph 1 at U+002D (the code of "E"), 2 at U+002E (the space), 3 at
  // U+0045: what the ToUnicode text "E" would select.
  const Buf font = program(3, fixtures::cmap_of({{3, 1, fixtures::cmap_f4({{0x2D, 1}, {0x2E, 2}, {0x45, 3}})}}), {});
  const std::string to_unicode =
      "/CIDInit /ProcSet findresource begin 12 dict begin begincmap 1 begincodespacerange <00> <FF> "
      "endcodespacerange 2 beginbfchar <2D> <0045> <2E> <0020> endbfchar endcmap end end";
  struct Case {
    const char* what;
    std::string encoding;
    std::vector<std::uint16_t> glyphs;
  };
  const Case cases[] = {
      {"MacRomanEncoding", "/Encoding /MacRomanEncoding", {1, 2}},
      {"WinAnsiEncoding", "/Encoding /WinAnsiEncoding", {1, 2}},
      {"Differences that name the codes", "/Encoding << /Differences [45 /hyphen /period] >>", {1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    font_bench::Bench bench(
        {{10, "<< /Type /Font /Subtype /TrueType /BaseFont /AAAAAA+Demo /FirstChar 45 /LastChar 46 /Widths [600 600] " +
                  c.encoding + " /ToUnicode 13 0 R /FontDescriptor 11 0 R >>"},
         {11, "<< /Type /FontDescriptor /FontName /AAAAAA+Demo /Flags 32 /FontBBox [0 0 1000 1000] "
              "/ItalicAngle 0 /FontFile2 12 0 R >>"},
         {12, "", font_bench::as_text(font)},
         {13, "", to_unicode}});
    const std::optional<PdfFontInfo> loaded = bench.load(10);
    ASSERT_TRUE(loaded.has_value());
    const std::vector<std::uint8_t> shown{0x2D, 0x2E};
    const std::vector<DecodedGlyph> glyphs = recover_glyph_unicode(*loaded, shown);
    ASSERT_EQ(glyphs.size(), 2u);
    EXPECT_EQ(glyphs[0].text, "E");
    EXPECT_EQ(glyphs[1].text, " ");
    EXPECT_EQ(glyphs[0].glyph_id, c.glyphs[0]);
    EXPECT_EQ(glyphs[1].glyph_id, c.glyphs[1]);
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

// A composite font of any Adobe collection coded by its Unicode CMap
// (UniJIS, UniCNS, UniKS; UCS2 or UTF16) reads as the code units' text, as
// pdftotext reads it: not as CIDs of the collection. In a UTF16 CMap a
// surrogate pair is one character.
TEST(TextSources, UnicodeCMapsOfEveryCollectionReadAsTheirCodes) {
  struct Case {
    const char* cmap;
    const char* ordering;
    const char* shown;
    const char* text;
  };
  const Case cases[] = {
      {"UniJIS-UTF16-H", "Japan1", "00480065007965E5D840DC0B", "Hey\u65E5\U0002000B"},
      {"UniJIS-UCS2-H", "Japan1", "00480065007965E5", "Hey\u65E5"},
      {"UniCNS-UCS2-H", "CNS1", "00480065007965E5", "Hey\u65E5"},
      {"UniKS-UTF16-H", "Korea1", "00480065007965E5", "Hey\u65E5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cmap);
    auto objects = pdf2ofd_fixtures::one_page("/Resources << /Font << /F1 5 0 R >> >>",
                                              fmt::format("BT /F1 20 Tf 10 40 Td <{}> Tj ET", c.shown));
    objects.push_back({5, fmt::format("<< /Type /Font /Subtype /Type0 /BaseFont /SomeSans-{0} /Encoding /{0} "
                                      "/DescendantFonts [6 0 R] >>",
                                      c.cmap)});
    objects.push_back({6, fmt::format("<< /Type /Font /Subtype /CIDFontType0 /BaseFont /SomeSans /CIDSystemInfo << "
                                      "/Registry (Adobe) /Ordering ({}) /Supplement 6 >> /FontDescriptor 7 0 R >>",
                                      c.ordering)});
    objects.push_back({7, "<< /Type /FontDescriptor /FontName /SomeSans /Flags 4 /FontBBox [0 -200 1000 900] "
                          "/ItalicAngle 0 /Ascent 900 /Descent -200 /CapHeight 700 /StemV 80 >>"});
    Pdf2OfdOptions options;
    options.fallback_font = fonts::load_fallback_font();
    const Outcome got = convert(pdf2ofd_fixtures::build_pdf(objects), options);
    EXPECT_EQ(got.ofd_text, sorted_utf8(c.text));
    if (!got.pdftotext.empty()) {
      EXPECT_EQ(got.pdftotext, sorted_utf8(c.text));
    }
    // (The font has no ToUnicode, which is said; nothing is U+FFFD.)
    EXPECT_EQ(got.no_unicode, std::vector<std::string>{"Type0 字体 /F1 缺少 ToUnicode，文本不可检索"});
  }
}

// Text is written where it can be seen: an object wholly outside the page
// area (the crop box) is left out, and of one partly inside the glyphs
// whose boxes lie wholly outside (each 12 points wide here, the page 200).
TEST(TextSources, TextWhollyOutsideThePageIsNotWritten) {
  struct Case {
    const char* what;
    std::string page_entries;
    std::string content;
    const char* text;
  };
  const std::vector<Case> cases{
      {"right of the media box", "", "BT /F1 20 Tf 250 40 Td (Hidden) Tj ET", ""},
      {"below the media box", "", "BT /F1 20 Tf 10 -40 Td (Hidden) Tj ET", ""},
      {"above, turned", "", "BT /F1 20 Tf 0 1 -1 0 50 150 Tm (Hidden) Tj ET", ""},
      {"outside the crop box", "/CropBox [0 0 100 100]", "BT /F1 20 Tf 120 40 Td (Hidden) Tj ET", ""},
      {"invisible, outside", "", "BT 3 Tr /F1 20 Tf 250 40 Td (Hidden) Tj ET", ""},
      {"across the right edge", "", "BT /F1 20 Tf 170 40 Td (Seen) Tj ET", "See"},
      {"a long run off the right edge", "", "BT /F1 20 Tf 10 40 Td (" + std::string(500, 'H') + ") Tj ET",
       "HHHHHHHHHHHHHHHH"},
      {"a run into the page from the left", "", "BT /F1 20 Tf -50 40 Td (HiddenSeen) Tj ET", "enSeen"},
      {"one on, one off", "", "BT /F1 20 Tf 10 40 Td (Seen) Tj 0 200 Td (Hidden) Tj ET", "Seen"},
  };
  for (const Case& c : cases) {
    auto objects = pdf2ofd_fixtures::one_page("/Resources << /Font << /F1 5 0 R >> >> " + c.page_entries,
                                              c.content);
    const Buf font = latin_program();
    objects.push_back({5, "<< /Type /Font " + latin_entries() + " /FontDescriptor 6 0 R >>"});
    objects.push_back({6, "<< /Type /FontDescriptor /FontName /ABCDEF+Demo /Flags 32 /FontBBox [0 0 1000 1000] "
                          "/ItalicAngle 0 /Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 /FontFile2 7 0 R >>"});
    objects.push_back({7, fmt::format("/Length1 {}", font.size()), font_bench::as_text(font)});
    // pdftotext keeps text outside the crop box and cuts text at the page
    // edge character by character: not the measure here.
    const Outcome got = convert(pdf2ofd_fixtures::build_pdf(objects));
    EXPECT_EQ(got.ofd_text, sorted_utf8(c.text)) << c.what;
  }
}

// A graphics state's Font entry selects font and size as Tf does.
TEST(TextSources, AGraphicsStateFontEntrySetsFontAndSize) {
  auto objects = pdf2ofd_fixtures::one_page(
      "/Resources << /Font << /F1 5 0 R >> /ExtGState << /GS1 << /Font [5 0 R 24] >> >> >>",
      "BT /GS1 gs 10 40 Td (Hi) Tj ET");
  const Buf font = latin_program();
  objects.push_back({5, "<< /Type /Font " + latin_entries() + " /FontDescriptor 6 0 R >>"});
  objects.push_back({6, "<< /Type /FontDescriptor /FontName /ABCDEF+Demo /Flags 32 /FontBBox [0 0 1000 1000] "
                        "/ItalicAngle 0 /Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 /FontFile2 7 0 R >>"});
  objects.push_back({7, fmt::format("/Length1 {}", font.size()), font_bench::as_text(font)});
  const Outcome got = convert(pdf2ofd_fixtures::build_pdf(objects));
  if (!got.pdftotext.empty()) {
    EXPECT_EQ(got.pdftotext, "Hi");
  }
  EXPECT_EQ(got.ofd_text, "Hi");
  ASSERT_EQ(got.sizes.size(), 1u);
  EXPECT_NEAR(got.sizes[0], 24 * 25.4 / 72, 1e-3);
}

// A program whose every character maps to glyph 0 would write a page of
// .notdef glyphs: once most codes the font showed draw glyph 0, its text
// is drawn with a substitute (said once), and stays searchable.
TEST(TextSources, AFontOfMostlyGlyphZeroFallsBackToASubstitute) {
  const auto fallback = fonts::load_fallback_font();
  if (!fallback) GTEST_SKIP() << "no fallback font installed";
  Pdf2OfdOptions options;
  options.fallback_font = fallback;
  std::vector<std::pair<unsigned, unsigned>> to_notdef;
  for (unsigned c = 'A'; c <= 'z'; ++c)
    if (c <= 'Z' || c >= 'a') to_notdef.emplace_back(c, 0);
  const Buf empty_program = program(2, fixtures::cmap_of({{3, 1, fixtures::cmap_f4(to_notdef)}}), {});
  const auto pdf = page_pdf(latin_entries(), "FontFile2", empty_program,
                            "BT /F1 12 Tf 10 60 Td (Hello) Tj 0 -20 Td (World again) Tj ET", "/Flags 32");
  const auto converted = pdf2ofd_fixtures::convert_with(pdf, options);
  ASSERT_TRUE(converted.output.has_value());
  std::vector<std::string> fallbacks;
  for (const auto& w : converted.output->report.warnings)
    if (w.kind == WarningKind::FontOutlineFallback) fallbacks.push_back(w.message);
  // The first string's glyphs were patched as outlines, which is said too.
  EXPECT_EQ(fallbacks, (std::vector<std::string>{"字体 /ABCDEF+Demo 缺少部分字形，已用回退字体的矢量轮廓补绘",
                                                 "字体 /ABCDEF+Demo 的嵌入字形映射多数为空字形（glyph 0），已改用替代字体"}));
  // The first string, too short to judge the font by, keeps the program;
  // the one that tips the balance is set in another font resource.
  const OfdPackage package = pdf2ofd_fixtures::read_back(*converted.output);
  ASSERT_FALSE(package.documents.empty());
  std::vector<std::pair<std::uint64_t, std::string>> objects;  // font, text
  for (const auto& layer : package.documents[0].root.pages.at(0).layers)
    for (const auto& block : layer.blocks)
      for (const PageObject& o : block.objects)
        if (const auto* t = std::get_if<TextObject>(&o.variant())) {
          std::string text;
          for (const TextCode& code : t->text_codes) text += code.text;
          objects.emplace_back(t->font.value_or(0), text);
        }
  ASSERT_EQ(objects.size(), 2u);
  EXPECT_EQ(objects[0].second, "Hello");
  EXPECT_EQ(objects[1].second, "World again");
  EXPECT_NE(objects[0].first, objects[1].first);
}

// A free-text annotation without a usable appearance gets its Contents
// drawn as text (in the fallback font); one whose appearance stream paints
// nothing shows nothing, as pdftotext and MuPDF read it.
TEST(TextSources, AFreeTextAnnotationWithoutAnAppearanceKeepsItsText) {
  const auto fallback = fonts::load_fallback_font();
  if (!fallback) GTEST_SKIP() << "no fallback font installed";
  Pdf2OfdOptions options;
  options.fallback_font = fallback;
  const std::string note = "/Type /Annot /Subtype /FreeText /Rect [10 10 150 60] /Contents (Remember) "
                           "/DA (/Helv 12 Tf 0 0 1 rg)";
  struct Case {
    const char* what;
    std::string annotation;
    std::optional<std::string> appearance;  // the /N stream's content
    bool shown;                             // the Contents are drawn
  };
  const std::vector<Case> cases{
      {"no appearance", "<< " + note + " >>", std::nullopt, true},
      {"an empty appearance", "<< " + note + " /AP << /N 6 0 R >> >>", "", false},
      {"an appearance that only sets state", "<< " + note + " /AP << /N 6 0 R >> >>", "q 1 0 0 RG Q", false},
      {"an empty appearance without BBox", "<< " + note + " /AP << /N 7 0 R >> >>", std::nullopt, true},
      {"no DA, UTF-16 contents",
       "<< /Type /Annot /Subtype /FreeText /Rect [10 10 150 60] "
       "/Contents <FEFF00520065006D0065006D006200650072> >>",
       std::nullopt, true},
  };

  for (const Case& c : cases) {
    auto objects = pdf2ofd_fixtures::one_page("/Annots [5 0 R]", "");
    objects.push_back({5, c.annotation});
    if (c.appearance) objects.push_back({6, "/Type /XObject /Subtype /Form /BBox [0 0 140 50]", *c.appearance});
    objects.push_back({7, "/Type /XObject /Subtype /Form", std::string()});
    const Outcome got = convert(pdf2ofd_fixtures::build_pdf(objects), options);
    const std::string expected = c.shown ? sorted_utf8("Remember") : "";
    if (!got.pdftotext.empty() || !c.shown) {
      EXPECT_EQ(got.pdftotext, expected) << c.what << " (pdftotext)";
    }
    EXPECT_EQ(got.ofd_text, expected) << c.what;
  }
}

}  // namespace
}  // namespace ofd::pdf2ofd::text_sources_test
