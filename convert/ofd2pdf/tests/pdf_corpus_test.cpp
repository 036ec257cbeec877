// Every sample OFD file converted whole through the conversion entry:
// qpdf --check accepts each output; pdftotext gives back, page by page,
// every character of the page's text codes; and each page rendered by
// pdftoppm looks like our own raster preview of the OFD page. Under the
// sanitizers the files at every kSampleStep-th place are taken
// (testsupport/corpus_sample.h), all with OFD_TEST_PLAIN=1. Set
// OFD_PDF_DUMP to a folder to keep the PDF files and both renderings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <set>

#include "base/utf8.h"
#include "convert/ofd2pdf/convert_ofd2pdf.h"
#include "core/document/package_reader.h"
#include "fonts/index/fallback_font.h"
#include "render/walk/render_page.h"
#include "testsupport/corpus.h"
#include "testsupport/corpus_sample.h"
#include "testsupport/page_similarity.h"
#include "testsupport/run_program.h"
#include "testsupport/scratch_dir.h"

namespace ofd::ofd2pdf::pdf_corpus_test {
namespace {

// Both renderings are compared at 4 pixels per millimetre (101.6 dpi).
constexpr float kScale = 4.0f;
// The lowest similarity accepted (testsupport::page_similarity). The two
// rasterizers anti-alias edges differently, which costs most on pages of
// small text alone: such pages score 0.79 to 0.87, pages with fills and
// images 0.9 and more. A page compared with the preview of another page of
// the same file scores far lower unless the pages look alike.
constexpr double kMinSimilarity = 0.75;

std::vector<std::uint8_t> read_all(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void collect_text(const std::vector<PageObject>& objects, std::set<char32_t>& out) {
  for (const PageObject& o : objects) {
    if (const auto* t = std::get_if<TextObject>(&o)) {
      for (const TextCode& code : t->text_codes)
        for (std::size_t i = 0; i < code.text.size();) {
          base::DecodedChar c = base::decode_utf8(code.text, i);
          if (c.size == 0) break;
          i += c.size;
          if (c.code != base::kBadSequence && c.code > 0x20 && c.code != 0x3000 &&
              c.code != 0xA0)
            out.insert(c.code);
        }
    } else if (const auto* b = std::get_if<PageBlock>(&o)) {
      collect_text(b->objects, out);
    }
  }
}

// Collects the characters of the glyph runs the walk draws with their
// origin on the page (PDF readers leave out text off the page), and draws
// nothing.
class TextRecorder final : public render::RenderTarget {
 public:
  TextRecorder(double width, double height) : width_(width), height_(height) {}
  void save_state() override {}
  void restore_state() override {}
  void clip_path(const render::PathGeometry&) override {}
  void fill_path(const render::PathGeometry&, const render::Paint&) override {}
  void stroke_path(const render::PathGeometry&, const render::Paint&,
                   const render::StrokeStyle&) override {}
  void draw_image(const render::ImageData&, const StBox&,
                  std::optional<std::span<const std::uint8_t>>,
                  const std::optional<CtMatrix>&) override {}
  bool draw_glyph_run(const render::GlyphRun& run) override {
    for (const render::PlacedGlyph& g : run.glyphs)
      if (g.ch > 0x20 && g.ch != 0x3000 && g.ch != 0xA0 && g.x >= 0 && g.y >= 0 &&
          g.x <= width_ && g.y <= height_)
        chars.insert(g.ch);
    return true;
  }
  std::set<char32_t> chars;

 private:
  double width_, height_;
};

// The characters of a page's own visible layers.
std::set<char32_t> page_characters(const OfdPage& page) {
  std::set<char32_t> out;
  for (const Layer& layer : page.layers) {
    if (layer.visible == false) continue;
    for (const PageBlock& block : layer.blocks) collect_text(block.objects, out);
  }
  for (const PageBlock& block : page.blocks) collect_text(block.objects, out);
  return out;
}

std::set<char32_t> characters_of(std::string_view text) {
  std::set<char32_t> out;
  for (std::size_t i = 0; i < text.size();) {
    base::DecodedChar c = base::decode_utf8(text, i);
    if (c.size == 0) break;
    i += c.size;
    out.insert(c.code);
  }
  return out;
}

std::string utf8_of(char32_t c) {
  std::string s;
  base::append_utf8(s, c);
  return s;
}

constexpr std::size_t kSampleStep = 2;

TEST(PdfCorpus, EveryFileConvertsAndLooksLikeItsPreview) {
  OFD_REQUIRE_CORPUS();
  for (const char* tool : {"qpdf", "pdftotext", "pdftoppm"})
    if (!testsupport::program_on_path(tool)) GTEST_SKIP() << tool << " is not installed";
  const char* dump = std::getenv("OFD_PDF_DUMP");
  testsupport::ScratchDir dir;
  Ofd2PdfOptions options;
  options.fallback_font = fonts::load_fallback_font();
  render::RenderOptions preview;
  preview.scale = kScale;
  preview.fallback_font = options.fallback_font;
  std::size_t files = 0, pages = 0;
  double lowest = 1;
  const std::vector<std::filesystem::path> corpus = testsupport::corpus_files("ofd", ".ofd");
  const std::size_t step = testsupport::corpus_sample_step(kSampleStep);
  for (std::size_t index = 0; index < corpus.size(); ++index) {
    if (!testsupport::in_corpus_sample(index, step)) continue;
    const std::filesystem::path& file = corpus[index];
    const std::vector<std::uint8_t> bytes = read_all(file);
    auto package = read_package(bytes);
    auto converted = convert_ofd_to_pdf(bytes, options);
    if (!package) {
      // The package layer's own tests judge unreadable files; the entry
      // must refuse them the same way.
      ASSERT_FALSE(converted.has_value()) << file.filename();
      EXPECT_TRUE(std::holds_alternative<ConvertError::OfdRead>(converted.error().value));
      continue;
    }
    if (all_page_pairs(*package).empty()) {
      ASSERT_FALSE(converted.has_value()) << file.filename();
      continue;
    }
    ASSERT_TRUE(converted.has_value()) << file.filename() << ": "
                                       << display_convert_error(converted.error());
    const std::string stem = file.stem().string();
    // The conversion's notices (fonts shown as outlines, characters no
    // font shows, attachments left out), for the reader of the log.
    for (const std::string& w : converted->warnings)
      std::fprintf(stderr, "warning: %s  %s\n", w.c_str(), file.filename().string().c_str());
    const auto pdf = dir.write(stem + ".pdf", converted->pdf);
    const auto check = testsupport::run_program({"qpdf", "--check", pdf}, testsupport::StandardError::WithOutput);
    ASSERT_TRUE(check) << file.filename();
    EXPECT_EQ(check->exit_code, 0) << file.filename() << "\n" << check->output;
    ++files;

    const std::vector<PagePair> pairs = all_page_pairs(*package);
    testsupport::GreyPicture previous_preview;
    for (std::size_t n = 1; n <= pairs.size(); ++n) {
      const auto [d, p] = pairs[n - 1];
      const std::string where = fmt::format("{} page {}", file.filename().string(), n);
      const std::string page = std::to_string(n);
      const auto text = testsupport::run_program({"pdftotext", "-f", page, "-l", page, pdf, "-"});
      ASSERT_TRUE(text) << where;
      const std::set<char32_t> found = characters_of(text->output);
      const OfdDocument& doc = package->documents[d];
      const auto [width, height] = render::page_size_mm(doc, doc.root.pages[p]);
      TextRecorder drawn(width, height);
      ASSERT_TRUE(render::render_page_to_target(*package, d, p, preview, drawn).has_value());
      std::string missing, undrawn;
      for (char32_t c : page_characters(package->documents[d].root.pages[p])) {
        if (!drawn.chars.contains(c)) undrawn += utf8_of(c);
        else if (!found.contains(c)) missing += utf8_of(c);
      }
      EXPECT_EQ(missing, "") << where << ": characters pdftotext does not give back";
      // Text the walk itself leaves out (a glyph-id mapping into a font
      // that is not there) or places off the page is no loss of the PDF
      // side; it is listed for the reader of the log.
      if (!undrawn.empty()) std::fprintf(stderr, "not drawn by the walk: %s  %s\n", undrawn.c_str(), where.c_str());

      const std::string png = fmt::format("{}-{}", stem, n);
      const auto theirs = testsupport::pdftoppm_page(pdf, n, kScale);
      ASSERT_TRUE(theirs.has_value()) << where << ": pdftoppm gave no picture";
      auto ours = render::render_page_pixmap(*package, d, p, preview);
      ASSERT_TRUE(ours.has_value()) << where << ": " << ours.error();
      testsupport::GreyPicture preview_grey = testsupport::grey_of(ours->canvas());
      const double similarity = testsupport::page_similarity(preview_grey, *theirs);
      EXPECT_GE(similarity, kMinSimilarity) << where;
      lowest = std::min(lowest, similarity);
      // The control: the same measure against the preview of the page
      // before, which shows what a wrong page scores.
      if (!previous_preview.v.empty()) {
        const double control = testsupport::page_similarity(previous_preview, *theirs);
        std::fprintf(stderr, "similarity %.3f (previous page %.3f)  %s\n", similarity, control,
                     where.c_str());
      } else {
        std::fprintf(stderr, "similarity %.3f  %s\n", similarity, where.c_str());
      }
      previous_preview = std::move(preview_grey);
      if (dump) {
        testsupport::write_pgm(std::filesystem::path(dump) / (png + ".pdf.pgm"), *theirs);
        auto encoded = render::render_page_png(*package, d, p, preview);
        if (encoded)
          std::ofstream(std::filesystem::path(dump) / (png + ".ofd.png"), std::ios::binary)
              .write(reinterpret_cast<const char*>(encoded->data()),
                     static_cast<std::streamsize>(encoded->size()));
      }
      ++pages;
    }
    if (dump) {
      std::error_code ec;
      std::filesystem::copy_file(pdf, std::filesystem::path(dump) / pdf.filename(),
                                 std::filesystem::copy_options::overwrite_existing, ec);
    }
  }
  std::fprintf(stderr, "%zu files, %zu pages, lowest similarity %.3f\n", files, pages, lowest);
  EXPECT_GT(files, 0u);
}

}  // namespace
}  // namespace ofd::ofd2pdf::pdf_corpus_test
