#include "app/job/job_services.h"

#include <algorithm>

#include "convert/ofd2pdf/convert_ofd2pdf.h"
#include "fonts/index/fallback_font.h"

namespace ofd::app {
namespace {

class LinkedOfd2Pdf : public Ofd2PdfConverter {
 public:
  std::expected<ofd2pdf::Ofd2PdfOutput, std::string> convert(
      std::span<const std::uint8_t> ofd, const ofd2pdf::Ofd2PdfOptions& options) override {
    auto output = ofd2pdf::convert_ofd_to_pdf(ofd, options);
    if (!output) return std::unexpected(ofd2pdf::display_convert_error(output.error()));
    return std::move(*output);
  }
};

}  // namespace

bool report_is_compliant(const ComplianceReport& report) {
  return std::ranges::all_of(report.items, &CheckItem::passed);
}

std::shared_ptr<const JobServices> production_job_services() {
  static const std::shared_ptr<const JobServices> services = [] {
    auto s = std::make_shared<JobServices>();
    s->ofd2pdf = std::make_shared<LinkedOfd2Pdf>();
    s->fallback_font = [] { return fonts::load_fallback_font(); };
    return s;
  }();
  return services;
}

}  // namespace ofd::app
