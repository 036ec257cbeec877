// The OFD/A check, conversion and repair over a package (the input is the
// archive, mutated part by part). The repair's options come from the
// input's bytes, so every combination is reached; the font step is lent
// one system font for every font it asks for, when the machine has it.
//
// Properties: the check is a function of the package and gives its
// fourteen items (three without a document) in rule order; a conversion
// that succeeds, written and read back, passes the document-level rules it
// applies; a repair that succeeds checked its input as the check does, and
// its written result passes every rule the repair always brings into
// line: DocType, one document, no encryption, no permissions or
// preferences, no video or non-Goto action, a DocID, no Extensions, and
// no signature left to fail.
#include <fstream>
#include <iterator>
#include <memory>
#include <string_view>
#include <vector>

#include "archive/ofda.h"
#include "base/byte_buffer.h"
#include "core/document/package_reader.h"
#include "core/document/package_writer.h"
#include "core/package/zip_package.h"
#include "fuzz/fuzz_limits.h"
#include "fuzz/fuzz_target.h"
#include "fuzz/package_mutator.h"

namespace archive = ofd::archive;

OFD_FUZZ_PACKAGE_MUTATOR();

namespace {

using Report = archive::ComplianceReport;

// The rules a repair that succeeds always leaves passed.
constexpr std::string_view kRepairedRules[] = {
    "doc-type-ofd-a",  "single-doc", "no-encryption",  "no-permissions",    "no-vpreferences",
    "no-video",        "no-non-goto-actions", "metadata-docid", "extensions-absent", "signature-valid",
};
// The rules of the document-level step, which a conversion applies.
constexpr std::string_view kConvertedRules[] = {
    "doc-type-ofd-a", "no-permissions", "no-vpreferences", "no-video", "no-non-goto-actions",
};

ofd::base::SharedBuffer lent_font() {
  static const auto font = [] {
    std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
    return ofd::base::share_bytes(
        std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
  }();
  return font;
}

bool passes(const Report& report, std::string_view rule) {
  for (const archive::CheckItem& item : report.items) {
    if (item.rule == rule) return item.passed;
  }
  return false;
}

void check_shape(const Report& report, const ofd::OfdPackage& package) {
  const std::size_t items = package.documents.empty() ? 3 : archive::kRuleIds.size();
  FUZZ_CHECK(report.items.size() == items);
  for (std::size_t i = 0; i < report.items.size(); ++i) FUZZ_CHECK(report.items[i].rule == archive::kRuleIds[i]);
}

// The package written and read back, as the application saves it.
std::optional<ofd::OfdPackage> round_trip(const ofd::OfdPackage& package) {
  const auto bytes = ofd::write_package(package);
  if (!bytes) return std::nullopt;
  auto again = ofd::read_package(*bytes);
  if (!again) return std::nullopt;
  return std::move(*again);
}

archive::RepairOptions options_from(ofd::fuzz::Input input) {
  unsigned sum = 0;
  for (std::uint8_t b : input) sum += b;
  archive::RepairOptions options;
  options.strip_signature = sum & 1;
  options.embed_fonts = sum & 2;
  options.fix_images = sum & 4;
  options.record_repair_info = sum & 8;
  return options;
}

}  // namespace

OFD_FUZZ_TARGET(ofda) {
  auto parts = ofd::open_zip_package(input, ofd::fuzz::kPackageLimits);
  if (!parts) return;
  const auto package = ofd::read_package_parts(std::move(*parts));
  if (!package) return;

  const Report report = archive::check_ofda(*package);
  check_shape(report, *package);

  if (auto converted = archive::convert_to_ofda(*package)) {
    if (const auto written = round_trip(*converted)) {
      const Report after = archive::check_ofda(*written);
      for (std::string_view rule : kConvertedRules) FUZZ_CHECK(passes(after, rule));
    }
  }

  const archive::FontResolver resolver = [](const ofd::FontResource&) -> std::optional<archive::FontProgram> {
    const auto font = lent_font();
    if (font->empty()) return std::nullopt;
    return archive::FontProgram{font, 0};
  };
  const auto outcome = archive::repair_ofda(*package, resolver, options_from(input));
  if (!outcome) return;
  // The repair's own check of its input: the check is a function of the package.
  FUZZ_CHECK(outcome->before == report);
  check_shape(outcome->after, outcome->package);
  for (std::string_view rule : kRepairedRules) FUZZ_CHECK(passes(outcome->after, rule));
}
