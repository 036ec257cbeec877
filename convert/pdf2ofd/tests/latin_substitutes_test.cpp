// Latin fonts that a PDF names without embedding them: on a machine without
// the Windows font folder they take the installed metric-compatible twins
// (URW base 35, Liberation) by family and style, not the wide CJK fallback.
// Pages built here, converted whole and read back; the embedded program is
// read for its names and advances, and the page compared with pdftoppm's
// picture and pdftotext's text of the source where those are installed.
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "convert/pdf2ofd/tests/pdf2ofd_fixtures.h"
#include "convert/pdf2ofd/tests/type1_fixtures.h"
#include "fonts/index/font_lookup.h"
#include "fonts/sfnt/name.h"
#include "fonts/sfnt/sfnt_face.h"
#include "testsupport/source_page.h"

namespace latin_substitutes_test {

using pdf2ofd_fixtures::Obj;

// A page showing `text` in each font, one line each, fonts F0, F1, ... as
// objects 10, 11, ...; `fonts` are the font dictionaries' entries.
std::vector<std::uint8_t> font_page(const std::vector<std::string>& fonts, const std::string& text) {
  std::string names, content = "BT 12 TL 10 85 Td ";
  for (std::size_t i = 0; i < fonts.size(); ++i) {
    names += fmt::format("/F{} {} 0 R ", i, 10 + i);
    content += fmt::format("/F{} 11 Tf ({}) Tj T* ", i, text);
  }
  content += "ET";
  std::vector<Obj> objects = pdf2ofd_fixtures::one_page(fmt::format("/Resources << /Font << {}>> >>", names), content);
  for (std::size_t i = 0; i < fonts.size(); ++i)
    objects.push_back({10 + i, fmt::format("<< /Type /Font /Subtype /Type1 {} >>", fonts[i])});
  return pdf2ofd_fixtures::build_pdf(objects);
}

struct Converted {
  ofd::OfdPackage package;
  std::vector<std::string> outcomes;  // "name: outcome/detail" per font
};

Converted convert(const std::vector<std::uint8_t>& pdf) {
  Converted out;
  auto converted = pdf2ofd_fixtures::convert_with(pdf, {});
  EXPECT_TRUE(converted.output.has_value());
  if (!converted.output) return out;
  for (const auto& f : converted.output->report.fonts)
    out.outcomes.push_back(fmt::format("{}: {}/{}", f.name, f.outcome, f.detail.value_or("")));
  out.package = pdf2ofd_fixtures::read_back(*converted.output);
  return out;
}

// The program file of the font resource that the first text object of
// line `line` uses.
std::optional<ofd::fonts::Face> program_of_line(const ofd::OfdPackage& package, std::size_t line) {
  if (package.documents.empty() || package.documents[0].root.pages.empty()) return std::nullopt;
  const ofd::OfdDocument& doc = package.documents[0];
  std::vector<ofd::TextObject> texts;
  for (const auto& layer : doc.root.pages[0].layers)
    for (const ofd::PageBlock& block : layer.blocks)
      for (const ofd::PageObject& object : block.objects)
        if (const auto* t = std::get_if<ofd::TextObject>(&object.variant())) texts.push_back(*t);
  if (line >= texts.size() || !texts[line].font || !doc.public_res) return std::nullopt;
  for (const ofd::FontResource& font : doc.public_res->fonts) {
    if (font.id != texts[line].font || !font.font_file) continue;
    for (const auto& [path, bytes] : package.parts) {
      if (!bytes || !path.ends_with(*font.font_file)) continue;
      auto face = ofd::fonts::load_face(*bytes, 0);
      if (face) return std::move(*face);
    }
  }
  return std::nullopt;
}

// The face's PostScript name (name ID 6), from its Unicode records.
std::string postscript_name(const ofd::fonts::Face& face) {
  for (const ofd::fonts::NameRecord& r : face.name_records()) {
    if (r.name_id != 6) continue;
    if (auto text = ofd::fonts::decode_name_utf16(r)) return *text;
  }
  return {};
}

// Whether every glyph but glyph 0 has one advance: a fixed-pitch program.
bool fixed_pitch(const ofd::fonts::Face& face) {
  std::set<std::uint16_t> advances;
  for (std::uint16_t g = 1; g < face.glyph_count(); ++g)
    if (const auto a = face.glyph_advance(g); a && *a > 0) advances.insert(*a);
  return advances.size() == 1;
}

bool installed(const std::string& postscript_name) {
  const std::array<std::string, 1> names{postscript_name};
  return ofd::fonts::find_system_font(*ofd::fonts::system_font_index(), names).has_value();
}

}  // namespace latin_substitutes_test

namespace ls = latin_substitutes_test;

TEST(LatinSubstitutes, NamedLatinFontsTakeTheirTwinsByFamilyAndStyle) {
  struct Case {
    const char* font;         // the font dictionary's entries
    const char* twin;  // PostScript name of the twin expected
    bool fixed;
  };
  // The descriptor of an unknown name: flags Nonsymbolic plus Serif, or
  // FixedPitch, or ForceBold with Italic.
  const Case cases[] = {
      {"/BaseFont /Times-Roman", "NimbusRoman-Regular", false},
      {"/BaseFont /Courier-Bold", "NimbusMonoPS-Bold", true},
      {"/BaseFont /Helvetica-Oblique", "NimbusSans-Italic", false},
      {"/BaseFont /Helvetica-Narrow-Bold", "NimbusSansNarrow-Bold", false},
      {"/BaseFont /Times-BoldItalic", "NimbusRoman-BoldItalic", false},
      {"/BaseFont /Arial,BoldItalic", "LiberationSans-BoldItalic", false},
      {"/BaseFont /TimesNewRomanPS-BoldMT", "LiberationSerif-Bold", false},
      {"/BaseFont /CourierNewPSMT", "LiberationMono", true},
      {"/BaseFont /Palatino-Italic", "P052-Italic", false},
      {"/BaseFont /ABCDEF+NewCenturySchlbk-Roman", "C059-Roman", false},
      {"/BaseFont /Helvetica /FontDescriptor << /Type /FontDescriptor /FontName /Helvetica /Flags 262176 "
       "/ItalicAngle -12 /FontBBox [0 0 1000 1000] /Ascent 700 /Descent -200 /CapHeight 700 /StemV 80 >>",
       "NimbusSans-BoldItalic", false},
      {"/BaseFont /Verdana /FontDescriptor << /Type /FontDescriptor /FontName /Verdana /Flags 34 "
       "/ItalicAngle 0 /FontBBox [0 0 1000 1000] /Ascent 700 /Descent -200 /CapHeight 700 /StemV 80 >>",
       "NimbusRoman-Regular", false},
      {"/BaseFont /Consolas /FontDescriptor << /Type /FontDescriptor /FontName /Consolas /Flags 33 "
       "/ItalicAngle 0 /FontBBox [0 0 1000 1000] /Ascent 700 /Descent -200 /CapHeight 700 /StemV 80 >>",
       "NimbusMonoPS-Regular", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.font);
    if (!ls::installed(c.twin)) {
      ADD_FAILURE() << c.twin << " is not installed (scripts/install-deps.sh installs it)";
      continue;
    }
    const ls::Converted converted = ls::convert(ls::font_page({c.font}, "Wilt"));
    ASSERT_EQ(converted.outcomes.size(), 1u);
    EXPECT_TRUE(converted.outcomes[0].ends_with(": substituted/system")) << converted.outcomes[0];
    const auto face = ls::program_of_line(converted.package, 0);
    if (!face) {
      ADD_FAILURE() << "the text's font resource has no program";
      continue;
    }
    // The twin's name tells family and style: bold and italic kept.
    EXPECT_EQ(ls::postscript_name(*face), c.twin);
    EXPECT_EQ(ls::fixed_pitch(*face), c.fixed);
  }
}

TEST(LatinSubstitutes, ThePageLooksAndReadsLikeTheSource) {
  const std::vector<std::uint8_t> pdf =
      ls::font_page({"/BaseFont /Times-Roman", "/BaseFont /Courier-Bold", "/BaseFont /Helvetica-Oblique"},
                    "Zephyr vexing Jim.");
  const ls::Converted converted = ls::convert(pdf);
  // Three small Latin faces (the URW programs are whole files), not three
  // subsets of one wide CJK face.
  std::size_t program_bytes = 0, programs = 0;
  for (const auto& [path, bytes] : converted.package.parts) {
    if (!bytes || (!path.ends_with(".ttf") && !path.ends_with(".otf"))) continue;
    program_bytes += bytes->size();
    ++programs;
  }
  EXPECT_EQ(programs, 3u);
  EXPECT_LT(program_bytes, std::size_t{300'000});

  testsupport::expect_first_page_like_source(pdf, converted.package, 0.8, "latin.pdf");
}

// Codes the substituted font does not define (a code 0 before every
// letter, as some producers write two-byte text in a simple font; codes
// beyond the encoding) draw nothing and read as nothing, as pdftoppm and
// pdftotext have them; the letters keep their places.
TEST(LatinSubstitutes, CodesTheFontLeavesUndefinedDrawNothing) {
  if (!testsupport::program_on_path("pdftoppm")) GTEST_SKIP() << "pdftoppm is not installed";
  struct Case {
    const char* font;  // the font dictionary's entries
    const char* shown;
  };
  const Case cases[] = {
      {"/BaseFont /Helvetica /Encoding /WinAnsiEncoding", "\\000W\\000i\\000l\\000t"},
      {"/BaseFont /Helvetica", "\\000W\\000i\\000l\\000t"},
      {"/BaseFont /Times-Roman /Encoding /WinAnsiEncoding", "W\\001i\\002l\\037t"},
      {"/BaseFont /Courier", "\\000W\\001ilt\\002"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.font);
    const std::vector<std::uint8_t> pdf = ls::font_page({c.font}, c.shown);
    testsupport::expect_first_page_like_source(pdf, ls::convert(pdf).package, 0.9);
  }
}

// WinAnsiEncoding maps its unused codes above 040 octal to the bullet (ISO
// 32000-1 Annex D): they draw and read as bullets, as in pdftoppm and
// pdftotext, with or without Widths.
TEST(LatinSubstitutes, UnusedWinAnsiCodesAreBullets) {
  // Times' widths of codes 65 to 126, then its bullet's to 157 (a width
  // unlike Times' own makes pdftoppm narrow the substitute's glyphs).
  std::string widths =
      "722 667 667 722 611 556 722 722 333 389 722 611 889 722 722 556 722 667 556 611 722 722 944 722 722 611 "
      "333 278 333 469 500 333 444 500 444 500 444 333 500 500 278 278 500 278 778 500 500 500 500 333 389 278 "
      "500 500 722 500 500 444 480 200 480 541";
  for (int code = 127; code <= 157; ++code) widths += " 350";
  const std::string fonts[] = {
      "/BaseFont /Helvetica /Encoding /WinAnsiEncoding",
      "/BaseFont /Times-Roman /Encoding /WinAnsiEncoding /FirstChar 65 /LastChar 157 /Widths [" + widths + "]",
  };
  for (const std::string& font : fonts) {
    SCOPED_TRACE(font);
    const std::vector<std::uint8_t> pdf = ls::font_page({font}, "A\\177\\201\\215\\217\\220\\235B");
    testsupport::expect_first_page_like_source(pdf, ls::convert(pdf).package, 0.9);
  }
}

// A Widths array that leaves codes out: they advance by the descriptor's
// MissingWidth, 0 without one (ISO 32000-1 9.6.2.1), and a width of 0 in the
// array is one too; pdftoppm and MuPDF stack such glyphs where the
// program's own advance would space them. For a substituted font and an
// embedded program alike.
TEST(LatinSubstitutes, CodesOutsideTheWidthsTakeTheMissingWidth) {
  type1_fixtures::Type1Font t1;
  for (const char* name : {".notdef", "A", "B", "C", "D"})
    t1.glyphs.emplace_back(name, type1_fixtures::charstring(
                                     std::string(name) == ".notdef"
                                         ? "0 600 hsbw endchar"
                                         : "0 600 hsbw 50 0 rmoveto 500 0 rlineto 0 600 rlineto closepath endchar"));
  const std::vector<std::uint8_t> program = t1.build();
  struct Case {
    const char* what;
    std::string widths;      // the font's FirstChar, LastChar and Widths
    std::string descriptor;  // more entries of its descriptor
    bool embedded;
  };
  const Case cases[] = {
      {"substitute, no MissingWidth", "/FirstChar 65 /LastChar 66 /Widths [667 667]", "", false},
      {"substitute, MissingWidth 300", "/FirstChar 65 /LastChar 66 /Widths [667 667]", " /MissingWidth 300", false},
      {"substitute, a width of 0", "/FirstChar 65 /LastChar 68 /Widths [667 0 722 722]", "", false},
      {"embedded, no MissingWidth", "/FirstChar 65 /LastChar 66 /Widths [600 600]", "", true},
      {"embedded, MissingWidth 250", "/FirstChar 65 /LastChar 66 /Widths [600 600]", " /MissingWidth 250", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<pdf2ofd_fixtures::Obj> objects = pdf2ofd_fixtures::one_page("/Resources << /Font << /F1 5 0 R >> >>",
                                                          "BT /F1 30 Tf 10 40 Td (ABCDAB) Tj ET");
    const std::string base = c.embedded ? "ABCDEF+Blocks" : "Helvetica";
    objects.push_back({5, fmt::format("<< /Type /Font /Subtype /Type1 /BaseFont /{} /Encoding /WinAnsiEncoding {} "
                                      "/FontDescriptor 6 0 R >>",
                                      base, c.widths)});
    objects.push_back({6, fmt::format("<< /Type /FontDescriptor /FontName /{} /Flags 32 /FontBBox [0 -200 1000 900] "
                                      "/ItalicAngle 0 /Ascent 900 /Descent -200 /CapHeight 700 /StemV 80{}{} >>",
                                      base, c.descriptor, c.embedded ? " /FontFile 7 0 R" : "")});
    if (c.embedded)
      objects.push_back({7, fmt::format("/Length1 {} /Length2 0 /Length3 0", program.size()),
                         std::string(program.begin(), program.end())});
    const std::vector<std::uint8_t> pdf = pdf2ofd_fixtures::build_pdf(objects);
    // Letters spaced where they stack score under 0.6; stacked, 0.8 to 0.92
    // (our renderer narrows a substitute's glyph to the room its DeltaX
    // leaves, which pdftoppm does not).
    testsupport::expect_first_page_like_source(pdf, ls::convert(pdf).package, 0.75);
  }
}

// Differences that name punctuation (ellipsis, endash, quotedblleft)
// draw and read as those characters, as pdftoppm and pdftotext have them,
// in a font that embeds no program: dotted leaders of "……" are no longer
// lost.
TEST(LatinSubstitutes, DifferencesNamesOfPunctuation) {
  const std::string font = "/BaseFont /Times-Roman /Encoding << /Type /Encoding /Differences [133 /ellipsis 147 "
                           "/quotedblleft /quotedblright 150 /endash] >>";
  const std::vector<std::uint8_t> pdf = ls::font_page({font}, "A\\205\\205\\226\\223B\\224");
  testsupport::expect_first_page_like_source(pdf, ls::convert(pdf).package, 0.9);
}
