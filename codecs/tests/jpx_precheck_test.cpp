// The structural test on code streams assembled byte by byte, one defect per
// case. None of these streams is decodable; only the header walk is tested.
#include "codecs/jpx/detail/jpx_precheck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace ofd::codecs::jpx_precheck_test {
namespace {

using Bytes = std::vector<std::uint8_t>;

void put16(Bytes& b, std::uint32_t v) {
  b.push_back(static_cast<std::uint8_t>(v >> 8));
  b.push_back(static_cast<std::uint8_t>(v));
}

void put32(Bytes& b, std::uint32_t v) {
  put16(b, v >> 16);
  put16(b, v & 0xFFFF);
}

Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// SOC and a one-component SIZ of x1 by y1 starting at (x0, y0).
Bytes soc_siz(std::uint32_t x1 = 8, std::uint32_t y1 = 8, std::uint32_t x0 = 0,
              std::uint32_t y0 = 0) {
  Bytes b{0xFF, 0x4F, 0xFF, 0x51};
  put16(b, 41);  // Lsiz for one component
  put16(b, 0);   // Rsiz
  put32(b, x1);
  put32(b, y1);
  put32(b, x0);
  put32(b, y0);
  put32(b, x1);  // one tile
  put32(b, y1);
  put32(b, 0);
  put32(b, 0);
  put16(b, 1);  // Csiz
  b.insert(b.end(), {0x07, 0x01, 0x01});
  return b;
}

// A marker segment with `payload` bytes of content (length field = payload + 2).
Bytes segment(std::uint8_t code, std::size_t payload) {
  Bytes b{0xFF, code};
  put16(b, static_cast<std::uint32_t>(payload + 2));
  b.insert(b.end(), payload, 0x00);
  return b;
}

// SOT (Lsot 10) with the given Psot, SOD, then `data` bytes of tile data.
// Psot `automatic` counts the tile-part exactly.
constexpr std::uint32_t automatic = 0xFFFFFFFE;
Bytes tile_part(std::size_t data, std::uint32_t psot = automatic, std::uint32_t lsot = 10) {
  Bytes b{0xFF, 0x90};
  put16(b, lsot);
  put16(b, 0);  // Isot
  put32(b, psot == automatic ? static_cast<std::uint32_t>(14 + data) : psot);
  b.insert(b.end(), {0x00, 0x01});  // TPsot, TNsot
  b.insert(b.end(), {0xFF, 0x93});  // SOD
  b.insert(b.end(), data, 0x5A);
  return b;
}

const Bytes kEoc{0xFF, 0xD9};
const Bytes kCod = segment(0x52, 10);
const Bytes kJp2Prefix{0x00, 0x00, 0x00, 0x0C, 0x6A, 0x50, 0x20, 0x20, 0x0D, 0x0A, 0x87, 0x0A};

struct Case {
  std::string name;
  Bytes bytes;
  std::optional<OPJ_CODEC_FORMAT> expected;
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

Bytes cut(Bytes b, std::size_t drop) {
  b.resize(b.size() - drop);
  return b;
}

Bytes with_byte(Bytes b, std::size_t at, std::uint8_t v) {
  b.at(at) = v;
  return b;
}

const std::size_t kSizEnd = soc_siz().size();

// soc_siz() of x1 by y1 on a grid of xt by yt tiles.
Bytes tiled(std::uint32_t x1, std::uint32_t y1, std::uint32_t xt, std::uint32_t yt) {
  Bytes b = soc_siz(x1, y1);
  for (int i = 0; i < 4; ++i) {
    b.at(24 + i) = static_cast<std::uint8_t>(xt >> (24 - 8 * i));
    b.at(28 + i) = static_cast<std::uint8_t>(yt >> (24 - 8 * i));
  }
  return b;
}

// soc_siz() of 16384 by `rows` with one tile-part, padded after EOC to
// `size` bytes: 16384 x 1045 samples and one tile are work that 85 input
// bytes pay for and 84 do not.
Bytes wide_stream(std::uint32_t rows, std::size_t size) {
  Bytes b = soc_siz(16384, rows) + kCod + tile_part(5) + kEoc;
  b.resize(std::max(size, b.size()), 0x00);
  return b;
}

// soc_siz(x1, y1) declaring `components` components (the component
// records are not read by the header walk).
Bytes with_components(std::uint32_t x1, std::uint32_t y1, std::uint8_t components) {
  return with_byte(soc_siz(x1, y1), 41, components) + kCod + tile_part(5) + kEoc;
}

std::vector<Case> cases() {
  const Bytes good = soc_siz() + kCod + tile_part(5) + kEoc;
  return {
      {"three_bytes", {0xFF, 0x4F, 0xFF}, std::nullopt},
      {"tile_grid_at_the_limit", tiled(64, 64, 1, 1) + kCod + tile_part(5) + kEoc, OPJ_CODEC_J2K},
      // 65 x 64 tiles of one pixel: the decoder would prepare each of them.
      {"tile_grid_past_the_limit", tiled(65, 64, 1, 1) + kCod + tile_part(5) + kEoc, std::nullopt},
      {"tile_side_zero", tiled(8, 8, 0, 8) + kCod + tile_part(5) + kEoc, std::nullopt},
      {"empty", {}, std::nullopt},
      {"no_soc_siz_pair", Bytes(64, 0xFF), std::nullopt},
      {"soc_without_siz", Bytes{0xFF, 0x4F, 0xFF, 0x52} + Bytes(40, 0), std::nullopt},
      {"complete_raw_stream", good, OPJ_CODEC_J2K},
      {"complete_without_eoc", soc_siz() + kCod + tile_part(5), OPJ_CODEC_J2K},
      {"behind_jp2_boxes", kJp2Prefix + good, OPJ_CODEC_JP2},
      {"behind_any_bytes", Bytes{0x01, 0x02, 0x03} + good, OPJ_CODEC_JP2},
      {"eoc_in_main_header", soc_siz() + kCod + kEoc, std::nullopt},
      {"main_header_runs_out", soc_siz() + kCod, std::nullopt},
      {"one_byte_after_segment", soc_siz() + kCod + Bytes{0xFF}, std::nullopt},
      {"marker_without_ff", with_byte(good, kSizEnd, 0x00), std::nullopt},
      {"segment_length_below_2", soc_siz() + Bytes{0xFF, 0x52, 0x00, 0x01} + tile_part(5),
       std::nullopt},
      {"segment_length_past_end", soc_siz() + Bytes{0xFF, 0x52, 0x40, 0x00}, std::nullopt},
      {"segment_length_cut_off", soc_siz() + Bytes{0xFF, 0x52, 0x00}, std::nullopt},
      {"several_tile_parts", soc_siz() + kCod + tile_part(5) + tile_part(1) + tile_part(30) + kEoc,
       OPJ_CODEC_J2K},
      {"truncated_tile_data", cut(soc_siz() + kCod + tile_part(20), 5), std::nullopt},
      {"truncated_second_tile_part", cut(soc_siz() + kCod + tile_part(5) + tile_part(20), 1),
       std::nullopt},
      {"sot_header_cut", soc_siz() + kCod + Bytes{0xFF, 0x90, 0x00, 0x0A, 0x00, 0x00},
       std::nullopt},
      {"lsot_below_2", soc_siz() + tile_part(5, automatic, 1), std::nullopt},
      {"lsot_past_end", soc_siz() + tile_part(5, automatic, 0x4000), std::nullopt},
      {"psot_all_ones", soc_siz() + tile_part(5, 0xFFFFFFFF) + kEoc, std::nullopt},
      {"psot_without_data", soc_siz() + tile_part(0) + kEoc, OPJ_CODEC_J2K},
      {"psot_without_data_then_more", soc_siz() + tile_part(0) + tile_part(3) + kEoc,
       OPJ_CODEC_J2K},
      {"psot_one_short_of_sod", soc_siz() + tile_part(0, 13) + kEoc, std::nullopt},
      {"psot_inside_sot_header", soc_siz() + tile_part(5, 8) + kEoc, std::nullopt},
      {"psot_one_data_byte", soc_siz() + tile_part(1) + kEoc, OPJ_CODEC_J2K},
      {"psot_0_with_data", soc_siz() + tile_part(3, 0) + kEoc, OPJ_CODEC_J2K},
      {"psot_0_with_data_no_eoc", soc_siz() + tile_part(3, 0), OPJ_CODEC_J2K},
      {"psot_0_one_data_byte", soc_siz() + tile_part(1, 0) + kEoc, OPJ_CODEC_J2K},
      {"psot_0_only_sod_and_eoc", soc_siz() + tile_part(0, 0) + kEoc, OPJ_CODEC_J2K},
      {"psot_0_only_sod", soc_siz() + tile_part(0, 0), OPJ_CODEC_J2K},
      {"psot_0_sod_cut", cut(soc_siz() + tile_part(0, 0), 1), std::nullopt},
      {"psot_0_after_counted_part", soc_siz() + tile_part(4) + tile_part(2, 0) + kEoc,
       OPJ_CODEC_J2K},
      {"trailing_bytes_after_eoc", good + Bytes{0x00, 0x11}, OPJ_CODEC_J2K},
      // The SIZ segment must declare a non-empty image within the side limit.
      {"siz_16384_wide", soc_siz(16384, 1) + tile_part(5), OPJ_CODEC_J2K},
      {"siz_16384_high", soc_siz(1, 16384) + tile_part(5), OPJ_CODEC_J2K},
      // What SIZ declares must be work the input's size pays for: a few
      // bytes declaring a full-size image (or 638 tiles over 30 Mpixels, the
      // 143-byte stream a fuzz run found) would make the decoder allocate
      // and fill every sample of it.
      {"siz_16384_square_in_a_few_bytes", soc_siz(16384, 16384) + tile_part(5), std::nullopt},
      {"work_of_the_base_in_a_few_bytes", soc_siz(16384, 1023) + tile_part(5), OPJ_CODEC_J2K},
      {"work_paid_by_the_last_byte", wide_stream(1045, 85), OPJ_CODEC_J2K},
      {"work_one_byte_short", wide_stream(1045, 84), std::nullopt},
      {"one_component_within_the_base", with_components(4096, 2048, 1), OPJ_CODEC_J2K},
      {"three_components_past_it", with_components(4096, 2048, 3), std::nullopt},
      {"max_tiles_leave_room_for_samples", tiled(2048, 4096, 32, 64) + kCod + tile_part(5) + kEoc,
       OPJ_CODEC_J2K},
      {"max_tiles_cost_work_of_their_own", tiled(4096, 4096, 64, 64) + kCod + tile_part(5) + kEoc,
       std::nullopt},
      {"siz_16385_wide", soc_siz(16385, 1) + tile_part(5), std::nullopt},
      {"siz_16385_high", soc_siz(1, 16385) + tile_part(5), std::nullopt},
      {"siz_offset_brings_width_in", soc_siz(16400, 8, 100) + tile_part(5), OPJ_CODEC_J2K},
      {"siz_huge", soc_siz(0xFFFFFFFF, 0xFFFFFFFF) + tile_part(5), std::nullopt},
      {"siz_empty_width", soc_siz(8, 8, 8) + tile_part(5), std::nullopt},
      {"siz_empty_height", soc_siz(8, 4, 0, 5) + tile_part(5), std::nullopt},
      {"siz_too_short", Bytes{0xFF, 0x4F} + segment(0x51, 20) + tile_part(5), std::nullopt},
  };
}

class JpxPrecheck : public testing::TestWithParam<Case> {};

TEST_P(JpxPrecheck, GivesFormatOrNothing) {
  const Case& c = GetParam();
  EXPECT_EQ(jpx_precheck(c.bytes), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Streams, JpxPrecheck, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<Case>& p) { return p.param.name; });

}  // namespace
}  // namespace ofd::codecs::jpx_precheck_test
