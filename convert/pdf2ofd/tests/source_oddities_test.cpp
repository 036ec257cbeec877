// PDFs that pdftoppm, pdftotext and MuPDF read one way and that a
// conversion once read another: a YCCK JPEG, a hex string with a byte that
// is no hex digit, a free-text box without a border, a Type 3 glyph whose
// procedure is the page's own content, annotation and document dates that
// are no calendar dates. One small fixture each, converted whole and
// judged against the outside tools, and the real file of the corpus's
// cases folder that showed it, judged the same way.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "convert/pdf2ofd/tests/pdf2ofd_fixtures.h"
#include "testsupport/annotation_records.h"
#include "testsupport/character_counts.h"
#include "testsupport/corpus.h"
#include "testsupport/jpeg_encode.h"
#include "testsupport/ofd_schema_check.h"
#include "testsupport/page_similarity.h"
#include "testsupport/scratch_dir.h"

namespace source_oddities_test {
namespace {

using pdf2ofd_fixtures::Obj;

// One conversion of a PDF file, with what the judges need.
struct Conversion {
  std::filesystem::path pdf;  // the source, as a file for the outside tools
  std::vector<ofd::pdf2ofd::ConversionWarning> warnings;
  ofd::OfdPackage package;    // read back by our reader
};

bool has_warning(const Conversion& c, std::string_view part) {
  return std::ranges::any_of(c.warnings, [&](const auto& w) { return w.message.find(part) != std::string::npos; });
}

const ofd::OfdPage& first_page(const Conversion& c) { return c.package.documents.at(0).root.pages.at(0); }

// ---- The judges ----------------------------------------------------------------

// The first picture of page 1 has the mean grey level of pdftoppm's
// rendering of the same place, within 10 levels, inside its boundary less
// a tenth on each side (where the two rasterisers' edges do not reach).
void picture_as_pdftoppm_draws_it(const Conversion& c) {
  std::optional<ofd::StBox> box;
  for (const ofd::Layer& layer : first_page(c).layers)
    for (const ofd::PageBlock& block : layer.blocks)
      for (const ofd::PageObject& object : block.objects)
        if (const auto* image = std::get_if<ofd::ImageObject>(&object); image && !box) box = image->props.boundary;
  ASSERT_TRUE(box.has_value()) << "no picture on the page";
  constexpr float kScale = 4;
  const auto theirs = testsupport::pdftoppm_page(c.pdf, 1, kScale);
  ASSERT_TRUE(theirs.has_value());
  const auto ours = testsupport::render_page_grey(c.package, 0, 0, kScale);
  ASSERT_TRUE(ours.has_value()) << ours.error();
  const auto mean = [&](const testsupport::GreyPicture& g) {
    const auto x0 = static_cast<std::uint32_t>((box->x + box->w * 0.1) * kScale);
    const auto x1 = std::min(g.w, static_cast<std::uint32_t>((box->x + box->w * 0.9) * kScale));
    const auto y0 = static_cast<std::uint32_t>((box->y + box->h * 0.1) * kScale);
    const auto y1 = std::min(g.h, static_cast<std::uint32_t>((box->y + box->h * 0.9) * kScale));
    double sum = 0;
    std::uint64_t n = 0;
    for (std::uint32_t y = y0; y < y1; ++y)
      for (std::uint32_t x = x0; x < x1; ++x, ++n) sum += g.v[std::size_t{y} * g.w + x];
    return n == 0 ? -1.0 : sum / static_cast<double>(n);
  };
  const double mine = mean(*ours), reference = mean(*theirs);
  ASSERT_GE(reference, 0) << "the picture lies outside the page";
  EXPECT_NEAR(mine, reference, 10);
}

// Page 1's text holds the characters pdftotext reads, and the page says
// that its content needed mending.
void text_as_pdftotext_reads_it(const Conversion& c) {
  const auto theirs = testsupport::pdftotext_pages(c.pdf, 1, 1);
  ASSERT_TRUE(theirs.has_value());
  testsupport::CharacterCounts reference;
  testsupport::count_characters(theirs->at(0), reference);
  const ofd::OfdDocument& doc = c.package.documents.at(0);
  EXPECT_EQ(testsupport::ofd_page_characters(c.package, doc, first_page(c)), reference);
  EXPECT_GT(testsupport::character_total(reference), 0u);
  EXPECT_TRUE(has_warning(c, "十六进制字符串"));
}

// The number of stroked paths among `objects`, blocks looked into.
std::size_t stroked_paths(const std::vector<ofd::PageObject>& objects) {
  std::size_t n = 0;
  for (const ofd::PageObject& object : objects) {
    if (const auto* path = std::get_if<ofd::PathObject>(&object)) n += path->stroke.value_or(true) ? 1 : 0;
    if (const auto* block = std::get_if<ofd::PageBlock>(&object)) n += stroked_paths(block->objects);
  }
  return n;
}

// The annotation is written, and nothing of its appearance is stroked.
void annotation_without_a_frame(const Conversion& c) {
  const auto records = testsupport::annotation_records(c.package, c.package.documents.at(0));
  ASSERT_EQ(records.size(), 1u);
  for (const ofd::AnnotObjectGroup& group : records[0].groups) EXPECT_EQ(stroked_paths(group), 0u) << "a frame is drawn";
}

// The glyph that would paint itself again is painted once, with the
// warning; the package (read back above) is small, as its page is.
void self_painting_glyph_painted_once(const Conversion& c) {
  EXPECT_TRUE(has_warning(c, "在自身中再次绘制该字形"));
  EXPECT_FALSE(has_warning(c, "嵌套超过"));
  const ofd::PartBuffer page = ofd::find_part(c.package.parts, "Doc_0/Pages/Page_1/Content.xml");
  ASSERT_TRUE(page);
  EXPECT_LT(page->size(), 1u << 20);
}

// Every part passes the schemas but where they are stricter than every
// producer, and the document information keeps no date that is none.
void dates_that_are_dates(const Conversion& c) {
  const std::optional<ofd::DocInfo>& info = c.package.bodies.at(0).doc_info;
  ASSERT_TRUE(info.has_value());
  EXPECT_FALSE(info->creation_date.has_value()) << *info->creation_date;
  EXPECT_FALSE(info->mod_date.has_value()) << *info->mod_date;
  if (!testsupport::schema::validator()) GTEST_SKIP() << "OFD schemas not found (OFD_SCHEMA_DIR)";
  const auto errors = testsupport::schema::validate_package(c.package.parts);
  EXPECT_TRUE(testsupport::schema::non_strict_lines(errors).empty()) << testsupport::schema::non_strict_lines(errors);
}

// ---- The fixtures ----------------------------------------------------------------

std::string text_of(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

const std::string kHelvetica = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";

// A 16 x 8 picture of light blues and greys with a little black ink,
// stored as YCCK (Adobe transform 2), as image editors write CMYK.
std::vector<std::uint8_t> ycck_picture() {
  std::vector<std::uint8_t> samples;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x)
      samples.insert(samples.end(), {static_cast<std::uint8_t>(20 + x * 6), 30, 0, static_cast<std::uint8_t>(y * 3)});
  const std::string jpeg = text_of(testsupport::encode_jpeg_four(16, 8, samples, testsupport::FourComponents::Ycck));
  return pdf2ofd_fixtures::build_pdf(
      {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
       {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 200 100] >>"},
       {3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Resources << /XObject << /Im1 5 0 R >> >> >>"},
       {4, "", "q 160 0 0 80 20 10 cm /Im1 Do Q"},
       {5, "/Type /XObject /Subtype /Image /Width 16 /Height 8 /BitsPerComponent 8 /ColorSpace /DeviceCMYK "
           "/Filter /DCTDecode",
        jpeg}});
}

// Hex string operands with bytes that are no hex digit: one before the
// closing bracket, two between whole pairs inside a TJ array.
std::vector<std::uint8_t> bad_hex_strings() {
  std::vector<Obj> objects = pdf2ofd_fixtures::one_page(
      "/Resources << /Font << /F1 5 0 R >> >>",
      "BT /F1 20 Tf 20 60 Td <48656c6c6f!> Tj ET BT /F1 20 Tf 20 30 Td [<576fzz726c64> -250 (!)] TJ ET");
  objects.push_back({5, kHelvetica});
  return pdf2ofd_fixtures::build_pdf(objects);
}

// A free-text annotation without an appearance stream whose border has
// width 0, and no /C.
std::vector<std::uint8_t> borderless_free_text() {
  std::vector<Obj> objects = pdf2ofd_fixtures::one_page("/Annots [5 0 R]", "");
  objects.push_back({5, "<< /Type /Annot /Subtype /FreeText /Rect [20 40 180 80] /Contents (Hello) "
                        "/DA (/Helv 12 Tf 0 g) /Border [0 0 0] /F 4 >>"});
  return pdf2ofd_fixtures::build_pdf(objects);
}

// A Type 3 font whose glyph "b" is the page's own content stream, which
// shows text with "b" in it in the same font; "a" is a plain square.
std::vector<std::uint8_t> self_showing_type3() {
  std::string content = "BT /F 10 Tf 0 10 TD";
  for (int line = 0; line < 6; ++line) content += " ( ab ba abba) Tj T*";
  content += " ET";
  std::vector<Obj> objects = pdf2ofd_fixtures::one_page("/MediaBox [0 0 300 80] /Resources << /Font << /F 5 0 R >> >>",
                                                        content);
  objects.push_back({5, "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 750 750] /FontMatrix [0.001 0 0 0.001 0 0] "
                        "/CharProcs << /a 6 0 R /b 4 0 R >> /Encoding << /Type /Encoding /Differences [97 /a /b] >> "
                        "/FirstChar 97 /LastChar 98 /Widths [1000 1000] >>"});
  objects.push_back({6, "", "1000 0 0 0 750 750 d1 0 0 750 750 re f"});
  return pdf2ofd_fixtures::build_pdf(objects);
}

// An annotation whose /M has month 00, and document dates with month 13
// and year 0.
std::vector<std::uint8_t> dates_that_are_none() {
  std::vector<Obj> objects = pdf2ofd_fixtures::one_page("/Annots [5 0 R]", "0 g 10 10 50 50 re f");
  objects.push_back({5, "<< /Type /Annot /Subtype /Square /Rect [20 20 120 80] /C [0 0 1] "
                        "/M (D:01220011120000+08'00') >>"});
  objects.push_back({6, "<< /CreationDate (D:20241301000000) /ModDate (D:00000101000000Z) >>"});
  return pdf2ofd_fixtures::build_pdf(objects, "/Root 1 0 R /Info 6 0 R");
}

struct Oddity {
  const char* what;
  std::function<std::vector<std::uint8_t>()> fixture;
  const char* case_file;  // the real file of the corpus's cases folder; null: none
  void (*judge)(const Conversion&);
};

const Oddity kOddities[] = {
    {"a YCCK JPEG: K is the black ink, not its absence", ycck_picture, "verapdf-6-2-4-3-t02-pass-a.pdf",
     picture_as_pdftoppm_draws_it},
    {"a hex string operand passes over bytes that are no hex digit", bad_hex_strings, "bad_hex.pdf",
     text_as_pdftotext_reads_it},
    {"a free text whose border has width 0 has no frame", borderless_free_text, "freetext_noborder.pdf",
     annotation_without_a_frame},
    {"a Type 3 glyph that shows itself is painted once", self_showing_type3, "type3-selfshow-6lines.pdf",
     self_painting_glyph_painted_once},
    {"a date that is no calendar date is not written", dates_that_are_none, nullptr, dates_that_are_dates},
};

// Converts `pdf` as the application does (outlines and attachments, no
// fallback font) and judges it.
void convert_and_judge(const Oddity& oddity, const std::vector<std::uint8_t>& pdf, testsupport::ScratchDir& dir) {
  Conversion c;
  c.pdf = dir.write("source.pdf", pdf);
  ofd::pdf2ofd::Pdf2OfdOptions options;
  options.include_outlines = options.include_attachments = true;
  auto converted = pdf2ofd_fixtures::convert_with(pdf, options);
  ASSERT_TRUE(converted.output.has_value()) << ofd::convert::display_convert_error(converted.output.error());
  c.warnings = converted.output->report.warnings;
  auto package = ofd::read_package(converted.output->ofd);
  ASSERT_TRUE(package.has_value()) << ofd::display_ofd_error(package.error());
  c.package = std::move(*package);
  oddity.judge(c);
}

TEST(SourceOddities, FixturesReadAsTheOutsideToolsReadThem) {
  if (!testsupport::program_on_path("pdftoppm") || !testsupport::program_on_path("pdftotext"))
    GTEST_SKIP() << "pdftoppm and pdftotext are not installed";
  testsupport::ScratchDir dir;
  for (const Oddity& oddity : kOddities) {
    SCOPED_TRACE(oddity.what);
    convert_and_judge(oddity, oddity.fixture(), dir);
  }
}

TEST(SourceOddities, CaseFilesReadAsTheOutsideToolsReadThem) {
  if (!testsupport::program_on_path("pdftoppm") || !testsupport::program_on_path("pdftotext"))
    GTEST_SKIP() << "pdftoppm and pdftotext are not installed";
  const auto corpus = testsupport::corpus_dir();
  if (!corpus || !std::filesystem::is_directory(*corpus / "cases")) GTEST_SKIP() << "no cases folder in the corpus";
  testsupport::ScratchDir dir;
  for (const Oddity& oddity : kOddities) {
    if (oddity.case_file == nullptr) continue;
    SCOPED_TRACE(oddity.case_file);
    const std::filesystem::path path = *corpus / "cases" / oddity.case_file;
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << path;
    convert_and_judge(oddity, {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()}, dir);
  }
}

// A package that our reader would refuse is no conversion: with the
// reader's limits lowered below what a plain page makes, the conversion
// fails with the reader's refusal instead of handing the package on.
TEST(SourceOddities, PackageTheReaderWouldRefuseIsAFailure) {
  const std::vector<std::uint8_t> pdf =
      pdf2ofd_fixtures::build_pdf(pdf2ofd_fixtures::one_page("", "0 g 10 10 50 50 re f"));
  ofd::PackageReadLimits limits;
  limits.package_expansion_floor_bytes = 64;
  limits.max_package_expansion_ratio = 1;
  std::ostringstream quiet;
  const ofd::pdf2ofd::ConversionHooks hooks{nullptr, &quiet, &limits};
  const auto refused = ofd::pdf2ofd::convert_pdf_to_ofd(pdf, {}, hooks);
  ASSERT_FALSE(refused.has_value());
  const std::string text = ofd::convert::display_convert_error(refused.error());
  EXPECT_NE(text.find("写出的包无法读取"), std::string::npos) << text;
  EXPECT_NE(text.find("疑为 ZIP 炸弹"), std::string::npos) << text;
  const auto converted = ofd::pdf2ofd::convert_pdf_to_ofd(pdf, {}, {nullptr, &quiet});
  EXPECT_TRUE(converted.has_value());
}

}  // namespace
}  // namespace source_oddities_test
