// One file's result in a batch: the payload of "batch-file" and the source
// of its report row.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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
};

}  // namespace ofd::app
