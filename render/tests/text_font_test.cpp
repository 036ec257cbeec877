// Text fonts: family classes, name keys, the font chain of a resource, the
// per-character fallback chain and the covering-font search.
#include "render/walk/text_font.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <tuple>

#include "core/package/part_map.h"
#include "fonts/index/font_substitutes.h"
#include "fonts/index/system_font_index.h"
#include "render/tests/text_fixtures.h"
#include "render/text/font_family.h"
#include "render/text/system_fonts.h"

namespace ofd::render::text_font_test {
namespace {

namespace fs = std::filesystem;
using text_fixtures::Buf;
using text_fixtures::FontSpec;
using text_fixtures::load_text_font;

TEST(FontFamily, KeywordsDecideInTheirOrder) {
  struct Case {
    std::vector<std::string> names;
    std::optional<FontFamilyClass> family;
  };
  const Case cases[] = {
      {{"KaiTi_GB2312"}, FontFamilyClass::Kai},
      {{"AR PL SimKai"}, FontFamilyClass::Kai},
      {{"LXGW WenKai"}, FontFamilyClass::Kai},
      {{"华文楷体"}, FontFamilyClass::Kai},
      {{"SimHei"}, FontFamilyClass::Hei},
      {{"Microsoft YaHei"}, FontFamilyClass::Hei},
      {{"msyh"}, FontFamilyClass::Hei},
      {{"DengXian"}, FontFamilyClass::Hei},
      {{"黑体"}, FontFamilyClass::Hei},
      {{"MS Gothic"}, FontFamilyClass::Hei},
      {{"sans-serif"}, FontFamilyClass::Hei},             // "sans" before "serif"
      {{"Microsoft Sans Serif"}, FontFamilyClass::Hei},
      {{"SimSun"}, FontFamilyClass::Song},
      {{"STSong"}, FontFamilyClass::Song},
      {{"FangSong_GB2312"}, FontFamilyClass::Song},
      {{"宋体"}, FontFamilyClass::Song},
      {{"仿宋"}, FontFamilyClass::Song},
      {{"Noto Serif"}, FontFamilyClass::Song},
      {{"AR PL UMing"}, FontFamilyClass::Song},
      {{"KaiTi SimHei"}, FontFamilyClass::Kai},          // one name: the first keyword of the table
      {{"Arial", "SimHei"}, FontFamilyClass::Hei},        // the first name with a keyword decides
      {{"SimSun", "SimHei"}, FontFamilyClass::Song},
      {{"Arial", "Courier"}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(generic_font_family(c.names), c.family) << (c.names.empty() ? "" : c.names[0]);
    const std::vector<std::string_view> views(c.names.begin(), c.names.end());
    EXPECT_EQ(generic_font_family_of_names(views), c.family);
  }
}

TEST(FontCacheKey, DropsWhiteSpaceAndLowercases) {
  struct Case {
    const char* name;
    const char* key;
  };
  const Case cases[] = {
      {"Microsoft YaHei", "microsoftyahei"},
      {"microsoftyahei", "microsoftyahei"},
      {" Times\tNew\u3000Roman ", "timesnewroman"},  // ideographic space is White_Space
      {"ÄRIAL", "ärial"},
      {"宋体", "宋体"},
      {"   ", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(font_cache_key(c.name), c.key) << c.name;
}

TEST(SystemFontForNames, KeysSharedAndEmptyNamesSkipped) {
  const std::vector<std::string> none = {" ", ""};
  EXPECT_FALSE(system_font_for_names(none));
  const std::vector<std::string> a = {"DejaVu Sans"};
  SharedFont font = system_font_for_names(a);
  if (!font) GTEST_SKIP() << "DejaVu Sans is not installed";
  EXPECT_EQ(font_family_name(*font), "dejavu sans");
  const std::vector<std::string> b = {"dejavusans"};
  EXPECT_EQ(system_font_for_names(b), font) << "one cached lookup for names differing in case and spaces";
}

// A context over a package that holds the given parts, with the fallback
// font first in the loaded fonts and the extra fonts after it.
struct Page {
  OfdPackage package;
  OfdDocument document;
  RenderContext ctx;

  Page(std::vector<std::pair<std::string, Buf>> parts, SharedFont fallback, std::vector<SharedFont> extra = {}) {
    for (auto& [path, bytes] : parts) put_part(package.parts, path, bytes);
    document.folder_path = "Doc_0";
    ctx.package = &package;
    ctx.document = &document;
    ctx.fallback_font = fallback;
    if (fallback) ctx.loaded_fonts.push_back(fallback);
    for (auto& f : extra) ctx.loaded_fonts.push_back(f);
  }
  void add_font(std::uint64_t id, std::optional<std::string> name, std::optional<std::string> family,
                std::optional<std::string> file = std::nullopt) {
    FontResource r;
    r.id = id;
    r.font_name = std::move(name);
    r.family_name = std::move(family);
    ctx.fonts[id] = r;
    if (file) ctx.font_files[id] = *file;
  }
};

TEST(ResolveTextFont, EmbeddedSystemFamilyThenFallback) {
  const Buf embedded = text_fixtures::text_font({text_fixtures::latin_spec(U"AB").glyphs, 1000, std::nullopt, "Embedded"});
  SharedFont fallback = load_text_font({text_fixtures::latin_spec(U"A").glyphs, 1000, std::nullopt, "Fallback"});
  SharedFont kai = load_text_font({text_fixtures::latin_spec(U"A").glyphs, 1000, std::nullopt, "AR PL KaitiM GB"});
  SharedFont ming = load_text_font({text_fixtures::latin_spec(U"A").glyphs, 1000, std::nullopt, "AR PL Mingti2L Big5"});
  Page page({{"Doc_0/Res/font_1.ttf", embedded}, {"Doc_0/Fonts/font_2.ttf", embedded}}, fallback, {kai, ming});
  page.add_font(1, "Whatever", std::nullopt, "Doc_0/Somewhere/Else/font_1.ttf");  // found by name under Res/
  page.add_font(2, "Whatever", std::nullopt, "Doc_0/Fonts/font_2.ttf");
  page.add_font(3, std::nullopt, std::nullopt, "Doc_0/Missing.ttf");             // neither names nor file
  page.add_font(4, "KaiTi_GB2312_NotInstalledAnywhere", std::nullopt);
  page.add_font(8, "FangSong_NotInstalledAnywhere", std::nullopt);
  page.add_font(5, "DejaVu Sans", "DejaVu Sans");
  page.add_font(6, std::nullopt, std::nullopt, "Doc_0/Fonts/font_2.ttf");
  page.ctx.font_files[6] = "Doc_0/Fonts/junk.ttf";
  put_part(page.package.parts, "Doc_0/Fonts/junk.ttf", Buf{1, 2, 3, 4, 5, 6});

  EXPECT_EQ(font_family_name(*resolve_text_font(page.ctx, 1)), "embedded") << "file name under {folder}/Res/";
  EXPECT_EQ(font_family_name(*resolve_text_font(page.ctx, 2)), "embedded") << "the file at its path";
  EXPECT_EQ(resolve_text_font(page.ctx, 3), fallback) << "no names, no file: no class, the fallback";
  // A name no installed face carries: the installed face of its kind that
  // stands in for it (the Kai collection, where one is installed), else the
  // first loaded font of its family class (no fangsong file is installed
  // here).
  for (const auto& [id, name, loaded] : {std::tuple{4, "KaiTi_GB2312_NotInstalledAnywhere", kai},
                                         std::tuple{8, "FangSong_NotInstalledAnywhere", ming}}) {
    SCOPED_TRACE(name);
    const std::vector<std::string> names = {name};
    if (const auto found = fonts::find_substitute_font(*fonts::system_font_index(), names)) {
      EXPECT_EQ(font_family_name(*resolve_text_font(page.ctx, static_cast<std::uint64_t>(id))),
                font_family_name(*load_font(found->bytes, found->face_index)))
          << "the installed face of its kind";
    } else {
      EXPECT_EQ(resolve_text_font(page.ctx, static_cast<std::uint64_t>(id)), loaded)
          << "the first loaded font of the same family class";
    }
  }
  EXPECT_EQ(resolve_text_font(page.ctx, 6), fallback) << "a file that does not load goes on down the chain";
  if (SharedFont dejavu = resolve_text_font(page.ctx, 5); dejavu != fallback) {
    EXPECT_EQ(font_family_name(*dejavu), "dejavu sans") << "an installed font by name";
  }
  EXPECT_EQ(resolve_text_font(page.ctx, 99), fallback) << "an unknown resource";

  // Every answer is kept for the page, nothing included.
  Page bare({}, nullptr);
  bare.add_font(7, std::nullopt, std::nullopt);
  EXPECT_FALSE(resolve_text_font(bare.ctx, 7));
  ASSERT_TRUE(bare.ctx.font_cache.contains(7));
  EXPECT_FALSE(bare.ctx.font_cache.at(7));
  page.ctx.font_cache[1] = kai;
  EXPECT_EQ(resolve_text_font(page.ctx, 1), kai) << "a cached answer is not worked out again";
}

TEST(GlyphWithFallback, ChosenThenLoadedThenCoveringFont) {
  SharedFont chosen = load_text_font(text_fixtures::latin_spec(U"A"));
  SharedFont fallback = load_text_font(text_fixtures::latin_spec(U"AB"));
  SharedFont extra = load_text_font(text_fixtures::latin_spec(U"BC"));
  Page page({}, fallback, {extra});
  struct Case {
    const char* what;
    SharedFont chosen;
    char32_t ch;
    SharedFont font;  // null: any font but these
    std::uint16_t glyph;
  };
  const Case cases[] = {
      {"the chosen font has it", chosen, U'A', chosen, 1},
      {"the fallback font, first of the loaded fonts", chosen, U'B', fallback, 2},
      {"an extra font after the fallback font", chosen, U'C', extra, 2},
      {"no chosen font: the loaded fonts", nullptr, U'A', fallback, 1},
  };
  for (const Case& c : cases) {
    const auto got = glyph_with_fallback(c.chosen, page.ctx, c.ch);
    ASSERT_TRUE(got) << c.what;
    EXPECT_EQ(got->font, c.font) << c.what;
    EXPECT_EQ(got->glyph, c.glyph) << c.what;
  }
  // A character none of them has comes from an installed font, if any.
  if (auto cjk = glyph_with_fallback(chosen, page.ctx, 0x4E00)) {
    EXPECT_NE(cjk->font, chosen);
    EXPECT_EQ(glyph_for_char(*cjk->font, 0x4E00), cjk->glyph);
  }
  EXPECT_FALSE(glyph_with_fallback(chosen, page.ctx, 0x10FFFD)) << "a private-use character nobody covers";
}

// Fonts map characters they lack to .notdef (format 4 gaps do): that is no
// glyph, and the next font is asked.
TEST(GlyphWithFallback, MappingToGlyphZeroIsNoGlyph) {
  FontSpec spec = text_fixtures::latin_spec(U"A");
  spec.notdef_chars = {U'B'};
  SharedFont chosen = load_text_font(spec);
  SharedFont fallback = load_text_font(text_fixtures::latin_spec(U"AB"));
  ASSERT_TRUE(chosen && fallback);
  ASSERT_EQ(chosen->face.glyph_for_char('B'), 0) << "the parser reports the mapping";
  EXPECT_FALSE(glyph_for_char(*chosen, 'B'));
  Page page({}, fallback);
  const auto got = glyph_with_fallback(chosen, page.ctx, 'B');
  ASSERT_TRUE(got);
  EXPECT_EQ(got->font, fallback);
  EXPECT_EQ(got->glyph, 2);
}

class TempFolder {
 public:
  TempFolder() {
    std::string tmpl = (fs::temp_directory_path() / "ofd-textfont-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) std::abort();
    path_ = tmpl;
  }
  ~TempFolder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  fs::path write(const fs::path& rel, const Buf& bytes) const {
    fs::create_directories((path_ / rel).parent_path());
    std::ofstream(path_ / rel, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                        static_cast<std::streamsize>(bytes.size()));
    return path_ / rel;
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

TEST(CoveringFont, WalksSubfoldersToTheIndexDepthAndFindsTheFace) {
  TempFolder t;
  auto font_of = [](char32_t ch) { return text_fixtures::text_font(text_fixtures::latin_spec(std::u32string(1, ch))); };
  // The third face of a collection two folders down is the first to map
  // U+4E00; the upper-case extension counts.
  t.write("truetype/cjk/FONT.TTC", text_fixtures::collection_of({font_of(U'x'), font_of(U'y'), font_of(U'\u4E00')}));
  t.write(".ttf", font_of(U'\u4E01'));                            // a name that is all extension
  t.write("a/readme.txt", font_of(U'\u4E02'));                    // no font extension
  t.write("1/2/3/4/5/6/deep.ttf", font_of(U'\u4E03'));            // six folders down: walked
  t.write("1/2/3/4/5/6/7/deeper.ttf", font_of(U'\u4E04'));        // seven: past the index depth
  t.write("b/broken.ttf", Buf{0, 1, 0, 0, 9});                    // passed over
  fs::create_directory_symlink(t.path() / "truetype", t.path() / "link");

  const std::vector<fs::path> folders = {t.path()};
  SharedFont face = find_covering_font_in(folders, 0x4E00);
  ASSERT_TRUE(face);
  EXPECT_EQ(face->face_index, 2u);
  EXPECT_TRUE(find_covering_font_in(folders, 0x4E03));
  EXPECT_FALSE(find_covering_font_in(folders, 0x4E01));
  EXPECT_FALSE(find_covering_font_in(folders, 0x4E02));
  EXPECT_FALSE(find_covering_font_in(folders, 0x4E04));
  EXPECT_FALSE(find_covering_font_in(folders, 0x10FFFD));
}

// A face whose character map holds the character but whose font does not
// load (its head table renamed away) is passed over for the next file.
TEST(CoveringFont, PassesOverAFaceThatMapsTheCharacterButDoesNotLoad) {
  TempFolder t;
  auto font_of = [](std::u32string chars) { return text_fixtures::text_font(text_fixtures::latin_spec(chars)); };
  Buf headless = font_of(U"\u4E05\u4E06");
  const std::uint16_t tables = static_cast<std::uint16_t>(headless[4] << 8 | headless[5]);
  bool renamed = false;
  for (std::size_t rec = 12; rec < 12 + 16 * std::size_t{tables}; rec += 16)
    if (std::equal(headless.begin() + static_cast<std::ptrdiff_t>(rec),
                   headless.begin() + static_cast<std::ptrdiff_t>(rec + 4), "head"))
      headless[rec] = 'x', renamed = true;
  ASSERT_TRUE(renamed);
  ASSERT_FALSE(load_font(headless, 0)) << "the fixture must not load";
  t.write("a/headless.ttf", headless);
  const Buf good = font_of(U"\u4E05");
  t.write("b/good.ttf", good);

  const std::vector<fs::path> folders = {t.path()};
  SharedFont found = find_covering_font_in(folders, 0x4E05);
  ASSERT_TRUE(found);
  EXPECT_EQ(*found->data, good);
  EXPECT_FALSE(find_covering_font_in(folders, 0x4E06)) << "mapped only by the face that does not load";
}

TEST(CoveringFont, EachCharacterIsSearchedOncePerThread) {
  SharedFont first = covering_system_font(0x10FFFD);
  EXPECT_FALSE(first);
  SharedFont a = covering_system_font('A');
  if (!a) GTEST_SKIP() << "no installed font covers 'A'";
  EXPECT_EQ(covering_system_font('A'), a) << "the same handle from the thread's cache";
  // Characters of one installed font share its loaded face (and with it the
  // outline cache) instead of loading the file per character.
  if (SharedFont b = covering_system_font('B'); b && glyph_for_char(*a, 'B')) {
    EXPECT_EQ(b, a);
  }
}

}  // namespace
}  // namespace ofd::render::text_font_test
