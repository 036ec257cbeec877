// Generic refinement regions: coding round trips in both templates, with
// and without typical prediction, shared contexts, and the segment's
// reference.
#include <gtest/gtest.h>

#include "codecs/jbig2/detail/bitmap_ops.h"
#include "codecs/jbig2/detail/refinement_region.h"
#include "codecs/jbig2/jbig2.h"
#include "jbig2_test_streams.h"

namespace jbig2_refinement_test {
namespace {

using namespace ofd::codecs::jbig2;
using jbig2_test::concat;
using jbig2_test::MqEncoder;

// `b` with every pixel whose index is a multiple of `step` flipped.
Jbig2Bitmap perturbed(const Jbig2Bitmap& b, unsigned step) {
  Jbig2Bitmap out = b;
  for (std::uint32_t y = 0; y < b.height; ++y) {
    for (std::uint32_t x = 0; x < b.width; ++x) {
      if ((y * b.width + x) % step == 0) set_pixel(out, x, y, 1 - pixel_at(b, x, y));
    }
  }
  return out;
}

struct RoundTrip {
  unsigned gr_template;
  int ox;
  int oy;
  std::vector<AtPixel> at;
};

TEST(Jbig2Refinement, DecodesWhatWasCodedAgainstAReference) {
  const RoundTrip cases[] = {
      {0, 0, 0, {{-1, -1}, {-1, -1}}},
      {0, 2, -1, {{0, -1}, {0, 0}}},
      {0, -3, 2, {{2, -1}, {1, 1}}},
      {1, 0, 0, {}},
      {1, 1, 3, {}},
  };
  const Jbig2Bitmap image = jbig2_test::random_bitmap(37, 21, 7);
  const Jbig2Bitmap reference = perturbed(image, 11);
  for (const RoundTrip& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "template " << c.gr_template << " offset " << c.ox << "," << c.oy);
    MqEncoder enc;
    std::vector<MqContext> cx(c.gr_template == 0 ? 8192 : 1024);
    std::vector<AtPixel> enc_at = c.at.empty() ? std::vector<AtPixel>{{0, -1}, {0, 0}} : c.at;
    jbig2_test::encode_refinement(enc, cx, image, reference, c.gr_template, c.ox, c.oy, enc_at);
    const auto coded = enc.finish();
    MqDecoder dec = mq_init(coded);
    RefinementContexts contexts;
    RefinementParams p;
    p.width = image.width;
    p.height = image.height;
    p.gr_template = c.gr_template;
    // Template 1 ignores any AT pixels passed.
    p.at = c.gr_template == 0 ? c.at : std::vector<AtPixel>{{5, 5}, {5, 5}};
    p.ox = c.ox;
    p.oy = c.oy;
    const Jbig2Bitmap out = decode_refinement_region(dec, contexts, p, reference);
    EXPECT_TRUE(jbig2_test::same_pixels(out, image));
  }
}

TEST(Jbig2Refinement, ContextsCarryOverWithinOneHolder) {
  const Jbig2Bitmap a = jbig2_test::random_bitmap(20, 9, 1);
  const Jbig2Bitmap b = jbig2_test::random_bitmap(20, 9, 2);
  MqEncoder enc;
  std::vector<MqContext> cx(8192);
  const std::vector<AtPixel> at = {{0, -1}, {0, 0}};
  jbig2_test::encode_refinement(enc, cx, a, b, 0, 0, 0, at);
  jbig2_test::encode_refinement(enc, cx, b, a, 0, 0, 0, at);
  const auto coded = enc.finish();
  MqDecoder dec = mq_init(coded);
  RefinementContexts contexts;
  RefinementParams p;
  p.width = 20;
  p.height = 9;
  EXPECT_TRUE(jbig2_test::same_pixels(decode_refinement_region(dec, contexts, p, b), a));
  EXPECT_TRUE(jbig2_test::same_pixels(decode_refinement_region(dec, contexts, p, a), b));
}

TEST(Jbig2Refinement, TypicalPredictionCopiesUniformNeighbourhoods) {
  // SLTP 1 on the first row: every pixel of a white reference is white and
  // nothing more is decoded, even over data that would decode to black.
  MqEncoder enc;
  std::vector<MqContext> cx(8192);
  enc.encode(1, cx[0x100]);
  for (int i = 0; i < 64; ++i) enc.encode(1, cx[0]);
  const auto coded = enc.finish();
  MqDecoder dec = mq_init(coded);
  RefinementContexts contexts;
  RefinementParams p;
  p.width = 16;
  p.height = 1;
  p.tpgron = true;
  const Jbig2Bitmap out = decode_refinement_region(dec, contexts, p, make_bitmap(16, 1, 0));
  EXPECT_EQ(count_black_bits(out), 0u);

  // An all-black reference: inside, the 3 x 3 neighbourhood is black and
  // the pixel is copied; along its edge the outside counts as white, so
  // the edge pixels are decoded.
  const Jbig2Bitmap black = new_region_bitmap(5, 5, 1);
  RefinementParams q;
  q.width = 5;
  q.height = 5;
  q.tpgron = true;
  for (std::uint32_t x = 0; x < 5; ++x) {
    EXPECT_EQ(refinement_context(make_bitmap(5, 5, 0), black, x, 0, q) & 0x0F, 0u);
  }
}

// A bitmap of solid blocks on white with a sprinkle of noise, so that a
// reference made from it has uniform neighbourhoods (which typical
// prediction copies) as well as mixed ones.
Jbig2Bitmap blocks(std::uint32_t w, std::uint32_t h, unsigned seed) {
  Jbig2Bitmap b = make_bitmap(w, h, 0);
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      if ((x / 7 + y / 5 + seed) % 3 == 0) set_pixel(b, x, y, 1);
    }
  }
  return perturbed(b, 29 + seed);
}

struct Refinement {
  const char* what;
  Jbig2Bitmap reference;
  Jbig2Bitmap target;
  unsigned gr_template;
  bool tpgron;
};

// A refinement region segment (number 2, type 42) referring to segment 1
// and coding `target` against `reference`.
std::vector<std::uint8_t> refine_segment(const Refinement& r) {
  auto data = jbig2_test::region_info_data(r.target.width, r.target.height, 0, 0, 0);
  data.push_back(static_cast<std::uint8_t>(r.gr_template | (r.tpgron ? 2 : 0)));
  if (r.gr_template == 0) {
    for (std::uint8_t b : {0x00, 0xFF, 0x00, 0x00}) data.push_back(b);  // GRAT (0,-1), (0,0)
  }
  MqEncoder enc;
  std::vector<MqContext> cx(r.gr_template == 0 ? 8192 : 1024);
  jbig2_test::encode_refinement(enc, cx, r.target, r.reference, r.gr_template, 0, 0,
                                {{0, -1}, {0, 0}}, r.tpgron);
  const auto coded = enc.finish();
  data.insert(data.end(), coded.begin(), coded.end());
  return jbig2_test::segment_referring(2, 42, {1}, data);
}

// A stream: page, intermediate generic region of the reference (segment
// 1), and the refinement region referring to it.
std::vector<std::uint8_t> refine_stream(const Refinement& r) {
  const Jbig2Bitmap& base = r.reference;
  return concat({jbig2_test::segment(0, 48, jbig2_test::page_info_data(base.width, base.height)),
                 jbig2_test::segment(1, 36, jbig2_test::generic_region_data(base, 0, 0, 0)),
                 refine_segment(r)});
}

TEST(Jbig2Refinement, SegmentPlacesTheCodedRegion) {
  const Jbig2Bitmap base = jbig2_test::random_bitmap(40, 30, 3, 0.4);
  const Jbig2Bitmap shapes = blocks(45, 33, 1);
  const Jbig2Bitmap white = make_bitmap(40, 30, 0);
  const Refinement cases[] = {
      {"a few pixels changed", base, perturbed(base, 17), 0, false},
      {"every pixel changed", base, perturbed(base, 1), 0, false},
      {"content added to a white reference", white, base, 0, false},
      {"content added to a white reference, template 1", white, base, 1, false},
      {"typical prediction, template 0", shapes, blocks(45, 33, 2), 0, true},
      {"typical prediction, template 1", shapes, blocks(45, 33, 2), 1, true},
      {"typical prediction, near copy, template 0", shapes, perturbed(shapes, 13), 0, true},
      {"typical prediction, near copy, template 1", shapes, perturbed(shapes, 13), 1, true},
      {"typical prediction over a white reference, template 1", white, base, 1, true},
  };
  for (const Refinement& c : cases) {
    SCOPED_TRACE(c.what);
    const auto page = decode_jbig2(refine_stream(c));
    ASSERT_TRUE(page);
    EXPECT_TRUE(jbig2_test::same_pixels(*page, c.target));
  }
}

TEST(Jbig2Refinement, ReferenceToAnImmediateRegionThatBecameThePage) {
  // Segment 1 is an immediate region covering the whole blank page, so it
  // becomes the page; the refinement refers to it, and ORs its target onto
  // that page: the reference it reads is the region as decoded.
  const Jbig2Bitmap base = jbig2_test::random_bitmap(40, 30, 3, 0.4);
  const Refinement r{"", base, perturbed(base, 17), 0, false};
  const auto page = decode_jbig2(
      concat({jbig2_test::segment(0, 48, jbig2_test::page_info_data(40, 30)),
              jbig2_test::segment(1, 38, jbig2_test::generic_region_data(base, 0, 0, 0)),
              refine_segment(r)}));
  ASSERT_TRUE(page);
  Jbig2Bitmap expected = base;
  compose_region(expected, r.target, 0, 0, 0);
  EXPECT_TRUE(jbig2_test::same_pixels(*page, expected));
}

TEST(Jbig2Refinement, ReferenceThatWasNeverDecodedPlacesNothing) {
  // The refinement refers to segment 1, which is not in the stream (as an
  // intermediate text region, which is not decoded, would be missing): the
  // page is not refined in its place.
  const Jbig2Bitmap base = jbig2_test::random_bitmap(40, 30, 3, 0.4);
  const Refinement r{"", base, perturbed(base, 17), 0, false};
  const auto without_region =
      concat({jbig2_test::segment(0, 48, jbig2_test::page_info_data(40, 30)), refine_segment(r)});
  const auto page = decode_jbig2(without_region);
  ASSERT_TRUE(page);
  EXPECT_EQ(count_black_bits(*page), 0u);
}

// The decoder as it was first written, one context computed afresh per
// pixel: the rolling windows of decode_refinement_region must give the same
// pixels and leave the arithmetic decoder in the same state.
Jbig2Bitmap decode_pixel_by_pixel(MqDecoder& decoder, MqContexts& cx,
                                  const RefinementParams& params, const Jbig2Bitmap& reference) {
  Jbig2Bitmap region = make_bitmap(params.width, params.height, 0);
  cx.assign(params.gr_template == 0 ? 8192 : 1024, MqContext{});
  const auto ref_px = [&reference](std::int64_t x, std::int64_t y) {
    const bool inside =
        x >= 0 && y >= 0 && x < std::int64_t{reference.width} && y < std::int64_t{reference.height};
    return inside
               ? pixel_at(reference, static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y))
               : 0;
  };
  int ltp = 0;
  for (std::uint32_t y = 0; y < region.height; ++y) {
    if (params.tpgron) ltp ^= mq_decode_bit(decoder, cx[params.gr_template == 0 ? 0x100 : 0x80]);
    for (std::uint32_t x = 0; x < region.width; ++x) {
      if (ltp) {
        int sum = 0;
        for (int j = -1; j <= 1; ++j) {
          for (int i = -1; i <= 1; ++i) sum += ref_px(x + params.ox + i, y + params.oy + j);
        }
        if (sum == 0) continue;
        if (sum == 9) {
          set_pixel(region, x, y, 1);
          continue;
        }
      }
      const std::uint32_t c = refinement_context(region, reference, x, y, params);
      if (mq_decode_bit(decoder, cx[c])) set_pixel(region, x, y, 1);
    }
  }
  return region;
}

struct Equivalence {
  const char* what;
  unsigned gr_template;
  std::int64_t ox;
  std::int64_t oy;
  std::vector<AtPixel> at;
  bool tpgron;
  std::uint32_t ref_width;
  std::uint32_t ref_height;
};

TEST(Jbig2Refinement, RollingWindowsMatchThePixelByPixelContexts) {
  const Equivalence cases[] = {
      {"aligned, nominal AT", 0, 0, 0, {{0, -1}, {0, 0}}, false, 37, 21},
      {"aligned, template 1", 1, 0, 0, {}, false, 37, 21},
      {"shifted left and down", 0, -3, 2, {{-1, -1}, {1, 1}}, false, 37, 21},
      {"shifted right and up, template 1", 1, 4, -5, {}, false, 37, 21},
      {"AT on the current pixel and past it", 0, 1, 0, {{0, 0}, {-2, 2}}, false, 37, 21},
      {"AT far outside both bitmaps", 0, 0, 0, {{-100, -100}, {90, 90}}, false, 37, 21},
      {"typical prediction, template 0", 0, 0, 0, {{0, -1}, {0, 0}}, true, 37, 21},
      {"typical prediction, template 1, shifted", 1, -2, 1, {}, true, 37, 21},
      {"reference off to the side", 0, 200, 0, {{0, -1}, {0, 0}}, true, 37, 21},
      {"reference narrower than a byte", 1, 0, 0, {}, true, 5, 3},
      {"empty reference", 0, 0, 0, {{0, -1}, {0, 0}}, true, 0, 0},
  };
  // Noise as coded data, so that both readings meet every context often.
  std::vector<std::uint8_t> data(4096);
  std::uint32_t state = 12345;
  for (std::uint8_t& b : data)
    b = static_cast<std::uint8_t>((state = state * 1103515245 + 12345) >> 16);
  for (const Equivalence& c : cases) {
    SCOPED_TRACE(c.what);
    // Blocks make uniform neighbourhoods for typical prediction to copy.
    const Jbig2Bitmap reference =
        c.ref_width == 0 ? Jbig2Bitmap{} : blocks(c.ref_width, c.ref_height, 1);
    RefinementParams p;
    p.width = 41;
    p.height = 19;
    p.gr_template = c.gr_template;
    p.at = c.at;
    p.ox = c.ox;
    p.oy = c.oy;
    p.tpgron = c.tpgron;
    MqDecoder fast = mq_init(data);
    RefinementContexts contexts;
    const Jbig2Bitmap got = decode_refinement_region(fast, contexts, p, reference);
    MqDecoder slow = mq_init(data);
    MqContexts cx;
    const Jbig2Bitmap want = decode_pixel_by_pixel(slow, cx, p, reference);
    EXPECT_TRUE(jbig2_test::same_pixels(got, want));
    EXPECT_EQ(fast.position, slow.position);
    EXPECT_EQ(fast.c, slow.c);
    EXPECT_EQ(fast.a, slow.a);
  }
}

}  // namespace
}  // namespace jbig2_refinement_test
