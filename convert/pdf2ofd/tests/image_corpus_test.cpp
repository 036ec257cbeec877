// The images of sample PDFs against poppler's pdfimages: every image
// XObject that `pdfimages -list` names is converted on its own (outside any
// page) and either gives a file or is refused with the reader's reason; the
// pixels of the converted images are compared with `pdfimages -png`.
//
// The sample is a fixed list of files that covers every image kind of the
// corpus (JPEG, CMYK JPEG, JPEG 2000, JBIG2, CCITT, Flate of every colour
// family, stencils, soft masks); OFD_IMAGE_TALLY=all takes every corpus
// file instead and prints the tally by kind. Compared are the images in
// device grey, RGB and Indexed colour (poppler manages ICC and CMYK colour,
// which this conversion does not), whose mean difference per channel must
// stay small.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include <fmt/format.h>

#include "convert/pdf2ofd/document/images/image_convert.h"
#include "convert/pdf2ofd/document/pdf_decoders.h"
#include "convert/pdf2ofd/tests/pdf2ofd_fixtures.h"
#include "pdf/file/object_store.h"
#include "pdf/file/open_pdf.h"
#include "render/image/image_decode.h"
#include "testsupport/corpus.h"
#include "testsupport/run_program.h"
#include "testsupport/scratch_dir.h"

namespace image_corpus_test {

std::vector<std::uint8_t> read_all(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

struct Row {
  int num = 0;
  std::string type, color, enc;
  std::uint64_t object = 0, gen = 0;
};

std::vector<Row> list_images(const std::filesystem::path& file) {
  std::vector<Row> rows;
  const auto run = testsupport::run_program({"pdfimages", "-list", file.string()});
  std::istringstream in(run ? run->output : std::string());
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    if (n++ < 2) continue;
    std::istringstream f(line);
    Row r;
    std::string page, width, height, comp, bpc, interp;
    if (f >> page >> r.num >> r.type >> width >> height >> r.color >> comp >> bpc >> r.enc >> interp >>
        r.object >> r.gen)
      rows.push_back(r);
  }
  return rows;
}

struct Tally {
  std::size_t rows = 0, converted = 0, placeholder = 0, refused = 0, inline_images = 0;
};

const char* const kSample[] = {
    "alphatrans.pdf",      "bitmap-mmr.pdf",   "bitmap-halftone.pdf", "bug1795263.pdf",
    "bug_jpx.pdf",         "cmykjpeg.pdf",     "colorspace_sin.pdf",  "firefox_logo.pdf",
    "issue4706.pdf",       "jpx_smaskindata.pdf", "red_stamp.pdf",    "160F-2019.pdf",
    "image-rotated-black-white-ratio.pdf", "issue8823.pdf", "issue14200.pdf", "issue19971.pdf",
    "issue21570.pdf",
};

TEST(ImageCorpus, SampleImagesConvertAndMatchPdfimages) {
  OFD_REQUIRE_CORPUS();
  if (!testsupport::program_on_path("pdfimages")) GTEST_SKIP() << "pdfimages not installed";
  ofd::pdf2ofd::install_pdf_image_decoders();
  const bool all = [] {
    const char* v = std::getenv("OFD_IMAGE_TALLY");
    return v != nullptr && std::string(v) == "all";
  }();
  std::vector<std::filesystem::path> files;
  if (all) {
    files = testsupport::corpus_files("pdf", ".pdf");
  } else {
    for (const char* name : kSample) files.push_back(*testsupport::corpus_dir() / "pdf" / name);
  }
  std::map<std::string, Tally> tally;  // "type/enc"
  std::map<std::string, std::size_t> reasons;
  std::size_t compared = 0;
  double worst = 0;
  std::string worst_name;
  std::vector<std::string> outliers;
  for (const auto& path : files) {
    if (!std::filesystem::exists(path)) continue;
    const std::string name = path.filename().string();
    SCOPED_TRACE(name);
    const std::vector<Row> rows = list_images(path);
    if (rows.empty()) continue;
    const auto bytes = read_all(path);
    auto opened = ofd::pdf::open_pdf_with_repair(bytes, {}, {});
    if (!opened) {
      for (const Row& r : rows) ++tally[r.type + "/" + r.enc].refused;
      ++reasons["file does not open"];
      continue;
    }
    ofd::pdf::DocumentResolver resolver(*opened->storage);
    testsupport::ScratchDir dir;
    testsupport::run_program({"pdfimages", "-png", path.string(), (dir.path() / "img").string()});
    for (const Row& r : rows) {
      if (r.type != "image" && r.type != "stencil") continue;
      Tally& t = tally[r.type + "/" + r.enc];
      ++t.rows;
      if (r.object == 0) {
        ++t.inline_images;  // drawn by the page conversion only
        continue;
      }
      auto image = resolver.resolve<ofd::pdf::ImageXObject>(ofd::pdf::PlainRef{r.object, r.gen});
      if (!image) {
        ++t.refused;
        ++reasons["not an image stream: " + ofd::pdf::fmt_pdf_read_error(image.error()).substr(0, 60)];
        continue;
      }
      ofd::pdf2ofd::ResourceRegistry registry;
      ofd::pdf2ofd::ConversionReport report;
      ofd::pdf2ofd::Pdf2OfdOptions options;
      ofd::pdf2ofd::PageServices services;
      ofd::pdf2ofd::PageContext ctx(resolver, registry, report, options, services);
      ctx.page_number = 1;
      auto converted = ofd::pdf2ofd::convert_image_xobject(ctx, **image);
      if (!converted) {
        ++t.refused;
        auto decoded = ofd::pdf::decode_image_data(**image, resolver);
        ++reasons[decoded ? std::string("nothing to convert (colour space or sizes)")
                          : ofd::pdf::fmt_pdf_read_error(decoded.error()).substr(0, 60)];
        continue;
      }
      if (ctx.jpx_warned) {
        ++t.placeholder;
        continue;
      }
      ++t.converted;
      const bool comparable = r.type == "image" && r.enc != "jpx" &&
                              (r.color == "gray" || r.color == "rgb" || r.color == "index");
      if (!comparable) continue;
      auto ours = ofd::render::decode_raster_image(converted->bytes);
      const auto theirs_path = dir.path() / fmt::format("img-{:03}.png", r.num);
      auto theirs = ofd::render::decode_raster_image(read_all(theirs_path));
      if (!ours) {
        // A JPEG is kept as stored, damaged or not (issue18042.pdf holds
        // four bytes for 7300 x 7600 pixels).
        ++reasons["kept as stored, not decodable"];
        continue;
      }
      if (!theirs || theirs->width != ours->width || theirs->height != ours->height) continue;
      std::uint64_t sum = 0;
      for (std::size_t i = 0; i < ours->pixels.size(); i += 4)
        for (std::size_t c = 0; c < 3; ++c)
          sum += static_cast<std::uint64_t>(std::abs(int(ours->pixels[i + c]) - int(theirs->pixels[i + c])));
      const double mean = static_cast<double>(sum) / (3.0 * ours->width * ours->height);
      ++compared;
      if (mean > worst) {
        worst = mean;
        worst_name = fmt::format("{} image {} ({} {})", name, r.num, r.color, r.enc);
      }
      const std::string what = fmt::format("{} image {} ({} {}): {:.2f}", name, r.num, r.color, r.enc, mean);
      if (mean > 8.0) outliers.push_back(what);
      // The whole corpus is a survey: its outliers are listed, not failed.
      if (!all) {
        EXPECT_LE(mean, 8.0) << what;
      }
    }
  }
  std::string text;
  for (const auto& [kind, t] : tally)
    text += fmt::format("  {:16} {:5} listed, {:5} converted, {:3} placeholders, {:4} refused, {:5} inline\n",
                        kind, t.rows, t.converted, t.placeholder, t.refused, t.inline_images);
  for (const auto& [why, n] : reasons) text += fmt::format("  refused {:4}: {}\n", n, why);
  text += fmt::format("  {} images compared with pdfimages, worst mean difference {:.2f} ({})\n",
                      compared, worst, worst_name);
  for (const std::string& o : outliers) text += "  differs: " + o + "\n";
  std::printf("%s", text.c_str());
  EXPECT_GT(compared, 0u);
}

}  // namespace image_corpus_test
