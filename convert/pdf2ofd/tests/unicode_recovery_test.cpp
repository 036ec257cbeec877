// Unicode recovery: the GB tables against their sources (glibc's iconv and
// Adobe's Adobe-GB1-UCS2 CMap), the decodings by font kind on font records
// built here, and the GB encodings end to end through a converted PDF.
#include <iconv.h>

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "base/read_file.h"
#include "base/utf8.h"
#include "convert/pdf2ofd/convert_pdf2ofd.h"
#include "convert/pdf2ofd/fonts/unicode_recovery.h"
#include "convert/pdf2ofd/tests/pdf2ofd_fixtures.h"
#include "pdf/cmap/cmap_parser.h"

namespace ofd::pdf2ofd {
namespace unicode_recovery_test {

// Checks how PDF character codes become Unicode text, at three levels. The GBK, Adobe-GB1 and
// Adobe-Japan1 lookups are compared with references installed on the machine, and those tests skip
// when the reference is absent. The decoder is then run on font records filled in by hand, so that
// each rule for text, width and glyph can be tested apart from PDF parsing. Finally whole PDFs are
// built, converted and read back, and the text in the package is compared. The tests share only
// the small helpers and file paths below and can run in any order.
constexpr const char* kAdobeGb1Ucs2 = "/usr/share/poppler/cMap/Adobe-GB1/Adobe-GB1-UCS2";
constexpr const char* kAdobeJapan1Ucs2 = "/usr/share/poppler/cMap/Adobe-Japan1/Adobe-Japan1-UCS2";
constexpr const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

std::string utf8(char32_t c) {
  std::string out;
  base::append_utf8(out, c);
  return out;
}

std::vector<std::uint8_t> bytes_of_text(std::string_view text) {
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

// Takes int so that hex literals and expressions such as a >> 8 can stand in one braced list
// without a narrowing error; each value is cut to its low byte.
std::vector<std::uint8_t> bytes_of(std::initializer_list<int> values) {
  std::vector<std::uint8_t> out;
  for (int v : values) out.push_back(static_cast<std::uint8_t>(v));
  return out;
}

// The one character glibc's GBK converter gives a pair, or none.
std::optional<std::uint32_t> iconv_gbk(iconv_t cd, std::uint8_t lead, std::uint8_t trail) {
  char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
  unsigned char out[16] = {};
  char* inp = in;
  char* outp = reinterpret_cast<char*>(out);
  std::size_t inleft = 2, outleft = sizeof out;
  // A call with null buffers puts the converter back in its initial state, so a pair that failed
  // earlier cannot affect this one.
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  // Counts as a character only if both input bytes were used and exactly four bytes came out,
  // which is one UTF-32 unit. A pair that converts to two characters is therefore treated as
  // undefined.
  if (iconv(cd, &inp, &inleft, &outp, &outleft) == static_cast<std::size_t>(-1) || inleft != 0 ||
      sizeof out - outleft != 4)
    return std::nullopt;
  // The output is big-endian: bytes 00 00 4E 2D give 0x4E2D.
  return (std::uint32_t{out[0]} << 24) | (std::uint32_t{out[1]} << 16) | (std::uint32_t{out[2]} << 8) | out[3];
}

// Gives null when the font file cannot be read, so callers have to handle a missing face.
SharedFace dejavu() {
  auto bytes = base::read_file(kDejaVu);
  return bytes ? owned_face_from_bytes(*bytes) : nullptr;
}

// Keeps the optional as it is, so a glyph with empty text stays distinct from a glyph with no
// text.
std::vector<std::optional<std::string>> texts_of(const std::vector<DecodedGlyph>& glyphs) {
  std::vector<std::optional<std::string>> out;
  for (const DecodedGlyph& g : glyphs) out.push_back(g.text);
  return out;
}

}  // namespace unicode_recovery_test

namespace urt = unicode_recovery_test;

TEST(GbTables, GbkMatchesGlibcIconvForEveryPair) {
  // Naming the byte order keeps iconv from writing a byte order mark, which would break the
  // four-byte length check.
  iconv_t cd = iconv_open("UTF-32BE", "GBK");
  if (cd == reinterpret_cast<iconv_t>(-1)) GTEST_SKIP() << "glibc has no GBK converter here";
  std::size_t defined = 0;
  std::vector<std::string> wrong;
  // Runs over all 65536 byte pairs, not just the plausible ones, so the table must also give
  // nothing for pairs outside the GBK range.
  for (int lead = 0; lead < 256; ++lead) {
    for (int trail = 0; trail < 256; ++trail) {
      const auto l = static_cast<std::uint8_t>(lead), t = static_cast<std::uint8_t>(trail);
      std::optional<std::uint32_t> expected;
      // Leads run from 0x81 to 0xFE and trails from 0x40 to 0xFE without 0x7F. For other pairs the
      // expectation stays empty and iconv is not asked.
      if (lead >= 0x81 && lead <= 0xFE && trail >= 0x40 && trail != 0x7F && trail != 0xFF) {
        expected = urt::iconv_gbk(cd, l, t);
        // Private-use (user-defined) codes are not text.
        if (expected && (*expected >= 0xE000 && *expected <= 0xF8FF)) expected.reset();
      }
      if (expected) ++defined;
      // Comparing the optionals catches a missing entry, an extra entry and a wrong value alike.
      // Only the first ten bad pairs are kept, to hold the failure message short.
      if (gbk_to_unicode(l, t) != expected && wrong.size() < 10)
        wrong.push_back(fmt::format("{:02X}{:02X}", lead, trail));
    }
  }
  iconv_close(cd);
  EXPECT_TRUE(wrong.empty()) << fmt::format("{}", fmt::join(wrong, " "));
  // Guards against an empty pass: a converter and a table that both gave nothing would agree on
  // every pair.
  EXPECT_GT(defined, 20000u);
}

TEST(GbTables, Gb1MatchesTheAdobeCmapButTenHorizontalForms) {
  if (!std::filesystem::exists(urt::kAdobeGb1Ucs2)) GTEST_SKIP() << "poppler-data is not installed";
  auto bytes = base::read_file(urt::kAdobeGb1Ucs2);
  ASSERT_TRUE(bytes.has_value());
  auto cmap = pdf::parse_to_unicode_cmap(*bytes);
  ASSERT_TRUE(cmap.has_value());
  // These CIDs are checked against the values written here and then left out of the comparison
  // with the CMap below.
  const std::map<std::uint16_t, std::uint32_t> horizontal{
      {108, 0x2026}, {596, 0xFF5B}, {597, 0xFF5D}, {598, 0x2014}, {600, 0xFF3F},
      {737, 0x3127}, {7716, 0x2002}, {10013, 0x2025}, {22362, 0x3095}, {22364, 0x3096}};
  for (const auto& [cid, u] : horizontal) EXPECT_EQ(gb1_cid_to_unicode(cid), u) << cid;
  std::size_t held = 0;
  // The counter is wider than a CID because a 16-bit one would wrap from 0xFFFF to 0 and the loop
  // would not end.
  for (std::uint32_t cid = 0; cid <= 0xFFFF; ++cid) {
    const auto value = gb1_cid_to_unicode(static_cast<std::uint16_t>(cid));
    // The check goes one way: what the table holds must be in the CMap, but a CID the table lacks
    // is passed over. Only the lower bound on held notices if many entries vanish.
    if (!value) continue;
    ++held;
    EXPECT_TRUE(cid >= 96 && cid <= 29063) << cid << " holds no text";
    if (horizontal.contains(static_cast<std::uint16_t>(cid))) continue;
    const std::string* source = cmap->lookup(static_cast<std::uint16_t>(cid));
    // Ranges whose target crosses a last byte of 0xFF (<1335> <1336>
    // <8bff>) carry on in the reader as in the table.
    ASSERT_NE(source, nullptr) << "CID " << cid;
    // The CMap reader hands out UTF-8 strings, so the table's code point is encoded before the two
    // are compared.
    EXPECT_EQ(*source, urt::utf8(*value)) << "CID " << cid;
  }
  EXPECT_GT(held, 10000u);
  // The CMap's range starts with 0x1335 at 0x8BFF, so the next CID takes 0x8BFF + 1 = 0x8C00, with
  // the carry into the high byte.
  EXPECT_EQ(gb1_cid_to_unicode(0x1336), 0x8C00u);
  EXPECT_FALSE(gb1_cid_to_unicode(0)) << "CID 0 is U+FFFD, no text";
  EXPECT_FALSE(gb1_cid_to_unicode(1)) << "proportional ASCII gives no text";
  EXPECT_EQ(gb1_cid_to_unicode(1000), 0x62DCu);
  // A value several CIDs share maps back to the largest.
  EXPECT_EQ(gb1_unicode_to_cid(0x20AC), 29061);
}

// Unlike the GB1 test this one works both ways: a one-character value of the CMap that the table
// lacks is an error too, unless the filter below drops it.
TEST(GbTables, Japan1HoldsEveryOneCharacterValueOfTheAdobeCmap) {
  if (!std::filesystem::exists(urt::kAdobeJapan1Ucs2)) GTEST_SKIP() << "poppler-data is not installed";
  auto bytes = base::read_file(urt::kAdobeJapan1Ucs2);
  ASSERT_TRUE(bytes.has_value());
  auto cmap = pdf::parse_to_unicode_cmap(*bytes);
  ASSERT_TRUE(cmap.has_value());
  std::size_t held = 0;
  std::vector<std::string> wrong;
  for (std::uint32_t cid = 0; cid <= 0xFFFF; ++cid) {
    const auto value = japan1_cid_to_unicode(static_cast<std::uint16_t>(cid));
    const std::string* source = cmap->lookup(static_cast<std::uint16_t>(cid));
    std::optional<std::uint32_t> expected;
    // If the first character takes up the whole string, the value is a single character. A CID
    // that stands for a sequence decodes to a shorter size and is expected to be absent from the
    // table.
    if (source != nullptr && !source->empty() && base::decode_utf8(*source, 0).size == source->size()) {
      const char32_t c = base::decode_utf8(*source, 0).code;
      // CID 0 (.notdef) stands for U+FFFD: no text.
      if (c <= 0xFFFF && c != 0xFFFD && !(c >= 0xE000 && c <= 0xF8FF)) expected = c;
    }
    if (value) ++held;
    if (value != expected && wrong.size() < 10) wrong.push_back(fmt::format("{}", cid));
  }
  EXPECT_TRUE(wrong.empty()) << fmt::format("{}", fmt::join(wrong, " "));
  EXPECT_GT(held, 19000u);
}

TEST(UnicodeRecovery, CountsGbkShapedPairs) {
  // pairs is the number of two-byte steps found in runs of high bytes, and hits is how many of
  // them pass as GBK.
  struct Case {
    std::vector<std::uint8_t> bytes;
    std::size_t hits, pairs;
  };
  // In the last row eight high bytes make four pairs, but 80 80 has a lead below 0x81 and is no
  // hit, hence 3 of 4.
  const std::vector<Case> cases{
      {urt::bytes_of({0xD6, 0xD0, 0xCE, 0xC4}), 2, 2},
      {urt::bytes_of({0x41, 0xD6, 0xD0, 0xD1, 0x42}), 1, 1},  // a run of three: one pair
      {urt::bytes_of({0x41, 0xD6, 0x42}), 0, 0},              // a lone high byte
      {urt::bytes_of({0xD6, 0xD0, 0xCE, 0xC4, 0xB0, 0xA1, 0x80, 0x80}), 3, 4},
  };
  for (const Case& c : cases) {
    const GbkPairCount n = count_gbk_pairs(c.bytes);
    EXPECT_EQ(n.hits, c.hits);
    EXPECT_EQ(n.pairs, c.pairs);
  }
}

// Every decoding on a font record made for it: the texts, and where they
// matter the widths and whether a glyph is drawn.
TEST(UnicodeRecovery, DecodingsByFont) {
  const SharedFace face = urt::dejavu();
  // Each font function edits a freshly made record, so a case states only the fields that differ
  // from the defaults. The length of texts also fixes how many glyphs must come out.
  struct Case {
    const char* what;
    std::function<void(PdfFontInfo&)> font;
    std::vector<std::uint8_t> bytes;
    std::vector<std::optional<std::string>> texts;
    std::vector<double> widths;       // empty: not checked
    std::vector<bool> has_glyph;      // empty: not checked
  };
  // In the cases below, malformed input under a named byte encoding or UniGB is expected as
  // U+FFFD, while a code whose text is simply unknown is expected as nullopt.
  const std::string zhong = "\xE4\xB8\xAD", wen = "\xE6\x96\x87", fffd = "\xEF\xBF\xBD";
  const auto composite = [](CmapFamily family) {
    return [family](PdfFontInfo& f) {
      f.cid_keyed = true;
      f.cmap_family = family;
    };
  };
  // In the first case D6 D0 is one glyph and 41 another, and the last three bytes, 81 7F CE, yield
  // a single U+FFFD without a glyph. The vector is not const because cases that need the face are
  // appended later.
  std::vector<Case> cases{
      {"GBK-EUC-H: ASCII, a pair, a bad pair, a lead without trail", composite(CmapFamily::GbBytes),
       urt::bytes_of({0xD6, 0xD0, 0x41, 0x81, 0x7F, 0xCE}), {zhong, "A", fffd}, {1000, 500, 1000},
       {true, true, false}},
      {"RKSJ: ASCII, a space, a kana, a half-width katakana, a lead byte cut off; all at DW",
       [](PdfFontInfo& f) {
         f.cid_keyed = true;
         f.cmap_family = CmapFamily::SjisBytes;
         f.default_width = 900;
       },
       urt::bytes_of({0x61, 0x20, 0x82, 0xA0, 0xB1, 0x82}), {"a", " ", "\xE3\x81\x82", "\xEF\xBD\xB1", fffd},
       {900, 900, 900, 900, 900}, {true, true, true, true, false}},
      {"RKSJ with W: the one-byte codes advance by the widths of their CIDs, a kana without one by DW",
       [](PdfFontInfo& f) {
         f.cid_keyed = true;
         f.cmap_family = CmapFamily::SjisBytes;
         f.default_width = 1180;
         // Widths are keyed by CID, not by code. Code 0x61 lies 0x41 past the space, so its CID is
         // 231 + 65 = 296 and its width 590. Half-width 0xB1 lies 0x11 past 0xA0, giving CID 326 +
         // 17 = 343 and width 500.
         f.widths[231 + 0x41] = 590;
         f.widths[231] = 250;
         f.widths[326 + 0x11] = 500;
       },
       urt::bytes_of({0x61, 0x20, 0x82, 0xA0, 0xB1}), {"a", " ", "\xE3\x81\x82", "\xEF\xBD\xB1"},
       {590, 250, 1180, 500}, {}},
      {"a proportional RKSJ CMap puts the Latin codes from CID 1",
       [](PdfFontInfo& f) {
         f.cid_keyed = true;
         f.cmap_family = CmapFamily::SjisBytes;
         f.proportional_latin_cmap = true;
         f.default_width = 1000;
         // Both possible CIDs for code 0x61 get a width, 66 with 540 and 296 with 500, so counting
         // from the wrong base shows up as 500.
         f.widths[1 + 0x41] = 540;
         f.widths[231 + 0x41] = 500;
       },
       urt::bytes_of({0x61}), {"a"}, {540}, {}},
      {"EUC-JP: a kana, a half-width katakana, a JIS X 0212 kanji, a bad pair",
       [](PdfFontInfo& f) {
         // The nine bytes split as A4 A2, 8E B1, 8F B0 A1 and A9 A1: the prefix 8E takes one more
         // byte and 8F takes two.
         f.cid_keyed = true;
         f.cmap_family = CmapFamily::EucJpBytes;
       },
       urt::bytes_of({0xA4, 0xA2, 0x8E, 0xB1, 0x8F, 0xB0, 0xA1, 0xA9, 0xA1}),
       {"\xE3\x81\x82", "\xEF\xBD\xB1", "\xE4\xB8\x82", fffd}, {}, {true, true, true, false}},
      {"UniGB-UCS2-H: a surrogate unit and an odd last byte", composite(CmapFamily::UniGB),
       urt::bytes_of({0x4E, 0x2D, 0xD8, 0x00, 0x41}), {zhong, fffd}, {1000, 1000}, {true, false}},
      {"Identity-H without ToUnicode: two-byte codes, an odd last byte alone",
       [](PdfFontInfo& f) {
         f.cid_keyed = true;
         f.has_widths = true;
         // With the identity map, CID 0x41 is glyph 0x41 and counts as drawn. The single byte left
         // over still yields an entry, but one without a glyph.
         f.cid_to_gid.value = CidToGid::Identity{};
       },
       urt::bytes_of({0x00, 0x41, 0x00}), {std::nullopt, std::nullopt}, {1000, 1000}, {true, false}},
      {"Identity-H with ToUnicode",
       [&](PdfFontInfo& f) {
         f.cid_keyed = true;
         f.to_unicode[0x0041] = zhong;
         // A mapping to the empty string is an answer in itself and must come back as empty text,
         // not as nullopt.
         f.to_unicode[0x0042] = "";
       },
       urt::bytes_of({0x00, 0x41, 0x00, 0x42}), {zhong, ""}, {}, {true, true}},
      {"a simple font with ToUnicode: Widths when it has them, else the face's advances",
       [&](PdfFontInfo& f) {
         // No widths are set, so the advance comes from the face, scaled from its own units to
         // thousandths of an em. Without a face the expected width is 500 and no glyph is drawn.
         f.substitute_face = face;
         f.to_unicode[0x41] = "A";
       },
       urt::bytes_of({0x41}), {"A"},
       {face ? static_cast<double>(face->face().glyph_advance(face->glyph_for_char(U'A').value_or(0)).value_or(0)) *
                   1000.0 / face->units_per_em()
             : 500.0},
       {face != nullptr}},
      {"a simple font with ToUnicode and Widths keeps a width of 0",
       [&](PdfFontInfo& f) {
         f.substitute_face = face;
         f.has_widths = true;
         // A width of 0 must be kept as given and not be taken for a missing entry that falls back
         // to the face's advance.
         f.widths[0x41] = 0;
         f.to_unicode[0x41] = "A";
       },
       urt::bytes_of({0x41}), {"A"}, {0}, {face != nullptr}},
      {"a split subset's template ToUnicode is not used",
       [&](PdfFontInfo& f) {
         f.cid_keyed = true;
         // This flag alone makes the decoder pass over the map: code 0x0041 has an entry below,
         // yet no text is expected.
         f.founder_template = true;
         f.to_unicode[0x0041] = zhong;
       },
       urt::bytes_of({0x00, 0x41}), {std::nullopt}, {}, {}},
      {"Adobe-GB1 without ToUnicode: CID 1000 from the table, CID 1 nothing",
       [](PdfFontInfo& f) {
         // Bytes 03 E8 are CID 1000, which the GB1 table maps to U+62DC. CID 1 has no entry, so
         // its text stays unknown.
         f.cid_keyed = true;
         f.gb1_ordering = true;
       },
       urt::bytes_of({0x03, 0xE8, 0x00, 0x01}), {"\xE6\x8B\x9C", std::nullopt}, {}, {}},
      {"Adobe-Japan1 without ToUnicode: a kana, a vertical comma as the horizontal one, CID 0 nothing",
       [](PdfFontInfo& f) {
         // The codes are CID 843 (0x034B), CID 7887 (0x1ECF) and CID 0. Text for them can come
         // only from the Japan1 table, as no map is set.
         f.cid_keyed = true;
         f.japan1_ordering = true;
       },
       urt::bytes_of({0x03, 0x4B, 0x1E, 0xCF, 0x00, 0x00}), {"\xE3\x81\x82", "\xE3\x80\x81", std::nullopt}, {}, {}},
      {"Adobe-Japan1 with ToUnicode: the font's own map first",
       [&](PdfFontInfo& f) {
         f.cid_keyed = true;
         f.japan1_ordering = true;
         // Key 843 is the code 0x034B that the previous case reads as a kana through the table, so
         // the expected text shows which source wins.
         f.to_unicode[843] = zhong;
       },
       urt::bytes_of({0x03, 0x4B}), {zhong}, {}, {}},
      {"a one-byte CMap covering 0x20 and a ToUnicode key 0x8140",
       [&](PdfFontInfo& f) {
         f.cid_keyed = true;
         // The CMap knows only the one-byte code 0x20, so 81 40 has to be joined into one code
         // through the ToUnicode key. Three bytes give two glyphs.
         f.cmap = pdf::CMap{{{0x20, 0x20, 0x20}}, {}, 1};
         f.to_unicode[0x20] = " ";
         f.to_unicode[0x8140] = wen;
       },
       urt::bytes_of({0x20, 0x81, 0x40}), {" ", wen}, {}, {}},
      // A UTF-8 CMap: codes of one to four bytes, cut by its codespace, and a
      // ToUnicode keyed by those codes (code 0x75 is CID 32, not a space).
      {"a UTF-8 CMap with a ToUnicode of its codes",
       [](PdfFontInfo& f) {
         // The bytes split as 75, 20, F0 A8 A7 80 and E3 80 81. The surrogates D862 DDC0 combine
         // to 0x10000 + (0x62 << 10) + 0x1C0 = 0x289C0.
         f.cid_keyed = true;
         f.cmap = pdf::parse_cid_cmap(urt::bytes_of_text(
             "4 begincodespacerange <00> <7F> <C080> <DFBF> <E08080> <EFBFBF> <F0808080> <F7BFBFBF> "
             "endcodespacerange 4 begincidchar <20> 1 <75> 32 <e38081> 38 <f0a8a780> 39 endcidchar"));
         auto map = pdf::parse_to_unicode_cmap(urt::bytes_of_text(
             "beginbfchar <20> <0020> <75> <0075> <e38081> <3001> <f0a8a780> <d862ddc0> endbfchar"));
         // If the map does not parse, the font is left without one and the case fails on its texts
         // instead of dereferencing an empty result.
         if (!map) return;
         f.to_unicode = std::move(map->map);
         f.to_unicode_wide = std::move(map->wide);
       },
       urt::bytes_of({0x75, 0x20, 0xF0, 0xA8, 0xA7, 0x80, 0xE3, 0x80, 0x81}),
       {"u", " ", "\U000289C0", "\u3001"}, {}, {}},
      {"a simple font named like a Chinese one, GBK bytes without ToUnicode",
       [](PdfFontInfo& f) {
         f.looks_cjk = true;
         // Two one-byte codes merge into one character whose width is the sum of theirs: 400 + 600
         // and 500 + 500, both 1000. The uneven first pair shows that neither half is used alone.
         f.widths = {{0xD6, 400}, {0xD0, 600}, {0xCE, 500}, {0xC4, 500}};
       },
       urt::bytes_of({0xD6, 0xD0, 0xCE, 0xC4}), {zhong, wen}, {1000, 1000}, {true, true}},
      {"three GBK-shaped pairs of four are not enough",
       [](PdfFontInfo& f) { f.looks_cjk = true; },
       urt::bytes_of({0xD6, 0xD0, 0xCE, 0xC4, 0xB0, 0xA1, 0x80, 0x80}),
       std::vector<std::optional<std::string>>(8), {}, {}},
  };
  if (face) {
    const std::uint16_t a = *face->glyph_for_char(U'A');
    // Face advance in thousandths of an em, the unit of PDF widths. The gap is measured against
    // the PDF width: at f / 0.89 the face is 11 % narrower and its character is taken, at f / 0.87
    // it is 13 % narrower and there is no text.
    const double f = *face->face().glyph_advance(a) * 1000.0 / face->units_per_em();
    // The wide-coverage face's character is taken when its advance is
    // within 12 % of the PDF width.
    for (const auto& [width, text] :
         std::vector<std::pair<double, std::optional<std::string>>>{{f / 0.89, "A"}, {f / 0.87, std::nullopt}}) {
      // The function runs only after this loop has ended, so width and the glyph number are
      // captured by value; a reference to width would dangle by then.
      cases.push_back({"the wide-coverage face against the PDF width",
                       [&, width, a](PdfFontInfo& info) {
                         info.cid_keyed = true;
                         info.unicode_face = face;
                         // With the identity map the glyph number of the letter A can serve
                         // directly as the two-byte code, and the text has to be found from the
                         // glyph alone.
                         info.cid_to_gid.value = CidToGid::Identity{};
                         info.widths[a] = width;
                       },
                       urt::bytes_of({a >> 8, a & 0xFF}), {text}, {}, {}});
    }
  }
  for (const Case& c : cases) {
    PdfFontInfo font;
    c.font(font);
    const std::vector<DecodedGlyph> glyphs = recover_glyph_unicode(font, c.bytes);
    EXPECT_EQ(urt::texts_of(glyphs), c.texts) << c.what;
    // The comparison above has already reported a wrong count; going on would index past the end
    // of glyphs.
    if (glyphs.size() != c.texts.size()) continue;
    for (std::size_t i = 0; i < c.widths.size(); ++i) EXPECT_EQ(glyphs[i].width, c.widths[i]) << c.what << " " << i;
    for (std::size_t i = 0; i < c.has_glyph.size(); ++i)
      EXPECT_EQ(glyphs[i].has_glyph, c.has_glyph[i]) << c.what << " " << i;
  }
}

// Follows a code through its name in the Differences to a procedure, and checks what is reported
// when no procedure bears that name.
TEST(UnicodeRecovery, Type3GlyphsByName) {
  PdfFontInfo font;
  auto glyphs = std::make_shared<Type3Glyphs>();
  glyphs->outlines.resize(2);
  glyphs->glyph_index = {{"a", 1}};
  font.type3 = glyphs;
  // Both codes have names, but only a is in the glyph index, so 0x62 must end without a glyph.
  font.differences = {{0x61, "a"}, {0x62, "b"}};
  font.widths = {{0x61, 600}};
  const auto decoded = recover_glyph_unicode(font, urt::bytes_of({0x61, 0x62}));
  ASSERT_EQ(decoded.size(), 2u);
  EXPECT_EQ(decoded[0].text, "a");
  EXPECT_EQ(decoded[0].glyph_id, 1);
  EXPECT_TRUE(decoded[0].has_glyph);
  EXPECT_EQ(decoded[0].width, 600);
  EXPECT_FALSE(decoded[1].has_glyph) << "no procedure of that name";
  // 0xFFFF is the glyph number that stands for no glyph; 0 would not do, since it is a valid index
  // into the outlines.
  EXPECT_EQ(decoded[1].glyph_id, 0xFFFF);
  EXPECT_EQ(decoded[1].width, 1000) << "the default width";
  // The same record is decoded again with a map added, so the change from a to U+4E2D can come
  // only from ToUnicode.
  font.to_unicode = {{0x61, "\xE4\xB8\xAD"}};
  EXPECT_EQ(recover_glyph_unicode(font, urt::bytes_of({0x61})).at(0).text, "\xE4\xB8\xAD") << "ToUnicode first";
}

// A code the Differences leave alone finds its procedure by the name the
// base encoding gives it ("hyphen", not "-"), as pdftoppm and MuPDF draw
// it; the character's own name first where a procedure has it.
TEST(UnicodeRecovery, Type3ProceduresByTheBaseEncodingsNames) {
  struct Case {
    const char* what;
    bool has_encoding;
    // As the rows below use it, 0 is StandardEncoding, 1 WinAnsi and 2 MacRoman.
    std::uint8_t base_encoding;
    std::uint8_t code;
    std::optional<std::uint16_t> glyph;  // none: no procedure
    std::optional<std::string> text;
  };
  // Code 0x96 in WinAnsi and 0xD0 in MacRoman both mean U+2013, whose glyph name is endash, so
  // both reach procedure 3. In the row without an encoding 0x2D still gives the text but finds no
  // procedure, though one named hyphen exists.
  const Case cases[] = {
      {"WinAnsi 0x2D is hyphen", true, 1, 0x2D, 2, "-"},
      {"StandardEncoding 0x2D is hyphen", true, 0, 0x2D, 2, "-"},
      {"WinAnsi 0x96 by the procedure named for its character", true, 1, 0x96, 3, "\u2013"},
      {"MacRoman 0xD0 by the procedure named for its character", true, 2, 0xD0, 3, "\u2013"},
      {"a one-character procedure name first", true, 1, 0x61, 1, "a"},
      {"no encoding: no name but the character", false, 0, 0x2D, std::nullopt, "-"},
      {"a code of no procedure", true, 1, 0x2E, std::nullopt, "."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PdfFontInfo font;
    auto glyphs = std::make_shared<Type3Glyphs>();
    // The index uses 1 to 3, so four outlines are needed; outline 0 has no name and no row expects
    // it.
    glyphs->outlines.resize(4);
    glyphs->glyph_index = {{"a", 1}, {"hyphen", 2}, {"endash", 3}};
    font.type3 = glyphs;
    font.has_encoding = c.has_encoding;
    font.base_encoding = c.base_encoding;
    const auto decoded = recover_glyph_unicode(font, urt::bytes_of({c.code}));
    ASSERT_EQ(decoded.size(), 1u);
    EXPECT_EQ(decoded[0].has_glyph, c.glyph.has_value());
    EXPECT_EQ(decoded[0].glyph_id, c.glyph.value_or(0xFFFF));
    EXPECT_EQ(decoded[0].text, c.text);
  }
}

// Covers the way from a character to its width, first with no widths in the font and then through
// the CIDs of Adobe-GB1.
TEST(UnicodeRecovery, UnicodeGlyphWidths) {
  PdfFontInfo plain;
  EXPECT_EQ(unicode_glyph_width(plain, 'A', 0), 500);
  EXPECT_EQ(unicode_glyph_width(plain, 0x4E2D, 0), 1000);
  PdfFontInfo gb1;
  gb1.gb1_ordering = true;
  // The letter A is 33 places after the space, and the space is CID 1, so its width sits under CID
  // 34.
  gb1.widths = {{34, 520}};
  EXPECT_EQ(unicode_glyph_width(gb1, 'A', 0), 520) << "printable ASCII from CID 1 for the space";
}

// The GB encodings of composite fonts, with and without ToUnicode, through
// the whole conversion: the text our reader reads back from the package.
TEST(UnicodeRecovery, GbEncodingsEndToEnd) {
  struct Case {
    const char* encoding;
    const char* to_unicode;  // a ToUnicode CMap's mappings, or none
    const char* string;      // the shown string, hexadecimal
    std::string text;
  };
  // Which source wins depends on the encoding. Under Identity-H the ToUnicode entry replaces the
  // table's U+62DC with U+4E2D, but under GBK-EUC-H the bytes D6 D0 stay U+4E2D although ToUnicode
  // says U+6587.
  const std::vector<Case> cases{
      {"/GBK-EUC-H", nullptr, "<D6D0CEC441>", "\xE4\xB8\xAD\xE6\x96\x87" "A"},
      {"/UniGB-UCS2-H", nullptr, "<4E2D6587>", "\xE4\xB8\xAD\xE6\x96\x87"},
      {"/Identity-H", nullptr, "<03E8>", "\xE6\x8B\x9C"},
      {"/Identity-H", "1 beginbfchar <03E8> <4E2D> endbfchar", "<03E8>", "\xE4\xB8\xAD"},
      {"/GBK-EUC-H", "1 beginbfchar <D6D0> <6587> endbfchar", "<D6D0>", "\xE4\xB8\xAD"},
  };
  for (const Case& c : cases) {
    std::vector<pdf2ofd_fixtures::Obj> objects = pdf2ofd_fixtures::one_page(
        "/Resources << /Font << /F1 5 0 R >> >>", fmt::format("BT /F1 12 Tf 10 50 Td {} Tj ET", c.string));
    // The dictionary is left open here so that the ToUnicode entry can be added when the case has
    // one; it is closed where object 5 is pushed.
    std::string font = fmt::format(
        "<< /Type /Font /Subtype /Type0 /BaseFont /SimSun /Encoding {} /DescendantFonts [6 0 R]", c.encoding);
    if (c.to_unicode) font += " /ToUnicode 7 0 R";
    objects.push_back({5, font + " >>"});
    // The GB1 ordering is what gives the Identity-H codes a meaning: without ToUnicode, CID 1000
    // can be read only through that table. No font file is embedded.
    objects.push_back({6, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /SimSun "
                          "/CIDSystemInfo << /Registry (Adobe) /Ordering (GB1) /Supplement 5 >> /DW 1000 >>"});
    if (c.to_unicode) {
      // The codespace takes two-byte codes only, so the mappings of a case have to be written with
      // four hex digits on the left.
      objects.push_back({7, "", fmt::format("/CIDInit /ProcSet findresource begin 12 dict begin begincmap "
                                             "1 begincodespacerange <0000> <FFFF> endcodespacerange {} "
                                             "endcmap end end",
                                             c.to_unicode)});
    }
    auto converted = pdf2ofd_fixtures::convert_with(pdf2ofd_fixtures::build_pdf(objects), {});
    ASSERT_TRUE(converted.output.has_value()) << c.encoding;
    const OfdPackage package = pdf2ofd_fixtures::read_back(*converted.output);
    // Text is joined in the order of pages, layers, blocks and objects, so it matches however the
    // converter splits the string into text objects; objects of other kinds are skipped.
    std::string text;
    for (const auto& page : package.documents.at(0).root.pages)
      for (const auto& layer : page.layers)
        for (const auto& block : layer.blocks)
          for (const auto& object : block.objects)
            if (const auto* t = std::get_if<TextObject>(&object.variant()))
              for (const auto& code : t->text_codes) text += code.text;
    EXPECT_EQ(text, c.text) << c.encoding << (c.to_unicode ? " with ToUnicode" : "");
  }
}

}  // namespace ofd::pdf2ofd
