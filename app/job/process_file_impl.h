// Internals of process_file shared by its mode files.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "app/job/job_config.h"
#include "app/job/job_mode.h"
#include "app/job/job_result.h"
#include "app/job/job_services.h"
#include "fonts/index/system_font_index.h"

namespace ofd::app::detail {

// Writes the output. With `job.overwrite` it takes the place of whatever
// is there; without, a file that stands under the output's name — also one
// that appeared while the job ran — is kept and the job is skipped with
// kOutputExists. "写出失败：{}" on failure.
std::optional<JobResult> write_output(const std::string& output, std::span<const std::uint8_t> bytes,
                                      const JobConfig& job);

// "此版本尚未提供{}功能" for the mode's direction label.
JobResult service_unavailable(JobMode mode);

JobResult process_ofda(std::span<const std::uint8_t> input, const std::string& output,
                       const JobConfig& job, const fonts::SystemFontIndex* font_index,
                       const JobServices& services);
JobResult process_meta(std::span<const std::uint8_t> input, const std::string& output,
                       const JobConfig& job, const JobServices& services);

}  // namespace ofd::app::detail
