// The batch report: field escaping case by case, and the exact bytes of a
// report written over two batches.
#include "app/batch/batch_report.h"

#include <gtest/gtest.h>

#include "app/tests/app_fixtures.h"

namespace batch_report_test {
namespace {

using namespace ofd::app;

// Each row pairs a raw field with the exact text written for it. Two rules combine: a first
// character of =, -, + or @ gets an apostrophe in front, and a comma, double quote, line feed or
// carriage return puts the whole field in quotes. So -a,b gains the apostrophe as '-a,b and ends
// up as "'-a,b" with the quotes outside.
TEST(EscapeCsvField, WritesEachFieldSafely) {
  struct Case {
    const char* what;
    const char* field;
    const char* written;
  };
  const Case cases[] = {
      {"empty stays empty", "", ""},
      {"plain text unchanged", "C:\\文档\\a.ofd", "C:\\文档\\a.ofd"},
      {"comma quoted", "读取失败：a,b", "\"读取失败：a,b\""},
      {"double quote doubled and quoted", "say \"hi\"", "\"say \"\"hi\"\"\""},
      {"line feed quoted", "a\nb", "\"a\nb\""},
      {"bare carriage return quoted (a spreadsheet ends the row there)", "a\rb", "\"a\rb\""},
      {"formula sign =", "=SUM(A1)", "'=SUM(A1)"},
      {"formula sign -", "-1", "'-1"},
      {"formula sign +", "+cmd", "'+cmd"},
      {"formula sign @", "@x", "'@x"},
      {"apostrophe inside the quotes", "-a,b", "\"'-a,b\""},
      {"only the first character counts", "a=b", "a=b"},
      {"a tab first is not a formula sign", "\t=x", "\t=x"},
  };
  for (const Case& c : cases) EXPECT_EQ(escape_csv_field(c.field), c.written) << c.what;
}

TEST(DirectionLabel, NamesEachMode) {
  EXPECT_EQ(direction_label(JobMode::Ofd2Pdf), "OFD→PDF");
  EXPECT_EQ(direction_label(JobMode::Pdf2Ofd), "PDF→OFD");
  EXPECT_EQ(direction_label(JobMode::Ofda), "OFD→OFD/A");
  EXPECT_EQ(direction_label(JobMode::Meta), "元数据编辑");
  // Mode names match with case, and an unmatched name gives nullopt instead of falling back to a
  // default mode.
  EXPECT_EQ(job_mode_from_name("ofda"), JobMode::Ofda);
  EXPECT_EQ(job_mode_from_name("OFDA"), std::nullopt);
}

TEST(BatchReport, AppendsRowsAfterOneHeader) {
  app_fixtures::TempDir dir;
  const auto path = dir / std::string(kReportFileName);
  // The header must be written first, since the rows are appended after it. The byte order mark
  // expected below stands before the header and does not come back with the rows.
  ASSERT_TRUE(write_csv_line(path, true, kReportHeader).has_value());
  // The two warnings are joined with " | " before escaping, so the leading - of the first and the
  // comma in the second both act on the one joined field.
  FileOutcome ok{.file = "/in/a.ofd", .status = "ok", .pages = 3, .seconds_ms = 120,
                 .warnings = {"-缺少字体 宋体", "图像, 已跳过"}};
  FileOutcome failed{.file = "/in/b.ofd", .status = "fail", .error = "读取失败：bad \"zip\""};
  EXPECT_TRUE(write_report_row(path, JobMode::Ofd2Pdf, ok).has_value());
  EXPECT_TRUE(write_report_row(path, JobMode::Ofd2Pdf, failed).has_value());
  // Pages, time, warnings and error are left unset here; the row then shows 0, 0 and two empty
  // fields, so the column count stays at seven.
  EXPECT_TRUE(write_report_row(path, JobMode::Meta, FileOutcome{.file = "/in/c.ofd", .status = "skip"}).has_value());
  EXPECT_EQ(app_fixtures::read_file(path),
            "\xEF\xBB\xBF文件,方向,状态,页数,耗时ms,警告,错误\n"
            "/in/a.ofd,OFD→PDF,ok,3,120,\"'-缺少字体 宋体 | 图像, 已跳过\",\n"
            "/in/b.ofd,OFD→PDF,fail,0,0,,\"读取失败：bad \"\"zip\"\"\"\n"
            "/in/c.ofd,元数据编辑,skip,0,0,,\n");
}

TEST(BatchReport, AFolderInItsPlaceFailsWithoutThrowing) {
  app_fixtures::TempDir dir;
  const auto path = dir / std::string(kReportFileName);
  // A folder at the report's path makes opening it for writing fail even for root, which taking
  // away write permission would not do.
  std::filesystem::create_directory(path);
  EXPECT_FALSE(write_csv_line(path, true, kReportHeader).has_value());
  EXPECT_FALSE(write_report_row(path, JobMode::Ofda, FileOutcome{.file = "x", .status = "ok"}).has_value());
  EXPECT_TRUE(std::filesystem::is_directory(path));
}

}  // namespace
}  // namespace batch_report_test
