// Every resource file and every annotation part of every sample package
// reads: the resource files the documents and pages name come into the
// model, every XML part whose root is Res parses as a resource set and
// reads back from its written form, every annotation index reads and reads
// back, and the page annotation parts it lists give their appearances,
// which read back unchanged from the part annot_part_element makes. Prints the fonts, images and
// annotations found.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/model/annotation.h"
#include "core/model/resource.h"
#include "core/document/package_reader.h"
#include "core/package/part_path.h"
#include "core/xml/xml_reader.h"
#include "testsupport/corpus.h"

namespace ofd::model_resource_corpus_test {
namespace {

// The objects with their clips as written (clip_as_written), at any depth.
void clips_as_written(std::vector<PageObject>& objects) {
  for (PageObject& object : objects) {
    if (auto* block = std::get_if<PageBlock>(&object)) {
      clips_as_written(block->objects);
      continue;
    }
    std::visit(
        [](auto& o) {
          if constexpr (requires { o.props; })
            for (Clip& clip : o.props.clips) clip = clip_as_written(std::move(clip));
        },
        object.variant());
  }
}

std::vector<std::uint8_t> file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

struct Counts {
  std::size_t resource_files = 0;
  std::size_t fonts = 0;
  std::size_t images = 0;
  std::size_t index_entries = 0;
  std::size_t annotation_parts = 0;
  std::size_t annotations = 0;  // Annot elements of the page annotation parts
  std::size_t appearance_groups = 0;

  void add(const ResourceSet& set) {
    ++resource_files;
    fonts += set.fonts.size();
    for (const MultiMedia& m : set.multimedias) {
      if (m.media_type == MediaKind::Image) ++images;
    }
  }
};

TEST(ResourceCorpus, EveryResourceAndAnnotationPartReads) {
  OFD_REQUIRE_CORPUS();
  auto files = testsupport::corpus_files("ofd", ".ofd");
  ASSERT_FALSE(files.empty());
  Counts total;
  for (const auto& file : files) {
    SCOPED_TRACE(file.filename().string());
    auto pkg = read_package(file_bytes(file));
    ASSERT_TRUE(pkg.has_value()) << display_ofd_error(pkg.error());

    // Every part whose root is Res, named or not.
    for (const auto& [path, bytes] : pkg->parts) {
      if (!path.ends_with(".xml") && !path.ends_with(".XML")) continue;
      auto tree = parse_xml_dom(std::span<const std::uint8_t>(*bytes));
      if (!tree || tree->name != "Res") continue;
      auto set = parse_resources(*tree);
      EXPECT_TRUE(set.has_value()) << path << ": " << display_ofd_error(set.error());
      if (set) {
        EXPECT_EQ(parse_resources(write_resources(*set)), set) << path << " round trip";
      }
    }

    for (const OfdDocument& doc : pkg->documents) {
      const std::string doc_path = document_xml_path(doc);
      // A named public or document resource file that exists came into the
      // model (it is dropped silently when it does not read).
      if (const auto& common = doc.root.common_data) {
        for (auto [loc, set] : {std::pair{&common->public_res, &doc.public_res},
                                {&common->document_res, &doc.document_res}}) {
          if (!*loc || !has_part(pkg->parts, resolve_loc(**loc, doc_path))) continue;
          EXPECT_TRUE(set->has_value()) << **loc << " did not read";
          if (*set) total.add(**set);
        }
      }
      for (const OfdPage& page : doc.root.pages) {
        for (const PageResource& page_file : page.page_res) {
          if (page_file.resources) total.add(*page_file.resources);
        }
      }

      if (!doc.root.annotations_loc ||
          !has_part(pkg->parts, resolve_loc(*doc.root.annotations_loc, doc_path))) {
        continue;
      }
      ASSERT_TRUE(doc.annotations.has_value()) << "annotation index did not read";
      const std::string index_path = resolve_loc(*doc.root.annotations_loc, doc_path);
      total.index_entries += doc.annotations->size();
      EXPECT_EQ(parse_annotations_xml(write_annotations_xml(*doc.annotations)), *doc.annotations)
          << "index round trip";
      for (const OfdAnnot& annot : *doc.annotations) {
        if (!annot.file) continue;
        // Locations in the index are relative to the index itself; some
        // producers write them relative to Document.xml.
        PartBuffer part = find_part(pkg->parts, resolve_loc(*annot.file, index_path));
        if (!part) part = find_part(pkg->parts, resolve_loc(*annot.file, doc_path));
        if (!part) continue;
        auto tree = parse_xml_dom(std::span<const std::uint8_t>(*part));
        ASSERT_TRUE(tree.has_value()) << *annot.file << ": " << display_ofd_error(tree.error());
        auto groups = collect_annot_appearance(*tree);
        ASSERT_TRUE(groups.has_value()) << *annot.file << ": " << display_ofd_error(groups.error());
        // Placed groups written as a part of their own read back unmoved.
        auto again = collect_annot_appearance(annot_part_element(*groups));
        ASSERT_TRUE(again.has_value()) << display_ofd_error(again.error());
        std::vector<AnnotObjectGroup> written = *groups;
        for (AnnotObjectGroup& group : written) clips_as_written(group);
        EXPECT_EQ(*again, written) << *annot.file << " through annot_part_element";
        ++total.annotation_parts;
        total.appearance_groups += groups->size();
        for (const XmlElement& child : tree->children) {
          if (child.name == "Annot") ++total.annotations;
        }
      }
    }
  }
  std::printf(
      "%zu packages: %zu resource files with %zu fonts and %zu images; %zu annotation index "
      "entries, %zu annotation parts with %zu annotations and %zu appearance groups\n",
      files.size(), total.resource_files, total.fonts, total.images, total.index_entries,
      total.annotation_parts, total.annotations, total.appearance_groups);
}

}  // namespace
}  // namespace ofd::model_resource_corpus_test
