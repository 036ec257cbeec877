// What the per-file job needs of the subsystems that do the document work.
//
// Each conversion direction, the OFD/A check and repair and the metadata
// patch is reached through one small interface here, so that the job can
// be run and tested on its own. Start-up hands the job the implementations
// that exist in this build (production_job_services); a service that is
// null makes its mode fail with kServiceUnavailable ("此版本尚未提供{}功能"
// with the mode's direction label), never with a stand-in result.
//
// The records mirror what each subsystem exchanges with the application:
//   OFD → PDF       Ofd2PdfOptions → Ofd2PdfOutput, or the ConvertError text
//   PDF → OFD       Pdf2OfdOptions → Pdf2OfdOutput, or the ConvertError text
//   OFD/A           check, convert, repair over an OfdPackage, OfdError,
//                   in the archive library's records
//   metadata        a MetaPatchSpec applied to an OfdPackage, OfdError
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "archive/check/compliance_report.h"
#include "archive/repair/repair_records.h"
#include "base/byte_buffer.h"
#include "convert/common/page_ranges.h"
#include "convert/ofd2pdf/document/ofd2pdf_options.h"
#include "convert/pdf2ofd/convert_pdf2ofd.h"
#include "core/error/ofd_error.h"
#include "core/model/ofd_package.h"

namespace ofd::app {

inline constexpr std::string_view kServiceUnavailable = "此版本尚未提供{}功能";

using Bytes = std::vector<std::uint8_t>;
// 1-based inclusive (first, last) page ranges, of both directions.
using convert::PageRanges;

// ---- OFD → PDF ----

class Ofd2PdfConverter {
 public:
  virtual ~Ofd2PdfConverter() = default;
  // The error is the ConvertError's display text.
  virtual std::expected<ofd2pdf::Ofd2PdfOutput, std::string> convert(
      std::span<const std::uint8_t> ofd, const ofd2pdf::Ofd2PdfOptions& options) = 0;
};

// ---- PDF → OFD ----

// The records are the converter's own (convert/pdf2ofd).
using pdf2ofd::ConversionWarning;
using pdf2ofd::FontMode;
using pdf2ofd::Pdf2OfdOptions;
using pdf2ofd::Pdf2OfdOutput;
using pdf2ofd::WarningKind;

class Pdf2OfdConverter {
 public:
  virtual ~Pdf2OfdConverter() = default;
  // The error is the ConvertError's display text.
  virtual std::expected<Pdf2OfdOutput, std::string> convert(std::span<const std::uint8_t> pdf,
                                                            const Pdf2OfdOptions& options) = 0;
};

// ---- OFD/A check and repair ----

// The records are the archive library's own.
using archive::CheckItem;
using archive::ComplianceReport;
using archive::FontProgram;
using archive::FontResolver;
using archive::RepairAction;
using archive::RepairOptions;
using archive::RepairOutcome;
using archive::report_is_compliant;

// The names of the report's fonts without an embedded program, in order.
std::vector<std::string> missing_font_names(const ComplianceReport& report);

class OfdaEngine {
 public:
  virtual ~OfdaEngine() = default;
  virtual OfdResult<ComplianceReport> check(const OfdPackage& package) = 0;
  // The package converted to the OFD/A document type (compliant, unsigned).
  virtual OfdResult<OfdPackage> convert(OfdPackage package) = 0;
  virtual OfdResult<RepairOutcome> repair(OfdPackage package, const FontResolver& fonts,
                                          const RepairOptions& options) = 0;
};

// ---- metadata ----

struct MetaPatchOutcome {
  std::vector<std::string> changed;  // "Title", ..., "CustomDatas", in member order
  std::uint64_t doc_count = 0;       // documents the package declares
  bool had_signature = false;        // the input document carried signatures
};

class MetaPatcher {
 public:
  virtual ~MetaPatcher() = default;
  // `patch` is a MetaPatchSpec in its object or array form, shape checked.
  virtual OfdResult<MetaPatchOutcome> apply(OfdPackage& package, const nlohmann::json& patch) = 0;
};

// ---- the bundle ----

struct JobServices {
  std::shared_ptr<Ofd2PdfConverter> ofd2pdf;
  std::shared_ptr<Pdf2OfdConverter> pdf2ofd;
  std::shared_ptr<OfdaEngine> ofda;
  std::shared_ptr<MetaPatcher> meta;
  // The fallback font file, or null (fonts::load_fallback_font): one
  // buffer shared by every job that asks while the file stays the same.
  std::function<base::SharedBuffer()> fallback_font;
};

// What this build provides: OFD → PDF, PDF → OFD, the OFD/A check and
// repair, the metadata patch and the system fallback font.
std::shared_ptr<const JobServices> production_job_services();

}  // namespace ofd::app
