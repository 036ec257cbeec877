// The render context's resource merge and file paths, object styles and
// colours, and the bounds on self-referring patterns and draw parameters.
#include <gtest/gtest.h>

#include "render/raster/pixmap_target.h"
#include "render/tests/ofd_fixture.h"
#include "render/walk/draw_object.h"
#include "render/walk/object_style.h"
#include "render/walk/render_context.h"

namespace ofd::render::render_context_test {
namespace {

using namespace render_fixtures;

// Builds one document with two pages whose public, document and page resource files declare some
// of the same IDs with different values, so that the value found in the merged context tells which
// file won. Both pages get identical page resources, so only the folder can make their results
// differ.
OfdPackage resource_package() {
  // Parameter 2 holds the only fill colour among the parameters, and font 5 names its file only
  // here. Parameter 3 reaches the colour from another resource file through Relative, so that link
  // has to be followed after the files are merged.
  const std::string pub = ns("<ofd:Res") +
                          "><ofd:DrawParams><ofd:DrawParam ID=\"2\" LineWidth=\"1\"><ofd:FillColor Value=\"255 0 0\"/>"
                          "</ofd:DrawParam><ofd:DrawParam ID=\"4\" LineWidth=\"9\"/></ofd:DrawParams>"
                          "<ofd:Fonts><ofd:Font ID=\"5\" FontName=\"A\"><ofd:FontFile>a.ttf</ofd:FontFile></ofd:Font>"
                          "</ofd:Fonts></ofd:Res>";
  // The irregular entries are deliberate: ID 4 appears twice, 10 and 11 refer to each other, 12
  // has an ImageFile instead of a MediaFile, and the last record has no ID.
  const std::string doc_res =
      ns("<ofd:Res") +
      " BaseLoc=\"Res/\"><ofd:DrawParams><ofd:DrawParam ID=\"3\" Relative=\"2\" LineWidth=\"0.5\"/>"
      "<ofd:DrawParam ID=\"4\" LineWidth=\"7\"/><ofd:DrawParam ID=\"4\" LineWidth=\"8\"/>"
      "<ofd:DrawParam ID=\"10\" Relative=\"11\" LineWidth=\"2\"/><ofd:DrawParam ID=\"11\" Relative=\"10\" "
      "MiterLimit=\"5\"/></ofd:DrawParams>"
      "<ofd:Fonts><ofd:Font ID=\"5\" FontName=\"B\"/></ofd:Fonts><ofd:MultiMedias>"
      "<ofd:MultiMedia ID=\"7\" Type=\"Image\"><ofd:MediaFile>img.png</ofd:MediaFile></ofd:MultiMedia>"
      "<ofd:MultiMedia ID=\"8\" Type=\"Image\"><ofd:MediaFile>/Doc_0/x.png</ofd:MediaFile></ofd:MultiMedia>"
      "<ofd:MultiMedia ID=\"12\" Type=\"Image\"><ofd:ImageFile>only.png</ofd:ImageFile></ofd:MultiMedia>"
      "<ofd:MultiMedia Type=\"Image\"><ofd:MediaFile>noid.png</ofd:MediaFile></ofd:MultiMedia>"
      "</ofd:MultiMedias></ofd:Res>";
  // There is no BaseLoc here, so Image_1.jpg resolves against the folder of the resource file
  // itself.
  const std::string page_res = ns("<ofd:Res") +
                               "><ofd:DrawParams><ofd:DrawParam ID=\"4\" LineWidth=\"6\"/></ofd:DrawParams>"
                               "<ofd:MultiMedias><ofd:MultiMedia ID=\"9\" Type=\"Image\"><ofd:MediaFile>Image_1.jpg"
                               "</ofd:MediaFile></ofd:MultiMedia></ofd:MultiMedias></ofd:Res>";
  const std::string document =
      ns("<ofd:Document") +
      "><ofd:CommonData><ofd:PublicRes>PublicRes.xml</ofd:PublicRes><ofd:DocumentRes>DocumentRes.xml"
      "</ofd:DocumentRes></ofd:CommonData><ofd:Pages><ofd:Page ID=\"1\" BaseLoc=\"Pages/Page_0/Content.xml\"/>"
      "<ofd:Page ID=\"2\" BaseLoc=\"Pages/Page_3/Content.xml\"/></ofd:Pages></ofd:Document>";
  // PageRes is written relative to the document's folder, not to the page's own:
  // "Pages/Page_0/PageRes.xml" names the part under Doc_0.
  return package_of({text_part("OFD.xml", ofd_xml()), text_part("Doc_0/Document.xml", document),
                     text_part("Doc_0/PublicRes.xml", pub), text_part("Doc_0/DocumentRes.xml", doc_res),
                     text_part("Doc_0/Pages/Page_0/Content.xml",
                               ns("<ofd:Page") + " PageRes=\"Pages/Page_0/PageRes.xml\"/>"),
                     text_part("Doc_0/Pages/Page_0/PageRes.xml", page_res),
                     text_part("Doc_0/Pages/Page_3/Content.xml", ns("<ofd:Page") + " PageRes=\"Pages/Page_3/PageRes.xml\"/>"),
                     text_part("Doc_0/Pages/Page_3/PageRes.xml", page_res)});
}

TEST(RenderContext, MergesResourcesWithPrecedenceAndPaths) {
  const OfdPackage pkg = resource_package();
  auto ctx = build_render_context(pkg, 0, 0, RenderOptions{});
  ASSERT_TRUE(ctx.has_value());
  EXPECT_EQ(ctx->doc_xml_path, "/Doc_0/Document.xml");
  // Parameter 4 has width 9 in the public file, 7 and then 8 in the document file, and 6 in the
  // page file.
  EXPECT_EQ(ctx->draw_params.at(4).line_width, 6.0) << "the page's file wins";
  // Font records and font file paths merge separately. DocumentRes replaces the record of font 5
  // but names no file, so the path from PublicRes survives beside the new name.
  EXPECT_EQ(ctx->fonts.at(5).font_name, "B") << "DocumentRes over PublicRes";
  EXPECT_EQ(ctx->font_files.at(5), "/Doc_0/a.ttf") << "the earlier font file stays";
  EXPECT_EQ(ctx->media_files.at(7), "/Doc_0/Res/img.png") << "BaseLoc with its trailing slash";
  EXPECT_EQ(ctx->media_files.at(8), "/Doc_0/x.png") << "root-relative";
  EXPECT_EQ(ctx->media_files.at(9), "/Doc_0/Pages/Page_0/Image_1.jpg");
  EXPECT_EQ(ctx->multimedia.count(12), 1u);
  EXPECT_EQ(ctx->media_files.count(12), 0u) << "ImageFile is not a media file";
  // The four are 7, 8 and 12 from the document file and 9 from the page file.
  EXPECT_EQ(ctx->multimedia.size(), 4u) << "the record without ID is nowhere";

  auto later = build_render_context(pkg, 0, 1, RenderOptions{});
  ASSERT_TRUE(later.has_value());
  EXPECT_EQ(later->draw_params.at(4).line_width, 6.0);
  EXPECT_EQ(later->media_files.at(9), "/Doc_0/Pages/Page_3/Image_1.jpg");
  // Page index 2 lies past the two pages, yet a context is still built, just without page
  // resources. A document index out of range is an error instead, as the last case shows.
  auto beyond = build_render_context(pkg, 0, 2, RenderOptions{});
  ASSERT_TRUE(beyond.has_value());
  EXPECT_EQ(beyond->draw_params.at(4).line_width, 8.0) << "document resources only; the later duplicate wins";
  auto bad = build_render_context(pkg, 1, 0, RenderOptions{});
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error(), "文档索引 1 不存在");
}

TEST(RenderContext, ObjectStyles) {
  const OfdPackage pkg = resource_package();
  auto ctx = build_render_context(pkg, 0, 0, RenderOptions{});
  ASSERT_TRUE(ctx.has_value());
  // Each case pairs an object's own properties with the parameter ID inherited from outside. The
  // expected width tells which source was used: 0.353 is the default, 0.5 comes from parameter 3
  // and 2 from the object itself.
  struct Case {
    const char* what;
    GraphicProps props;
    std::optional<std::uint64_t> inherited;
    double width;
    bool red_fill;
  } cases[] = {
      {"defaults", {}, std::nullopt, 0.353, false},
      {"relative chain: own width, parent's fill", [] {
         GraphicProps p;
         p.draw_param = 3;
         return p;
       }(), std::nullopt, 0.5, true},
      {"own attribute first", [] {
         GraphicProps p;
         p.draw_param = 3;
         p.line_width = 2;
         return p;
       }(), std::nullopt, 2, true},
      {"a missing own parameter never falls back to the inherited one", [] {
         GraphicProps p;
         p.draw_param = 99;
         return p;
       }(), 3, 0.353, false},
      {"inherited parameter", {}, 3, 0.5, true},
  };
  for (const auto& c : cases) {
    ObjectStyle s = resolve_object_style(*ctx, c.props, c.inherited);
    EXPECT_EQ(s.line_width, c.width) << c.what;
    // Checking that a fill is present is enough, since parameter 2 is the only one that could
    // supply it. Its own width of 1 must stay hidden behind the 0.5 of parameter 3.
    EXPECT_EQ(s.fill.has_value(), c.red_fill) << c.what;
    EXPECT_EQ(s.miter_limit, 3.86) << c.what;
    EXPECT_FALSE(s.stroke.has_value()) << c.what;
  }
  // A cycle (10 -> 11 -> 10) ends at the repeat.
  auto cyc = resolve_draw_param(*ctx, 10);
  ASSERT_TRUE(cyc.has_value());
  // The width comes from 10 and the miter limit from 11, so both values together prove that the
  // chain was followed one step before it stopped.
  EXPECT_EQ(cyc->line_width, 2.0);
  EXPECT_EQ(cyc->miter_limit, 5.0);
}

TEST(RenderContext, AlphaAndColours) {
  // Raw alpha comes in two scales: values up to 1 are fractions, larger ones are divided by 255.
  // So 127.5 gives 0.5, while 1 means opaque and not 1/255. Results are held within 0 to 1, and
  // NaN counts as 0.
  const std::pair<std::optional<double>, double> alphas[] = {
      {std::nullopt, 1}, {255, 1}, {127.5, 0.5}, {1, 1}, {0.5, 0.5}, {0, 0}, {-3, 0}, {1000, 1}, {NAN, 0}};
  for (const auto& [raw, want] : alphas) EXPECT_DOUBLE_EQ(normalized_alpha(raw), want) << raw.value_or(-99);
  // Components run from 0 to 255, so 51 gives 0.2. Black ink adds to each CMYK component: 128 +
  // 128 = 256 exceeds 255, so the over-inked case goes below zero before it is clamped.
  struct Case {
    const char* what;
    ColorValue v;
    Rgba want;
  } colours[] = {
      {"grey", color::Gray{51}, {0.2f, 0.2f, 0.2f, 1}},
      {"rgb", color::Rgb{255, 0, 51}, {1, 0, 0.2f, 1}},
      {"CMYK K only is black", color::Cmyk{0, 0, 0, 255}, {0, 0, 0, 1}},
      {"CMYK cyan", color::Cmyk{255, 0, 0, 0}, {0, 1, 1, 1}},
      {"CMYK over-inked clamps to 0", color::Cmyk{128, 128, 128, 128}, {0, 0, 0, 1}},
      {"spot colour is black", color::Sc{1, {200}}, {0, 0, 0, 1}},
  };
  for (const auto& c : colours) EXPECT_EQ(color_to_rgba(c.v), c.want) << c.what;

  AxialColor axial{{0, 0}, {10, 0}, {{0, color::Gray{0}}, {0.3, color::Gray{255}}, {1, color::Gray{0}}}};
  Paint p = paint_from_color_fill(ColorFill{axial});
  const auto& lin = std::get<paint::Linear>(p);
  ASSERT_EQ(lin.stops.size(), 3u);
  // The stop's position is narrowed from double to float, so it has to be compared with 0.3f and
  // not with 0.3.
  EXPECT_EQ(lin.stops[1].pos, 0.3f);
  Paint half = paint_with_alpha(p, 0.5);
  EXPECT_EQ(std::get<paint::Linear>(half).stops[2].color.a, 0.5f);
  // This factor is clamped and not read on the 0 to 255 scale: 7 leaves the colour opaque, where
  // normalized_alpha would take it as 7/255.
  EXPECT_EQ(std::get<paint::Solid>(paint_with_alpha(paint::Solid{{1, 0, 0, 1}}, 7)).color.a, 1.0f);
  // The object's own pattern wins over the parameter's colour.
  auto chosen = choose_paint(ColorFill{PatternColor{}}, ColorValue{color::Gray{9}});
  EXPECT_TRUE(std::holds_alternative<paint::PatternRef>(*chosen));
}

TEST(RenderContext, SelfReferringPatternStopsAtItsDepthAndIsCached) {
  const OfdPackage pkg = resource_package();
  auto ctx = build_render_context(pkg, 0, 0, RenderOptions{});
  ASSERT_TRUE(ctx.has_value());
  // A cell holding two fills with a pattern whose cell again holds two such
  // fills: without the cache this is 2^8 tile renders.
  PatternColor leaf;
  // The leaf has a size and steps but no cell content, so nesting ends here.
  leaf.width = leaf.height = leaf.x_step = leaf.y_step = 2;
  PatternColor p = leaf;
  // Each round wraps the previous pattern in a new one that draws it twice. After twelve rounds
  // there are thirteen different patterns counting the leaf, which is the upper bound for the
  // cache below.
  for (int level = 0; level < 12; ++level) {
    PathObject fill;
    fill.fill = true;
    fill.stroke = false;
    fill.cmds = {path_cmd::MoveTo{0, 0}, path_cmd::LineTo{1, 0}, path_cmd::LineTo{1, 1}, path_cmd::Close{}};
    fill.props.fill_color = ColorFill{p};
    PatternColor outer = leaf;
    outer.cell = {PageObject{fill}, PageObject{fill}};
    p = outer;
  }
  auto tile = render_pattern_tile(*ctx, p, 4);
  ASSERT_TRUE(tile.has_value());
  EXPECT_LE(ctx->tile_cache.size(), 13u) << "each pattern and level rendered once";
  // The depth counter lives in the context and must return to zero after nested tiles, or later
  // patterns on the same context would be refused too early.
  EXPECT_EQ(ctx->offscreen_depth, 0u);
  // Nine levels deep there is no tile.
  ctx->offscreen_depth = 8;
  EXPECT_FALSE(render_pattern_tile(*ctx, leaf, 4).has_value());
  // Without this reset the size checks below would pass because of the depth limit and not because
  // of their sizes.
  ctx->offscreen_depth = 0;
  // Cells without size and tiles over the canvas limit give nothing.
  PatternColor flat = leaf;
  flat.width = flat.x_step = 0;
  EXPECT_FALSE(render_pattern_tile(*ctx, flat, 4).has_value());
  PatternColor huge = leaf;
  // At scale 4 a step of 5000 needs a tile 20000 pixels wide and high.
  huge.x_step = huge.y_step = 5000;
  EXPECT_FALSE(render_pattern_tile(*ctx, huge, 4).has_value());
  PatternColor tiny = leaf;
  tiny.x_step = tiny.y_step = 1;
  // A step of 1 at scale 0.1 is a tenth of a pixel, which is raised to one.
  auto one = render_pattern_tile(*ctx, tiny, 0.1f);
  ASSERT_TRUE(one.has_value());
  EXPECT_EQ(std::get<paint::Pattern>(*one).tile->width, 1u) << "at least one pixel";
}

TEST(RenderContext, ImageMaskRule) {
  ImageData img = new_image_data({1, 2, 3, 255, 4, 5, 6, 255}, 2, 1);
  // The mask's own alpha runs against the expected result, 0 where the pixel stays and 255 where
  // it goes, so the test fails if alpha rather than the sum of red, green and blue decides.
  ImageData mask = new_image_data({245, 245, 245, 0, 245, 245, 244, 255}, 2, 1);
  auto out = apply_image_mask(img, mask);
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(out->pixels[3], 255) << "sum 735 keeps the pixel";
  EXPECT_EQ(out->pixels[7], 0) << "sum 734 clears it";
  // A mask whose size differs from the image's gives no result; it is not stretched to fit.
  EXPECT_FALSE(apply_image_mask(img, new_image_data({0, 0, 0, 0}, 1, 1)).has_value());
}

}  // namespace
}  // namespace ofd::render::render_context_test
