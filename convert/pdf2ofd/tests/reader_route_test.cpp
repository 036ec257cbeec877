// The conversion over PDF files whose reading once went wrong on the way
// into the page interpreter: a stream named as both the page's resources
// and its content, a bare "." as a colour component, a damaged Encrypt
// dictionary, which the conversion must open as the reader does, and a
// table row that leads to another page's content.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "convert/pdf2ofd/tests/pdf2ofd_fixtures.h"
#include "testsupport/corpus.h"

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

}  // namespace
}  // namespace ofd::pdf2ofd::reader_route_test
