/*
 * Reads the two option objects that commands receive, JobConfig for start_batch and SingleOptions
 * for convert_file. Each function lists JSON keys beside the field and reader they fill, and
 * read_record works through that list. An error goes back to CommandArgs, which adds the argument
 * and command names.
 */
#include "app/commands/job_records.h"

#include <array>

#include "app/commands/meta_patch_check.h"
#include "app/commands/record_reader.h"

namespace ofd::app {

Read<JobConfig> read_job_config(const Json& value) {
  JobConfig c;
  // Each row ties a key to a field of the local c. A new row needs the count raised too, since too
  // many rows do not compile.
  const std::array<RecordField, 12> fields = {{
      {"mode", into(c.mode, read_text)},
      {"files", into(c.files, read_text_list)},
      {"outDir", into(c.out_dir, read_text)},
      {"overwrite", into(c.overwrite, read_flag)},
      {"pages", into(c.pages, read_text)},
      {"textMode", into(c.text_mode, read_text)},
      {"includeAnnotations", into(c.include_annotations, read_flag)},
      {"forceRepairSigned", into(c.force_repair_signed, read_flag)},
      {"embedFonts", into(c.embed_fonts, read_flag)},
      {"fixImages", into(c.fix_images, read_flag)},
      {"metaPatch", into(c.meta_patch, read_meta_patch)},
      {"metaPatches", into(c.meta_patches, read_meta_patches)},
  }};
  if (auto read = read_record(value, "JobConfig", fields, 3); !read)
    return std::unexpected(read.error());
  // Reached only after a successful read, so a partly filled config never leaves.
  return c;
}

Read<SingleOptions> read_single_options(const Json& value) {
  SingleOptions o;
  // No files or outDir here: convert_file takes the input and the folder as arguments of their
  // own.
  const std::array<RecordField, 8> fields = {{
      {"mode", into(o.mode, read_text)},
      {"pages", into(o.pages, read_text)},
      {"textMode", into(o.text_mode, read_text)},
      {"includeAnnotations", into(o.include_annotations, read_flag)},
      {"forceRepairSigned", into(o.force_repair_signed, read_flag)},
      {"embedFonts", into(o.embed_fonts, read_flag)},
      {"fixImages", into(o.fix_images, read_flag)},
      {"overwrite", into(o.overwrite, read_flag)},
  }};
  if (auto read = read_record(value, "SingleOptions", fields); !read)
    return std::unexpected(read.error());
  return o;
}

}  // namespace ofd::app
