/*
 * Adapts the conversion, archive and metadata functions to the interfaces the per-file job calls,
 * and bundles one adapter of each kind in a shared table. The two converters turn a failure into
 * display text, while the archive and metadata adapters keep it an OfdError. The adapters hold no
 * fields, so nothing passes from one job to the next through them.
 */
#include "app/job/job_services.h"

#include "archive/ofda.h"
#include "convert/ofd2pdf/convert_ofd2pdf.h"
#include "fonts/index/fallback_font.h"
#include "meta/meta_patch.h"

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

class LinkedPdf2Ofd : public Pdf2OfdConverter {
 public:
  std::expected<Pdf2OfdOutput, std::string> convert(std::span<const std::uint8_t> pdf,
                                                    const Pdf2OfdOptions& options) override {
    auto output = pdf2ofd::convert_pdf_to_ofd(pdf, options);
    // Inside this member function `convert::` still names the namespace: lookup of a name before
    // `::` ignores functions.
    if (!output) return std::unexpected(convert::display_convert_error(output.error()));
    return std::move(*output);
  }
};

// The check never fails; only the conversion and the repair can.
class LinkedOfda : public OfdaEngine {
 public:
  OfdResult<ComplianceReport> check(const OfdPackage& package) override {
    return archive::check_ofda(package);
  }
  OfdResult<OfdPackage> convert(OfdPackage package) override {
    return archive::convert_to_ofda(std::move(package));
  }
  OfdResult<RepairOutcome> repair(OfdPackage package, const FontResolver& fonts,
                                  const RepairOptions& options) override {
    return archive::repair_ofda(std::move(package), fonts, options);
  }
};

// The patch arrives shape-checked; a value the decoder still refuses (a
// wrong type inside a member) is an invalid patch like any the library
// refuses while applying it.
class LinkedMeta : public MetaPatcher {
 public:
  OfdResult<MetaPatchOutcome> apply(OfdPackage& package, const nlohmann::json& patch) override {
    auto spec = meta::meta_patch_spec_from_json(patch);
    if (!spec) return ofd_fail(ofd_error(OfdErrorKind::InvalidOperation, std::move(spec.error())));
    // The caller's package is changed in place and serialised by the caller afterwards, so the
    // outcome carries only the summary.
    auto applied = meta::apply_metadata_patch(package, meta::patch_from_spec(*spec));
    if (!applied) return ofd_fail(std::move(applied.error()));
    return MetaPatchOutcome{std::move(applied->changed_members), applied->doc_count,
                            applied->had_signature};
  }
};

}  // namespace

// One name per report entry, so a font listed twice is named twice.
std::vector<std::string> missing_font_names(const ComplianceReport& report) {
  std::vector<std::string> names;
  names.reserve(report.missing_fonts.size());
  for (const archive::MissingFont& font : report.missing_fonts) names.push_back(font.name);
  return names;
}

std::shared_ptr<const JobServices> production_job_services() {
  // Built on the first call and kept for the program's life; initialising a local static is
  // thread-safe, so concurrent first callers get the same bundle.
  static const std::shared_ptr<const JobServices> services = [] {
    auto s = std::make_shared<JobServices>();
    s->ofd2pdf = std::make_shared<LinkedOfd2Pdf>();
    s->pdf2ofd = std::make_shared<LinkedPdf2Ofd>();
    s->ofda = std::make_shared<LinkedOfda>();
    s->meta = std::make_shared<LinkedMeta>();
    // Stored as a call, so building the bundle loads no font; the job that needs one triggers it.
    s->fallback_font = [] { return fonts::load_fallback_font(); };
    return s;
  }();
  return services;
}

}  // namespace ofd::app
