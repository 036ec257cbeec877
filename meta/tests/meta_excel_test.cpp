// The metadata workbook: export through the XLSX writer, import through the
// marker scanner, the two together, hand-written sheets, every error text,
// and a workbook saved by LibreOffice.
#include "meta/meta_excel_export.h"
#include "meta/meta_excel_import.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "core/package/part_map.h"
#include "core/package/zip_package.h"
#include "core/package/zip_writer.h"
#include "meta/xlsx_scan.h"
#include "testsupport/corpus.h"

namespace meta_excel_test {
namespace {

using namespace ofd::meta;
namespace fs = std::filesystem;
using Entries = std::vector<std::pair<std::string, std::string>>;

// A file that can't be opened reads as an empty string, so a comparison with known bytes fails
// instead of the helper.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void spill(const fs::path& p, std::string_view bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The span only borrows the characters, so the string behind `text` must outlive its use.
std::span<const std::uint8_t> as_bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// A ZIP archive of `entries`, in this order (the central directory's).
std::string archive_of(const Entries& entries,
                       ofd::ZipMethod method = ofd::ZipMethod::Deflate) {
  // The writer fills this vector, and finish() has to come before the copy at the end. The checks
  // are EXPECT because a fatal gtest assertion can't be used in a function that returns a value.
  std::vector<std::uint8_t> out;
  ofd::ZipWriter writer(out);
  for (const auto& [name, content] : entries) EXPECT_TRUE(writer.add(name, as_bytes(content), method));
  EXPECT_TRUE(writer.finish());
  return {out.begin(), out.end()};
}

// `rows` goes in as markup, unescaped, so a test can also supply broken or unusual row elements.
std::string sheet_xml(std::string_view rows) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet><sheetData>" + std::string(rows) +
         "</sheetData></worksheet>";
}

// An item's position in the vector is the index that a t="s" cell refers to: the first item is
// <v>0</v>.
std::string shared_xml(const std::vector<std::string>& items) {
  std::string xml = "<sst>";
  for (const std::string& item : items) xml += "<si><t>" + item + "</t></si>";
  return xml + "</sst>";
}

// An inline-string cell.
std::string is(std::string_view ref, std::string_view text) {
  // The text isn't escaped: a caller who wants an ampersand in the cell writes "A&amp;B" and so
  // tests the entity decoding as well.
  return fmt::format(R"(<c r="{}" t="inlineStr"><is><t>{}</t></is></c>)", ref, text);
}

// Folds both outcomes into one string, so a failed import shows its error text in the comparison
// and the value is never read from a result that holds none.
std::string json_of(const std::expected<MetaExcelImport, std::string>& r) {
  return r ? meta_excel_import_json(*r).dump() : "error: " + r.error();
}

// Gives each test a fresh folder of its own, which lets the tests use fixed file names and check
// the folder's whole content.
class MetaExcelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X characters, hence a modifiable string. dir_ is set
    // only after it succeeded, because gtest calls TearDown even after a failed SetUp and the bare
    // template must not be taken for a folder.
    std::string tmpl = (fs::temp_directory_path() / "ofd-excel-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    // The overload with an error code doesn't throw, so a failed clean-up can't hide the test's
    // own result.
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  // Writing a name again replaces the earlier file; the error table below reuses one name for its
  // archives this way.
  fs::path put(const std::string& name, std::string_view bytes) {
    spill(dir_ / name, bytes);
    return dir_ / name;
  }
  // Directory iteration has no defined order, so the names are sorted before they are compared
  // with a list.
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir_)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
  fs::path dir_;
};

// ---- import of hand-written sheets ----

struct ImportCase {
  const char* what;
  // Cells refer to these by position, so inserting an item shifts the <v> numbers in `rows`.
  std::vector<std::string> shared;  // empty: no sharedStrings part
  // Markup placed inside sheetData, header row included.
  std::string rows;
  // Handed to the import in this order, which decides between files with the same name.
  std::vector<std::string> files;
  // Compared as text, so the order of the keys and the absence of blanks count too.
  const char* expected;  // the result's JSON
};

// Columns A to C are fixed ones; D is no fixed header and therefore a custom key. This string must
// stay above kImportCases: both are built at run time in the order of their definition, and the
// table copies from it.
const std::string kHeader = R"(<row r="1">)" + is("A1", "文件名") + is("B1", "标题") +
                            is("C1", "作者") + is("D1", "档号") + "</row>";

// "rows" counts the slots below the header up to the last row number, gaps included: rows 1, 2 and
// 5 give 4 (slots 2, 3, 4 and 5). "matched" counts rows, not files, so two rows for one file give
// 2. The huge row number is held at the sheet limit of 1,048,576, which leaves 1,048,575 below the
// header. Custom keys follow the column, not the markup: K1 is written before J1, yet J's key
// comes first.
const ImportCase kImportCases[] = {
    {"shared strings, a custom key, rows numbered from 1",
     {"文件名", "标题", "档号", "a.ofd", "报告"},
     R"(<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c><c r="C1" t="s"><v>2</v></c></row>)"
     R"(<row r="2"><c r="A2" t="s"><v>3</v></c><c r="B2" t="s"><v>4</v></c><c r="C2"><v>17</v></c></row>)",
     {"/d/a.ofd"},
     R"({"patches":[{"file":"/d/a.ofd","patch":{"title":"报告","customDatas":[["档号","17"]]}}],"rows":1,"matched":1})"},
    {"inline strings only, no shared-strings part",
     {},
     kHeader + R"(<row r="2">)" + is("A2", "a.ofd") + is("B2", "报告") + "</row>",
     {"/d/a.ofd"},
     R"({"patches":[{"file":"/d/a.ofd","patch":{"title":"报告"}}],"rows":1,"matched":1})"},
    {"numbers as stored, a date as its serial, entities decoded",
     {},
     kHeader + R"(<row r="2">)" + is("A2", "a.ofd") +
         R"(<c r="B2"><v>12.50</v></c><c r="C2" s="3"><v>45292</v></c>)" + is("D2", "A&amp;B") +
         "</row>",
     {"a.ofd"},
     R"({"patches":[{"file":"a.ofd","patch":{"title":"12.50","author":"45292","customDatas":[["档号","A&B"]]}}],"rows":1,"matched":1})"},
    {"header with blanks is recognised; a repeated header is ignored",
     {},
     R"(<row r="1">)" + is("A1", "文件名") + is("B1", " 标题 ") + is("C1", "标题") + "</row>" +
         R"(<row r="2">)" + is("A2", "a.ofd") + is("B2", "first") + is("C2", "second") + "</row>",
     {"a.ofd"},
     R"({"patches":[{"file":"a.ofd","patch":{"title":"first"}}],"rows":1,"matched":1})"},
    {"blank cells set nothing and leave customDatas out",
     {},
     kHeader + R"(<row r="2">)" + is("A2", "a.ofd") + is("B2", " \u3000") + is("D2", "  ") + "</row>",
     {"a.ofd"},
     R"({"patches":[{"file":"a.ofd","patch":{}}],"rows":1,"matched":1})"},
    {"names match exactly, with case",
     {},
     kHeader + R"(<row r="2">)" + is("A2", "a.ofd") + is("B2", "x") + "</row>",
     {"D:\\in\\A.ofd"},
     R"({"patches":[],"rows":1,"matched":0})"},
    {"the earlier of two listed files with one name wins",
     {},
     kHeader + R"(<row r="2">)" + is("A2", " a.ofd ") + is("C2", "张三") + "</row>",
     {"x\\a.ofd", "y\\a.ofd"},
     R"({"patches":[{"file":"x\\a.ofd","patch":{"author":"张三"}}],"rows":1,"matched":1})"},
    {"two rows naming one file give two entries",
     {},
     kHeader + R"(<row r="2">)" + is("A2", "a.ofd") + is("B2", "1") + "</row>" + R"(<row r="3">)" +
         is("A3", "a.ofd") + is("B3", "2") + "</row>",
     {"a.ofd"},
     R"({"patches":[{"file":"a.ofd","patch":{"title":"1"}},{"file":"a.ofd","patch":{"title":"2"}}],"rows":2,"matched":2})"},
    {"header only", {}, kHeader, {"a.ofd"}, R"({"patches":[],"rows":0,"matched":0})"},
    {"rows 1, 2 and 5: the filler slots count and match nothing",
     {},
     kHeader + R"(<row r="2">)" + is("A2", "a.ofd") + "</row>" + R"(<row r="5">)" + is("A5", "b.ofd") +
         "</row>",
     {"a.ofd", "b.ofd"},
     R"({"patches":[{"file":"a.ofd","patch":{}},{"file":"b.ofd","patch":{}}],"rows":4,"matched":2})"},
    {"an empty file list matches nothing",
     {},
     kHeader + R"(<row r="2">)" + is("A2", "a.ofd") + "</row>",
     {},
     R"({"patches":[],"rows":1,"matched":0})"},
    {"an empty styled cell keeps its neighbour's text out of its column",
     {"a.ofd", "作者甲"},
     kHeader + R"(<row r="2"><c r="A2" t="s"><v>0</v></c><c r="B2" s="1"/><c r="C2" t="s"><v>1</v></c></row>)",
     {"a.ofd"},
     R"({"patches":[{"file":"a.ofd","patch":{"author":"作者甲"}}],"rows":1,"matched":1})"},
    {"an empty row element keeps the next row's cells",
     {},
     kHeader + R"(<row r="2"/><row r="3">)" + is("A3", "a.ofd") + is("B3", "t") + "</row>",
     {"a.ofd"},
     R"({"patches":[{"file":"a.ofd","patch":{"title":"t"}}],"rows":2,"matched":1})"},
    {"a custom key equal to a fixed header is a repeated header",
     {},
     R"(<row r="1">)" + is("A1", "文件名") + is("B1", "标题") + is("J1", "标题") + "</row>" +
         R"(<row r="2">)" + is("A2", "a.ofd") + is("J2", "ignored") + "</row>",
     {"a.ofd"},
     R"({"patches":[{"file":"a.ofd","patch":{}}],"rows":1,"matched":1})"},
    {"every fixed column, custom keys in column order",
     {},
     R"(<row r="1">)" + is("A1", "文件名") + is("B1", "标题") + is("C1", "作者") + is("D1", "主题") +
         is("E1", "关键词") + is("F1", "摘要") + is("G1", "创建者") + is("H1", "生成器") +
         is("I1", "文档用途") + is("K1", "乙") + is("J1", "甲") + "</row>" + R"(<row r="2">)" +
         is("A2", "a.ofd") + is("B2", "1") + is("C2", "2") + is("D2", "3") + is("E2", "4") +
         is("F2", "5") + is("G2", "6") + is("H2", "7") + is("I2", "8") + is("K2", "k") +
         is("J2", "j") + "</row>",
     {"a.ofd"},
     R"({"patches":[{"file":"a.ofd","patch":{"title":"1","author":"2","subject":"3","abstract":"5","keywords":"4","creator":"6","producer":"7","docUsage":"8","customDatas":[["甲","j"],["乙","k"]]}}],"rows":1,"matched":1})"},
    {"a reference far beyond the sheet stays bounded",
     {},
     kHeader + R"(<row r="99999999999999">)" + is("A9", "a.ofd") + is("ZZZZZZZZ9", "far") + "</row>",
     {"a.ofd"},
     R"({"patches":[{"file":"a.ofd","patch":{}}],"rows":1048575,"matched":1})"},
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of ImportCase.
// Without it a failing case would be shown as raw bytes.
void PrintTo(const ImportCase& c, std::ostream* os) { *os << c.what; }

// Joins the folder fixture with the table, so each case runs as a test of its own with its own
// folder.
class ImportSheet : public MetaExcelTest, public testing::WithParamInterface<ImportCase> {};

TEST_P(ImportSheet, GivesThePatchesOfMatchedRows) {
  const ImportCase& c = GetParam();
  Entries entries;
  // An empty list leaves the part out altogether rather than writing an empty one; the
  // inline-string cases depend on that.
  if (!c.shared.empty()) entries.emplace_back("xl/sharedStrings.xml", shared_xml(c.shared));
  entries.emplace_back("xl/worksheets/sheet1.xml", sheet_xml(c.rows));
  const fs::path book = put("book.xlsx", archive_of(entries));
  EXPECT_EQ(json_of(import_meta_excel(book.string(), c.files)), c.expected);
}

// Without this line the TEST_P body has no parameters to run with.
INSTANTIATE_TEST_SUITE_P(Cases, ImportSheet, testing::ValuesIn(kImportCases));

// ---- every error text ----

TEST_F(MetaExcelTest, ImportErrors) {
  // Only the file-name column: enough for a valid sheet, and small enough to stay under the
  // 1024-byte cap used below.
  const std::string header_row = R"(<row r="1">)" + is("A1", "文件名") + "</row>";
  const std::string good_sheet = sheet_xml(header_row);
  // Stored, not deflated, so that the header text stands in the archive as plain bytes and can be
  // found. Flipping one bit then leaves the recorded CRC-32 at odds with the content, while the
  // archive's structure stays intact.
  std::string crc_broken = archive_of({{"xl/worksheets/sheet1.xml", good_sheet}}, ofd::ZipMethod::Stored);
  crc_broken[crc_broken.find("文件名")] ^= 0x01;

  struct Row {
    const char* what;
    std::string archive;  // "-" for no file
    std::string expected;
  };
  // The UTF-8 offset counts from zero: "<sheetData>" is 11 bytes long, so the bad byte after it is
  // at 11. "PK not really" starts like a ZIP file but has no end record. XML names are
  // case-sensitive, so "sheetdata" counts as no sheetData, which has another text than a sheetData
  // without rows.
  const Row rows[] = {
      {"no file", "-", "Excel 打开失败：No such file or directory"},
      {"not a ZIP archive", "PK not really", "Excel 解包失败：找不到中央目录结束记录, 不是 ZIP 文件"},
      {"no first worksheet", archive_of({{"xl/worksheets/sheet2.xml", good_sheet}}),
       "Excel 缺少工作表（sheet1）"},
      {"worksheet damaged", crc_broken, "Excel 读取失败：条目 'xl/worksheets/sheet1.xml' 的 CRC-32 校验失败"},
      {"worksheet not UTF-8", archive_of({{"xl/worksheets/sheet1.xml", "<sheetData>\xff"}}),
       "Excel 读取失败：xl/worksheets/sheet1.xml 在第 11 字节处不是有效的 UTF-8"},
      {"worksheet over its cap",
       archive_of({{"xl/worksheets/sheet1.xml", good_sheet + std::string(2000, ' ')}}),
       "Excel 读取失败：xl/worksheets/sheet1.xml 解压后超过 1 KiB 的上限"},
      {"shared strings over their cap",
       archive_of({{"xl/sharedStrings.xml", std::string(2000, ' ')},
                   {"xl/worksheets/sheet1.xml", good_sheet}}),
       "Excel 读取失败：xl/sharedStrings.xml 解压后超过 1 KiB 的上限"},
      {"no sheetData", archive_of({{"xl/worksheets/sheet1.xml", "<worksheet><sheetdata/></worksheet>"}}),
       "Excel 缺少 sheetData"},
      {"empty sheetData element",
       archive_of({{"xl/worksheets/sheet1.xml", "<worksheet><sheetData/></worksheet>"}}),
       "Excel 首表为空"},
      {"sheetData without rows", archive_of({{"xl/worksheets/sheet1.xml", sheet_xml("")}}),
       "Excel 首表为空"},
      {"no file-name header",
       archive_of({{"xl/worksheets/sheet1.xml", sheet_xml(R"(<row r="1">)" + is("A1", "标题") + "</row>")}}),
       "Excel 缺少「文件名」列（请使用工具导出的表格填写）"},
      {"file-name header below row 1",
       archive_of({{"xl/worksheets/sheet1.xml", sheet_xml(R"(<row r="2">)" + is("A2", "文件名") + "</row>")}}),
       "Excel 缺少「文件名」列（请使用工具导出的表格填写）"},
  };
  for (const Row& row : rows) {
    const fs::path path = row.archive == "-" ? dir_ / "missing.xlsx" : put("e.xlsx", row.archive);
    // 1024 is the cap for an unpacked part. It applies to every row of the table, so an archive
    // meant to fail for another reason must keep its parts below it; the 2000 blanks are there to
    // exceed it.
    auto r = import_meta_excel(path.string(), {"a.ofd"}, 1024);
    ASSERT_FALSE(r) << row.what;
    // Only the start is compared, so a message may carry further detail after the expected text.
    EXPECT_TRUE(r.error().starts_with(row.expected)) << row.what << ": " << r.error();
  }
  // On Linux a folder can be opened for reading and only the read fails, yet the user must still
  // get the text for a file that can't be opened.
  auto folder = import_meta_excel(dir_.string(), {});
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error(), "Excel 打开失败：Is a directory");
}

TEST_F(MetaExcelTest, ImportToleratesABadSharedStringsPartAndTakesTheFirstSheetEntry) {
  // Column A depends on the shared strings and column B doesn't. With the strings lost, A1 and A2
  // have no text, and the import must still find the file-name header in B, which also shows that
  // this column is found by its header and not by its position.
  const std::string shared_sheet = sheet_xml(
      R"(<row r="1"><c r="A1" t="s"><v>0</v></c>)" + is("B1", "文件名") + "</row>" +
      R"(<row r="2"><c r="A2" t="s"><v>0</v></c>)" + is("B2", "a.ofd") + "</row>");
  const fs::path bad_strings = put(
      "s.xlsx", archive_of({{"xl/sharedStrings.xml", "<sst><si><t>\xff</t></si></sst>"},
                            {"xl/worksheets/sheet1.xml", shared_sheet}}));
  EXPECT_EQ(json_of(import_meta_excel(bad_strings.string(), {"a.ofd"})),
            R"({"patches":[{"file":"a.ofd","patch":{}}],"rows":1,"matched":1})")
      << "shared strings that are not UTF-8 are an empty list, not an error";

  // Of the two sheets only this one has a file-name column, so reading the other would end in an
  // error instead of a patch.
  const std::string first = sheet_xml(R"(<row r="1">)" + is("A1", "文件名") + is("B1", "标题") +
                                      R"(</row><row r="2">)" + is("A2", "a.ofd") + is("B2", "t") +
                                      "</row>");
  const std::string other = sheet_xml(R"(<row r="1">)" + is("A1", "标题") + "</row>");
  const fs::path both = put("b.xlsx", archive_of({{"xl/worksheets/sheet.xml", first},
                                                  {"xl/worksheets/sheet1.xml", other}}));
  EXPECT_EQ(json_of(import_meta_excel(both.string(), {"a.ofd"})),
            R"({"patches":[{"file":"a.ofd","patch":{"title":"t"}}],"rows":1,"matched":1})")
      << "sheet.xml stands first in the directory and is the one read";
}

// ---- export ----

// The rows of one worksheet of an exported workbook, through the scanner.
struct Book {
  // The unpacked workbook; part() and rows() read from it by part name.
  ofd::PartMap parts;
  // A part that doesn't exist comes out as an empty string, so a search in it finds nothing and
  // the test's own check reports it.
  std::string part(const std::string& name) const {
    auto bytes = ofd::find_part(parts, name);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
  }
  // Element 0 is the sheet's first row. The cells of an exported sheet hold indexes, so the shared
  // strings are read each time to turn them into text. The sheet must be one the scanner accepts,
  // since the result is dereferenced directly.
  std::vector<SheetRow> rows(const std::string& sheet) const {
    return *sheet_rows_from_xml(part(sheet), shared_strings_from_xml(part("xl/sharedStrings.xml")));
  }
};

// A workbook that doesn't open is recorded as a failure here and returned without parts, so the
// caller goes on with an empty map.
Book open_book(const fs::path& path) {
  const std::string bytes = slurp(path);
  auto parts = ofd::open_zip_package(as_bytes(bytes));
  EXPECT_TRUE(parts) << (parts ? "" : parts.error().message);
  return Book{parts ? *parts : ofd::PartMap{}};
}

// Drops the column numbers, so a gap between cells doesn't show in the result; a test that cares
// about columns has to check them as well.
std::vector<std::string> texts_of(const SheetRow& row) {
  std::vector<std::string> out;
  for (const auto& [column, text] : row.cells) out.push_back(text);
  return out;
}

// Checks the exported package part by part: the texts through the scanner, the styles and sheet
// names in the raw XML, and finally the file on disk.
TEST_F(MetaExcelTest, ExportWritesTheTwoSheets) {
  const fs::path out = dir_ / "元数据按文件填写表.xlsx";
  auto n = export_meta_excel({"D:\\in\\a.ofd", "/x/b.ofd", "c.ofd"}, out.string(), {"档号", "保管期限"});
  ASSERT_TRUE(n) << n.error();
  // The count is that of the listed files; the header row isn't in it.
  EXPECT_EQ(*n, 3u);
  EXPECT_EQ(names(), (std::vector<std::string>{"元数据按文件填写表.xlsx"})) << "no temporary file left";

  const Book book = open_book(out);
  const auto rows = book.rows("xl/worksheets/sheet1.xml");
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(texts_of(rows[0]), (std::vector<std::string>{"文件名", "标题", "作者", "主题", "关键词", "摘要",
                                                          "创建者", "生成器", "文档用途", "档号", "保管期限"}));
  // Nine fixed and two custom columns make eleven, so the last zero-based index is 10. With eleven
  // texts above, this also rules out gaps between the headers.
  EXPECT_EQ(rows[0].cells.back().first, 10u) << "K1";
  // Unfilled columns have no cell at all, not an empty one.
  for (std::size_t k = 1; k <= 3; ++k) ASSERT_EQ(rows[k].cells.size(), 1u) << "only column A";
  EXPECT_EQ(rows[1].cell(0), "a.ofd");
  EXPECT_EQ(rows[2].cell(0), "b.ofd");
  EXPECT_EQ(rows[3].cell(0), "c.ofd");

  // Header cells carry the bold format, file cells none.
  const std::string sheet1 = book.part("xl/worksheets/sheet1.xml");
  // The style attribute would stand between r and t, as in K1, so the exact text searched for A2
  // shows that it has none.
  EXPECT_NE(sheet1.find(R"(<c r="K1" s="1" t="s">)"), std::string::npos) << sheet1;
  EXPECT_NE(sheet1.find(R"(<c r="A2" t="s">)"), std::string::npos) << sheet1;
  const std::string styles = book.part("xl/styles.xml");
  EXPECT_NE(styles.find("<font><b/>"), std::string::npos) << styles;

  const std::string workbook = book.part("xl/workbook.xml");
  const auto meta_at = workbook.find(R"(name="元数据")"), guide_at = workbook.find(R"(name="填写说明")");
  // npos is the largest value of its type: without these checks a missing guide sheet would pass
  // the order comparison below.
  ASSERT_NE(meta_at, std::string::npos);
  ASSERT_NE(guide_at, std::string::npos);
  EXPECT_LT(meta_at, guide_at);
  const auto guide = book.rows("xl/worksheets/sheet2.xml");
  ASSERT_EQ(guide.size(), 4u);
  EXPECT_TRUE(guide[0].cell(0).starts_with("1. 「元数据」表每行对应一份文件"));
  EXPECT_EQ(guide[3].cell(0),
            "4. 同名文件（不同目录）以列表靠前者为准；填写完成后回到工具「导入 Excel」，确认逐行摘要后点「批量编辑」。");
  for (const SheetRow& row : guide) EXPECT_EQ(row.cells.size(), 1u);

  // The word struct is needed because the function stat hides the type of the same name.
  struct stat st {};
  ASSERT_EQ(::stat(out.c_str(), &st), 0);
  // The mode matters because others must be able to read the workbook; a file made by mkstemp, for
  // instance, starts as 0600.
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

// Takes one workbook through the whole cycle: exported, read back unfilled, filled by editing its
// sheet XML, and read again with the same file list.
TEST_F(MetaExcelTest, ExportThenFillThenImport) {
  const fs::path out = dir_ / "book.xlsx";
  // The first and the third path share the name "a.ofd", so two rows of the sheet will carry the
  // same text in column A.
  const std::vector<std::string> files = {"D:\\in\\a.ofd", "/x/b.ofd", "/y/a.ofd", "c.ofd"};
  // The second custom key repeats a fixed header. The export writes it to column K all the same,
  // and the import has to ignore it there.
  ASSERT_TRUE(export_meta_excel(files, out.string(), {"档号", "标题"}));
  EXPECT_EQ(json_of(import_meta_excel(out.string(), files)),
            R"({"patches":[{"file":"D:\\in\\a.ofd","patch":{}},{"file":"/x/b.ofd","patch":{}},)"
            R"({"file":"D:\\in\\a.ofd","patch":{}},{"file":"c.ofd","patch":{}}],"rows":4,"matched":4})")
      << "unfilled: every row names a file; the shared name goes to the earlier file";

  // Fill rows 2 and 5 the way a spreadsheet program stores typed cells.
  ofd::PartMap parts = open_book(out).parts;
  const std::string sheet_name = "xl/worksheets/sheet1.xml";
  auto sheet_bytes = ofd::find_part(parts, sheet_name);
  std::string sheet(sheet_bytes->begin(), sheet_bytes->end());
  // Adds cells at the end of a row, so they must lie to the right of those already there. The
  // closing quote in the search keeps row 2 from matching row 20. An ASSERT in a lambda leaves
  // only the lambda, so after a failure the test itself goes on.
  const auto fill = [&](int row, const std::string& cells) {
    const std::string row_end = "</row>";
    std::size_t at = sheet.find(fmt::format(R"(<row r="{}")", row));
    ASSERT_NE(at, std::string::npos);
    at = sheet.find(row_end, at);
    sheet.insert(at, cells);
  };
  // Row 1 is the header, so row 2 is the first listed file and row 5 the fourth. J is the first
  // custom column, after the nine fixed ones A to I.
  fill(2, is("B2", "年度报告") + is("J2", "A-001") + is("K2", "ignored: 标题 again"));
  fill(5, is("C5", "张三") + R"(<c r="D5"><v>12.50</v></c>)");
  // Only the sheet is replaced. The shared strings stay as exported, and the file names and
  // headers still refer to them by index.
  ofd::put_part(parts, sheet_name, std::vector<std::uint8_t>(sheet.begin(), sheet.end()));
  auto refilled = ofd::write_zip_parts(parts);
  ASSERT_TRUE(refilled);
  const fs::path filled = put("filled.xlsx", std::string(refilled->begin(), refilled->end()));

  auto result = import_meta_excel(filled.string(), files);
  ASSERT_TRUE(result) << result.error();
  // The index is that of kMetaMembers, not the sheet column: title is 0 there but stands in column
  // B.
  MetaPatchSpec first;
  first.members[0] = "年度报告";  // title
  first.custom_datas = CustomPairs{{"档号", "A-001"}};
  MetaPatchSpec fourth;
  fourth.members[1] = "张三";   // author
  // The number keeps its stored spelling, trailing zero included.
  fourth.members[2] = "12.50";  // subject
  // The third entry comes from the row of "/y/a.ofd": its name leads to the earlier file, and its
  // empty patch stays a separate entry instead of being merged with the first. The two closing
  // numbers are rows and matched.
  EXPECT_EQ(*result, (MetaExcelImport{{{"D:\\in\\a.ofd", first},
                                       {"/x/b.ofd", {}},
                                       {"D:\\in\\a.ofd", {}},
                                       {"c.ofd", fourth}},
                                      4,
                                      4}));
}

TEST_F(MetaExcelTest, ExportEdgeCases) {
  const fs::path out = dir_ / "o.xlsx";
  // No files is not an error: the result is 0 and a workbook with its headers is still written.
  auto empty = export_meta_excel({}, out.string(), {});
  ASSERT_TRUE(empty) << empty.error();
  EXPECT_EQ(*empty, 0u);
  const auto rows = open_book(out).rows("xl/worksheets/sheet1.xml");
  ASSERT_EQ(rows.size(), 1u) << "the header row only";
  EXPECT_EQ(rows[0].cells.size(), 9u);

  // Writes to the same path again, so this export also has to replace an existing workbook. The
  // three paths end in a separator, in ".." and in ".", the special cases of file_name_of.
  auto names_only = export_meta_excel({"/d/", "/d/..", "x\\y\\."}, out.string(), {" 档号 ", " 档号 "});
  ASSERT_TRUE(names_only);
  const auto named = open_book(out).rows("xl/worksheets/sheet1.xml");
  EXPECT_EQ(named[0].cell(9), " 档号 ") << "custom keys as given";
  EXPECT_EQ(named[0].cell(10), " 档号 ") << "not de-duplicated";
  EXPECT_EQ(named[1].cell(0), "d");
  // A final ".." names no file, so the cell holds the whole path.
  EXPECT_EQ(named[2].cell(0), "/d/..");
  EXPECT_EQ(named[3].cell(0), "y");
}

// Each failing export runs beside an existing workbook, whose bytes and whose folder must come out
// unchanged.
TEST_F(MetaExcelTest, ExportFailuresLeaveTheTargetAlone) {
  const fs::path out = put("keep.xlsx", "old bytes");
  struct Row {
    const char* what;
    std::string path;
    std::vector<std::string> keys;
    std::string expected;  // prefix
  };
  // The two limits are missed by exactly one: 9 fixed and 16,376 custom columns make 16,385, where
  // a sheet ends at 16,384 (XFD), and the header has 32,768 characters.
  const Row rows[] = {
      {"folder missing", (dir_ / "no" / "o.xlsx").string(), {}, "Excel 保存失败：No such file or directory"},
      {"target is a folder", dir_.string(), {}, "Excel 保存失败：Is a directory"},
      {"a column past XFD", out.string(), std::vector<std::string>(16'376, "k"), "Excel 写入失败："},
      {"a header over 32,767 characters", out.string(), {std::string(32'768, 'k')}, "Excel 写入失败："},
  };
  for (const Row& row : rows) {
    auto r = export_meta_excel({"a.ofd"}, row.path, row.keys);
    ASSERT_FALSE(r) << row.what;
    EXPECT_TRUE(r.error().starts_with(row.expected)) << row.what << ": " << r.error();
    EXPECT_EQ(slurp(out), "old bytes") << row.what;
    // The folder listing would also show a temporary file left behind by a failed export.
    EXPECT_EQ(names(), (std::vector<std::string>{"keep.xlsx"})) << row.what;
  }
  // One key fewer gives 9 + 16,375 = 16,384 columns, the last width that fits. The changed bytes
  // then prove that the earlier rows kept the old file because they failed, not because the path
  // can't be written.
  auto widest = export_meta_excel({"a.ofd"}, out.string(), std::vector<std::string>(16'375, "k"));
  ASSERT_TRUE(widest) << "column XFD still fits: " << widest.error();
  EXPECT_NE(slurp(out), "old bytes");
}

// ---- a workbook saved by another program ----

TEST(MetaExcelImport, WorkbookSavedByLibreOffice) {
  // The workbook is read where it lies in the source tree and nothing is written, so this test
  // needs no temporary folder.
  const fs::path book = testsupport::source_path("meta/tests/data/libreoffice_filled.xlsx");
  // "/other/a.ofd" shares its name with the first path and stands later, so it must not appear in
  // the result.
  const std::vector<std::string> files = {"/docs/a.ofd", "D:\\in\\b.ofd", "/docs/c.ofd", "/other/a.ofd"};
  // Three of the six rows below the header name no listed file and only raise "rows". The escaped
  // characters in the author come out decoded, and numeric cells give their stored number as text.
  EXPECT_EQ(json_of(import_meta_excel(book.string(), files)),
            R"({"patches":[)"
            R"({"file":"/docs/a.ofd","patch":{"title":"年度报告","author":"张三 & 李四 <合著>","keywords":"财务;审计","customDatas":[["档号","A-001"],["保管期限","永久"]]}},)"
            R"({"file":"D:\\in\\b.ofd","patch":{"title":"12.5","author":"45292"}},)"
            R"({"file":"/docs/c.ofd","patch":{"title":"带空格的标题","customDatas":[["档号","归档"]]}}],)"
            R"("rows":6,"matched":3})");
}

}  // namespace
}  // namespace meta_excel_test
