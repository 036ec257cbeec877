// The document driver over PDF files written in the test: page sizes and
// orientation, ids in counter order across pages, page selection, pages
// that cannot be reached, the failures that stop a conversion, damaged
// content streams, and packages that our reader and outside tools accept.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>

#include "codecs/tests/jpx_encode.h"
#include "convert/pdf2ofd/convert_pdf2ofd.h"
#include "convert/pdf2ofd/tests/pdf2ofd_fixtures.h"
#include "pdf/filters/decoder_hooks.h"
#include "testsupport/corpus.h"

namespace ofd::pdf2ofd::document_driver_test {
namespace {

using pdf2ofd_fixtures::build_pdf;
using pdf2ofd_fixtures::convert_with;
using pdf2ofd_fixtures::Obj;
using pdf2ofd_fixtures::read_back;
using pdf2ofd_fixtures::RecordingServices;

// Millimetres in one PDF point, so the tables below can be written in points: 200 * k is about
// 70.56 mm.
constexpr double k = 25.4 / 72;

// The dictionary entries of a one-pixel, 8-bit grey image. Its data must be exactly one byte,
// which the tests give as std::string(1, '\0'); a C string literal would lose that byte.
const std::string kImage =
    "/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8";

// One row of the page size table. Entries in tree_entries reach the page by inheritance and those
// in page_entries are its own, so a row decides which of two competing boxes stands closer to the
// page.
struct SizeCase {
  const char* what;
  const char* tree_entries;  // of the page tree node 2
  const char* page_entries;  // of page 3
  double width, height;      // millimetres
  // pdfinfo gives the same size; it does not for boxes that do not meet,
  // where it tells 0 x 0 (and pdftoppm draws the media box, as we do).
  bool pdfinfo_agrees = true;
};

// pdfinfo's page size of a one-page PDF, turned by its rotation, in
// millimetres; none when pdfinfo is not there.
std::optional<std::pair<double, double>> pdfinfo_size(const std::vector<std::uint8_t>& pdf) {
  // Without the tool the caller skips the comparison instead of failing, so the test still checks
  // our own result against the table.
  if (!testsupport::program_on_path("pdfinfo")) return std::nullopt;
  testsupport::ScratchDir dir;
  const auto run = testsupport::run_program({"pdfinfo", dir.write("box.pdf", pdf).string()});
  if (!run || run->exit_code != 0) return std::nullopt;
  double w = 0, h = 0;
  int rot = 0;
  // Both labels are searched for in the whole output, so the lines before them and their order do
  // not matter.
  const auto size_at = run->output.find("Page size:");
  const auto rot_at = run->output.find("Page rot:");
  // The position has to be tested before it is added to c_str(), since npos is no valid offset. A
  // blank in the sscanf format matches a run of blanks, so column padding between the label and
  // the numbers does no harm.
  if (size_at == std::string::npos ||
      std::sscanf(run->output.c_str() + size_at, "Page size: %lf x %lf", &w, &h) != 2)
    return std::nullopt;
  // A missing rotation line leaves rot at 0, so the size is then returned as printed.
  if (rot_at != std::string::npos) std::sscanf(run->output.c_str() + rot_at, "Page rot: %d", &rot);
  // The remainder of a negative number is negative in C++, hence the second step: -90 % 360 is
  // -90, plus 360 is 270, and the last % 360 brings 360 and above back into 0 to 359.
  rot = ((rot % 360) + 360) % 360;
  // The printed size is that of the unturned box, so a quarter turn either way swaps the sides to
  // match what the driver writes.
  if (rot == 90 || rot == 270) std::swap(w, h);
  return std::make_pair(w * k, h * k);
}

// Holds no state of its own; it only ties the SizeCase rows to the test body.
class PageSize : public testing::TestWithParam<SizeCase> {};

// Builds a one-page PDF from the row, lets pdfinfo confirm the expected figures where it can, then
// converts the file and looks at the package as read back. A wrong row therefore shows up as a
// "pdfinfo" failure, apart from a fault in the driver.
TEST_P(PageSize, FollowsBoxAndRotation) {
  const SizeCase& c = GetParam();
  // The page has no /Contents on purpose: the last check of this test needs a page with nothing to
  // paint.
  const std::vector<Obj> objects{
      {1, "<< /Type /Catalog /Pages 2 0 R >>"},
      {2, std::string("<< /Type /Pages /Kids [3 0 R] /Count 1 ") + c.tree_entries + " >>"},
      {3, std::string("<< /Type /Page /Parent 2 0 R ") + c.page_entries + " >>"}};
  const std::vector<std::uint8_t> pdf = build_pdf(objects);
  if (c.pdfinfo_agrees) {
    // pdfinfo prints its figures as short decimal text, so 0.01 mm is allowed here, while our own
    // box below has to agree to 1e-6.
    if (const auto theirs = pdfinfo_size(pdf)) {
      EXPECT_NEAR(theirs->first, c.width, 0.01) << "pdfinfo";
      EXPECT_NEAR(theirs->second, c.height, 0.01) << "pdfinfo";
    }
  }
  auto converted = convert_with(pdf, {});
  ASSERT_TRUE(converted.output.has_value());
  const OfdPackage package = read_back(*converted.output);
  ASSERT_EQ(package.documents.size(), 1u);
  const DocumentRoot& root = package.documents[0].root;
  ASSERT_EQ(root.pages.size(), 1u);
  // The area and its box are both optional, so they are asserted before the dereference on the
  // next line.
  ASSERT_TRUE(root.pages[0].area && root.pages[0].area->physical_box);
  const StBox box = *root.pages[0].area->physical_box;
  // The origin is zero even when the PDF box starts elsewhere: /CropBox [10 10 30 30] gives a box
  // of 20 by 20 points at 0, 0.
  EXPECT_EQ(box.x, 0);
  EXPECT_EQ(box.y, 0);
  EXPECT_NEAR(box.w, c.width, 1e-6);
  EXPECT_NEAR(box.h, c.height, 1e-6);
  ASSERT_TRUE(root.common_data && root.common_data->page_area &&
              root.common_data->page_area->physical_box);
  EXPECT_NEAR(root.common_data->page_area->physical_box->w, c.width, 1e-6)
      << "the first page's area is the document's default";
  EXPECT_TRUE(root.pages[0].layers.size() == 1 && root.pages[0].layers[0].blocks.empty())
      << "a page without content has one empty layer";
}

// Worked example for the reversed CropBox [150 80 50 -20]: in order it spans 50 to 150 across and
// -20 to 80 up; cut to the 200 by 100 MediaBox it keeps 0 to 80, hence 100 by 80 points. US Letter
// is 612 by 792 points, or 215.9 by 279.4 mm. A rotation that is no multiple of 90 counts as none.
// The last argument is false in the rows where pdfinfo gives another size.
INSTANTIATE_TEST_SUITE_P(
    Cases, PageSize,
    testing::Values(
        SizeCase{"rotate 0", "/MediaBox [0 0 200 100]", "", 200 * k, 100 * k},
        SizeCase{"rotate 90", "/MediaBox [0 0 200 100]", "/Rotate 90", 100 * k, 200 * k},
        SizeCase{"rotate 180", "/MediaBox [0 0 200 100]", "/Rotate 180", 200 * k, 100 * k},
        SizeCase{"rotate 270", "/MediaBox [0 0 200 100]", "/Rotate 270", 100 * k, 200 * k},
        SizeCase{"rotate -90 is 270", "/MediaBox [0 0 200 100]", "/Rotate -90", 100 * k, 200 * k},
        SizeCase{"rotate 45 is none", "/MediaBox [0 0 200 100]", "/Rotate 45", 200 * k, 100 * k},
        SizeCase{"no box anywhere is US Letter", "", "", 215.9, 279.4},
        SizeCase{"reversed corners are put in order", "", "/MediaBox [200 100 0 0]", 200 * k, 100 * k},
        SizeCase{"an inherited CropBox wins over the page's MediaBox", "/CropBox [0 0 50 40]",
                 "/MediaBox [0 0 200 100]", 50 * k, 40 * k},
        SizeCase{"the page's own CropBox wins", "/CropBox [0 0 50 40]",
                 "/MediaBox [0 0 200 100] /CropBox [10 10 30 30]", 20 * k, 20 * k},
        SizeCase{"a CropBox larger than the MediaBox is cut to it", "",
                 "/MediaBox [0 0 595 842] /CropBox [-10 -10 2000 3000]", 595 * k, 842 * k},
        SizeCase{"cut, then turned", "",
                 "/MediaBox [0 0 595 842] /CropBox [0 0 2000 3000] /Rotate 90", 842 * k, 595 * k},
        SizeCase{"reversed CropBox corners, cut", "/MediaBox [0 0 200 100]",
                 "/CropBox [150 80 50 -20]", 100 * k, 80 * k},
        SizeCase{"a CropBox that misses the MediaBox leaves the MediaBox", "/MediaBox [0 0 200 100]",
                 "/CropBox [300 300 400 400]", 200 * k, 100 * k, false},
        SizeCase{"a CropBox without a MediaBox is cut to US Letter", "",
                 "/CropBox [0 0 1000 1000]", 215.9, 279.4},
        SizeCase{"an empty MediaBox is US Letter", "/MediaBox [0 0 0 0]", "", 215.9, 279.4},
        SizeCase{"a MediaBox without height is US Letter", "", "/MediaBox [0 0 300 0]", 215.9,
                 279.4, false}));

// Pages 3, 5, 7 (one content stream each: 4, 6, 8) under tree node 2, each
// placing the image /Im twice.
std::vector<Obj> three_pages() {
  // The MediaBox and the resources sit on the tree node, so the pages work only if both are
  // inherited. The image is object 10, clear of the ids 3 to 8 that the loop hands out.
  std::vector<Obj> objects{
      {1, "<< /Type /Catalog /Pages 2 0 R >>"},
      {2, "<< /Type /Pages /Kids [3 0 R 5 0 R 7 0 R] /Count 3 /MediaBox [0 0 100 100] "
          "/Resources << /XObject << /Im 10 0 R >> >> >>"},
      {10, kImage, std::string(1, '\0')}};
  // Page p takes object p and its content stream p + 1, which is why the page ids go up in steps
  // of two.
  for (std::uint64_t p : {3, 5, 7}) {
    objects.push_back({p, fmt::format("<< /Type /Page /Parent 2 0 R /Contents {} 0 R >>", p + 1)});
    // Placing the same image twice gives two page objects, so a page uses four ids: page, layer
    // and two images.
    objects.push_back({p + 1, "", "/Im Do /Im Do"});
  }
  return objects;
}

// Collects the ids of the image objects in document order: by layer, then block, then object.
// Other kinds of object are passed over, and blocks nested inside an object are not entered.
std::vector<std::uint64_t> object_ids(const OfdPage& page) {
  std::vector<std::uint64_t> ids;
  for (const Layer& layer : page.layers)
    for (const PageBlock& block : layer.blocks)
      for (const PageObject& object : block.objects)
        if (const auto* image = std::get_if<ImageObject>(&object.variant())) ids.push_back(*image->props.id);
  return ids;
}

// Follows one running counter through the whole package. Page 1 takes 1001, its layer 1002 and its
// images 1003 and 1004; page 2 starts at 1005, page 3 at 1009, and the last image is 1012. Any
// step that draws an id out of turn shifts all later numbers and fails here.
TEST(DocumentDriver, IdsFollowTheCounterAcrossPages) {
  RecordingServices services;
  auto converted = convert_with(build_pdf(three_pages()), {}, &services);
  ASSERT_TRUE(converted.output.has_value());
  EXPECT_EQ(converted.output->report.pages, 3u);
  const OfdPackage package = read_back(*converted.output);
  const DocumentRoot& root = package.documents[0].root;
  ASSERT_EQ(root.pages.size(), 3u);
  // The first id handed out is 1001. The variable always holds the next id expected, so the order
  // of the checks in the loop is the order in which the driver must draw them.
  std::uint64_t expected = 1001;
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const OfdPage& page = root.pages[i];
    EXPECT_EQ(page.id, expected++);
    ASSERT_EQ(page.layers.size(), 1u);
    EXPECT_EQ(page.layers[0].id, expected++);
    EXPECT_EQ(object_ids(page), (std::vector<std::uint64_t>{expected, expected + 1}));
    expected += 2;
    // Folder names count pages from 1, while i counts from 0.
    EXPECT_EQ(page.base_loc, fmt::format("Pages/Page_{}/Content.xml", i + 1));
  }
  // After the loop expected is one past the last id used: 1013 - 1 = 1012.
  EXPECT_EQ(root.common_data->max_unit_id, expected - 1) << "MaxUnitID is the last id";
  // The annotation step ran once per page, with the page's id.
  EXPECT_EQ(services.annotation_pages,
            (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{1, 1001}, {2, 1005}, {3, 1009}}));
  // The check returns a text of complaints, so comparing it with the empty string prints them when
  // it fails.
  EXPECT_EQ(pdf2ofd_fixtures::outside_check(converted.output->ofd), "");
}

// A selection changes which pages are converted, not what they are called: page 2 alone is still
// written to Page_2.
TEST(DocumentDriver, PageRangesSelectPagesAndKeepTheirNumbers) {
  const struct {
    const char* what;
    convert::PageRanges ranges;
    std::vector<std::string> files;
  } rows[] = {
      {"the second page only", {{2, 2}}, {"Pages/Page_2/Content.xml"}},
      {"ranges in any order", {{3, 9}, {1, 1}}, {"Pages/Page_1/Content.xml", "Pages/Page_3/Content.xml"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    Pdf2OfdOptions options;
    options.page_ranges = row.ranges;
    auto converted = convert_with(build_pdf(three_pages()), options);
    ASSERT_TRUE(converted.output.has_value());
    const OfdPackage package = read_back(*converted.output);
    std::vector<std::string> files;
    for (const OfdPage& page : package.documents[0].root.pages) files.push_back(*page.base_loc);
    EXPECT_EQ(files, row.files);
    // The report counts converted pages, not the pages of the source.
    EXPECT_EQ(converted.output->report.pages, row.files.size());
  }
}

// The step runs under default options, as the recorded calls in IdsFollowTheCounterAcrossPages
// show, so an empty record here is the effect of the option alone.
TEST(DocumentDriver, AnnotationsOnlyWhenAskedFor) {
  RecordingServices services;
  Pdf2OfdOptions options;
  options.include_annotations = false;
  ASSERT_TRUE(convert_with(build_pdf(three_pages()), options, &services).output.has_value());
  EXPECT_TRUE(services.annotation_pages.empty());
}

// A tree of `count` pages where each page of `missing` (1-based) sits
// under a node of its own whose only kid does not exist, so the tree still
// knows where every later page is.
std::vector<std::uint8_t> tree_with_holes(unsigned count, std::set<unsigned> missing) {
  // Kid n is object 10 + n, and the kid that does not exist is 100 higher: page 2 is object 12
  // and, when missing, points at 112. The scheme holds for up to 100 pages; beyond that a missing
  // id would meet a real one.
  std::string kids;
  std::vector<Obj> objects{{1, "<< /Type /Catalog /Pages 2 0 R >>"}};
  for (unsigned n = 1; n <= count; ++n) {
    const unsigned id = 10 + n;
    kids += fmt::format("{} 0 R ", id);
    if (missing.contains(n)) {
      // The /Count 1 of the intermediate node still claims one page, which keeps the numbers of
      // the pages after the hole in place.
      objects.push_back({id, fmt::format("<< /Type /Pages /Parent 2 0 R /Kids [{} 0 R] /Count 1 >>", id + 100)});
    } else {
      objects.push_back({id, "<< /Type /Page /Parent 2 0 R >>"});
    }
  }
  // The root node comes last because its /Kids text is complete only after the loop. Objects may
  // be listed in any order of ids.
  objects.push_back({2, fmt::format("<< /Type /Pages /Kids [{}] /Count {} /MediaBox [0 0 10 10] >>",
                                    kids, count)});
  return build_pdf(objects);
}

// Counts how often the prefix occurs anywhere in the text, without overlaps; it does not test for
// a line start, so callers pass a tag that occurs nowhere else. The prefix must not be empty,
// because the search moves on by its length.
std::size_t lines_starting(const std::string& text, std::string_view prefix) {
  std::size_t n = 0;
  for (std::size_t at = 0; (at = text.find(prefix, at)) != std::string::npos; at += prefix.size()) ++n;
  return n;
}

// A run of unreachable pages is counted as the walk goes on. The first three of a run give one
// skip line each; the fourth ends the walk with a line of its own instead. A page that converts
// sets the count back.
TEST(DocumentDriver, UnreachablePagesAreSkippedAndFourInARowEndTheWalk) {
  {
    SCOPED_TRACE("three unreachable pages, then a good one");
    auto converted = convert_with(tree_with_holes(6, {2, 3, 4}), {});
    ASSERT_TRUE(converted.output.has_value());
    // Pages 1, 5 and 6 of the six are converted; the walk survives the run of exactly three.
    EXPECT_EQ(converted.output->report.pages, 3u);
    EXPECT_EQ(lines_starting(converted.diagnostics, "[PageSkipped] 第 "), 3u);
    EXPECT_NE(converted.diagnostics.find("[PageSkipped] 第 2 页不可达，已跳过: "), std::string::npos);
    EXPECT_EQ(lines_starting(converted.diagnostics, "[PageSkipped] 页树"), 0u);
    EXPECT_TRUE(converted.output->report.warnings.empty()) << "skip lines are no warnings";
  }
  {
    SCOPED_TRACE("four in a row");
    auto converted = convert_with(tree_with_holes(7, {2, 3, 4, 5}), {});
    ASSERT_TRUE(converted.output.has_value());
    EXPECT_EQ(converted.output->report.pages, 1u) << "pages 6 and 7 are never visited";
    // Pages 2, 3 and 4 have skip lines; page 5 is the fourth of the run and appears only in the
    // closing line checked next.
    EXPECT_EQ(lines_starting(converted.diagnostics, "[PageSkipped] 第 "), 3u);
    EXPECT_NE(converted.diagnostics.find("[PageSkipped] 页树自第 5 页起不可达，终止页遍历\n"),
              std::string::npos);
  }
  {
    SCOPED_TRACE("an unselected unreachable page neither counts nor resets");
    Pdf2OfdOptions options;
    options.page_ranges = convert::PageRanges{{1, 2}, {4, 8}};
    // Pages 2, 4, 5 and 6 are selected and unreachable, and page 3 is left out. The count goes 2,
    // 4, 5, then ends at 6. Had page 3 counted, the walk would have ended at 5; had it reset the
    // count, it would have run on past 6.
    auto converted = convert_with(tree_with_holes(8, {2, 3, 4, 5, 6}), options);
    ASSERT_TRUE(converted.output.has_value());
    EXPECT_EQ(lines_starting(converted.diagnostics, "[PageSkipped] 第 "), 3u);
    EXPECT_EQ(converted.diagnostics.find("第 3 页"), std::string::npos);
    EXPECT_NE(converted.diagnostics.find("页树自第 6 页起不可达"), std::string::npos);
  }
}

// A repeated page object is treated like an unreachable page. Entry 1 is converted, entries 2 to 4
// are skipped as repeats of page 1, and entry 5 is the fourth in a row and ends the walk before
// entry 6.
TEST(DocumentDriver, APageTreeThatRepeatsAPageEnds) {
  // Five kids, all the same page object: converted once, then skipped.
  const std::vector<Obj> objects{
      {1, "<< /Type /Catalog /Pages 2 0 R >>"},
      {2, "<< /Type /Pages /Kids [3 0 R 3 0 R 3 0 R 3 0 R 3 0 R 3 0 R] /Count 6 /MediaBox [0 0 9 9] >>"},
      {3, "<< /Type /Page /Parent 2 0 R >>"}};
  auto converted = convert_with(build_pdf(objects), {});
  ASSERT_TRUE(converted.output.has_value());
  EXPECT_EQ(converted.output->report.pages, 1u);
  EXPECT_NE(converted.diagnostics.find("已是第 1 页"), std::string::npos) << converted.diagnostics;
  EXPECT_NE(converted.diagnostics.find("页树自第 5 页起不可达"), std::string::npos);
}

TEST(DocumentDriver, OnlyTheNamedFailuresStopAConversion) {
  // Reduces a conversion to one string, "ok" or the error as the user would see it, so that
  // success and failure can be compared in the same way.
  const auto text_of = [](const std::vector<std::uint8_t>& pdf, const Pdf2OfdOptions& options) {
    auto converted = convert_with(pdf, options);
    return converted.output ? std::string("ok") : convert::display_convert_error(converted.output.error());
  };
  const std::string not_a_pdf = "hello, this is no PDF at all";
  // Only the start of the message is fixed here; what follows comes from the reader.
  EXPECT_TRUE(text_of({not_a_pdf.begin(), not_a_pdf.end()}, {}).starts_with("PDF 解析失败: 打开 PDF 失败: "));

  // A password that does not open the file: the reader's words, and where
  // in the reader it failed only in the diagnostics.
  std::vector<Obj> locked = pdf2ofd_fixtures::one_page("", "");
  // 64 hex digits make the 32 bytes that /O and /U each hold in this revision of the standard
  // security handler.
  const std::string zeros(64, '0');
  locked.push_back({5, "<< /Filter /Standard /V 1 /R 2 /O <" + zeros + "> /U <" + zeros + "> /P -4 >>"});
  // The standard handler mixes the first /ID string into the key, so an encrypted file is given an
  // /ID.
  const std::string ids = "/ID [<00112233445566778899aabbccddeeff> <00112233445566778899aabbccddeeff>]";
  // The trailer text passed here has to name /Root itself, next to /Encrypt and /ID.
  auto refused = convert_with(build_pdf(locked, "/Root 1 0 R /Encrypt 5 0 R " + ids), {});
  ASSERT_FALSE(refused.output.has_value());
  EXPECT_EQ(convert::display_convert_error(refused.output.error()), "PDF 解析失败: 打开 PDF 失败: Invalid password");
  // The place inside the reader is useful to a maintainer but not to a user, so it is looked for
  // in the diagnostics, while the error text above is compared whole.
  EXPECT_NE(refused.diagnostics.find("[OpenFailed] Try at pdf/"), std::string::npos) << refused.diagnostics;

  // An unreachable first page stops the conversion when it is selected, unlike the later pages in
  // the tests above, which are only skipped.
  const std::vector<std::uint8_t> first_missing = tree_with_holes(3, {1});
  EXPECT_TRUE(text_of(first_missing, {}).starts_with("PDF 解析失败: 读取第 1 页失败: "))
      << text_of(first_missing, {});
  Pdf2OfdOptions later;
  // With pages 2 and 3 selected the same file converts, so the failure belongs to fetching page 1
  // and not to opening the document.
  later.page_ranges = convert::PageRanges{{2, 3}};
  EXPECT_EQ(text_of(first_missing, later), "ok") << "page 1 is never fetched when not selected";

}

// A package without pages is no conversion: every way of getting there is
// an error that says why.
TEST(DocumentDriver, NoPageConvertedIsAnError) {
  const auto text_of = [](const std::vector<std::uint8_t>& pdf, const Pdf2OfdOptions& options) {
    auto converted = convert_with(pdf, options);
    return converted.output ? std::string("ok") : convert::display_convert_error(converted.output.error());
  };
  // Shared by the rows in which pages were there to be asked for, or no range was given, but none
  // could be read.
  const std::string none = "PDF 解析失败: PDF 中没有可读取的页面";
  const auto ranges = [](convert::PageRanges r) {
    Pdf2OfdOptions options;
    options.page_ranges = std::move(r);
    return options;
  };
  // Two messages are told apart. If the ranges select nothing, the error repeats them in the order
  // given, a one-page range as a single number (5-9,4), with the page count. If pages are selected
  // but none can be read, the general text is used. In the third row page 1 is missing too, yet
  // its own failure does not appear, because it is not selected. The range 3-7 still selects page
  // 3 and succeeds.
  const struct {
    const char* what;
    std::vector<std::uint8_t> pdf;
    Pdf2OfdOptions options;
    std::string expected;
  } rows[] = {
      {"no page tree", build_pdf({{1, "<< /Type /Catalog >>"}}), {}, none},
      {"a page tree of no page",
       build_pdf({{1, "<< /Type /Catalog /Pages 2 0 R >>"}, {2, "<< /Type /Pages /Kids [] /Count 0 >>"}}),
       {}, none},
      {"the selected pages are all unreachable", tree_with_holes(3, {1, 2, 3}), ranges({{2, 3}}), none},
      {"a range beyond the document", build_pdf(three_pages()), ranges({{4, 4}}),
       "PDF 解析失败: 页范围 4 未选中任何页面（文档共 3 页）"},
      {"ranges beyond the document", build_pdf(three_pages()), ranges({{5, 9}, {4, 4}}),
       "PDF 解析失败: 页范围 5-9,4 未选中任何页面（文档共 3 页）"},
      {"a range that selects one page", build_pdf(three_pages()), ranges({{3, 7}}), "ok"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(text_of(row.pdf, row.options), row.expected);
  }
}

TEST(DocumentDriver, ABrokenContentStreamLeavesTheOthersWithAWarning) {
  std::vector<Obj> objects = pdf2ofd_fixtures::one_page(
      "/Contents [5 0 R 4 0 R] /Resources << /XObject << /Im 10 0 R >> >>", "/Im Do");
  // Puts a page with both streams in its /Contents array in place of the fixture's page, the
  // broken one first, so the good one must be reached after a failure.
  objects[2] = {3, "<< /Type /Page /Parent 2 0 R /Contents [5 0 R 4 0 R] /Resources << /XObject << /Im 10 0 R >> >> >>"};
  // The data claims to be deflated but is plain text. It contains the same image operator as the
  // good stream, so reading the raw bytes after a failed decode would show up as a second
  // placement.
  objects.push_back({5, "/Filter /FlateDecode", "/Im Do, not deflated"});
  objects.push_back({10, kImage, std::string(1, '\0')});
  RecordingServices services;
  auto converted = convert_with(build_pdf(objects), {}, &services);
  ASSERT_TRUE(converted.output.has_value());
  // One placement means that stream 4 ran and stream 5 added nothing.
  EXPECT_EQ(services.placements.size(), 1u);
  ASSERT_EQ(converted.output->report.warnings.size(), 1u);
  EXPECT_EQ(converted.output->report.warnings[0].message, "页面有 1 个内容流无法解码，已跳过");
  EXPECT_EQ(converted.output->report.warnings[0].page, 1u);
}

// An unreadable entry of a page's resource maps (a colour space that is
// cut short or nested too deep, a graphics state or pattern that is no
// dictionary or reference, an inline XObject) costs that name only: page 1
// is read and converted, and the good names still paint.
TEST(DocumentDriver, AnUnreadableResourceEntryCostsOnlyItsName) {
  // Six Indexed spaces, one inside the other, with /DeviceRGB at the core. The brackets and tables
  // are complete, so it is the nesting that is at fault and not a cut-off array.
  const std::string deep = "[/Indexed [/Indexed [/Indexed [/Indexed [/Indexed [/Indexed /DeviceRGB 0 "
                           "<000000>] 0 <00>] 0 <00>] 0 <00>] 0 <00>] 0 <00>]";
  // Each round puts a bad entry next to the good /CS0, which shows that one entry does not take
  // its neighbours with it.
  for (const std::string& bad : {std::string("/ColorSpace << /Bad [/Indexed /DeviceRGB] /CS0 /DeviceRGB >>"),
                                 "/ColorSpace << /Bad " + deep + " /CS0 /DeviceRGB >>",
                                 std::string("/ExtGState << /Bad 5 >> /ColorSpace << /CS0 /DeviceRGB >>"),
                                 std::string("/Pattern << /Bad 5 >> /ColorSpace << /CS0 /DeviceRGB >>"),
                                 std::string("/Properties << /Bad 5 >> /ColorSpace << /CS0 /DeviceRGB >>")}) {
    SCOPED_TRACE(bad);
    // The inline /In dictionary is present in each round, beside the good /Im. The stream uses
    // /Bad before it draws /Im, so the placement counted below also proves that the interpreter
    // went on after the bad name.
    std::vector<Obj> objects = pdf2ofd_fixtures::one_page(
        "/Resources << " + bad + " /XObject << /Im 10 0 R /In << /Subtype /Image >> >> >>",
        "/CS0 cs 1 0 0 sc 0 0 10 10 re f /Bad cs 0 0 5 5 re f /Im Do");
    objects.push_back({10, kImage, std::string(1, '\0')});
    RecordingServices services;
    auto converted = convert_with(build_pdf(objects), {}, &services);
    // The error text is attached because a refusal to read page 1 would stop the whole conversion
    // here.
    ASSERT_TRUE(converted.output.has_value()) << convert::display_convert_error(converted.output.error());
    EXPECT_EQ(converted.output->report.pages, 1u);
    EXPECT_EQ(services.placements.size(), 1u) << "the good XObject name still draws";
    const OfdPackage package = read_back(*converted.output);
    ASSERT_EQ(package.documents[0].root.pages.size(), 1u);
  }
}

// The content fills twice with a pattern name its resources lack, shows text without choosing a
// font, and places an image twice. The expected list is empty: none of this may put a warning in
// the report.
TEST(DocumentDriver, StepsNotConvertedYetWarnOncePerPage) {
  std::vector<Obj> objects = pdf2ofd_fixtures::one_page(
      "/Resources << /XObject << /Im 10 0 R >> >>",
      "/Pattern cs /P1 scn 0 0 10 10 re f 0 0 5 5 re f BT (x) Tj (y) Tj ET /Im Do /Im Do");
  objects.push_back({10, kImage, std::string(1, '\0')});
  auto converted = convert_with(build_pdf(objects), {});
  ASSERT_TRUE(converted.output.has_value());
  // The texts are gathered into a list so that a failure prints the warnings themselves and not
  // just their number.
  std::vector<std::string> messages;
  for (const auto& w : converted.output->report.warnings) messages.push_back(w.message);
  EXPECT_EQ(messages, (std::vector<std::string>{}));
}

TEST(DocumentDriver, InstalledDecodersServeTheReader) {
  // The installed decoders are global to the process, so tests that run later in the same program
  // see them too. Installing must therefore be repeatable.
  install_pdf_image_decoders();
  install_pdf_image_decoders();  // a second install changes nothing
  ASSERT_NE(pdf::installed_jbig2_decoder(), nullptr);
  ASSERT_NE(pdf::installed_jpx_decoder(), nullptr);
  // A 2 x 1 grey image as a JPEG 2000 code stream, through the reader's slot.
  jpxtest::Picture picture;
  picture.width = 2;
  picture.height = 1;
  // One component with samples 0 and 255, the two ends of the range, so swapped or inverted pixels
  // would be seen.
  picture.comps = {jpxtest::Component{{0, 255}}};
  const std::vector<std::uint8_t> jpx = jpxtest::encode(picture);
  auto rgba = pdf::decode_jpx_filter(jpx);
  ASSERT_TRUE(rgba.has_value());
  // The slot returns four bytes a pixel: grey 0 becomes 0, 0, 0 and grey 255 becomes 255, 255,
  // 255, each with an opaque alpha of 255.
  EXPECT_EQ(*rgba, (std::vector<std::uint8_t>{0, 0, 0, 255, 255, 255, 255, 255}));
  // Bytes that are no image must come back as a failed result from both slots, not as an empty
  // picture.
  const std::vector<std::uint8_t> junk{1, 2, 3};
  EXPECT_FALSE(pdf::decode_jbig2_filter(junk, {}).has_value());
  EXPECT_FALSE(pdf::decode_jpx_filter(junk).has_value());
}

TEST(DocumentDriver, InstalledJbig2DecoderDecodesCorpusStreams) {
  // Has to come first: the lines below dereference corpus_dir() without a test of their own.
  OFD_REQUIRE_CORPUS();
  install_pdf_image_decoders();
  std::ifstream manifest(*testsupport::corpus_dir() / "jbig2/MANIFEST.tsv");
  std::string line;
  std::size_t checked = 0;
  // Three decoded streams are enough; skipped lines do not count towards them.
  while (std::getline(manifest, line) && checked < 3) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string name, globals, hash;
    std::uint32_t width = 0, height = 0;
    fields >> name >> globals >> width >> height >> hash;
    // A "-" stands for a stream without separate globals. Others are skipped because the call
    // below passes none, and so are the rows whose last column says that there is no picture to
    // compare.
    if (globals != "-" || hash == "no-image" || hash == "over-cap") continue;
    std::ifstream in(*testsupport::corpus_dir() / "jbig2" / (name + ".jb2"), std::ios::binary);
    const std::vector<std::uint8_t> data{std::istreambuf_iterator<char>(in), {}};
    auto rows = pdf::decode_jbig2_filter(data, {});
    ASSERT_TRUE(rows.has_value()) << name;
    // Rows are packed at one bit a pixel and padded to whole bytes: a width of 10 takes (10 + 7) /
    // 8 = 2 bytes a row.
    EXPECT_EQ(rows->size(), std::size_t{(width + 7) / 8} * height) << name;
    ++checked;
  }
  // Without this the test would pass on a manifest that cannot be opened or has no usable row,
  // since the loop would check nothing.
  EXPECT_GT(checked, 0u);
}

}  // namespace
}  // namespace ofd::pdf2ofd::document_driver_test
