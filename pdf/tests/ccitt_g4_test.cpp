// Group 4 decoding of hand-written bit strings: how the image ends (row
// limit, end-of-block code, the appended end-of-block of EndOfBlock false)
// and what counts as damage.
#include <gtest/gtest.h>

#include <string>

#include "pdf/filters/ccitt_g4.h"
#include "pdf/filters/filters.h"
#include "pdf/tests/ccitt_bits.h"

namespace ofd::pdf::ccitt_g4_test {
namespace {

using ccitt_bits::bytes_from_bits;
using ccitt_bits::packed;
using ccitt_bits::pixels;

// 8 columns. Row "..###...": horizontal W2 B3, then V0 against the white
// line above (b1 at the end of the row). A following "111" (three V0)
// repeats the row above.
const std::string kFirstRow = "001 0111 10 1";
const std::string kCopyRow = "111";
const std::string kEofb = "000000000001 000000000001";

CCITTFaxDecodeParams g4(std::uint32_t rows, bool end_of_block = true) {
  CCITTFaxDecodeParams p;
  p.k = -1;
  p.columns = 8;
  p.rows = rows;
  p.end_of_block = end_of_block;
  return p;
}

struct Case {
  const char* name;
  CCITTFaxDecodeParams params;
  std::string bits;
  const char* picture;  // expected rows; nullptr: "faxdecode failed"
  std::uint32_t image_rows = 0;  // the image's height the caller passes
  friend void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
};

const Case kCases[] = {
    {"end_of_block_ends_unknown_rows", g4(0), kFirstRow + kCopyRow + kEofb, "..###... ..###..."},
    {"appended_end_of_block", g4(0, false), kFirstRow + kCopyRow, "..###... ..###..."},
    {"end_of_block_then_white_rows", g4(4), kFirstRow + kCopyRow + kEofb,
     "..###... ..###... ........ ........"},
    {"row_limit_stops_early", g4(1), kFirstRow + kCopyRow + kEofb, "..###..."},
    {"row_limit_without_end_code", g4(2), kFirstRow + kCopyRow, "..###... ..###..."},
    {"end_of_block_after_fill_zeros", g4(0), kFirstRow + "0000" + kEofb, "..###..."},
    {"only_end_of_block", g4(3), kEofb, "........ ........ ........"},
    {"data_ends_before_rows", g4(3), kFirstRow + kCopyRow, nullptr},
    {"data_ends_without_end_code", g4(0), kFirstRow + kCopyRow, nullptr},
    {"invalid_code", g4(2), kFirstRow + "0000001", nullptr},
    {"end_of_line_inside_row", g4(2), "001 0111 000000000001", nullptr},
    {"pass_without_reference_edge", g4(1), "0001", nullptr},
    {"empty_data", g4(1), "", nullptr},
    // Without Rows the image's height ends the data: what follows its last
    // row is never read.
    {"image_height_ends_before_damage", g4(0), kFirstRow + kCopyRow + "0000001",
     "..###... ..###...", 2},
    {"image_height_ends_data_without_end_code", g4(0), kFirstRow + kCopyRow, "..###...", 1},
    {"end_of_block_before_image_height", g4(0), kFirstRow + kEofb, "..###...", 4},
    {"rows_win_over_image_height", g4(3), kFirstRow + kCopyRow + kEofb,
     "..###... ..###... ........", 1},
};

class G4Decode : public ::testing::TestWithParam<Case> {};

TEST_P(G4Decode, Outcome) {
  const Case& c = GetParam();
  const PdfResult<Bytes> out = decode_ccitt_filter(bytes_from_bits(c.bits), c.params, c.image_rows);
  if (c.picture == nullptr) {
    ASSERT_FALSE(out.has_value());
    EXPECT_EQ(out.error(), PdfReadError(PdfReadError::Other{"faxdecode failed"}));
    return;
  }
  ASSERT_TRUE(out.has_value()) << fmt_pdf_read_error(out.error());
  EXPECT_EQ(*out, packed(pixels(c.picture), c.params.columns));
}

INSTANTIATE_TEST_SUITE_P(Streams, G4Decode, ::testing::ValuesIn(kCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// The decoder itself: rows come out as change lists, each row the
// reference of the next, and the end-of-block is reported once and then
// again on every later call.
TEST(G4Decoder, ChangeListsAndEndOfBlock) {
  const Bytes data = bytes_from_bits(kFirstRow + "011 1 1" + kEofb);  // second row: VR1 V0 V0
  ccitt::G4Decoder decoder(data, 8);
  ASSERT_EQ(decoder.next_row(), ccitt::G4Decoder::Step::Row);
  EXPECT_EQ(std::vector<std::uint16_t>(decoder.changes().begin(), decoder.changes().end()),
            (std::vector<std::uint16_t>{2, 5}));
  ASSERT_EQ(decoder.next_row(), ccitt::G4Decoder::Step::Row);
  EXPECT_EQ(std::vector<std::uint16_t>(decoder.changes().begin(), decoder.changes().end()),
            (std::vector<std::uint16_t>{3, 5}));
  EXPECT_EQ(decoder.next_row(), ccitt::G4Decoder::Step::EndOfBlock);
  EXPECT_EQ(decoder.next_row(), ccitt::G4Decoder::Step::EndOfBlock);
}

}  // namespace
}  // namespace ofd::pdf::ccitt_g4_test
