// The entry points: error texts in their order, page sizes and canvas
// limits.
#include <gtest/gtest.h>

#include <cmath>

#include "render/tests/ofd_fixture.h"
#include "render/walk/render_page.h"

namespace ofd::render::render_entry_test {
namespace {

using namespace render_fixtures;

// One page whose PhysicalBox is `box` (none: no PageArea anywhere).
OfdPackage one_page(const char* box) {
  // Without a box the Area element is left out altogether, so the page falls back to the default
  // A4 size.
  std::string area = box ? std::string("<ofd:Area><ofd:PhysicalBox>") + box + "</ofd:PhysicalBox></ofd:Area>" : "";
  return package_of({text_part("OFD.xml", ofd_xml()),
                     text_part("Doc_0/Document.xml", ns("<ofd:Document") +
                                                         "><ofd:CommonData/><ofd:Pages><ofd:Page ID=\"1\" "
                                                         "BaseLoc=\"P.xml\"/></ofd:Pages></ofd:Document>"),
                     text_part("Doc_0/P.xml", ns("<ofd:Page") + ">" + area + "</ofd:Page>")});
}

TEST(RenderEntry, ErrorTexts) {
  // The limit cases sit just past the edge. 16385 × 1 breaks only the side limit. 16384 × 4097 and
  // 8193 × 8192 keep their sides within it but exceed 64 × 1024 × 1024 = 67108864 pixels, the
  // latter by 8192.
  struct Case {
    const char* what;
    const char* box;
    float scale;
    std::size_t doc, page;
    const char* error;
  } cases[] = {
      {"scale 0", nullptr, 0, 0, 0, "渲染缩放需为正数（实际 0）"},
      {"negative scale", nullptr, -2.5f, 0, 0, "渲染缩放需为正数（实际 -2.5）"},
      {"NaN scale", nullptr, NAN, 0, 0, "渲染缩放需为正数（实际 nan）"},
      {"scale is checked before the document", nullptr, 0, 5, 0, "渲染缩放需为正数（实际 0）"},
      {"document index", nullptr, 1, 1, 0, "文档索引 1 不存在"},
      {"page index equal to the count", nullptr, 1, 0, 1, "页索引 1 不存在"},
      {"zero width", "0 0 0 100", 1, 0, 0, "页面尺寸无效（0mm × 100mm），无法渲染"},
      {"negative height", "0 0 10 -2.5", 1, 0, 0, "页面尺寸无效（10mm × -2.5mm），无法渲染"},
      {"16385 x 1 refused", "0 0 16385 1", 1, 0, 0,
       "画布尺寸 16385×1px 超出上限（边长≤16384px、总像素≤64M），请检查文档 PhysicalBox 或调低缩放"},
      {"16384 x 4097 refused", "0 0 16384 4097", 1, 0, 0,
       "画布尺寸 16384×4097px 超出上限（边长≤16384px、总像素≤64M），请检查文档 PhysicalBox 或调低缩放"},
      {"8193 x 8192 refused", "0 0 8193 8192", 1, 0, 0,
       "画布尺寸 8193×8192px 超出上限（边长≤16384px、总像素≤64M），请检查文档 PhysicalBox 或调低缩放"},
  };
  for (const auto& c : cases) {
    const OfdPackage pkg = one_page(c.box);
    RenderOptions o;
    o.scale = c.scale;
    // The pixmap and PNG entry points are called separately because both must refuse the same
    // input with the same text.
    auto pix = render_page_pixmap(pkg, c.doc, c.page, o);
    ASSERT_FALSE(pix.has_value()) << c.what;
    EXPECT_EQ(pix.error(), c.error) << c.what;
    auto png = render_page_png(pkg, c.doc, c.page, o);
    ASSERT_FALSE(png.has_value()) << c.what;
    EXPECT_EQ(png.error(), c.error) << c.what;
  }
}

TEST(RenderEntry, CanvasSizes) {
  // Sides are millimetres times scale, rounded to the nearest pixel: 297 × 11.338583 = 3367.56
  // gives 3368, and 210 × 11.338583 = 2381.10 gives 2381. A side that rounds to 0 becomes 1.
  struct Case {
    const char* what;
    const char* box;
    float scale;
    std::uint32_t w, h;
  } cases[] = {
      {"A4 default at 288 dpi", nullptr, 11.338583f, 2381, 3368},
      {"A4 default at 96 dpi", nullptr, 3.7795276f, 794, 1123},
      {"A4 default at 192 dpi", nullptr, 7.5590553f, 1587, 2245},
      {"box origin does not count", "10 20 100 50", 1, 100, 50},
      {"a page 0.01 mm wide is one pixel", "0 0 0.01 5", 1, 1, 5},
  };
  for (const auto& c : cases) {
    const OfdPackage pkg = one_page(c.box);
    RenderOptions o;
    o.scale = c.scale;
    o.draw_annotations = false;
    auto pix = render_page_pixmap(pkg, 0, 0, o);
    ASSERT_TRUE(pix.has_value()) << c.what << ": " << pix.error();
    EXPECT_EQ(pix->width(), c.w) << c.what;
    EXPECT_EQ(pix->height(), c.h) << c.what;
  }
  // The limit itself is accepted: 16384 x 4096 is sized without failing.
  EXPECT_EQ(canvas_side(16384, 1), 16384u);
  EXPECT_EQ(canvas_side(NAN, 1), 1u);
  // The product, 1e40, does not fit the integer type, so it saturates at the largest 32-bit value.
  // The result is far above 16384, so canvas_side does not apply the side limit itself.
  EXPECT_EQ(canvas_side(1e30, 1e10f), 4294967295u);
  EXPECT_EQ(canvas_side(2.5, 1), 3u) << "halves away from zero";
}

// The steps build on each other: first no size anywhere, then one on the document, then one on the
// page. Each expectation depends on the fields set before it.
TEST(RenderEntry, PageSizePreference) {
  OfdDocument doc;
  OfdPage page;
  EXPECT_EQ(page_size_mm(doc, page), (std::pair{210.0, 297.0}));
  doc.root.common_data = CommonData{};
  doc.root.common_data->page_area = PageArea{};
  doc.root.common_data->page_area->physical_box = StBox{0, 0, 100, 200};
  EXPECT_EQ(page_size_mm(doc, page), (std::pair{100.0, 200.0}));
  // An empty area on the page must not hide the document's box.
  page.area = PageArea{};
  EXPECT_EQ(page_size_mm(doc, page), (std::pair{100.0, 200.0})) << "a PageArea without PhysicalBox";
  page.area->physical_box = StBox{5, 5, 30, 40};
  // Width and height are the box's third and fourth numbers, so the origin 5 5 leaves no trace in
  // the size.
  EXPECT_EQ(page_size_mm(doc, page), (std::pair{30.0, 40.0}));
}

}  // namespace
}  // namespace ofd::render::render_entry_test
