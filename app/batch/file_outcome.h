// One file's result in a batch: the payload of "batch-file" and the source
// of its report row; and the batch's summary, the payload of "batch-done".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/job/job_result.h"

namespace ofd::app {

struct FileOutcome {
  std::string job_id;
  std::uint64_t index = 0;  // position in the batch's file list, from 0
  std::uint64_t total = 0;  // entries in the batch's file list
  std::string file;         // the input path, exactly as listed
  std::string status;       // "ok", "fail" or "skip"
  std::string out_path;     // empty for a file skipped for want of a metadata row
  std::uint64_t pages = 0;
  std::uint64_t seconds_ms = 0;  // whole milliseconds, despite the key's name
  std::vector<std::string> warnings;
  std::string error;  // the failure or skip reason; empty when none
  double memory_mb = 0;
  std::optional<OfdaOutcome> ofda;  // mode ofda's result, when there is one
};

// {"jobId", "index", "total", "file", "status", "outPath", "pages",
// "secondsMs", "warnings", "error", "memoryMb", "ofda"} in this order;
// memoryMb null when not finite; no "ofda" key at all without one.
nlohmann::ordered_json file_outcome_json(const FileOutcome& outcome);

struct BatchSummary {
  std::string job_id;
  std::uint64_t ok = 0;
  std::uint64_t fail = 0;
  std::uint64_t skip = 0;
  std::uint64_t total = 0;  // entries in the file list, also when cancelled
  std::uint64_t seconds_ms = 0;
  bool cancelled = false;  // the cancel flag was seen before a file
  std::string csv_path;    // the output folder joined with "batch-report.csv";
                           // empty when no report file could be written
  std::string report_error;  // why lines of the report were lost; empty when none
  friend bool operator==(const BatchSummary&, const BatchSummary&) = default;
};

// {"jobId", "ok", "fail", "skip", "total", "secondsMs", "cancelled",
// "csvPath"} in this order, then "reportError" only when the report lost
// lines.
nlohmann::ordered_json batch_summary_json(const BatchSummary& summary);

}  // namespace ofd::app
