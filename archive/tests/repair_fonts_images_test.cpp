// The font step, the image step, signature stripping and the whole repair
// over packages built here.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "archive/check/check_ofda.h"
#include "archive/check/signature_summary.h"
#include "archive/repair/convert_to_ofda.h"
#include "archive/repair/font_step.h"
#include "archive/repair/image_step.h"
#include "archive/repair/repair_driver.h"
#include "archive/repair/signature_strip.h"
#include "archive/tests/ofda_fixture.h"
#include "fonts/sfnt/sfnt_directory.h"
#include "fonts/sfnt/sfnt_face.h"
#include "fonts/tests/font_fixtures.h"
#include "fonts/tests/glyf_fixtures.h"
#include "render/image/image_decode.h"
#include "sign/tests/kit/ses_builder.h"
#include "testsupport/corpus.h"

namespace ofd::archive::repair_fonts_images_test {
namespace {

using namespace testing_support;

// The iterator pair keeps NUL bytes, which font programs contain, so the result compares byte for
// byte with part_text.
std::string text_of(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Font 7 (not embedded) draws "AAB"; `fonts` is the whole Fonts list.
PartTexts font_parts(const std::string& fonts, const std::string& base_loc = "") {
  PartTexts parts = compliant_parts();
  // With no base_loc the BaseLoc attribute is left out altogether rather than written empty. This
  // decides the paths: with "Res" a program is named from Doc_0/Res, and without it from Doc_0.
  parts["Doc_0/PublicRes.xml"] = "<ofd:Res" + kNs + (base_loc.empty() ? "" : " BaseLoc=\"" + base_loc + "\"") +
                                 "><ofd:Fonts>" + fonts + "</ofd:Fonts></ofd:Res>";
  // "AAB" repeats a letter on purpose of the counts below: the expected details say 3 characters
  // for it, so the reported number counts characters drawn, not the 2 distinct ones.
  parts["Doc_0/Pages/Page_0/Content.xml"] = page_xml(
      "<ofd:TextObject ID=\"6\" Boundary=\"10 10 50 10\" Font=\"7\" Size=\"5\">"
      "<ofd:TextCode X=\"0\" Y=\"5\">AAB</ofd:TextCode></ofd:TextObject>");
  return parts;
}

// The name carries a six-letter subset tag. Reports show it whole, while the search for a program
// also tries the name after the plus sign. With no FontFile the font counts as not embedded.
const std::string kFont7 = "<ofd:Font ID=\"7\" FontName=\"ABCDEF+宋体\"/>";

// Face index 0 is the only face of a single font program; tests of collections build their
// FontProgram themselves to name another face.
FontProgram program_of(const std::vector<std::uint8_t>& bytes) {
  return FontProgram{base::share_bytes(bytes), 0};
}

// The font step changes the package in place and appends to the two lists, so the three are kept
// together for a test to compare the report with the resulting model.
struct FontRun {
  OfdPackage pkg;
  std::vector<RepairAction> actions;
  std::vector<std::string> warnings;
};

// A new package is built from the parts on each call, so a test can change its parts and run again
// without seeing the earlier run's changes. The default options carry no fallback font.
FontRun run_fonts(const PartTexts& parts, const FontResolver& resolver, RepairOptions options = {}) {
  FontRun run{package_of(parts), {}, {}};
  embed_document_fonts(run.pkg, resolver, options, run.actions, run.warnings);
  return run;
}

// Each row switches off the source that won the row before and leaves the later ones available, so
// the four outcomes together pin the order: resolver, same-named embedded font, fallback font,
// nothing.
TEST(EmbedFonts, ProgramSourcesInOrder) {
  const auto good = fixtures::tiny_truetype(3);
  // These bytes cannot be subset. If the same-named font is the source, the result must therefore
  // be the "stored whole" detail, which tells it apart from the two sources that supply a real
  // font.
  const std::vector<std::uint8_t> junk = {'j', 'u', 'n', 'k'};
  // Its name is 宋体, while font 7 is called ABCDEF+宋体. The second row can thus succeed only if the
  // subset tag is dropped before names are compared.
  const std::string same_name =
      "<ofd:Font ID=\"3\" FontName=\"宋体\"><ofd:FontFile>font3.ttf</ofd:FontFile></ofd:Font>";
  // The resolver answers every request with the same program, whatever font is asked for. It holds
  // `good` by reference, so `good` must outlive the runs.
  const FontResolver finds = [&](const FontResource&) { return std::optional(program_of(good)); };
  // An empty optional is how a resolver says that it found nothing, which sends the step on to its
  // next source.
  const FontResolver none = [](const FontResource&) { return std::optional<FontProgram>(); };
  // The action is compared whole: id, target and detail. The warning count is 0 just for the
  // resolver's row; taking another font's bytes, substituting, or finding nothing adds one warning
  // here.
  struct Case {
    const char* what;
    bool resolver_finds;
    bool same_name_embedded;
    bool fallback;
    RepairAction action;
    std::size_t warnings;
  } cases[] = {
      {"the resolver wins over a same-named font", true, true, true,
       {"font-embedded", "#7 ABCDEF+宋体", "子集嵌入（用字 3 字符）"}, 0},
      {"a same-named embedded font (not a font: stored whole)", false, true, true,
       {"font-embedded", "#7 ABCDEF+宋体", "子集化失败，整包嵌入"}, 1},
      {"the fallback font", false, false, true,
       {"font-substituted", "#7 ABCDEF+宋体", "未找到原字体，已用回退字体替代（子集嵌入（用字 3 字符））"}, 1},
      {"nothing at all", false, false, false,
       {"font-missing", "#7 ABCDEF+宋体", "未找到字体「ABCDEF+宋体」的字节来源，请安装该字体后重试"}, 1},
  };
  for (const Case& c : cases) {
    PartTexts parts = font_parts(kFont7 + (c.same_name_embedded ? same_name : ""), "Res");
    // This replaces the fixture's own font3.ttf in every row, including those that do not declare
    // font 3. There the part lies in the package with no same-named declaration leading to it, and
    // it must not be taken.
    parts["Doc_0/Res/font3.ttf"] = text_of(junk);
    RepairOptions options;
    if (c.fallback) options.fallback_font = base::share_bytes(good);
    FontRun run = run_fonts(parts, c.resolver_finds ? finds : none, options);
    ASSERT_EQ(run.actions.size(), 1u) << c.what;
    EXPECT_EQ(run.actions[0], c.action) << c.what;
    EXPECT_EQ(run.warnings.size(), c.warnings) << c.what;
    // Font 7 stands first in the list font_parts writes, so index 0 is the font under test whether
    // or not font 3 follows it.
    const auto& font = run.pkg.documents[0].public_res->fonts[0];
    // With no program found, the declaration must stay without a FontFile, since a name there
    // would point at a part that does not exist. There is no part to look for, so the row ends
    // here.
    if (c.action.id == "font-missing") {
      EXPECT_FALSE(font.font_file.has_value()) << c.what;
      continue;
    }
    EXPECT_EQ(font.font_file, "Font_7.ttf") << c.what;  // BaseLoc "Res": no prefix
    // The junk program also gets the .ttf ending: the ending .otf is taken for a program that
    // begins with OTTO, as CffProgramStoredWholeAsOtf shows.
    EXPECT_TRUE(has_part(run.pkg.parts, "Doc_0/Res/Font_7.ttf")) << c.what;
  }
}

TEST(EmbedFonts, NamesAvoidTakenPartsAndFollowBaseLoc) {
  const auto good = fixtures::tiny_truetype(3);
  const FontResolver finds = [&](const FontResource&) { return std::optional(program_of(good)); };
  PartTexts parts = font_parts(kFont7);  // no BaseLoc: programs go to Doc_0/Res, "Res/" prefix
  FontRun plain = run_fonts(parts, finds);
  EXPECT_EQ(plain.pkg.documents[0].public_res->fonts[0].font_file, "Res/Font_7.ttf");
  // The part is in the package but no font names it. Being present is enough to make the name
  // unusable, so the next run must turn to the suffix "_a".
  parts["Doc_0/Res/Font_7.ttf"] = "taken";
  FontRun taken = run_fonts(parts, finds);
  EXPECT_EQ(taken.pkg.documents[0].public_res->fonts[0].font_file, "Res/Font_7_a.ttf");
  EXPECT_EQ(part_text(taken.pkg, "Doc_0/Res/Font_7.ttf"), "taken");
  // The package is written and read again before the check, so this passes only if the suffixed
  // name in the resource list leads to the stored part.
  EXPECT_TRUE(find_item(check_ofda(reread(taken.pkg)), "fonts-embedded")->passed);
}

TEST(EmbedFonts, FontWithoutIdAndEmptyText) {
  const auto good = fixtures::tiny_truetype(3);
  const FontResolver finds = [&](const FontResource&) { return std::optional(program_of(good)); };
  // Font 5 draws nothing; the font without ID is embedded but still reported.
  FontRun run = run_fonts(font_parts(kFont7 + "<ofd:Font ID=\"5\" FontName=\"宋体\"/>"
                                     "<ofd:Font FamilyName=\"黑体\"><ofd:FontFile>/Doc_0/Res/font3.ttf</ofd:FontFile></ofd:Font>"),
                          finds);
  // Actions follow the order of the Fonts list. The last target has no "#" number because the font
  // has no ID, and it shows the family name because there is no FontName.
  const std::vector<RepairAction> expected = {
      {"font-embedded", "#7 ABCDEF+宋体", "子集嵌入（用字 3 字符）"},
      {"font-embedded", "#5 宋体", "无可用文本，整包嵌入"},
      {"font-embed-failed", "黑体", "字型缺少资源 ID，无法嵌入"},
  };
  EXPECT_EQ(run.actions, expected);
  // Exactly one warning is expected: storing font 5 whole raises it, while the failure of the font
  // without an ID is told by its action alone.
  EXPECT_EQ(run.warnings, (std::vector<std::string>{"字型 #5 宋体 无可用文本（可能仅含字形编号），整包嵌入"}));
  EXPECT_EQ(part_text(run.pkg, "Doc_0/Res/Font_5.ttf"), text_of(good));  // the whole program
}

// A font file names no face: a program that comes from a collection is
// stored as its one face, subset or whole.
TEST(EmbedFonts, ACollectionIsStoredAsItsFace) {
  // The number given to tiny_truetype is the count of letters from A on, with glyph 0 besides: `a`
  // holds A and B in 3 glyphs, `b` holds A to C in 4. The difference shows which face was stored.
  const auto a = fixtures::tiny_truetype(2), b = fixtures::tiny_truetype(3);
  const auto ttc = fixtures::collection_of({a, b});
  // Index 1 asks for `b`. A step that lost the index would store the first face, which has no C.
  const FontResolver finds = [&](const FontResource&) {
    return std::optional(FontProgram{base::share_bytes(ttc), 1});
  };
  // Font 7 draws "AAB" (subset); font 5 draws nothing (whole face).
  FontRun run = run_fonts(font_parts(kFont7 + "<ofd:Font ID=\"5\" FontName=\"宋体\"/>"), finds);
  ASSERT_EQ(run.actions.size(), 2u);
  EXPECT_EQ(run.actions[1].detail, "无可用文本，整包嵌入");
  for (const char* path : {"Doc_0/Res/Font_7.ttf", "Doc_0/Res/Font_5.ttf"}) {
    PartBuffer stored = find_part(run.pkg.parts, path);
    ASSERT_TRUE(stored) << path;
    EXPECT_FALSE(fonts::is_collection(*stored)) << path;
    // Index 0 is right here although the source was face 1: once taken out, the face is the single
    // font of its own file.
    auto face = fonts::load_face(*stored, 0);
    ASSERT_TRUE(face.has_value()) << path;
  }
  // The whole of the second face, which alone has C.
  auto whole = fonts::load_face(*find_part(run.pkg.parts, "Doc_0/Res/Font_5.ttf"), 0);
  ASSERT_TRUE(whole.has_value());
  // Three letters and glyph 0 make 4. The first face would give 3, and a subset would not be
  // expected to keep C, as font 5 draws no text.
  EXPECT_EQ(whole->glyph_count(), 4u);
  EXPECT_TRUE(whole->glyph_for_char('C').has_value());

  // A collection whose face cannot be taken out is not stored at all.
  const std::vector<std::uint8_t> cut(ttc.begin(), ttc.begin() + 24);
  const FontResolver damaged = [&](const FontResource&) {
    return std::optional(FontProgram{base::share_bytes(cut), 1});
  };
  FontRun broken = run_fonts(font_parts("<ofd:Font ID=\"5\" FontName=\"宋体\"/>"), damaged);
  ASSERT_EQ(broken.actions.size(), 1u);
  EXPECT_EQ(broken.actions[0].id, "font-embed-failed");
  EXPECT_FALSE(broken.pkg.documents[0].public_res->fonts[0].font_file.has_value());
}

// A collection the input package already embeds is replaced by its first
// face, named as a single program; two fonts sharing it share the face.
TEST(UnpackEmbeddedCollections, StoresTheFirstFaceAsASingleProgram) {
  const auto a = fixtures::tiny_truetype(2), b = fixtures::tiny_truetype(3);
  const auto ttc = fixtures::collection_of({a, b});
  // Both declarations name one file. The step has to treat it once as a part and twice as a
  // reference.
  PartTexts parts = font_parts("<ofd:Font ID=\"7\" FontName=\"宋体\"><ofd:FontFile>simsun.ttc</ofd:FontFile></ofd:Font>"
                               "<ofd:Font ID=\"8\" FontName=\"新宋体\"><ofd:FontFile>simsun.ttc</ofd:FontFile></ofd:Font>",
                               "Res");
  parts["Doc_0/Res/simsun.ttc"] = text_of(ttc);
  // The natural new name, simsun.ttf, is occupied, so the unpacked face must move on to
  // simsun_a.ttf and leave this part alone.
  parts["Doc_0/Res/simsun.ttf"] = "taken";
  OfdPackage pkg = package_of(parts);
  std::vector<RepairAction> actions;
  std::vector<std::string> warnings;
  unpack_embedded_collections(pkg, actions, warnings);
  EXPECT_TRUE(warnings.empty());
  // One action per font that names the collection, not per collection: one part, two fonts, two
  // actions.
  ASSERT_EQ(actions.size(), 2u);
  EXPECT_EQ(actions[0].id, "font-collection-unpacked");
  const auto& fonts = pkg.documents[0].public_res->fonts;
  // The two fonts end with different spellings of the same part: the first is named from BaseLoc
  // "Res", the second by its absolute path. Both lead to Doc_0/Res/simsun_a.ttf.
  EXPECT_EQ(fonts[0].font_file, "simsun_a.ttf");
  EXPECT_EQ(fonts[1].font_file, "/Doc_0/Res/simsun_a.ttf");
  PartBuffer stored = find_part(pkg.parts, "Doc_0/Res/simsun_a.ttf");
  ASSERT_TRUE(stored);
  EXPECT_FALSE(fonts::is_collection(*stored));
  auto face = fonts::load_face(*stored, 0);
  ASSERT_TRUE(face.has_value());
  // A, B and glyph 0 make 3 glyphs; the second face of this collection would give 4.
  EXPECT_EQ(face->glyph_count(), 3u);  // the first face, whole
  // The collection goes once both fonts name the new part. Removing it after the first would leave
  // the second font without a program to point at.
  EXPECT_FALSE(find_part(pkg.parts, "Doc_0/Res/simsun.ttc"));
  EXPECT_EQ(part_text(pkg, "Doc_0/Res/simsun.ttf"), "taken");

  // A collection cut short keeps its place and is named.
  PartTexts cut = parts;
  // The cut works as in the test above: still recognisable as a collection, with no face that can
  // be taken out.
  cut["Doc_0/Res/simsun.ttc"] = text_of(ttc).substr(0, 24);
  OfdPackage damaged = package_of(cut);
  std::vector<RepairAction> failed;
  // The warning list is the one of the first call, which was found empty, so the count below
  // belongs to this call alone.
  unpack_embedded_collections(damaged, failed, warnings);
  ASSERT_EQ(failed.size(), 2u);
  EXPECT_EQ(failed[0].id, "font-embed-failed");
  // The two fonts give two failed actions, but the shared part is warned of once.
  EXPECT_EQ(warnings.size(), 1u);
  EXPECT_TRUE(find_part(damaged.parts, "Doc_0/Res/simsun.ttc"));
  // After a failure the declaration keeps its old name and the part stays, so the document refers
  // to the same bytes as before.
  EXPECT_EQ(damaged.documents[0].public_res->fonts[0].font_file, "simsun.ttc");

  // The conversion of a package that passes the other rules unpacks too,
  // and refuses a collection it cannot unpack rather than certify it.
  auto converted = convert_to_ofda(package_of(parts));
  ASSERT_TRUE(converted.has_value()) << converted.error().message;
  EXPECT_EQ(converted->documents[0].public_res->fonts[0].font_file, "simsun_a.ttf");
  EXPECT_FALSE(find_part(converted->parts, "Doc_0/Res/simsun.ttc"));
  EXPECT_TRUE(find_item(check_ofda(reread(*converted)), "fonts-embedded")->passed);
  auto refused = convert_to_ofda(package_of(cut));
  ASSERT_FALSE(refused.has_value());
  // The error names font 7, the first of the two that share the damaged part. Unlike the unpack
  // step, which reports the failure and leaves the package as it was, the conversion returns no
  // package at all.
  EXPECT_EQ(display_ofd_error(refused.error()),
            "非法的 OFD 包结构: 字型 #7 宋体 嵌入的是字体集合，无法取出单一字型，已保留原状，未转为 OFD/A");
}

TEST(EmbedFonts, GlyphIdsCoverTextAndAreRenumbered) {
  const auto good = fixtures::tiny_truetype(4);  // A..D are glyphs 1..4
  const FontResolver finds = [&](const FontResource&) { return std::optional(program_of(good)); };
  PartTexts parts = font_parts(kFont7);
  // Glyph 3 (C) by id only, glyph 4 (D) through a CGTransform of the text
  // "x" (not in the font), and an id beyond 16 bits that is ignored.
  parts["Doc_0/Pages/Page_0/Content.xml"] = page_xml(
      "<ofd:TextObject ID=\"6\" Boundary=\"10 10 50 10\" Font=\"7\" Size=\"5\">"
      "<ofd:TextCode X=\"0\" Y=\"5\" Glyphs=\"3 70000\"></ofd:TextCode>"
      "<ofd:CGTransform CodePosition=\"0\" CodeCount=\"1\" GlyphCount=\"1\"><ofd:Glyphs>4</ofd:Glyphs></ofd:CGTransform>"
      "<ofd:TextCode X=\"0\" Y=\"9\">x</ofd:TextCode></ofd:TextObject>");
  FontRun run = run_fonts(parts, finds);
  ASSERT_EQ(run.actions.size(), 1u);
  // The D reached through the CGTransform is not in this count, though the subset has to contain
  // its glyph.
  EXPECT_EQ(run.actions[0].detail, "子集嵌入（用字 2 字符）");  // "C" from the ids, then "x"
  const OfdPackage back = reread(run.pkg);
  auto face = fonts::load_face(*find_part(back.parts, "Doc_0/Res/Font_7.ttf"), 0);
  ASSERT_TRUE(face.has_value());
  // The text object is read from the written and reparsed package, so the new glyph ids must have
  // reached the page's XML and not just the model.
  const auto& text = std::get<TextObject>(back.documents[0].root.pages[0].layers[0].blocks[0].objects[0]);
  ASSERT_EQ(text.text_codes.size(), 2u);
  // Every glyph id now names the glyph of the same character in the subset.
  EXPECT_EQ(text.text_codes[0].glyphs->at(0), face->glyph_for_char('C').value());
  // 70000 is above 65535, the highest glyph id a font can have. It is left as it stands, while its
  // neighbour in the same list is renumbered.
  EXPECT_EQ(text.text_codes[0].glyphs->at(1), 70000u);
  // The text never contains D, yet the subset must map the character, or value() would throw here.
  // The id is compared through that map, so the test does not depend on how the subset orders its
  // glyphs.
  EXPECT_EQ(text.text_codes[1].transforms.at(0).glyphs.at(0), face->glyph_for_char('D').value());
  // The source has 5 glyphs, A to D and glyph 0. Fewer than that shows that a subset was stored,
  // which must hold at least those for C and D.
  EXPECT_LT(face->glyph_count(), 5u);
}

TEST(EmbedFonts, CffProgramStoredWholeAsOtf) {
  // OTTO is the signature of an OpenType font with CFF outlines. The zeros after it give no
  // tables, so subsetting fails and the signature alone decides the ending .otf.
  const std::vector<std::uint8_t> cff = {'O', 'T', 'T', 'O', 0, 0, 0, 0};
  const FontResolver finds = [&](const FontResource&) { return std::optional(program_of(cff)); };
  FontRun run = run_fonts(font_parts(kFont7), finds);
  ASSERT_EQ(run.actions.size(), 1u);
  EXPECT_EQ(run.actions[0].detail, "子集化失败，整包嵌入");
  ASSERT_EQ(run.warnings.size(), 1u);
  // Only the start of the warning is compared; what follows the bracket is the reason given by the
  // font code.
  EXPECT_TRUE(run.warnings[0].starts_with("字型 #7 ABCDEF+宋体 子集化失败（字体")) << run.warnings[0];
  EXPECT_EQ(run.pkg.documents[0].public_res->fonts[0].font_file, "Res/Font_7.otf");
  EXPECT_EQ(part_text(run.pkg, "Doc_0/Res/Font_7.otf"), text_of(cff));
}

TEST(EmbedFonts, LookupNames) {
  const FontResource font{.family_name = " 宋体 ", .font_name = "ABCDEF+SimSun"};
  const auto names = font_lookup_names(font);
  // A lower bound, because further forms such as the lower-case one may follow. The first three
  // positions are fixed: the font name as written, the name without its subset tag, then the
  // family name.
  ASSERT_GE(names.size(), 3u);
  EXPECT_EQ(names[0], "ABCDEF+SimSun");
  EXPECT_EQ(names[1], "SimSun");
  EXPECT_EQ(names[2], "宋体");  // trimmed
  EXPECT_NE(std::find(names.begin(), names.end(), "simsun"), names.end());
  // A font without names gives no lookup names at all, not an empty one that a resolver would have
  // to handle.
  EXPECT_TRUE(font_lookup_names(FontResource{}).empty());
}

// A 1x1 GIF (the smallest well-formed one).
const std::string kGif("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00\x21\xf9\x04\x00\x00\x00\x00\x00"
                       "\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00\x3b", 43);

PartTexts image_parts(const std::string& medias) {
  PartTexts parts = compliant_parts();
  // The resource list has no BaseLoc, so media files are named from Doc_0: "Res/a.gif" is the part
  // Doc_0/Res/a.gif.
  parts["Doc_0/DocumentRes.xml"] = "<ofd:Res" + kNs + "><ofd:MultiMedias>" + medias + "</ofd:MultiMedias></ofd:Res>";
  return parts;
}
// The attributes are pasted in as they are, so the caller writes the quotes. Tests also use it for
// audio and video declarations.
std::string image_decl(const std::string& attrs, const std::string& file) {
  return "<ofd:MultiMedia " + attrs + "><ofd:MediaFile>" + file + "</ofd:MediaFile></ofd:MultiMedia>";
}

TEST(RepairImages, TranscodeFillAndRemove) {
  // The six declarations take different ways: transcoded, format filled in, blank format,
  // undecodable, file missing, and a Video that shares the GIF of image 5. The Video's "gif" must
  // not be judged as an image format.
  PartTexts parts = image_parts(image_decl("ID=\"5\" Type=\"Image\" Format=\"GIF\"", "Res/a.gif") +
                                image_decl("ID=\"6\" Type=\"Image\"", "Res/b.png") +
                                image_decl("ID=\"8\" Type=\"Image\" Format=\" \"", "Res/c.png") +
                                image_decl("ID=\"9\" Type=\"Image\" Format=\"tga\"", "Res/d.tga") +
                                image_decl("ID=\"10\" Type=\"Image\"", "Res/gone.png") +
                                image_decl("ID=\"11\" Type=\"Video\" Format=\"gif\"", "Res/a.gif"));
  parts["Doc_0/Res/a.gif"] = kGif;
  parts["Doc_0/Res/b.png"] = kPngBytes;
  parts["Doc_0/Res/c.png"] = kPngBytes;
  parts["Doc_0/Res/d.tga"] = "not decodable";
  OfdPackage pkg = package_of(parts);
  std::vector<RepairAction> actions;
  repair_images(pkg, actions);
  // Neither #8, whose Format is a single space, nor the Video #11 gives an action. The format in a
  // message is in lower case: "GIF" is reported as gif.
  const std::vector<RepairAction> expected = {
      {"image-transcoded", "#5", "图像格式 gif 不在 GB/T 42133 白名单，已转码为 PNG"},
      {"image-format-filled", "#6", "无 @Format 声明，按魔数/扩展名判定为 png（在白名单内），已补写声明（未转码）"},
      {"image-transcode-failed", "#9", "图像格式 tga 无法解码转码，已保留原状"},
      {"image-missing", "#10 /Doc_0/Res/gone.png", "图像文件不在包内（悬空引用），已移除声明"},
  };
  EXPECT_EQ(actions, expected);
  const auto& medias = pkg.documents[0].document_res->multimedias;
  // Six declarations less the missing one. Entries before it keep their places: index 3 is still
  // #9, and the Video moves from 5 to 4.
  ASSERT_EQ(medias.size(), 5u);  // #10 removed
  EXPECT_EQ(medias[0].media_file, "Res/Image_5.png");
  EXPECT_EQ(medias[0].format, "png");
  EXPECT_EQ(medias[1].format, "png");
  // An image that cannot be decoded keeps its declared format; changing it to png would
  // misdescribe the unchanged bytes.
  EXPECT_EQ(medias[3].format, "tga");
  // Decoding the new part shows that the bytes really are a picture of the GIF's size, not just a
  // renamed copy of the declaration.
  auto png = render::decode_raster_image(*find_part(pkg.parts, "Doc_0/Res/Image_5.png"));
  ASSERT_TRUE(png.has_value());
  EXPECT_EQ(png->width, 1u);
  // The GIF part is still named by the Video declaration, so it stays.
  EXPECT_TRUE(has_part(pkg.parts, "Doc_0/Res/a.gif"));
}

TEST(RepairImages, OldFileGoesWhenUnsharedAndNamesStayUnique) {
  // Two declarations without ID: each transcoded image gets a file of its own.
  PartTexts parts = image_parts(image_decl("Type=\"Image\" Format=\"gif\"", "Res/a.gif") +
                                image_decl("Type=\"Image\" Format=\"gif\"", "Res/b.gif"));
  parts["Doc_0/Res/a.gif"] = kGif;
  parts["Doc_0/Res/b.gif"] = kGif;
  OfdPackage pkg = package_of(parts);
  std::vector<RepairAction> actions;
  repair_images(pkg, actions);
  const auto& medias = pkg.documents[0].document_res->multimedias;
  // A declaration without ID counts as number 0 in the file name. Two of them meet at Image_0.png,
  // and the second takes the suffix "_a" instead of writing over the first.
  EXPECT_EQ(medias[0].media_file, "Res/Image_0.png");
  EXPECT_EQ(medias[1].media_file, "Res/Image_0_a.png");
  // Each GIF was named by one declaration, which now names the PNG, so nothing refers to the old
  // part and it goes.
  EXPECT_FALSE(has_part(pkg.parts, "Doc_0/Res/a.gif"));
  EXPECT_FALSE(has_part(pkg.parts, "Doc_0/Res/b.gif"));
  EXPECT_TRUE(find_item(check_ofda(reread(pkg)), "image-format-whitelist")->passed);
}

// The names a step gives the parts it adds go on past "_z" when all of
// "_a" to "_z" are taken, and no taken part is written over.
TEST(RepairSteps, NewPartNamesGoOnPastTheLetters) {
  std::string letters;
  for (char c = 'a'; c <= 'z'; ++c) letters += c;
  struct Case {
    const char* what;
    const char* taken;  // the name pattern of the parts already there, {} the suffix
    const char* expected;
  } cases[] = {
      {"a font program the font step embeds", "Doc_0/Res/Font_7{}.ttf", "Doc_0/Res/Font_7_aa.ttf"},
      {"an image the image step transcodes", "Doc_0/Res/Image_5{}.png", "Doc_0/Res/Image_5_aa.png"},
  };
  for (const Case& c : cases) {
    // The description also selects the branch: a row whose text contains "font" runs the font
    // step, the other the image step. Rewording `what` can therefore change what a row tests.
    const bool font = std::string_view(c.what).find("font") != std::string_view::npos;
    PartTexts parts = font ? font_parts(kFont7)
                           : image_parts(image_decl("ID=\"5\" Type=\"Image\" Format=\"GIF\"", "Res/a.gif"));
    if (!font) parts["Doc_0/Res/a.gif"] = kGif;
    const std::string pattern = c.taken;
    auto with_suffix = [&](const std::string& suffix) {
      return pattern.substr(0, pattern.find("{}")) + suffix + pattern.substr(pattern.find("{}") + 2);
    };
    // The plain name and the 26 letter suffixes occupy 27 names. After "_z" the suffixes go on
    // with two letters, so the first free one is "_aa".
    std::vector<std::string> taken = {with_suffix("")};
    for (char letter : letters) taken.push_back(with_suffix(std::string("_") + letter));
    // Every occupied part holds its own path as content, so a part written over, or swapped with
    // another, is noticed below.
    for (const std::string& path : taken) parts[path] = "taken " + path;
    OfdPackage pkg = package_of(parts);
    std::vector<RepairAction> actions;
    if (font) {
      const auto good = fixtures::tiny_truetype(3);
      std::vector<std::string> warnings;
      // The empty braces are default options without a fallback font; the resolver supplies the
      // program.
      embed_document_fonts(pkg, [&](const FontResource&) { return std::optional(program_of(good)); }, {}, actions,
                           warnings);
    } else {
      repair_images(pkg, actions);
    }
    for (const std::string& path : taken) EXPECT_EQ(part_text(pkg, path), "taken " + path) << c.what;
    EXPECT_TRUE(has_part(pkg.parts, c.expected)) << c.what;
    // A missing name becomes an empty string, which fails the comparison below with a readable
    // message.
    const std::string named = font ? pkg.documents[0].public_res->fonts[0].font_file.value_or("")
                                   : pkg.documents[0].document_res->multimedias[0].media_file.value_or("");
    // Neither resource list here has a BaseLoc, so putting "Doc_0/" in front of the declared name
    // gives the part's path.
    EXPECT_EQ("Doc_0/" + named, c.expected) << c.what;
  }
}

TEST(RepairImages, Jbig2WithAForeignFormatIsDecodedAsJbig2) {
  // This has to come before the next line, which dereferences corpus_dir().
  OFD_REQUIRE_CORPUS();
  std::ifstream in(*testsupport::corpus_dir() / "jbig2/bitmap-composite-and-xnor__5_0_R.jb2", std::ios::binary);
  if (!in) GTEST_SKIP() << "JBIG2 sample missing";
  // The extra parentheses around the first argument are needed: without them the line would
  // declare a function instead of a string.
  const std::string jbig2((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The same bytes are declared twice, once under the foreign name "jbig" and once as "JBIG2".
  // Decoding the first must go by the content, as its declared name does not fit.
  PartTexts parts = image_parts(image_decl("ID=\"5\" Type=\"Image\" Format=\"jbig\"", "Res/a.jb") +
                                image_decl("ID=\"6\" Type=\"Image\" Format=\"JBIG2\"", "Res/b.jb2"));
  parts["Doc_0/Res/a.jb"] = jbig2;
  parts["Doc_0/Res/b.jb2"] = jbig2;
  OfdPackage pkg = package_of(parts);
  std::vector<RepairAction> actions;
  repair_images(pkg, actions);
  // One action means that #6 was left alone: "JBIG2" is accepted as it is, also in capitals.
  ASSERT_EQ(actions.size(), 1u);
  EXPECT_EQ(actions[0].id, "image-transcoded");
  auto png = render::decode_raster_image(*find_part(pkg.parts, "Doc_0/Res/Image_5.png"));
  ASSERT_TRUE(png.has_value());
  EXPECT_EQ(png->width, 399u);
  EXPECT_EQ(png->height, 400u);
}

// A seal signature value whose picture is `type`; its signature is not
// valid, which stripping does not look at.
std::string ses_value(const std::string& type, const std::string& data) {
  const sign::Bytes ses = sign::kit::ses_with_picture(type, data);
  return std::string(ses.begin(), ses.end());
}

PartTexts signed_parts() {
  PartTexts parts = compliant_parts();
  parts["OFD.xml"] = ofd_xml("OFD", "", "<ofd:Signatures>Doc_0/Signs/Signatures.xml</ofd:Signatures>");
  // The page IDs 1 and 4 are what the stamps' PageRef values below refer to, so the stamps of one
  // signature fall on two pages.
  parts["Doc_0/Document.xml"] = document_xml("", "<ofd:Page ID=\"1\" BaseLoc=\"Pages/Page_0/Content.xml\"/>"
                                                 "<ofd:Page ID=\"4\" BaseLoc=\"Pages/Page_1/Content.xml\"/>");
  parts["Doc_0/Pages/Page_1/Content.xml"] = page_xml(kImageObject);
  // This removes MaxUnitID, 33 characters long, to make stripping choose new IDs without it. If
  // document_xml no longer wrote exactly this text, find would return npos and replace would throw
  // std::out_of_range.
  parts["Doc_0/Document.xml"].replace(parts["Doc_0/Document.xml"].find("<ofd:MaxUnitID>20</ofd:MaxUnitID>"), 33, "");
  // Three entries for three cases: a signature with a PNG seal, one without ID whose description
  // file is not in the package, and one whose seal picture is of type ofd and cannot become a page
  // image.
  parts["Doc_0/Signs/Signatures.xml"] = "<ofd:Signatures" + kNs +
      "><ofd:Signature ID=\"1\" BaseLoc=\"Sign_0/Signature.xml\"/>"
      "<ofd:Signature BaseLoc=\"Sign_1/Signature.xml\"/>"
      "<ofd:Signature ID=\"3\" Signer=\"s\" BaseLoc=\"Sign_2/Signature.xml\"/></ofd:Signatures>";
  const std::string info = "<ofd:Signature" + kNs + "><ofd:SignedInfo>";
  // Stamps a and b lie on different pages and can be kept. Stamp c has no Boundary, so there is no
  // place to draw it.
  parts["Doc_0/Signs/Sign_0/Signature.xml"] = info +
      "<ofd:StampAnnot ID=\"a\" PageRef=\"1\" Boundary=\"1 2 30 30\"/>"
      "<ofd:StampAnnot ID=\"b\" PageRef=\"4\" Boundary=\"5 5 30 30\"/>"
      "<ofd:StampAnnot ID=\"c\" PageRef=\"4\"/></ofd:SignedInfo>"
      "<ofd:SignedValue>SignedValue.dat</ofd:SignedValue></ofd:Signature>";
  parts["Doc_0/Signs/Sign_0/SignedValue.dat"] = ses_value("png", kPngBytes);
  parts["Doc_0/Signs/Sign_2/Signature.xml"] = info +
      "<ofd:StampAnnot ID=\"d\" PageRef=\"1\" Boundary=\"1 2 30 30\"/></ofd:SignedInfo>"
      "<ofd:SignedValue>SignedValue.dat</ofd:SignedValue></ofd:Signature>";
  parts["Doc_0/Signs/Sign_2/SignedValue.dat"] = ses_value("ofd", "vector");
  // A part with a similar name outside the Signs folder, to which OFD.xml does not refer.
  // Stripping must go by the reference and its folder, not by a loose match on the name.
  parts["Doc_0/signatures.xml"] = "kept";
  return parts;
}

TEST(StripSignatures, PngStampsBecomeImages) {
  OfdPackage pkg = package_of(signed_parts());
  std::vector<RepairAction> actions;
  std::vector<std::string> warnings;
  strip_signatures(pkg, actions, warnings);
  // The order is part of the expectation: for each signature its lost stamps and then its removal,
  // and the preserved pictures only after all signatures. A missing signer is shown as 未署名 and a
  // missing ID as "#?".
  const std::vector<RepairAction> expected = {
      {"stamp-visual-lost", "#1 未署名", "StampAnnot 无 Boundary（无放置区域），视觉丢失"},
      {"signature-stripped", "#1 未署名", "已移除签名与验证结构（验签将不再可用；归档真实性以四性检测固化信息为准）"},
      {"signature-stripped", "#? 未署名", "已移除签名引用与验证结构（签名描述文件不可读，无外观可保留）"},
      {"stamp-visual-lost", "#3 s", "印章为矢量格式（ofd），视觉丢失；如需保留请在剥离前导出页面图像"},
      {"signature-stripped", "#3 s", "已移除签名与验证结构（验签将不再可用；归档真实性以四性检测固化信息为准）"},
      {"stamp-visual-preserved", "Seal_1001.png", "签名「#1 未署名」的印章外观已转为页面图像（剥离前视觉保真）"},
      {"stamp-visual-preserved", "Seal_1003.png", "签名「#1 未署名」的印章外观已转为页面图像（剥离前视觉保真）"},
  };
  EXPECT_EQ(actions, expected);
  EXPECT_EQ(warnings.size(), 2u);
  // The loop covers parts that no longer have a reference, such as the SignedValue.dat files,
  // which a check of the model alone would miss.
  for (const auto& [path, bytes] : pkg.parts) {
    EXPECT_FALSE(path.starts_with("Doc_0/Signs/")) << path;
    EXPECT_FALSE(path.ends_with("/Signatures.xml")) << path;
  }
  EXPECT_TRUE(has_part(pkg.parts, "Doc_0/signatures.xml"));
  EXPECT_FALSE(pkg.bodies[0].signatures.has_value());
  // Each preserved stamp uses two IDs, one for the picture resource and one for the image object:
  // 1001 and 1002 for stamp a, 1003 and 1004 for stamp b. The maximum must end at the last one
  // used.
  EXPECT_EQ(pkg.documents[0].root.common_data->max_unit_id, 1004u);  // had none: IDs from 1001

  const OfdPackage back = reread(pkg);
  // The document resources have BaseLoc "Res": the picture lies in that
  // folder and the MediaFile names it from there.
  EXPECT_EQ(part_text(back, "Doc_0/Res/Seal_1001.png"), kPngBytes);
  EXPECT_EQ(back.documents[0].document_res->multimedias.back().media_file, "Seal_1003.png");
  const auto& pages = back.documents[0].root.pages;
  // Collects the IDs in drawing order through layers, blocks and objects, looking at the top-level
  // objects of each block. An image without ID shows up as 0 and so still fails the comparison.
  const auto image_ids = [](const OfdPage& page) {
    std::vector<std::uint64_t> ids;
    for (const Layer& layer : page.layers) {
      for (const PageBlock& block : layer.blocks) {
        for (const PageObject& object : block.objects) {
          if (const auto* image = std::get_if<ImageObject>(&object)) ids.push_back(image->props.id.value_or(0));
        }
      }
    }
    return ids;
  };
  // 7 is the image the page already had. The seal comes after it and is therefore drawn on top, as
  // a stamp should be.
  EXPECT_EQ(image_ids(pages[0]), (std::vector<std::uint64_t>{7, 1002}));
  EXPECT_EQ(image_ids(pages[1]), (std::vector<std::uint64_t>{7, 1004}));
  // Read back from the written page, the seal's image is placed by the CTM
  // of its unit square onto the stamp's box, the form every reader draws.
  const auto* seal = std::get_if<ImageObject>(&pages[1].layers.back().blocks.back().objects.back());
  ASSERT_NE(seal, nullptr);
  EXPECT_EQ(seal->props.boundary, (StBox{5, 5, 30, 30}));
  // The matrix scales the unit square by 30 both ways without moving it, because it works inside
  // the object's boundary. The corner (1,1) goes to (30,30), which on the page is (35,35) for a
  // box at (5,5).
  EXPECT_EQ(seal->props.ctm, (CtMatrix{30, 0, 0, 30, 0, 0}));
  // A package without signatures passes this rule; there is nothing left that could fail to
  // verify.
  EXPECT_TRUE(find_item(check_ofda(back), "signature-valid")->passed);
}

TEST(StripSignatures, EntryWithoutBaseLocReadAsVerificationReadsIt) {
  PartTexts parts = compliant_parts();
  parts["OFD.xml"] = ofd_xml("OFD", "", "<ofd:Signatures>Doc_0/Signs/Signatures.xml</ofd:Signatures>");
  // The entry describes itself; its value lies under Signs/Sign_0/.
  parts["Doc_0/Signs/Signatures.xml"] = "<ofd:Signatures" + kNs +
      "><ofd:Signature ID=\"7\" Signer=\"张三\"><ofd:SignedInfo><ofd:StampAnnot ID=\"a\" PageRef=\"1\" "
      "Boundary=\"1 2 30 30\"/></ofd:SignedInfo></ofd:Signature></ofd:Signatures>";
  // The data merely begins like a JPEG and could not be decoded, so the seal must be copied as it
  // is. The type "JPEG" becomes the ending .jpg. In the literal, the hyphen also ends the last hex
  // escape.
  parts["Doc_0/Signs/Sign_0/SignedValue.dat"] = ses_value("JPEG", "\xff\xd8\xff-jpeg");
  OfdPackage pkg = package_of(parts);
  std::vector<RepairAction> actions;
  std::vector<std::string> warnings;
  strip_signatures(pkg, actions, warnings);
  ASSERT_EQ(actions.size(), 2u);
  EXPECT_EQ(actions[0].target, "#7 张三");
  EXPECT_EQ(actions[1], (RepairAction{"stamp-visual-preserved", "Seal_21.jpg",
                                      "签名「#7 张三」的印章外观已转为页面图像（剥离前视觉保真）"}));
  EXPECT_EQ(part_text(pkg, "Doc_0/Res/Seal_21.jpg"), "\xff\xd8\xff-jpeg");  // MaxUnitID 20 + 1
  // The picture resource takes 21 and the image object 22.
  EXPECT_EQ(pkg.documents[0].root.common_data->max_unit_id, 22u);
  EXPECT_TRUE(warnings.empty());
}

TEST(RepairOfda, SignedPackageRefusedOrStripped) {
  const FontResolver none = [](const FontResource&) { return std::optional<FontProgram>(); };
  // Without strip_signature a signed package is refused before anything is repaired. The message
  // counts all three entries as signatures, also the one whose description file is absent.
  auto refused = repair_ofda(package_of(signed_parts()), none, RepairOptions{});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(display_ofd_error(refused.error()),
            "非法的 OFD 包结构: 文档含 3 个签名（其中 3 个已无效），修复会进一步破坏签名取证信息。如确需继续，请勾选「强制修复已签名件」以剥离签名后修复");
  auto stripped = repair_ofda(package_of(signed_parts()), none, RepairOptions{.strip_signature = true});
  ASSERT_TRUE(stripped.has_value()) << stripped.error().message;
  // The `before` report describes the package as it came in, so it still lists the signatures that
  // the repair then removed.
  EXPECT_EQ(stripped->before.signatures.size(), 3u);
  EXPECT_TRUE(find_item(stripped->after, "signature-valid")->passed);
  // Signature stripping comes first among the steps, so its first action opens the list.
  EXPECT_EQ(stripped->actions.front().id, "stamp-visual-lost");
}

// OFD.xml names a signature list the package lacks; the signature folder
// still holds what was left of it.
TEST(RepairOfda, DanglingSignatureListIsSignedAndGoesOnlyWhenStripped) {
  const FontResolver none = [](const FontResource&) { return std::optional<FontProgram>(); };
  PartTexts parts = compliant_parts();
  parts["OFD.xml"] = ofd_xml("OFD", "", "<ofd:Signatures>Doc_0/Signs/Signatures.xml</ofd:Signatures>");
  parts["Doc_0/Signs/Sign_0/SignedValue.dat"] = "left over";
  // The reference in OFD.xml is enough to make the package signed, even though no list can be read
  // from it.
  EXPECT_TRUE(is_signed_package(package_of(parts)));

  auto refused = repair_ofda(package_of(parts), none, RepairOptions{});
  ASSERT_FALSE(refused.has_value());
  // A list that cannot be read counts as one signature, and that one as invalid.
  EXPECT_EQ(display_ofd_error(refused.error()),
            "非法的 OFD 包结构: 文档含 1 个签名（其中 1 个已无效），修复会进一步破坏签名取证信息。如确需继续，请勾选「强制修复已签名件」以剥离签名后修复");
  // The conversion has no option to strip, so it refuses this package too instead of dropping the
  // reference silently.
  auto converted = convert_to_ofda(package_of(parts));
  ASSERT_FALSE(converted.has_value());
  EXPECT_TRUE(display_ofd_error(converted.error()).starts_with("非法的 OFD 包结构: 文档含签名"));

  auto stripped = repair_ofda(package_of(parts), none, RepairOptions{.strip_signature = true});
  ASSERT_TRUE(stripped.has_value());
  EXPECT_FALSE(find_item(stripped->before, "signature-valid")->passed);
  EXPECT_EQ(stripped->actions.front(),
            (RepairAction{"signature-stripped", "/Doc_0/Signs/Signatures.xml",
                          "OFD.xml 引用的签名列表不在包内或不可读（悬空引用），引用与残留签名文件已移除"}));
  // Checked on the written and reread package: the reference must be gone from OFD.xml and the
  // leftover value from the archive.
  const OfdPackage back = reread(stripped->package);
  EXPECT_FALSE(back.bodies[0].signatures);
  EXPECT_FALSE(back.parts.contains("Doc_0/Signs/Sign_0/SignedValue.dat"));
  EXPECT_TRUE(find_item(stripped->after, "signature-valid")->passed);
}

TEST(RepairOfda, RefusalsComeFirst) {
  const FontResolver none = [](const FontResource&) { return std::optional<FontProgram>(); };
  PartTexts parts = signed_parts();
  // The package is now both signed and encrypted. The error must be the one about encryption,
  // which shows that this is tested before the signatures. The part's mere presence decides, as
  // "x" is no valid content.
  parts["Doc_0/Encryption.xml"] = "x";
  auto enc = repair_ofda(package_of(parts), none, RepairOptions{});
  ASSERT_FALSE(enc.has_value());
  EXPECT_EQ(display_ofd_error(enc.error()), "非法的 OFD 包结构: 加密文档不支持修复：请先解密（修复会丢弃密文内容致数据丢失）");
  parts = compliant_parts();
  // A reference into the map, so the insert below changes the part itself. It is taken after
  // `parts` has been assigned anew.
  std::string& ofd = parts["OFD.xml"];
  const std::string body = "<ofd:DocBody><ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot></ofd:DocBody>";
  // Two more bodies beside the fixture's own make the 3 that the message reports.
  ofd.insert(ofd.find("</ofd:OFD>"), body + body);
  auto multi = repair_ofda(package_of(parts), none, RepairOptions{});
  ASSERT_FALSE(multi.has_value());
  EXPECT_EQ(display_ofd_error(multi.error()),
            "非法的 OFD 包结构: 多文档 OFD（3 个 DocBody）不支持无损修复：OFD/A 要求单文档，请先合并为单文档后重试");
}

TEST(RepairOfda, ManyDefectsRepairedToCompliance) {
  PartTexts parts = compliant_parts();
  parts["OFD.xml"] = ofd_xml("OFD", "");
  // Both templates have ID 9. The one with a BaseLoc points at a part that does not exist and is
  // reported; the one without a BaseLoc disappears with no action of its own, so the list ends
  // empty after a single template action.
  parts["Doc_0/Document.xml"] = document_xml(
      "<ofd:Templates><ofd:Template ID=\"9\" BaseLoc=\"Tpls/gone.xml\"/><ofd:Template ID=\"9\"/></ofd:Templates>"
      "<ofd:Annotations>Annots/Annotations.xml</ofd:Annotations>"
      "<ofd:Permissions><ofd:Print Printable=\"true\"/></ofd:Permissions>");
  parts["Doc_0/Annots/Annotations.xml"] = "<ofd:Annotations" + kNs +
      "><ofd:Annot ID=\"4\" Type=\"Link\" File=\"Page_0/gone.xml\"/></ofd:Annotations>";
  parts["Doc_0/PublicRes.xml"] = public_res(kFont7);
  // The two audio entries share s.mp3. Removing #8 takes the part away, so by the time #12 is
  // removed the file is gone and its detail says so.
  parts["Doc_0/DocumentRes.xml"] = document_res(
      image_decl("ID=\"5\" Type=\"Image\" Format=\"gif\"", "a.gif") +
      image_decl("ID=\"8\" Type=\"Audio\"", "s.mp3") + image_decl("ID=\"12\" Type=\"Audio\"", "s.mp3"));
  parts["Doc_0/Res/a.gif"] = kGif;
  parts["Doc_0/Res/s.mp3"] = "sound";
  parts["Doc_0/Pages/Page_0/Content.xml"] = page_xml(
      "<ofd:TextObject ID=\"6\" Boundary=\"10 10 50 10\" Font=\"7\" Size=\"5\"><ofd:TextCode X=\"0\" Y=\"5\">AB"
      "</ofd:TextCode></ofd:TextObject>"
      // Not the shared image object: its ID 7 is font 7's here.
      "<ofd:ImageObject ID=\"11\" Boundary=\"10 30 20 20\" ResourceID=\"5\"/>");
  const auto good = fixtures::tiny_truetype(3);
  const FontResolver finds = [&](const FontResource&) { return std::optional(program_of(good)); };
  auto outcome = repair_ofda(package_of(parts), finds,
                             RepairOptions{.embed_fonts = true, .fix_images = true, .record_repair_info = true});
  ASSERT_TRUE(outcome.has_value()) << outcome.error().message;
  EXPECT_FALSE(report_is_compliant(outcome->before));
  // All rules are checked, not just those broken above, so a step that repaired one defect by
  // causing another would show here with its rule and detail.
  for (const CheckItem& item : outcome->after.items) EXPECT_TRUE(item.passed) << item.rule << ": " << item.detail;
  std::vector<std::string> ids;
  for (const RepairAction& a : outcome->actions) ids.push_back(a.id);
  // The list pins the order of the steps: structure, references and media, then metadata, then
  // fonts, and images last.
  EXPECT_EQ(ids, (std::vector<std::string>{"doctype-set", "permissions-removed", "dangling-ref-removed",
                                           "dangling-ref-removed", "media-removed-with-digest",
                                           "media-removed-with-digest", "metadata-docid-generated",
                                           "font-embedded", "image-transcoded"}));
  EXPECT_EQ(outcome->actions[2].target, "模板 #9 /Doc_0/Tpls/gone.xml");
  EXPECT_EQ(outcome->actions[3].target, "注释外观 #0 Page_0/gone.xml");
  EXPECT_EQ(outcome->actions[5].detail, "音视频资源声明已移除（媒体文件本就缺失）");
  EXPECT_TRUE(outcome->package.documents[0].root.templates.empty());
  EXPECT_FALSE(has_part(outcome->package.parts, "Doc_0/Res/s.mp3"));
  // The marks are in the outcome's model but not in what `after` checked.
  const auto& custom = outcome->package.bodies[0].doc_info->custom_datas;
  ASSERT_EQ(custom.size(), 3u);
  // The first 20 characters are exactly "actions=9 warnings=0", and 9 is the length of the list of
  // ids above. What follows in the value is not compared.
  EXPECT_EQ(custom[2].second.substr(0, 20), "actions=9 warnings=0");

  // The same defects with default options. The repair still succeeds and returns a package, but
  // the font stays unembedded, so a returned outcome does not by itself mean compliance; `after`
  // has to be read.
  auto off = repair_ofda(package_of(parts), finds, RepairOptions{});
  ASSERT_TRUE(off.has_value());
  EXPECT_FALSE(find_item(off->after, "fonts-embedded")->passed);
  EXPECT_FALSE(off->package.bodies[0].doc_info->custom_datas.size() == 3);
}

}  // namespace
}  // namespace ofd::archive::repair_fonts_images_test
