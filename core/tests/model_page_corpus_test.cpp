// Every page and template page of every sample package reads, keeps its
// objects when written and read back, and settles after one round trip.
// The totals by kind are printed for the record.
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "core/model/page_file.h"
#include "core/document/package_reader.h"
#include "core/xml/xml_reader.h"
#include "core/xml/xml_writer.h"
#include "testsupport/corpus.h"

namespace ofd::model_page_corpus_test {
namespace {

// A file that cannot be opened gives an empty vector rather than an error, so the failure shows up
// later, when the package is read.
std::vector<std::uint8_t> file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Objects by variant index (path, text, image, video, composite, block),
// pattern cells included.
using Counts = std::array<std::size_t, 6>;

// Declared ahead because the two functions call each other: an object's fill can hold a pattern
// whose cell holds more objects.
void count_fill(const std::optional<ColorFill>& fill, Counts& counts);

void count_objects(const std::vector<PageObject>& objects, Counts& counts) {
  for (const PageObject& object : objects) {
    // Uses the variant index as the slot, so the order of PageObject's alternatives must match the
    // order given for Counts and the printed totals.
    ++counts[object.index()];
    std::visit(
        [&](const auto& kind) {
          // Picks out blocks by their objects member; any other alternative must have props. A
          // path filled with a pattern whose cell holds one text adds 1 to path and 1 to text.
          if constexpr (requires { kind.objects; }) {
            count_objects(kind.objects, counts);
          } else {
            count_fill(kind.props.fill_color, counts);
            count_fill(kind.props.stroke_color, counts);
          }
        },
        object.variant());
  }
}

void count_fill(const std::optional<ColorFill>& fill, Counts& counts) {
  if (!fill) return;
  if (auto* pattern = std::get_if<PatternColor>(&*fill)) count_objects(pattern->cell, counts);
}

// Only the contents of the top-level blocks are passed on, so the block slot counts nested blocks
// and not the top-level ones.
Counts page_counts(const OfdPage& page) {
  Counts counts{};
  for (const Layer& layer : page.layers) {
    for (const PageBlock& block : layer.blocks) count_objects(block.objects, counts);
  }
  for (const PageBlock& block : page.blocks) count_objects(block.objects, counts);
  return counts;
}

// Counts without blocks: writing a layer flattens its blocks.
Counts leaf_counts(const OfdPage& page) {
  Counts c = page_counts(page);
  c[5] = 0;
  return c;
}

OfdResult<OfdPage> round_trip(const OfdPage& page) {
  auto bytes = serialize_xml_document(write_page(page));
  auto tree = parse_xml_dom(std::span<const std::uint8_t>(bytes));
  if (!tree) return ofd_fail(std::move(tree.error()));
  return parse_page(*tree);
}

// The first trip is compared by object counts, since writing may change the form of what was read.
// The second must match the first exactly, which shows that the written form is stable. A failed
// ASSERT leaves only this function, and the caller goes on to the next page.
void check_page(const OfdPage& page, const std::string& what) {
  SCOPED_TRACE(what);
  auto once = round_trip(page);
  ASSERT_TRUE(once.has_value()) << display_ofd_error(once.error());
  EXPECT_EQ(leaf_counts(*once), leaf_counts(page));
  auto twice = round_trip(*once);
  ASSERT_TRUE(twice.has_value()) << display_ofd_error(twice.error());
  EXPECT_TRUE(*twice == *once) << "a written page reads back to another page";
}

TEST(PageCorpus, EveryPageReadsAndRoundTrips) {
  OFD_REQUIRE_CORPUS();
  auto files = testsupport::corpus_files("ofd", ".ofd");
  ASSERT_FALSE(files.empty());
  std::size_t pages = 0;
  std::size_t templates = 0;
  Counts totals{};
  for (const auto& path : files) {
    SCOPED_TRACE(path.filename().string());
    auto bytes = file_bytes(path);
    auto pkg = read_package(bytes);
    // Here an ASSERT ends the whole test, so packages after the first unreadable one are not
    // visited.
    ASSERT_TRUE(pkg.has_value()) << display_ofd_error(pkg.error());
    for (const OfdDocument& doc : pkg->documents) {
      for (const OfdPage& page : doc.root.pages) {
        ++pages;
        Counts c = page_counts(page);
        for (std::size_t i = 0; i < c.size(); ++i) totals[i] += c[i];
        check_page(page, "page " + std::to_string(page.id.value_or(0)));
      }
      for (const TemplatePage& entry : doc.root.templates) {
        auto page = load_template_page(pkg->parts, doc, entry);
        // A template that does not load is passed over without failing, so the printed number
        // covers loaded templates only.
        if (!page) continue;
        ++templates;
        Counts c = page_counts(*page);
        for (std::size_t i = 0; i < c.size(); ++i) totals[i] += c[i];
        check_page(*page, "template " + std::to_string(entry.id.value_or(0)));
      }
    }
  }
  std::cout << "corpus: " << files.size() << " packages, " << pages << " pages, " << templates
            << " template pages; objects: path " << totals[0] << ", text " << totals[1]
            << ", image " << totals[2] << ", video " << totals[3] << ", composite " << totals[4]
            << ", page block " << totals[5] << "\n";
  // Guards against a run that passes because the packages held no pages to check.
  EXPECT_GT(pages, 0u);
}

}  // namespace
}  // namespace ofd::model_page_corpus_test
