// PDF font loading on synthetic font dictionaries: the font mode decision
// (embedded, substituted "system" or "fallback", outlined, skipped) with its
// warnings, counters and resources; damaged programs falling back along the
// chain; the widths of simple, MMType1, Type 3 and CID-keyed fonts; the
// encoding data; glyph names and the maps built from them; and the cache
// that prepares a referenced font once per document and an inline one once
// per page.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "convert/pdf2ofd/fonts/font_maps.h"
#include "convert/pdf2ofd/tests/font_bench.h"
#include "convert/pdf2ofd/tests/type1_fixtures.h"

namespace ofd::pdf2ofd::font_loading_test {
namespace {

using font_bench::Bench;
using font_bench::Buf;
using pdf2ofd_fixtures::Obj;

using WidthMap = std::map<std::uint16_t, double>;
// An ordered copy, so that the result compares directly with the expected std::map literals and a
// failed row prints its entries in code order.
WidthMap sorted(const std::unordered_map<std::uint16_t, double>& widths) {
  return WidthMap(widths.begin(), widths.end());
}

// Entries without the enclosing << >>: the caller adds the brackets, and before closing them may
// append a program key or a width such as /MissingWidth 250. Flags 32 declares the font
// Nonsymbolic.
const std::string kDescriptor =
    "/Type /FontDescriptor /FontName /Demo /Flags 32 /FontBBox [0 0 1000 1000] /ItalicAngle 0";

// Font 10 with descriptor 11 whose `key` stream 12 holds `program`.
std::vector<Obj> embedded(const std::string& font, const std::string& key, const Buf& program,
                          const std::string& stream_dict = "") {
  // The object numbers are fixed: tests load 10, which leads to descriptor 11 and from there to
  // stream 12. `font` holds dictionary entries without brackets. `stream_dict` carries what the
  // program's stream needs besides its data, such as /Subtype /Type1C or a /Filter.
  return {{10, "<< " + font + " /FontDescriptor 11 0 R >>"},
          {11, "<< " + kDescriptor + " /" + key + " 12 0 R >>"},
          {12, stream_dict, font_bench::as_text(program)}};
}

// Object 10 alone, without a descriptor of its own. A test that needs one writes it into `font`,
// inline or as a reference, and in the second case appends the object itself.
std::vector<Obj> plain(const std::string& font) { return {{10, "<< " + font + " >>"}}; }

// Has neither Encoding nor FirstChar nor Widths, so a test can append its own. Warnings quote the
// BaseFont with its slash and subset prefix, as /ABCDEF+Demo.
const std::string kTrueType = "/Type /Font /Subtype /TrueType /BaseFont /ABCDEF+Demo";

// One row of the decision table: the font's objects and the faces on offer, then what the report,
// the font info and the registry must hold after loading.
struct DecisionCase {
  const char* what;
  // Must contain the font as object 10, which the loop loads.
  std::vector<Obj> objects;
  FontMode mode;
  bool fallback;            // a fallback font is configured
  const char* windows_file;  // a file in the WINDIR fixture folder, or null
  // The word the report records: embedded, substituted, outlined or skipped. The expected
  // `substituted` flag and the outlined counter are derived from it too.
  const char* outcome;
  // Which face took over, "system" or "fallback". A substituted row must fill it in, because the
  // loop dereferences it to choose the expected program; the other outcomes carry none.
  std::optional<std::string> detail;
  // Also decides whether a font id and one count in fonts_with_resource are expected, which is so
  // for WithResource and not for the other modes.
  FontTextMode text_mode;
  const char* warning;  // the one warning expected, or null
  const char* ext;      // the registered program's extension, or null
};

// Programs are told apart by their bytes: the embedded one is font_of(2), the system file
// font_of(5) and the configured fallback font_of(7). The last check can therefore see which face
// backs the substitute, not just that there is one.
TEST(FontLoading, TheFontModeDecidesEachFontsText) {
  // Says that the embedded program of the font could not be read and a substitute is used. It is
  // expected where the fallback replaces a lost program, and not where the PDF had no program to
  // begin with.
  const char* const kUnreadable = "字体 /F1（/ABCDEF+Demo）的嵌入字体程序无法读取，已改用替代字体";
  const Buf truetype = font_bench::font_of(2);
  const Buf cff = cff_fixtures::cff_program(cff_fixtures::simple_spec(3));
  // A program with neither cmap nor CFF table nor glyph names.
  const Buf unnamed = font_bench::glyf_font(3, {});
  // Used twice with arial.ttf in the folder: Auto takes that file as the system face, while
  // EmbedOnly must skip the font although the file is there.
  const std::string helvetica = "/Type /Font /Subtype /Type1 /BaseFont /Helvetica";
  // A name no substitution rule serves (Helvetica finds the installed
  // family where arial.ttf is missing).
  const std::string unknown = "/Type /Font /Subtype /Type1 /BaseFont /MyOwnFont";
  // A Type 3 font draws its glyphs by content streams and has no font program to embed, so
  // EmbedOnly treats it like a font that is not embedded.
  const std::string type3 =
      "/Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [0.001 0 0 0.001 0 0] "
      "/CharProcs << >> /Encoding << /Differences [65 /a] >> /FirstChar 65 /LastChar 65 /Widths [500]";
  // The rows follow the order of the decision: the font's own program, then a system face, then
  // the configured fallback, then outlines. The last rows show the two modes that cut this short:
  // EmbedOnly stops after the first step, and OutlineOnly outlines even a program that could be
  // embedded.
  std::vector<DecisionCase> cases = {
      {"embedded TrueType", embedded(kTrueType, "FontFile2", truetype), FontMode::Auto, false, nullptr,
       "embedded", std::nullopt, FontTextMode::WithResource, nullptr, "ttf"},
      {"bare CFF is wrapped as OpenType", embedded(kTrueType, "FontFile3", cff, "/Subtype /Type1C"),
       FontMode::Auto, false, nullptr, "embedded", std::nullopt, FontTextMode::WithResource, nullptr, "otf"},
      {"unusable program, nothing to substitute", embedded(kTrueType, "FontFile2", unnamed), FontMode::Auto,
       false, nullptr, "outlined", std::nullopt, FontTextMode::AsOutlines,
       "字体 /F1（/ABCDEF+Demo）无可解析嵌入字体，退化为矢量轮廓", nullptr},
      // The substitute stays; that the font's own program was lost is said.
      {"unusable program, the fallback serves", embedded(kTrueType, "FontFile2", unnamed), FontMode::Auto,
       true, nullptr, "substituted", "fallback", FontTextMode::WithResource, kUnreadable, nullptr},
      {"a Type 1 program that does not convert", embedded(kTrueType, "FontFile", Buf{'%', '!', 'P', 'S'}),
       FontMode::Auto, true, nullptr, "substituted", "fallback", FontTextMode::WithResource, kUnreadable, nullptr},
      {"a program stream that does not decode",
       embedded(kTrueType, "FontFile2", Buf{'n', 'o', 't', ' ', 'f', 'l', 'a', 't', 'e'}, "/Filter /FlateDecode"),
       FontMode::Auto, true, nullptr, "substituted", "fallback", FontTextMode::WithResource, kUnreadable, nullptr},
      {"not embedded, a system face serves", plain(helvetica), FontMode::Auto, true, "arial.ttf",
       "substituted", "system", FontTextMode::WithResource, nullptr, nullptr},
      {"not embedded, no system face, the fallback serves", plain(unknown), FontMode::Auto, true, nullptr,
       "substituted", "fallback", FontTextMode::WithResource, nullptr, nullptr},
      {"not embedded, nothing at all", plain(unknown), FontMode::Auto, false, nullptr, "outlined",
       std::nullopt, FontTextMode::AsOutlines, "字体 /F1（/MyOwnFont）无可解析嵌入字体，退化为矢量轮廓", nullptr},
      {"EmbedOnly keeps an embedded program", embedded(kTrueType, "FontFile2", truetype), FontMode::EmbedOnly,
       false, nullptr, "embedded", std::nullopt, FontTextMode::WithResource, nullptr, "ttf"},
      {"EmbedOnly skips a font without program", plain(helvetica), FontMode::EmbedOnly, true, "arial.ttf",
       "skipped", std::nullopt, FontTextMode::SkipText, "字体 /F1 未嵌入，EmbedOnly 模式下跳过其文本", nullptr},
      {"EmbedOnly skips a Type 3 font", plain(type3), FontMode::EmbedOnly, true, nullptr, "skipped",
       std::nullopt, FontTextMode::SkipText, "字体 /F1 未嵌入，EmbedOnly 模式下跳过其文本", nullptr},
      {"OutlineOnly outlines an embedded program", embedded(kTrueType, "FontFile2", truetype),
       FontMode::OutlineOnly, true, nullptr, "outlined", std::nullopt, FontTextMode::AsOutlines, nullptr,
       nullptr},
  };
  // Where the URW Zapf Dingbats is installed it serves the font, but its
  // cmap speaks its own codes, which a reader of the text would look up as
  // Unicode: the glyphs are drawn as outlines, and that is said.
  if (std::filesystem::exists("/usr/share/fonts/opentype/urw-base35/D050000L.otf"))
    cases.push_back({"not embedded, a dingbat program of its own codes serves",
                     plain("/Type /Font /Subtype /Type1 /BaseFont /ZapfDingbats"), FontMode::Auto, true, nullptr,
                     "outlined", std::nullopt, FontTextMode::AsOutlines,
                     "字体 /F1（/ZapfDingbats）的替代字体只按自身编码取字形，退化为矢量轮廓", nullptr});
  // Each row gets its own folder object and its own Bench, so the counts of 1 below hold for that
  // row alone.
  for (const DecisionCase& c : cases) {
    SCOPED_TRACE(c.what);
    font_bench::WindowsFolder windows;
    // The file has to be in place before bench.load looks for a system face.
    if (c.windows_file) windows.put(c.windows_file, font_bench::font_of(5));
    Bench bench(c.objects);
    bench.options.font_mode = c.mode;
    // The bytes and the face go together: the face serves the glyphs, and the bytes are what the
    // substitute resource is compared with further down.
    if (c.fallback) {
      bench.registry.fallback_font_bytes = base::share_bytes(font_bench::font_of(7));
      bench.registry.fallback_face = owned_face_from_bytes(*bench.registry.fallback_font_bytes);
    }
    const auto info = bench.load(10);
    ASSERT_TRUE(info);
    // One load leaves one outcome, also for a font that is skipped or outlined. The assertion
    // guards the indexing of fonts[0].
    ASSERT_EQ(bench.report.fonts.size(), 1u);
    EXPECT_EQ(bench.report.fonts[0].outcome, c.outcome);
    EXPECT_EQ(bench.report.fonts[0].detail, c.detail);
    EXPECT_EQ(info->font_text_mode, c.text_mode);
    // A font id exists exactly where the text refers to a font resource; outlined and skipped
    // fonts must not leave one behind.
    EXPECT_EQ(info->font_id.has_value(), c.text_mode == FontTextMode::WithResource);
    EXPECT_EQ(info->substituted, std::string_view(c.outcome) == "substituted");
    EXPECT_EQ(bench.report.fonts_with_resource, c.text_mode == FontTextMode::WithResource ? 1u : 0u);
    EXPECT_EQ(bench.report.fonts_outlined, std::string_view(c.outcome) == "outlined" ? 1u : 0u);
    // The count is checked as well as the text, so a second, unplanned warning fails the row. Page
    // 1 is the page the font is loaded for.
    if (c.warning) {
      ASSERT_EQ(bench.report.warnings.size(), 1u);
      EXPECT_EQ(bench.report.warnings[0].message, c.warning);
      EXPECT_EQ(bench.report.warnings[0].page, 1u);
    } else {
      // The streamed message is evaluated only when the expectation fails, and then the list is
      // not empty, so warnings[0] is valid.
      EXPECT_TRUE(bench.report.warnings.empty()) << bench.report.warnings[0].message;
    }
    // Only the rows that end embedded name an extension. A substituted, outlined or skipped font
    // must put no program file into the package, which the else branch checks.
    if (c.ext) {
      ASSERT_EQ(bench.registry.package_files.size(), 1u);
      // The extension follows the stored form, not the PDF's key: the bare CFF from FontFile3 is
      // expected as otf because it is wrapped as OpenType.
      EXPECT_EQ(bench.registry.package_files[0].first, fmt::format("Doc_0/Res/Font_1001.{}", c.ext));
      // The file is the program a reader finds: the face, or the face fitted to the PDF.
      EXPECT_EQ(*bench.registry.package_files[0].second, *stored_program(*info).bytes());
    } else {
      EXPECT_TRUE(bench.registry.package_files.empty());
    }
    if (info->substituted) {
      // The substitute resource is backed by the face that serves it.
      ASSERT_EQ(bench.registry.substitute_fonts.size(), 1u);
      const base::SharedBuffer& bytes = bench.registry.substitute_fonts[0].face_bytes;
      ASSERT_NE(bytes, nullptr);
      // Reads detail without a test for null, which holds as long as each row expected to be
      // substituted names "system" or "fallback".
      EXPECT_EQ(*bytes, font_bench::font_of(*c.detail == "system" ? 5 : 7));
    }
  }
}

// Which of the two outcomes a damaged program gets is left open, since a flipped byte may or may
// not matter to the parser. What is fixed is that loading returns a font, records one outcome, and
// holds a face exactly when that outcome is "embedded".
TEST(FontLoading, DamagedProgramsFallBackAlongTheChain) {
  // Cut short, bytes flipped, a glyph count far beyond the tables, a cmap
  // whose subtable offset points into its own header: each loads without
  // harm and ends embedded (when it still parses) or substituted.
  const Buf good = font_bench::font_of(3);
  std::vector<Buf> programs;
  // Prefixes of the good program. The iterator arithmetic requires it to be at least 300 bytes
  // long, so a smaller font_of(3) would need smaller cuts.
  for (std::size_t cut : {4u, 12u, 40u, 100u, 200u, 300u}) programs.emplace_back(good.begin(), good.begin() + cut);
  // One copy per position 0, 37, 74 and so on, each with a single byte changed. XOR with a nonzero
  // value is certain to change the byte, so no copy equals the original.
  for (std::size_t at = 0; at < good.size(); at += 37) {
    Buf flipped = good;
    flipped[at] ^= 0xA5;
    programs.push_back(std::move(flipped));
  }
  // Two glyphs are given while maxp claims 65535, so a loader that trusts the count would look far
  // past the end of the glyph tables.
  fixtures::GlyfFont huge;
  huge.glyphs = {Buf{}, fixtures::square_glyph(0, 0, 1, 1)};
  huge.cmap = fixtures::cmap_format4_table(0x41, 1);
  huge.extra.push_back({"maxp", fixtures::maxp_table(65535)});
  programs.push_back(huge.build());
  // A cmap header of 12 bytes: version 0, one subtable, platform 3, encoding 1, offset 0. The
  // offset leads back to the header itself, where the version 0 and the count 1 would be read as a
  // subtable of format 0 and length 1.
  Buf loop_cmap;
  fixtures::u16(loop_cmap, 0);
  fixtures::u16(loop_cmap, 1);
  fixtures::u16(loop_cmap, 3);
  fixtures::u16(loop_cmap, 1);
  fixtures::u32(loop_cmap, 0);
  programs.push_back(font_bench::glyf_font(3, loop_cmap));
  // Long enough to hold headers but without any valid structure; the next buffer is the opposite,
  // with 7 bytes too short even for the 12-byte header of a TrueType file.
  programs.push_back(Buf(300, 0x01));
  programs.push_back(Buf{0x01, 0x00, 0x04, 0x04, 0, 0, 0});
  for (std::size_t i = 0; i < programs.size(); ++i) {
    SCOPED_TRACE(i);
    Bench bench(embedded(kTrueType, "FontFile2", programs[i]));
    // With a fallback configured, a program that fails has something to be replaced by, which is
    // why "outlined" is not among the accepted outcomes.
    bench.registry.fallback_font_bytes = base::share_bytes(good);
    bench.registry.fallback_face = owned_face_from_bytes(good);
    const auto info = bench.load(10);
    ASSERT_TRUE(info);
    ASSERT_EQ(bench.report.fonts.size(), 1u);
    const std::string& outcome = bench.report.fonts[0].outcome;
    EXPECT_TRUE(outcome == "embedded" || outcome == "substituted") << outcome;
    // Ties the report to the info: a substituted font must not keep the damaged program's face.
    EXPECT_EQ(outcome == "embedded", info->face != nullptr);
  }
}

// A code's width comes from its position after FirstChar. Common simple fonts get an entry for
// each of the 256 codes once FirstChar and Widths are there; MMType1 stores just the numbers its
// array holds.
TEST(FontLoading, SimpleFontWidths) {
  struct Case {
    const char* what;
    std::string font;
    std::map<std::uint16_t, double> expected;  // every stored width
    // Tells that the dictionary had a Widths entry, even if nothing could be stored from it, as
    // without FirstChar.
    bool has_widths;
  };
  // 95 widths for codes 32 to 126. Index 1 is 1000 and belongs to code 32 + 1 = 33, so a shift by
  // one in the reading shows up.
  std::string widths95;
  for (int i = 0; i < 95; ++i) widths95 += i == 1 ? "1000 " : "600 ";
  // Every code: the width of the array, else the descriptor's MissingWidth
  // (0 without one).
  const auto first32 = [](double missing) {
    // Builds all 256 expected entries. For missing = 250: code 31 gives 250, 32 gives 600, 33
    // gives 1000, 126 gives 600 and 127 gives 250 again.
    std::map<std::uint16_t, double> out;
    for (unsigned c = 0; c <= 255; ++c)
      out[static_cast<std::uint16_t>(c)] = c == 33 ? 1000 : c >= 32 && c < 127 ? 600 : missing;
    return out;
  };
  // In the MMType1 row FirstChar is 3, so 1000 goes to code 3, the name /x uses up code 4 without
  // storing anything, and 250.5 goes to code 5. A FirstChar that is not a number makes counting
  // start at 0.
  const std::vector<Case> cases = {
      {"FirstChar 32 and 95 widths", kTrueType + " /FirstChar 32 /LastChar 126 /Widths [" + widths95 + "]",
       first32(0), true},
      {"MissingWidth outside FirstChar..LastChar",
       kTrueType + " /FirstChar 32 /LastChar 126 /Widths [" + widths95 + "] /FontDescriptor << " + kDescriptor +
           " /MissingWidth 250 >>",
       first32(250), true},
      {"no FirstChar: no widths, but a Widths entry", kTrueType + " /Widths [500]", {}, true},
      {"neither", kTrueType, {}, false},
      {"MMType1 keeps every number, 1000 included, and skips other elements",
       "/Type /Font /Subtype /MMType1 /BaseFont /MM /FirstChar 3 /Widths [1000 /x 250.5]",
       {{3, 1000}, {5, 250.5}}, true},
      {"MMType1 FirstChar of another type counts as 0",
       "/Type /Font /Subtype /MMType1 /BaseFont /MM /FirstChar /A /Widths [700]", {{0, 700}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bench bench(plain(c.font));
    const auto info = bench.load(10);
    ASSERT_TRUE(info);
    EXPECT_EQ(sorted(info->widths), c.expected);
    EXPECT_EQ(info->has_widths, c.has_widths);
    // Stays 1000 even in the row with MissingWidth 250: that value is spread over the codes in
    // `widths` and does not change the default.
    EXPECT_EQ(info->default_width, 1000);
  }
}

// A W array mixes two kinds of groups: a first CID with a list of widths, and a first and last CID
// with one width for the range. The rows check where reading goes on after a group that is
// malformed.
TEST(FontLoading, CidWidthsWalkTheWArray) {
  struct Case {
    const char* w;
    std::map<std::uint16_t, double> expected;
  };
  // An unusable group is dropped and reading goes on: "1 /X 2 [300]" still stores CID 2. A name
  // inside a list takes no CID, so in "1 [500 /x 600]" the 600 belongs to CID 2, unlike the Widths
  // of MMType1. A range that ends before it starts keeps its first CID, and a later group
  // overwrites an earlier one.
  const std::vector<Case> cases = {
      {"1 [500 600] 10 12 700", {{1, 500}, {2, 600}, {10, 700}, {11, 700}, {12, 700}}},
      {"5 3 400", {{5, 400}}},
      {"-1 [500]", {}},
      {"1 /X 2 [300]", {{2, 300}}},
      {"1 [500 /x 600]", {{1, 500}, {2, 600}}},
      {"1 2 /w 4 [9]", {{4, 9}}},
      {"4 [7] 4 [8]", {{4, 8}}},
      {"1 20 0 R", {{1, 11}, {2, 12}}},
      {"1 21 0 R 3 [5]", {{3, 5}}},
      // Widths written as objects of their own count as their numbers.
      {"1 [500 22 0 R 600]", {{1, 500}, {2, 300}, {3, 600}}},
      {"1 2 22 0 R", {{1, 300}, {2, 300}}},
      {"65534 [1 2 3]", {{65534, 1}, {65535, 2}}},
      {"65535 70000 9", {{65535, 9}}},
      {"7", {}},
      {"3 4", {}},
  };
  // CIDs are 16 bits wide and must not wrap round. From 65534 a list of three keeps two widths, as
  // the third would fall on 65536; the range 65535 to 70000 is cut to its first CID.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.w);
    // Objects 20 to 22 are present in each row but used only by those with references: a list of
    // widths, a dictionary that is no valid width list, and a plain number.
    Bench bench({{10, "<< /Type /Font /Subtype /Type0 /BaseFont /C /Encoding /Identity-H "
                      "/DescendantFonts [11 0 R] >>"},
                 {11, std::string("<< /Type /Font /Subtype /CIDFontType2 /BaseFont /C /DW 800 "
                                  "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> "
                                  "/W [") + c.w + "] >>"},
                 {20, "[11 12]"},
                 {21, "<< /A 1 >>"},
                 {22, "300"}});
    const auto info = bench.load(10);
    ASSERT_TRUE(info);
    EXPECT_EQ(sorted(info->widths), c.expected);
    // Comes from /DW, and holds as well in the rows whose W array stores nothing.
    EXPECT_EQ(info->default_width, 800);
    EXPECT_TRUE(info->has_widths);
    EXPECT_TRUE(info->cid_keyed);
  }
}

// 2000 groups each cover CIDs 0 to 65535, which is 131,072,000 assignments if every range is
// walked in full. The ranges overlap completely, so the map must end with one entry per CID.
TEST(FontLoading, AWArrayOfManyFullRangesEnds) {
  std::string w;
  for (int i = 0; i < 2000; ++i) w += "0 65535 1 ";
  std::unordered_map<std::uint16_t, double> widths;
  Bench bench({{10, "[" + w + "]"}});
  // Object 10 is the bare array here, not a font: read_w_array is called directly, without the
  // rest of font loading.
  auto array = bench.resolver().resolve_object(pdf::PlainRef{10, 0}, pdf::ParseFlags::ANY);
  ASSERT_TRUE(array);
  read_w_array(bench.resolver(), *array->get_if<pdf::Array>(), widths);
  EXPECT_EQ(widths.size(), 65536u);
}

// Widths end in thousandths of the text unit: the number times the font matrix scale times 1000.
// With scale 0.001 the 500 stays 500; with scale 1 the 16 becomes 16000.
TEST(FontLoading, Type3WidthsScaleByTheFontMatrix) {
  Bench bench({{10, "<< /FirstChar 65 /Widths [500 /x 250] >>"},
               {11, "<< /FirstChar 65 /Widths 12 0 R >>"},
               {12, "[16 19]"}});
  // In the first font the name /x occupies code 66 and stores nothing, so 250 goes to code 67. The
  // second gives its Widths by reference.
  const struct {
    std::uint64_t font;
    double scale;
    WidthMap widths;
  } cases[] = {{10, 0.001, {{65, 500}, {67, 250}}}, {11, 1, {{65, 16000}, {66, 19000}}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.font);
    auto dict = bench.resolver().resolve_object(pdf::PlainRef{c.font, 0}, pdf::ParseFlags::ANY);
    ASSERT_TRUE(dict);
    PdfFontInfo info;
    info.widths = {{32, 7}};  // read before as a simple font's: replaced
    read_type3_widths(bench.resolver(), info, *dict->get_if<pdf::Dictionary>(), c.scale);
    EXPECT_EQ(sorted(info.widths), c.widths);
    EXPECT_EQ(info.default_width, 0) << "codes outside the array advance by nothing";
  }
  // A dictionary without Widths must leave the info as it was, including the default of 1000; the
  // default drops to 0 only when an array was read.
  PdfFontInfo without;
  read_type3_widths(bench.resolver(), without, pdf::Dictionary{}, 0.001);
  EXPECT_TRUE(without.widths.empty());
  EXPECT_EQ(without.default_width, 1000);
}

// Checks what the Encoding entry alone decides: the base encoding, the family of a predefined CMap
// and the writing direction.
TEST(FontLoading, EncodingDataAndNames) {
  struct Case {
    const char* what;
    std::string font;
    // Needed beside base_encoding because 0 stands both for StandardEncoding and for no Encoding
    // at all.
    bool has_encoding;
    // 0 for Standard or none, 1 for WinAnsi and 2 for MacRoman. The Type0 rows keep 0, since their
    // Encoding names a CMap.
    std::uint8_t base_encoding;
    CmapFamily family;
    const char* font_name;
    bool vertical = false;
  };
  const std::string t1 = "/Type /Font /Subtype /Type1 /BaseFont /Demo";
  // The DescendantFonts array is empty, yet loading must still return an info: the encoding data
  // does not depend on a descendant.
  const auto type0 = [](const std::string& encoding) {
    return "/Type /Font /Subtype /Type0 /BaseFont /C /Encoding /" + encoding + " /DescendantFonts []";
  };
  // The families go by the CMap's name, and near matches must stay apart: KSC-EUC-H ends like
  // EUC-H but is not EUC-JP, and Adobe-Japan1-UCS2 ends like a Unicode CMap but is not UniGB. Case
  // is ignored for the family but not for the direction: gb18030-v is GbBytes and still
  // horizontal.
  const std::vector<Case> cases = {
      {"no Encoding", t1, false, 0, CmapFamily::OtherFamily, "/Demo"},
      {"WinAnsi", t1 + " /Encoding /WinAnsiEncoding", true, 1, CmapFamily::OtherFamily, "/Demo"},
      {"MacRoman base of a dictionary", t1 + " /Encoding << /BaseEncoding /MacRomanEncoding >>", true, 2,
       CmapFamily::OtherFamily, "/Demo"},
      {"Standard", t1 + " /Encoding /StandardEncoding", true, 0, CmapFamily::OtherFamily, "/Demo"},
      {"UniGB-UCS2-H", type0("UniGB-UCS2-H"), true, 0, CmapFamily::UniGB, "/C"},
      {"UniGB-UTF16-V", type0("UniGB-UTF16-V"), true, 0, CmapFamily::UniGB, "/C", true},
      {"GBK-EUC-H", type0("GBK-EUC-H"), true, 0, CmapFamily::GbBytes, "/C"},
      {"GB18030 in lower case", type0("gb18030-v"), true, 0, CmapFamily::GbBytes, "/C"},
      {"GBpc-EUC-H", type0("GBpc-EUC-H"), true, 0, CmapFamily::GbBytes, "/C"},
      {"GBKp-EUC-H", type0("GBKp-EUC-H"), true, 0, CmapFamily::GbBytes, "/C"},
      {"Identity-H", type0("Identity-H"), true, 0, CmapFamily::OtherFamily, "/C"},
      {"Adobe-Japan1-UCS2", type0("Adobe-Japan1-UCS2"), true, 0, CmapFamily::OtherFamily, "/C"},
      {"90ms-RKSJ-V writes vertically", type0("90ms-RKSJ-V"), true, 0, CmapFamily::SjisBytes, "/C", true},
      {"83pv-RKSJ-H", type0("83pv-RKSJ-H"), true, 0, CmapFamily::SjisBytes, "/C"},
      {"EUC-H", type0("EUC-H"), true, 0, CmapFamily::EucJpBytes, "/C"},
      {"Hojo-EUC-V", type0("Hojo-EUC-V"), true, 0, CmapFamily::EucJpBytes, "/C", true},
      {"KSC-EUC-H is Korean, not EUC-JP", type0("KSC-EUC-H"), true, 0, CmapFamily::OtherFamily, "/C"},
      {"Identity-V", type0("Identity-V"), true, 0, CmapFamily::OtherFamily, "/C", true},
      {"a simple font's Encoding named like a vertical CMap stays horizontal", t1 + " /Encoding /Demo-V", true, 0,
       CmapFamily::OtherFamily, "/Demo"},
      {"Type 3 without BaseFont takes the resource name",
       "/Type /Font /Subtype /Type3 /FontMatrix [1 0 0 1 0 0] /CharProcs << >>", false, 0,
       CmapFamily::OtherFamily, "/F1"},
  };
  // The font is loaded under the resource name F1, which is what the Type 3 row without BaseFont
  // reports. Names keep their leading slash.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bench bench(plain(c.font));
    const auto info = bench.load(10);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->has_encoding, c.has_encoding);
    EXPECT_EQ(info->base_encoding, c.base_encoding);
    EXPECT_EQ(info->cmap_family, c.family);
    EXPECT_EQ(info->font_name, c.font_name);
    EXPECT_EQ(info->vertical, c.vertical);
  }
}

// The three flags are derived from BaseFont, and for names that contain "symbol" also from the
// descriptor's Flags.
TEST(FontLoading, NameClassification) {
  struct Case {
    const char* base_font;
    bool dingbats, symbol, cjk;
    // 4 is the Symbolic bit and 32 the Nonsymbolic bit. SegoeUISymbol is a symbol font with 4 or
    // without a descriptor, but not with 32.
    int flags = -1;  // the descriptor's Flags; none without a descriptor
  };
  // The subset prefix and a style suffix must not hide the name: ABCDEF+SymbolMT,Bold is still the
  // Symbol font and stays one under Flags 32.
  const std::vector<Case> cases = {
      {"ZapfDingbats", true, false, false},
      {"SymbolMT", false, true, false},
      {"ABCDEF+SimSun", false, false, true},
      {"FZSTK--GBK1-0", false, false, true},
      {"#CB#CE#CC#E5", false, false, true},  // GBK bytes, not UTF-8: the name holds U+FFFD
      {"Arial", false, false, false},
      // A name that holds "symbol" yields to a descriptor that says the
      // font is a Latin one; the Symbol font itself does not.
      {"SegoeUISymbol", false, true, false, 4},
      {"SegoeUISymbol", false, false, false, 32},
      {"Symbol", false, true, false, 32},
      {"ABCDEF+SymbolMT,Bold", false, true, false, 32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("{} flags {}", c.base_font, c.flags));
    std::vector<Obj> objects = plain(std::string("/Type /Font /Subtype /Type1 /BaseFont /") + c.base_font +
                                     (c.flags < 0 ? "" : " /FontDescriptor 11 0 R"));
    // Object 11 is added under the same condition as the reference to it, so a row without flags
    // has no descriptor rather than a broken reference.
    if (c.flags >= 0)
      objects.push_back({11, fmt::format("<< /Type /FontDescriptor /FontName /{} /Flags {} /FontBBox [0 0 1000 1000] "
                                         "/ItalicAngle 0 /Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 >>",
                                         c.base_font, c.flags)});
    Bench bench(objects);
    const auto info = bench.load(10);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->is_dingbats, c.dingbats);
    EXPECT_EQ(info->is_symbol, c.symbol);
    EXPECT_EQ(info->looks_cjk, c.cjk);
  }
}

// `ordering` is inserted as raw PDF syntax, so the caller decides whether it is a string "(GB1)",
// a name "/GB1", a number or a reference. With an empty `to_unicode` both the entry and stream 12
// are left out.
std::vector<Obj> cid_font_with(const std::string& ordering, const std::string& to_unicode) {
  std::vector<Obj> objects = {
      {10, "<< /Type /Font /Subtype /Type0 /BaseFont /C /Encoding /Identity-H /DescendantFonts [11 0 R]" +
               std::string(to_unicode.empty() ? "" : " /ToUnicode 12 0 R") + " >>"},
      {11, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /C /W [] /CIDSystemInfo << /Registry (Adobe) "
           "/Ordering " + ordering + " /Supplement 0 >> >>"}};
  if (!to_unicode.empty()) objects.push_back({12, "", to_unicode});
  return objects;
}

// Writes just the bfchar section, with its count taken from the list. The code's length is the
// number of hex digits passed: {"01", "4E00"} maps a one-byte code, {"0001", "0041"} a two-byte
// one.
std::string to_unicode_of(const std::vector<std::pair<std::string, std::string>>& pairs) {
  std::string body = "begincmap\n" + std::to_string(pairs.size()) + " beginbfchar\n";
  for (const auto& [code, text] : pairs) body += "<" + code + "> <" + text + ">\n";
  return body + "endbfchar\nendcmap\n";
}

// The founder flag needs two things at once: an Ordering of the Founder or PKU2 kind, and a
// ToUnicode map with a single character, which may have the square U+25A0 beside it.
TEST(FontLoading, OrderingAndTheSplitSubsetTemplate) {
  struct Case {
    const char* what;
    std::string ordering;
    std::vector<std::pair<std::string, std::string>> to_unicode;
    bool gb1, founder;
    bool japan1 = false;
  };
  // The square does not count as a second character, so 4E00 with 25A0 qualifies while 4E00 with
  // 4E01 does not. A third entry rules the font out even though it repeats 4E00. An Ordering that
  // is a number sets none of the flags.
  const std::vector<Case> cases = {
      {"GB1", "(GB1)", {{"01", "4E00"}}, true, false},
      {"Japan1", "(Japan1)", {{"01", "4E00"}}, false, false, true},
      {"Adobe-GB1 by reference", "20 0 R", {{"01", "4E00"}}, true, false},
      {"a Name", "/GB1", {{"01", "4E00"}}, true, false},
      {"Founder, one character and the square", "(Founder-Ext)", {{"01", "4E00"}, {"02", "25A0"}}, false, true},
      {"PKU2, one character", "(PKU2)", {{"01", "4E00"}}, false, true},
      {"Founder with three entries", "(Founder)", {{"01", "4E00"}, {"02", "25A0"}, {"03", "4E00"}}, false,
       false},
      {"Founder, two characters", "(Founder)", {{"01", "4E00"}, {"02", "4E01"}}, false, false},
      {"an Ordering of another type", "12", {{"01", "4E00"}}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Obj> objects = cid_font_with(c.ordering, to_unicode_of(c.to_unicode));
    // Added in each row, though only the row with "20 0 R" refers to it; it also shows that
    // Adobe-GB1 counts as GB1.
    objects.push_back({20, "(Adobe-GB1)"});
    Bench bench(objects);
    const auto info = bench.load(10);
    ASSERT_TRUE(info);
    // Makes sure the map was really read, so that a false founder flag cannot come from an empty
    // map.
    EXPECT_EQ(info->to_unicode.size(), c.to_unicode.size());
    EXPECT_EQ(info->gb1_ordering, c.gb1);
    EXPECT_EQ(info->japan1_ordering, c.japan1);
    EXPECT_EQ(info->founder_template, c.founder);
  }
}

// DW2 counts as a whole: unless it is exactly two numbers, both values fall back to 880 and -1000.
// [800] must not give an origin of 800 with the default advance.
TEST(FontLoading, VerticalMetricsFromDw2) {
  struct Case {
    const char* dw2;
    double origin, advance;
  };
  const std::vector<Case> cases = {
      {"", 880, -1000},
      {"/DW2 [800 -900.5]", 800, -900.5},
      {"/DW2 [800]", 880, -1000},
      {"/DW2 [/a -900]", 880, -1000},
      {"/DW2 [1 2 3]", 880, -1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dw2);
    Bench bench({{10, "<< /Type /Font /Subtype /Type0 /BaseFont /C /Encoding /Identity-V "
                      "/DescendantFonts [11 0 R] >>"},
                 {11, std::string("<< /Type /Font /Subtype /CIDFontType2 /BaseFont /C "
                                  "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> ") +
                          c.dw2 + " >>"}});
    const auto info = bench.load(10);
    ASSERT_TRUE(info);
    EXPECT_TRUE(info->vertical);
    EXPECT_EQ(info->vertical_origin, c.origin);
    EXPECT_EQ(info->vertical_advance, c.advance);
  }
}

// W2 is built like W, but with three numbers per CID: the vertical advance, then the x and y of
// the origin. [1 [-900 400 800 -800 300.5 700]] therefore describes CIDs 1 and 2.
TEST(FontLoading, VerticalMetricsFromW2) {
  using Metrics = std::map<std::uint16_t, VerticalMetrics>;
  struct Case {
    const char* w2;
    Metrics want;
  };
  // A name inside a list is passed over and the numbers close up, so -900 /x 400 800 is still one
  // full group. In a range the three values have fixed places, so a name there voids the range,
  // and reading resumes with the next group.
  const std::vector<Case> cases = {
      {"[1 [-900 400 800 -800 300.5 700]]", {{1, {-900, 400, 800}}, {2, {-800, 300.5, 700}}}},
      {"[5 7 -1000 500 880]",
       {{5, {-1000, 500, 880}}, {6, {-1000, 500, 880}}, {7, {-1000, 500, 880}}}},
      {"[1 [-900 400 800 -800 300]]", {{1, {-900, 400, 800}}}},  // a short last group gives nothing
      {"[1 [-900 /x 400 800]]", {{1, {-900, 400, 800}}}},        // the name is skipped
      {"[1 2 -900 /x 800 3 [-1 2 3]]", {{3, {-1, 2, 3}}}},  // a range with a name gives nothing
      {"[3 12 0 R]", {{3, {-1, 2, 3}}}},                    // the list by reference
      {"12 0 R", {{3, {-1, 2, 3}}}},                        // the whole array by reference
      {"[-1 [-900 400 800]]", {}},
      {"[1 2 -900 400]", {}},  // cut short
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.w2);
    // Object 12 has two shapes: the whole W2 array when the row's entry is the reference itself,
    // otherwise the list of three numbers that "[3 12 0 R]" points to. Both end as CID 3 with -1,
    // 2, 3.
    const std::string list = std::string(c.w2) == "12 0 R" ? "[3 [-1 2 3]]" : "[-1 2 3]";
    Bench bench(
        {{10,
          "<< /Type /Font /Subtype /Type0 /BaseFont /C /Encoding /Identity-V "
          "/DescendantFonts [11 0 R] >>"},
         {11,
          std::string("<< /Type /Font /Subtype /CIDFontType2 /BaseFont /C "
                      "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> "
                      "/W2 ") +
              c.w2 + " >>"},
         {12, list}});
    const auto info = bench.load(10);
    ASSERT_TRUE(info);
    EXPECT_EQ(Metrics(info->vertical_metrics.begin(), info->vertical_metrics.end()), c.want);
  }
}

// An embedded CMap can state its direction in the stream dictionary and in its program. The
// dictionary decides when it has the entry, even with 0 against the program's 1; otherwise the
// program's definition counts.
TEST(FontLoading, AnEmbeddedCMapWritesVerticallyByItsWMode) {
  struct Case {
    const char* what;
    std::string stream_entries;
    std::string program_mode;
    bool vertical;
  };
  const std::vector<Case> cases = {
      {"no WMode", "", "", false},
      {"the program's WMode 1", "", "/WMode 1 def", true},
      {"the program's WMode 0", "", "/WMode 0 def", false},
      {"the stream dictionary's WMode 1", "/WMode 1", "", true},
      {"the dictionary over the program", "/WMode 0", "/WMode 1 def", false},
      {"a longer name is not the key", "", "/WModeX 1 def", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A complete two-byte CMap that maps each code to the CID of the same number, so that the
    // position and wording of WMode are all that differs between rows.
    const std::string program = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap " +
                                c.program_mode +
                                " 1 begincodespacerange <0000> <FFFF> endcodespacerange "
                                "1 begincidrange <0000> <FFFF> 0 endcidrange endcmap";
    Bench bench({{10,
                  "<< /Type /Font /Subtype /Type0 /BaseFont /C /Encoding 12 0 R "
                  "/DescendantFonts [11 0 R] >>"},
                 {11,
                  "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /C "
                  "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> >>"},
                 {12, "/Type /CMap /CMapName /Demo " + c.stream_entries, program}});
    const auto info = bench.load(10);
    ASSERT_TRUE(info);
    // Without this, the rows that expect horizontal writing would pass even if the CMap had not
    // been read at all.
    ASSERT_TRUE(info->cmap.has_value());
    EXPECT_EQ(info->vertical, c.vertical);
  }
}

// A composite glyph that reaches itself would send a renderer round without end. Such a program is
// repaired rather than thrown away: the face stays, and two flags record what happened.
TEST(FontLoading, AProgramWhoseCompositesNeverEndIsRepairedAndMarked) {
  // Three glyphs: 0 is empty, 1 a plain square, and 2 the composite built from the given
  // components.
  const auto program = [](const std::vector<fixtures::Component>& components) {
    fixtures::GlyfFont font;
    font.glyphs = {Buf{}, fixtures::square_glyph(0, 0, 100, 100),
                   fixtures::composite_glyph(components)};
    font.cmap = fixtures::cmap_format4_table(0x41, 2);
    return font.build();
  };
  // Component 2 is the composite itself. Component 7 lies past the last glyph id, 2; it is no
  // cycle, but it must raise composite_cycle as well as program_repaired.
  const struct {
    const char* what;
    Buf program;
    bool marked;
  } cases[] = {
      {"a composite of a plain glyph", program({{1}}), false},
      {"a composite that holds itself", program({{1}, {2}}), true},
      {"a component past the glyph count", program({{7}}), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Bench bench(embedded(kTrueType + " /FirstChar 65 /LastChar 66 /Widths [500 500]", "FontFile2",
                         c.program));
    const auto info = bench.load(10);
    ASSERT_TRUE(info);
    ASSERT_TRUE(info->face);
    EXPECT_EQ(info->program_repaired, c.marked);
    EXPECT_EQ(info->composite_cycle, c.marked);
  }
}

// A missing map is worth a warning only for a CID-keyed font, whose codes say nothing about
// characters without it; a simple font can still be read by its encoding. A map that cannot be
// parsed is reported for a simple font too.
TEST(FontLoading, ToUnicodeWarnings) {
  struct Case {
    const char* what;
    std::string font;
    std::optional<std::string> stream;
    const char* warning;  // null: none
  };
  const std::string type0 = "/Type /Font /Subtype /Type0 /BaseFont /C /Encoding /Identity-H /DescendantFonts []";
  // The unparsable map gives a code of five bytes, <0102030405>, longer than the four bytes a CMap
  // code may have.
  const std::vector<Case> cases = {
      {"CID-keyed without ToUnicode", type0, std::nullopt, "Type0 字体 /F1 缺少 ToUnicode，文本不可检索"},
      {"simple font without ToUnicode", "/Type /Font /Subtype /Type1 /BaseFont /A", std::nullopt, nullptr},
      {"a ToUnicode that does not parse", "/Type /Font /Subtype /Type1 /BaseFont /A",
       "1 beginbfchar <0102030405> <0041> endbfchar", "字体 /F1 的 ToUnicode 解析失败"},
      {"a ToUnicode that parses", type0, to_unicode_of({{"0001", "0041"}}), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Obj> objects = {{10, "<< " + c.font + (c.stream ? " /ToUnicode 12 0 R" : "") + " >>"}};
    if (c.stream) objects.push_back({12, "", *c.stream});
    Bench bench(objects);
    ASSERT_TRUE(bench.load(10));
    // Filtered by kind, because these fonts have no program and loading may add warnings about
    // that. The whole list is compared, so a warning given twice fails as well.
    std::vector<std::string> warnings;
    for (const auto& w : bench.report.warnings) {
      if (w.kind == WarningKind::NoToUnicode) warnings.push_back(w.message);
    }
    EXPECT_EQ(warnings, c.warning ? std::vector<std::string>{c.warning} : std::vector<std::string>{});
  }
}

TEST(FontLoading, GlyphNamesOfAFaceWithoutCmapResolveCodes) {
  // A CFF simple font: Differences name uni4E00 for code 65; StandardEncoding
  // fills the codes Differences leave, never over them.
  cff_fixtures::CffSpec spec = cff_fixtures::simple_spec(4);
  // The first string of the font's own gets the id 391, after the 391 standard strings 0 to 390.
  // The charset thus names glyph 1 uni4E00, glyph 2 A and glyph 3 a.
  spec.strings = {"uni4E00"};
  spec.charset = cff_fixtures::charset0({391, 34 /* A */, 66 /* a */});
  const Buf cff = cff_fixtures::cff_program(spec);
  Bench bench(embedded("/Type /Font /Subtype /Type1 /BaseFont /Demo /Encoding << /Differences [65 /uni4E00] >>",
                       "FontFile3", cff, "/Subtype /Type1C"));
  const auto info = bench.load(10);
  ASSERT_TRUE(info);
  ASSERT_NE(info->face, nullptr);
  EXPECT_EQ(info->glyph_names.at(1), "uni4E00");
  // Code 65 is A in StandardEncoding and would lead to glyph 2; the Differences name must win and
  // give glyph 1. Code 0x61 has no difference and falls through to the standard name a, glyph 3.
  EXPECT_EQ(info->code_to_gid.at(65), 1);
  EXPECT_EQ(info->code_to_gid.at(0x61), 3) << "StandardEncoding's a";
  // No entry appears for 0x141, a value beyond the one-byte codes of a simple font.
  EXPECT_EQ(info->code_to_gid.count(0x41 + 0x100), 0u);

  // A TrueType face with a cmap gets no code_to_gid entries.
  Bench truetype(embedded(kTrueType + " /Encoding << /Differences [65 /A] >>", "FontFile2",
                          font_bench::font_of(2)));
  const auto tt = truetype.load(10);
  ASSERT_TRUE(tt);
  // With a usable cmap neither map is built, even though the font has Differences.
  EXPECT_TRUE(tt->code_to_gid.empty());
  EXPECT_TRUE(tt->glyph_names.empty());
}

// The names of the program's own Encoding end up in `differences` beside those of the PDF. They
// fill codes the PDF does not name, and only if the PDF states no base encoding.
TEST(FontLoading, AType1ProgramsBuiltInEncodingFillsWhatThePdfLeaves) {
  type1_fixtures::Type1Font t1;
  // Sets all 256 codes to .notdef and then names two, 58 and 60. The .notdef entries must not show
  // up in the result.
  t1.encoding = "256 array 0 1 255 {1 index exch /.notdef put} for\ndup 58 /square put\ndup 60 /circle put";
  // A square of 400 units with an advance of 500. Both glyphs share the outline, since the test
  // looks at names alone.
  const std::string outline = "0 500 hsbw 50 0 rmoveto 400 0 rlineto 0 400 rlineto -400 0 rlineto closepath endchar";
  t1.glyphs = {{".notdef", type1_fixtures::charstring("0 250 hsbw endchar")},
               {"square", type1_fixtures::charstring(outline)},
               {"circle", type1_fixtures::charstring(outline)}};
  const Buf program = t1.build();
  struct Case {
    const char* what;
    const char* encoding;
    std::map<std::uint32_t, std::string> differences;
  };
  // In the second row the PDF names 58 circle, which replaces the program's square, while 60 keeps
  // the program's circle. WinAnsiEncoding settles every code by itself, so nothing is taken from
  // the program.
  const std::vector<Case> cases = {
      {"no Encoding: the program's", "", {{58, "square"}, {60, "circle"}}},
      {"Differences on no base: the PDF's name first", " /Encoding << /Differences [58 /circle] >>",
       {{58, "circle"}, {60, "circle"}}},
      {"a named base encoding: none of the program's", " /Encoding /WinAnsiEncoding", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bench bench(embedded(std::string("/Type /Font /Subtype /Type1 /BaseFont /Demo") + c.encoding, "FontFile", program));
    const auto info = bench.load(10);
    ASSERT_TRUE(info);
    ASSERT_NE(info->face, nullptr);
    EXPECT_EQ(info->differences, c.differences);
  }
}

TEST(FontLoading, PostTableNamesKeepAFaceWithoutCmap) {
  // The same kind of program without cmap as the one that is outlined in the decision test, but
  // with a post table. The names given to post_v2 start at glyph 1, after .notdef.
  const Buf named = font_bench::glyf_font(3, {}, font_bench::post_v2({"alpha", "beta"}));
  Bench bench(embedded(kTrueType + " /Encoding << /Differences [97 /alpha /beta] >>", "FontFile2", named));
  const auto info = bench.load(10);
  ASSERT_TRUE(info);
  ASSERT_NE(info->face, nullptr) << "glyph names keep the face";
  EXPECT_EQ(info->glyph_names, (std::map<std::uint16_t, std::string>{{1, "alpha"}, {2, "beta"}}));
  // One number in Differences starts a run of names: /alpha is code 97 and /beta code 98, and each
  // name leads to its glyph through the post table.
  EXPECT_EQ(info->code_to_gid, (std::unordered_map<std::uint16_t, std::uint16_t>{{97, 1}, {98, 2}}));
  EXPECT_EQ(bench.report.fonts[0].outcome, "embedded");
}

// In a CID-keyed CFF the charset holds CIDs instead of names, so a table from CID to glyph is made
// by turning it round.
TEST(FontLoading, CidKeyedCffGetsACidTable) {
  cff_fixtures::CffSpec spec = cff_fixtures::simple_spec(4);
  // A font dictionary is what makes this CFF CID-keyed; the test after the next leaves it out and
  // must get no table.
  spec.font_dicts.push_back({});
  // Glyphs 1, 2 and 3 have the CIDs 7, 3 and 7, so one CID is claimed twice.
  spec.charset = cff_fixtures::charset0({7, 3, 7});
  const Buf cff = cff_fixtures::cff_program(spec);
  Bench bench({{10, "<< /Type /Font /Subtype /Type0 /BaseFont /C /Encoding /Identity-H /DescendantFonts [11 0 R] >>"},
               {11, "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /C /W [] /FontDescriptor 13 0 R "
                    "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> >>"},
               {13, "<< " + kDescriptor + " /FontFile3 12 0 R >>"},
               {12, "/Subtype /CIDFontType0C", font_bench::as_text(cff)}});
  const auto info = bench.load(10);
  ASSERT_TRUE(info);
  ASSERT_NE(info->face, nullptr);
  const auto* table = std::get_if<std::vector<std::uint16_t>>(&info->cid_to_gid.value);
  ASSERT_NE(table, nullptr);
  // The table runs up to the highest CID: 7 + 1 = 8 entries, with 0 for those no glyph has, such
  // as 5.
  ASSERT_EQ(table->size(), 8u);
  EXPECT_EQ((*table)[3], 2);
  // Glyphs 1 and 3 both claim CID 7. Either may win, but the CID must not be lost to glyph 0.
  EXPECT_NE((*table)[7], 0);
  EXPECT_EQ((*table)[5], 0);
}

// A name-keyed CFF has string ids in its charset, not CIDs. Turning those into a table would send
// most CIDs to glyph 0, so the info must keep having no map.
TEST(FontLoading, NameKeyedCffInACidFontKeepsTheMapThePdfGives) {
  const Buf cff = cff_fixtures::cff_program(cff_fixtures::simple_spec(4));
  Bench bench({{10, "<< /Type /Font /Subtype /Type0 /BaseFont /C /Encoding /Identity-H /DescendantFonts [11 0 R] >>"},
               {11, "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /C /W [] /FontDescriptor 13 0 R "
                    "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> >>"},
               {13, "<< " + kDescriptor + " /FontFile3 12 0 R >>"},
               {12, "/Subtype /Type1C", font_bench::as_text(cff)}});
  const auto info = bench.load(10);
  ASSERT_TRUE(info);
  ASSERT_NE(info->face, nullptr);
  EXPECT_TRUE(std::holds_alternative<CidToGid::None>(info->cid_to_gid.value))
      << "CIDs stay glyph ids, not all glyph 0";
}

// Two pages whose resources name font 10 (by reference) and an inline font.
std::vector<std::uint8_t> two_pages(const std::string& font_entries) {
  // Page 1 selects F1 twice and page 2 selects it again, so a font prepared anew would show as a
  // further outcome or warning. Font 10 has no ToUnicode on purpose: the warning about it marks
  // each preparation. F3 is selected on page 1 only.
  return pdf2ofd_fixtures::build_pdf({
      {1, "<< /Type /Catalog /Pages 2 0 R >>"},
      {2, "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 /MediaBox [0 0 200 100] >>"},
      {3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Resources << /Font << " + font_entries + " >> >> >>"},
      {4, "", "BT /F1 10 Tf /F2 10 Tf /F3 10 Tf /F1 12 Tf ET"},
      {5, "<< /Type /Page /Parent 2 0 R /Contents 6 0 R /Resources << /Font << " + font_entries + " >> >> >>"},
      {6, "", "BT /F1 10 Tf /F2 10 Tf ET"},
      {10, "<< /Type /Font /Subtype /Type0 /BaseFont /Ref /Encoding /Identity-H /DescendantFonts [] >>"},
  });
}

TEST(FontLoading, AReferencedFontIsPreparedOncePerDocumentAnInlineOnePerPage) {
  // Object 99 does not exist, so F3 fails to load; the other fonts must be unaffected by that.
  const auto converted = pdf2ofd_fixtures::convert_with(
      two_pages("/F1 10 0 R /F2 << /Type /Font /Subtype /Type1 /BaseFont /Inline >> /F3 99 0 R"), {});
  ASSERT_TRUE(converted.output);
  const ConversionReport& report = converted.output->report;
  std::vector<std::string> names;
  for (const FontOutcome& f : report.fonts) names.push_back(f.name);
  // Ref appears once for both pages, the inline font once per page. F3 leaves a warning but no
  // outcome.
  EXPECT_EQ(names, (std::vector<std::string>{"Ref", "Inline", "Inline"}));
  std::vector<std::pair<std::uint64_t, std::string>> warnings;
  for (const auto& w : report.warnings) {
    // Keeps the two kinds of message this test counts and drops the rest, such as those about
    // fonts that are not embedded.
    if (w.kind == WarningKind::NoToUnicode || w.message.starts_with("字体 /F3")) warnings.emplace_back(*w.page, w.message);
  }
  // The expected F3 message borrows its ending from the actual one, so only the fixed beginning is
  // compared and the error's wording is free. With fewer than two warnings, at(1) throws and the
  // test fails.
  EXPECT_EQ(warnings, (std::vector<std::pair<std::uint64_t, std::string>>{
                          {1, "Type0 字体 /F1 缺少 ToUnicode，文本不可检索"},
                          {1, "字体 /F3 加载失败: " + warnings.at(1).second.substr(std::string("字体 /F3 加载失败: ").size())}}));
}

// A referenced font can be keyed by its object number, but an inline one has none, so the registry
// hands out a key per record and page.
TEST(FontLoading, InlineFontKeysAreSerialNumbers) {
  ResourceRegistry registry;
  const auto first = pdf::MaybeRef<pdf::Font>::direct(pdf::Font{});
  const auto second = pdf::MaybeRef<pdf::Font>::direct(pdf::Font{});
  // The arguments are the registry, the font and the page. Asking again for the same record and
  // page must return the same key, or the cache would never be hit.
  const FontKey a = font_key(registry, first, 1);
  EXPECT_EQ(font_key(registry, first, 1), a);
  const FontKey b = font_key(registry, first, 2);
  const FontKey c = font_key(registry, second, 1);
  EXPECT_NE(a, b);
  EXPECT_NE(a, c);
  EXPECT_NE(b, c);
  // The top bit is set on inline keys, which keeps them apart from object numbers such as the 42
  // below.
  for (const FontKey k : {a, b, c}) EXPECT_NE(k >> 63, 0u);
  // The record stays held: no later record can take its address.
  EXPECT_EQ(registry.inline_font_records.count(first.shared().get()), 1u);
  pdf::RcRef<pdf::Font> ref{std::make_shared<const pdf::Font>(), pdf::PlainRef{42, 0}};
  // For a referenced font the key is the object number whatever the page, here 3, which is what
  // lets one preparation serve the whole document.
  EXPECT_EQ(font_key(registry, pdf::MaybeRef<pdf::Font>::indirect(ref), 3), 42u);
}

}  // namespace
}  // namespace ofd::pdf2ofd::font_loading_test
