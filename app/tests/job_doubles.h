// Test doubles of the per-file job's services (app/job/job_services.h):
// each answers what the test set and records what it was asked.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/job/job_services.h"
#include "core/document/package_writer.h"

namespace app_job_doubles {

using namespace ofd::app;

// Each call is recorded before a fault is thrown or the hook runs, so a test can see what was
// asked even when the conversion ended badly.
class FakeOfd2Pdf : public Ofd2PdfConverter {
 public:
  std::expected<ofd::ofd2pdf::Ofd2PdfOutput, std::string> convert(
      std::span<const std::uint8_t> ofd, const ofd::ofd2pdf::Ofd2PdfOptions& request) override {
    // The lock is held for the whole call, hook included. A `during` that locks `mutex` itself
    // would deadlock, since std::mutex is not recursive, and overlapping converts on one fake run
    // one after the other.
    std::lock_guard lock(mutex);
    requests.push_back(request);
    // The span only borrows the caller's bytes, so they are copied to stay readable after the job
    // has ended.
    inputs.emplace_back(ofd.begin(), ofd.end());
    if (fault) throw std::runtime_error(fault);
    if (during) during();
    return result;
  }
  std::mutex mutex;
  const char* fault = nullptr;  // thrown from convert when set
  std::function<void()> during;  // run inside convert when set
  std::vector<ofd::ofd2pdf::Ofd2PdfOptions> requests;
  std::vector<Bytes> inputs;
  std::expected<ofd::ofd2pdf::Ofd2PdfOutput, std::string> result =
      ofd::ofd2pdf::Ofd2PdfOutput{.pdf = {'%', 'P', 'D', 'F'}, .warnings = {"w1", "w2"}, .pages = 3};
};

// Unlike FakeOfd2Pdf it takes no lock, so calls must not overlap, and it keeps the options but not
// the input bytes.
class FakePdf2Ofd : public Pdf2OfdConverter {
 public:
  std::expected<Pdf2OfdOutput, std::string> convert(std::span<const std::uint8_t>,
                                                    const Pdf2OfdOptions& options) override {
    requests.push_back(options);
    return result;
  }
  std::vector<Pdf2OfdOptions> requests;
  // The defaults are two package bytes, no warnings and 2 pages. `output` can be called here
  // before its declaration because member initializers see the whole class.
  std::expected<Pdf2OfdOutput, std::string> result = output({'P', 'K'}, {}, 2);

  // An output with the package bytes and a report of these warnings and
  // pages.
  static Pdf2OfdOutput output(Bytes ofd, std::vector<ConversionWarning> warnings,
                              std::uint64_t pages) {
    Pdf2OfdOutput out;
    out.ofd = std::move(ofd);
    out.report.warnings = std::move(warnings);
    out.report.pages = pages;
    return out;
  }
};

// Answers `before` for the first check and `after` for the next ones.
class FakeOfda : public OfdaEngine {
 public:
  ofd::OfdResult<ComplianceReport> check(const ofd::OfdPackage&) override {
    // The postfix increment tests the old count, so `checks` ends as the number of calls. Nothing
    // resets it: a second job on the same fake starts with `after`.
    return checks++ == 0 ? before : after;
  }
  ofd::OfdResult<ofd::OfdPackage> convert(ofd::OfdPackage package) override {
    // Counted before the refusal, so a failed attempt shows as well.
    ++conversions;
    if (!convert_ok) return std::unexpected(ofd::ofd_error(ofd::OfdErrorKind::InvalidPackage, "conv"));
    package.doc_type = "OFD-A";
    // The changed doc type travels with the package, which lets a test tell a converted file from
    // its input once it is read back.
    return package;
  }
  ofd::OfdResult<RepairOutcome> repair(ofd::OfdPackage package, const FontResolver& fonts,
                                       const RepairOptions& options) override {
    repair_options.push_back(options);
    // The resolver is tried at once with one font name. An empty function short-circuits to false,
    // so the flag is true only when a resolver was handed in and found the font.
    resolver_found = fonts && fonts(ofd::FontResource{.font_name = "SimSun"}).has_value();
    if (!repair_ok) return std::unexpected(ofd::ofd_error(ofd::OfdErrorKind::InvalidPackage, "rep"));
    return RepairOutcome{.package = std::move(package), .actions = actions, .warnings = warnings};
  }

  // R1 passes in every report and R2 follows `passed`; the missing font names are added without
  // touching either item.
  static ComplianceReport report(bool passed, const std::vector<std::string>& missing = {}) {
    ComplianceReport r{.items = {{"R1", true, ""}, {"R2", passed, passed ? "" : "bad"}}};
    for (const std::string& name : missing) r.missing_fonts.push_back({name, 0});
    return r;
  }

  ofd::OfdResult<ComplianceReport> before = report(true);
  ofd::OfdResult<ComplianceReport> after = report(true);
  bool convert_ok = true;
  bool repair_ok = true;
  std::vector<RepairAction> actions;
  std::vector<std::string> warnings;
  int checks = 0;
  int conversions = 0;
  std::vector<RepairOptions> repair_options;
  bool resolver_found = false;
};

class FakeMeta : public MetaPatcher {
 public:
  // The package is left unchanged, so what the job writes after a success is the package as it was
  // read.
  ofd::OfdResult<MetaPatchOutcome> apply(ofd::OfdPackage&, const nlohmann::json& patch) override {
    patches.push_back(patch);
    if (!ok) return std::unexpected(ofd::ofd_error(ofd::OfdErrorKind::InvalidPackage, "日期无效"));
    return outcome;
  }
  bool ok = true;
  MetaPatchOutcome outcome{{"Title", "ModDate"}, 1, false};
  std::vector<nlohmann::json> patches;
};

// Every service faked; a fallback font unless `with_font` is false.
struct FakeServices {
  std::shared_ptr<FakeOfd2Pdf> ofd2pdf = std::make_shared<FakeOfd2Pdf>();
  std::shared_ptr<FakePdf2Ofd> pdf2ofd = std::make_shared<FakePdf2Ofd>();
  std::shared_ptr<FakeOfda> ofda = std::make_shared<FakeOfda>();
  std::shared_ptr<FakeMeta> meta = std::make_shared<FakeMeta>();
  bool with_font = true;

  // The fakes are shared, so answers set on them later still reach a job using these services.
  // `with_font` is copied here instead: change it before this call, or build the services again.
  std::shared_ptr<JobServices> services() const {
    auto s = std::make_shared<JobServices>();
    s->ofd2pdf = ofd2pdf;
    s->pdf2ofd = pdf2ofd;
    s->ofda = ofda;
    s->meta = meta;
    const bool font = with_font;
    s->fallback_font = [font]() -> ofd::base::SharedBuffer {
      if (!font) return nullptr;
      return ofd::base::share_bytes(Bytes{'F', 'O', 'N', 'T'});
    };
    return s;
  }
};

}  // namespace app_job_doubles
