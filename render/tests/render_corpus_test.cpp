// Every page of every sample OFD file renders to PNG without failing, at
// the preview scale. Set OFD_RENDER_DUMP to a folder to keep the PNGs for
// looking at them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "core/document/package_reader.h"
#include "render/walk/render_page.h"
#include "testsupport/corpus.h"

namespace ofd::render {
namespace {

std::vector<std::uint8_t> read_all(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(RenderCorpus, EveryPageRendersToPng) {
  OFD_REQUIRE_CORPUS();
  const char* dump = std::getenv("OFD_RENDER_DUMP");
  std::size_t pages = 0;
  for (const auto& file : testsupport::corpus_files("ofd", ".ofd")) {
    const auto bytes = read_all(file);
    auto package = read_package(bytes);
    if (!package) continue;  // the package layer's own tests judge unreadable files
    for (std::size_t d = 0; d < package->documents.size(); ++d) {
      const auto& doc = package->documents[d];
      for (std::size_t p = 0; p < doc.root.pages.size(); ++p) {
        RenderOptions options;
        auto png = render_page_png(*package, d, p, options);
        ASSERT_TRUE(png.has_value()) << file.filename() << " page " << p << ": " << png.error();
        EXPECT_GT(png->size(), 8u);
        ++pages;
        if (dump) {
          std::ofstream out(std::filesystem::path(dump) /
                                (file.stem().string() + "_" + std::to_string(d) + "_" + std::to_string(p) + ".png"),
                            std::ios::binary);
          out.write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
        }
      }
    }
  }
  EXPECT_GT(pages, 0u);
}

}  // namespace
}  // namespace ofd::render
