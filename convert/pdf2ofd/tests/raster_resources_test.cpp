// The rasters a page registers as image resources, on every road the
// interpreter has to one: each package file holds exactly the PNG the
// encoder wrote, with no room beside it. The registry keeps them until the
// package is written, so a page of tens of thousands of small rasters held
// each in an encoder's reservation ran out of memory.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "convert/pdf2ofd/document/images/image_placement.h"
#include "convert/pdf2ofd/document/raster_fallback.h"
#include "convert/pdf2ofd/page/transparency/blend_group.h"
#include "convert/pdf2ofd/page/transparency/soft_mask.h"
#include "convert/pdf2ofd/tests/page_run.h"
#include "convert/pdf2ofd/tests/shading_fixtures.h"
#include "render/image/image_decode.h"

namespace ofd::pdf2ofd::raster_resources_test {
namespace {

using pdf2ofd_fixtures::Obj;

// A type 4 grey mesh of one triangle over 10 x 10 points, object `id`.
Obj leaf_mesh(std::uint64_t id) {
  shading_fixtures::BitWriter w;
  w.put(0, 8).put(0, 8).put(0, 8).put(0, 8);
  w.put(0, 8).put(255, 8).put(0, 8).put(128, 8);
  w.put(0, 8).put(0, 8).put(255, 8).put(255, 8);
  return Obj{id,
             "/ShadingType 4 /BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 8 "
             "/ColorSpace /DeviceGray /Decode [0 10 0 10 0 1]",
             w.bytes()};
}

// A form of `content` with `resources`, object `id`.
Obj form(std::uint64_t id, const std::string& resources, const std::string& content) {
  return Obj{id, "/Type /XObject /Subtype /Form /BBox [0 0 200 100] /Resources << " + resources + " >>", content};
}

// `name` drawn three times, each moved by (dx, dy) from the one before.
std::string three_times(const std::string& name, int dx, int dy) {
  std::string out;
  for (int i = 0; i < 3; ++i)
    out += "q 1 0 0 1 " + std::to_string(i * dx) + " " + std::to_string(i * dy) + " cm /" + name + " Do Q ";
  return out;
}

const std::string kGreyRamp = "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>";
const std::string kAxial = "<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 200 0] /Function " +
                           kGreyRamp + " /Extend [true true] >>";
// Circles apart, not starting at a point: no OFD radial colour draws it.
const std::string kRadial = "<< /ShadingType 3 /ColorSpace /DeviceGray /Coords [100 50 10 100 50 40] /Function " +
                            kGreyRamp + " >>";

// An 8 x 8 stencil of stripes, object `id`.
Obj stencil(std::uint64_t id) {
  return Obj{id, "/Type /XObject /Subtype /Image /ImageMask true /Width 8 /Height 8 /BitsPerComponent 1",
             std::string("\xF0\xF0\x0F\x0F\xF0\xF0\x0F\x0F", 8)};
}

// A 4 x 4 RGB picture of 8 bits a sample, object `id`.
Obj rgb_picture(std::uint64_t id) {
  std::string samples;
  for (int i = 0; i < 16; ++i) samples += {static_cast<char>(i * 16), static_cast<char>(255 - i * 16), '\x40'};
  return Obj{id, "/Type /XObject /Subtype /Image /Width 4 /Height 4 /ColorSpace /DeviceRGB /BitsPerComponent 8",
             samples};
}

// Whether `png` is one whole PNG file and nothing after it: the signature,
// then chunks up to an IEND that ends the bytes.
bool whole_png(const std::vector<std::uint8_t>& png) {
  static constexpr std::array<std::uint8_t, 8> kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  static constexpr std::array<std::uint8_t, 12> kIend = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
  return png.size() >= kSignature.size() + kIend.size() &&
         std::equal(kSignature.begin(), kSignature.end(), png.begin()) &&
         std::equal(kIend.begin(), kIend.end(), png.end() - static_cast<std::ptrdiff_t>(kIend.size()));
}

TEST(RegisteredRasters, EachIsHeldAsExactlyTheEncodedFile) {
  struct Case {
    const char* what;
    std::string resources;
    std::string content;
    std::vector<Obj> objects;
    std::size_t rasters;  // image resources the page registers
  };
  const std::vector<Case> cases{
      {"mesh leaves: a type 4 mesh by sh under a 10 x 10 clip, in forms that fan out 3 x 3",
       "/XObject << /X1 5 0 R >>",
       three_times("X1", 60, 0),
       {form(5, "/XObject << /X2 6 0 R >>", three_times("X2", 0, 30)),
        form(6, "/Shading << /M 7 0 R >>", "q 0 0 10 10 re W n /M sh Q"), leaf_mesh(7)},
       9},
      {"a function-based shading by sh (an opaque sampled raster)",
       "/Shading << /F << /ShadingType 1 /Matrix [100 0 0 50 0 0] /Function " + kGreyRamp + " >> >>",
       "/F sh",
       {},
       1},
      {"a radial shading by sh", "/Shading << /R " + kRadial + " >>", "/R sh", {}, 1},
      {"a radial shading pattern, stretched, filling a path",
       "/Pattern << /P 5 0 R >>",
       "/Pattern cs /P scn 20 10 150 80 re f",
       {{5, "<< /PatternType 2 /Matrix [2 0 0 1 -100 0] /Shading " + kRadial + " >>"}},
       1},
      {"a flattened blend group", "/ExtGState << /M << /BM /Multiply >> >>",
       "/M gs 1 1 0 rg 0 0 100 100 re f 0 1 1 rg 50 0 100 100 re f", {}, 1},
      {"an applied soft mask over an axial shading by sh",
       "/Shading << /A " + kAxial + " >> /ExtGState << /S << /SMask << /S /Luminosity /G 5 0 R >> >> >>",
       "/S gs /A sh",
       {Obj{5,
            "/Type /XObject /Subtype /Form /BBox [0 0 200 100] /Group << /S /Transparency /I true >> "
            "/Resources << >>",
            "0.5 g 0 0 100 100 re f"}},
       1},
      {"an image mask painted with a shading pattern",
       "/Pattern << /P 6 0 R >> /XObject << /Im 5 0 R >>",
       "/Pattern cs /P scn q 80 0 0 40 10 10 cm /Im Do Q",
       {stencil(5), {6, "<< /PatternType 2 /Shading " + kAxial + " >>"}},
       1},
      {"an image mask in the fill colour", "/XObject << /Im 5 0 R >>", "1 0 0 rg q 80 0 0 40 10 10 cm /Im Do Q",
       {stencil(5)}, 1},
      {"an RGB image XObject", "/XObject << /Im 5 0 R >>", "q 80 0 0 40 10 10 cm /Im Do Q", {rgb_picture(5)}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RasterFallback rasters;
    ImagePlacement images;
    auto run = page_run::run_page(c.resources, c.content, c.objects, &rasters, &images);
    ASSERT_TRUE(run->ctx);
    // As the page's conversion ends it.
    flatten_blend_group(*run->ctx);
    apply_soft_mask(*run->ctx);
    EXPECT_EQ(run->warnings(), std::vector<std::string>{});
    std::size_t rasters_held = 0;
    for (const auto& [path, bytes] : run->registry.package_files) {
      SCOPED_TRACE(path);
      if (!path.starts_with("Doc_0/Res/Image_")) continue;
      ++rasters_held;
      ASSERT_TRUE(bytes);
      EXPECT_EQ(bytes->capacity(), bytes->size()) << "room held beside the file";
      EXPECT_TRUE(whole_png(*bytes));
      EXPECT_TRUE(render::decode_raster_image(*bytes).has_value());
    }
    EXPECT_EQ(rasters_held, c.rasters);
    EXPECT_EQ(run->registry.document_res.multimedias.size(), c.rasters);
  }
}

}  // namespace
}  // namespace ofd::pdf2ofd::raster_resources_test
