// System font substitution: which file each name resolves to in the
// Windows font folder (WINDIR pointed at a fixture folder whose files are
// told apart by their glyph counts), the caches with their negative
// entries, the CJK families with the Linux collections, the wide-coverage
// faces, the classifications, and the substitute resources with the bytes
// that back them.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "base/read_file.h"
#include "convert/pdf2ofd/fonts/system_fonts.h"
#include "convert/pdf2ofd/tests/font_bench.h"
#include "fonts/index/font_substitutes.h"
#include "fonts/sfnt/name.h"

namespace ofd::pdf2ofd::system_fonts_test {
namespace {

using font_bench::Buf;
using font_bench::WindowsFolder;

// Every Windows file the rules name, each with its own glyph count.
const std::vector<std::string> kWindowsFiles = {
    "times.ttf",   "timesi.ttf",  "timesbd.ttf",  "timesbi.ttf",  "arial.ttf",    "ariali.ttf",
    "arialbd.ttf", "arialbi.ttf", "arialn.ttf",   "arialni.ttf",  "arialnbd.ttf", "arialnbi.ttf",
    "cour.ttf",    "couri.ttf",   "courbd.ttf",   "courbi.ttf",   "wingding.ttf", "webdings.ttf",
    "symbol.ttf",  "seguisym.ttf", "simsun.ttc",  "msyhbd.ttc",   "msyh.ttc",     "simhei.ttf"};

// The count is the file's place in the list plus 2, so times.ttf gets 2, arial.ttf (place 4) gets
// 6 and simhei.ttf (place 23) gets 25. Reordering the list renumbers every file consistently. A
// name that is not in the list does not fail: it lands on the end and gets 26.
unsigned glyphs_of(const std::string& file) {
  const auto it = std::find(kWindowsFiles.begin(), kWindowsFiles.end(), file);
  return static_cast<unsigned>(it - kWindowsFiles.begin()) + 2;
}

// The file a face came from, by its glyph count; "" for none.
std::string file_of(const SharedFace& face) {
  if (!face) return "";
  for (const std::string& f : kWindowsFiles) {
    // font_of(n) builds n + 1 glyphs, hence the + 1: a face of 7 glyphs is the font put for count
    // 6, arial.ttf.
    if (glyphs_of(f) + 1 == face->glyph_count()) return f;  // glyph 0 and n squares
  }
  // A face whose count matches no file gives "?" instead of "", so an unexpected font cannot pass
  // for "no face" in a comparison.
  return "?";
}

// Fills the folder with one distinguishable font per listed file; a name in `except` is left out,
// which is how a test makes a single Windows file missing.
void put_all(const WindowsFolder& windows, const std::vector<std::string>& except = {}) {
  for (const std::string& f : kWindowsFiles) {
    if (std::find(except.begin(), except.end(), f) == except.end()) windows.put(f, font_bench::font_of(glyphs_of(f)));
  }
}

TEST(SystemFonts, NamesResolveToTheirWindowsFiles) {
  struct Case {
    const char* name;
    const char* file;  // "" for no face
  };
  // Near spellings sit side by side because they part ways: NimbusMonL goes to Times while
  // NimbusMono goes to Courier, and Symbol has a file while SymbolMT has none. Slash, subset
  // prefix and outer spaces must not change the answer.
  const std::vector<Case> cases = {
      {"TimesNewRomanPS-BoldItalicMT", "timesbi.ttf"},
      {"/ABCDEF+Times-Italic", "timesi.ttf"},
      {"Arial-BoldMT", "arialbd.ttf"},
      {"Helvetica-Oblique", "ariali.ttf"},
      {"Helvetica", "arial.ttf"},
      {"CourierNewPSMT", "cour.ttf"},
      {"Courier-BoldOblique", "courbi.ttf"},
      {"ArialNarrow-Bold", "arialnbd.ttf"},
      {"Helvetica-Condensed-Oblique", "arialni.ttf"},
      {"Times-Condensed", "times.ttf"},
      {"NimbusSanL-Bold", "arialbd.ttf"},
      {"NimbusMonL-Regu", "times.ttf"},
      {"NimbusMono-Regular", "cour.ttf"},
      {"NimbusRomNo9L-Regu", "times.ttf"},
      {"Wingdings-Regular", "wingding.ttf"},
      {"Webdings", "webdings.ttf"},
      {"cmmi10", "times.ttf"},
      {"CMBX12", "times.ttf"},  // styles come from words only
      {"lmroman10-bold", "timesbd.ttf"},
      {"cmr10", ""},
      {"cmssbx", ""},
      {"Symbol", "symbol.ttf"},
      {"SymbolMT", ""},
      {"ZapfDingbats", "seguisym.ttf"},
      {"ABCDEF+SimSun", "simsun.ttc"},
      {"Microsoft YaHei Bold", "msyhbd.ttc"},
      {"MicrosoftYaHei", "msyh.ttc"},
      {"SimHei", "simhei.ttf"},
      {"  Arial  ", "arial.ttf"},
      {"MyOwnFont", ""},
  };
  WindowsFolder windows;
  put_all(windows);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new registry for each name keeps a face cached by one row from answering for a later one.
    ResourceRegistry registry;
    EXPECT_EQ(file_of(resolve_system_font(registry, c.name)), c.file);
  }
}

// With the narrow bold file absent the lookup gives up the width but keeps the style: the answer
// is arialbd.ttf, not arial.ttf.
TEST(SystemFonts, NarrowFallsBackToTheRegularArialFile) {
  WindowsFolder windows;
  put_all(windows, {"arialnbd.ttf"});
  ResourceRegistry registry;
  EXPECT_EQ(file_of(resolve_system_font(registry, "ArialNarrow-Bold")), "arialbd.ttf");
  EXPECT_EQ(registry.system_faces.count("arialnbd.ttf"), 1u);
  // A null entry differs from no entry: the key is present and records that the file was looked
  // for and not found, so later lookups need not touch the disk.
  EXPECT_EQ(registry.system_faces.at("arialnbd.ttf"), nullptr) << "remembered as missing";
}

TEST(SystemFonts, FilesAreReadOncePerConversion) {
  WindowsFolder windows;
  windows.put("arial.ttf", font_bench::font_of(4));
  ResourceRegistry registry;
  const SharedFace first = resolve_system_font(registry, "Arial");
  ASSERT_NE(first, nullptr);
  // Changed or removed on disk: the conversion keeps what it found, and a
  // file found missing stays missing.
  windows.remove("arial.ttf");
  // Helvetica maps to the same arial.ttf, which is gone by now, so only the cache can answer. The
  // comparison is of pointers: the very same face must come back, not an equal one read again.
  EXPECT_EQ(resolve_system_font(registry, "Helvetica"), first);
  // (Names of a family that is installed elsewhere would find that: the
  // Wingdings and Webdings rules have only their Windows files.)
  EXPECT_EQ(resolve_system_font(registry, "Wingdings"), nullptr);
  // The file appears only after the first miss. The null entry left by that miss must win over the
  // disk, or one conversion could give two answers for one name.
  windows.put("wingding.ttf", font_bench::font_of(4));
  EXPECT_EQ(resolve_system_font(registry, "Wingdings"), nullptr);
  // Files that are not fonts count as missing.
  windows.put("webdings.ttf", Buf{'n', 'o', 't', ' ', 'a', ' ', 'f', 'o', 'n', 't'});
  // The file exists but does not parse as a font. It ends in the same null entry as an absent
  // file, which the next line looks up.
  EXPECT_EQ(resolve_system_font(registry, "Webdings"), nullptr);
  EXPECT_EQ(registry.system_faces.at("webdings.ttf"), nullptr);
}

// Arial and Helvetica share arial.ttf, and the second name is served from the cache. The cached
// path has to file the bytes under the second name too; if it did not, Helvetica's resource would
// be backed by the fallback font.
TEST(SystemFonts, ASecondFontOfTheSameFileKeepsThatFilesBytes) {
  WindowsFolder windows;
  windows.put("arial.ttf", font_bench::font_of(4));
  ResourceRegistry registry;
  // The fallback has 9 squares and the system file 4, so a resource given the wrong bytes shows up
  // in the content comparison below.
  registry.fallback_font_bytes = base::share_bytes(font_bench::font_of(9));
  ASSERT_NE(resolve_system_font(registry, "Arial"), nullptr);
  ASSERT_NE(resolve_system_font(registry, "Helvetica"), nullptr);
  font_id_for_name(registry, "Arial");
  font_id_for_name(registry, "Helvetica");
  // Two names make two resources even though one file backs both.
  ASSERT_EQ(registry.substitute_fonts.size(), 2u);
  for (const SubstituteFontRecord& record : registry.substitute_fonts) {
    SCOPED_TRACE(record.name);
    ASSERT_NE(record.face_bytes, nullptr);
    EXPECT_EQ(*record.face_bytes, font_bench::font_of(4)) << "the system face, not the fallback";
  }
}

TEST(SystemFonts, WithoutWindirOnlyAbsolutePathsCanServe) {
  font_bench::ScopedEnv no_windir("WINDIR", std::nullopt);
  ResourceRegistry registry;
  // (Arial and Times take the installed families: see below.)
  for (const char* name : {"SymbolMT", "Microsoft YaHei", "Wingdings"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(resolve_system_font(registry, name), nullptr);
  }
  // Symbol and the dingbat fonts take the URW programs where they are
  // installed, and back their resources with them.
  const struct {
    const char* name;
    const char* path;
  } urw[] = {
      {"Symbol", "/usr/share/fonts/opentype/urw-base35/StandardSymbolsPS.otf"},
      {"ZapfDingbats", "/usr/share/fonts/opentype/urw-base35/D050000L.otf"},
  };
  for (const auto& c : urw) {
    SCOPED_TRACE(c.name);
    // A missing package skips only its own row, with a printed note; the other row and the path
    // checks below still run.
    if (!std::filesystem::exists(c.path)) {
      std::printf("skipped %s: %s not installed\n", c.name, c.path);
      continue;
    }
    const SharedFace face = resolve_system_font(registry, c.name);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->bytes()->size(), std::filesystem::file_size(c.path));
    font_id_for_name(registry, c.name);
    // font_id_for_name appends a record for a name it has not met, so back() is this name's
    // record. The two pointers must be equal: the resource shares the face's bytes.
    EXPECT_EQ(registry.substitute_fonts.back().face_bytes, face->bytes());
  }
  // A drive-letter WINDIR names nothing here either.
  font_bench::ScopedEnv drive("WINDIR", "C:\\Windows");
  // Of these candidates only the one starting with a slash is accepted. It comes back unchanged,
  // and nothing in this test creates x.ttc, so the expectation does not rest on the file being
  // there.
  EXPECT_EQ(fonts::font_candidate_path("C:\\Windows\\Fonts\\arial.ttf"), std::nullopt);
  EXPECT_EQ(fonts::font_candidate_path("relative/font.ttf"), std::nullopt);
  EXPECT_EQ(fonts::font_candidate_path("/usr/share/fonts/x.ttc"), "/usr/share/fonts/x.ttc");
}

// Where the Windows file is missing, the installed family of the name
// serves in the style its words and the descriptor give: the URW base 35
// programs, which share the standard fonts' metrics, and Liberation for
// Microsoft's spellings. The bytes back the substitute resource.
TEST(SystemFonts, WithoutTheWindowsFileTheInstalledFamilyServes) {
  const std::filesystem::path urw = "/usr/share/fonts/opentype/urw-base35";
  const std::filesystem::path liberation = "/usr/share/fonts/truetype/liberation2";
  // Both folders are needed: the rows below mix files of the two, so the whole test is skipped
  // when either is absent.
  for (const auto& folder : {urw, liberation}) {
    if (!std::filesystem::is_directory(folder)) GTEST_SKIP() << folder << " is not installed";
  }
  // The index covers just these two folders, so fonts installed elsewhere on the machine cannot
  // change the answers. It is built once and shared, read-only, by the registries of all rows.
  const auto index = std::make_shared<const fonts::SystemFontIndex>(
      fonts::build_system_font_index(std::vector<std::filesystem::path>{urw, liberation}));
  struct Case {
    const char* name;
    FontStyleHint hint;
    std::filesystem::path file;
  };
  // The spelling picks the collection: Times-Roman and Helvetica go to URW, TimesNewRoman and
  // Arial to Liberation, though ArialNarrow goes to URW's narrow face. A hint adds to the style in
  // the name: plain Helvetica with a bold hint gives NimbusSans-Bold.
  const std::vector<Case> cases = {
      {"Times-Roman", {}, urw / "NimbusRoman-Regular.otf"},
      {"Times-BoldItalic", {}, urw / "NimbusRoman-BoldItalic.otf"},
      {"TimesNewRoman,Bold", {}, liberation / "LiberationSerif-Bold.ttf"},
      {"Helvetica", {}, urw / "NimbusSans-Regular.otf"},
      {"Arial,BoldItalic", {}, liberation / "LiberationSans-BoldItalic.ttf"},
      {"Helvetica", {.bold = true}, urw / "NimbusSans-Bold.otf"},
      {"/ABCDEF+Arial", {.italic = true}, liberation / "LiberationSans-Italic.ttf"},
      {"ArialNarrow-Bold", {}, urw / "NimbusSansNarrow-Bold.otf"},
      {"Courier", {}, urw / "NimbusMonoPS-Regular.otf"},
      {"CourierNewPS-BoldItalicMT", {}, liberation / "LiberationMono-BoldItalic.ttf"},
      {"NimbusSanL-Regu", {}, urw / "NimbusSans-Regular.otf"},
      {"cmmi10", {}, urw / "NimbusRoman-Regular.otf"},
      {"Palatino-Italic", {}, urw / "P052-Italic.otf"},
      {"Bookman-Demi", {}, urw / "URWBookman-Demi.otf"},
      {"NewCenturySchlbk-Roman", {}, urw / "C059-Roman.otf"},
      {"AvantGarde-BookOblique", {}, urw / "URWGothic-BookOblique.otf"},
      {"ZapfChancery-MediumItalic", {}, urw / "Z003-MediumItalic.otf"},
  };
  // An unset WINDIR and an existing but empty Windows folder must give the same faces. The
  // optionals let each pass construct only the one object that sets up its case, and it lives
  // until the pass ends.
  for (const bool with_windows_folder : {false, true}) {
    std::optional<WindowsFolder> windows;
    std::optional<font_bench::ScopedEnv> no_windir;
    if (with_windows_folder) {
      windows.emplace();
    } else {
      no_windir.emplace("WINDIR", std::nullopt);
    }
    for (const Case& c : cases) {
      SCOPED_TRACE(fmt::format("{} bold {} italic {} (Windows folder: {})", c.name, c.hint.bold, c.hint.italic,
                               with_windows_folder));
      ResourceRegistry registry;
      registry.font_index = index;
      const SharedFace face = resolve_system_font(registry, c.name, c.hint);
      ASSERT_NE(face, nullptr);
      const auto bytes = base::read_file(c.file.string());
      ASSERT_TRUE(bytes.has_value());
      EXPECT_TRUE(*face->bytes() == *bytes);
      // No hint is passed here, so the style comes from the resolve call before it, which filed
      // the bytes under the name. For Helvetica with a bold hint the resource must hold the bold
      // program, so the order of the two calls matters.
      font_id_for_name(registry, c.name);
      EXPECT_EQ(registry.substitute_fonts.back().face_bytes, face->bytes());
    }
  }
}

TEST(SystemFonts, ChineseFamiliesFindTheLinuxCollections) {
  font_bench::ScopedEnv no_windir("WINDIR", std::nullopt);
  struct Case {
    const char* name;
    const char* path;
  };
  const std::vector<Case> cases = {
      {"KaiTi_GB2312", "/usr/share/fonts/truetype/arphic/ukai.ttc"},
      {"ABCDEF+SimSun", "/usr/share/fonts/truetype/arphic/uming.ttc"},
      {"宋体", "/usr/share/fonts/truetype/arphic/uming.ttc"},
      {"SimHei", "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!std::filesystem::exists(c.path)) {
      std::printf("skipped %s: %s not installed\n", c.name, c.path);
      continue;
    }
    ResourceRegistry registry;
    const SharedFace face = resolve_system_font(registry, c.name);
    ASSERT_NE(face, nullptr);
    // A TrueType collection starts with the tag "ttcf". Finding it here shows that the face keeps
    // the bytes of the whole collection, not of one font taken out of it.
    const auto file = font_bench::Buf(face->bytes()->begin(), face->bytes()->begin() + 4);
    EXPECT_EQ(file, (font_bench::Buf{'t', 't', 'c', 'f'}));
    // The search leaves a single entry, for the family as a whole.
    EXPECT_EQ(registry.system_faces.size(), 1u);
    EXPECT_EQ(registry.font_bytes_by_name.size(), 1u) << "filed under the family key";
    const std::uint64_t id = font_id_for_name(registry, c.name);
    EXPECT_EQ(registry.substitute_fonts.back().font_id, id);
    EXPECT_EQ(registry.substitute_fonts.back().face_bytes, face->bytes());
  }
  // A family missing here is searched once.
  ResourceRegistry registry;
  EXPECT_EQ(resolve_system_font(registry, "DengXian"), nullptr);
  // at() throws when the key is absent, so this checks both that the miss was recorded and that it
  // was recorded as null.
  EXPECT_EQ(registry.system_faces.at("cjk:dengxian:false"), nullptr);
}

TEST(SystemFonts, CjkClasses) {
  // The class is found whatever the slash, subset prefix, spaces or letter case. STFangsong shares
  // the letter 's' with SimSun, and a Latin name has no class at all.
  const std::vector<std::pair<const char*, std::optional<char>>> classes = {
      {"/ABCDEF+SimHei", 'h'}, {"Microsoft YaHei", 'h'}, {"DengXian", 'h'}, {"KaiTi", 'k'},
      {"STFangsong", 's'},     {"SIMSUN", 's'},          {"Arial", std::nullopt}};
  for (const auto& [name, letter] : classes) EXPECT_EQ(cjk_class_of_font(name), letter) << name;
}

TEST(SystemFonts, UnicodeFallbackFacesAreCachedByName) {
  WindowsFolder windows;
  windows.put("simsun.ttc", font_bench::font_of(6));
  ResourceRegistry registry;
  const SharedFace face = unicode_fallback_fonts(registry, "/ABCDEF+SimSun-Bold");
  ASSERT_NE(face, nullptr);
  // The fixture has 6 squares, and glyph 0 makes 7.
  EXPECT_EQ(face->glyph_count(), 7);
  // The cache key is the name without slash and subset prefix, in lower case, but with its style:
  // "/ABCDEF+SimSun-Bold" becomes "simsun-bold".
  EXPECT_EQ(registry.unicode_faces.at("simsun-bold"), face);
  EXPECT_TRUE(registry.font_bytes_by_name.empty()) << "wide-coverage faces back no resource";
  EXPECT_EQ(unicode_fallback_fonts(registry, "Arial"), nullptr);
  // The failed lookup leaves an entry as well.
  EXPECT_EQ(registry.unicode_faces.count("arial"), 1u);
}

TEST(SystemFonts, SubstituteResources) {
  ResourceRegistry registry;
  registry.fallback_font_bytes = base::share_bytes(font_bench::font_of(9));
  const auto kai = base::share_bytes(font_bench::font_of(3));
  // cjk_faces maps a class letter to a face and its bytes. Only 'k' is filled, so a name of
  // another class has to take the fallback.
  registry.cjk_faces['k'] = {owned_face_from_bytes(*kai), kai};
  // Nothing was resolved for this name beforehand, so no system bytes are filed under it and the
  // fallback font backs the resource.
  const std::uint64_t arial = font_id_for_name(registry, "Arial,Bold");
  EXPECT_EQ(font_id_for_name(registry, "Arial,Bold"), arial) << "one resource per name";
  const std::uint64_t slashed = font_id_for_name(registry, "/Arial,Bold");
  EXPECT_NE(slashed, arial) << "the name exactly as received";
  const std::uint64_t kaiti = font_id_for_name(registry, "/ABCDEF+KaiTi_GB2312");
  // Four calls make three records, in order of first request: "Arial,Bold", "/Arial,Bold" and
  // KaiTi. The indices below rely on that order, and public_res.fonts follows it too.
  ASSERT_EQ(registry.substitute_fonts.size(), 3u);
  EXPECT_EQ(registry.substitute_fonts[0].name, "Arial,Bold");
  EXPECT_EQ(registry.substitute_fonts[0].face_bytes, registry.fallback_font_bytes);
  // The record carries the name without its slash and subset prefix.
  EXPECT_EQ(registry.substitute_fonts[2].name, "KaiTi_GB2312");
  EXPECT_EQ(registry.substitute_fonts[2].face_bytes, kai) << "the caller's CJK font of the class";
  EXPECT_EQ(registry.substitute_fonts[2].font_id, kaiti);
  ASSERT_EQ(registry.public_res.fonts.size(), 3u);
  EXPECT_EQ(registry.public_res.fonts[2].font_name, "KaiTi_GB2312");
  // The font entry has no file at this point; the bytes are held only by the substitute record.
  EXPECT_FALSE(registry.public_res.fonts[2].font_file.has_value());
  EXPECT_EQ(cjk_or_fallback_face(registry, "KaiTi"), registry.cjk_faces['k'].first);
  // SimHei is of class 'h', which has no entry here, so the lookup ends at the registry's fallback
  // face.
  EXPECT_EQ(cjk_or_fallback_face(registry, "SimHei"), registry.fallback_face);
}

// The PostScript name of a face; "" for none.
std::string postscript_of(const SharedFace& face) {
  if (!face) return "";
  for (const fonts::NameRecord& r : face->face().name_records()) {
    // Name ID 6 is the PostScript name. A font may hold several such records, so one that cannot
    // be decoded is passed over for the next.
    if (r.name_id != 6) continue;
    if (auto text = fonts::decode_name_utf16(r)) return *text;
  }
  return "?";
}

TEST(SystemFonts, WhereTheWindowsFileIsMissingTheIndexGivesItsTwin) {
  const std::vector<std::filesystem::path> folders{"/usr/share/fonts/opentype/urw-base35",
                                                   "/usr/share/fonts/truetype/liberation2"};
  for (const auto& folder : folders) {
    if (!std::filesystem::is_directory(folder)) GTEST_SKIP() << folder << " is not installed";
  }
  WindowsFolder windows;
  windows.put("arial.ttf", font_bench::font_of(4));
  // One registry serves all the rows, so the caches carry over. The two Calibri rows depend on it:
  // the face found with the Sans hint must not be returned for the same name asked without a hint.
  ResourceRegistry registry;
  registry.font_index = std::make_shared<const fonts::SystemFontIndex>(fonts::build_system_font_index(folders));
  struct Case {
    const char* name;
    FontStyleHint hint;
    const char* twin;  // "-" for no face
  };
  const std::vector<Case> cases = {
      {"Helvetica-Bold", {}, "NimbusSans-Bold"},
      {"Arial-ItalicMT", {}, "LiberationSans-Italic"},
      {"Times-Roman", {.bold = true, .italic = true}, "NimbusRoman-BoldItalic"},
      {"TimesNewRomanPSMT", {}, "LiberationSerif"},
      {"CourierNewPS-BoldMT", {}, "LiberationMono-Bold"},
      {"NimbusMonL-Regu", {}, "NimbusRoman-Regular"},  // "mon", not "mono"
      {"ArialNarrow-Bold", {}, "NimbusSansNarrow-Bold"},
      {"cmmi10", {}, "NimbusRoman-Regular"},
      {"cmr10", {}, "-"},
      {"lmroman10-italic", {}, "NimbusRoman-Italic"},
      {"Palatino-Bold", {}, "P052-Bold"},
      {"Bookman-LightItalic", {}, "URWBookman-LightItalic"},
      {"Calibri", {.latin = LatinClass::Sans}, "NimbusSans-Regular"},
      {"Calibri", {}, "-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SharedFace face = resolve_system_font(registry, c.name, c.hint);
    // "-" is turned into "", which is what postscript_of gives for a null face; a face without a
    // readable name gives "?" and fails.
    EXPECT_EQ(postscript_of(face), std::string_view(c.twin) == "-" ? "" : c.twin);
  }
  // A Windows file that is there still wins.
  const SharedFace arial = resolve_system_font(registry, "Arial");
  ASSERT_NE(arial, nullptr);
  // The fixture's 4 squares and glyph 0 make 5, so this is the Windows file although the index
  // also holds Liberation Sans.
  EXPECT_EQ(arial->glyph_count(), 5u);
  // A twin is read once and backs every name it serves.
  const SharedFace bold = resolve_system_font(registry, "Helvetica,Bold");
  // Two spellings give the same pointer because the face is cached under the PostScript name of
  // the twin, not under the name asked for.
  EXPECT_EQ(bold, resolve_system_font(registry, "Helvetica-Bold"));
  ASSERT_TRUE(registry.system_faces.contains("index:NimbusSans-Bold"));
  font_id_for_name(registry, "Helvetica,Bold");
  ASSERT_FALSE(registry.substitute_fonts.empty());
  EXPECT_EQ(registry.substitute_fonts.back().face_bytes, bold->bytes());
}

TEST(SystemFonts, NameForms) {
  // Slashes and subset prefixes are removed repeatedly, not just once, and outer white space goes
  // too.
  EXPECT_EQ(font_lookup_name("//ABC+DEF+Times "), "Times");
  // U+3000, the ideographic space, is trimmed like ASCII white space.
  EXPECT_EQ(font_lookup_name("\u3000Arial\t"), "Arial");
  // A sigma standing alone after a space does not end a word, so it becomes σ; in the next line it
  // follows a letter and becomes ς.
  EXPECT_EQ(unicode_lower("ÀRIAL Σ"), "àrial σ");
  EXPECT_EQ(unicode_lower("ΑΣ"), "ας") << "full lower-casing, final sigma included";
}

}  // namespace
}  // namespace ofd::pdf2ofd::system_fonts_test
