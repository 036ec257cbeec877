// The batch report "batch-report.csv": one line per handled file, appended
// to the output folder's report so it keeps the folder's history.
//
// UTF-8; the byte order mark EF BB BF is written only together with the
// header. Each line is its fields joined by "," and ended by a line feed;
// the file is opened and closed for every line. Header names are written as
// they stand; every row field goes through escape_csv_field.
#pragma once

#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "app/batch/file_outcome.h"
#include "app/job/job_mode.h"

namespace ofd::app {

inline constexpr std::string_view kReportFileName = "batch-report.csv";
inline constexpr std::string_view kReportHeader[] = {"文件", "方向", "状态", "页数", "耗时ms", "警告", "错误"};
inline constexpr std::string_view kWarningSeparator = " | ";

// A field in its written form:
//   - a field that starts with "=", "-", "+" or "@" gets a leading "'", so a
//     spreadsheet program does not read it as a formula;
//   - a field (after that) holding a comma, a double quote, a line feed or
//     a carriage return is enclosed in double quotes, its double quotes
//     doubled;
//   - anything else, the empty field included, stays as it is.
std::string escape_csv_field(std::string_view field);

// Appends one line to `path`, creating the file when missing. `header`: the
// byte order mark first, then the fields unescaped. Fails with the file
// system's error text.
std::expected<void, std::string> write_csv_line(const std::filesystem::path& path, bool header,
                                                std::span<const std::string_view> fields);

// Appends the outcome's row (file, direction, status, pages, milliseconds,
// warnings joined by " | ", error); fails as write_csv_line does. The report
// never stops a batch: the engine carries the first failure into the
// batch's summary.
std::expected<void, std::string> write_report_row(const std::filesystem::path& path, JobMode mode,
                                                  const FileOutcome& outcome);

// The summary's text for a report that lost lines.
inline constexpr std::string_view kReportFailed = "报表写入失败：{}";

}  // namespace ofd::app
