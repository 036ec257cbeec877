// The conversion entry and the document writer: text mode words, page
// selection, dates, errors, and the object layout of a converted package
// with several documents, outlines and attachments, read back with the
// project's PDF reader and checked with qpdf and pdfdetach.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "convert/ofd2pdf/convert_ofd2pdf.h"
#include "convert/ofd2pdf/document/pdf_document.h"
#include "convert/ofd2pdf/limits.h"
#include "convert/ofd2pdf/tests/ofd_package_fixture.h"
#include "convert/ofd2pdf/tests/pdf_readback.h"
#include "core/document/package_reader.h"
#include "core/package/zip_package.h"
#include "fonts/index/fallback_font.h"
#include "render/tests/seal_fixtures.h"
#include "testsupport/page_similarity.h"
#include "testsupport/run_program.h"
#include "testsupport/scratch_dir.h"

namespace ofd::ofd2pdf::convert_test {
namespace {

using testing::DocSpec;
using testing::PackageSpec;
using testing::package_file;

// A word is matched whole, after white space is trimmed from both ends and case is ignored: 0
// stands for "real" and "text", 1 for "outline". A longer word that merely starts with a mode,
// like "OUTLINE-ONLY", gives nullopt, and so does an empty one; neither falls back to a default.
TEST(Ofd2PdfEntry, TextModeWords) {
  struct Row {
    std::string_view word;
    std::optional<std::uint8_t> mode;
  };
  for (const Row& r : std::initializer_list<Row>{
           {"real", 0},
           {" Text\t", 0},
           {"\u3000 Outline ", 1},  // ideographic space is white space too
           {"OUTLINE", 1},
           {"OUTLINE-ONLY", std::nullopt},
           {"", std::nullopt},
           {"vector", std::nullopt},
       })
    EXPECT_EQ(parse_ofd2pdf_text_mode(r.word), r.mode) << r.word;
}

// Ranges count pages from 1 through the documents laid end to end, while a PagePair counts both
// document and page from 0. With three pages in the first document, page 4 is {1, 0}. The result
// keeps the order of `all` and holds a page once, however many ranges cover it.
TEST(Ofd2PdfEntry, PageSelectionAcrossDocuments) {
  const std::vector<PagePair> all = {{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}};
  struct Row {
    const char* what;
    // Absent and empty differ: nullopt selects every page, an empty list selects none.
    std::optional<PageRanges> ranges;
    std::vector<PagePair> expected;
  };
  for (const Row& r : std::vector<Row>{
           {"absent: every page", std::nullopt, all},
           {"4-5: the second document", PageRanges{{4, 5}}, {{1, 0}, {1, 1}}},
           {"page order whatever the range order", PageRanges{{3, 3}, {1, 2}},
            {{0, 0}, {0, 1}, {0, 2}}},
           {"overlaps once", PageRanges{{1, 2}, {2, 3}}, {{0, 0}, {0, 1}, {0, 2}}},
           {"first > last selects nothing", PageRanges{{3, 1}}, {}},
           {"beyond the end ignored", PageRanges{{5, 9}}, {{1, 1}}},
           {"empty list", PageRanges{}, {}},
       })
    EXPECT_EQ(select_pages(all, r.ranges), r.expected) << r.what;
}

// The shape must fit exactly, digits and hyphens included, or the whole date is refused, even if
// only the time is malformed. Digits that fit but are out of range are clamped instead: month 13
// becomes 12, day 40 becomes 31, month and day 00 become 01, and 25:61:99 becomes 23:59:59.
// Fractions of a second and the zone are dropped without shifting the hour, so 08:30:15+08:00
// stays 083015.
TEST(Ofd2PdfEntry, PdfDates) {
  struct Row {
    std::optional<std::string> text;
    std::optional<std::string> date;
  };
  for (const Row& r : std::vector<Row>{
           {"2023-07-01", "D:20230701000000"},
           {" 2023-07-01T08:30:15+08:00 ", "D:20230701083015"},
           {"2023-07-01T08:30:15.250Z", "D:20230701083015"},
           {"2023-13-40", "D:20231231000000"},
           {"2023-00-00T25:61:99", "D:20230101235959"},
           {"2023/07/01", std::nullopt},
           {"2023-07-1", std::nullopt},
           {"2023-O7-01", std::nullopt},
           {"2023-07-01T08:3x:15", std::nullopt},
           {"2023-07-01 08:30:15", "D:20230701000000"},  // no "T": the time is not read
           {std::nullopt, std::nullopt},
       })
    EXPECT_EQ(parse_pdf_date(r.text), r.date) << r.text.value_or("<none>");
}

// A selection that leaves no page is an error rather than a PDF without pages, and what goes wrong
// while reading the package carries the reading prefix, whether it shows on opening or only when a
// page is drawn.
TEST(Ofd2PdfEntry, FailuresAndTheirTexts) {
  const std::vector<std::uint8_t> three = package_file(PackageSpec{{DocSpec{3}}});
  auto beyond = convert_ofd_to_pdf(three, Ofd2PdfOptions{PageRanges{{5, 9}}});
  ASSERT_FALSE(beyond.has_value());
  EXPECT_EQ(display_convert_error(beyond.error()), "不支持: 文档没有可转换的页面");
  // The empty list takes the same way out as a range past the end: both leave nothing selected.
  auto none = convert_ofd_to_pdf(three, Ofd2PdfOptions{PageRanges{}});
  ASSERT_FALSE(none.has_value());
  EXPECT_EQ(display_convert_error(none.error()), "不支持: 文档没有可转换的页面");

  std::vector<std::uint8_t> damaged = three;
  // A zip keeps its directory at the end, so cutting off the second half leaves a file that cannot
  // be opened at all.
  damaged.resize(damaged.size() / 2);
  // Reading the damaged bytes directly yields the error whose text the conversion must pass on, so
  // the expectation below does not depend on its wording.
  auto read = read_package(damaged);
  ASSERT_FALSE(read.has_value());
  auto broken = convert_ofd_to_pdf(damaged, {});
  ASSERT_FALSE(broken.has_value());
  EXPECT_EQ(display_convert_error(broken.error()), "OFD 读取失败: " + display_ofd_error(read.error()))
      << "a package that does not read is no failure to write";
  // A page file is read as its page is drawn: its fault is a reading one too.
  const std::vector<std::uint8_t> foreign_page = package_file(PackageSpec{
      {DocSpec{3}}, "", {{"Doc_0/Pages/Page_1/Content.xml", fmt::format("<ofd:Foo {}/>", testing::kOfdNs)}}});
  // The fault sits in the middle page of three, so the package itself opens and one bad page fails
  // the whole conversion.
  auto page = convert_ofd_to_pdf(foreign_page, {});
  ASSERT_FALSE(page.has_value());
  EXPECT_EQ(display_convert_error(page.error()),
            "OFD 读取失败: 非法的 OFD 包结构: /Doc_0/Pages/Page_1/Content.xml 根元素应为 <Page>，实际为 <Foo>");
}

// Values are compared in their printed form: a name as "/Catalog", a reference to object 10 as
// "@10", a string in double quotes, a missing key as "<absent>".
std::string text(const pdf::Dictionary& d, std::string_view key) { return testing::value_text(d, key); }

// Two documents of three and two pages are converted with the first page left out, so that object
// numbers, outline targets and page order must follow the selected pages instead of the package's
// own numbering.
TEST(Ofd2PdfDocument, ObjectLayoutOutlinesAndAttachments) {
  PackageSpec spec;
  // The two dates differ in their separators on purpose: the first parses, the second does not and
  // must cost only its own entry, not the conversion.
  spec.doc_info =
      "<ofd:Title>年度报告</ofd:Title><ofd:Author>Li</ofd:Author>"
      "<ofd:CreationDate>2023-07-01</ofd:CreationDate><ofd:ModDate>2023/07/01</ofd:ModDate>";
  // Document 0: an item with two children that have one child each, the
  // first child aimed at page 3 by a Goto action, and an item aimed at a
  // page location with an anchor; document 1: two items.
  spec.documents.push_back(DocSpec{
      3,
      "<ofd:OutlineElem Title=\"Chapter 1\">"
      "<ofd:OutlineElem Title=\"1.1\"><ofd:Actions><ofd:Action Event=\"CLICK\"><ofd:Goto>"
      "<ofd:Dest Type=\"Fit\" PageID=\"102\"/></ofd:Goto></ofd:Action></ofd:Actions>"
      "<ofd:OutlineElem Title=\"1.1.1\"/></ofd:OutlineElem>"
      "<ofd:OutlineElem Title=\"1.2\" Dest=\"Pages/Page_1/Content.xml#top\">"
      "<ofd:OutlineElem Title=\"1.2.1\"/></ofd:OutlineElem></ofd:OutlineElem>"
      "<ofd:OutlineElem Title=\"Chapter 2\" Dest=\"/Doc_0/Pages/Page_2/Content.xml\"/>",
      "<ofd:Attachment ID=\"1\" Name=\"说明.txt\"><ofd:FileLoc>note.txt</ofd:FileLoc></ofd:Attachment>"
      "<ofd:Attachment ID=\"2\" Name=\"web\"><ofd:FileLoc>https://example.com/a</ofd:FileLoc></ofd:Attachment>"
      "<ofd:Attachment ID=\"3\" Name=\"caps\"><ofd:FileLoc>HTTP://x/y</ofd:FileLoc></ofd:Attachment>"
      "<ofd:Attachment ID=\"4\" Name=\"noloc\"/>"});
  // A PackageSpec starts out with a document of its own. Removing it after the push makes the
  // three-page document number 0, which the Doc_0 paths above rely on.
  spec.documents.erase(spec.documents.begin());
  spec.documents.push_back(DocSpec{2, "<ofd:OutlineElem Title=\"Second A\"/>"
                                      "<ofd:OutlineElem Title=\"Second B\" Dest=\"Doc_1/Pages/Page_1/Content.xml\"/>"});
  spec.extra_parts = {{"Doc_0/Attachs/note.txt", "attached text"}};
  const std::vector<std::uint8_t> ofd = package_file(spec);

  // Of the five pages, 2 to 5 remain: the last two of document 0 and both of document 1.
  Ofd2PdfOptions options{PageRanges{{2, 5}}};
  options.fallback_font = fonts::load_fallback_font();
  auto converted = convert_ofd_to_pdf(ofd, options);
  ASSERT_TRUE(converted.has_value()) << display_convert_error(converted.error());
  const Ofd2PdfOutput& out = *converted;
  EXPECT_EQ(out.pages, 4u);
  // Six items from document 0 and two from document 1; leaving out a page drops no outline item.
  EXPECT_EQ(out.outlines, 8u);
  EXPECT_EQ(out.attachments, 1u);
  // The attachment warnings come last, after any drawing notice.
  ASSERT_GE(out.warnings.size(), 2u);
  EXPECT_EQ(std::vector<std::string>(out.warnings.end() - 2, out.warnings.end()),
            (std::vector<std::string>{"外部附件不迁移: web", "附件缺失: Doc_0/Attachs/HTTP:/x/y"}));

  testing::ReadBack file(out.pdf);
  // Rows are indexed by object number, so this must stop the test before the loop below reads rows
  // 3 to 9.
  ASSERT_GT(file.rows().size(), 12u);
  // Numbers 3 to 9 stay free: 1 is the catalog, 2 the page tree, and pages start at 10.
  for (int n = 3; n <= 9; ++n) EXPECT_FALSE(file.rows()[n].in_use) << n;
  const pdf::Dictionary catalog = file.dict(1);
  EXPECT_EQ(text(catalog, "Type"), "/Catalog");
  EXPECT_EQ(text(catalog, "Pages"), "@2");
  const pdf::Dictionary tree = file.dict(2);
  // A page takes two numbers, its dictionary and then its content stream, hence the steps of two:
  // 10 and 11, 12 and 13, and so on.
  EXPECT_EQ(text(tree, "Kids"), "[@10, @12, @14, @16]");
  EXPECT_EQ(text(tree, "Count"), "4");
  const pdf::Dictionary page = file.dict(10);
  EXPECT_EQ(text(page, "Contents"), "@11");
  // 210 x 297 mm in points: 210 x 72 / 25.4 = 595.2756 and 297 x 72 / 25.4 = 841.8898.
  EXPECT_EQ(text(page, "MediaBox"), "[0, 0, 595.2756, 841.8898]");
  EXPECT_NE(text(page, "Resources"), "<absent>");
  EXPECT_NE(testing::text_of(file.inflated(11)).find("1 0 0 rg"), std::string::npos);

  // The outline: root, then Chapter 1 with its descendants numbered right
  // after it and written before it.
  const std::int32_t root = static_cast<std::int32_t>(testing::number_at(text(catalog, "Outlines"), 1));
  const pdf::Dictionary outlines = file.dict(root);
  EXPECT_EQ(text(outlines, "Type"), "/Outlines");
  // The root counts the items at every level, not just its three direct children, since they are
  // all open.
  EXPECT_EQ(text(outlines, "Count"), "8");
  // Numbers run depth first. Chapter 1's four descendants take c1 + 1 to c1 + 4, so its next
  // sibling, Chapter 2, is c1 + 5.
  const std::int32_t c1 = root + 1;
  EXPECT_EQ(text(outlines, "First"), fmt::format("@{}", c1));
  struct Item {
    std::int32_t number;
    const char* title;
    // Expected printed values; `absent` means the key must not be written, as for Prev on a first
    // child or Count on an item without children.
    std::string prev, next, count, dest_page;
  };
  const std::string absent = "<absent>";
  auto at = [](std::int32_t n) { return fmt::format("@{}", n); };
  // Selected pages: document 0 pages 2, 3 (objects 10, 12), document 1
  // pages 1, 2 (objects 14, 16).
  for (const Item& it : std::vector<Item>{
           {c1, "Chapter 1", absent, at(c1 + 5), "4", "@10"},
           {c1 + 1, "1.1", absent, at(c1 + 3), "1", "@12"},  // the page with ID 102
           {c1 + 2, "1.1.1", absent, absent, absent, "@10"},
           {c1 + 3, "1.2", at(c1 + 1), absent, "1", "@10"},  // Page_1 is the first written
           {c1 + 5, "Chapter 2", at(c1), at(c1 + 6), absent, "@12"},
           {c1 + 6, "Second A", at(c1 + 5), at(c1 + 7), absent, "@10"},
           {c1 + 7, "Second B", at(c1 + 6), absent, absent, "@16"},
       }) {
    const pdf::Dictionary d = file.dict(it.number);
    EXPECT_EQ(text(d, "Title"), fmt::format("\"{}\"", it.title)) << it.title;
    EXPECT_EQ(text(d, "Prev"), it.prev) << it.title;
    EXPECT_EQ(text(d, "Next"), it.next) << it.title;
    EXPECT_EQ(text(d, "Count"), it.count) << it.title;
    // An item without a target of its own goes to the first page written, object 10. That holds
    // across documents: "Second A" points there and not at object 14, where its own document
    // begins.
    EXPECT_EQ(text(d, "Dest"), fmt::format("[{}, 0, /Fit]", it.dest_page)) << it.title;
  }

  // Attachments: one embedded file named in the catalog.
  EXPECT_NE(text(catalog, "Names").find("EmbeddedFiles"), std::string::npos);
  // Information: Title, Author, Producer, CreationDate; the ModDate does not parse.
  const std::string& trailer = file.trailer();
  const std::size_t info_at = trailer.find("/Info ");
  ASSERT_NE(info_at, std::string::npos);
  // The trailer is plain text here; 6 is the length of "/Info ", so the number read is that of the
  // information object.
  const pdf::Dictionary info = file.dict(static_cast<std::int32_t>(testing::number_at(trailer, info_at + 6)));
  EXPECT_EQ(text(info, "Producer"), "\"kelvarin ofd2pdf\"");
  EXPECT_EQ(text(info, "CreationDate"), "\"D:20230701000000\"");
  EXPECT_EQ(text(info, "ModDate"), absent);
  EXPECT_EQ(text(info, "Author"), "\"Li\"");

  // Skipping leaves the test at once, so checks that need no outside program belong above this
  // line.
  if (!testsupport::program_on_path("qpdf") || !testsupport::program_on_path("pdfdetach"))
    GTEST_SKIP() << "qpdf or pdfdetach is not installed";
  testsupport::ScratchDir dir;
  auto path = dir.write("doc.pdf", out.pdf);
  // Standard error is captured too, so that a failure prints what qpdf complained about. Its exit
  // code is 0 only when it has neither errors nor warnings.
  const auto check = testsupport::run_program({"qpdf", "--check", path}, testsupport::StandardError::WithOutput);
  ASSERT_TRUE(check);
  EXPECT_EQ(check->exit_code, 0) << check->output;
  const auto list = testsupport::run_program({"pdfdetach", "-list", path});
  ASSERT_TRUE(list);
  EXPECT_NE(list->output.find("1 embedded files"), std::string::npos) << list->output;
  EXPECT_NE(list->output.find("说明.txt"), std::string::npos) << list->output;
  const auto pdftext = testsupport::run_program({"pdftotext", "-layout", path, "-"});
  ASSERT_TRUE(pdftext);
  // The strings in the content hold glyph ids, not characters, so finding this text shows that the
  // fonts map their glyphs back to Unicode, Chinese included.
  EXPECT_NE(pdftext->output.find("Hello OFD 你好 0-2"), std::string::npos) << pdftext->output;
}

// Uncovered characters are gathered over the whole file before the warning is made, so a character
// that recurs on another page is neither counted nor named again.
TEST(Ofd2PdfDocument, CharactersNoFontShowsAreNamedOncePerFile) {
  // U+0378 and U+0379 are unassigned: no font has them, on either page.
  DocSpec uncovered{2};
  uncovered.page_text = "Hello \u0378\u0379";
  Ofd2PdfOptions options;
  options.fallback_font = fonts::load_fallback_font();
  if (!options.fallback_font) GTEST_SKIP() << "no fallback font is installed";
  auto converted = convert_ofd_to_pdf(package_file(PackageSpec{{uncovered}}), options);
  ASSERT_TRUE(converted.has_value()) << display_convert_error(converted.error());
  // The number is that of distinct characters: two pages with two characters each still give 2,
  // not 4.
  const std::string expected = fmt::format(fmt::runtime(kUncoveredCharsMessage), 2, "\u0378 U+0378、\u0379 U+0379");
  // An exact count of equal strings catches a warning repeated per page, while unrelated warnings
  // may stand beside it.
  EXPECT_EQ(std::ranges::count(converted->warnings, expected), 1) << "one warning for the file, naming both";
  // Text every character of which some font shows: no such warning.
  auto covered = convert_ofd_to_pdf(package_file(PackageSpec{}), options);
  ASSERT_TRUE(covered.has_value());
  for (const std::string& w : covered->warnings) EXPECT_EQ(w.find("没有可用字体"), std::string::npos) << w;
}

TEST(Ofd2PdfDocument, UncoveredCharactersAreNamedUpToALimit) {
  // Builds n consecutive code points from `first`; the set keeps them ascending, which makes the
  // last one named predictable.
  auto range = [](std::uint32_t first, std::size_t n) {
    std::set<std::uint32_t> chars;
    for (std::size_t i = 0; i < n; ++i) chars.insert(first + static_cast<std::uint32_t>(i));
    return chars;
  };
  EXPECT_EQ(uncovered_chars_list({0x1F600}), "\U0001F600 U+1F600") << "beyond U+FFFF";
  // From U+0E01 the limit ends at U+0E18, which is 24 characters. The code points written out here
  // and below follow from kUncoveredCharsNamed and must change with it.
  const std::string all = uncovered_chars_list(range(0x0E01, kUncoveredCharsNamed));
  EXPECT_EQ(all.find("等"), std::string::npos) << "exactly the limit: all named";
  EXPECT_NE(all.find("U+0E18"), std::string::npos);
  // One character more, U+0E19, is not named; the closing mark follows the last named character
  // directly, with no separator.
  const std::string cut = uncovered_chars_list(range(0x0E01, kUncoveredCharsNamed + 1));
  EXPECT_TRUE(cut.ends_with("U+0E18等")) << cut;
  EXPECT_EQ(cut.find("U+0E19"), std::string::npos);
}

// Optional parts of the file are left out when there is nothing to put in them: no information
// object, no outline and no names. The page's Resources is the exception.
TEST(Ofd2PdfDocument, BlankPageWithoutDocInfo) {
  DocSpec blank;
  blank.blank = true;
  auto converted = convert_ofd_to_pdf(package_file(PackageSpec{{blank}}), {});
  ASSERT_TRUE(converted.has_value());
  testing::ReadBack file(converted->pdf);
  // A page that names nothing still has its Resources, an empty dictionary.
  const pdf::Dictionary page = file.dict(10);
  // Both null checks are fatal because the size is read through these pointers.
  const pdf::Primitive* resources = page.get("Resources");
  ASSERT_NE(resources, nullptr);
  ASSERT_NE(resources->get_if<pdf::Dictionary>(), nullptr);
  EXPECT_EQ(resources->get_if<pdf::Dictionary>()->size(), 0u);
  // The counts are added only to shorten the check: the sum is zero only if no font and no image
  // was written.
  EXPECT_EQ(converted->fonts_whole + converted->fonts_subset + converted->images, 0u);
  EXPECT_EQ(file.trailer().find("/Info"), std::string::npos);
  EXPECT_EQ(testing::value_text(file.dict(1), "Outlines"), "<absent>");
  EXPECT_EQ(testing::value_text(file.dict(1), "Names"), "<absent>");
}

// A page whose only content is a template written inline in its entry (a
// black square): the PDF page draws the square.
TEST(Ofd2PdfDocument, InlineTemplateContentIsConverted) {
  DocSpec blank;
  blank.blank = true;
  PackageSpec spec{{blank}};
  const std::string square =
      "<ofd:PathObject ID=\"31\" Boundary=\"20 20 100 100\" Fill=\"true\" Stroke=\"false\">"
      "<ofd:FillColor Value=\"0 0 0\"/><ofd:AbbreviatedData>M 0 0 L 100 0 L 100 100 L 0 100 C"
      "</ofd:AbbreviatedData></ofd:PathObject>";
  // The first round has the same template without content and must draw nothing, which proves that
  // the square in the second round comes from the inline block.
  for (bool inline_template : {false, true}) {
    spec.extra_parts = {
        {"Doc_0/Document.xml",
         fmt::format("<ofd:Document {}><ofd:CommonData><ofd:MaxUnitID>200</ofd:MaxUnitID>"
                     "<ofd:PageArea><ofd:PhysicalBox>0 0 210 297</ofd:PhysicalBox></ofd:PageArea>"
                     "<ofd:TemplatePage ID=\"30\">{}</ofd:TemplatePage></ofd:CommonData>"
                     "<ofd:Pages><ofd:Page ID=\"100\" BaseLoc=\"Pages/Page_0/Content.xml\"/></ofd:Pages>"
                     "</ofd:Document>",
                     testing::kOfdNs, inline_template ? "<ofd:PageBlock>" + square + "</ofd:PageBlock>" : "")},
        {"Doc_0/Pages/Page_0/Content.xml",
         fmt::format("<ofd:Page {}><ofd:Template TemplateID=\"30\"/></ofd:Page>", testing::kOfdNs)}};
    auto converted = convert_ofd_to_pdf(package_file(spec), {});
    ASSERT_TRUE(converted.has_value()) << display_convert_error(converted.error());
    testing::ReadBack file(converted->pdf);
    // Stops here if the page has no content stream of its own, since object 11 is inflated next.
    ASSERT_EQ(text(file.dict(10), "Contents"), "@11");
    const std::string content = testing::text_of(file.inflated(11));
    EXPECT_EQ(content.find("0 0 0 rg") != std::string::npos, inline_template) << content;
    // "f" has no operands, so it stands alone between two line feeds. The content drops its final
    // line feed, so this finds the fill only when another operator follows it.
    EXPECT_EQ(content.find("\nf\n") != std::string::npos, inline_template) << content;
  }
}

// Composite units that fan out (ten levels, each drawing the next four
// times) convert with the page's composites cut at the draw budget, and
// one warning naming the page.
TEST(Ofd2PdfDocument, CompositeFanOutIsCutWithAWarning) {
  // Drawn in full, the units would come to 1 + 4 + 16 + ... + 4^9 = 349525 composite drawings,
  // well past the 100000 at which the page is cut.
  DocSpec blank;
  blank.blank = true;
  PackageSpec spec{{blank}};
  std::string units;
  for (int k = 1; k <= 10; ++k) {
    std::string content;
    // Unit 10 gets no children, which ends the chain. The IDs 1000 + 4k + j run from 1004 to 1039
    // without a repeat.
    for (int j = 0; j < (k == 10 ? 0 : 4); ++j)
      content += fmt::format("<ofd:CompositeObject ID=\"{}\" Boundary=\"{} 0 10 10\" ResourceID=\"{}\"/>",
                             1000 + k * 4 + j, j, k + 1);
    if (k == 10)
      content = "<ofd:PathObject ID=\"999\" Boundary=\"0 0 1 1\" Fill=\"true\"><ofd:AbbreviatedData>"
                "M 0 0 L 1 0 L 1 1 C</ofd:AbbreviatedData></ofd:PathObject>";
    // The unit's ID is k itself, which is what the ResourceID k + 1 in the unit before it refers
    // to.
    units += fmt::format("<ofd:CompositeGraphicUnit ID=\"{}\" Width=\"10\" Height=\"10\"><ofd:Content>{}"
                         "</ofd:Content></ofd:CompositeGraphicUnit>",
                         k, content);
  }
  spec.extra_parts = {
      {"Doc_0/DocumentRes.xml",
       fmt::format("<ofd:Res {} BaseLoc=\"Res\"><ofd:CompositeGraphicUnits>{}</ofd:CompositeGraphicUnits></ofd:Res>",
                   testing::kOfdNs, units)},
      {"Doc_0/Pages/Page_0/Content.xml",
       fmt::format("<ofd:Page {}><ofd:Content><ofd:Layer ID=\"2\"><ofd:CompositeObject ID=\"3\" "
                   "Boundary=\"10 10 100 100\" ResourceID=\"1\"/></ofd:Layer></ofd:Content></ofd:Page>",
                   testing::kOfdNs)}};
  auto converted = convert_ofd_to_pdf(package_file(spec), {});
  ASSERT_TRUE(converted.has_value()) << display_convert_error(converted.error());
  // Comparing the whole list also proves that the warning is given once, not for each composite
  // skipped.
  EXPECT_EQ(converted->warnings,
            std::vector<std::string>{"第 1 页的组合对象绘制超过 100000 个，其余组合内容已跳过"});
  // A bound of 4 MiB: the cut must limit what is written, not merely be reported.
  EXPECT_LT(converted->pdf.size(), std::size_t{4} << 20);
}

// A signed document's seal is drawn into the PDF wherever the signature
// list lies: in Signs beside its signatures, or beside Document.xml naming
// them by Signs/Sign_0/Signature.xml. The seal (a red frame round a
// knocked-out middle, 20 x 10 mm from (10, 10)) is looked at through
// pdftoppm.
TEST(Ofd2PdfDocument, SealsAreDrawnWhereverTheSignatureListLies) {
  if (!testsupport::program_on_path("pdftoppm")) GTEST_SKIP() << "poppler-utils is not installed";
  testsupport::ScratchDir scratch;
  for (const render_fixtures::SealListLayout& layout : render_fixtures::kSealListLayouts) {
    // Failures in the loop name the layout they belong to, as the checks are the same for each.
    SCOPED_TRACE(layout.what);
    PartMap parts;
    for (const auto& [path, bytes] : render_fixtures::one_seal_parts(layout)) put_part(parts, path, bytes);
    auto ofd = write_zip_parts(parts);
    ASSERT_TRUE(ofd.has_value());
    auto converted = convert_ofd_to_pdf(*ofd, {});
    ASSERT_TRUE(converted.has_value()) << display_convert_error(converted.error());
    EXPECT_EQ(converted->images, 1u) << "the seal's picture";
    // Page 1 at 4 pixels per millimetre; the factor 4 in `grey` must match this scale.
    const auto page = testsupport::pdftoppm_page(scratch.write("seal.pdf", converted->pdf), 1, 4);
    ASSERT_TRUE(page.has_value());
    // Picks one pixel from rows stored one after another: (10.5, 15) mm is column 42 of row 60.
    auto grey = [&](double x_mm, double y_mm) {
      return page->v[static_cast<std::size_t>(y_mm * 4) * page->w + static_cast<std::size_t>(x_mm * 4)];
    };
    // The seal's red is grey 81 or so.
    EXPECT_LT(grey(20, 11), 140) << "the frame's top edge";
    EXPECT_GT(grey(20, 11), 30) << "the frame's top edge is red, not black";
    EXPECT_LT(grey(10.5, 15), 140) << "the frame's left edge";
    // The stamp spans 10 to 30 mm across and 10 to 20 mm down, so this is its centre. A middle
    // painted opaque, in white or red, would be lighter than the limit.
    EXPECT_LT(grey(20, 15), 30) << "the knocked-out middle shows the page's black square";
    EXPECT_GT(grey(5, 5), 240) << "outside the stamp";
  }
}

}  // namespace
}  // namespace ofd::ofd2pdf::convert_test
