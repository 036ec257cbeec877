// RunLengthDecode: literal and repeated runs, the end byte, truncation and
// the output cap.
#include <gtest/gtest.h>

#include <optional>

#include "pdf/filters/filters.h"
#include "pdf/filters/filters_impl.h"

namespace ofd::pdf::filter_runlength_test {
namespace {

TEST(RunLengthFilter, Decodes) {
  struct Case {
    const char* name;
    Bytes input;
    std::optional<Bytes> expected;  // nullopt: RleError
  };
  // A length byte below 128 copies length + 1 bytes, and one above 128 repeats the next byte 257 -
  // length times: 2 takes {1, 2, 3}, 254 gives three nines and 129 gives 128 fives. Input that
  // runs out between runs is accepted, but input that runs out inside a run is an error and
  // returns no partial output.
  const Case cases[] = {
      {"literal_and_repeat", {2, 1, 2, 3, 254, 9, 128}, Bytes{1, 2, 3, 9, 9, 9}},
      {"no_end_byte", {2, 1, 2, 3, 254, 9}, Bytes{1, 2, 3, 9, 9, 9}},
      {"data_after_end_ignored", {0, 7, 128, 0, 8}, Bytes{7}},
      {"longest_runs", {129, 5}, Bytes(128, 5)},
      {"empty", {}, Bytes{}},
      {"short_literal", {3, 1, 2}, std::nullopt},
      {"repeat_without_byte", {0, 1, 200}, std::nullopt},
  };
  for (const Case& c : cases) {
    const PdfResult<Bytes> out = decode_run_length_filter(c.input);
    if (c.expected) {
      ASSERT_TRUE(out.has_value()) << c.name;
      EXPECT_EQ(*out, *c.expected) << c.name;
    } else {
      ASSERT_FALSE(out.has_value()) << c.name;
      EXPECT_EQ(out.error(), PdfReadError(PdfReadError::RleError{})) << c.name;
    }
  }
}

TEST(RunLengthFilter, OutputCap) {
  Bytes input;
  // Each pair expands to the longest run, so 200 input bytes ask for 12800.
  for (int i = 0; i < 100; ++i) input.insert(input.end(), {129, 0});  // 100 x 128 bytes
  EXPECT_EQ(detail::decode_run_length_capped(input, 12800)->size(), 12800u);
  // The cap is inclusive: 12800 bytes fit a cap of 12800, while a cap one byte lower fails the
  // call instead of shortening the output.
  const PdfResult<Bytes> out = detail::decode_run_length_capped(input, 12799);
  ASSERT_FALSE(out.has_value());
  EXPECT_EQ(out.error(), detail::output_limit_error("RunLengthDecode"));
}

}  // namespace
}  // namespace ofd::pdf::filter_runlength_test
