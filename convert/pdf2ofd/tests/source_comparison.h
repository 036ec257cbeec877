// A generated PDF converted whole and compared with what outside readers
// make of the source: the first written page drawn by our renderer against
// pdftoppm's picture of the PDF's first page, and the characters of every
// TextCode string against pdftotext's (as sorted multisets, white space
// left out). Each figure is absent when its tool is not installed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/utf8.h"
#include "convert/pdf2ofd/tests/pdf2ofd_fixtures.h"
#include "testsupport/character_counts.h"
#include "testsupport/page_similarity.h"
#include "testsupport/scratch_dir.h"

namespace source_comparison {

struct Compared {
  bool converted = false;
  std::optional<double> similarity;       // 1 for equal pictures (page_similarity.h)
  std::string ours;                       // the TextCode characters, sorted
  std::optional<std::string> theirs;      // pdftotext's characters, sorted
  std::vector<ofd::pdf2ofd::ConversionWarning> warnings;
  ofd::OfdPackage package;

  bool warned(ofd::pdf2ofd::WarningKind kind) const {
    for (const auto& w : warnings)
      if (w.kind == kind) return true;
    return false;
  }
};

inline std::string sorted_characters(const testsupport::CharacterCounts& counts) {
  std::string out;
  for (const auto& [c, n] : counts)
    for (std::size_t i = 0; i < n; ++i) ofd::base::append_utf8(out, c);
  return out;
}

// `scale` in pixels per millimetre, for both pictures.
inline Compared compare_with_source(const std::vector<std::uint8_t>& pdf, float scale,
                                    const ofd::pdf2ofd::Pdf2OfdOptions& options = {}) {
  Compared out;
  auto converted = pdf2ofd_fixtures::convert_with(pdf, options);
  EXPECT_TRUE(converted.output.has_value());
  if (!converted.output) return out;
  out.converted = true;
  out.warnings = converted.output->report.warnings;
  out.package = pdf2ofd_fixtures::read_back(*converted.output);
  testsupport::CharacterCounts ours;
  for (const auto& document : out.package.documents)
    for (const auto& page : document.root.pages)
      for (const auto& [c, n] : testsupport::ofd_page_characters(out.package, document, page)) ours[c] += n;
  out.ours = sorted_characters(ours);

  testsupport::ScratchDir dir;
  const auto path = dir.write("source.pdf", pdf);
  if (const auto pages = testsupport::pdftotext_pages(path, 1, 1)) {
    testsupport::CharacterCounts theirs;
    for (const std::string& p : *pages) testsupport::count_characters(p, theirs);
    out.theirs = sorted_characters(theirs);
  }
  if (const auto theirs = testsupport::pdftoppm_page(path, 1, scale)) {
    const auto drawn = testsupport::render_page_grey(out.package, 0, 0, scale);
    EXPECT_TRUE(drawn.has_value()) << (drawn ? "" : drawn.error());
    if (drawn) out.similarity = testsupport::page_similarity(*drawn, *theirs);
  }
  return out;
}

}  // namespace source_comparison
