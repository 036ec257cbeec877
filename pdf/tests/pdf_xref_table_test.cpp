// Cross-reference table: creation, merge precedence and lookups.
#include "pdf/core/xref_table.h"

#include <gtest/gtest.h>

#include <vector>

namespace ofd::pdf::pdf_xref_table_test {
namespace {

using Entry = XRefEntry;

// Checks table creation, the merging of sections, direct stores and lookups by comparing whole
// entries. Merging is expected to fill only entries that are still Missing, so whichever section
// arrives first decides an object, while a direct store replaces whatever is there. The tests
// build their own tables and share no state, so they can run in any order.
TEST(XRefTable, NewTablesStartWithAFreeEntryZero) {
  const XRefTable empty = xref_table_new(0);
  EXPECT_EQ(empty.size(), 0u);
  // A table of size 0 lacks even entry 0, so id 0 fails like the others, and the error carries the
  // id that was asked for.
  for (std::uint64_t id : {0ull, 1ull, 1000ull}) {
    EXPECT_EQ(xref_table_get(empty, id).error(),
              PdfReadError(PdfReadError::UnspecifiedXRefEntry{id}));
  }
  const XRefTable one = xref_table_new(1);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(xref_table_get(one, 0), Entry(Entry::Free{0, 65535}));

  // Id 3 is the last one inside the table and answers Missing as a value; id 4 equals the size and
  // is the first to be an error.
  const XRefTable four = xref_table_new(4);
  EXPECT_EQ(xref_table_get(four, 3), Entry(Entry::Missing{}));
  EXPECT_EQ(xref_table_get(four, 4).error(), PdfReadError(PdfReadError::UnspecifiedXRefEntry{4}));
  EXPECT_EQ(fmt_pdf_read_error(xref_table_get(four, 4).error()),
            "Entry 4 in xref table unspecified");
}

TEST(XRefTable, TagsMatchStreamRowTypes) {
  // Types 0, 1 and 2 are the row types of a PDF cross-reference stream, so these numbers must not
  // shift when alternatives are added.
  EXPECT_EQ(Entry(Entry::Free{}).tag(), 0u);
  EXPECT_EQ(Entry(Entry::InFile{}).tag(), 1u);
  EXPECT_EQ(Entry(Entry::InObjectStream{}).tag(), 2u);
  EXPECT_EQ(Entry(Entry::Reserved{}).tag(), 3u);
  EXPECT_EQ(Entry(Entry::Missing{}).tag(), 4u);
}

// Each case merges its sections in order (newest first) into a fresh table
// and checks the resulting entries.
struct MergeCase {
  const char* what;
  std::uint64_t size;
  // Row i of a section describes object first + i: {1, {A, B}} speaks for objects 1 and 2.
  std::vector<XRefSection> sections;
  // One entry per id from 0, so the comparison also catches a merge that changes the table's size.
  std::vector<Entry> expected;
};

TEST(XRefTable, MergePrecedence) {
  const Entry free0 = Entry::Free{0, 65535};
  const Entry missing = Entry::Missing{};
  // In the wrapping case the rows start at 2^64 - 2, so a plain 64-bit sum would put the third row
  // on entry 0 and the fourth on entry 1. Entry 1 staying Missing shows that this does not happen.
  const std::vector<MergeCase> cases = {
      {"first section merged wins for the same object",
       6,
       {{5, {Entry::InFile{500, 0}}}, {5, {Entry::InFile{100, 0}}}},
       {free0, missing, missing, missing, missing, Entry::InFile{500, 0}}},
      {"entry 0 is never overwritten",
       2,
       {{0, {Entry::Free{7, 3}, Entry::InFile{9, 0}}}},
       {free0, Entry::InFile{9, 0}}},
      {"rows past the end are dropped",
       10,
       {{9, {Entry::InFile{1, 0}, Entry::InFile{2, 0}, Entry::InFile{3, 0}}}},
       {free0, missing, missing, missing, missing, missing, missing, missing, missing,
        Entry::InFile{1, 0}}},
      {"a free row blocks older sections",
       3,
       {{2, {Entry::Free{0, 1}}}, {1, {Entry::InFile{10, 0}, Entry::InFile{20, 0}}}},
       {free0, Entry::InFile{10, 0}, Entry::Free{0, 1}}},
      {"older sections fill the gaps",
       4,
       {{1, {Entry::InObjectStream{3, 0}}},
        {0,
         {Entry::Free{0, 65535}, Entry::InFile{5, 0}, Entry::InFile{6, 0}, Entry::InFile{7, 0}}}},
       {free0, Entry::InObjectStream{3, 0}, Entry::InFile{6, 0}, Entry::InFile{7, 0}}},
      {"a section starting past the end changes nothing",
       2,
       {{2, {Entry::InFile{1, 0}}}, {18446744073709551615ull, {Entry::InFile{1, 0}}}},
       {free0, missing}},
      {"a first number near the top does not wrap onto low entries",
       4,
       {{18446744073709551614ull,
         {Entry::InFile{1, 0}, Entry::InFile{2, 0}, Entry::InFile{3, 0}, Entry::InFile{4, 0}}}},
       {free0, missing, missing, missing}},
      {"a reserved row fills like any other",
       2,
       {{1, {Entry::Reserved{}}}, {1, {Entry::InFile{1, 0}}}},
       {free0, Entry::Reserved{}}},
  };
  for (const auto& c : cases) {
    XRefTable t = xref_table_new(c.size);
    for (const auto& s : c.sections) xref_table_add_section(t, s);
    EXPECT_EQ(std::vector<Entry>(t.entries().begin(), t.entries().end()), c.expected) << c.what;
  }
}

TEST(XRefTable, SetOverwritesWhateverWasThere) {
  XRefTable t = xref_table_new(3);
  // Unlike a merge, a direct store may replace entry 0.
  xref_table_set(t, 0, Entry::InFile{15, 0});
  xref_table_set(t, 2, Entry::InFile{40, 1});
  xref_table_set(t, 2, Entry::InFile{80, 0});
  EXPECT_EQ(xref_table_get(t, 0), Entry(Entry::InFile{15, 0}));
  EXPECT_EQ(xref_table_get(t, 2), Entry(Entry::InFile{80, 0}));
  // Merging after a repair store leaves the stored entries alone.
  xref_table_add_section(t, {0, {Entry::Free{}, Entry::InFile{1, 0}, Entry::InFile{2, 0}}});
  // Entry 1 was never stored, so the merge fills it; that proves the section was applied and entry
  // 2 kept its value by precedence.
  EXPECT_EQ(xref_table_get(t, 1), Entry(Entry::InFile{1, 0}));
  EXPECT_EQ(xref_table_get(t, 2), Entry(Entry::InFile{80, 0}));
  EXPECT_EQ(t.size(), 3u);
}

}  // namespace
}  // namespace ofd::pdf::pdf_xref_table_test
