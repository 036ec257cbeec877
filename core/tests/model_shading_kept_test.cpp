// Shadings keep what the model does not read of them: a page written again
// carries every gradient attribute its producer wrote (MapType, MapUnit,
// Extend, StartRadius, Eccentricity, Angle, any other), with the value as
// read, while the geometry the drawing takes stays what it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "base/read_file.h"
#include "core/document/package_reader.h"
#include "core/model/color.h"
#include "core/model/page.h"
#include "core/model/page_object.h"
#include "core/tests/model_xml_fixture.h"
#include "core/xml/xml_reader.h"
#include "core/xml/xml_writer.h"
#include "testsupport/corpus.h"
#include "testsupport/package_rewrite.h"
#include "testsupport/shading_forms.h"

namespace ofd::model_shading_kept_test {
namespace {

using testing_fixture::xml;

// The form a "shading {i}: ..." line of lost_gradient_attributes speaks of.
std::string named(const std::vector<std::string>& lost) {
  std::string out;
  const auto& forms = testsupport::shading_forms();
  for (const std::string& line : lost) {
    const std::size_t i = std::stoul(line.substr(line.find(' ') + 1));
    out += "\n  " + line + " (" + (i < forms.size() ? forms[i].what : "the pattern cell's shading") + ")";
  }
  return out;
}

XmlElement written_again(const XmlElement& page_root) {
  auto page = parse_page(page_root);
  EXPECT_TRUE(page.has_value()) << (page ? "" : display_ofd_error(page.error()));
  if (!page) return {};
  const std::vector<std::uint8_t> bytes = serialize_xml_document(write_page(*page));
  return xml(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// The shadings of a page's objects, the cell of a pattern included.
void shadings_of(const std::vector<PageObject>& objects, std::vector<ColorFill>& out) {
  for (const PageObject& object : objects) {
    const auto* path = std::get_if<PathObject>(&object);
    if (!path) continue;
    for (const auto* fill : {&path->props.fill_color, &path->props.stroke_color}) {
      if (!*fill) continue;
      if (const auto* pattern = std::get_if<PatternColor>(&**fill)) {
        shadings_of(pattern->cell, out);
      } else {
        out.push_back(**fill);
      }
    }
  }
}

std::vector<ColorFill> shadings_of(const XmlElement& page_root) {
  std::vector<ColorFill> out;
  auto page = parse_page(page_root);
  if (!page) return out;
  for (const Layer& layer : page->layers)
    for (const PageBlock& block : layer.blocks) shadings_of(block.objects, out);
  return out;
}

// What the drawing takes of a shading: its points, radius and stops.
std::string geometry(const ColorFill& fill) {
  if (const auto* a = std::get_if<AxialColor>(&fill))
    return debug_text(AxialColor{a->start_point, a->end_point, a->segments});
  if (const auto* r = std::get_if<RadialColor>(&fill))
    return debug_text(RadialColor{r->start_point, r->end_point, r->segments, r->end_radius});
  return debug_text(fill);
}

// The attributes of every shading element dropped, as a model that keeps
// nothing of them would write it.
void strip_shading_attributes(XmlElement& e) {
  static const std::set<std::string, std::less<>> kDrawn = {"StartPoint", "EndPoint", "EndRadius", "Center",
                                                            "Radius"};
  if (testsupport::is_shading(e)) std::erase_if(e.attributes, [](const XmlAttribute& a) { return !kDrawn.contains(a.name); });
  for (XmlElement& child : e.children) strip_shading_attributes(child);
}

TEST(ShadingKept, AWrittenPageKeepsEveryGradientAttributeOfEachForm) {
  const XmlElement read = xml(testsupport::gradient_page_xml());
  const XmlElement once = written_again(read);
  EXPECT_EQ(testsupport::lost_gradient_attributes(read, once), std::vector<std::string>{})
      << named(testsupport::lost_gradient_attributes(read, once));
  // A second write changes nothing: what is kept reads back as kept.
  const XmlElement twice = written_again(once);
  EXPECT_EQ(serialize_xml_document(twice), serialize_xml_document(once));

  // The drawing takes the same points, radii and stops as from the
  // shadings without those attributes.
  XmlElement bare = read;
  strip_shading_attributes(bare);
  const std::vector<ColorFill> kept = shadings_of(once);
  const std::vector<ColorFill> plain = shadings_of(bare);
  ASSERT_EQ(kept.size(), testsupport::shading_forms().size() + 1);
  ASSERT_EQ(kept.size(), plain.size());
  for (std::size_t i = 0; i < kept.size(); ++i) EXPECT_EQ(geometry(kept[i]), geometry(plain[i])) << i;
}

// The case files, each a page with one such shading, written again whole.
TEST(ShadingKept, TheCaseFilesKeepTheirGradientAttributesThroughARewrite) {
  const auto corpus = testsupport::corpus_dir();
  if (!corpus) GTEST_SKIP() << "OFD_CORPUS_DIR is not set";
  for (const char* name : {"axial_repeat.ofd", "radial_start.ofd"}) {
    const std::filesystem::path file = *corpus / "cases" / name;
    auto bytes = base::read_file(file);
    if (!bytes) GTEST_SKIP() << file << " is missing";
    auto pkg = read_package(*bytes);
    ASSERT_TRUE(pkg.has_value()) << name << ": " << display_ofd_error(pkg.error());
    auto rewritten = testsupport::rewrite_every_part(*pkg);
    ASSERT_TRUE(rewritten.has_value()) << name << ": " << display_ofd_error(rewritten.error());
    std::size_t shadings = 0;
    for (const auto& [path, part] : pkg->parts) {
      auto read = parse_xml_dom(std::span<const std::uint8_t>(*part));
      if (!read) continue;
      std::vector<const XmlElement*> found;
      testsupport::collect_shadings(*read, found);
      if (found.empty()) continue;
      shadings += found.size();
      ASSERT_TRUE(rewritten->contains(path)) << name << ": " << path;
      auto written = parse_xml_dom(std::span<const std::uint8_t>(*rewritten->at(path)));
      ASSERT_TRUE(written.has_value()) << name << ": " << path;
      EXPECT_EQ(testsupport::lost_gradient_attributes(*read, *written), std::vector<std::string>{})
          << name << ": " << path;
    }
    EXPECT_EQ(shadings, 1u) << name;
  }
}

}  // namespace
}  // namespace ofd::model_shading_kept_test
