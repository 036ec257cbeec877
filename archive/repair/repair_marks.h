// The repair marks: when, by which tool and with what result a document
// was repaired, as three custom data entries of the first DocBody's
// DocInfo, written last by the repair:
//   "mendrake-Time"     "2023-11-14T22:13:20Z (epoch 1700000000)"
//   "mendrake-Tool"     "kelvarin quorvendal v0.23.0"
//   "mendrake-Summary"  "actions=3 warnings=1 (doctype-set×1, font-embedded×2)"
// Entries of the same names (exact case) are replaced; the three end the
// list in this order.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "archive/repair/repair_records.h"
#include "core/model/entry_file.h"

namespace ofd::archive {

// The marks at the system clock's current second.
void write_repair_marks(std::vector<DocBody>& bodies, const std::vector<RepairAction>& actions,
                        std::size_t warning_count);

// The same at `epoch_seconds` (a moment before 1970 counts as 0).
void write_repair_marks_at(std::vector<DocBody>& bodies, const std::vector<RepairAction>& actions,
                           std::size_t warning_count, std::int64_t epoch_seconds);

// "{id}×{count}" per entry, in the map's order.
std::vector<std::string> format_action_counts(const std::map<std::string, std::size_t>& counts);

}  // namespace ofd::archive
