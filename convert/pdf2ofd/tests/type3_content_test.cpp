// Type 3 glyphs whose procedures paint more than a filled outline: image
// masks (inline and XObject), dashed strokes and text of another Type 3
// font are painted per glyph shown, the outline-only glyphs stay outlines,
// the text stays in the text layer, a glyph that shows itself is drawn
// once, and glyphs shown inside glyphs end at the nesting bound. Pages built here, converted whole and
// read back; the picture checked against pdftoppm where it is installed.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "convert/pdf2ofd/tests/pdf2ofd_fixtures.h"
#include "testsupport/page_similarity.h"
#include "testsupport/scratch_dir.h"
#include "testsupport/source_page.h"

namespace type3_content_test {

using pdf2ofd_fixtures::Obj;

using Page = pdf2ofd_fixtures::ConvertedPage;
Page convert(const std::vector<std::uint8_t>& pdf) { return pdf2ofd_fixtures::convert_first_page(pdf); }

template <typename T>
std::vector<T> of_kind(const Page& p) {
  std::vector<T> out;
  for (const ofd::PageObject& o : p.objects)
    if (const auto* t = std::get_if<T>(&o.variant())) out.push_back(*t);
  return out;
}

// A Type 3 font dictionary: 1000 units to the em, codes from 97 named by
// `names`, each 1000 wide.
std::string type3_font(const std::string& char_procs, const std::vector<std::string>& names,
                       const std::string& resources = "") {
  std::string differences, widths;
  for (const std::string& n : names) {
    differences += " /" + n;
    widths += " 1000";
  }
  return fmt::format(
      "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
      "/CharProcs {} /Encoding << /Differences [97{}] >> /FirstChar 97 /LastChar {} /Widths [{}] {} >>",
      char_procs, differences, 96 + names.size(), widths, resources);
}

// Font /T (object 5): a = an inline image mask ending " EI" without a line
// feed, b = a dashed stroke, c = text of the Type 3 font /T2, d = a filled
// square (an outline), e = an image-mask XObject. Code 32 has no glyph.
std::vector<Obj> glyph_page(const std::string& content) {
  std::vector<Obj> objects = pdf2ofd_fixtures::one_page("/Resources << /Font << /T 5 0 R >> >>", content);
  const std::string d1 = "1000 0 0 0 1000 1000 d1 ";
  objects.push_back({5, type3_font("6 0 R", {"bits", "dash", "nest", "box", "stamp"},
                                   "/Resources << /Font << /T2 12 0 R >> /XObject << /M 14 0 R >> >>")});
  // The outline first: a code without a procedure must not draw glyph 0.
  objects.push_back({6, "<< /box 10 0 R /bits 7 0 R /dash 8 0 R /nest 9 0 R /stamp 11 0 R >>"});
  objects.push_back({7, "", d1 + "q 800 0 0 800 100 100 cm BI /W 8 /H 2 /BPC 1 /IM true /D [1 0] ID \xff\xff EI Q"});
  objects.push_back({8, "", d1 + "60 w [150 150] 0 d 100 100 800 800 re S"});
  objects.push_back({9, "", d1 + "BT /T2 1000 Tf 0 0 Td (a) Tj ET"});
  objects.push_back({10, "", d1 + "100 100 800 800 re f"});
  objects.push_back({11, "", d1 + "q 800 0 0 800 100 100 cm /M Do Q"});
  objects.push_back({12, type3_font("13 0 R", {"sq"})});
  objects.push_back({13, "<< /sq 15 0 R >>"});
  objects.push_back({14, "/Type /XObject /Subtype /Image /Width 8 /Height 2 /BitsPerComponent 1 /ImageMask true "
                         "/Decode [1 0]",
                     std::string("\xff\xff", 2)});
  objects.push_back({15, "", d1 + "200 200 600 600 re f"});
  return objects;
}

std::size_t stroked_dashed(const Page& p) {
  const auto paths = of_kind<ofd::PathObject>(p);
  return static_cast<std::size_t>(std::ranges::count_if(paths, [](const ofd::PathObject& o) {
    return o.stroke.value_or(true) && o.props.dash_pattern && !o.props.dash_pattern->empty();
  }));
}

}  // namespace type3_content_test

namespace t3c = type3_content_test;

TEST(Type3Content, ProceduresThatPaintMoreThanAnOutlineArePaintedPerGlyph) {
  struct Case {
    const char* what;
    std::string shown;
    std::size_t images;   // one per image glyph shown
    std::size_t dashed;   // stroked paths with a dash pattern
    std::size_t filled;   // filled paths: outline runs and nested glyphs
  };
  const Case cases[] = {
      {"inline image mask ending \" EI\", twice", "aa", 2, 0, 0},
      {"image-mask XObject", "e", 1, 0, 0},
      {"dashed stroke", "b", 0, 1, 0},
      {"text of another Type 3 font", "c", 0, 0, 1},
      {"outline only", "dd", 0, 0, 1},
      {"outline glyphs around a space", "d d", 0, 0, 1},
      {"all, with spaces", "ab cd e", 2, 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const t3c::Page p = t3c::convert(pdf2ofd_fixtures::build_pdf(
        t3c::glyph_page(fmt::format("0 0 1 rg 1 0 0 RG BT /T 20 Tf 10 40 Td ({}) Tj ET", c.shown))));
    EXPECT_EQ(t3c::of_kind<ofd::ImageObject>(p).size(), c.images);
    EXPECT_EQ(t3c::stroked_dashed(p), c.dashed);
    const auto paths = t3c::of_kind<ofd::PathObject>(p);
    EXPECT_EQ(static_cast<std::size_t>(std::ranges::count_if(
                  paths, [](const ofd::PathObject& o) { return o.fill.value_or(false); })),
              c.filled);
    // The text stays selectable; the code 32 without a glyph reads as a space.
    const auto texts = t3c::of_kind<ofd::TextObject>(p);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text_codes[0].text, c.shown);
    EXPECT_TRUE(p.warnings.empty()) << p.warnings.front();
    if (c.shown.starts_with("d")) {
      ASSERT_EQ(paths.size(), 1u);
      EXPECT_EQ(paths[0].cmds.size(), 10u) << "two squares, nothing for the space";
    }
  }
}

TEST(Type3Content, ImagesLandAtTheirGlyphsAndThePageLooksLikePdftoppms) {
  const std::string content = "0 0 1 rg 1 0 0 RG BT /T 20 Tf 10 40 Td (ab cde) Tj ET";
  const std::vector<std::uint8_t> pdf = pdf2ofd_fixtures::build_pdf(t3c::glyph_page(content));
  const t3c::Page p = t3c::convert(pdf);
  const auto images = t3c::of_kind<ofd::ImageObject>(p);
  ASSERT_EQ(images.size(), 2u);
  ASSERT_TRUE(images[0].props.boundary && images[1].props.boundary);
  // Glyph a at x 10 pt, glyph e four advances of 20 pt later (the space,
  // outside FirstChar..LastChar, has no width); each image covers 0.8 em
  // from 0.1 em into its glyph.
  constexpr double k = 25.4 / 72;
  EXPECT_NEAR(images[0].props.boundary->x, (10 + 2) * k, 0.05);
  EXPECT_NEAR(images[1].props.boundary->x, (10 + 4 * 20 + 2) * k, 0.05);
  EXPECT_NEAR(images[0].props.boundary->w, 16 * k, 0.05);

  if (!testsupport::program_on_path("pdftoppm")) GTEST_SKIP() << "pdftoppm is not installed";
  testsupport::ScratchDir dir;
  const auto path = dir.write("type3.pdf", pdf);
  constexpr float kScale = 4;
  const auto theirs = testsupport::pdftoppm_page(path, 1, kScale);
  ASSERT_TRUE(theirs.has_value());
  auto ours = testsupport::render_page_grey(*p.package, 0, 0, kScale);
  ASSERT_TRUE(ours.has_value()) << ours.error();
  EXPECT_GT(testsupport::page_similarity(*ours, *theirs), 0.85);
}

TEST(Type3Content, BitmapGlyphsClipWhereTheyPaint) {
  // Glyphs a (an inline mask) and e (a mask XObject) clip the green fill
  // that follows to their squares, 0.8 em from 0.1 em into each glyph.
  const std::string content = "BT /T 20 Tf 7 Tr 10 40 Td (ae) Tj ET 0 1 0 rg 0 0 200 100 re f";
  const t3c::Page p = t3c::convert(pdf2ofd_fixtures::build_pdf(t3c::glyph_page(content)));
  const auto paths = t3c::of_kind<ofd::PathObject>(p);
  ASSERT_EQ(paths.size(), 1u);
  ASSERT_EQ(paths[0].props.clips.size(), 1u);
  ASSERT_TRUE(paths[0].props.boundary);
  // The clip's extent on the page: its points are relative to its own
  // Boundary (written with every clip), and that to the object's.
  double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
  const ofd::StBox own = paths[0].props.clips[0].boundary.value_or(ofd::StBox{});
  for (const ofd::PathCmd& cmd : paths[0].props.clips[0].cmds) {
    std::visit(
        [&](const auto& c) {
          if constexpr (requires { c.x; }) {
            x0 = std::min(x0, own.x + c.x);
            x1 = std::max(x1, own.x + c.x);
            y0 = std::min(y0, own.y + c.y);
            y1 = std::max(y1, own.y + c.y);
          }
        },
        cmd);
  }
  constexpr double k = 25.4 / 72;
  const ofd::StBox& at = *paths[0].props.boundary;
  EXPECT_NEAR(at.x + x0, (10 + 2) * k, 0.01);
  EXPECT_NEAR(at.x + x1, (10 + 20 + 18) * k, 0.01) << "to e's right edge";
  EXPECT_NEAR(at.y + y0, (100 - 40 - 18) * k, 0.01);
  EXPECT_NEAR(at.y + y1, (100 - 40 - 2) * k, 0.01);
  // (pdftoppm sets no clip for Type 3 text at all, so it is no reference
  // here.)
}

TEST(Type3Content, GlyphsShownInsideGlyphsEndAtALoopOrAtTheNestingBound) {
  // Each level paints a small square and shows a glyph again, half as
  // large; the text is the one shown by the page.
  const std::string d1 = "1000 0 0 0 1000 1000 d1 0 0 100 100 re f ";
  struct Case {
    const char* what;
    std::vector<pdf2ofd_fixtures::Obj> fonts;  // font /C is object 5
    std::size_t squares;
    std::string warning;
  };
  // Fonts 5, 7, 9, ... each of one glyph, whose procedure (the object after
  // its font) shows the glyph of the next font; the last one shows none.
  std::vector<pdf2ofd_fixtures::Obj> chain;
  for (int level = 0; level < 6; ++level) {
    const int font = 5 + 2 * level;
    chain.push_back({static_cast<std::uint64_t>(font),
                     t3c::type3_font(fmt::format("<< /a {} 0 R >>", font + 1), {"a"},
                                     fmt::format("/Resources << /Font << /C {} 0 R >> >>", font + 2))});
    chain.push_back({static_cast<std::uint64_t>(font + 1), "",
                     level == 5 ? d1 : d1 + "BT /C 500 Tf 200 200 Td (a) Tj ET"});
  }
  const Case cases[] = {
      // pdftoppm and MuPDF draw it once too.
      {"a glyph that shows itself is drawn once",
       {{5, t3c::type3_font("6 0 R", {"self"}, "/Resources << /Font << /C 5 0 R >> >>")},
        {6, "<< /self 7 0 R >>"},
        {7, "", d1 + "BT /C 500 Tf 200 200 Td (a) Tj ET"}},
       1,
       "Type 3 字形的绘制过程在自身中再次绘制该字形，已跳过"},
      {"a chain of six fonts ends at the nesting bound", chain, 4, "Type 3 字形嵌套超过 4 层，已跳过"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<pdf2ofd_fixtures::Obj> objects =
        pdf2ofd_fixtures::one_page("/Resources << /Font << /C 5 0 R >> >>", "BT /C 40 Tf 10 10 Td (a) Tj ET");
    objects.insert(objects.end(), c.fonts.begin(), c.fonts.end());
    const t3c::Page p = t3c::convert(pdf2ofd_fixtures::build_pdf(objects));
    EXPECT_EQ(t3c::of_kind<ofd::PathObject>(p).size(), c.squares);
    EXPECT_EQ(p.warnings, std::vector<std::string>{c.warning});
    const auto texts = t3c::of_kind<ofd::TextObject>(p);
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts[0].text_codes[0].text, "a");
  }
}

TEST(Type3Content, AProcedureNamesTheFontsOwnColourSpacesBeforeThePages) {
  // The page and the font both name a colour space /CS (an indexed one whose
  // entry 1 is green on the page, blue in the font); a font without
  // resources takes the page's.
  const auto fill_of = [](const std::string& font_resources) {
    std::vector<pdf2ofd_fixtures::Obj> objects = pdf2ofd_fixtures::one_page(
        "/Resources << /Font << /S 5 0 R >> /ColorSpace << /CS [/Indexed /DeviceRGB 1 <00000000FF00>] >> >>",
        "BT /S 20 Tf 10 10 Td (a) Tj ET");
    objects.push_back({5, t3c::type3_font("6 0 R", {"sq"}, font_resources)});
    objects.push_back({6, "<< /sq 7 0 R >>"});
    objects.push_back({7, "", "1000 0 d0 /CS cs 1 sc 100 100 800 800 re f"});
    const auto paths = t3c::of_kind<ofd::PathObject>(t3c::convert(pdf2ofd_fixtures::build_pdf(objects)));
    EXPECT_EQ(paths.size(), 1u);
    return paths.empty() ? std::optional<ofd::ColorFill>{} : paths[0].props.fill_color;
  };
  EXPECT_EQ(fill_of("/Resources << /ColorSpace << /CS [/Indexed /DeviceRGB 1 <0000000000FF>] >> >>"),
            ofd::ColorFill(ofd::ColorValue(ofd::color::Rgb{0, 0, 255})));
  EXPECT_EQ(fill_of(""), ofd::ColorFill(ofd::ColorValue(ofd::color::Rgb{0, 255, 0})));
}

TEST(Type3Content, AGlyphPaintedThroughItsOwnGraphicsStateIsShapedAndFadedByIt) {
  // Glyph a is a square painted under the graphics state /GS1 of the
  // font's resources; a soft mask there shapes it into a triangle (the
  // letters of a blurred-text picture are drawn so), an alpha fades it. The
  // page shows it twice around a plain square b, so a mask must end with its
  // glyph: the glyph after it and the text layer stay unmasked.
  struct Case {
    const char* what;
    std::string state;
  };
  const std::string triangle = "0 0 m 1000 0 l 500 1000 l h f";
  const Case cases[] = {
      {"luminosity soft mask", "<< /SMask << /S /Luminosity /G 8 0 R >> >>"},
      {"alpha soft mask", "<< /SMask << /S /Alpha /G 9 0 R >> >>"},
      {"fill alpha", "<< /ca 0.4 >>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<pdf2ofd_fixtures::Obj> objects = pdf2ofd_fixtures::one_page(
        "/Resources << /Font << /T 5 0 R >> >>", "1 0 0 rg BT /T 40 Tf 10 30 Td (ab a) Tj ET");
    objects.push_back({5, t3c::type3_font("6 0 R", {"masked", "plain"},
                                          "/Resources << /ExtGState << /GS1 7 0 R >> >>")});
    objects.push_back({6, "<< /masked 10 0 R /plain 11 0 R >>"});
    objects.push_back({7, c.state});
    const std::string group = "/Type /XObject /Subtype /Form /BBox [0 0 1000 1000] "
                              "/Group << /S /Transparency /CS /DeviceGray /I true >>";
    objects.push_back({8, group, "0 g 0 0 1000 1000 re f 1 g " + triangle});
    objects.push_back({9, group, triangle});
    objects.push_back({10, "", "1000 0 0 0 1000 1000 d1 /GS1 gs 0 0 1000 1000 re f"});
    objects.push_back({11, "", "1000 0 0 0 1000 1000 d1 200 200 600 600 re f"});
    const std::vector<std::uint8_t> pdf = pdf2ofd_fixtures::build_pdf(objects);
    const t3c::Page p = t3c::convert(pdf);
    EXPECT_TRUE(p.warnings.empty()) << p.warnings.front();
    ASSERT_TRUE(p.package.has_value());
    // Square glyphs where triangles belong score about 0.9.
    testsupport::expect_first_page_like_source(pdf, *p.package, 0.97);
  }
}
