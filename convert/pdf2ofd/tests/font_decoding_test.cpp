// What a string shows once converted, where the font's glyph names, its
// descriptor's flags, its codes or its dictionaries decide it: small PDF
// files written here and the real files that showed each fault, converted
// whole and read back. Each row checks one of: the names of the glyphs
// written (the program's own names, as the glyphs a reader draws from the
// written text codes carry them), the characters of the text codes beside
// pdftotext's, or the number of glyphs and the width of the text beside
// the codes' advances.
#include <gtest/gtest.h>

#include <charconv>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "base/read_file.h"
#include "base/utf8.h"
#include "convert/pdf2ofd/resources/owned_face.h"
#include "convert/pdf2ofd/tests/font_bench.h"
#include "convert/pdf2ofd/tests/pdf2ofd_fixtures.h"
#include "fonts/index/fallback_font.h"
#include "testsupport/character_counts.h"
#include "testsupport/corpus.h"
#include "testsupport/run_program.h"
#include "testsupport/scratch_dir.h"

namespace ofd::pdf2ofd::font_decoding_test {
namespace {

using fixtures::Buf;
using pdf2ofd_fixtures::Obj;

constexpr double kPointsPerMm = 72 / 25.4;

std::string to_unicode_cmap(unsigned code_bytes, const std::vector<std::pair<unsigned, char32_t>>& entries) {
  const std::string range = code_bytes == 1 ? "<00> <FF>" : "<0000> <FFFF>";
  std::string chars;
  for (const auto& [code, u] : entries)
    chars += fmt::format("<{:0{}X}> <{:04X}> ", code, 2 * code_bytes, static_cast<unsigned>(u));
  return fmt::format("/CIDInit /ProcSet findresource begin 12 dict begin begincmap 1 begincodespacerange {} "
                     "endcodespacerange {} beginbfchar {}endbfchar endcmap end end",
                     range, entries.size(), chars);
}

std::vector<std::uint8_t> font_page(std::vector<Obj> fonts, const std::string& content) {
  auto objects = pdf2ofd_fixtures::one_page("/Resources << /Font << /F1 5 0 R >> >>", content);
  for (Obj& o : fonts) objects.push_back(std::move(o));
  return pdf2ofd_fixtures::build_pdf(objects);
}

std::string descriptor(const std::string& name, int flags, const std::string& program = "") {
  return fmt::format("<< /Type /FontDescriptor /FontName /{} /Flags {} /FontBBox [0 0 1000 1000] /ItalicAngle 0 "
                     "/Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 {} >>",
                     name, flags, program);
}

// Codes a, b, c named o.sc, p.sc and q.sc by the Differences, read as o,
// p, q by the ToUnicode map; the program holds o.sc and p.sc beside the
// lowercase letters its cmap maps, but no q.sc.
std::vector<std::uint8_t> small_caps_pdf() {
  const Buf program = font_bench::glyf_font(
      6, fixtures::cmap_of({{3, 1, fixtures::cmap_f4({{'o', 1}, {'p', 3}, {'q', 5}})}}),
      font_bench::post_v2({"o", "o.sc", "p", "p.sc", "q"}));
  return font_page(
      {{5, "<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+Demo /FirstChar 97 /LastChar 99 "
           "/Widths [600 600 600] /Encoding << /BaseEncoding /WinAnsiEncoding /Differences [97 /o.sc /p.sc /q.sc] >> "
           "/ToUnicode 8 0 R /FontDescriptor 6 0 R >>"},
       {6, descriptor("ABCDEF+Demo", 32, "/FontFile2 7 0 R")},
       {7, fmt::format("/Length1 {}", program.size()), font_bench::as_text(program)},
       {8, "", to_unicode_cmap(1, {{'a', 'o'}, {'b', 'p'}, {'c', 'q'}})}},
      "BT /F1 20 Tf 10 40 Td (abc) Tj ET");
}

// A TrueType font without program whose name holds "Symbol", declared
// Nonsymbolic with WinAnsiEncoding.
std::vector<std::uint8_t> nonsymbolic_pdf() {
  std::string widths;
  for (int c = 32; c <= 122; ++c) widths += " 600";
  return font_page({{5, "<< /Type /Font /Subtype /TrueType /BaseFont /SegoeUISymbol /FirstChar 32 /LastChar 122 "
                        "/Widths [" + widths + "] /Encoding /WinAnsiEncoding /FontDescriptor 6 0 R >>"},
                    {6, descriptor("SegoeUISymbol", 32)}},
                   "BT /F1 12 Tf 10 40 Td (What) Tj ET");
}

// An Identity-H font of CIDs 0 (X), 1 (A) and 2 (B), 250, 600 and 700 wide,
// in the given descendant dictionary entries, showing `shown`.
std::vector<std::uint8_t> identity_pdf(const std::string& descendant_type, const std::string& shown) {
  const Buf program = font_bench::glyf_font(3, fixtures::cmap_of({{3, 1, fixtures::cmap_f4({{'A', 1}, {'B', 2}})}}));
  return font_page(
      {{5, "<< /Type /Font /Subtype /Type0 /BaseFont /ABCDEF+Demo /Encoding /Identity-H /DescendantFonts [9 0 R] "
           "/ToUnicode 8 0 R >>"},
       {9, "<< " + descendant_type + " /Subtype /CIDFontType2 /BaseFont /ABCDEF+Demo /CIDSystemInfo << /Registry "
           "(Adobe) /Ordering (Identity) /Supplement 0 >> /DW 1000 /W [0 [250 600 700]] /CIDToGIDMap /Identity "
           "/FontDescriptor 6 0 R >>"},
       {6, descriptor("ABCDEF+Demo", 4, "/FontFile2 7 0 R")},
       {7, fmt::format("/Length1 {}", program.size()), font_bench::as_text(program)},
       {8, "", to_unicode_cmap(2, {{0, 'X'}, {1, 'A'}, {2, 'B'}})}},
      "BT /F1 20 Tf 10 40 Td <" + shown + "> Tj ET");
}

// What the first page of a converted package shows.
struct Written {
  std::vector<std::string> glyph_names;  // of each glyph drawn, in order; "" for a glyph without name
  std::size_t glyphs = 0;
  double width_pt = 0;  // from the left of the first text object to the right of the last
  testsupport::CharacterCounts characters;
};

SharedFace program_of(const OfdPackage& package, const OfdDocument& doc, std::uint64_t font_id) {
  if (!doc.public_res) return nullptr;
  for (const FontResource& font : doc.public_res->fonts) {
    if (font.id != font_id || !font.font_file) continue;
    for (const auto& [path, bytes] : package.parts)
      if (bytes && path.ends_with(*font.font_file)) return owned_face_from_bytes(*bytes);
  }
  return nullptr;
}

std::string glyph_name(const OwnedFace* face, std::uint64_t glyph) {
  if (face == nullptr) return "";
  for (const auto* names : {&face->post_glyph_names(), &face->cff_glyph_names()})
    if (glyph < names->size() && (*names)[glyph]) return *(*names)[glyph];
  return "";
}

// The glyphs a reader draws for one text code: a CGTransform's glyphs for
// the characters it covers, the program's cmap glyph for the others.
std::vector<std::uint64_t> drawn_glyphs(const TextCode& code, const OwnedFace* face) {
  std::vector<char32_t> chars;
  for (std::size_t pos = 0; pos < code.text.size();) {
    const base::DecodedChar c = base::decode_utf8(code.text, pos);
    pos += c.size;
    chars.push_back(c.code);
  }
  std::vector<std::uint64_t> out;
  for (std::size_t i = 0; i < chars.size();) {
    const auto t = std::ranges::find_if(code.transforms, [i](const CgTransform& cg) { return cg.code_position == i; });
    if (t != code.transforms.end() && t->code_count.value_or(1) > 0) {
      out.insert(out.end(), t->glyphs.begin(), t->glyphs.end());
      i += t->code_count.value_or(1);
      continue;
    }
    const auto g = face != nullptr ? face->glyph_for_char(chars[i]) : std::nullopt;
    out.push_back(g.value_or(0));
    ++i;
  }
  return out;
}

Written written_page(const OfdPackage& package) {
  Written out;
  if (package.documents.empty() || package.documents[0].root.pages.empty()) return out;
  const OfdDocument& doc = package.documents[0];
  const OfdPage& page = doc.root.pages[0];
  out.characters = testsupport::ofd_page_characters(package, doc, page);
  std::optional<double> left, right;
  for (const auto& layer : page.layers)
    for (const auto& block : layer.blocks)
      for (const PageObject& o : block.objects) {
        const auto* text = std::get_if<TextObject>(&o.variant());
        if (text == nullptr) continue;
        const SharedFace face = text->font ? program_of(package, doc, *text->font) : nullptr;
        for (const TextCode& code : text->text_codes)
          for (const std::uint64_t g : drawn_glyphs(code, face.get())) {
            out.glyph_names.push_back(glyph_name(face.get(), g));
            ++out.glyphs;
          }
        if (const auto& box = text->props.boundary) {
          left = std::min(left.value_or(box->x), box->x);
          right = std::max(right.value_or(box->x + box->w), box->x + box->w);
        }
      }
  if (left && right) out.width_pt = (*right - *left) * kPointsPerMm;
  return out;
}

// pdftotext's words of page 1: their characters and the width from the
// left of the first to the right of the last; none without pdftotext.
struct Reference {
  testsupport::CharacterCounts characters;
  double width_pt = 0;
};

std::optional<double> attribute(std::string_view tag, std::string_view name) {
  const std::size_t at = tag.find(fmt::format(" {}=\"", name));
  if (at == std::string_view::npos) return std::nullopt;
  const char* first = tag.data() + at + name.size() + 3;
  double v = 0;
  if (std::from_chars(first, tag.data() + tag.size(), v).ec != std::errc{}) return std::nullopt;
  return v;
}

std::optional<Reference> pdftotext_reference(const std::filesystem::path& pdf) {
  Reference out;
  const auto pages = testsupport::pdftotext_pages(pdf, 1, 1);
  if (!pages) return std::nullopt;
  for (const std::string& p : *pages) testsupport::count_characters(p, out.characters);
  const auto run = testsupport::run_program({"pdftotext", "-bbox", "-f", "1", "-l", "1", pdf.string(), "-"});
  if (!run || run->exit_code != 0) return std::nullopt;
  std::optional<double> left, right;
  const std::string_view html = run->output;
  for (std::size_t at = html.find("<word "); at != std::string_view::npos; at = html.find("<word ", at + 1)) {
    const std::string_view tag = html.substr(at, html.find('>', at) - at);
    const auto x0 = attribute(tag, "xMin");
    const auto x1 = attribute(tag, "xMax");
    if (!x0 || !x1) continue;
    left = std::min(left.value_or(*x0), *x0);
    right = std::max(right.value_or(*x1), *x1);
  }
  if (left && right) out.width_pt = *right - *left;
  return out;
}

std::string sorted(const testsupport::CharacterCounts& counts) {
  std::string out;
  for (const auto& [c, n] : counts)
    for (std::size_t i = 0; i < n; ++i) base::append_utf8(out, c);
  return out;
}

enum class Check {
  GlyphNames,  // the names of the glyphs written are `names`
  Text,        // the text codes hold the characters of `text`, as pdftotext reads them
  Advances,    // `glyphs` glyphs, as wide as `width_pt` (0: as pdftotext measures the words)
};

struct Case {
  const char* what;
  std::function<std::vector<std::uint8_t>()> fixture;  // null: `case_file` of the corpus's cases
  const char* case_file;
  bool application_fonts;  // converted with the fallback font the application passes
  Check check;
  std::vector<std::string> names = {};
  std::string text = {};
  std::size_t glyphs = 0;
  double width_pt = 0;
};

const Case kCases[] = {
    {"Differences names the program holds select their glyphs; one it lacks, its character's", small_caps_pdf,
     nullptr, false, Check::GlyphNames, {"o.sc", "p.sc", "q"}},
    {"small caps of a subset OpenType program (issue215.pdf)", nullptr, "issue215.pdf", false, Check::GlyphNames,
     {"o.sc", "p.sc", "e.sc", "n.sc", "m.sc", "a.sc", "g.sc", "a.sc", "z.sc", "i.sc", "n.sc"}},
    {"a Nonsymbolic font named ...Symbol reads by its WinAnsiEncoding", nonsymbolic_pdf, nullptr, true, Check::Text,
     {}, "What"},
    {"SegoeUISymbol, Nonsymbolic, WinAnsiEncoding (symbol_name.pdf)", nullptr, "symbol_name.pdf", true, Check::Text,
     {}, "What"},
    {"two zero bytes of an Identity-H string are one code",
     [] { return identity_pdf("/Type /Font", "000100000002"); }, nullptr, false, Check::Advances, {}, {}, 3,
     (600 + 250 + 700) / 1000.0 * 20},
    {"CID 0 twice among 14 codes (issue4650.pdf)", nullptr, "issue4650.pdf", false, Check::Advances, {}, {}, 14},
    {"a descendant CID font without /Type", [] { return identity_pdf("", "00010002"); }, nullptr, false, Check::Text,
     {}, "AB"},
    {"a descendant CIDFontType2 without /Type (issue7544.pdf)", nullptr, "issue7544.pdf", false, Check::Text, {},
     "TestingPDFConversion"},
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

class FontDecoding : public ::testing::TestWithParam<Case> {};

TEST_P(FontDecoding, ShowsWhatTheFontSays) {
  const Case& c = GetParam();
  SCOPED_TRACE(c.what);
  testsupport::ScratchDir dir;
  std::filesystem::path source;
  std::vector<std::uint8_t> pdf;
  if (c.fixture) {
    pdf = c.fixture();
    source = dir.write("in.pdf", pdf);
  } else {
    OFD_REQUIRE_CORPUS();
    source = *testsupport::corpus_dir() / "cases" / c.case_file;
    if (!std::filesystem::is_regular_file(source)) GTEST_SKIP() << source << " is missing";
    auto bytes = base::read_file(source);
    ASSERT_TRUE(bytes.has_value()) << bytes.error();
    pdf = std::move(*bytes);
  }
  Pdf2OfdOptions options;
  if (c.application_fonts) {
    options.fallback_font = fonts::load_fallback_font();
    if (!options.fallback_font) GTEST_SKIP() << "no fallback font installed";
  }
  const auto converted = pdf2ofd_fixtures::convert_with(pdf, options);
  ASSERT_TRUE(converted.output.has_value());
  const Written written = written_page(pdf2ofd_fixtures::read_back(*converted.output));
  const std::optional<Reference> reference = pdftotext_reference(source);
  switch (c.check) {
    case Check::GlyphNames:
      EXPECT_EQ(written.glyph_names, c.names);
      break;
    case Check::Text: {
      testsupport::CharacterCounts want;
      testsupport::count_characters(c.text, want);
      EXPECT_EQ(sorted(written.characters), sorted(want));
      if (reference) {
        EXPECT_EQ(sorted(reference->characters), sorted(want)) << "pdftotext reads it otherwise";
      }
      break;
    }
    case Check::Advances: {
      EXPECT_EQ(written.glyphs, c.glyphs);
      if (reference) {
        EXPECT_EQ(testsupport::character_total(reference->characters), c.glyphs) << "pdftotext counts otherwise";
      }
      const double width = c.width_pt > 0 ? c.width_pt : reference ? reference->width_pt : 0;
      if (width == 0) GTEST_SKIP() << "no pdftotext to measure the text";
      EXPECT_NEAR(written.width_pt, width, 0.05);
      break;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Fonts, FontDecoding, ::testing::ValuesIn(kCases));

}  // namespace
}  // namespace ofd::pdf2ofd::font_decoding_test
