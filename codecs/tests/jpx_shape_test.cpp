// The shape test on image records filled in by hand, so that sizes at the
// side limit (whose samples would take gigabytes) can be checked without
// decoding anything.
#include "codecs/jpx/detail/jpx_openjpeg.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace ofd::codecs::jpx_shape_test {
namespace {

// A header as opj_read_header leaves it: x1 by y1 from (x0, y0), `count`
// full-size 8-bit components, no samples.
struct Header {
  opj_image_t image{};
  std::vector<opj_image_comp_t> comps;
  OPJ_INT32 sample = 0;  // stands in for decoded sample data

  Header(const Header&) = delete;
  Header& operator=(const Header&) = delete;

  Header(std::uint32_t x1, std::uint32_t y1, std::uint32_t x0 = 0, std::uint32_t y0 = 0,
         std::uint32_t count = 1)
      : comps(count) {
    image.x0 = x0;
    image.y0 = y0;
    image.x1 = x1;
    image.y1 = y1;
    for (opj_image_comp_t& c : comps) {
      c = opj_image_comp_t{};
      c.dx = 1;
      c.dy = 1;
      c.w = x1 > x0 ? x1 - x0 : 0;
      c.h = y1 > y0 ? y1 - y0 : 0;
      c.prec = 8;
    }
    image.numcomps = count;
    image.comps = comps.empty() ? nullptr : comps.data();
  }

  void decode() {
    for (opj_image_comp_t& c : comps) c.data = &sample;
  }
};

// A header of x1 by y1 from (x0, y0) with `count` components, then `change`.
struct ShapeCase {
  std::string name;
  std::uint32_t x1, y1, x0, y0, count;
  std::function<void(Header&)> change;
  bool fits_header;   // at the Header stage
  bool fits_decoded;  // at the Decoded stage, once every component has samples
};

void PrintTo(const ShapeCase& c, std::ostream* os) {
  *os << c.name;
}

void same(Header&) {}

std::vector<ShapeCase> cases() {
  return {
      {"largest", 16384, 16384, 0, 0, 1, same, true, true},
      {"largest_three_components", 16384, 16384, 0, 0, 3, same, true, true},
      {"one_pixel", 1, 1, 0, 0, 1, same, true, true},
      {"one_too_wide", 16385, 1, 0, 0, 1, same, false, false},
      {"one_too_high", 1, 16385, 0, 0, 1, same, false, false},
      {"far_too_large", 0xFFFFFFFF, 0xFFFFFFFF, 0, 0, 1, same, false, false},
      {"offset_origin_within_limit", 16484, 200, 100, 100, 1, same, true, true},
      {"offset_origin_past_limit", 16485, 200, 100, 100, 1, same, false, false},
      {"empty_width", 5, 5, 5, 0, 1, same, false, false},
      {"origin_past_corner", 5, 5, 0, 9, 1, same, false, false},
      {"no_components", 4, 4, 0, 0, 0, same, false, false},
      {"four_components", 4, 4, 0, 0, 4, same, true, true},
      {"five_components", 4, 4, 0, 0, 5, same, false, false},
      {"thousands_of_components", 16384, 16384, 0, 0, 16384, same, false, false},
      {"sub_sampled_across", 4, 4, 0, 0, 3,
       [](Header& h) {
         h.comps[1].dx = 2;
         h.comps[1].w = 2;
       },
       false, false},
      {"sub_sampled_down", 4, 4, 0, 0, 1,
       [](Header& h) {
         h.comps[0].dy = 2;
         h.comps[0].h = 2;
       },
       false, false},
      {"reduced_component", 4, 4, 0, 0, 3,
       [](Header& h) {
         h.comps[2].w = 2;
         h.comps[2].h = 2;
       },
       false, false},
      {"precision_31", 4, 4, 0, 0, 1, [](Header& h) { h.comps[0].prec = 31; }, true, true},
      {"precision_0", 4, 4, 0, 0, 1, [](Header& h) { h.comps[0].prec = 0; }, false, false},
      {"precision_32", 4, 4, 0, 0, 1, [](Header& h) { h.comps[0].prec = 32; }, false, false},
  };
}

class JpxShape : public testing::TestWithParam<ShapeCase> {};

TEST_P(JpxShape, FitsAtBothStages) {
  const ShapeCase& c = GetParam();
  Header h(c.x1, c.y1, c.x0, c.y0, c.count);
  c.change(h);
  EXPECT_EQ(jpx_image_fits(h.image, JpxShapeStage::Header), GetParam().fits_header);
  // Before decoding there are no samples, which only the Decoded stage minds.
  EXPECT_FALSE(jpx_image_fits(h.image, JpxShapeStage::Decoded));
  h.decode();
  EXPECT_EQ(jpx_image_fits(h.image, JpxShapeStage::Decoded), GetParam().fits_decoded);
}

INSTANTIATE_TEST_SUITE_P(Headers, JpxShape, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<ShapeCase>& p) { return p.param.name; });

// A component that decoding left without samples fails the Decoded stage even
// when the others have theirs.
TEST(JpxShapeDecoded, EveryComponentNeedsSamples) {
  Header h(4, 4, 0, 0, 3);
  h.decode();
  h.comps[1].data = nullptr;
  EXPECT_TRUE(jpx_image_fits(h.image, JpxShapeStage::Header));
  EXPECT_FALSE(jpx_image_fits(h.image, JpxShapeStage::Decoded));
}

}  // namespace
}  // namespace ofd::codecs::jpx_shape_test
