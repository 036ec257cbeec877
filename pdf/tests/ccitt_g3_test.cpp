// Group 3 decoding of hand-written bit strings: row coding selection (K,
// tags, end-of-line codes, byte alignment), the two-dimensional modes, the
// damage rule (white rows after a failed row) and the parameter checks.
#include <gtest/gtest.h>

#include <string>

#include "pdf/filters/filters.h"
#include "pdf/limits.h"
#include "pdf/tests/ccitt_bits.h"

namespace ofd::pdf::ccitt_g3_test {
namespace {

using ccitt_bits::bytes_from_bits;
using ccitt_bits::packed;
using ccitt_bits::pixels;

// Code words used below (8 columns):
//   white 2 0111, white 3 1000, white 5 1100, white 8 10011
//   black 2 11, black 3 10
//   white 1 000111, black 1 010
//   V0 1, VR2 000011, VL2 000010, pass 0001, horizontal 001, extension 0000001
//   end of line 000000000001
constexpr const char* kRowA = "0111 10 1000";  // ..###...  (1-D)
constexpr const char* kEol = "000000000001";

struct Case {
  const char* name;
  CCITTFaxDecodeParams params;
  std::string bits;
  std::string picture;  // expected rows, '.' white '#' black
  friend void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
};

CCITTFaxDecodeParams g3(std::int32_t k, std::uint32_t rows, bool eol = false, bool align = false) {
  CCITTFaxDecodeParams p;
  p.k = k;
  p.columns = 8;
  p.rows = rows;
  p.end_of_line = eol;
  p.encoded_byte_align = align;
  return p;
}

const std::string row_a = kRowA;
const std::string eol = kEol;

const Case kCases[] = {
    {"white_row_then_end_of_data", g3(0, 2), "10011", "........ ........"},
    {"one_dimensional_runs", g3(0, 1), row_a, "..###..."},
    {"last_run_overshoots", g3(0, 1), "0111 10 1100", "..###..."},
    {"end_of_line_skipped", g3(0, 2, true), eol + row_a + eol + row_a, "..###... ..###..."},
    {"end_of_line_with_fill_zeros", g3(0, 1, true), "0000" + eol + row_a, "..###..."},
    // Undeclared end-of-line codes at row starts (fill zeros before them
    // too) are skipped; inside a row, or before byte-aligned rows, they
    // are no code.
    {"undeclared_end_of_line_skipped", g3(0, 2), eol + row_a + "0000" + eol + row_a, "..###... ..###..."},
    {"undeclared_end_of_line_inside_row_fails", g3(0, 2), row_a + "0111" + eol + "10 1000", "..###... ........"},
    {"undeclared_end_of_line_not_taken_when_aligned", g3(0, 1, false, true), eol + "0000" + row_a,
     "........"},
    {"undeclared_end_of_line_then_tag", g3(2, 2), eol + "1" + row_a + eol + "0" + "111",
     "..###... ..###..."},
    // K = 2 without tags: row 0 1-D, row 1 2-D (V0 V0 V0 copies the row
    // above), row 2 1-D again.
    {"k2_alternates", g3(2, 3), row_a + "111" + "10011", "..###... ..###... ........"},
    // Tags override the K rhythm: row 1 tagged 1-D, row 2 tagged 2-D.
    {"tags_decide", g3(2, 3, true), eol + "1" + row_a + eol + "1" + row_a + eol + "0" + "111",
     "..###... ..###... ..###..."},
    // Pass over the reference's black span, then horizontal W2 B2, then V0.
    {"pass_and_horizontal", g3(2, 2), "000111 11 1100" + std::string(" 0001 001 0111 11 1"),
     ".##..... .....##."},
    // VR2, then VL2 lands left of a reference edge the search had passed:
    // it must step back to find that edge as the next b1.
    {"vertical_left_steps_back", g3(2, 2),
     "000111 010 1000 010 0111" + std::string(" 000011 000010 1 1 1"), ".#...#.. ...#.#.."},
    {"byte_aligned_rows", g3(0, 2, false, true), row_a + "000000" + row_a, "..###... ..###..."},
    {"two_dimensional_extension_fails", g3(2, 2), row_a + "0000001 111", "..###... ........"},
    {"invalid_code_whites_the_rest", g3(0, 3), row_a + "00000000 1" + row_a,
     "..###... ........ ........"},
};

class G3Decode : public ::testing::TestWithParam<Case> {};

TEST_P(G3Decode, Pixels) {
  const Case& c = GetParam();
  const PdfResult<Bytes> out = decode_ccitt_filter(bytes_from_bits(c.bits), c.params);
  ASSERT_TRUE(out.has_value()) << fmt_pdf_read_error(out.error());
  EXPECT_EQ(*out, packed(pixels(c.picture), c.params.columns));
}

INSTANTIATE_TEST_SUITE_P(Rows, G3Decode, ::testing::ValuesIn(kCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(G3Decode, BlackIs1DoesNotInvert) {
  CCITTFaxDecodeParams p = g3(0, 1);
  p.black_is_1 = true;
  const PdfResult<Bytes> out = decode_ccitt_filter(bytes_from_bits(kRowA), p);
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(*out, packed(pixels("..###..."), 8));
}

TEST(G3Decode, EmptyDataGivesWhiteImage) {
  const PdfResult<Bytes> out = decode_ccitt_filter({}, g3(0, 3));
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(*out, packed(Bytes(24, 0xFF), 8));
}

struct ParamCase {
  const char* name;
  std::int32_t k;
  std::uint32_t columns;
  std::uint32_t rows;
  PdfReadError expected;
  friend void PrintTo(const ParamCase& c, std::ostream* os) { *os << c.name; }
};

const std::string kBudget =
    "CCITT image larger than " + std::to_string(kMaxCcittPixels) + " pixels (kMaxCcittPixels)";

const ParamCase kParamCases[] = {
    {"g3_rows_missing", 0, 8, 0, PdfReadError::Other{"CCITT G3 行数缺失或越界"}},
    {"g3_rows_too_many", 0, 8, 65536, PdfReadError::Other{"CCITT G3 行数缺失或越界"}},
    {"g3_columns_zero", 0, 0, 4, PdfReadError::Other{"CCITT G3 列数为 0"}},
    {"g3_columns_before_rows", 1, 70000, 0, PdfReadError::Invalid{}},
    {"g3_pixel_budget", 0, 65535, 65535, PdfReadError::Other{kBudget}},
    {"g4_columns_too_many", -1, 70000, 1, PdfReadError::Invalid{}},
    {"g4_rows_too_many", -1, 8, 70000, PdfReadError::Invalid{}},
    {"g4_pixel_budget", -1, 65535, 65535, PdfReadError::Other{kBudget}},
};

class CcittParams : public ::testing::TestWithParam<ParamCase> {};

TEST_P(CcittParams, Refused) {
  const ParamCase& c = GetParam();
  CCITTFaxDecodeParams p;
  p.k = c.k;
  p.columns = c.columns;
  p.rows = c.rows;
  const PdfResult<Bytes> out = decode_ccitt_filter(bytes_from_bits("10011"), p);
  ASSERT_FALSE(out.has_value());
  EXPECT_EQ(out.error(), c.expected) << fmt_pdf_read_error(out.error());
}

INSTANTIATE_TEST_SUITE_P(Checks, CcittParams, ::testing::ValuesIn(kParamCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace ofd::pdf::ccitt_g3_test
