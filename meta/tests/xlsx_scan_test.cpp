// The workbook marker scanner on hand-written XML: character references,
// run texts, shared strings, and sheet rows with the damage and the oddities
// real spreadsheet programs write.
#include "meta/xlsx_scan.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "core/package/part_map.h"
#include "core/package/zip_package.h"
#include "meta/limits.h"
#include "meta/meta_sheet.h"
#include "testsupport/corpus.h"

namespace xlsx_scan_test {
namespace {

using namespace ofd::meta;

// One row for the text functions: a label, the input and the expected result. The inputs are C
// strings, so a row cannot contain a NUL.
struct Pair {
  const char* what;
  const char* input;
  const char* expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Pair.
// Without it a failing case would be printed as raw bytes instead of by its label.
void PrintTo(const Pair& p, std::ostream* os) { *os << p.what; }

// The fixture is empty and only carries the parameter. Each function under test has its own class
// because cases are bound to a suite by its name.
class Unescape : public testing::TestWithParam<Pair> {};

TEST_P(Unescape, DecodesReferencesAndKeepsTheRest) {
  EXPECT_EQ(unescape_xml_text(GetParam().input), GetParam().expected);
}

// A numeric reference that cannot be decoded becomes U+FFFD, while an unknown name stays as
// written. 4294967361 is 2^32 + 65, so arithmetic that wrapped at 32 bits would give "A" instead
// of the replacement character. In "& x &amp;" the text up to the semicolon is no known name; only
// the first ampersand is passed over, and the &amp; inside that span is still decoded.
INSTANTIATE_TEST_SUITE_P(
    Cases, Unescape,
    testing::Values(
        Pair{"no ampersand", "plain 文本", "plain 文本"},
        Pair{"named entities", "&lt;a&gt; &quot;&apos; A&amp;B", "<a> \"' A&B"},
        Pair{"decimal", "&#25991;", "文"},
        Pair{"hex lower and upper X", "&#x6587;&#X6587;", "文文"},
        Pair{"one plus sign", "&#+65;&#x+41;", "AA"},
        Pair{"surrogate", "&#xD800;", "\uFFFD"},
        Pair{"above U+10FFFF", "&#x110000;", "\uFFFD"},
        Pair{"over 32 bits", "&#4294967361;", "\uFFFD"},
        Pair{"empty number", "&#;&#x;", "\uFFFD\uFFFD"},
        Pair{"malformed digits", "&#12a;&#xG;", "\uFFFD\uFFFD"},
        Pair{"unknown name kept", "&nbsp;&foo;", "&nbsp;&foo;"},
        Pair{"empty name kept", "&;", "&;"},
        Pair{"lone ampersand without a semicolon", "a & b", "a & b"},
        Pair{"unknown span is kept and decoding goes on inside it", "& x &amp;", "& x &"},
        Pair{"many ampersands and no semicolon", "&&&&", "&&&&"}));

class FileName : public testing::TestWithParam<Pair> {};

// Windows path rules apply on every platform, because the paths come as text from a workbook: both
// slashes separate, and a drive letter or a UNC share is a prefix, not a name.
TEST_P(FileName, TakesTheLastComponentUnderWindowsRules) {
  EXPECT_EQ(file_name_of(GetParam().input), GetParam().expected);
}

// Trailing separators and "." components are skipped, so D:\docs\. gives docs. Where no name is
// left, as with a root, a bare drive, a share or a final "..", the input comes back whole.
// Ill-formed UTF-8 is replaced by U+FFFD.
INSTANTIATE_TEST_SUITE_P(
    Cases, FileName,
    testing::Values(Pair{"backslashes", "D:\\docs\\a.ofd", "a.ofd"},
                    Pair{"slashes", "/home/u/b.ofd", "b.ofd"},
                    Pair{"mixed", "D:\\docs/sub\\c.ofd", "c.ofd"},
                    Pair{"trailing separator", "/x/docs/", "docs"},
                    Pair{"trailing dot", "D:\\docs\\.", "docs"},
                    Pair{"dot inside", "a/./b.ofd", "b.ofd"},
                    Pair{"ends in dot-dot", "D:\\docs\\..", "D:\\docs\\.."},
                    Pair{"drive only", "C:", "C:"},
                    Pair{"drive root", "C:\\", "C:\\"},
                    Pair{"drive-relative name", "C:a.ofd", "a.ofd"},
                    Pair{"UNC share only", "\\\\server\\share", "\\\\server\\share"},
                    Pair{"file on a UNC share", "\\\\server\\share\\d\\e.ofd", "e.ofd"},
                    Pair{"root only", "/", "/"},
                    Pair{"bare name", "a.ofd", "a.ofd"},
                    Pair{"empty", "", ""},
                    Pair{"ill-formed byte", "/x/\xff.ofd", "\uFFFD.ofd"}));

TEST(XlsxScan, RunTextAndSharedStrings) {
  // The text of each <t> is joined in document order, phonetic runs included. An empty <t/> must
  // count as closed, or it would pair with the end tag of the next run and swallow the markup
  // between them.
  const Pair runs[] = {
      {"plain item", "<t>abc</t>", "abc"},
      {"preserve space", "<t xml:space=\"preserve\"> a </t>", " a "},
      {"rich runs joined", "<r><rPr><b/></rPr><t>粗</t></r><r><t>体</t></r>", "粗体"},
      {"phonetic runs joined too", "<t>東京</t><rPh sb=\"0\" eb=\"2\"><t>トウキョウ</t></rPh>",
       "東京トウキョウ"},
      {"entities decoded", "<t>A&amp;B&#x6587;</t>", "A&B文"},
      {"empty run does not swallow the next", "<r><t/></r><r><t>x</t></r>", "x"},
      {"no run", "<phoneticPr/>", ""},
      {"unterminated run", "<t>cut", ""},
  };
  for (const Pair& row : runs) EXPECT_EQ(run_text(row.input), row.expected) << row.what;

  // Cells refer to shared strings by position, so an empty item has to keep its slot; dropping it
  // would shift every later string by one.
  EXPECT_EQ(shared_strings_from_xml(
                "<sst><si><t>a</t></si>\n<si></si><si><r><t>b</t></r><r><t>c</t></r></si>"
                "<si><t>lost</t>"),
            (std::vector<std::string>{"a", "", "bc"}))
      << "an empty item counts, an unterminated one ends the list";
  EXPECT_TRUE(shared_strings_from_xml("<sst count=\"0\"/>").empty());
}

TEST(XlsxScan, AttributeAndTextBetween) {
  // The key includes the equals sign, and either kind of quote may enclose the value.
  EXPECT_EQ(attribute_value(R"(<c r="B2" t='s'>)", "t="), "s");
  EXPECT_EQ(attribute_value(R"(<c r="B2">)", "r="), "B2");
  EXPECT_EQ(attribute_value(R"(<c r=)", "r="), std::nullopt) << "nothing after the key";
  EXPECT_EQ(attribute_value(R"(<c r="B2>)", "r="), std::nullopt) << "quote not closed";
  // The first match is taken, and a missing end marker gives nullopt rather than the rest of the
  // text.
  EXPECT_EQ(text_between("<v>1</v><v>2</v>", "<v>", "</v>"), "1");
  EXPECT_EQ(text_between("<v>1", "<v>", "</v>"), std::nullopt);
}

// Column letters for a 0-based index, for the expected texts below.
std::string column_name(std::uint32_t index) {
  std::string name;
  // Column letters have no zero digit, so the loop works on index + 1 and takes 1 off before each
  // division. Index 26 starts as 27: 26 % 26 gives A, then n is 1 and gives A again, so the name
  // is AA. Index 16383 gives XFD.
  for (std::uint64_t n = index + 1; n > 0; n = (n - 1) / 26)
    name.insert(name.begin(), static_cast<char>('A' + (n - 1) % 26));
  return name;
}

// "size N" then each non-empty row as "row: COL=text COL=text".
std::string render(const std::vector<SheetRow>& rows) {
  std::string out = "size " + std::to_string(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // Empty rows are not printed but still count in the size, which is how the expected texts show
    // gaps.
    if (rows[i].cells.empty()) continue;
    out += "; " + std::to_string(i + 1) + ":";
    // A cell with empty text appears as "B=", which sets it apart from a cell that was not read at
    // all.
    for (const auto& [column, text] : rows[i].cells) out += " " + column_name(column) + "=" + text;
  }
  return out;
}

struct SheetCase {
  const char* what;
  const char* sheet_data;  // the content of <sheetData>
  // Written in the format of render().
  const char* expected;
};

void PrintTo(const SheetCase& c, std::ostream* os) { *os << c.what; }

class SheetRows : public testing::TestWithParam<SheetCase> {};

TEST_P(SheetRows, ReadsCellsIntoTheirSlots) {
  // Five strings, so index 4 is the last valid one and the 7 used in a case is out of range.
  const std::vector<std::string> shared = {"s0", "s1", "s2", "s3", "s4"};
  // The rowBreaks element follows the data because its tag also begins with "<row"; a scanner that
  // compared only those letters would take it for another row.
  const std::string xml = std::string("<worksheet><sheetData>") + GetParam().sheet_data +
                          "</sheetData><rowBreaks count=\"0\"/></worksheet>";
  const auto rows = sheet_rows_from_xml(xml, shared);
  ASSERT_TRUE(rows);
  EXPECT_EQ(render(*rows), GetParam().expected);
}

// A cell without a usable reference goes one column after the previous cell: A, then C1, then D. A
// row without a usable number goes after the last slot, not after the previous row, so rows 3, 1
// and an unnumbered one fill 3, 1 and 4. When two rows or cells meet in one slot the later wins.
// Clamping can cause this too: after row 1048576 or column XFD there is no next place, so the
// following item lands on the same slot and replaces the first.
INSTANTIATE_TEST_SUITE_P(
    Cases, SheetRows,
    testing::Values(
        SheetCase{"shared strings and a stored number",
                  R"(<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1"><v>12.50</v></c></row>)",
                  "size 1; 1: A=s0 B=12.50"},
        SheetCase{"inline string with rich runs",
                  R"(<row r="1"><c r="A1" t="inlineStr"><is><r><t>a</t></r><r><t>b</t></r></is></c></row>)",
                  "size 1; 1: A=ab"},
        SheetCase{"shared index with blanks, out of range, not a number",
                  R"(<row r="1"><c r="A1" t="s"><v> 2 </v></c><c r="B1" t="s"><v>7</v></c>)"
                  R"(<c r="C1" t="s"><v>x</v></c><c r="D1" t="s"><v>+1</v></c></row>)",
                  "size 1; 1: A=s2 B= C= D=s1"},
        SheetCase{"stored text decoded", R"(<row r="1"><c r="A1" t="str"><v>A&amp;B</v></c></row>)",
                  "size 1; 1: A=A&B"},
        SheetCase{"cells without a reference follow the previous one",
                  R"(<row><c><v>1</v></c><c r="C1"><v>3</v></c><c><v>4</v></c></row>)",
                  "size 1; 1: A=1 C=3 D=4"},
        SheetCase{"lowercase or letterless reference is column A",
                  R"(<row r="1"><c r="c2"><v>x</v></c></row><row r="2"><c r="12"><v>y</v></c></row>)",
                  "size 2; 1: A=x; 2: A=y"},
        SheetCase{"row gaps filled with empty rows",
                  R"(<row r="1"><c r="A1"><v>1</v></c></row><row r="2"><c r="A2"><v>2</v></c></row>)"
                  R"(<row r="5"><c r="A5"><v>5</v></c></row>)",
                  "size 5; 1: A=1; 2: A=2; 5: A=5"},
        SheetCase{"blanks and line breaks between rows",
                  "\n  <row r=\"1\">\n <c r=\"A1\"><v>1</v></c>\n</row>\r\n\t<row r=\"2\"><c r=\"B2\"><v>2</v></c></row>\n",
                  "size 2; 1: A=1; 2: B=2"},
        SheetCase{"a row without a number goes after the last slot",
                  R"(<row r="3"><c><v>3</v></c></row><row r="1"><c><v>1</v></c></row><row><c><v>n</v></c></row>)",
                  "size 4; 1: A=1; 3: A=3; 4: A=n"},
        SheetCase{"row 0 is row 1; the later of two equal rows wins",
                  R"(<row r="0"><c><v>zero</v></c></row><row r="1"><c><v>one</v></c></row>)",
                  "size 1; 1: A=one"},
        SheetCase{"negative, signed and overflowing numbers are unusable",
                  R"(<row r="-2"><c><v>a</v></c></row><row r="+2"><c><v>b</v></c></row>)"
                  R"(<row r="18446744073709551616"><c><v>c</v></c></row>)",
                  "size 3; 1: A=a; 2: A=b; 3: A=c"},
        SheetCase{"the later of two cells in one column wins",
                  R"(<row r="1"><c r="B1"><v>first</v></c><c r="A1"><v>a</v></c><c r="B1"><v>second</v></c></row>)",
                  "size 1; 1: A=a B=second"},
        SheetCase{"self-closing cell takes nothing from the next cell",
                  R"(<row r="2"><c r="B2" s="1"/><c r="C2"><v>c</v></c></row>)",
                  "size 2; 2: B= C=c"},
        SheetCase{"self-closing row takes nothing from the next row",
                  R"(<row r="7"/><row r="8"><c r="A8"><v>eight</v></c></row>)",
                  "size 8; 8: A=eight"},
        SheetCase{"attributes are read from the start tag only",
                  R"(<row r="1"><c><is><t>r="Z9" t="s"</t></is></c></row>)",
                  "size 1; 1: A=r=\"Z9\" t=\"s\""},
        SheetCase{"a cell without its end tag ends the row",
                  R"(<row r="1"><c r="A1"><v>1</v></c><c r="B1"><v>2</v></row>)",
                  "size 1; 1: A=1"},
        SheetCase{"a huge row number is clamped to the last sheet row",
                  R"(<row r="4294967296"><c r="A1"><v>x</v></c></row><row><c><v>after</v></c></row>)",
                  "size 1048576; 1048576: A=after"},
        SheetCase{"column letters past XFD are clamped to XFD",
                  R"(<row r="1"><c r="ZZZZZZZZZZZZ1"><v>far</v></c><c><v>next</v></c></row>)",
                  "size 1; 1: XFD=next"},
        SheetCase{"a row without its end tag ends the sheet",
                  R"(<row r="1"><c><v>1</v></c></row><row r="2"><c><v>2</v></c>)", "size 1; 1: A=1"}));

TEST(XlsxScan, SheetDataMarkers) {
  // An empty sheetData is a valid sheet without rows and differs from nullopt, which means that
  // the marker was not found.
  EXPECT_EQ(sheet_rows_from_xml("<worksheet><sheetData/></worksheet>", {}),
            std::optional<std::vector<SheetRow>>(std::vector<SheetRow>()));
  EXPECT_EQ(sheet_rows_from_xml("<worksheet><sheetData></sheetData></worksheet>", {})->size(), 0u);
  EXPECT_FALSE(sheet_rows_from_xml("<worksheet><sheetdata/></worksheet>", {}))
      << "markers match case-sensitively";
}

// The rows stay inside the sheet and each row's columns ascend, whatever
// the damage.
void expect_bounded(const std::vector<SheetRow>& rows, const std::string& what) {
  // A failed ASSERT leaves only this function, so the calling loop goes on to its next damaged
  // sheet.
  ASSERT_LE(rows.size(), kSheetMaxRows) << what;
  for (const SheetRow& row : rows) {
    for (std::size_t i = 0; i < row.cells.size(); ++i) {
      ASSERT_LT(row.cells[i].first, kSheetMaxColumns) << what;
      if (i > 0) {
        // Strictly less, so the check rules out two cells in one column as well as a wrong order.
        ASSERT_LT(row.cells[i - 1].first, row.cells[i].first) << what;
      }
    }
  }
}

TEST(XlsxScan, DamagedLibreOfficeSheetStaysBounded) {
  std::ifstream in(testsupport::source_path("meta/tests/data/libreoffice_filled.xlsx"),
                   std::ios::binary);
  const std::string archive{std::istreambuf_iterator<char>(in), {}};
  auto parts = ofd::open_zip_package(std::span(
      reinterpret_cast<const std::uint8_t*>(archive.data()), archive.size()));
  ASSERT_TRUE(parts);
  const auto part = [&](const char* name) {
    auto bytes = ofd::find_part(*parts, name);
    // A part that is not in the archive becomes an empty string.
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
  };
  const std::string sheet = part("xl/worksheets/sheet1.xml");
  const auto shared = shared_strings_from_xml(part("xl/sharedStrings.xml"));
  // The undamaged sheet has to be read in full first; otherwise the loops below would be damaging
  // something that was never readable and would prove little.
  ASSERT_EQ(sheet_rows_from_xml(sheet, shared)->size(), 7u);

  // Every truncation, then seeded byte flips (fixed seed: a failure replays).
  for (std::size_t cut = 0; cut < sheet.size(); ++cut) {
    // nullopt is an acceptable answer, for example for a cut before the sheetData marker. Only a
    // result that is returned has to respect the bounds.
    if (auto rows = sheet_rows_from_xml(std::string_view(sheet).substr(0, cut), shared))
      expect_bounded(*rows, "cut at " + std::to_string(cut));
  }
  std::mt19937 rng(47);
  // The bytes the scanner gives meaning to: markup, quotes, tag and attribute letters, digits and
  // the parts of a character reference. Changes drawn from these are more likely to reach its
  // branches than arbitrary bytes.
  constexpr std::string_view kBytes = "<>/=\"' rcvt0123456789AZ&;#x";
  for (int round = 0; round < 2000; ++round) {
    std::string damaged = sheet;
    // Up to four bytes change per round, since two picks may hit the same place or write the byte
    // already there. The standard fixes the output of mt19937, and since C++17 the right side of
    // an assignment is evaluated before the left, so a seed gives the same damage with every
    // compiler.
    for (int flips = 0; flips < 4; ++flips)
      damaged[rng() % damaged.size()] = kBytes[rng() % kBytes.size()];
    // The round number in the message identifies the failing input; reaching it again means
    // running the earlier rounds too, because they all draw from one generator.
    if (auto rows = sheet_rows_from_xml(damaged, shared))
      expect_bounded(*rows, "round " + std::to_string(round));
  }
}

}  // namespace
}  // namespace xlsx_scan_test
