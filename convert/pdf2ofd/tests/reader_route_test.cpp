// The conversion over PDF files whose reading once went wrong on the way
// into the page interpreter: a stream named as both the page's resources
// and its content, a bare "." as a colour component, a damaged Encrypt
// dictionary, which the conversion must open as the reader does, a table
// row that leads to another page's content, tables numbered one too high,
// sound tables with a row at the stale body of the object below, and
// compressed rows whose index names another member.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "convert/pdf2ofd/tests/pdf2ofd_fixtures.h"
#include "testsupport/annotation_records.h"
#include "testsupport/corpus.h"
#include "testsupport/test_pdf_builder.h"

namespace ofd::pdf2ofd::reader_route_test {
namespace {

using pdf2ofd_fixtures::build_pdf;
using pdf2ofd_fixtures::convert_with;
using pdf2ofd_fixtures::Obj;
using pdf2ofd_fixtures::read_back;
using pdf2ofd_fixtures::RecordingServices;

const std::string kImage =
    "/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8";

// The stream cannot serve as resources (a stream is no dictionary), but its
// content is drawn all the same, as other readers draw it.
TEST(ReaderRoute, ContentNamedAlsoAsResourcesIsDrawn) {
  const struct {
    const char* what;
    const char* tree_entries;
    const char* page_entries;
  } cases[] = {
      {"one reference", "", "/Resources 4 0 R /Contents 4 0 R"},
      {"content in an array", "", "/Resources 4 0 R /Contents [4 0 R]"},
      {"resources inherited", "/Resources 4 0 R", "/Contents [4 0 R]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<Obj> objects{
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, std::string("<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 200 100] ") +
                c.tree_entries + " >>"},
        {3, std::string("<< /Type /Page /Parent 2 0 R ") + c.page_entries + " >>"},
        {4, "", "0 0 1 rg 10 10 50 50 re f"}};
    auto converted = convert_with(build_pdf(objects), {});
    ASSERT_TRUE(converted.output.has_value())
        << convert::display_convert_error(converted.output.error());
    const OfdPackage package = read_back(*converted.output);
    ASSERT_EQ(package.documents.size(), 1u);
    const auto& pages = package.documents[0].root.pages;
    ASSERT_EQ(pages.size(), 1u);
    ASSERT_FALSE(pages[0].layers.empty());
    EXPECT_EQ(pages[0].layers[0].blocks.size(), 1u) << "the filled square";
  }
}

// A bare dot reads as 0 (producers write ". .59 .84 rg"): the operator and
// so the colour are kept.
TEST(ReaderRoute, BareDotIsAZeroComponent) {
  std::vector<Obj> objects = pdf2ofd_fixtures::one_page(
      "/Resources << /XObject << /Im 10 0 R >> >>", ". .5 .25 rg /Im Do 1 -. . rg /Im Do");
  objects.push_back({10, kImage, std::string(1, '\0')});
  RecordingServices services;
  auto converted = convert_with(build_pdf(objects), {}, &services);
  ASSERT_TRUE(converted.output.has_value());
  ASSERT_EQ(services.placements.size(), 2u);
  EXPECT_EQ(services.placements[0].fill, "rgb 0 0.5 0.25");
  EXPECT_EQ(services.placements[1].fill, "rgb 1 0 0");
}

// An Encrypt dictionary with a value of the wrong kind is unreadable: the
// file opens without decryption and its page converts, instead of being
// refused for its password.
TEST(ReaderRoute, DamagedEncryptOpensWithoutDecryption) {
  std::vector<Obj> objects = pdf2ofd_fixtures::one_page("", "0 0 1 rg 10 10 50 50 re f");
  const std::string zeros(64, '0');
  objects.push_back({5, "<< /Filter /Standard /V 4 /R 4 /P -4 /O <" + zeros + "> /U <" + zeros +
                            "> /CF << /StdCF << /CFM /V2 /Length 16 >> >> /StmF 5 >>"});
  const std::string ids =
      "/ID [<00112233445566778899aabbccddeeff> <00112233445566778899aabbccddeeff>]";
  auto converted = convert_with(build_pdf(objects, "/Root 1 0 R /Encrypt 5 0 R " + ids), {});
  ASSERT_TRUE(converted.output.has_value())
      << convert::display_convert_error(converted.output.error());
  const OfdPackage package = read_back(*converted.output);
  ASSERT_EQ(package.documents[0].root.pages.size(), 1u);
  EXPECT_EQ(package.documents[0].root.pages[0].layers[0].blocks.size(), 1u);
}

// The text of a page's TextCode strings, blocks included, in order.
std::string page_text(const std::vector<PageObject>& objects) {
  std::string out;
  for (const PageObject& object : objects) {
    if (const auto* t = std::get_if<TextObject>(&object.variant())) {
      for (const auto& code : t->text_codes) out += code.text;
    } else if (const auto* b = std::get_if<PageBlock>(&object.variant())) {
      out += page_text(b->objects);
    }
  }
  return out;
}

// A damaged table whose row for page 2's content holds page 1's content
// offset: each page shows its own text, as other readers show it.
TEST(ReaderRoute, RowAtAnotherObjectGivesEachPageItsOwnContent) {
  OFD_REQUIRE_CORPUS();
  const auto path = *testsupport::corpus_dir() / "cases" / "row_swapped_content.pdf";
  if (!std::filesystem::exists(path)) GTEST_SKIP() << path << " is not in the corpus";
  std::ifstream in(path, std::ios::binary);
  const std::vector<std::uint8_t> pdf((std::istreambuf_iterator<char>(in)),
                                      std::istreambuf_iterator<char>());
  auto converted = convert_with(pdf, {});
  ASSERT_TRUE(converted.output.has_value())
      << convert::display_convert_error(converted.output.error());
  const OfdPackage package = read_back(*converted.output);
  ASSERT_EQ(package.documents.size(), 1u);
  std::vector<std::string> texts;
  for (const OfdPage& page : package.documents[0].root.pages) {
    std::string text;
    for (const auto& layer : page.layers)
      for (const PageBlock& block : layer.blocks) text += page_text(block.objects);
    texts.push_back(text);
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"page one", "page two"}));
}

// Every page object of the list, those in blocks too, in order.
void flatten(const std::vector<PageObject>& objects, std::vector<const PageObject*>& out) {
  for (const PageObject& object : objects) {
    if (const auto* b = std::get_if<PageBlock>(&object.variant())) {
      flatten(b->objects, out);
    } else {
      out.push_back(&object);
    }
  }
}

bool fills_blue(const PageObject& object) {
  const auto* path = std::get_if<PathObject>(&object.variant());
  if (path == nullptr || !path->fill.value_or(false) || !path->props.fill_color) return false;
  const auto* value =
      std::get_if<ColorValue>(&static_cast<const ColorFillVariant&>(*path->props.fill_color));
  if (value == nullptr) return false;
  const auto* rgb = std::get_if<color::Rgb>(&static_cast<const ColorValueVariant&>(*value));
  return rgb != nullptr && *rgb == color::Rgb{0, 0, 255};
}

// What a converted one-page file shows: its text codes joined by spaces,
// the paths filled blue, its annotations.
struct ShownPage {
  std::string text;
  int blue_fills = 0;
  std::size_t annotations = 0;
};
ShownPage shown_page(const std::vector<std::uint8_t>& pdf) {
  ShownPage out;
  auto converted = convert_with(pdf, {});
  EXPECT_TRUE(converted.output.has_value())
      << convert::display_convert_error(converted.output.error());
  if (!converted.output) return out;
  const OfdPackage package = read_back(*converted.output);
  if (package.documents.empty() || package.documents[0].root.pages.size() != 1) {
    ADD_FAILURE() << "not one page";
    return out;
  }
  std::vector<const PageObject*> objects;
  for (const auto& layer : package.documents[0].root.pages[0].layers)
    for (const PageBlock& block : layer.blocks) flatten(block.objects, objects);
  for (const PageObject* object : objects) {
    if (const auto* t = std::get_if<TextObject>(&object->variant())) {
      for (const auto& code : t->text_codes) out.text += (out.text.empty() ? "" : " ") + code.text;
    }
    if (fills_blue(*object)) ++out.blue_fills;
  }
  out.annotations = testsupport::annotation_records(package, package.documents[0]).size();
  return out;
}

const std::string kHelvetica =
    "/Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>";

// Content 1 ("page one"), catalog 2, pages 3, page 4; with `annotated` the
// page lists annotation 5, a square whose appearance 6 fills it red.
std::string page_one_objects(bool annotated) {
  testsupport::TestPdfBuilder b;
  b.stream(1, "", "BT /F1 24 Tf 72 700 Td (page one) Tj ET");
  b.object(2, "<< /Type /Catalog /Pages 3 0 R >>");
  b.object(3, "<< /Type /Pages /Kids [4 0 R] /Count 1 >>");
  b.object(4, "<< /Type /Page /Parent 3 0 R /MediaBox [0 0 612 792] /Contents 1 0 R " +
                  kHelvetica + (annotated ? " /Annots [5 0 R]" : "") + " >>");
  if (annotated) {
    b.object(5, "<< /Type /Annot /Subtype /Square /Rect [100 100 300 300] /AP << /N 6 0 R >> >>");
    b.stream(6, "/Type /XObject /Subtype /Form /BBox [0 0 100 100]", "1 0 0 rg 0 0 100 100 re f");
  }
  return b.text();
}

// Content 1 fills a blue square, page 2, pages 3, catalog 4.
std::string blue_square_objects() {
  testsupport::TestPdfBuilder b;
  b.stream(1, "", "0 0 1 rg 50 50 100 100 re f");
  b.object(2, "<< /Type /Page /Parent 3 0 R /MediaBox [0 0 200 200] /Contents 1 0 R >>");
  b.object(3, "<< /Type /Pages /Kids [2 0 R] /Count 1 >>");
  b.object(4, "<< /Type /Catalog /Pages 3 0 R >>");
  return b.text();
}

// Catalog 1, pages 2, page 3 drawing content 5 (a blue square) and form 6,
// information 4.
std::string late_objects() {
  testsupport::TestPdfBuilder b;
  b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 5 0 R "
              "/Resources << /XObject << /X 6 0 R >> >> >>");
  b.object(4, "<< /Producer (x) >>");
  b.stream(5, "", "0 0 1 rg 50 50 100 100 re f /X Do");
  b.stream(6, "/Type /XObject /Subtype /Form /BBox [0 0 200 200]", "1 0 0 rg 0 0 20 20 re f");
  return b.text();
}

// Pages 1, catalog 2, page 3 drawing content 7 ("page seven") and naming
// 6, then 4, the stale body of a freed 5, and 6: a sound table's objects.
std::string page_seven_objects() {
  testsupport::TestPdfBuilder b;
  b.object(1, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.object(2, "<< /Type /Catalog /Pages 1 0 R >>");
  b.object(3, "<< /Type /Page /Parent 1 0 R /MediaBox [0 0 612 792] /Contents 7 0 R " + kHelvetica +
                  " /Extra 6 0 R >>");
  b.object(4, "(four)");
  b.object(5, "(five, freed)");
  b.object(6, "(six)");
  b.stream(7, "", "BT /F1 24 Tf 72 700 Td (page seven) Tj ET");
  return b.text();
}

using Rows = std::vector<testsupport::TableSubsection>;

std::vector<std::uint8_t> with_tables(std::string text, const std::vector<Rows>& sections,
                                      const std::string& root, const char* size = "7") {
  for (const Rows& rows : sections) {
    text = testsupport::with_classic_table(text, rows,
                                           std::string("/Size ") + size + " /Root " + root);
  }
  return {text.begin(), text.end()};
}

// The page's fonts 5 and 6 in object stream 7, behind a cross-reference
// stream whose rows give them the indices `index_5` and `index_6`.
std::vector<std::uint8_t> fonts_in_a_stream(std::uint16_t index_5, std::uint16_t index_6) {
  testsupport::TestPdfBuilder b;
  b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R "
              "/Resources << /Font << /F1 5 0 R /F2 6 0 R >> >> >>");
  b.stream(4, "", "BT /F1 24 Tf 20 100 Td (alpha) Tj /F2 24 Tf 0 -40 Td (beta) Tj ET");
  b.object_stream(7, {{5, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>"},
                      {6, "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Bold >>"}});
  std::string text = b.xref_stream(8, "/Root 1 0 R", testsupport::Compress::None).text();
  // Rows: type 2, stream 7 in four bytes, the index in two.
  const auto row = [](std::uint16_t index) {
    return std::string("\x02\x00\x00\x00\x07", 5) + static_cast<char>(index >> 8) +
           static_cast<char>(index & 0xff);
  };
  const std::size_t at_5 = text.find(row(0));
  const std::size_t at_6 = text.find(row(1));
  text.replace(at_5, 7, row(index_5));
  text.replace(at_6, 7, row(index_6));
  return {text.begin(), text.end()};
}

std::vector<std::uint8_t> case_file(const char* name) {
  const auto path = *testsupport::corpus_dir() / "cases" / name;
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Tables numbered one too high, sound tables whose row leads to the stale
// body of the object below, updates that free the page's annotation and
// compressed rows whose index names another member: each page shows what
// other readers show, in the corpus's case file and in a fixture of the
// same mechanism.
TEST(ReaderRoute, DamagedTablesGiveThePageItsObjects) {
  const Rows sound_7 = {{0, {"f", "1", "2", "3", "4", "5", "6"}}};
  const Rows shifted_7 = {{1, {"f", "1", "2", "3", "4", "5", "6"}}};
  const Rows row_zero_7 = {{0, {"f", "@0", "2", "3", "4", "5", "6"}}};
  const Rows frees_5 = {{5, {"f1"}}};
  const struct {
    const char* what;
    const char* case_file;  // under cases/, or none: `pdf` alone
    std::vector<std::uint8_t> pdf;
    const char* text;
    int blue_fills;
    std::size_t annotations;
  } cases[] = {
      {"\"1 5\" from the free head", "table_subsection_off_by_one.pdf",
       with_tables(page_one_objects(false), {{{1, {"f", "1", "2", "3", "4"}}}}, "2 0 R"),
       "page one", 0, 0},
      {"\"1 5\" from the free head, a blue square", "xref_shift.pdf",
       with_tables(blue_square_objects(), {{{1, {"f", "1", "2", "3", "4"}}}}, "4 0 R"), "", 1, 0},
      {"right \"0 5\", then \"5 3\" from the free head", "xref_late_subsection_shift.pdf",
       with_tables(late_objects(), {{{0, {"f", "1", "2", "3", "4"}}, {5, {"f", "5", "6"}}}},
                   "1 0 R"),
       "", 1, 0},
      {"shifted, then an update frees the annotation", "xref_shift_update_frees_annot.pdf",
       with_tables(page_one_objects(true), {shifted_7, frees_5}, "2 0 R"), "page one", 0, 0},
      {"sound, then an update frees the annotation", "valid_update_frees_annot.pdf",
       with_tables(page_one_objects(true), {sound_7, frees_5}, "2 0 R"), "page one", 0, 0},
      {"a row at offset 0, then an update frees the annotation",
       "row_zero_update_frees_listed.pdf",
       with_tables(page_one_objects(true), {row_zero_7, frees_5}, "2 0 R"), "page one", 0, 0},
      {"sound, the annotation kept", nullptr,
       with_tables(page_one_objects(true), {sound_7}, "2 0 R"), "page one", 0, 1},
      {"\"1 5\" from the free head, its first row in use at another object's header", nullptr,
       with_tables(page_one_objects(false), {{{1, {"f", "3", "2", "3", "4"}}}}, "2 0 R"),
       "page one", 0, 0},
      {"\"1 5\" from the free head, its first row in use naming another generation", nullptr,
       with_tables(page_one_objects(false), {{{1, {"f", "1:1", "2", "3", "4"}}}}, "2 0 R"),
       "page one", 0, 0},
      {"\"1 5\" from the free head, its last row naming another generation", nullptr,
       with_tables(page_one_objects(false), {{{1, {"f", "1", "2", "3", "4:1"}}}}, "2 0 R"),
       "page one", 0, 0},
      {"sound \"0 5\", then \"5 3\" whose row of 6 leads to the stale 5",
       "sound_table_row_at_header_below.pdf",
       with_tables(page_seven_objects(), {{{0, {"f", "1", "2", "3", "4"}}, {5, {"f1", "5", "7"}}}},
                   "2 0 R", "8"),
       "page seven", 0, 0},
      {"sound \"0 5\", then \"5 3\" whose rows lead to their own headers", nullptr,
       with_tables(page_seven_objects(), {{{0, {"f", "1", "2", "3", "4"}}, {5, {"f1", "6", "7"}}}},
                   "2 0 R", "8"),
       "page seven", 0, 0},
      {"fonts' indices swapped", "objstm_fonts_index_swapped.pdf", fonts_in_a_stream(1, 0),
       "alpha beta", 0, 0},
      {"fonts' indices past the members", "objstm_fonts_index_out_of_range.pdf",
       fonts_in_a_stream(2, 3), "alpha beta", 0, 0},
  };
  const bool corpus = testsupport::corpus_dir().has_value();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> files{{"fixture", c.pdf}};
    if (c.case_file != nullptr && corpus) files.emplace_back(c.case_file, case_file(c.case_file));
    for (const auto& [name, pdf] : files) {
      SCOPED_TRACE(name);
      ASSERT_FALSE(pdf.empty()) << "not in the corpus";
      const ShownPage page = shown_page(pdf);
      EXPECT_EQ(page.text, c.text);
      EXPECT_EQ(page.blue_fills, c.blue_fills);
      EXPECT_EQ(page.annotations, c.annotations);
    }
  }
}

}  // namespace
}  // namespace ofd::pdf2ofd::reader_route_test
