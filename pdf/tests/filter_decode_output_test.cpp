// DecodeOutput: the growing output of LZW, RunLength and CCITT. Every case
// writes a known byte sequence through room()/commit() in pieces and checks
// that finish() gives it back whole, without more slack than promised, and
// that the cap is held exactly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "pdf/filters/decode_output.h"

namespace ofd::pdf::detail::filter_decode_output_test {
namespace {

struct WriteCase {
  const char* what;
  std::size_t estimate;  // first block
  std::size_t cap;
  std::size_t total;     // bytes written (stopping early at the cap)
  std::size_t piece;     // bytes asked for and written per room() call
  std::size_t ratio;     // output bytes per input byte the decoder reports; 0: no progress noted
};

const WriteCase kWrites[] = {
    {"fits the first block exactly", 100, 1 << 20, 100, 10, 4},
    {"first block far too long: given back", 100000, 1 << 20, 10, 3, 4},
    {"small probe, then one block of the predicted length", 64, 1 << 24, 500000, 1000, 5},
    {"no progress noted: blocks grow by a quarter", 1000, 1 << 24, 300000, 7, 0},
    {"prediction too short: blocks after the first", 200000, 1 << 24, 900000, 4096, 1},
    {"pieces larger than what is left in a block", 5000, 1 << 20, 100000, 4096, 2},
    {"stops exactly at the cap", 16, 50, 80, 3, 4},
    {"cap below the estimate", 1000, 20, 20, 1, 4},
};

class DecodeOutputWrites : public ::testing::TestWithParam<WriteCase> {};

TEST_P(DecodeOutputWrites, GivesBackEveryByteInOrder) {
  const WriteCase& c = GetParam();
  DecodeOutput out(c.estimate, c.cap);
  const std::size_t input = c.ratio ? c.total / c.ratio + 1 : 0;
  std::size_t written = 0;
  bool refused = false;
  while (written < c.total) {
    if (c.ratio) out.note_input(written / c.ratio, input);
    const std::size_t need = std::min(c.piece, c.total - written);
    const std::span<std::uint8_t> room = out.room(need);
    if (room.empty()) {
      refused = true;
      break;
    }
    ASSERT_GE(room.size(), need) << c.what;
    for (std::size_t i = 0; i < need; ++i) room[i] = static_cast<std::uint8_t>((written + i) * 7);
    out.commit(need);
    written += need;
  }
  EXPECT_EQ(refused, c.total > c.cap) << c.what;
  EXPECT_LE(written, c.cap) << c.what;
  EXPECT_EQ(out.size(), written) << c.what;
  const Bytes bytes = out.finish();
  ASSERT_EQ(bytes.size(), written) << c.what;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    ASSERT_EQ(bytes[i], static_cast<std::uint8_t>(i * 7)) << c.what << " at " << i;
  }
  EXPECT_LE(bytes.capacity() - bytes.size(), bytes.size() / 8 + 4096) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Table, DecodeOutputWrites, ::testing::ValuesIn(kWrites));

TEST(DecodeOutputCap, RoomNeverReachesPastTheCap) {
  // Rows: bytes held before asking, the bytes asked for, whether room is given.
  const struct {
    std::size_t held;
    std::size_t need;
    bool given;
  } kRows[] = {
      {0, 10, true},   // exactly the cap
      {0, 11, false},  // one byte over
      {9, 1, true},    // the last byte
      {10, 1, false},  // full
  };
  for (const auto& r : kRows) {
    DecodeOutput out(4, 10);
    if (r.held) {
      auto room = out.room(r.held);
      ASSERT_GE(room.size(), r.held);
      out.commit(r.held);
    }
    const auto room = out.room(r.need);
    EXPECT_EQ(!room.empty(), r.given) << r.held << " + " << r.need;
    EXPECT_LE(room.size(), 10 - r.held) << r.held << " + " << r.need;
  }
}

}  // namespace
}  // namespace ofd::pdf::detail::filter_decode_output_test
