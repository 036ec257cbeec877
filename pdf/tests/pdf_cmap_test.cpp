// CMaps and CID widths: codespace, cidrange and cidchar sections of
// embedded encoding CMaps; bfchar and bfrange blocks of ToUnicode CMaps;
// growth of the width table.
#include <gtest/gtest.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "pdf/cmap/cid_widths.h"
#include "pdf/cmap/cmap_parser.h"

namespace ofd::pdf::pdf_cmap_test {
namespace {

// The span borrows the characters and owns nothing, so the text must outlive every use of it. A
// temporary string built inside a call lives until that full expression ends, which is long enough
// for a parse whose result holds its own strings and numbers.
std::span<const std::uint8_t> span_of(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// One CMap text and what must come out of it. A range is listed as first code, last code and the
// CID of the first code, so "<20> <7E> 1" becomes {0x20, 0x7E, 1}; a char is a code and its CID.
struct CidCase {
  const char* what;
  std::string text;
  // Expected to be 2 also where the text has no codespace section at all, as in the range and char
  // cases below.
  unsigned code_width;
  std::vector<CidRange> ranges;
  std::vector<CidChar> chars;
};

TEST(CidCmap, SectionsAndTokens) {
  // Several rows turn on how tokens are grouped. In "<10> <20> 5 <30>" the first three make a
  // range and the fourth starts one that never completes, so it is dropped. In "< 1F > <+20> <2G>"
  // the bounds read as 0x1F and 0x20, while the bad digit makes the CID 0 and does not discard the
  // range. 4294967296 is one more than 32 bits can hold.
  const std::vector<CidCase> cases = {
      {"one-byte codespace and a range",
       "/CIDInit /ProcSet findresource begin\n1 begincodespacerange <00> <FF> endcodespacerange\n"
       "1 begincidrange <20> <7E> 1 endcidrange\nendcmap",
       1,
       {{0x20, 0x7E, 1}},
       {}},
      {"two-byte codespace", "begincodespacerange <0000> <FFFF> endcodespacerange", 2, {}, {}},
      {"three-byte codespace counts as two",
       "begincodespacerange <000000> <FFFFFF> endcodespacerange",
       2,
       {},
       {}},
      {"later codespace wins",
       "begincodespacerange <0000> <FFFF> endcodespacerange begincodespacerange <00> <FF> "
       "endcodespacerange",
       1,
       {},
       {}},
      {"four range tokens keep three",
       "begincidrange <10> <20> 5 <30> endcidrange",
       2,
       {{0x10, 0x20, 5}},
       {}},
      {"hex with inner space reads 0",
       "begincidrange <4E 00> <4E10> 7 endcidrange",
       2,
       {{0, 0x4E10, 7}},
       {}},
      {"hex trimmed, plus sign, bad digit",
       "begincidrange < 1F > <+20> <2G> endcidrange",
       2,
       {{0x1F, 0x20, 0}},
       {}},
      {"CID above 32 bits reads 0",
       "begincidrange <1> <2> 4294967296 endcidrange",
       2,
       {{1, 2, 0}},
       {}},
      {"words that are not digits vanish",
       "begincidchar <41> /x 65 foo <42> 66 endcidchar",
       2,
       {},
       {{0x41, 65}, {0x42, 66}}},
      {"no end keyword takes the rest",
       "begincidchar <41> 65 <42> 66 <43>",
       2,
       {},
       {{0x41, 65}, {0x42, 66}}},
      {"keywords without delimiters",
       "xbegincidchar<41>7endcidcharbegincidrange<1><2>3endcidrange",
       2,
       {{1, 2, 3}},
       {{0x41, 7}}},
      {"unclosed hex stops the section",
       "begincidchar <41> 65 <42 66 endcidchar",
       2,
       {},
       {{0x41, 65}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto cmap = parse_cid_cmap(span_of(c.text));
    // The lines below dereference the optional, so an empty one has to end the test here; the
    // remaining cases then do not run.
    ASSERT_TRUE(cmap.has_value());
    EXPECT_EQ(cmap->code_width, c.code_width);
    // Vector equality also checks the order and that nothing extra was read.
    EXPECT_EQ(cmap->cid_ranges, c.ranges);
    EXPECT_EQ(cmap->cid_chars, c.chars);
  }
  // The codespace ranges of one to four bytes, each with its length; a pair
  // of unequal lengths or odd digits is dropped.
  const auto utf8 = parse_cid_cmap(span_of(
      "4 begincodespacerange <00> <7F> <C080> <DFBF> <E08080> <EFBFBF> <F0808080> <F7BFBFBF> endcodespacerange "
      "begincodespacerange <00> <FFFF> <123> <456> endcodespacerange"));
  ASSERT_TRUE(utf8);
  // The three-byte range keeps its true length here, although code_width reports such a codespace
  // as 2. The second section contributes nothing: its first pair mixes one and two bytes, its
  // second has three digits in each bound.
  EXPECT_EQ(utf8->codespace, (std::vector<CodespaceRange>{
                                 {1, 0x00, 0x7F}, {2, 0xC080, 0xDFBF}, {3, 0xE08080, 0xEFBFBF}, {4, 0xF0808080, 0xF7BFBFBF}}));
  // No value, as opposed to an empty CMap, is the answer when no section keyword is found. The
  // second text is one letter short of "begincidrange".
  EXPECT_FALSE(parse_cid_cmap(span_of("/CMapName /X def endcmap")).has_value());
  EXPECT_FALSE(parse_cid_cmap(span_of("begincidrang")).has_value());
  // An empty codespace section still counts as a section.
  EXPECT_TRUE(parse_cid_cmap(span_of("begincodespacerange endcodespacerange")).has_value());
}

// The first /WMode decides, wherever it stands relative to the sections: 0 followed by 1 stays
// horizontal. Only the value 1 means vertical, and the longer name /WModeX must not match as a
// prefix. Each text carries a cidchar section because a program without any section yields no CMap
// to inspect.
TEST(CidCmap, TheWritingModeIsTheProgramsFirstWModeOne) {
  const struct {
    const char* text;
    bool vertical;
  } cases[] = {
      {"begincidchar <41> 65 endcidchar", false},
      {"/WMode 1 def begincidchar <41> 65 endcidchar", true},
      {"begincidchar <41> 65 endcidchar /WMode\n1 def", true},
      {"/WMode 0 def begincidchar <41> 65 endcidchar", false},
      {"/WMode 2 def begincidchar <41> 65 endcidchar", false},
      {"/WModeX 1 def /WMode 1 def begincidchar <41> 65 endcidchar", true},
      {"/WMode 0 def /WMode 1 def begincidchar <41> 65 endcidchar", false},
      {"/WMode /x begincidchar <41> 65 endcidchar", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto cmap = parse_cid_cmap(span_of(c.text));
    ASSERT_TRUE(cmap.has_value());
    EXPECT_EQ(cmap->vertical, c.vertical);
  }
}

std::string u8(const char* s) {
  return s;
}

struct UnicodeCase {
  const char* what;
  std::string text;
  // A code may appear once only, since the number of entries is compared with the size of the map.
  std::vector<std::pair<std::uint16_t, std::string>> entries;  // all of them
};

TEST(ToUnicodeCmap, BfcharAndBfrange) {
  // Targets are UTF-16BE: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600. Note the two
  // outcomes for unusable targets: <00> leaves an entry with an empty string, a lone surrogate
  // leaves no entry. Bad values end only their own block, so pairs read before them and later
  // blocks survive.
  const std::vector<UnicodeCase> cases = {
      {"bfchar",
       "2 beginbfchar <41> <0061> <0042> <00620063> endbfchar endcmap",
       {{0x41, "a"}, {0x42, "bc"}}},
      {"surrogate pair", "1 beginbfchar <01> <D83DDE00> endbfchar", {{0x01, u8("\U0001F600")}}},
      {"odd target byte ignored, a one-byte target below 0x20 too",
       "beginbfchar <01> <00> <02> <004100> endbfchar",
       {{0x01, ""}, {0x02, "A"}}},
      {"a one-byte target from 0x20 up is that byte's value, counted up by a range",
       "beginbfchar <01> <41> <02> <E9> endbfchar beginbfrange <20> <22> <61> endbfrange",
       {{0x01, "A"}, {0x02, u8("\u00E9")}, {0x20, "a"}, {0x21, "b"}, {0x22, "c"}}},
      {"unpaired surrogate skipped",
       "beginbfchar <01> <D800> <02> <0041> endbfchar",
       {{0x02, "A"}}},
      {"one- and two-byte codes share keys",
       "beginbfchar <41> <0061> <0041> <0062> endbfchar",
       {{0x41, "b"}}},
      {"string range",
       "beginbfrange <0041> <0043> <0061> endbfrange",
       {{0x41, "a"}, {0x42, "b"}, {0x43, "c"}}},
      {"range carries past a last byte FF",
       "beginbfrange <00FE> <0101> <00FF> endbfrange",
       {{0xFE, u8("\u00FF")}, {0xFF, u8("\u0100")}, {0x100, u8("\u0101")}, {0x101, u8("\u0102")}}},
      {"a target of all FF bytes ends the range",
       "beginbfrange <01> <03> <FFFF> endbfrange",
       {{0x01, u8("\uFFFF")}}},
      {"array range runs out",
       "beginbfrange <0020> <0022> [<0041> <0042>] endbfrange",
       {{0x20, "A"}, {0x21, "B"}}},
      {"array longer than range",
       "beginbfrange <0020> <0020> [<0041> 7] endbfrange",
       {{0x20, "A"}}},
      {"low above high", "beginbfrange <0030> <0020> <0041> endbfrange", {}},
      {"empty target ends the block",
       "beginbfrange <01> <02> <> <03> <03> <0041> endbfrange beginbfchar <05> <0042> endbfchar",
       {{0x05, "B"}}},
      {"a bad value ends the block quietly",
       "beginbfchar <01> <0041> /oops <02> <0042> endbfchar beginbfchar <03> <0043> endbfchar",
       {{0x01, "A"}, {0x03, "C"}}},
      {"endcmap ends the parse",
       "beginbfchar <01> <0041> endbfchar endcmap beginbfchar <02> <0042>",
       {{0x01, "A"}}},
      {"unterminated data", "beginbfchar <01> <0041> <02> (", {{0x01, "A"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto map = parse_to_unicode_cmap(span_of(c.text));
    ASSERT_TRUE(map) << fmt_pdf_read_error(map.error());
    // Equal sizes together with a successful lookup of each expected code prove that the map holds
    // nothing else.
    EXPECT_EQ(map->map.size(), c.entries.size());
    for (const auto& [code, text] : c.entries) {
      const std::string* got = map->lookup(code);
      // A code without an entry gives a null pointer, which must not reach the dereference below.
      ASSERT_NE(got, nullptr) << code;
      EXPECT_EQ(*got, text) << code;
    }
  }
}

// Three- and four-byte source codes (a UTF-8 CMap's) are kept by value
// beside the 16-bit keys: before, one of them failed the whole map and
// every character of the font was lost.
TEST(ToUnicodeCmap, ThreeAndFourByteCodes) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::pair<std::uint16_t, std::string>> entries;
    std::vector<std::pair<std::uint32_t, std::string>> wide;
  };
  // The length of the source code, not its value, picks the table: <000041> goes to the wide one
  // though 0x41 would fit a 16-bit key. The target d862 ddc0 is 0x10000 + (0x62 << 10) + 0x1C0 =
  // U+289C0.
  const std::vector<Case> cases = {
      {"bfchar of every length",
       "beginbfchar <61> <0061> <e38081> <3001> <f0a8a780> <d862ddc0> endbfchar",
       {{0x61, "a"}},
       {{0xE38081, u8("\u3001")}, {0xF0A8A780, u8("\U000289C0")}}},
      {"a three-byte code is not the 16-bit code of its value",
       "beginbfchar <000041> <0042> endbfchar",
       {},
       {{0x41, "B"}}},
      {"a range of four-byte codes",
       "beginbfrange <f0a8a780> <f0a8a782> <d862ddc0> endbfrange",
       {},
       {{0xF0A8A780, u8("\U000289C0")}, {0xF0A8A781, u8("\U000289C1")}, {0xF0A8A782, u8("\U000289C2")}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto map = parse_to_unicode_cmap(span_of(c.text));
    ASSERT_TRUE(map) << fmt_pdf_read_error(map.error());
    // Both tables are compared whole, so a code stored in the wrong one, or in both, fails the
    // case.
    EXPECT_EQ(map->map, (std::unordered_map<std::uint16_t, std::string>(c.entries.begin(), c.entries.end())));
    EXPECT_EQ(map->wide, (std::unordered_map<std::uint32_t, std::string>(c.wide.begin(), c.wide.end())));
  }
  // A range over the whole four-byte space inserts at most 65,536 codes
  // (the array has more elements), and stops there.
  std::string items;
  // 64 elements more than the limit, so running out of array cannot be what stops the range.
  for (int i = 0; i < 65'600; ++i) items += "<0041>";
  auto whole = parse_to_unicode_cmap(span_of("beginbfrange <00000000> <ffffffff> [" + items + "] endbfrange"));
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->wide.size(), 65'536u);
  // Codes 0 to 65,535 fill the limit; this is the first one beyond it.
  EXPECT_EQ(whole->wide.count(65'536), 0u);
}

// These errors discard the whole map, even the good pair <01> <0041> read before the bad one. A
// source code must have one to four bytes. The /B fails because code <02> needs that element; a
// surplus element after the range is complete does no harm, as the longer array in the bfrange
// cases shows.
TEST(ToUnicodeCmap, WholeMapFailures) {
  struct Case {
    const char* what;
    std::string text;
    PdfErrorKind kind;
  };
  const std::vector<Case> cases = {
      {"5-byte bfchar source", "beginbfchar <01> <0041> <0102030405> <0042> endbfchar",
       PdfErrorKind::CidDecode},
      {"empty bfchar source", "beginbfchar <> <0042> endbfchar", PdfErrorKind::CidDecode},
      {"5-byte bfrange bound", "beginbfrange <01> <0102030405> <0041> endbfrange",
       PdfErrorKind::CidDecode},
      {"non-string array element", "beginbfrange <01> <02> [<0041> /B] endbfrange",
       PdfErrorKind::UnexpectedPrimitive},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto map = parse_to_unicode_cmap(span_of(c.text));
    ASSERT_FALSE(map);
    EXPECT_EQ(map.error().kind(), c.kind);
  }
  // The kind alone does not tell which types clashed, so the message is checked too. The loop has
  // already established that this text fails, which error() relies on.
  auto map = parse_to_unicode_cmap(span_of("beginbfrange <01> <02> [<0041> /B] endbfrange"));
  EXPECT_EQ(fmt_pdf_read_error(map.error()),
            "Expected primitive String, found primitive Name instead.");
}

// The table is one run without holes: the width of a code is values[code - first]. Growing either
// way fills the codes in between with the default width.
TEST(CidWidthsTable, GrowsAsAContiguousRun) {
  struct Step {
    std::size_t code;
    float width;
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
    std::size_t first;
    std::vector<float> values;
  };
  // Differs from every width set in the steps, so a filled gap cannot be mistaken for a stored
  // width.
  const float d = 1000;  // default width
  // In "beyond the end" the run covers 7 to 10 when 12 arrives: 11 gets the default at index 4 and
  // 12 lands at index 5.
  const std::vector<Case> cases = {
      {"first code", {{10, 5}}, 10, {5}},
      {"below the start", {{10, 5}, {7, 3}}, 7, {3, d, d, 5}},
      {"just past the end", {{7, 1}, {8, 2}}, 7, {1, 2}},
      {"beyond the end", {{7, 1}, {8, 2}, {9, 3}, {10, 4}, {12, 6}}, 7, {1, 2, 3, 4, d, 6}},
      {"inside overwrites", {{7, 1}, {8, 2}, {7, 9}}, 7, {9, 2}},
      {"largest code", {{0xFFFE, 1}, {0xFFFF, 2}}, 0xFFFE, {1, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CidWidths w;
    // Set before the first step, because growth writes this value into the table.
    w.default_width = d;
    for (const Step& s : c.steps) EXPECT_TRUE(cid_widths_set(w, s.code, s.width));
    EXPECT_EQ(w.first, c.first);
    EXPECT_EQ(w.values, c.values);
  }
  // A code past the largest CID would fill a gap as long as the file says:
  // refused, the table unchanged.
  CidWidths w;
  w.default_width = d;
  ASSERT_TRUE(cid_widths_set(w, 0, 1));
  // One past 0xFFFF, the largest code accepted above.
  EXPECT_FALSE(cid_widths_set(w, 0x10000, 2));
  // The largest size_t: adding one to it wraps to 0, so a bound worked out that way would let it
  // through.
  EXPECT_FALSE(cid_widths_set(w, static_cast<std::size_t>(-1), 2));
  EXPECT_EQ(w.values, (std::vector<float>{1}));
  CidWidths empty;
  // An empty table has no gap to fill, yet the code is refused: the limit applies to the code
  // itself, not to the distance from the run.
  EXPECT_FALSE(cid_widths_set(empty, 4000000000u, 2));
  EXPECT_TRUE(empty.values.empty());
}

}  // namespace
}  // namespace ofd::pdf::pdf_cmap_test
