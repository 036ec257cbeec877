/*
 * Turns a mode's configured name into its code, and the code into the text the job and its report
 * need.
 */
#include "app/job/job_mode.h"

namespace ofd::app {

std::optional<JobMode> job_mode_from_name(std::string_view name) {
  if (name == "ofd2pdf") return JobMode::Ofd2Pdf;
  if (name == "pdf2ofd") return JobMode::Pdf2Ofd;
  if (name == "ofda") return JobMode::Ofda;
  if (name == "meta") return JobMode::Meta;
  return std::nullopt;
}

std::string_view output_extension(JobMode mode) { return mode == JobMode::Ofd2Pdf ? "pdf" : "ofd"; }

std::string_view direction_label(JobMode mode) {
  switch (mode) {
    case JobMode::Ofd2Pdf: return "OFD→PDF";
    case JobMode::Pdf2Ofd: return "PDF→OFD";
    case JobMode::Ofda: return "OFD→OFD/A";
    case JobMode::Meta: return "元数据编辑";
  }
  // Reached only by a value outside the four enumerators, such as one cast from a number.
  return "";
}

}  // namespace ofd::app
