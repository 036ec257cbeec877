// The check and the repair over every sample OFD file of the corpus.
// What the repair writes uses the standard's forms only (a census).
//
// Each file that opens gets a full report (fourteen items, rule ids in
// order); the failing rules of every file are printed, so a run shows what
// the corpus fails and why.
#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <iterator>

#include "archive/ofda.h"
#include "core/document/package_reader.h"
#include "core/document/package_writer.h"
#include "core/package/zip_package.h"
#include "fonts/index/fallback_font.h"
#include "render/walk/render_page.h"
#include "testsupport/corpus.h"
#include "testsupport/ofd_census.h"

namespace ofd::archive::ofda_corpus_test {
namespace {

std::vector<std::uint8_t> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string failing_rules(const ComplianceReport& report) {
  std::string out;
  for (const CheckItem& item : report.items) {
    if (item.passed) continue;
    out += "\n    " + item.rule + ": " + item.detail;
  }
  return out.empty() ? " (compliant)" : out;
}

TEST(OfdaCorpus, CheckEveryFile) {
  OFD_REQUIRE_CORPUS();
  const auto files = testsupport::corpus_files("ofd", ".ofd");
  ASSERT_FALSE(files.empty());
  for (const auto& path : files) {
    const auto bytes = read_file(path);
    auto pkg = read_package(bytes);
    if (!pkg) {
      std::cout << path.filename().string() << ": does not open: " << pkg.error().message << "\n";
      continue;
    }
    const ComplianceReport report = check_ofda(*pkg);
    ASSERT_EQ(report.items.size(), kRuleIds.size()) << path;
    for (std::size_t i = 0; i < kRuleIds.size(); ++i) EXPECT_EQ(report.items[i].rule, kRuleIds[i]);
    std::cout << path.filename().string() << ":" << failing_rules(report) << "\n";
    for (const SignatureSummary& s : report.signatures) {
      if (!s.valid()) std::cout << "    signature " << s.index << ": " << s.message.value_or("") << "\n";
    }
  }
}

const CheckItem& find_rule(const ComplianceReport& report, std::string_view rule) {
  static const CheckItem kNone{};
  for (const CheckItem& item : report.items)
    if (item.rule == rule) return item;
  return kNone;
}

std::size_t failed_count(const ComplianceReport& report) {
  std::size_t n = 0;
  for (const CheckItem& item : report.items) n += item.passed ? 0 : 1;
  return n;
}

// Mean absolute difference of two RGBA canvases of one size, 0..255; -1
// when their sizes differ.
double canvas_difference(const render::PixmapTarget& a, const render::PixmapTarget& b) {
  const render::Pixmap ca = a.canvas();
  const render::Pixmap cb = b.canvas();
  const auto& pa = ca.rgba;
  const auto& pb = cb.rgba;
  if (pa.size() != pb.size() || pa.empty()) return -1;
  std::uint64_t sum = 0;
  for (std::size_t i = 0; i < pa.size(); ++i) sum += pa[i] > pb[i] ? pa[i] - pb[i] : pb[i] - pa[i];
  return static_cast<double>(sum) / static_cast<double>(pa.size());
}

// What the ofda mode of a batch does with one file (forcing signed files,
// so that every file is repaired or converted), then the output read back
// and every page rendered beside its input.
TEST(OfdaCorpus, RepairEveryFileAndCompareRenders) {
  OFD_REQUIRE_CORPUS();
  const auto index = fonts::system_font_index();
  const FontResolver resolver = index_font_resolver(*index);
  const auto fallback = fonts::load_fallback_font();
  render::RenderOptions view;
  view.scale = 1.0f;
  const char* preview_dir = std::getenv("OFDA_PREVIEW_DIR");
  // The forms the repair writes (what it keeps of the producer's aside),
  // against the standard's schema (testsupport/ofd_census.h).
  testsupport::census::Tally census;
  for (const auto& path : testsupport::corpus_files("ofd", ".ofd")) {
    const std::string name = path.filename().string();
    const auto bytes = read_file(path);
    if (is_encrypted_package(bytes)) {
      std::cout << name << ": encrypted, refused\n";
      continue;
    }
    auto pkg = read_package(bytes);
    if (!pkg) continue;
    if (pkg->bodies.size() >= 2) {
      std::cout << name << ": several documents, refused\n";
      continue;
    }
    const OfdPackage input = *pkg;
    const ComplianceReport before = check_ofda(input);
    const bool signed_doc = !input.documents.empty() && input.documents[0].signatures &&
                            !input.documents[0].signatures->signatures.empty();
    OfdPackage output;
    std::size_t actions = 0;
    std::string mode;
    std::string action_text;
    if (report_is_compliant(before) && !signed_doc) {
      auto converted = convert_to_ofda(std::move(*pkg));
      ASSERT_TRUE(converted.has_value()) << name << ": " << converted.error().message;
      output = std::move(*converted);
      mode = "converted";
    } else {
      RepairOptions options{.fallback_font = fallback, .embed_fonts = true, .fix_images = true,
                            .strip_signature = signed_doc, .record_repair_info = true};
      auto outcome = repair_ofda(std::move(*pkg), resolver, options);
      // A structure the repair cannot mend is refused with its reason, and
      // the check found it before.
      if (!outcome && outcome.error().message.starts_with("包结构存在修复无法处理的问题")) {
        EXPECT_FALSE(find_rule(before, "refs-integrity").passed) << name;
        std::cout << name << ": refused: " << outcome.error().message << "\n";
        continue;
      }
      ASSERT_TRUE(outcome.has_value()) << name << ": " << outcome.error().message;
      actions = outcome->actions.size();
      for (const RepairAction& a : outcome->actions) action_text += "\n    " + a.id + ": " + a.target + ": " + a.detail;
      for (const std::string& w : outcome->warnings) action_text += "\n    warning: " + w;
      output = std::move(outcome->package);
      mode = "repaired";
    }
    auto written = write_package(output);
    ASSERT_TRUE(written.has_value()) << name;
    auto back = read_package(*written);
    ASSERT_TRUE(back.has_value()) << name << ": " << back.error().message;
    const ComplianceReport after = check_ofda(*back);
    census += testsupport::census::census_package(back->parts, &input.parts);
    std::cout << name << ": " << mode << ", failing rules " << failed_count(before) << " -> "
              << failed_count(after) << ", actions " << actions << failing_rules(after) << action_text << "\n";

    const std::size_t pages = input.documents.empty() ? 0 : input.documents[0].root.pages.size();
    ASSERT_EQ(back->documents[0].root.pages.size(), pages) << name;
    double worst = 0;
    for (std::size_t p = 0; p < pages; ++p) {
      auto a = render::render_page_pixmap(input, 0, p, view);
      auto b = render::render_page_pixmap(*back, 0, p, view);
      ASSERT_EQ(a.has_value(), b.has_value()) << name << " page " << p;
      if (!a) continue;
      worst = std::max(worst, canvas_difference(*a, *b));
      if (preview_dir && p == 0) {
        for (const auto& [pkg_view, suffix] : {std::pair{&input, "in"}, std::pair{static_cast<const OfdPackage*>(&*back), "out"}}) {
          auto png = render::render_page_png(*pkg_view, 0, 0, view);
          if (!png) continue;
          std::ofstream(std::filesystem::path(preview_dir) / (name + "." + suffix + ".png"), std::ios::binary)
              .write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
        }
      }
    }
    std::cout << "    pages " << pages << ", largest mean pixel difference " << worst << "/255\n";
  }
  std::cout << "census of the written forms, outside the standard:\n" << census.outside_text();
  EXPECT_TRUE(testsupport::census::failing_forms(census).empty()) << census.outside_text();
}

}  // namespace
}  // namespace ofd::archive::ofda_corpus_test
