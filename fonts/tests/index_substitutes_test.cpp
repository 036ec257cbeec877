// The substitution table and the substitute of a font no installed face
// names: the Chinese rows, the Latin rules, and find_substitute_font over a
// fixture Windows font folder and twin folder (the Linux collections are
// checked against what is installed by the conversion and repair tests).
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "fonts/index/fallback_font.h"
#include "fonts/index/font_substitutes.h"
#include "fonts/tests/index_fixtures.h"

namespace ofd::fonts::index_substitutes_test {
namespace {

namespace fs = std::filesystem;
using index_fixtures::Buf;
using index_fixtures::EnvGuard;
using index_fixtures::TempDir;
using index_fixtures::write_file;

// Names go in already lowercased, next to a separate bold flag. The test compares only keys and
// path strings and opens none of the listed files, so it needs no fonts installed.
TEST(FontSubstitutes, CjkFamilyTable) {
  struct Case {
    const char* lower;
    bool bold;
    std::optional<std::string> key;
    std::string first;  // first candidate
  };
  // The bold flag changes the first candidate where the row has a bold file: yahei leads with
  // msyhbd.ttc and dengxian with Dengb.ttf. "simkai bold" is asked for as bold too, yet still
  // leads with simkai.ttf.
  const std::vector<Case> cases = {
      {"stfangsong", false, "fangsong", "C:\\Windows\\Fonts\\simfang.ttf"},
      {"fangsong_gb2312", false, "fangsong", "C:\\Windows\\Fonts\\simfang.ttf"},
      {"仿宋", false, "fangsong", "C:\\Windows\\Fonts\\simfang.ttf"},
      {"lxgwwenkai", false, "kaiti", "C:\\Windows\\Fonts\\simkai.ttf"},
      {"microsoft yahei bold", true, "yahei", "C:\\Windows\\Fonts\\msyhbd.ttc"},
      {"msyh", false, "yahei", "C:\\Windows\\Fonts\\msyh.ttc"},
      {"dengxian", true, "dengxian", "C:\\Windows\\Fonts\\Dengb.ttf"},
      {"stxihei", false, "hei", "C:\\Windows\\Fonts\\simhei.ttf"},
      {"黑体", false, "hei", "C:\\Windows\\Fonts\\simhei.ttf"},
      {"stzhongsong", false, "song", "C:\\Windows\\Fonts\\simsun.ttc"},
      {"方正书宋", false, "song", "C:\\Windows\\Fonts\\simsun.ttc"},
      {"simkai bold", true, "kaiti", "C:\\Windows\\Fonts\\simkai.ttf"},
      {"arial", false, std::nullopt, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lower);
    const std::optional<CjkFamily> family = cjk_family_fonts(c.lower, c.bold);
    // This has to be an ASSERT: when only one side holds a value, the lines below would
    // dereference an empty optional. When both are empty, as for "arial", the loop moves on.
    ASSERT_EQ(family.has_value(), c.key.has_value());
    if (!family) continue;
    EXPECT_EQ(family->key, *c.key);
    EXPECT_EQ(family->candidates.front(), c.first);
  }
  // The key a row returns is not itself a name the row answers to: "stzhongsong" yields the key
  // "song", but "song" as input finds nothing.
  EXPECT_FALSE(cjk_family_fonts("song", false)) << "no word of the song row is in \"song\"";
  const std::optional<CjkFamily> song = cjk_family_fonts("宋体", false);
  ASSERT_TRUE(song);
  EXPECT_EQ(song->candidates.back(), "/usr/share/fonts/truetype/arphic/uming.ttc")
      << "the Linux collection last";
}

TEST(FontSubstitutes, LatinRulesAndTexNames) {
  struct Case {
    const char* lower;
    std::optional<LatinKind> kind;
    bool microsoft;
  };
  // Names can fit more than one rule, so precedence matters: "arialnarrow" also contains "arial"
  // but must come out as ArialNarrow. The microsoft flag separates spellings of one kind, as with
  // "couriernew" (true) and "courier-oblique" (false); the lookup test below shows it steering
  // which twin is taken.
  const std::vector<Case> cases = {
      {"timesnewromanpsmt", LatinKind::Times, true},
      {"times-roman", LatinKind::Times, false},
      {"helvetica", LatinKind::Arial, false},
      {"arialbold", LatinKind::Arial, true},
      {"arialnarrow", LatinKind::ArialNarrow, true},
      {"helvetica-condensed", LatinKind::ArialNarrow, false},
      {"wingdings", LatinKind::Wingdings, false},
      {"webdings", LatinKind::Webdings, false},
      {"couriernew", LatinKind::Courier, true},
      {"courier-oblique", LatinKind::Courier, false},
      {"nimbusmonops-regular", LatinKind::Courier, false},
      {"nimbusmonl-regu", LatinKind::Times, false},  // "mon", not "mono"
      {"nimbussanl-bold", LatinKind::Arial, false},
      {"nimbusromno9l", LatinKind::Times, false},
      {"cmmi10", LatinKind::Times, false},
      {"tahoma", std::nullopt, false},
      {"宋体", std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lower);
    const std::optional<LatinMatch> match = latin_family_of_name(c.lower);
    ASSERT_EQ(match.has_value(), c.kind.has_value());
    if (!match) continue;
    EXPECT_EQ(match->kind, *c.kind);
    EXPECT_EQ(match->microsoft, c.microsoft);
  }
  EXPECT_FALSE(latin_family(LatinKind::Wingdings).twins) << "no installed twin of a symbol font";
  // The wider kind is where a narrow request goes when its own files lack the style: bold "Arial
  // Narrow" ends at arialbd.ttf in the lookup test.
  EXPECT_EQ(latin_family(LatinKind::ArialNarrow).wider, LatinKind::Arial);

  // A size number must close a cm name: "cmmi10" passes, while "cmmi" and "cmmi10x" fail. Digits
  // alone are not enough, since "cmr10" and "cm10" fail too. An lm name may go on after its
  // number, as "lmroman10-regular" does.
  const std::vector<std::pair<const char*, bool>> tex = {{"cmmi10", true},
                                                         {"cmbx12", true},
                                                         {"cmr10", false},
                                                         {"cmssbx", false},
                                                         {"cm10", false},
                                                         {"cmmi", false},
                                                         {"lmroman10-regular", true},
                                                         {"lm1x", false},
                                                         {"lmr", false},
                                                         {"cmmi10x", false}};
  for (const auto& [name, expected] : tex) EXPECT_EQ(is_tex_font_name(name), expected) << name;
}

// A face whose family, full and PostScript names are all `name`.
Buf face_named(const std::u16string& name) {
  // The records use platform 3, encoding 1 and name IDs 1, 4 and 6. Every face gets the same OS/2
  // values, even those named Bold or Italic, so the lookup cannot tell styles apart by that table.
  return index_fixtures::face_font({{{3, 1, 1, name}, {3, 1, 4, name}, {3, 1, 6, name}},
                                    index_fixtures::os2_table(4, 400, 0x40),
                                    {}});
}

// The fixture must be built in order: files on disk first, then WINDIR, then the index, then the
// lookups. The Windows faces carry names such as "Win Kai" that no request in the case table uses,
// so a hit there comes from the substitution rules and not from a face's own name.
TEST(FontSubstitutes, FindsTheFileOrTwinOfTheNamesKind) {
  TempDir t;
  const fs::path windows = t / "Windows";
  const fs::path twins = t / "twins";
  // File -> the name of its one face (distinct bytes per file).
  const std::map<fs::path, std::u16string> files = {
      {windows / "Fonts" / "simkai.ttf", u"Win Kai"},
      {windows / "Fonts" / "simhei.ttf", u"Win Hei"},
      {windows / "Fonts" / "msyhbd.ttc", u"Win YaHei Bold"},
      {windows / "Fonts" / "times.ttf", u"Win Times"},
      {windows / "Fonts" / "timesbd.ttf", u"Win Times Bold"},
      {windows / "Fonts" / "arialbd.ttf", u"Win Arial Bold"},
      {windows / "Fonts" / "arialn.ttf", u"Win Arial Narrow"},
      {twins / "NimbusSans-Regular.otf", u"NimbusSans-Regular"},
      {twins / "LiberationMono.ttf", u"LiberationMono"},
      {twins / "NimbusMonoPS-Italic.otf", u"NimbusMonoPS-Italic"},
      {twins / "LiberationSans-Italic.ttf", u"LiberationSans-Italic"},
      {twins / "P052-Italic.otf", u"P052-Italic"},
  };
  std::map<fs::path, Buf> bytes;
  // The same buffer is written and kept under its path, so a result can later be traced to its
  // file by comparing bytes.
  for (const auto& [path, name] : files) write_file(path, bytes[path] = face_named(name));
  // A collection: face 0 is taken.
  const fs::path simsun = windows / "Fonts" / "simsun.ttc";
  // The map keeps the whole collection, so a SimSun hit must return the complete file with face
  // index 0, not a face cut out of it.
  write_file(simsun, bytes[simsun] = index_fixtures::collection(
                         {face_named(u"Win Song"), face_named(u"Win Song 2")}));
  // The guard stays in scope to the end of the test, so the index build and all lookups run with
  // WINDIR naming the fixture folder.
  EnvGuard windir("WINDIR", windows.string());
  const std::vector<fs::path> folders = {windows / "Fonts", twins};
  const SystemFontIndex index = build_system_font_index(folders);

  struct Case {
    std::vector<std::string> names;
    RequestedStyle style;
    std::optional<fs::path> file;  // nullopt: nothing stands in
  };
  // Style outranks width, but a wrong weight does not stand in for a missing regular file. Bold
  // "Arial Narrow" takes the wider arialbd.ttf although arialn.ttf exists. Plain "Helvetica" skips
  // that same arialbd.ttf and goes to the twins. Style may come from the request or from the name:
  // "Courier-Oblique" with no flags still reaches an italic twin. "SimSun-Bold" has no bold file
  // here and settles for simsun.ttc.
  const std::vector<Case> cases = {
      {{"楷体"}, {}, windows / "Fonts" / "simkai.ttf"},
      {{"KaiTi_GB2312"}, {}, windows / "Fonts" / "simkai.ttf"},
      {{"黑体"}, {}, windows / "Fonts" / "simhei.ttf"},
      {{"Microsoft YaHei"},
       {.bold = true},
       windows / "Fonts" / "msyhbd.ttc"},      // the bold file first
      {{"ABCDEF+SimSun-Bold"}, {}, simsun},    // the tag dropped
      {{"Unknown Font", "宋体"}, {}, simsun},  // a later name serves
      {{"仿宋"}, {}, std::nullopt},            // the row's files are not installed
      {{"Tahoma"}, {}, std::nullopt},
      {{"Wingdings"}, {}, std::nullopt},
      {{"Times New Roman"}, {}, windows / "Fonts" / "times.ttf"},
      {{"Times New Roman"},
       {.bold = true},
       windows / "Fonts" / "timesbd.ttf"},                      // the resource's Bold
      {{"Arial Bold"}, {}, windows / "Fonts" / "arialbd.ttf"},  // the name's word
      {{"Arial Narrow"}, {}, windows / "Fonts" / "arialn.ttf"},
      {{"Arial Narrow"}, {.bold = true}, windows / "Fonts" / "arialbd.ttf"},  // no narrow bold file
      {{"Helvetica"}, {}, twins / "NimbusSans-Regular.otf"},  // no arial.ttf: URW first
      {{"Arial"}, {.italic = true}, twins / "LiberationSans-Italic.ttf"},  // Microsoft's spelling
      {{"Courier New"}, {}, twins / "LiberationMono.ttf"},
      {{"Courier-Oblique"}, {}, twins / "NimbusMonoPS-Italic.otf"},
      {{"Palatino-Italic"}, {}, twins / "P052-Italic.otf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("{} bold {} italic {}", fmt::join(c.names, ", "), c.style.bold,
                             c.style.italic));
    const auto found = find_substitute_font(index, c.names, c.style);
    ASSERT_EQ(found.has_value(), c.file.has_value());
    if (!found) continue;
    // The bytes are held through a pointer-like member, so it is checked before the comparison
    // dereferences it.
    ASSERT_TRUE(found->bytes);
    // Comparing inside EXPECT_TRUE keeps a failure from dumping two whole fonts; the message names
    // the expected path instead.
    EXPECT_TRUE(*found->bytes == bytes.at(*c.file)) << "not the bytes of " << *c.file;
    EXPECT_EQ(found->face_index, 0u);
  }

  // The repair's resolver: a face that carries a name before any
  // substitute, whatever the name's place.
  const std::vector<std::string> named_later = {"楷体", "Win Hei"};
  // The first name alone would give simkai.ttf, as the first case above shows. "Win Hei" is the
  // name simhei.ttf really carries, so it wins from second place.
  const auto resolved = resolve_font_from_index(index, named_later);
  ASSERT_TRUE(resolved);
  EXPECT_TRUE(*resolved->bytes == bytes.at(windows / "Fonts" / "simhei.ttf"));

  // Only files the index holds count as installed.
  const std::vector<std::string> kai = {"楷体"};
  // simkai.ttf is still on disk and WINDIR still points at its folder, yet an empty index finds
  // nothing.
  EXPECT_FALSE(find_substitute_font(SystemFontIndex{}, kai));
  const std::vector<fs::path> twins_only = {twins};
  // Here the index does hold faces, but none from the kaiti row.
  EXPECT_FALSE(find_substitute_font(build_system_font_index(twins_only), kai));
}

}  // namespace
}  // namespace ofd::fonts::index_substitutes_test
