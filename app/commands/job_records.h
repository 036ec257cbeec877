// The two records that carry a job's settings from the front end: the
// batch configuration (`cfg` of start_batch) and the options of one file
// (`opts` of convert_file). Only the reading side exists; a record is
// read-only once built.
//
// Both read from the object or the array form (record_reader.h). Values
// take only their own JSON type: null is refused everywhere, also for
// members with a default, except by the two metadata patches, where it
// means none. Texts and paths are kept as sent; the mode is any text here
// and is checked by the command that runs the job.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/commands/json_reader.h"

namespace ofd::app {

// Fields in the order of the array form.
struct JobConfig {
  std::string mode;                  // "ofd2pdf", "pdf2ofd", "ofda", "meta"; required
  std::vector<std::string> files;    // input paths in batch order; required
  std::string out_dir;               // outDir, required
  bool overwrite = false;            // process files whose output is up to date
  std::string pages;                 // page selection such as "1-5,8"; empty: all
  std::string text_mode;             // textMode; empty keeps the default
  bool include_annotations = true;   // includeAnnotations
  bool force_repair_signed = false;  // forceRepairSigned: signed documents in ofda and meta
  bool embed_fonts = true;           // embedFonts, of the OFD/A repair
  bool fix_images = true;            // fixImages, of the OFD/A repair
  std::optional<Json> meta_patch;    // metaPatch: a MetaPatchSpec for every file of mode meta
  std::optional<Json> meta_patches;  // metaPatches: MetaFilePatch values; win over metaPatch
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
  friend bool operator==(const SingleOptions&, const SingleOptions&) = default;
};

Read<JobConfig> read_job_config(const Json& value);
Read<SingleOptions> read_single_options(const Json& value);

}  // namespace ofd::app
