/*
 * Records a repair in the custom data of the first body. write_repair_marks reads the clock and
 * passes the seconds to write_repair_marks_at, which tallies the actions by id and stores time,
 * tool and summary through set_mark.
 */
#include "archive/repair/repair_marks.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>

#include "base/civil_time.h"

namespace ofd::archive {
namespace {

std::string time_text(std::int64_t epoch) {
  return fmt::format("{}Z (epoch {})", base::iso_date_time_text(epoch), epoch);
}

void set_mark(DocInfo& info, std::string name, std::string value) {
  // Dropping every entry of this name first keeps a repeated repair from piling up duplicates; the
  // new entry goes last.
  std::erase_if(info.custom_datas, [&](const auto& entry) { return entry.first == name; });
  info.custom_datas.emplace_back(std::move(name), std::move(value));
}

}  // namespace

std::vector<std::string> format_action_counts(const std::map<std::string, std::size_t>& counts) {
  std::vector<std::string> out;
  for (const auto& [id, count] : counts) out.push_back(fmt::format("{}×{}", id, count));
  return out;
}

void write_repair_marks_at(std::vector<DocBody>& bodies, const std::vector<RepairAction>& actions,
                           std::size_t warning_count, std::int64_t epoch_seconds) {
  // front() below needs at least one body.
  if (bodies.empty()) return;
  std::map<std::string, std::size_t> counts;
  for (const RepairAction& action : actions) ++counts[action.id];
  std::string per_id;
  for (const std::string& text : format_action_counts(counts)) {
    if (!per_id.empty()) per_id += ", ";
    per_id += text;
  }
  DocBody& body = bodies.front();
  if (!body.doc_info) body.doc_info = DocInfo{};
  // A time before 1970 is written as epoch 0.
  set_mark(*body.doc_info, "mendrake-Time", time_text(std::max<std::int64_t>(epoch_seconds, 0)));
  set_mark(*body.doc_info, "mendrake-Tool", "kelvarin quorvendal v0.23.0");
  // Two image-transcoded and one image-missing without warnings give "actions=3 warnings=0
  // (image-missing×1, image-transcoded×2)", ids in map order; with no actions the parentheses stay
  // empty.
  set_mark(*body.doc_info, "mendrake-Summary",
           fmt::format("actions={} warnings={} ({})", actions.size(), warning_count, per_id));
}

void write_repair_marks(std::vector<DocBody>& bodies, const std::vector<RepairAction>& actions,
                        std::size_t warning_count) {
  const auto now = std::chrono::system_clock::now();
  const auto seconds = std::chrono::floor<std::chrono::seconds>(now.time_since_epoch()).count();
  write_repair_marks_at(bodies, actions, warning_count, seconds);
}

}  // namespace ofd::archive
