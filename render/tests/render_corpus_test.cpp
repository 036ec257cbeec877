// Every page of every sample OFD file renders to PNG without failing, at
// the preview scale, with the fallback font the application passes; and
// the text of each page reaches the surface as glyphs. Set OFD_RENDER_DUMP
// to a folder to keep the PNGs for looking at them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "base/utf8.h"
#include "core/document/package_reader.h"
#include "fonts/index/fallback_font.h"
#include "render/text/system_fonts.h"
#include "render/walk/render_page.h"
#include "testsupport/corpus.h"

namespace ofd::render::render_corpus_test {
namespace {

std::vector<std::uint8_t> read_all(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

RenderOptions options_with_fallback() {
  RenderOptions options;
  options.fallback_font = fonts::load_fallback_font();
  return options;
}

TEST(RenderCorpus, EveryPageRendersToPng) {
  OFD_REQUIRE_CORPUS();
  const char* dump = std::getenv("OFD_RENDER_DUMP");
  const RenderOptions options = options_with_fallback();
  std::size_t pages = 0;
  for (const auto& file : testsupport::corpus_files("ofd", ".ofd")) {
    const auto bytes = read_all(file);
    auto package = read_package(bytes);
    if (!package) continue;  // the package layer's own tests judge unreadable files
    for (std::size_t d = 0; d < package->documents.size(); ++d) {
      const auto& doc = package->documents[d];
      for (std::size_t p = 0; p < doc.root.pages.size(); ++p) {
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

// Counts the glyphs offered to the surface and declines them, so the walk
// goes on to draw the outlines as on the raster surface.
class GlyphCounter final : public RenderTarget {
 public:
  std::size_t glyphs = 0;
  std::size_t outlines = 0;
  void save_state() override {}
  void restore_state() override {}
  void clip_path(const PathGeometry&) override {}
  void fill_path(const PathGeometry&, const Paint&) override { ++outlines; }
  void stroke_path(const PathGeometry&, const Paint&, const StrokeStyle&) override {}
  void draw_image(const ImageData&, const StBox&, std::optional<std::span<const std::uint8_t>>,
                  const std::optional<CtMatrix>&) override {}
  bool draw_glyph_run(const GlyphRun& run) override {
    glyphs += run.glyphs.size();
    return false;
  }
};

// The characters other than spaces in the page's own text objects that an
// installed font covers (Thai and Tamil text, for one, has none here).
std::size_t text_chars(const std::vector<PageObject>& objects) {
  std::size_t n = 0;
  for (const PageObject& object : objects) {
    if (const auto* block = std::get_if<PageBlock>(&object.variant())) n += text_chars(block->objects);
    const auto* text = std::get_if<TextObject>(&object.variant());
    if (!text || !text->size || !text->font || text->props.visible == false) continue;
    for (const TextCode& code : text->text_codes) {
      for (std::size_t pos = 0; pos < code.text.size();) {
        const auto d = base::decode_utf8(code.text, pos);
        pos += d.size;
        if (!base::is_unicode_space(d.code) && covering_system_font(d.code)) ++n;
      }
    }
  }
  return n;
}

TEST(RenderCorpus, PageTextBecomesGlyphs) {
  OFD_REQUIRE_CORPUS();
  const RenderOptions options = options_with_fallback();
  if (!options.fallback_font) GTEST_SKIP() << "no fallback font installed";
  for (const auto& file : testsupport::corpus_files("ofd", ".ofd")) {
    const auto bytes = read_all(file);
    auto package = read_package(bytes);
    if (!package) continue;
    for (std::size_t d = 0; d < package->documents.size(); ++d) {
      const auto& doc = package->documents[d];
      for (std::size_t p = 0; p < doc.root.pages.size(); ++p) {
        std::size_t chars = 0;
        for (const Layer& layer : doc.root.pages[p].layers)
          for (const PageBlock& block : layer.blocks) chars += text_chars(block.objects);
        GlyphCounter counter;
        ASSERT_TRUE(render_page_to_target(*package, d, p, options, counter).has_value());
        // Templates and annotations add glyphs of their own; the page's
        // own characters must all be there.
        EXPECT_GE(counter.glyphs, chars) << file.filename() << " page " << p;
        if (chars > 0) {
          EXPECT_GT(counter.outlines, 0u) << file.filename() << " page " << p;
        }
      }
    }
  }
}

}  // namespace
}  // namespace ofd::render::render_corpus_test
