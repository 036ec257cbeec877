// DICT decoding: operand encodings, reals, stops, operand conversion.
#include "fonts/cff/cff_dict.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cmath>
#include <limits>

#include "fonts/cff/cff_program.h"
#include "fonts/tests/font_fixtures.h"

namespace ofd::fonts::cff_dict_test {
namespace {

using fixtures::Buf;

struct Call {
  CffOperator op;
  // Integers and reals both arrive as double, which holds every 32-bit integer exactly.
  std::vector<double> operands;
  friend bool operator==(const Call&, const Call&) = default;
};

struct Decoded {
  // False when decoding stopped early; the calls made before the stop are still kept.
  bool complete;
  std::vector<Call> calls;
};

Decoded decode(const Buf& bytes) {
  Decoded d;
  // The callback runs once per operator while the DICT is being parsed. The operands are copied
  // out of the span because the parser empties its list after each operator.
  d.complete = parse_cff_dict(bytes, [&](CffOperator op, std::span<const double> v) {
    d.calls.push_back({op, std::vector<double>(v.begin(), v.end())});
  });
  return d;
}

struct DictCase {
  const char* what;
  Buf bytes;
  bool complete;
  std::vector<Call> calls;
};

// Test names and failure messages show the case, not its bytes.
void PrintTo(const DictCase& c, std::ostream* os) {
  *os << c.what;
}

class DictDecoding : public testing::TestWithParam<DictCase> {};

TEST_P(DictDecoding, OperandsAndOperators) {
  const auto& c = GetParam();
  auto d = decode(c.bytes);
  EXPECT_EQ(d.complete, c.complete) << c.what;
  // The sizes are asserted, not just expected, so that the indexing below stays in range.
  ASSERT_EQ(d.calls.size(), c.calls.size()) << c.what;
  for (std::size_t i = 0; i < c.calls.size(); ++i) {
    EXPECT_EQ(d.calls[i].op, c.calls[i].op) << c.what;
    ASSERT_EQ(d.calls[i].operands.size(), c.calls[i].operands.size()) << c.what;
    // Compares within a few units in the last place, since a real such as 0.001 is built from
    // decimal digits and need not be bit-identical.
    for (std::size_t k = 0; k < c.calls[i].operands.size(); ++k)
      EXPECT_DOUBLE_EQ(d.calls[i].operands[k], c.calls[i].operands[k]) << c.what << " " << k;
  }
}

// One-byte operands are b - 139: 32 gives -107. Two-byte ones are (b - 247) * 256 + next + 108, so
// 250 255 gives 768 + 255 + 108 = 1131; from 251 up the same sum is negated. In reals nibble a is
// the point, b is E, c is E-, e is minus and f ends the number: 1C 3F reads 1E-3. A stop drops the
// pending operands but keeps earlier calls, which is why many cases open with 139 17.
const DictCase kDicts[] = {
    {"one-byte operands", fixtures::bytes({32, 139, 246, 17}), true, {{17, {-107, 0, 107}}}},
    {"two-byte operands",
     fixtures::bytes({247, 0, 250, 255, 251, 0, 254, 255, 15}),
     true,
     {{15, {108, 1131, -108, -1131}}}},
    {"28 reads unsigned",
     fixtures::bytes({28, 0x80, 0x00, 28, 0xFF, 0xFF, 17}),
     true,
     {{17, {32768, 65535}}}},
    {"29 reads signed 32-bit",
     fixtures::bytes({29, 0xFF, 0xFF, 0xFF, 0xFE, 29, 0, 1, 0, 0, 18}),
     true,
     {{18, {-2, 65536}}}},
    {"real 1.5", fixtures::bytes({30, 0x1A, 0x5F, 17}), true, {{17, {1.5}}}},
    {"real 0.001 via E-", fixtures::bytes({30, 0x1C, 0x3F, 17}), true, {{17, {0.001}}}},
    {"real -2.5E2", fixtures::bytes({30, 0xE2, 0xA5, 0xB2, 0xFF, 17}), true, {{17, {-250}}}},
    {"real ended by the data", fixtures::bytes({139, 17, 30, 0x12}), true, {{17, {0}}}},
    {"real with a d nibble stops",
     fixtures::bytes({139, 17, 30, 0x1D, 0xFF, 17}),
     false,
     {{17, {0}}}},
    {"real with two points stops", fixtures::bytes({30, 0xA1, 0xAF, 17}), false, {}},
    {"real without digits stops", fixtures::bytes({30, 0xEF, 17}), false, {}},
    {"real with empty exponent stops", fixtures::bytes({30, 0x1B, 0xFF, 17}), false, {}},
    {"escape operator",
     fixtures::bytes({30, 0x0A, 0x00, 0x1F, 139, 139, 12, 7}),
     true,
     {{cff_op::kFontMatrix, {0.001, 0, 0}}}},
    {"operands emptied after each operator",
     fixtures::bytes({140, 17, 141, 142, 15}),
     true,
     {{17, {1}}, {15, {2, 3}}}},
    {"reserved byte 22 stops", fixtures::bytes({139, 17, 22, 139, 15}), false, {{17, {0}}}},
    {"reserved byte 255 stops", fixtures::bytes({255, 0, 0, 0, 0, 17}), false, {}},
    {"operand cut by the end", fixtures::bytes({139, 17, 28, 1}), false, {{17, {0}}}},
    {"escape cut by the end", fixtures::bytes({139, 12}), false, {}},
    {"operator without operands", fixtures::bytes({17}), true, {{17, {}}}},
};

INSTANTIATE_TEST_SUITE_P(Cases, DictDecoding, testing::ValuesIn(kDicts));

// The fraction is cut toward zero; negatives and NaN become 0.
TEST(CffOperandToUint, TruncatesAndSaturates) {
  EXPECT_EQ(cff_operand_to_uint(3.9), 3u);
  EXPECT_EQ(cff_operand_to_uint(-0.5), 0u);
  EXPECT_EQ(cff_operand_to_uint(-1e9), 0u);
  EXPECT_EQ(cff_operand_to_uint(std::nan("")), 0u);
  // This is 2^64, one past the largest uint64_t. Converting it directly would be undefined in C++,
  // so the limit has to be tested before the cast.
  EXPECT_EQ(cff_operand_to_uint(1.8446744073709552e19), std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(cff_operand_to_uint(std::numeric_limits<double>::infinity()),
            std::numeric_limits<std::uint64_t>::max());
}

TEST(TopDict, LaterEntriesReplaceAndPrivateNeedsTwoOperands) {
  // charset 5, charset 6; Private with one operand; Private -1 10; Private 7 8.
  Buf bytes = fixtures::bytes({144, 15, 145, 15, 140, 18, 138, 149, 18});
  auto t = decode_top_dict(bytes);
  EXPECT_TRUE(t.complete);
  EXPECT_EQ(t.charset, 6u);
  ASSERT_TRUE(t.private_dict.has_value());
  // The lone operand 1 is not enough for a Private entry, so the value comes from -1 10, with -1
  // raised to 0.
  EXPECT_EQ(*t.private_dict, (std::pair<std::uint64_t, std::uint64_t>{0, 10}));
  // The two fields differ only in how they treat a negative operand: this one stays empty where
  // private_dict records the raised value.
  EXPECT_FALSE(t.private_dict_nonnegative.has_value()) << "-1 is not recorded for wrapping";
  fixtures::append(bytes, fixtures::bytes({146, 147, 18}));
  // The whole buffer is decoded again, now ending in Private 7 8, which has no negative operand
  // and so fills the second field.
  t = decode_top_dict(bytes);
  EXPECT_EQ(*t.private_dict_nonnegative, (std::pair<std::uint64_t, std::uint64_t>{7, 8}));
}

TEST(UnitsPerEm, FromTheFontMatrix) {
  struct Case {
    double scale;
    std::uint16_t want;
  } cases[] = {{0.0005, 2000},  {0.001, 1000}, {1.0 / 2048, 2048}, {0.1, 1234},
               {0.00001, 1234}, {0, 1234},     {-0.001, 1234},     {1.0 / 16384, 16384}};
  for (const auto& c : cases)
    EXPECT_EQ(units_per_em_after_matrix(1234, c.scale), c.want) << c.scale;
}

}  // namespace
}  // namespace ofd::fonts::cff_dict_test
