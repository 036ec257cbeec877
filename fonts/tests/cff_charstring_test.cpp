// Charstring scans: the unsupported-operator check and the dotsection rewrite.
#include "fonts/cff/cff_charstring.h"

#include <gtest/gtest.h>

#include <ostream>

#include "fonts/tests/font_fixtures.h"

namespace ofd::fonts::cff_charstring_test {
namespace {

using fixtures::Buf;

struct UnsupportedCase {
  const char* what;
  Buf bytes;
  bool refused;
};

// Test names and failure messages show the case, not its bytes.
void PrintTo(const UnsupportedCase& c, std::ostream* os) {
  *os << c.what;
}

class UnsupportedOps : public testing::TestWithParam<UnsupportedCase> {};

TEST_P(UnsupportedOps, Scan) {
  EXPECT_EQ(uses_unsupported_ops(GetParam().bytes), GetParam().refused) << GetParam().what;
}

const UnsupportedCase kUnsupported[] = {
    {"plain glyph", fixtures::bytes({139, 139, 21, 239, 139, 5, 14}), false},
    {"hintmask", fixtures::bytes({139, 150, 1, 19, 0x80, 14}), true},
    {"cntrmask", fixtures::bytes({20, 0xFF}), true},
    {"endchar with width only", fixtures::bytes({200, 14}), false},
    {"endchar with three operands", fixtures::bytes({140, 141, 142, 14}), false},
    {"endchar with four operands (seac)", fixtures::bytes({140, 141, 142, 143, 14}), true},
    {"seac operands in 2- and 5-byte forms",
     fixtures::bytes({247, 0, 28, 0, 1, 255, 0, 0, 1, 0, 140, 14}), true},
    {"operator resets the count", fixtures::bytes({140, 141, 142, 143, 5, 140, 14}), false},
    {"escape operator keeps the count", fixtures::bytes({140, 141, 12, 3, 142, 143, 14}), true},
    {"19 inside a 28 operand is no hintmask", fixtures::bytes({28, 19, 20, 14}), false},
    {"count runs across charstrings", fixtures::bytes({140, 141, 142, 143, 141, 14}), true},
    {"empty", {}, false},
};

INSTANTIATE_TEST_SUITE_P(Cases, UnsupportedOps, testing::ValuesIn(kUnsupported));

struct DotsectionCase {
  const char* what;
  Buf bytes;
  Buf want;
};

// Test names and failure messages show the case, not its bytes.
void PrintTo(const DotsectionCase& c, std::ostream* os) {
  *os << c.what;
}

class Dotsection : public testing::TestWithParam<DotsectionCase> {};

TEST_P(Dotsection, Rewrite) {
  const auto& c = GetParam();
  Buf p = c.bytes;
  const std::pair<std::uint64_t, std::uint64_t> range{0, p.size()};
  rewrite_dotsection(p, std::span(&range, 1));
  EXPECT_EQ(p, c.want) << c.what;
}

Buf nine_stems_then_hintmask(std::uint8_t mask1, std::uint8_t mask2) {
  // hstem with 18 operands = 9 stems, hintmask, two mask bytes, dotsection.
  Buf b;
  for (int i = 0; i < 18; ++i) b.push_back(140);
  b.insert(b.end(), {1, 19, mask1, mask2, 12, 0, 14});
  return b;
}

Buf rewritten_tail(Buf b) {
  b[b.size() - 3] = 1;
  b[b.size() - 2] = 3;
  return b;
}

const DotsectionCase kDotsections[] = {
    {"dotsection replaced", fixtures::bytes({139, 12, 0, 14}), fixtures::bytes({139, 1, 3, 14})},
    {"other escapes untouched", fixtures::bytes({12, 3, 12, 0}), fixtures::bytes({12, 3, 1, 3})},
    {"12 inside a 28 operand", fixtures::bytes({28, 0, 12, 0, 14}),
     fixtures::bytes({28, 0, 12, 0, 14})},
    {"12 inside a 255 operand", fixtures::bytes({255, 12, 0, 12, 0, 14}),
     fixtures::bytes({255, 12, 0, 12, 0, 14})},
    {"12 as second byte of a 247 operand", fixtures::bytes({247, 12, 0, 14}),
     fixtures::bytes({247, 12, 0, 14})},
    {"mask bytes after 9 stems skipped", nine_stems_then_hintmask(0x0C, 0x00),
     rewritten_tail(nine_stems_then_hintmask(0x0C, 0x00))},
    {"lone 12 at the end", fixtures::bytes({139, 12}), fixtures::bytes({139, 12})},
};

INSTANTIATE_TEST_SUITE_P(Cases, Dotsection, testing::ValuesIn(kDotsections));

TEST(Dotsection, ImplicitVstemsBeforeHintmaskAndOwnRangeState) {
  // Two ranges: the first declares 8 stems via hstemhm (16 operands), then
  // 2 implicit vstems (4 operands) before hintmask: 10 stems, 2 mask bytes
  // (0C 00) that must stay. The second range restarts at 0 stems: its
  // hintmask skips 0 bytes and the dotsection right after it is rewritten.
  Buf p;
  for (int i = 0; i < 16; ++i) p.push_back(140);
  p.push_back(18);
  for (int i = 0; i < 4; ++i) p.push_back(140);
  p.insert(p.end(), {19, 0x0C, 0x00, 14});
  const std::uint64_t split = p.size();
  p.insert(p.end(), {19, 12, 0, 14});
  Buf want = p;
  want[split + 1] = 1;
  want[split + 2] = 3;
  const std::pair<std::uint64_t, std::uint64_t> ranges[] = {{0, split}, {split, p.size()}};
  rewrite_dotsection(p, ranges);
  EXPECT_EQ(p, want);
}

}  // namespace
}  // namespace ofd::fonts::cff_charstring_test
