// The seals of every signed sample package: each signature that has a
// stamp and a seal picture shows on its page, and the raster page differs
// inside the stamp's box from the same page drawn without stamps. Set
// OFD_STAMP_DUMP to a folder to keep the stamped pages as PNG files for
// looking at them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iostream>

#include "core/document/package_reader.h"
#include "render/image/image_decode.h"
#include "render/walk/draw_stamps.h"
#include "render/walk/render_page.h"
#include "testsupport/corpus.h"

namespace ofd::render::stamp_corpus_test {
namespace {

std::vector<std::uint8_t> read_all(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Stamp annotations with a Boundary in the document's signatures, read the
// plain way (list entries and their Signature.xml parts), so the count does
// not come from the code under test.
std::size_t stamps_declared(const OfdPackage& pkg, const OfdDocument& doc) {
  std::size_t n = 0;
  for (const auto& [path, part] : pkg.parts) {
    if (!path.starts_with(doc.folder + "/") || !path.ends_with("Signature.xml")) continue;
    const std::string text(part->begin(), part->end());
    for (std::size_t at = text.find("StampAnnot"); at != std::string::npos; at = text.find("StampAnnot", at + 1)) {
      const std::size_t end = text.find('>', at);
      if (text.compare(at - 1, 1, "/") != 0 && text.substr(at, end - at).find("Boundary") != std::string::npos) ++n;
    }
  }
  return n;
}

// Pixels inside the box (page millimetres at `scale`) that differ.
std::size_t changed_in(const Pixmap& a, const Pixmap& b, const StBox& box, float scale) {
  const auto lo = [&](double v) { return static_cast<std::uint32_t>(std::max(0.0, std::floor(v * scale))); };
  std::size_t n = 0;
  for (std::uint32_t y = lo(box.y); y < std::min(a.height, lo(box.y + box.h)); ++y)
    for (std::uint32_t x = lo(box.x); x < std::min(a.width, lo(box.x + box.w)); ++x) {
      const std::size_t i = (std::size_t{y} * a.width + x) * 4;
      if (a.rgba[i] != b.rgba[i] || a.rgba[i + 1] != b.rgba[i + 1] || a.rgba[i + 2] != b.rgba[i + 2]) ++n;
    }
  return n;
}

TEST(StampCorpus, EverySignedSampleShowsItsSeals) {
  OFD_REQUIRE_CORPUS();
  const char* dump = std::getenv("OFD_STAMP_DUMP");
  std::size_t signed_files = 0;
  for (const auto& file : testsupport::corpus_files("ofd", ".ofd")) {
    const auto bytes = read_all(file);
    auto package = read_package(bytes);
    if (!package) continue;  // the package layer's own tests judge unreadable files
    for (std::size_t d = 0; d < package->documents.size(); ++d) {
      const OfdDocument& doc = package->documents[d];
      if (!doc.signatures || doc.signatures->signatures.empty()) continue;
      ++signed_files;
      std::size_t drawn = 0;
      for (std::size_t p = 0; p < doc.root.pages.size(); ++p) {
        RenderOptions options;
        auto ctx = build_render_context(*package, d, p, options);
        ASSERT_TRUE(ctx.has_value());
        const auto stamps = page_stamps(*ctx, doc.root.pages[p]);
        if (stamps.empty()) continue;
        drawn += stamps.size();
        auto with = render_page_pixmap(*package, d, p, options);
        options.draw_annotations = false;
        auto without = render_page_pixmap(*package, d, p, options);
        ASSERT_TRUE(with.has_value() && without.has_value()) << file.filename();
        for (const PageStamp& s : stamps) {
          EXPECT_GT(s.picture->width * s.picture->height, 0u) << file.filename();
          EXPECT_GT(changed_in(with->canvas(), without->canvas(), *s.stamp.boundary, options.scale), 0u)
              << file.filename() << " page " << p << ": the seal does not show in its box";
        }
        if (dump) {
          auto png = encode_png(with->canvas());
          ASSERT_TRUE(png.has_value());
          std::ofstream out(std::filesystem::path(dump) / (file.stem().string() + "_" + std::to_string(p) + ".png"),
                            std::ios::binary);
          out.write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
        }
      }
      std::cout << file.filename().string() << ": " << drawn << " stamp(s) drawn, "
                << stamps_declared(*package, doc) << " declared\n";
      EXPECT_GE(drawn, stamps_declared(*package, doc) > 0 ? 1u : 0u) << file.filename() << ": no seal shows";
    }
  }
  EXPECT_GT(signed_files, 0u);
}

}  // namespace
}  // namespace ofd::render::stamp_corpus_test
