// The memory stream callbacks, driven the way OpenJPEG drives them: each case
// is a run of calls on a fresh 10-byte source, with the answer and the
// position expected after every call.
#include "codecs/jpx/detail/jpx_stream.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace ofd::codecs::jpx_stream_test {
namespace {

constexpr std::array<std::uint8_t, 10> kData{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
// OpenJPEG's read callback reports the end of the stream with this all-ones value, so a count of 0
// is not the end marker.
constexpr OPJ_SIZE_T kEndOfStream = static_cast<OPJ_SIZE_T>(-1);
constexpr OPJ_OFF_T kOffMax = std::numeric_limits<OPJ_OFF_T>::max();
constexpr OPJ_OFF_T kOffMin = std::numeric_limits<OPJ_OFF_T>::min();

enum class Op { Read, Skip, Seek };

// One call and what must hold after it. The argument is signed because skips go backwards and a
// seek may be given a negative offset; a read casts it to an unsigned size, so read rows keep it
// at 0 or above.
struct Step {
  Op op;
  OPJ_OFF_T argument;    // bytes to read, distance to skip, offset to seek to
  std::int64_t answer;   // return value (seek: 1 true, 0 false)
  std::size_t position;  // afterwards
};

struct Case {
  std::string name;
  std::vector<Step> steps;
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

std::vector<Case> cases() {
  // The test casts what the read callback returns in the same way, so the two compare equal in the
  // signed answer field.
  const auto end = static_cast<std::int64_t>(kEndOfStream);
  // A skip answers the distance really moved: 100 from position 6 answers 4 and stops at 10, and
  // -5 from 2 answers -2 and stops at 0. A skip that moves nothing answers -1, even a skip of 0. A
  // seek does not clamp: 11 from position 3 answers 0 and the position stays 3.
  return {
      {"read_within", {{Op::Read, 4, 4, 4}, {Op::Read, 3, 3, 7}}},
      {"read_past_end_is_short", {{Op::Read, 8, 8, 8}, {Op::Read, 8, 2, 10}}},
      {"read_at_end", {{Op::Read, 10, 10, 10}, {Op::Read, 1, end, 10}}},
      {"read_zero", {{Op::Read, 0, 0, 0}}},
      {"skip_forward", {{Op::Skip, 3, 3, 3}, {Op::Skip, 4, 4, 7}}},
      {"skip_past_end_clamps", {{Op::Skip, 6, 6, 6}, {Op::Skip, 100, 4, 10}}},
      {"skip_at_end", {{Op::Skip, 10, 10, 10}, {Op::Skip, 1, -1, 10}}},
      {"skip_zero", {{Op::Skip, 2, 2, 2}, {Op::Skip, 0, -1, 2}}},
      {"skip_back", {{Op::Skip, 7, 7, 7}, {Op::Skip, -3, -3, 4}}},
      {"skip_back_before_start_clamps", {{Op::Skip, 2, 2, 2}, {Op::Skip, -5, -2, 0}}},
      {"skip_back_at_start", {{Op::Skip, -1, -1, 0}}},
      {"skip_extreme_distances", {{Op::Skip, kOffMax, 10, 10}, {Op::Skip, kOffMin, -10, 0}}},
      {"seek_inside", {{Op::Seek, 6, 1, 6}, {Op::Read, 10, 4, 10}}},
      {"seek_to_end", {{Op::Seek, 10, 1, 10}, {Op::Read, 1, end, 10}}},
      {"seek_beyond_end_keeps_position", {{Op::Seek, 3, 1, 3}, {Op::Seek, 11, 0, 3}}},
      {"seek_negative_keeps_position", {{Op::Seek, 5, 1, 5}, {Op::Seek, -1, 0, 5}}},
      {"seek_back_then_read", {{Op::Read, 9, 9, 9}, {Op::Seek, 1, 1, 1}, {Op::Read, 2, 2, 3}}},
  };
}

class JpxStream : public testing::TestWithParam<Case> {};

TEST_P(JpxStream, CallsAnswerAndMove) {
  JpxMemorySource source{kData.data(), kData.size(), 0};
  // The buffer must be at least as large as the biggest read argument in the table, now 10. The
  // fill value differs from every source byte, so a byte that was counted but not written fails
  // the comparison.
  std::vector<std::uint8_t> buffer(16, 0xEE);
  for (std::size_t i = 0; i < GetParam().steps.size(); ++i) {
    const Step& step = GetParam().steps[i];
    SCOPED_TRACE(i);
    // Kept because the call itself moves the position, and the bytes read are compared from the
    // old one.
    const std::size_t before = source.position;
    std::int64_t answer = 0;
    switch (step.op) {
      case Op::Read:
        answer = static_cast<std::int64_t>(
            jpx_stream_read(buffer.data(), static_cast<OPJ_SIZE_T>(step.argument), &source));
        // What was read is the source's bytes from the old position on.
        if (answer > 0) {
          // After a read of 8, a second read of 8 answers 2, so buffer[0] and buffer[1] are
          // compared with kData[8] and kData[9].
          for (std::int64_t k = 0; k < answer; ++k) {
            EXPECT_EQ(buffer[static_cast<std::size_t>(k)],
                      kData[before + static_cast<std::size_t>(k)]);
          }
        }
        break;
      case Op::Skip:
        answer = jpx_stream_skip(step.argument, &source);
        break;
      case Op::Seek:
        answer = jpx_stream_seek(step.argument, &source) ? 1 : 0;
        break;
    }
    // A failed expectation does not stop the run, so later steps go on from wherever the source
    // really stands.
    EXPECT_EQ(answer, step.answer);
    EXPECT_EQ(source.position, step.position);
  }
}

// The case names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Runs, JpxStream, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<Case>& p) { return p.param.name; });

}  // namespace
}  // namespace ofd::codecs::jpx_stream_test
