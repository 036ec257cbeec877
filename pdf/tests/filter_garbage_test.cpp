// Damaged input of every kind through every decoder: random bytes, and
// valid streams with bytes flipped or cut short. Each call must return (a
// value or an error) without crashing, hanging or reading out of bounds;
// run under the sanitizer build this is what catches a missed bound.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

#include "pdf/function/postscript_calc.h"
#include "pdf/filters/filters.h"

namespace ofd::pdf::filter_garbage_test {
namespace {

class Rng {
 public:
  explicit Rng(std::uint32_t seed) : s_(seed) {}
  std::uint32_t next() {
    s_ ^= s_ << 13;
    s_ ^= s_ >> 17;
    s_ ^= s_ << 5;
    return s_;
  }

 private:
  std::uint32_t s_;
};

Bytes random_bytes(Rng& rng, std::size_t n, bool sparse) {
  Bytes out(n);
  for (auto& b : out) {
    const std::uint32_t r = rng.next();
    // Fax data is mostly runs of zeros and short codes; sparse bytes reach
    // deeper into the fax decoders than uniform noise.
    b = static_cast<std::uint8_t>(sparse ? (r & 0x300 ? r & 0x31 : r) : r);
  }
  return out;
}

void decode_everything(const Bytes& data) {
  (void)decode_ascii_hex_filter(data);
  (void)decode_ascii85_filter(data);
  (void)decode_run_length_filter(data);
  (void)decode_dct_filter(data);
  (void)inflate_lenient(data);
  for (const std::int32_t predictor : {1, 2, 12}) {
    LZWFlateParams p;
    p.predictor = predictor;
    p.columns = 7;
    p.n_components = 3;
    for (const std::int32_t bits : {1, 8, 16}) {
      p.bits_per_component = bits;
      (void)decode_flate_filter(data, p);
      (void)decode_lzw_filter(data, p);
    }
  }
  for (const std::int32_t k : {-1, 0, 1, 4}) {
    for (const std::uint32_t columns : {1u, 13u, 1728u}) {
      for (const bool eol : {false, true}) {
        CCITTFaxDecodeParams p;
        p.k = k;
        p.columns = columns;
        p.rows = k < 0 ? 0 : 40;
        p.end_of_line = eol;
        p.encoded_byte_align = columns == 13;
        p.end_of_block = !eol;
        const PdfResult<Bytes> out = decode_ccitt_filter(data, p);
        if (out && p.rows != 0) {
          EXPECT_EQ(out->size(), std::size_t{p.rows} * ((columns + 7) / 8));
        }
      }
    }
  }
}

TEST(DamagedInput, RandomBytes) {
  Rng rng(2024);
  for (int i = 0; i < 1500; ++i) {
    decode_everything(random_bytes(rng, rng.next() % 600, i % 2 == 0));
  }
}

TEST(DamagedInput, FlippedAndTruncatedStreams) {
  Bytes plain;
  for (int i = 0; i < 5000; ++i) plain.push_back(static_cast<std::uint8_t>((i * i) >> 3));
  Bytes zlib(compressBound(plain.size()));
  uLongf len = zlib.size();
  ASSERT_EQ(compress(zlib.data(), &len, plain.data(), plain.size()), Z_OK);
  zlib.resize(len);
  Rng rng(7);
  for (int i = 0; i < 200; ++i) {
    Bytes damaged = zlib;
    damaged[rng.next() % damaged.size()] ^= static_cast<std::uint8_t>(1 + rng.next() % 255);
    // Cut the tail by erasing it: resize() here makes GCC 12 at -O1 see a
    // possible growth and report an impossible memset bound.
    const std::size_t cut = rng.next() % (damaged.size() / 2);
    damaged.erase(damaged.end() - static_cast<std::ptrdiff_t>(cut), damaged.end());
    decode_everything(damaged);
  }
}

TEST(DamagedInput, CalculatorPrograms) {
  const char* words[] = {"{",     "}",    "if",  "ifelse",   "1",    "-3.5", "dup", "roll", "copy",
                         "index", "idiv", "mod", "bitshift", "atan", "exch", "pop", "true", "not"};
  Rng rng(99);
  for (int i = 0; i < 500; ++i) {
    std::string program = "{";
    const int n = static_cast<int>(rng.next() % 40);
    for (int w = 0; w < n; ++w) program += std::string(" ") + words[rng.next() % std::size(words)];
    program += " }";
    const PdfResult<PsFunc> f = parse_ps_function(program);
    if (!f) continue;
    std::vector<float> out(1);
    (void)ps_function_apply(*f, std::vector<float>{0.5f, 2}, out);
  }
}

}  // namespace
}  // namespace ofd::pdf::filter_garbage_test
