#include "app/job/job_services.h"

#include <algorithm>

#include "fonts/index/fallback_font.h"

namespace ofd::app {

bool report_is_compliant(const ComplianceReport& report) {
  return std::ranges::all_of(report.items, &CheckItem::passed);
}

std::shared_ptr<const JobServices> production_job_services() {
  static const std::shared_ptr<const JobServices> services = [] {
    auto s = std::make_shared<JobServices>();
    s->fallback_font = [] { return fonts::load_fallback_font(); };
    return s;
  }();
  return services;
}

}  // namespace ofd::app
