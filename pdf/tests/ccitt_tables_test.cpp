// The fax code lists: complete, prefix free, and seen identically through
// the lookup tables the decoders use. A typo in a code word shows here as a
// duplicate, a prefix clash or a missing run length.
#include <gtest/gtest.h>

#include <set>

#include "pdf/filters/ccitt_tables.h"

namespace ofd::pdf::ccitt::ccitt_tables_test {
namespace {

// Compares every ordered pair of code words within a list for prefixes, then works out which table
// slots each word should own and checks them against the lookup tables.
bool is_prefix(const CodeWord& a, const CodeWord& b) {
  return a.length <= b.length && (b.bits >> (b.length - a.length)) == a.bits;
}

// Both orders of a pair are tried because the prefix test is one-way; two equal words fail too, as
// each prefixes the other.
void expect_prefix_free(std::span<const CodeWord> codes) {
  for (std::size_t i = 0; i < codes.size(); ++i) {
    for (std::size_t j = 0; j < codes.size(); ++j) {
      if (i != j) {
        EXPECT_FALSE(is_prefix(codes[i], codes[j])) << i << " prefixes " << j;
      }
    }
  }
}

template <class Table>
void expect_lookup_matches(std::span<const CodeWord> codes, const Table& table, int peek_bits) {
  std::size_t filled = 0;
  for (const LookupEntry& e : table) filled += e.length != 0;
  std::size_t covered = 0;
  for (const CodeWord& c : codes) {
    // A code owns every slot that starts with its bits: with 7 bits peeked, 001 owns 16 slots, 16
    // to 31. The shift needs a length no greater than peek_bits.
    const std::size_t span = std::size_t{1} << (peek_bits - c.length);
    covered += span;
    for (std::size_t tail : {std::size_t{0}, span - 1}) {
      const LookupEntry e = table[(std::size_t{c.bits} << (peek_bits - c.length)) | tail];
      EXPECT_EQ(e.length, c.length);
      EXPECT_EQ(e.value, c.value);
    }
  }
  // A stray entry outside the codes' ranges raises filled, a gap inside one lowers it. The sum
  // counts each slot once only while the codes are prefix free.
  EXPECT_EQ(filled, covered);
}

TEST(CcittTables, RunCodesCoverEveryRunLength) {
  for (std::span<const CodeWord> codes : {white_run_codes(), black_run_codes()}) {
    std::set<std::uint16_t> runs;
    for (const CodeWord& c : codes) {
      runs.insert(c.value);
      EXPECT_GE(c.length, 2);
      EXPECT_LE(c.length, kRunPeekBits);
    }
    std::set<std::uint16_t> expected;
    for (std::uint16_t r = 0; r < 64; ++r) expected.insert(r);
    for (std::uint16_t r = 64; r <= 2560; r += 64) expected.insert(r);
    EXPECT_EQ(runs, expected);
    expect_prefix_free(codes);
  }
}

TEST(CcittTables, ModeCodesArePrefixFree) {
  ASSERT_EQ(mode_codes().size(), 11u);
  // Each value must equal its list index, so reordering the list fails here.
  for (std::size_t i = 0; i < mode_codes().size(); ++i) EXPECT_EQ(mode_codes()[i].value, i);
  expect_prefix_free(mode_codes());
}

TEST(CcittTables, LookupsAgreeWithCodeLists) {
  expect_lookup_matches(white_run_codes(), white_run_lookup(), kRunPeekBits);
  expect_lookup_matches(black_run_codes(), black_run_lookup(), kRunPeekBits);
  expect_lookup_matches(mode_codes(), mode_lookup(), kModePeekBits);
}

}  // namespace
}  // namespace ofd::pdf::ccitt::ccitt_tables_test
