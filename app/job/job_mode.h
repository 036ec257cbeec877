// The batch mode as a code, and what it decides: the output extension and
// the direction label of the batch report.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace ofd::app {

enum class JobMode : std::uint8_t { Ofd2Pdf = 0, Pdf2Ofd = 1, Ofda = 2, Meta = 3 };

// The mode named by `mode` of a batch's configuration ("ofd2pdf", "pdf2ofd",
// "ofda", "meta"); none for any other text.
std::optional<JobMode> job_mode_from_name(std::string_view name);

// "pdf" for OFD→PDF, "ofd" for the others.
std::string_view output_extension(JobMode mode);

// "OFD→PDF", "PDF→OFD", "OFD→OFD/A", "元数据编辑".
std::string_view direction_label(JobMode mode);

}  // namespace ofd::app
