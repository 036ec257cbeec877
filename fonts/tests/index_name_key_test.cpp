// Lookup keys of font names: folding, subset tags, style suffixes, aliases.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fonts/index/name_key.h"

namespace ofd::fonts::index_name_key_test {
namespace {

// Checks how a font name turns into an ordered list of lookup keys. Each row gives a name and the
// exact keys expected: the folded name first, then forms with style suffixes stripped, then an
// alias if one applies. Rows for white space, case mapping and damaged text pin the folding
// itself. Two further tests call the folding step alone and check that finished keys hold none of
// the characters that folding removes.
struct KeyCase {
  const char* what;
  std::string name;
  std::vector<std::string> keys;
};

class NormalizeFontName : public ::testing::TestWithParam<KeyCase> {};

TEST_P(NormalizeFontName, GivesKeysInOrder) {
  const KeyCase& c = GetParam();
  // The whole list is compared, so a wrong order, an extra key or a repeated key fails the row.
  EXPECT_EQ(normalize_font_name(c.name), c.keys) << c.what;
}

// "Arial Bold Italic" folds to "arialbolditalic", loses "italic" and then "bold", giving three
// keys. A subset tag is six letters or digits and a plus, dropped only when something follows:
// "ABCDEF+" keeps it, while "ABCDEF+ " loses it and the remaining space folds to nothing. The
// ill-formed literal is split in two because a hex escape would otherwise take the following B as
// one more digit.
const KeyCase kKeyCases[] = {
    // Everyday names.
    {"plain", "SimSun", {"simsun"}},
    {"subset tag and bold", "ABCDEF+SimSun-Bold", {"simsunbold", "simsun"}},
    {"ideographic alias", "宋体", {"宋体", "simsun"}},
    {"ideographs keep, bold strips, alias of stripped key",
     "微软雅黑 Bold",
     {"微软雅黑bold", "微软雅黑", "microsoftyahei"}},
    {"psmt strips, alias adds nothing new",
     "Times New Roman PSMT",
     {"timesnewromanpsmt", "timesnewroman"}},
    {"suffixes strip repeatedly", "Arial Bold Italic", {"arialbolditalic", "arialbold", "arial"}},
    {"alias of a stripped key", "Helvetica-Oblique", {"helveticaoblique", "helvetica", "arial"}},
    {"alias of a founder name", "FZXiaoBiaoSong-B05", {"fzxiaobiaosongb05", "simsun"}},
    {"aliases match whole keys only", "FZXiaoBiaoSong-B05S", {"fzxiaobiaosongb05s"}},
    {"suffix alone is kept", "Bold", {"bold"}},
    {"regular alone is kept", "Regular", {"regular"}},
    {"regular strips", "ArialRegular", {"arialregular", "arial"}},
    {"no rule applies", "Arial Unicode MS", {"arialunicodems"}},
    {"other weights are not stripped", "Myriad SemiBold Light", {"myriadsemiboldlight"}},
    {"mt is not stripped", "ArialMT", {"arialmt"}},
    {"alias rows append once", "Courier New PSMT", {"couriernewpsmt", "couriernew"}},
    {"canonical keys are not looked up again", "楷体_GB2312", {"楷体gb2312", "kaiti"}},

    // Empty results.
    {"empty", "", {}},
    {"only dropped characters", " \t,-._\u3000", {}},
    {"a subset tag and nothing else folds away", "ABCDEF+ ", {}},

    // Subset tags.
    {"seven bytes keep their tag", "ABCDEF+", {"abcdef+"}},
    {"lower-case letters and digits count", "abc12Z+Arial", {"arial"}},
    {"a hyphen breaks the tag", "AB-DEF+Arial", {"abdef+arial"}},
    {"only one tag is dropped", "ABCDEF+GHIJKL+Arial", {"ghijkl+arial"}},
    {"plus elsewhere stays", "A+B", {"a+b"}},

    // White space and punctuation.
    {"ideographic space", "Sim\u3000Sun", {"simsun"}},
    {"no-break and thin spaces", "Sim\u00A0S\u2009u\u202Fn\u205F", {"simsun"}},
    {"line and paragraph separators", "Sim\u2028Sun\u2029", {"simsun"}},
    {"next line and ogham space", "Sim\u0085S\u1680un", {"simsun"}},
    {"zero width space is not white space", "Sim\u200BSun", {"sim\u200Bsun"}},
    {"other punctuation stays", "Fish & Chips (Pro)", {"fish&chips(pro)"}},

    // Case mapping.
    {"dotted capital I maps to two characters", "\u0130stanbul", {"i\u0307stanbul"}},
    {"final capital sigma maps without context", "\u039F\u03A3", {"\u03BF\u03C3"}},
    {"full-width letters lower-case but stay full-width", "\uFF21\uFF22", {"\uFF41\uFF42"}},
    {"no normalisation form is applied", "e\u0301", {"e\u0301"}},

    // No duplicates.
    {"repeated words are one key", "SimSun SimSun", {"simsunsimsun"}},

    // Damaged text.
    {"ill-formed UTF-8 folds to U+FFFD",
     "A\xFF"
     "B",
     {"a\uFFFDb"}},
};

INSTANTIATE_TEST_SUITE_P(Table, NormalizeFontName, ::testing::ValuesIn(kKeyCases));

TEST(FoldNameChars, KeepsSubsetTagsAndSuffixes) {
  // Folding alone neither drops tags nor strips styles: those are later steps.
  EXPECT_EQ(fold_name_chars("ABCDEF+Arial Bold"), "abcdef+arialbold");
}

TEST(NormalizeFontName, KeysHoldNoFoldedCharacter) {
  // Covers a tag with a comma suffix, full-width letters, and the ASCII punctuation that folding
  // drops.
  const std::vector<std::string> names = {"ABCDEF+Times New Roman,Bold", "Ａ Ｂ", "X_Y-Z.W"};
  for (const auto& name : names) {
    for (const auto& key : normalize_font_name(name)) {
      // The search works on bytes. UTF-8 encodes non-ASCII characters with bytes of 0x80 and
      // above, so the full-width key cannot match an ASCII letter by accident.
      EXPECT_EQ(key.find_first_of(" ,-._ABCDEFGHIJKLMNOPQRSTUVWXYZ"), std::string::npos) << key;
    }
  }
}

}  // namespace
}  // namespace ofd::fonts::index_name_key_test
