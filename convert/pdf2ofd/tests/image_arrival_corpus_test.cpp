// No image is lost without a word, over the sample PDFs: for every page,
// the image and stencil rows that `pdfimages -list` gives (its soft-mask
// rows left out) are compared with the ImageObjects the converted page
// holds. A page with fewer ImageObjects than poppler finds images must
// carry a warning that an image was left out (ImageUnsupported, or the
// invalid-geometry warning).
//
// Where a page may lawfully hold fewer objects than poppler's rows, the
// page is not judged: images drawn by annotations (written to annotation
// parts, not to the page), images inside tiling patterns and soft-masked
// or blended content (drawn by poppler once per use, and rasterised here
// into one picture with what surrounds them), and hidden optional content
// (poppler lists it, we do not draw it). Such pages are recognised by what
// the converted page and the report show: a page whose warnings name a
// blend or soft-mask approximation, or whose PDF page object has
// annotations, patterns or optional content in its resources, is counted
// apart.
//
// The sample is every file of pdf/ and producers/ with OFD_TEST_PLAIN=1,
// else every fourth (every sixteenth under the address sanitizer).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include <fmt/format.h>

#include "convert/pdf2ofd/convert_pdf2ofd.h"
#include "convert/pdf2ofd/tests/pdf2ofd_fixtures.h"
#include "testsupport/corpus.h"
#include "testsupport/run_program.h"

namespace image_arrival_corpus_test {

#if defined(__SANITIZE_ADDRESS__)
constexpr std::size_t kSampleEvery = 16;
#else
constexpr std::size_t kSampleEvery = 4;
#endif

std::vector<std::uint8_t> read_all(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Image and stencil rows of `pdfimages -list` per page; none when the
// program fails.
std::optional<std::map<std::uint64_t, std::size_t>> listed_images(const std::filesystem::path& file) {
  const auto run = testsupport::run_program({"pdfimages", "-list", file.string()});
  if (!run || run->exit_code != 0) return std::nullopt;
  std::map<std::uint64_t, std::size_t> per_page;
  std::istringstream in(run->output);
  std::string line;
  for (int n = 0; std::getline(in, line); ++n) {
    if (n < 2) continue;
    std::istringstream f(line);
    std::uint64_t page = 0;
    int num = 0;
    std::string type;
    if (f >> page >> num >> type && (type == "image" || type == "stencil")) ++per_page[page];
  }
  return per_page;
}

std::size_t image_objects(const std::vector<ofd::PageObject>& objects) {
  std::size_t n = 0;
  for (const ofd::PageObject& o : objects) {
    if (std::holds_alternative<ofd::ImageObject>(o)) ++n;
    if (const auto* block = std::get_if<ofd::PageBlock>(&o)) n += image_objects(block->objects);
  }
  return n;
}

// The page number of a converted page, from its file name.
std::uint64_t page_number(const ofd::OfdPage& page) {
  const std::string loc = page.base_loc.value_or("");
  const auto at = loc.find("Page_");
  return at == std::string::npos ? 0 : std::strtoull(loc.c_str() + at + 5, nullptr, 10);
}

// Whether the page's own PDF source may hold images that poppler lists and
// the page lawfully does not: a crude byte search of the whole file for
// the features named above (the file as a whole, since a page's resources
// can be anywhere in it).
struct FileFeatures {
  bool annotations = false, patterns = false, transparency = false, optional_content = false;
};

FileFeatures file_features(const std::vector<std::uint8_t>& bytes) {
  const std::string_view s(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  FileFeatures f;
  f.annotations = s.find("/Annots") != std::string_view::npos;
  f.patterns = s.find("/PatternType") != std::string_view::npos;
  f.transparency = s.find("/SMask") != std::string_view::npos ||
                   s.find("/BM") != std::string_view::npos;
  f.optional_content = s.find("/OCProperties") != std::string_view::npos;
  return f;
}

TEST(ImageArrivalCorpus, NoImageLeftOutWithoutAWarning) {
  OFD_REQUIRE_CORPUS();
  if (!testsupport::program_on_path("pdfimages")) GTEST_SKIP() << "pdfimages is not installed";
  ofd::pdf2ofd::install_pdf_image_decoders();
  const bool every = std::getenv("OFD_TEST_PLAIN") != nullptr;
  std::vector<std::filesystem::path> files = testsupport::corpus_files("pdf", ".pdf");
  for (const auto& p : testsupport::corpus_files("producers", ".pdf")) files.push_back(p);
  ASSERT_FALSE(files.empty());
  std::size_t judged_pages = 0, apart_pages = 0, listed = 0, placed = 0, files_seen = 0;
  std::vector<std::string> silent, warned_short, apart;
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (!every && i % kSampleEvery != 0) continue;
    const auto& path = files[i];
    const std::string name = path.parent_path().filename().string() + "/" + path.filename().string();
    SCOPED_TRACE(name);
    const auto rows = listed_images(path);
    if (!rows || rows->empty()) continue;
    const auto bytes = read_all(path);
    auto converted = pdf2ofd_fixtures::convert_with(bytes, {});
    if (!converted.output) continue;  // the conversion corpus test judges failures
    ++files_seen;
    const ofd::OfdPackage package = pdf2ofd_fixtures::read_back(*converted.output);
    if (package.documents.empty()) continue;
    const FileFeatures features = file_features(bytes);
    std::set<std::uint64_t> warned, approximated;
    for (const auto& w : converted.output->report.warnings) {
      if (!w.page) continue;
      if (w.kind == ofd::pdf2ofd::WarningKind::ImageUnsupported || w.message == "图像几何非法，已跳过")
        warned.insert(*w.page);
      if (w.kind == ofd::pdf2ofd::WarningKind::BlendApprox) approximated.insert(*w.page);
    }
    for (const ofd::OfdPage& page : package.documents[0].root.pages) {
      const std::uint64_t n = page_number(page);
      const auto row = rows->find(n);
      if (row == rows->end()) continue;
      std::size_t ours = 0;
      for (const auto& layer : page.layers)
        for (const auto& block : layer.blocks) ours += image_objects(block.objects);
      if (ours >= row->second || warned.contains(n)) {
        if (ours < row->second)
          warned_short.push_back(fmt::format("{} page {}: {} listed, {} placed", name, n, row->second, ours));
        ++judged_pages;
        listed += row->second;
        placed += std::min(ours, row->second);
        continue;
      }
      if (approximated.contains(n) || features.annotations || features.patterns ||
          features.transparency || features.optional_content) {
        ++apart_pages;
        apart.push_back(fmt::format("{} page {}: {} listed, {} placed", name, n, row->second, ours));
        continue;
      }
      ++judged_pages;
      listed += row->second;
      placed += ours;
      silent.push_back(fmt::format("{} page {}: {} listed, {} placed", name, n, row->second, ours));
    }
  }
  std::printf("  %zu files, %zu pages judged (%zu images listed, %zu placed), %zu pages apart\n",
              files_seen, judged_pages, listed, placed, apart_pages);
  for (const std::string& s : warned_short) std::printf("  short, warned: %s\n", s.c_str());
  for (const std::string& s : apart) std::printf("  short, apart: %s\n", s.c_str());
  std::string text;
  for (const std::string& s : silent) text += "  " + s + "\n";
  EXPECT_TRUE(silent.empty()) << "images left out without a warning:\n" << text;
}

}  // namespace image_arrival_corpus_test
