// The two records that carry a job's settings from the front end: the
// batch configuration (`cfg` of start_batch) and the options of one file
// (`opts` of convert_file). They are read by commands/job_records.h and are
// read-only once built: the batch hands each file's job a copy.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace ofd::app {

// Fields in the order of the array form.
struct JobConfig {
  std::string mode;                  // "ofd2pdf", "pdf2ofd", "ofda", "meta"; required
  std::vector<std::string> files;    // input paths in batch order; required
  std::string out_dir;               // outDir, required
  bool overwrite = false;            // replace files under the outputs' names
  std::string pages;                 // page selection such as "1-5,8"; empty: all
  std::string text_mode;             // textMode; empty keeps the default
  bool include_annotations = true;   // includeAnnotations
  bool force_repair_signed = false;  // forceRepairSigned: signed documents in ofda and meta
  bool embed_fonts = true;           // embedFonts, of the OFD/A repair
  bool fix_images = true;            // fixImages, of the OFD/A repair
  // metaPatch: a MetaPatchSpec for every file of mode meta, as sent (its
  // shape checked when the record was read).
  std::optional<nlohmann::json> meta_patch;
  // metaPatches: MetaFilePatch values; when present they win over metaPatch.
  std::optional<nlohmann::json> meta_patches;
  friend bool operator==(const JobConfig&, const JobConfig&) = default;
};

// Every field optional.
struct SingleOptions {
  std::string mode;
  std::string pages;
  std::string text_mode;
  bool include_annotations = true;
  bool force_repair_signed = false;
  bool embed_fonts = true;
  bool fix_images = true;
  // Replace a file under the output's name (the page's 「覆盖已有输出」);
  // absent keeps it, as a batch does without the box.
  bool overwrite = false;
  friend bool operator==(const SingleOptions&, const SingleOptions&) = default;
};

}  // namespace ofd::app
