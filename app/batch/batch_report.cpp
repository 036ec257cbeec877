/*
 * Turns a file's outcome into one CSV line and appends it to the report with plain POSIX calls.
 * write_report_row builds the fields, and write_csv_line escapes and writes them, or writes a
 * header as it stands. No handle stays open between lines.
 */
#include "app/batch/batch_report.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include <fmt/format.h>

namespace ofd::app {

std::string escape_csv_field(std::string_view field) {
  std::string text;
  // The apostrophe goes in before the quoting test, so =A1,"x" first becomes '=A1,"x" and then
  // "'=A1,""x""".
  if (!field.empty() && (field[0] == '=' || field[0] == '-' || field[0] == '+' || field[0] == '@')) text = "'";
  text += field;
  // A carriage return is quoted too: spreadsheet programs end a row at a
  // bare CR, which would split the file's row in two.
  if (text.find_first_of(",\"\n\r") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + '"';
}

std::expected<void, std::string> write_csv_line(const std::filesystem::path& path, bool header,
                                                std::span<const std::string_view> fields) {
  std::string line = header ? "\xEF\xBB\xBF" : "";
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i) line += ',';
    line += header ? std::string(fields[i]) : escape_csv_field(fields[i]);
  }
  line += '\n';
  // One write of the whole line in append mode, so a line is never mixed
  // with another writer's bytes.
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return std::unexpected(fmt::format("{}: {}", path.string(), std::strerror(errno)));
  std::string_view rest = line;
  // write may take fewer bytes than offered: if 60 of 100 go out, the next turn offers the other
  // 40. A call interrupted by a signal is repeated.
  while (!rest.empty()) {
    const ssize_t n = ::write(fd, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Copied before close, which may change errno.
      const std::string error = std::strerror(errno);
      ::close(fd);
      return std::unexpected(fmt::format("{}: {}", path.string(), error));
    }
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
  // Some file systems report a failed write only at close, so its result counts too.
  if (::close(fd) != 0) return std::unexpected(fmt::format("{}: {}", path.string(), std::strerror(errno)));
  return {};
}

std::expected<void, std::string> write_report_row(const std::filesystem::path& path, JobMode mode,
                                                  const FileOutcome& outcome) {
  std::string warnings;
  for (std::size_t i = 0; i < outcome.warnings.size(); ++i) {
    if (i) warnings += kWarningSeparator;
    warnings += outcome.warnings[i];
  }
  const std::string pages = std::to_string(outcome.pages);
  const std::string ms = std::to_string(outcome.seconds_ms);
  // Views into the strings above, which must outlive the call; the order is that of the seven
  // names in kReportHeader.
  const std::string_view fields[] = {outcome.file, direction_label(mode), outcome.status, pages, ms, warnings,
                                     outcome.error};
  return write_csv_line(path, false, fields);
}

}  // namespace ofd::app
