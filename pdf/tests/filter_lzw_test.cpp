// LZWDecode: a known vector, round trips through an encoder written from
// the definition (both code-width rules, a full table, clear codes), and
// the damage rules (truncation, an impossible code).
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "pdf/filters/filters.h"
#include "pdf/filters/filters_impl.h"

namespace ofd::pdf::filter_lzw_test {
namespace {

// Writes codes of the current width, most significant bit first.
class CodeWriter {
 public:
  void put(std::uint32_t code, std::uint32_t width) {
    for (std::uint32_t i = width; i-- > 0;) {
      if (bits_ % 8 == 0) out_.push_back(0);
      if ((code >> i) & 1) out_.back() |= static_cast<std::uint8_t>(0x80 >> (bits_ % 8));
      ++bits_;
    }
  }
  Bytes take() { return std::move(out_); }

 private:
  Bytes out_;
  std::size_t bits_ = 0;
};

struct EncodeOptions {
  bool early_change = true;
  // Emit a clear code when the table is full (else keep coding with the
  // full table, as the decoder must allow).
  bool clear_when_full = true;
  // Emit a clear code after this many input bytes (0: never).
  std::size_t clear_after = 0;
  bool end_code = true;
};

Bytes lzw_encode(const Bytes& in, const EncodeOptions& o) {
  CodeWriter w;
  std::map<std::pair<std::uint32_t, std::uint8_t>, std::uint32_t> dict;
  std::uint32_t next = 258;
  std::uint32_t width = 9;
  const std::uint32_t early = o.early_change ? 1 : 0;
  auto reset = [&] {
    dict.clear();
    next = 258;
    width = 9;
  };
  w.put(256, width);
  std::int64_t current = -1;
  for (std::size_t i = 0; i < in.size(); ++i) {
    const std::uint8_t b = in[i];
    if (o.clear_after != 0 && i == o.clear_after && current >= 0) {
      w.put(static_cast<std::uint32_t>(current), width);
      w.put(256, width);
      reset();
      current = -1;
    }
    if (current < 0) {
      current = b;
      continue;
    }
    auto it = dict.find({static_cast<std::uint32_t>(current), b});
    if (it != dict.end()) {
      current = it->second;
      continue;
    }
    w.put(static_cast<std::uint32_t>(current), width);
    if (next < 4096) {
      dict[{static_cast<std::uint32_t>(current), b}] = next;
      // The decoder adds this entry one code later and widens after entry
      // c when c + 1 + early reaches 2^width; the encoder, one entry ahead,
      // widens after entry c when c + early does.
      if (width < 12 && next + early >= (1u << width)) ++width;
      ++next;
    } else if (o.clear_when_full) {
      w.put(256, width);
      reset();
    }
    current = b;
  }
  if (current >= 0) w.put(static_cast<std::uint32_t>(current), width);
  if (o.end_code) w.put(257, width);
  return w.take();
}

Bytes sample_text(std::size_t n, std::uint32_t seed) {
  Bytes out;
  std::uint32_t s = seed;
  const std::string words[] = {"stream ", "endobj ", "BT /F1 12 Tf ", "0 0 1 rg ", "q Q "};
  while (out.size() < n) {
    s = s * 1664525u + 1013904223u;
    if ((s >> 28) < 3) {
      out.push_back(static_cast<std::uint8_t>(s >> 16));
    } else {
      const std::string& w = words[(s >> 20) % 5];
      out.insert(out.end(), w.begin(), w.end());
    }
  }
  out.resize(n);
  return out;
}

LZWFlateParams lzw(std::int32_t early_change) {
  LZWFlateParams p;
  p.early_change = early_change;
  return p;
}

// The example of the PDF reference: "-----A---B".
TEST(LzwFilter, ReferenceExample) {
  const Bytes data = {0x80, 0x0B, 0x60, 0x50, 0x22, 0x0C, 0x0C, 0x85, 0x01};
  const PdfResult<Bytes> out = decode_lzw_filter(data, lzw(1));
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(std::string(out->begin(), out->end()), "-----A---B");
}

struct RoundTrip {
  const char* name;
  std::size_t size;
  EncodeOptions options;
  friend void PrintTo(const RoundTrip& c, std::ostream* os) { *os << c.name; }
};

const RoundTrip kRoundTrips[] = {
    {"small_early", 300, {true, true, 0, true}},
    {"small_late", 300, {false, true, 0, true}},
    {"wide_codes_early", 20000, {true, true, 0, true}},
    {"wide_codes_late", 20000, {false, true, 0, true}},
    {"full_table_then_clear", 200000, {true, true, 0, true}},
    {"full_table_kept", 200000, {true, false, 0, true}},
    {"full_table_kept_late", 200000, {false, false, 0, true}},
    {"clear_in_the_middle", 20000, {true, true, 7000, true}},
    {"no_end_code", 5000, {true, true, 0, false}},
};

class LzwRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(LzwRoundTrip, DecodesWhatWasEncoded) {
  const RoundTrip& c = GetParam();
  const Bytes input = sample_text(c.size, 7);
  const Bytes encoded = lzw_encode(input, c.options);
  const PdfResult<Bytes> out = decode_lzw_filter(encoded, lzw(c.options.early_change ? 1 : 0));
  ASSERT_TRUE(out.has_value());
  EXPECT_TRUE(*out == input);
}

INSTANTIATE_TEST_SUITE_P(Streams, LzwRoundTrip, ::testing::ValuesIn(kRoundTrips),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// The width rule matters: data coded with one rule does not decode with
// the other once codes pass 9 bits.
TEST(LzwFilter, EarlyChangeSelectsTheWidthRule) {
  const Bytes input = sample_text(20000, 3);
  const Bytes early = lzw_encode(input, {true, true, 0, true});
  const Bytes late = lzw_encode(input, {false, true, 0, true});
  EXPECT_NE(*decode_lzw_filter(early, lzw(0)), input);
  EXPECT_NE(*decode_lzw_filter(late, lzw(1)), input);
  // Any nonzero value means early change.
  EXPECT_EQ(*decode_lzw_filter(early, lzw(7)), input);
}

// With early change the first 10-bit code follows the addition of entry
// 510, without it entry 511: 253 literal codes after the first add entries
// 258 to 510, so a 9-bit code read right after decides.
TEST(LzwFilter, WidthGrowsAtTheRightEntry) {
  for (const bool early : {true, false}) {
    CodeWriter w;
    w.put(256, 9);
    Bytes expected;
    // Literals 0..254 add entries 258..511 (each code but the first adds one).
    const std::uint32_t literals = early ? 254 : 255;
    for (std::uint32_t i = 0; i < literals; ++i) {
      w.put(i, 9);
      expected.push_back(static_cast<std::uint8_t>(i));
    }
    // The last entry added was 510 (early) or 511: the next code is 10 bits.
    w.put(65, 10);
    expected.push_back(65);
    w.put(257, 10);
    const PdfResult<Bytes> out = decode_lzw_filter(w.take(), lzw(early ? 1 : 0));
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(*out, expected) << (early ? "early" : "late");
  }
}

TEST(LzwFilter, DamageEndsTheOutput) {
  const Bytes input = sample_text(3000, 5);
  Bytes encoded = lzw_encode(input, {true, true, 0, true});
  // Cut inside a code: everything decoded before it is kept.
  Bytes cut(encoded.begin(), encoded.begin() + 400);
  const PdfResult<Bytes> truncated = decode_lzw_filter(cut, lzw(1));
  ASSERT_TRUE(truncated.has_value());
  ASSERT_FALSE(truncated->empty());
  EXPECT_LT(truncated->size(), input.size());
  EXPECT_TRUE(std::equal(truncated->begin(), truncated->end(), input.begin()));

  // A code beyond the table right after a clear (no previous string).
  CodeWriter w;
  w.put(256, 9);
  w.put(65, 9);
  w.put(256, 9);
  w.put(300, 9);
  w.put(66, 9);
  const PdfResult<Bytes> stopped = decode_lzw_filter(w.take(), lzw(1));
  ASSERT_TRUE(stopped.has_value());
  EXPECT_EQ(*stopped, Bytes{65});

  EXPECT_EQ(*decode_lzw_filter({}, lzw(1)), Bytes{});
}

// A code far beyond the table decodes like the next code (previous string
// plus its first byte), and the string it made is the previous one for the
// code after it (regression: the raw code was kept and read an unset entry).
TEST(LzwFilter, CodeBeyondTheTable) {
  CodeWriter w;
  w.put(256, 9);
  w.put('A', 9);
  w.put(300, 9);  // "AA", entry 258
  w.put(258, 9);  // "AA" again, adds 259 = "AAA"
  w.put(259, 9);
  w.put(257, 9);
  const PdfResult<Bytes> out = decode_lzw_filter(w.take(), lzw(1));
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(std::string(out->begin(), out->end()), "AAAAAAAA");
}

TEST(LzwFilter, OutputCap) {
  const Bytes input(100000, 'x');
  const Bytes encoded = lzw_encode(input, {true, true, 0, true});
  const PdfResult<Bytes> out = detail::decode_lzw_capped(encoded, lzw(1), 50000);
  ASSERT_FALSE(out.has_value());
  EXPECT_EQ(out.error(), detail::output_limit_error("LZWDecode"));
  EXPECT_EQ(*detail::decode_lzw_capped(encoded, lzw(1), 100000), input);
}

TEST(LzwFilter, PngPredictorApplies) {
  // Two rows of 3 bytes with the Up tag: the second row adds the first.
  const Bytes raw = {2, 1, 2, 3, 2, 1, 1, 1};
  LZWFlateParams p = lzw(1);
  p.predictor = 12;
  p.columns = 3;
  const PdfResult<Bytes> out = decode_lzw_filter(lzw_encode(raw, {}), p);
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(*out, (Bytes{1, 2, 3, 2, 3, 4}));
}

}  // namespace
}  // namespace ofd::pdf::filter_lzw_test
