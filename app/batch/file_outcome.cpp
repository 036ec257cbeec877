/*
 * Turns a file's outcome and a batch's summary into the JSON sent as events; ordered_json keeps
 * the keys in the order they are assigned, so moving a line changes the payload.
 */
#include "app/batch/file_outcome.h"

#include <cmath>

namespace ofd::app {

nlohmann::ordered_json file_outcome_json(const FileOutcome& o) {
  nlohmann::ordered_json json;
  json["jobId"] = o.job_id;
  json["index"] = o.index;
  json["total"] = o.total;
  json["file"] = o.file;
  json["status"] = o.status;
  json["outPath"] = o.out_path;
  json["pages"] = o.pages;
  json["secondsMs"] = o.seconds_ms;
  json["warnings"] = o.warnings;
  json["error"] = o.error;
  // JSON has no notation for NaN or infinity, so nullptr stands in and becomes null.
  json["memoryMb"] = std::isfinite(o.memory_mb) ? nlohmann::ordered_json(o.memory_mb) : nullptr;
  if (o.ofda) json["ofda"] = ofda_outcome_json(*o.ofda);
  return json;
}

nlohmann::ordered_json batch_summary_json(const BatchSummary& s) {
  nlohmann::ordered_json json;
  json["jobId"] = s.job_id;
  json["ok"] = s.ok;
  json["fail"] = s.fail;
  json["skip"] = s.skip;
  json["total"] = s.total;
  json["secondsMs"] = s.seconds_ms;
  json["cancelled"] = s.cancelled;
  json["csvPath"] = s.csv_path;
  if (!s.report_error.empty()) json["reportError"] = s.report_error;
  return json;
}

}  // namespace ofd::app
