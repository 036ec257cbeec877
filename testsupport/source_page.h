// A converted package's first page against the PDF it came from: the page
// holds the characters pdftotext reads from the source (checked where
// pdftotext is installed), and its picture, drawn by our renderer, is like
// pdftoppm's picture of the source (the test is skipped without pdftoppm).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/model/ofd_package.h"
#include "testsupport/character_counts.h"
#include "testsupport/page_similarity.h"
#include "testsupport/scratch_dir.h"

namespace testsupport {

// `min_similarity` bounds page_similarity from below, at 4 pixels per
// millimetre; `file_name` names the source in the scratch folder.
inline void expect_first_page_like_source(const std::vector<std::uint8_t>& pdf, const ofd::OfdPackage& package,
                                          double min_similarity, const std::string& file_name = "source.pdf") {
  ScratchDir dir;
  const auto path = dir.write(file_name, pdf);
  if (const auto theirs = pdftotext_pages(path, 1, 1)) {
    ASSERT_EQ(theirs->size(), 1u);
    CharacterCounts source, ours;
    count_characters((*theirs)[0], source);
    for (const auto& layer : package.documents.at(0).root.pages.at(0).layers)
      for (const ofd::PageBlock& block : layer.blocks) count_object_characters(block.objects, ours);
    EXPECT_EQ(ours, source);
  }
  if (!program_on_path("pdftoppm")) GTEST_SKIP() << "pdftoppm is not installed";
  constexpr float kScale = 4;
  const auto theirs = pdftoppm_page(path, 1, kScale);
  ASSERT_TRUE(theirs.has_value());
  auto ours = render_page_grey(package, 0, 0, kScale);
  ASSERT_TRUE(ours.has_value()) << ours.error();
  EXPECT_GT(page_similarity(*ours, *theirs), min_similarity);
}

}  // namespace testsupport
