// FlateDecode: the three inflate attempts (zlib, raw deflate, lenient), the
// parameter checks, the output cap, and the PNG and TIFF predictors.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <string>

#include "pdf/filters/filters.h"
#include "pdf/filters/filters_impl.h"

namespace ofd::pdf::filter_flate_test {
namespace {

Bytes sample(std::size_t n) {
  Bytes out(n);
  std::uint32_t s = 99;
  for (auto& b : out) {
    s = s * 1103515245u + 12345u;
    b = static_cast<std::uint8_t>((s >> 16) % 7 == 0 ? s >> 8 : 'a' + (s >> 20) % 4);
  }
  return out;
}

// Deflates with the given window bits: 15 zlib, -15 raw.
Bytes deflate_bytes(const Bytes& in, int window_bits) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, 6, Z_DEFLATED, window_bits, 8, Z_DEFAULT_STRATEGY), Z_OK);
  Bytes out(deflateBound(&z, in.size()));
  z.next_in = const_cast<Bytef*>(in.data());
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

LZWFlateParams flate(std::int32_t predictor = 1, std::int32_t columns = 1, std::int32_t colors = 1,
                     std::int32_t bits = 8) {
  LZWFlateParams p;
  p.predictor = predictor;
  p.columns = columns;
  p.n_components = colors;
  p.bits_per_component = bits;
  return p;
}

// Rows of white with a few dark bytes, as a scanned page: it deflates a
// hundredfold, so its output outgrows the filter's first buffer.
Bytes white_rows(std::size_t n) {
  Bytes out(n, 0xFF);
  std::uint32_t s = 7;
  for (std::size_t i = 0; i < n; i += 997) {
    s = s * 1103515245u + 12345u;
    out[i] = static_cast<std::uint8_t>(s >> 24);
  }
  return out;
}

// Each attempt on a small output, on one that outgrows the first buffer of
// the no-mapping path, and on one past the part of the thread's output
// region kept resident between streams (its pages given back and mapped
// again after each stream): every output exact whatever came before it.
TEST(FlateFilter, InflateAttempts) {
  for (const Bytes& data : {sample(50000), white_rows(1 << 20), white_rows(5 << 20), sample(50000)}) {
    SCOPED_TRACE(data.size());
    const Bytes zlib = deflate_bytes(data, 15);

    EXPECT_EQ(*decode_flate_filter(zlib, flate()), data);
    EXPECT_EQ(*decode_flate_filter(deflate_bytes(data, -15), flate()), data) << "raw deflate";

    Bytes bad_adler = zlib;
    bad_adler.back() ^= 0x55;
    EXPECT_EQ(*decode_flate_filter(bad_adler, flate()), data) << "wrong checksum";

    Bytes trailing = zlib;
    trailing.insert(trailing.end(), {'e', 'n', 'd', 's', 't', 'r', 'e', 'a', 'm'});
    EXPECT_EQ(*decode_flate_filter(trailing, flate()), data) << "bytes after the stream";

    const Bytes cut(zlib.begin(), zlib.begin() + static_cast<std::ptrdiff_t>(zlib.size() / 2));
    const PdfResult<Bytes> partial = decode_flate_filter(cut, flate());
    ASSERT_TRUE(partial.has_value());
    EXPECT_GT(partial->size(), 0u);
    EXPECT_LT(partial->size(), data.size());
    EXPECT_TRUE(std::equal(partial->begin(), partial->end(), data.begin())) << "truncated";
  }
}

TEST(FlateFilter, Failures) {
  struct Case {
    const char* name;
    Bytes input;
    LZWFlateParams params;
    PdfReadError expected;
  };
  const Bytes ok = deflate_bytes(Bytes{1, 2, 3}, 15);
  const Case cases[] = {
      {"empty", {}, flate(), PdfReadError::Other{"can't inflate"}},
      {"garbage", {0xFF, 0xFF, 0xFF, 0xFF}, flate(), PdfReadError::Other{"can't inflate"}},
      {"colors", ok, flate(1, 1, 1024), PdfReadError::Other{"n_components out of range"}},
      {"columns", ok, flate(1, 1 << 20), PdfReadError::Other{"columns too large"}},
      {"negative_predictor", ok, flate(-1), PdfReadError::Invalid{}},
      {"checks_before_inflating", {}, flate(-1), PdfReadError::Invalid{}},
  };
  for (const Case& c : cases) {
    const PdfResult<Bytes> out = decode_flate_filter(c.input, c.params);
    ASSERT_FALSE(out.has_value()) << c.name;
    EXPECT_EQ(out.error(), c.expected) << c.name << ": " << fmt_pdf_read_error(out.error());
  }
}

TEST(FlateFilter, OutputCap) {
  const Bytes zeros(100000, 0);
  for (const int window : {15, -15}) {
    const Bytes bomb = deflate_bytes(zeros, window);
    const PdfResult<Bytes> refused = detail::decode_flate_capped(bomb, flate(), 99999);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), detail::output_limit_error("FlateDecode"));
    // Output of exactly the cap fits.
    EXPECT_EQ(*detail::decode_flate_capped(bomb, flate(), 100000), zeros);
  }
  // A damaged bomb is refused by the lenient attempt as well.
  Bytes bad = deflate_bytes(zeros, 15);
  bad.back() ^= 1;
  EXPECT_FALSE(detail::decode_flate_capped(bad, flate(), 50000).has_value());
}

TEST(FlateFilter, InflateLenient) {
  const Bytes data = sample(30000);
  Bytes zlib = deflate_bytes(data, 15);
  EXPECT_EQ(inflate_lenient(zlib), data);
  zlib.back() ^= 1;
  EXPECT_EQ(inflate_lenient(zlib), data) << "everything before the checksum error";
  EXPECT_TRUE(inflate_lenient(deflate_bytes(data, -15)).empty()) << "no zlib header";
  EXPECT_TRUE(inflate_lenient({}).empty());
}

// Forward PNG filtering, written from the PNG definition, for round trips.
Bytes png_encode(const Bytes& raw, std::size_t width, std::size_t bpp, std::uint8_t tag) {
  Bytes out;
  const std::size_t rows = raw.size() / width;
  for (std::size_t r = 0; r < rows; ++r) {
    out.push_back(tag);
    for (std::size_t i = 0; i < width; ++i) {
      const int x = raw[r * width + i];
      const int a = i >= bpp ? raw[r * width + i - bpp] : 0;
      const int b = r > 0 ? raw[(r - 1) * width + i] : 0;
      const int c = r > 0 && i >= bpp ? raw[(r - 1) * width + i - bpp] : 0;
      int pred = 0;
      switch (tag) {
        case 1:
          pred = a;
          break;
        case 2:
          pred = b;
          break;
        case 3:
          pred = (a + b) / 2;
          break;
        case 4: {
          const int p = a + b - c;
          const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
          pred = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
          break;
        }
        default:
          break;
      }
      out.push_back(static_cast<std::uint8_t>(x - pred));
    }
  }
  return out;
}

TEST(FlatePredictor, PngRowTypesRoundTrip) {
  // Bright samples so Average sums pass 255.
  Bytes raw(6 * 30);
  for (std::size_t i = 0; i < raw.size(); ++i)
    raw[i] = static_cast<std::uint8_t>(180 + (i * 53) % 76);
  for (std::uint8_t tag = 0; tag < 5; ++tag) {
    const Bytes encoded = png_encode(raw, 30, 3, tag);
    const PdfResult<Bytes> out = decode_flate_filter(deflate_bytes(encoded, 15), flate(15, 10, 3));
    ASSERT_TRUE(out.has_value()) << int{tag};
    EXPECT_EQ(*out, raw) << "tag " << int{tag};
  }
}

TEST(FlatePredictor, PngRowCounting) {
  struct Case {
    const char* name;
    Bytes inflated;
    Bytes expected;
  };
  const Case cases[] = {
      {"two_rows", {0, 1, 2, 3, 4, 2, 1, 1, 1, 1}, {1, 2, 3, 4, 2, 3, 4, 5}},
      {"partial_row_dropped", {0, 1, 2, 3, 4, 2, 1, 1, 1}, {1, 2, 3, 4}},
      {"sub_first_pixel", {1, 5, 1, 1, 1}, {5, 6, 7, 8}},
  };
  for (const Case& c : cases) {
    const PdfResult<Bytes> out = decode_flate_filter(deflate_bytes(c.inflated, 15), flate(12, 4));
    ASSERT_TRUE(out.has_value()) << c.name;
    EXPECT_EQ(*out, c.expected) << c.name;
  }
  const PdfResult<Bytes> bad =
      decode_flate_filter(deflate_bytes({0, 1, 2, 3, 4, 5, 1, 1, 1, 1}, 15), flate(12, 4));
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error(), PdfReadError(PdfReadError::IncorrectPredictorType{5}));
}

TEST(FlatePredictor, PngRowSizeFollowsBitsPerComponent) {
  // Row bytes = ceil(Colors x BitsPerComponent x Columns / 8); the Sub and
  // Up filters look back max(1, ceil(Colors x BitsPerComponent / 8)) bytes.
  struct Case {
    const char* name;
    LZWFlateParams params;
    Bytes inflated;
    Bytes expected;
  };
  const Case cases[] = {
      {"1_bit_16_columns_two_rows", flate(15, 16, 1, 1), {0, 0xF0, 0x0F, 2, 0x0F, 0xF0},
       {0xF0, 0x0F, 0xFF, 0xFF}},
      {"4_bit_sub_looks_back_one_byte", flate(15, 4, 1, 4), {1, 0x12, 0x11}, {0x12, 0x23}},
      {"2_bit_3_colors_5_columns", flate(15, 5, 3, 2), {0, 1, 2, 3, 4, 2, 1, 1, 1, 1},
       {1, 2, 3, 4, 2, 3, 4, 5}},
      {"16_bit_sub_looks_back_two_bytes", flate(15, 2, 1, 16), {1, 1, 2, 1, 1}, {1, 2, 2, 3}},
      {"16_bit_rgb_up", flate(15, 1, 3, 16), {0, 1, 2, 3, 4, 5, 6, 2, 1, 1, 1, 1, 1, 1},
       {1, 2, 3, 4, 5, 6, 2, 3, 4, 5, 6, 7}},
  };
  for (const Case& c : cases) {
    const PdfResult<Bytes> out = decode_flate_filter(deflate_bytes(c.inflated, 15), c.params);
    ASSERT_TRUE(out.has_value()) << c.name << ": " << fmt_pdf_read_error(out.error());
    EXPECT_EQ(*out, c.expected) << c.name;
  }
}

TEST(FlatePredictor, TiffHorizontalDifferencing) {
  struct Case {
    const char* name;
    LZWFlateParams params;
    Bytes encoded;
    Bytes expected;
  };
  const Case cases[] = {
      {"8_bit_rgb",
       flate(2, 3, 3),
       {10, 20, 30, 1, 2, 3, 255, 0, 1, /* row 2 */ 5, 5, 5, 1, 1, 1, 0, 0, 0},
       {10, 20, 30, 11, 22, 33, 10, 22, 34, 5, 5, 5, 6, 6, 6, 6, 6, 6}},
      {"16_bit_gray",
       flate(2, 3, 1, 16),
       {0x01, 0xFF, 0x00, 0x02, 0xFF, 0xFF},
       {0x01, 0xFF, 0x02, 0x01, 0x02, 0x00}},
      // 1 bit: each set bit flips the colour from the pixel before.
      {"1_bit", flate(2, 8, 1, 1), {0b10010000}, {0b11100000}},
      // 4 bits, two components: nibbles add to the same component one pixel left.
      {"4_bit_two_components", flate(2, 2, 2, 4), {0x12, 0x1F}, {0x12, 0x21}},
      {"partial_row_unchanged", flate(2, 2), {1, 1, 7}, {1, 2, 7}},
      {"unsupported_width_unchanged", flate(2, 2, 1, 12), {1, 2, 3}, {1, 2, 3}},
      {"predictor_1_unchanged", flate(1, 2), {1, 2, 3}, {1, 2, 3}},
  };
  for (const Case& c : cases) {
    const PdfResult<Bytes> out = decode_flate_filter(deflate_bytes(c.encoded, 15), c.params);
    ASSERT_TRUE(out.has_value()) << c.name;
    EXPECT_EQ(*out, c.expected) << c.name;
  }
}

}  // namespace
}  // namespace ofd::pdf::filter_flate_test
