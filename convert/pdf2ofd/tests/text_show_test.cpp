// Text showing: strings of a font made here (DejaVu Sans as its program)
// through the content loop, as text objects, outlines, the invisible text
// layer and text clips, on pages of every rotation.
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "base/read_file.h"
#include "convert/pdf2ofd/fonts/type1_to_cff.h"
#include "convert/pdf2ofd/fonts/unicode_recovery.h"
#include "convert/pdf2ofd/page/interpret/page_box.h"
#include "convert/pdf2ofd/page/state/clip.h"
#include "convert/pdf2ofd/page/state/content_loop.h"
#include "convert/pdf2ofd/page/state/page_geometry.h"
#include "convert/pdf2ofd/tests/pdf2ofd_fixtures.h"
#include "fonts/cff/cff_wrap.h"
#include "pdf/object/content_parse.h"

namespace ofd::pdf2ofd {
namespace text_show_test {

constexpr double k = 25.4 / 72;
constexpr const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kZenHei = "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc";
constexpr const char* kNimbusSans = "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1";

SharedFace face_of(const char* path) {
  auto bytes = base::read_file(path);
  return bytes ? owned_face_from_bytes(*bytes) : nullptr;
}

// Fonts by resource name; strings are decoded by the real decoder.
class TextServices : public pdf2ofd_fixtures::RecordingServices {
 public:
  SharedFontInfo font_for_resource(PageContext&, const pdf::Name& name, const pdf::Resources*) override {
    const auto it = fonts.find(std::string(name.text()));
    return it == fonts.end() ? nullptr : it->second;
  }
  std::vector<DecodedGlyph> recover_glyph_unicode(const PdfFontInfo& font,
                                                  std::span<const std::uint8_t> bytes) override {
    return ofd::pdf2ofd::recover_glyph_unicode(font, bytes);
  }
  std::uint64_t font_id_for_name(ResourceRegistry& registry, std::string_view name) override {
    names.emplace_back(name);
    return next_id(registry);
  }
  std::map<std::string, SharedFontInfo> fonts;
  std::vector<std::string> names;
};

struct Page {
  pdf::NoResolver resolver;
  ResourceRegistry registry;
  ConversionReport report;
  Pdf2OfdOptions options;
  TextServices text;
  PageServices services = text.view();
  PageContext ctx{resolver, registry, report, options, services};
  SharedFace dejavu = face_of(kDejaVu);

  explicit Page(std::int32_t rotate = 0) {
    const PageFrame frame = page_frame(pdf::Rectangle{0, 0, 200, 100}, rotate);
    ctx.page_number = 1;
    ctx.base_ctm = frame.base_ctm;
    ctx.page_width = frame.width;
    ctx.page_height = frame.height;
  }
  // A simple font over DejaVu Sans: every code is its own character; codes
  // 'A' and 'B' are 500 wide, ' ' 250, the rest 600.
  PdfFontInfo font(FontTextMode mode = FontTextMode::WithResource) {
    PdfFontInfo f;
    f.face = dejavu;
    f.font_name = "/DejaVu";
    f.has_widths = true;
    f.default_width = 600;
    f.widths = {{'A', 500}, {'B', 500}, {' ', 250}};
    f.font_text_mode = mode;
    if (mode == FontTextMode::WithResource)
      f.font_id = register_font_file(registry, 1, {1, 2, 3}, "ttf", "DejaVu");
    return f;
  }
  void add(const std::string& name, PdfFontInfo f) { text.fonts[name] = std::make_shared<PdfFontInfo>(std::move(f)); }
  void run(std::string_view content) {
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(content.data()), content.size());
    auto ops = pdf::parse_ops(bytes, resolver);
    ASSERT_TRUE(ops.has_value()) << content;
    interpret_content(ctx, *ops, nullptr, 0);
  }
  template <typename T>
  std::vector<T> objects() const {
    std::vector<T> out;
    for (const PageObject& o : ctx.objects)
      if (const auto* t = std::get_if<T>(&o.variant())) out.push_back(*t);
    return out;
  }
  std::vector<std::string> warnings() const {
    std::vector<std::string> out;
    for (const auto& w : report.warnings) out.push_back(w.message);
    return out;
  }
  std::uint16_t glyph(char32_t c) const { return *dejavu->glyph_for_char(c); }
  std::size_t outline_size(char32_t c) const {
    std::vector<PathCmd> path;
    dejavu->append_glyph_outline(glyph(c), CtMatrix{}, path);
    return path.size();
  }
};

void expect_near_all(const std::vector<double>& got, const std::vector<double>& want, const char* what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-9) << what << " " << i;
}

// A vertical Identity font of the page's face: A 500 wide, B 600.
PdfFontInfo vertical_ab_font(Page& p) {
  PdfFontInfo f = p.font();
  const std::uint16_t a = p.glyph('A'), b = p.glyph('B');
  f.cid_keyed = true;
  f.cid_to_gid.value = CidToGid::Identity{};
  f.vertical = true;
  f.widths = {{a, 500}, {b, 600}};
  f.to_unicode = {{a, "A"}, {b, "B"}};
  return f;
}

}  // namespace text_show_test

namespace tst = text_show_test;

TEST(TextShow, AStringBecomesOneTextObject) {
  tst::Page p;
  if (!p.dejavu) GTEST_SKIP() << "DejaVu Sans is not installed";
  p.add("F1", p.font());
  p.run("BT /F1 10 Tf 2 Tc 3 Tw 1 0 0 1 10 20 Tm (A B) Tj ET");
  const auto texts = p.objects<TextObject>();
  ASSERT_EQ(texts.size(), 1u);
  const TextObject& t = texts[0];
  EXPECT_NEAR(*t.size, 10 * tst::k, 1e-9);
  EXPECT_EQ(t.font, 1001u);
  EXPECT_TRUE(*t.fill);
  EXPECT_FALSE(*t.stroke);
  EXPECT_FALSE(t.h_scale);
  EXPECT_TRUE(t.props.fill_color.has_value());
  ASSERT_EQ(t.text_codes.size(), 1u);
  const TextCode& code = t.text_codes[0];
  EXPECT_EQ(code.text, "A B");
  // Each glyph is the one its character finds in the font: no glyph list
  // (glyph_list_test.cpp has the codes that need one).
  EXPECT_FALSE(code.glyphs);
  EXPECT_EQ(p.registry.embedded_fonts.at(0).used,
            (std::map<char32_t, std::uint16_t>{{U' ', p.glyph(' ')}, {U'A', p.glyph('A')}, {U'B', p.glyph('B')}}));
  // A: 5 + Tc 2; the space: 2.5 + Tc 2 + Tw 3.
  tst::expect_near_all(*code.delta_x, {7 * tst::k, 7.5 * tst::k}, "delta_x");
  EXPECT_EQ(code.x, 0);
  ASSERT_TRUE(t.props.boundary);
  EXPECT_NEAR(t.props.boundary->x, 10 * tst::k, 1e-9);
  EXPECT_NEAR(t.props.boundary->y + code.y, (100 - 20) * tst::k, 1e-9) << "the baseline";
  EXPECT_NEAR(t.props.boundary->w, (7 + 7.5 + 7) * tst::k, 1e-9);
  EXPECT_NEAR(p.ctx.text_matrix.e, 10 + 7 + 7.5 + 7, 1e-9) << "the position moves by the whole advance";
  EXPECT_TRUE(p.warnings().empty());
  EXPECT_EQ(p.registry.embedded_fonts.at(0).used.at(U'A'), p.glyph('A'));
}

TEST(TextShow, WordSpacingGoesWithTheByte32OfASimpleFont) {
  struct Case {
    const char* what;
    std::map<std::uint32_t, std::string> differences;
    const char* string;
    double advance;  // of the string, in points (Tc 0, Tw 3)
  };
  const Case cases[] = {
      {"a space", {}, "A B", 5 + 2.5 + 3 + 5},
      {"code 32 drawing a letter", {{32, "A"}}, "A B", 5 + 2.5 + 3 + 5},
      {"code 32 without text (a Type 3 glyph named freely)", {{32, "square"}}, "A B", 5 + 2.5 + 3 + 5},
      {"another code meaning a space", {{0x41, "space"}}, "AB", 5 + 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tst::Page p;
    if (!p.dejavu) GTEST_SKIP() << "DejaVu Sans is not installed";
    PdfFontInfo f = p.font();
    f.has_encoding = !c.differences.empty();
    f.differences = c.differences;
    p.add("F1", std::move(f));
    p.run(fmt::format("BT /F1 10 Tf 3 Tw 1 0 0 1 10 20 Tm ({}) Tj ET", c.string));
    EXPECT_NEAR(p.ctx.text_matrix.e, 10 + c.advance, 1e-9);
  }
}

// In a composite font only a one-byte code 32 of its CMap takes the word
// spacing: a two-byte code whose text is a space never does, nor a byte 32
// inside a two-byte code (3000 Tw on Identity-H text would push the line off
// the page).
TEST(TextShow, WordSpacingGoesWithAOneByteCode32OfACompositeFont) {
  struct Case {
    const char* what;
    bool one_byte_cmap;  // the CMap's codes below 0x80 are one byte each
    std::string string;
    double advance;  // of the string, in points (A and B 5, the space 2.5; Tw 3)
  };
  const Case cases[] = {
      {"Identity-H: a two-byte code reading as a space", false, std::string("\0A\0 \0B", 6), 5 + 2.5 + 5},
      {"Identity-H: byte 32 as the second byte of a code", false, std::string("\0 \0B", 4), 2.5 + 5},
      {"a one-byte code 32 of the CMap", true, "A B", 5 + 2.5 + 3 + 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tst::Page p;
    if (!p.dejavu) GTEST_SKIP() << "DejaVu Sans is not installed";
    PdfFontInfo f = p.font();
    f.cid_keyed = true;
    // CIDs are the codes; each reads as its character, at its width.
    f.widths.clear();
    f.to_unicode.clear();
    for (const char ch : {'A', 'B', ' '}) {
      const auto code = static_cast<std::uint16_t>(ch);
      f.widths[code] = ch == ' ' ? 250 : 500;
      f.to_unicode[code] = std::string(1, ch);
    }
    f.cid_to_gid.value = std::vector<std::uint16_t>(0x80, 0);
    auto& table = std::get<std::vector<std::uint16_t>>(f.cid_to_gid.value);
    for (const char ch : {'A', 'B', ' '}) table[static_cast<std::size_t>(ch)] = p.glyph(static_cast<char32_t>(ch));
    if (c.one_byte_cmap) {
      pdf::CMap cmap;
      cmap.code_width = 1;
      cmap.codespace = {pdf::CodespaceRange{1, 0x00, 0x7F}};
      cmap.cid_ranges = {pdf::CidRange{0x00, 0x7F, 0}};
      f.cmap = cmap;
    }
    p.add("F1", std::move(f));
    std::string literal;
    for (const char ch : c.string) literal += fmt::format("\\{:03o}", static_cast<unsigned char>(ch));
    p.run(fmt::format("BT /F1 10 Tf 3 Tw 1 0 0 1 10 20 Tm ({}) Tj ET", literal));
    EXPECT_NEAR(p.ctx.text_matrix.e, 10 + c.advance, 1e-9);
  }
}

TEST(TextShow, UprightOnTheOfdPageStaysTextTheRestBecomesOutlines) {
  struct Case {
    const char* what;
    std::int32_t rotate;
    const char* tm;
    bool text_object;
    std::vector<std::string> warnings;
    bool layer = false;  // text drawn as outlines keeps an invisible text layer
    double advance = 1;  // of the glyphs along x, against the font size
    double height = 1;   // of the text object's size, against the font size
    std::optional<double> h_scale = std::nullopt;
    const char* before = "";
  };
  const std::string rotated = "旋转文本退化为矢量轮廓", uneven = "非均匀缩放文本退化为矢量轮廓",
                    mirrored = "镜像文本退化为矢量轮廓";
  const std::vector<Case> cases{
      {"upright", 0, "1 0 0 1 10 20", true, {}},
      {"rotated by 30 degrees", 0, "0.866 0.5 -0.5 0.866 10 20", false, {rotated}, true},
      {"skewed", 0, "1 0 0.3 1 10 20", false, {rotated}, true},
      {"mirrored", 0, "-1 0 0 1 100 20", false, {mirrored}, true},
      {"y scaled by 0.9 %", 0, "1 0 0 1.009 10 20", true, {}},
      // Uneven scaling: the height is the size, the width ratio a horizontal
      // scale (Tz multiplies it).
      {"y scaled by 2 %", 0, "1 0 0 1.02 10 20", true, {}, false, 1, 1.02, 1 / 1.02},
      {"18 wide and 20.88 high", 0, "18 0 0 20.88 10 20", true, {}, false, 18, 20.88, 18 / 20.88},
      {"twice as wide, Tz 75", 0, "2 0 0 1 10 20", true, {}, false, 2 * 0.75, 1, 2 * 0.75, "75 Tz"},
      {"a thousand times as high", 0, "1 0 0 1000 10 20", false, {uneven}, true},
      {"mirrored upside down", 0, "1 0 0 -1 10 20", false, {mirrored}, true},
      {"turned by half a turn", 0, "-1 0 0 -1 100 50", false, {rotated}, true},
      {"horizontal on a page turned by 90", 90, "1 0 0 1 10 20", false, {rotated}, true},
      {"turned with a page turned by 90", 90, "0 1 -1 0 50 20", true, {}},
      {"turned with a page turned by 180", 180, "-1 0 0 -1 100 50", true, {}},
      {"turned with a page turned by 270", 270, "0 -1 1 0 50 50", true, {}},
  };
  for (const Case& c : cases) {
    tst::Page p(c.rotate);
    if (!p.dejavu) GTEST_SKIP() << "DejaVu Sans is not installed";
    p.add("F1", p.font());
    // Two strings: the warning comes once.
    p.run(fmt::format("BT /F1 10 Tf {} {} Tm (AB) Tj (AB) Tj ET", c.before, c.tm));
    std::vector<TextObject> texts, layer;
    for (const TextObject& t : p.objects<TextObject>()) (*t.fill || *t.stroke ? texts : layer).push_back(t);
    EXPECT_EQ(texts.size(), c.text_object ? 2u : 0u) << c.what;
    EXPECT_EQ(layer.size(), c.layer ? 2u : 0u) << c.what;
    EXPECT_EQ(p.objects<PathObject>().size(), c.text_object ? 0u : 2u) << c.what;
    EXPECT_EQ(p.warnings(), c.warnings) << c.what;
    // The layer is laid out along the text's baseline, and its CTM turns it
    // onto the page: through the CTM and the boundary, its first glyph lies
    // where the text starts on the page, at the size and advances of the
    // page (before, text turned by 90 degrees had no layer at all).
    const auto origin = [](const TextObject& t) {
      const StPos local = transform_point(*t.props.ctm, t.text_codes[0].x, t.text_codes[0].y);
      return StPos{t.props.boundary->x + local.first, t.props.boundary->y + local.second};
    };
    for (const TextObject& t : layer) {
      EXPECT_EQ(t.text_codes[0].text, "AB") << c.what;
      // Text drawn upright but scaled unevenly lies along the page's x.
      if (!t.props.ctm && std::string_view(c.what) == "a thousand times as high") continue;
      ASSERT_TRUE(t.props.ctm && t.props.boundary) << c.what;
      const double scale = std::hypot(t.props.ctm->a, t.props.ctm->b);
      EXPECT_NEAR(*t.size * scale, 10 * tst::k, 1e-3) << c.what;
      ASSERT_TRUE(t.text_codes[0].delta_x) << c.what;
      EXPECT_NEAR(t.text_codes[0].delta_x->at(0) * scale, 5 * tst::k, 1e-3) << c.what;
    }
    if (layer.size() == 2 && layer[0].props.ctm) {
      double m[6] = {};
      ASSERT_EQ(std::sscanf(c.tm, "%lf %lf %lf %lf %lf %lf", &m[0], &m[1], &m[2], &m[3], &m[4], &m[5]), 6);
      const StPos start = transform_point(p.ctx.base_ctm, m[4], m[5]);
      const StPos first = origin(layer[0]), second = origin(layer[1]);
      EXPECT_NEAR(first.first, start.first, 1e-4) << c.what;
      EXPECT_NEAR(first.second, start.second, 1e-4) << c.what;
      // The second string starts where the first one's two advances end.
      EXPECT_NEAR(std::hypot(second.first - start.first, second.second - start.second), 10 * tst::k, 1e-3)
          << c.what;  // 0.866 is not quite cos 30
    }
    if (c.text_object && !texts.empty()) {
      ASSERT_TRUE(texts[0].text_codes[0].delta_x) << c.what;
      EXPECT_NEAR(texts[0].text_codes[0].delta_x->at(0), 5 * c.advance * tst::k, 1e-6) << c.what << ": along the page's x";
      EXPECT_NEAR(*texts[0].size, 10 * c.height * tst::k, 1e-5) << c.what;
      EXPECT_EQ(texts[0].h_scale.has_value(), c.h_scale.has_value()) << c.what;
      if (texts[0].h_scale && c.h_scale) {
        EXPECT_NEAR(*texts[0].h_scale, *c.h_scale, 1e-6) << c.what;
      }
    }
  }
}

TEST(TextShow, RenderModes) {
  {
    tst::Page p;
    if (!p.dejavu) GTEST_SKIP() << "DejaVu Sans is not installed";
    p.add("F1", p.font());
    p.run("BT /F1 10 Tf 3 Tr (AB) Tj ET");
    // Mode 3 paints nothing but keeps the text (a scan's recognised text).
    const auto texts = p.objects<TextObject>();
    ASSERT_EQ(texts.size(), 1u) << "mode 3 gives the invisible text layer only";
    EXPECT_EQ(p.ctx.objects.size(), 1u);
    EXPECT_FALSE(*texts[0].fill);
    EXPECT_FALSE(*texts[0].stroke);
    ASSERT_EQ(texts[0].text_codes.size(), 1u);
    EXPECT_EQ(texts[0].text_codes[0].text, "AB");
    EXPECT_NEAR(p.ctx.text_matrix.e, 10, 1e-9) << "and keeps the advance";
  }
  {
    tst::Page p;
    p.add("F1", p.font());
    p.run("BT /F1 10 Tf 1 Tr (A) Tj ET BT /F1 2 Tf (A) Tj ET");
    const auto texts = p.objects<TextObject>();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_FALSE(*texts[0].fill);
    EXPECT_TRUE(*texts[0].stroke);
    EXPECT_NEAR(*texts[0].props.line_width, 0.05 * 10 * tst::k, 1e-9);
    EXPECT_NEAR(*texts[1].props.line_width, 0.05, 1e-9) << "at least 0.05 mm";
    EXPECT_FALSE(texts[0].text_codes[0].delta_x) << "one glyph, no DeltaX";
  }
  {
    tst::Page p;
    p.add("F2", p.font(FontTextMode::AsOutlines));
    p.run("BT /F2 10 Tf 2 Tr 5 w (A) Tj ET");
    const auto paths = p.objects<PathObject>();
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_TRUE(*paths[0].fill);
    EXPECT_TRUE(*paths[0].stroke);
    EXPECT_NEAR(*paths[0].props.line_width, 10 * tst::k * 0.05, 1e-9) << "not the PDF line width";
  }
  {
    tst::Page p;
    p.add("F1", p.font());
    p.run("BT /F1 10 Tf 7 Tr [(A) -100 (B)] TJ");
    // Clipping text reads as text: the invisible layer (as pdftotext reads
    // it) and nothing painted.
    const auto layer = p.objects<TextObject>();
    ASSERT_EQ(layer.size(), 2u);
    EXPECT_EQ(p.ctx.objects.size(), 2u);
    EXPECT_FALSE(*layer[0].fill || *layer[0].stroke);
    EXPECT_EQ(layer[0].text_codes[0].text + layer[1].text_codes[0].text, "AB");
    EXPECT_TRUE(p.ctx.gstate.clips.empty()) << "the clip waits for ET";
    p.run("ET");
    ASSERT_EQ(p.ctx.gstate.clips.size(), 1u) << "one clip: the union of the object's glyphs";
    EXPECT_EQ(p.ctx.gstate.clips[0]->cmds.size(), p.outline_size('A') + p.outline_size('B'));
  }
  {
    tst::Page p;
    p.add("F1", p.font());
    p.run("BT /F1 10 Tf 100.4 Tz (A) Tj 100.6 Tz (A) Tj ET");
    const auto texts = p.objects<TextObject>();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_FALSE(texts[0].h_scale);
    EXPECT_NEAR(*texts[1].h_scale, 1.006, 1e-6);
  }
}

TEST(TextShow, RunsThatShowNothingKeepThePosition) {
  tst::Page p;
  if (!p.dejavu) GTEST_SKIP() << "DejaVu Sans is not installed";
  PdfFontInfo skipped = p.font(FontTextMode::SkipText);
  p.add("Skip", skipped);
  p.run("BT 5 0 Td (A) Tj /Missing 10 Tf (A) Tj /Skip 10 Tf (A) Tj () Tj ET");
  EXPECT_EQ(p.ctx.text_matrix.e, 5);
  EXPECT_TRUE(p.ctx.objects.empty());
}

TEST(TextShow, LigaturesMissingGlyphsAndTheTextLayer) {
  tst::Page p;
  const SharedFace zenhei = tst::face_of(tst::kZenHei);
  if (!p.dejavu || !zenhei) GTEST_SKIP() << "DejaVu Sans or WenQuanYi Zen Hei is not installed";
  p.registry.fallback_face = zenhei;
  PdfFontInfo f = p.font();
  f.to_unicode = {{1, "fi"}, {2, "\xE4\xB8\xAD"}, {3, "\xEF\xBF\xBD"}, {'A', "A"}};
  f.code_to_gid = {{1, p.glyph(U'\uFB01')}, {2, 0}, {3, 0}};
  p.add("F1", f);
  p.run("BT /F1 10 Tf (A\\001\\002\\003) Tj ET");
  const auto texts = p.objects<TextObject>();
  ASSERT_EQ(texts.size(), 1u);
  const TextCode& code = texts[0].text_codes[0];
  EXPECT_EQ(code.text, "Afi\xE4\xB8\xAD\xEF\xBF\xBD");
  ASSERT_EQ(code.transforms.size(), 1u);
  EXPECT_EQ(code.transforms[0].code_position, 1u);
  EXPECT_EQ(code.transforms[0].code_count, 2u);
  EXPECT_EQ(code.transforms[0].glyphs, (std::vector<std::uint64_t>{p.glyph(U'\uFB01')}));
  EXPECT_EQ(code.glyphs, (std::vector<std::uint64_t>{p.glyph('A'), p.glyph(U'\uFB01'), p.glyph(U'\uFB01'), 0, 0}));
  EXPECT_EQ(code.delta_x->size(), 3u) << "one step per glyph";
  // 中 is patched from the fallback face, and said; U+FFFD never is.
  const auto paths = p.objects<PathObject>();
  ASSERT_EQ(paths.size(), 1u);
  EXPECT_EQ(p.report.warnings.at(0).message, "字体 /DejaVu 缺少部分字形，已用回退字体的矢量轮廓补绘");
  EXPECT_EQ(p.report.warnings.at(0).kind, WarningKind::FontOutlineFallback);
  ASSERT_TRUE(paths[0].props.boundary);
  EXPECT_NEAR(paths[0].props.boundary->x, texts[0].props.boundary->x + code.delta_x->at(0) + code.delta_x->at(1),
              2 * tst::k) << "at the third glyph's place";

  // A font none of whose glyphs exist: one warning, the invisible layer.
  tst::Page q;
  PdfFontInfo absent;
  absent.font_name = "/Absent";
  absent.to_unicode = {{'x', "x"}};
  absent.font_text_mode = FontTextMode::AsOutlines;
  q.add("F9", absent);
  q.run("BT /F9 10 Tf (xx) Tj (x) Tj ET");
  EXPECT_EQ(q.warnings(), std::vector<std::string>{"字体 /Absent 字形全部缺失，已跳过该段文本"});
  const auto layer = q.objects<TextObject>();
  ASSERT_EQ(layer.size(), 2u);
  EXPECT_FALSE(*layer[0].fill);
  EXPECT_FALSE(*layer[0].stroke);
  EXPECT_EQ(layer[0].text_codes[0].text, "xx");
  EXPECT_EQ(q.text.names.front(), "Type3-Absent");
}

TEST(TextShow, GlyphClipsPastTheLimitWarnOncePerPage) {
  tst::Page p;
  if (!p.dejavu) GTEST_SKIP() << "DejaVu Sans is not installed";
  p.add("F1", p.font());
  const std::size_t per_glyph = p.outline_size('B');
  const std::size_t glyphs_per_object = kMaxGlyphClipCommands / per_glyph / 4 + 1;
  std::string content;
  for (int i = 0; i < 8; ++i)
    content += fmt::format("BT /F1 1 Tf 7 Tr 0 {} Td ({}) Tj ET ", i, std::string(glyphs_per_object, 'B'));
  p.run(content);
  std::size_t total = 0;
  for (const auto& clip : p.ctx.gstate.clips) total += clip->cmds.size();
  EXPECT_LE(total, kMaxGlyphClipCommands);
  EXPECT_EQ(p.ctx.gstate.clips.size(), 3u);
  EXPECT_EQ(p.warnings(), std::vector<std::string>{fmt::format(
                              "单页裁剪路径命令数超过上限（路径 {}/字形 {}），更大的裁剪已忽略",
                              kMaxPathClipCommands, kMaxGlyphClipCommands)});
}

// A program wrapped from CFF (here a Type 1 program converted) has zero
// advances: a glyph without a Widths entry takes the default width, and
// every glyph after the first carries its DeltaX.
TEST(TextShow, ZeroAdvancesOfWrappedProgramsNeverStackTheGlyphs) {
  auto program = base::read_file(tst::kNimbusSans);
  if (!program) GTEST_SKIP() << "the URW base fonts are not installed";
  auto cff = convert_type1_font(*program);
  ASSERT_TRUE(cff.has_value());
  auto wrapped = fonts::wrap_cff_font(*cff);
  ASSERT_TRUE(wrapped.has_value());
  tst::Page p;
  PdfFontInfo f;
  f.face = owned_face_from_bytes(wrapped->data);
  ASSERT_TRUE(f.face);
  f.font_name = "/NimbusSans-Regular";
  f.is_type1 = true;
  f.has_widths = true;
  f.default_width = 600;
  f.glyph_names = wrapped->glyph_names;
  f.font_text_mode = FontTextMode::WithResource;
  f.font_id = register_font_file(p.registry, 1, {1}, "otf", "NimbusSans");
  p.add("F1", f);
  p.run("BT /F1 10 Tf (ABC) Tj ET");
  const auto texts = p.objects<TextObject>();
  ASSERT_EQ(texts.size(), 1u);
  tst::expect_near_all(*texts[0].text_codes[0].delta_x, {6 * tst::k, 6 * tst::k}, "delta_x");
}

TEST(TextShow, AVerticalFontStacksItsGlyphsDownAColumn) {
  tst::Page p;
  if (!p.dejavu) GTEST_SKIP() << "DejaVu Sans is not installed";
  const std::uint16_t a = p.glyph('A'), b = p.glyph('B');
  p.add("F1", tst::vertical_ab_font(p));
  // Each glyph hangs 8.8 below the pen and half its width left of it; the
  // pen steps by DW2's -10 plus Tc 2, and the TJ number -500 lifts it by 5.
  // Tz narrows the glyphs only.
  p.run(fmt::format("BT /F1 10 Tf 2 Tc 50 Tz 1 0 0 1 10 80 Tm [<{0:04X}{1:04X}> -500 <{0:04X}>] TJ ET", a, b));
  const auto texts = p.objects<TextObject>();
  ASSERT_EQ(texts.size(), 2u);
  // The wider B stands further left: a text code of its own, so that no
  // DeltaX reads as a narrow room for A.
  const auto& codes = texts[0].text_codes;
  ASSERT_EQ(codes.size(), 2u);
  EXPECT_EQ(codes[0].text, "A");
  EXPECT_EQ(codes[1].text, "B");
  for (const TextCode& c : codes) EXPECT_FALSE(c.delta_x || c.delta_y);
  ASSERT_TRUE(texts[0].props.boundary);
  const StBox& box = *texts[0].props.boundary;
  EXPECT_NEAR(box.x + codes[0].x, (10 - 2.5) * tst::k, 1e-9);
  EXPECT_NEAR(box.y + codes[0].y, (100 - 80 + 8.8) * tst::k, 1e-9) << "the first baseline";
  EXPECT_NEAR(box.x + codes[1].x, (10 - 3) * tst::k, 1e-9);
  EXPECT_NEAR(box.y + codes[1].y, (100 - 80 + 8 + 8.8) * tst::k, 1e-9) << "8 lower";
  EXPECT_GT(box.y + box.h, (100 - 80 + 16.8) * tst::k) << "the boundary holds the lower glyph";
  EXPECT_EQ(texts[0].h_scale, 0.5);
  const TextCode& second = texts[1].text_codes.at(0);
  EXPECT_NEAR(texts[1].props.boundary->y + second.y, (100 - 80 + 11 + 8.8) * tst::k, 1e-9);
  EXPECT_NEAR(p.ctx.text_matrix.e, 10, 1e-9) << "the pen moves down only";
  EXPECT_NEAR(p.ctx.text_matrix.f, 80 - 19, 1e-9);
}

TEST(TextShow, AVerticalFontsW2MetricsStandOverDw2ForTheirCids) {
  tst::Page p;
  if (!p.dejavu) GTEST_SKIP() << "DejaVu Sans is not installed";
  PdfFontInfo f = tst::vertical_ab_font(p);
  const std::uint16_t a = p.glyph('A'), b = p.glyph('B');
  // B's own: advance -600, vertical origin 100 across and 700 up.
  f.vertical_metrics = {{b, VerticalMetrics{-600, 100, 700}}};
  p.add("F1", std::move(f));
  p.run(fmt::format("BT /F1 10 Tf 1 0 0 1 10 80 Tm <{0:04X}{0:04X}{1:04X}> Tj ET", a, b));
  const auto texts = p.objects<TextObject>();
  ASSERT_EQ(texts.size(), 1u);
  // Origins (pt, y up): A (7.5, 71.2), A (7.5, 61.2) in one column; B
  // (9, 60 - 7) beside it.
  const auto& codes = texts[0].text_codes;
  ASSERT_EQ(codes.size(), 2u);
  EXPECT_EQ(codes[0].text, "AA");
  ASSERT_TRUE(codes[0].delta_y);
  tst::expect_near_all(*codes[0].delta_y, {10 * tst::k}, "delta_y");
  EXPECT_FALSE(codes[0].delta_x);
  const StBox& box = *texts[0].props.boundary;
  EXPECT_NEAR(box.x + codes[1].x, 9 * tst::k, 1e-9);
  EXPECT_NEAR(box.y + codes[1].y, (100 - 53) * tst::k, 1e-9);
  EXPECT_NEAR(p.ctx.text_matrix.f, 80 - 10 - 10 - 6, 1e-9) << "B advances by its own -600";
}

TEST(TextShow, TextFilledWithAPatternTakesThePatternsColour) {
  // /F: a font without program, shown in the fallback font (a text
  // object); /T: a Type 3 font of one square (outlines).
  const auto dejavu = base::read_file(tst::kDejaVu);
  if (!dejavu) GTEST_SKIP() << "DejaVu Sans is not installed";
  Pdf2OfdOptions options;
  options.fallback_font = base::share_bytes(*dejavu);
  const std::string axial =
      "<< /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 200 0] /Function "
      "<< /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> /Extend [true true] >> >>";
  const std::string tiling = "/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 4 4] /XStep 4 /YStep 4 /Resources << >>";
  struct Case {
    const char* what;
    std::string font;
    bool tiled;
    std::size_t colour;  // ColorFill alternative: 1 axial, 3 pattern
  };
  const Case cases[] = {
      {"text object, axial shading", "F", false, 1},
      {"text object, tiling", "F", true, 3},
      {"outlines, axial shading", "T", false, 1},
      {"outlines, tiling", "T", true, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<pdf2ofd_fixtures::Obj> objects = pdf2ofd_fixtures::one_page(
        "/Resources << /Font << /F 5 0 R /T 6 0 R >> /Pattern << /P 9 0 R >> >>",
        fmt::format("/Pattern cs /P scn BT /{} 20 Tf 10 40 Td (aa) Tj ET", c.font));
    objects.push_back({5, "<< /Type /Font /Subtype /Type1 /BaseFont /NoSuchFace /Encoding /WinAnsiEncoding >>"});
    objects.push_back({6, "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
                          "/CharProcs << /sq 7 0 R >> /Encoding << /Differences [97 /sq] >> /FirstChar 97 "
                          "/LastChar 97 /Widths [1000] >>"});
    objects.push_back({7, "", "1000 0 0 0 1000 1000 d1 100 100 800 800 re f"});
    if (c.tiled) {
      objects.push_back({9, tiling, "0 0 2 2 re f"});
    } else {
      objects.push_back({9, axial});
    }
    auto converted = pdf2ofd_fixtures::convert_with(pdf2ofd_fixtures::build_pdf(objects), options);
    ASSERT_TRUE(converted.output.has_value());
    const OfdPackage package = pdf2ofd_fixtures::read_back(*converted.output);
    ASSERT_FALSE(package.documents.empty() || package.documents[0].root.pages.empty());
    std::vector<const GraphicProps*> filled;
    for (const auto& layer : package.documents[0].root.pages[0].layers)
      for (const PageBlock& block : layer.blocks)
        for (const PageObject& o : block.objects) {
          if (const auto* t = std::get_if<TextObject>(&o.variant()); t && t->fill.value_or(true) && c.font == "F")
            filled.push_back(&t->props);
          if (const auto* p = std::get_if<PathObject>(&o.variant()); p && p->fill.value_or(false) && c.font == "T")
            filled.push_back(&p->props);
        }
    ASSERT_EQ(filled.size(), 1u);
    ASSERT_TRUE(filled[0]->fill_color.has_value());
    EXPECT_EQ(filled[0]->fill_color->index(), c.colour);
  }
}

TEST(TextShow, TurnedTextKeepsItsTextLayerWhereItIsDrawn) {
  // The invisible text of turned text lies along the drawn baseline: each
  // glyph's origin, through the object's CTM and boundary, is where the
  // outlines put it.
  struct Case {
    const char* what;
    double a, b;  // the text matrix's first column; the second is (-b, a)
  } const cases[] = {
      {"90 degrees", 0, 1}, {"180 degrees", -1, 0}, {"270 degrees", 0, -1}, {"30 degrees", 0.866, 0.5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tst::Page p;
    if (!p.dejavu) GTEST_SKIP() << "DejaVu Sans is not installed";
    p.add("F1", p.font());
    p.run(fmt::format("BT /F1 10 Tf {} {} {} {} 60 50 Tm (AB) Tj ET", c.a, c.b, -c.b, c.a));
    std::vector<TextObject> layer;
    for (const TextObject& t : p.objects<TextObject>())
      if (!*t.fill && !*t.stroke) layer.push_back(t);
    ASSERT_EQ(layer.size(), 1u);
    const TextObject& t = layer[0];
    ASSERT_TRUE(t.props.ctm && t.props.boundary);
    EXPECT_EQ(t.text_codes[0].text, "AB");
    EXPECT_NEAR(*t.size, 10 * tst::k, 1e-3);
    const CtMatrix& m = *t.props.ctm;
    const auto at = [&](double x) {
      const StPos local = transform_point(m, x, t.text_codes[0].y);
      return StPos{t.props.boundary->x + local.first, t.props.boundary->y + local.second};
    };
    ASSERT_TRUE(t.text_codes[0].delta_x);
    const double x0 = t.text_codes[0].x;
    const StPos glyphs[] = {at(x0), at(x0 + t.text_codes[0].delta_x->at(0))};
    const StPos want[] = {transform_point(p.ctx.base_ctm, 60, 50),
                          transform_point(p.ctx.base_ctm, 60 + 5 * c.a, 50 + 5 * c.b)};
    for (int g = 0; g < 2; ++g) {
      EXPECT_NEAR(glyphs[g].first, want[g].first, 1e-3) << "glyph " << g;
      EXPECT_NEAR(glyphs[g].second, want[g].second, 1e-3) << "glyph " << g;
    }
  }
}

}  // namespace ofd::pdf2ofd
