// What the driver carries over besides the pages: the document
// information with its DocID, the outline (named and explicit
// destinations, untitled items, cycles, depth), the embedded files as
// attachments with safe names, and the parts of queued link annotations.
#include <gtest/gtest.h>

#include "convert/pdf2ofd/document/annotations/link_annotations.h"
#include "convert/pdf2ofd/document/attachments.h"
#include "convert/pdf2ofd/document/document_info.h"
#include "convert/pdf2ofd/tests/pdf2ofd_fixtures.h"
#include "core/model/annotation.h"
#include "core/xml/xml_reader.h"

namespace ofd::pdf2ofd::document_parts_test {
namespace {

using pdf2ofd_fixtures::build_pdf;
using pdf2ofd_fixtures::convert_with;
using pdf2ofd_fixtures::Obj;
using pdf2ofd_fixtures::read_back;

// Two pages (3 and 5), document information, an outline, named
// destinations and four embedded files.
std::vector<std::uint8_t> rich_document(const std::string& trailer_extra = "/ID [(abc)]") {
  // The outline is built to be awkward: 31 has no title but two children, 35 points at a missing
  // object, and 36 leads back to 32. Name p2 stands for page object 5. Of the five file entries,
  // 45 has no embedded stream, and 43 offers its stream under /UF instead of /F.
  const std::vector<Obj> objects{
      {1, "<< /Type /Catalog /Pages 2 0 R /Outlines 30 0 R "
          "/Names << /Dests 40 0 R /EmbeddedFiles 41 0 R >> >>"},
      {2, "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 /MediaBox [0 0 100 100] >>"},
      {3, "<< /Type /Page /Parent 2 0 R >>"},
      {5, "<< /Type /Page /Parent 2 0 R >>"},
      {20, "<< /Title <FEFF4E2D6587> /Author (Ann) /Subject () /Keywords <FEFF753200200020FF1B0020004F00460044002C0020> "
           "/CreationDate (D:20240305070809+08'00') /ModDate (D:19991231235958Z) /Trapped /True >>"},
      {30, "<< /Type /Outlines /First 31 0 R /Last 34 0 R /Count 5 >>"},
      {31, "<< /Title () /First 32 0 R /Last 33 0 R /Next 34 0 R >>"},
      {32, "<< /Title (By action) /A << /S /GoTo /D (p2) >> /Next 33 0 R >>"},
      {33, "<< /Title (By name) /Dest (p2) >>"},
      {34, "<< /Title (Explicit) /Dest [5 0 R /Fit] /Next 35 0 R >>"},
      {35, "<< /Title (Nowhere) /Dest [99 0 R /Fit] /Next 36 0 R >>"},
      {36, "<< /Title (Loop) /Next 32 0 R >>"},
      {40, "<< /Names [(p2) [5 0 R /XYZ 0 0 0]] >>"},
      {41, "<< /Names [(a/b:c\\\\d.PDF) 42 0 R (README) 43 0 R (..) 44 0 R (no stream) 45 0 R "
           "(ctl\\001name.TXT) 46 0 R] >>"},
      {42, "<< /Type /Filespec /EF << /F 50 0 R >> >>"},
      {43, "<< /Type /Filespec /EF << /UF 51 0 R >> >>"},
      {44, "<< /Type /Filespec /EF << /F 52 0 R >> >>"},
      {45, "<< /Type /Filespec /F (elsewhere.pdf) >>"},
      {46, "<< /Type /Filespec /EF << /F 53 0 R >> >>"},
      {50, "/Type /EmbeddedFile", "hello", true},
      {51, "/Type /EmbeddedFile", "readme"},
      {52, "/Type /EmbeddedFile", "dots"},
      {53, "/Type /EmbeddedFile", "ctl"},
  };
  // The trailer text names /Root itself; trailer_extra lets a test leave out the /ID from which
  // the DocID is made.
  return build_pdf(objects, "/Root 1 0 R /Info 20 0 R " + trailer_extra);
}

// Outlines and attachments are both off by default, so the tests that look at them have to ask.
Pdf2OfdOptions everything() {
  Pdf2OfdOptions options;
  options.include_outlines = true;
  options.include_attachments = true;
  return options;
}

TEST(DocumentParts, DocumentInformationAndDocId) {
  // The information dictionary mixes UTF-16 strings, marked by FEFF, with plain ones, so both ways
  // of decoding text are covered.
  auto converted = convert_with(rich_document(), everything());
  ASSERT_TRUE(converted.output.has_value());
  const OfdPackage package = read_back(*converted.output);
  ASSERT_TRUE(package.bodies.at(0).doc_info.has_value());
  const DocInfo& info = *package.bodies[0].doc_info;
  // The DocID is computed from the file's /ID, here the three bytes abc, so converting the same
  // file again gives the same value.
  EXPECT_EQ(info.doc_id, "c03bc3a0-0426-430f-30f2-c3a0042630f2");
  EXPECT_EQ(info.title, "中文");
  EXPECT_EQ(info.author, "Ann");
  EXPECT_EQ(info.subject, "");
  // The source text is 甲, two blanks, a full-width semicolon, a blank, OFD, a comma and a blank.
  // Both marks separate, the blanks are trimmed, and nothing is left after the comma.
  EXPECT_EQ(info.keyword_list, (std::vector<std::string>{"甲", "OFD"})) << "split, trimmed, the empty one dropped";
  // The single string is joined again from the cleaned list with "; ", not copied from the source.
  EXPECT_EQ(info.keywords, "甲; OFD");
  // The local time stays as written: 07:08:09 at +08'00' is not moved to UTC.
  EXPECT_EQ(info.creation_date, "2024-03-05T07:08:09") << "the time zone is dropped";
  EXPECT_EQ(info.mod_date, "1999-12-31T23:59:58");
  // The /Trapped entry of the source is not carried over as custom data.
  EXPECT_TRUE(info.custom_datas.empty());
}

// A file without an /ID gets the same DocID as an empty input, so such files share one value. The
// conversion uses default options, which shows that the document information does not depend on
// them.
TEST(DocumentParts, DocIdOfNoIdIsTheHashOfNothing) {
  EXPECT_EQ(doc_id_of({}), "d1fba762-150c-4532-532c-a762150c532c");
  auto converted = convert_with(rich_document(""), {});
  ASSERT_TRUE(converted.output.has_value());
  EXPECT_EQ(read_back(*converted.output).bodies.at(0).doc_info->doc_id,
            "d1fba762-150c-4532-532c-a762150c532c");
}

TEST(DocumentParts, OutlineTargetsTheConvertedPages) {
  auto converted = convert_with(rich_document(), everything());
  ASSERT_TRUE(converted.output.has_value());
  const OfdPackage package = read_back(*converted.output);
  const auto& outlines = package.documents[0].root.outlines;
  ASSERT_TRUE(outlines.has_value());
  // Page 1 is 1001 (layer 1002), page 2 is 1003. The untitled item's two
  // children stand in its place; the loop back to the first child ends the
  // chain after "Loop".
  std::vector<std::pair<std::string, std::string>> got;
  // Only the top level is gathered, so the children of the untitled item are seen here only if
  // they were lifted into its place.
  for (const OutlineElem& e : *outlines) got.emplace_back(e.title, e.dest);
  // The first two items reach page 2 through the name p2, one by an action and one by /Dest.
  // "Nowhere" names a missing object and "Loop" has no destination, and both fall back to the
  // first converted page.
  EXPECT_EQ(got, (std::vector<std::pair<std::string, std::string>>{{"By action", "#1003"},
                                                                   {"By name", "#1003"},
                                                                   {"Explicit", "#1003"},
                                                                   {"Nowhere", "#1001"},
                                                                   {"Loop", "#1001"}}));

  Pdf2OfdOptions first_only = everything();
  // Only page 1 is converted now, while the first item still points at page 2, which has no id in
  // this package.
  first_only.page_ranges = convert::PageRanges{{1, 1}};
  auto partial = convert_with(rich_document(), first_only);
  ASSERT_TRUE(partial.output.has_value());
  const OfdPackage partial_package = read_back(*partial.output);
  const auto& targets = partial_package.documents[0].root.outlines;
  ASSERT_TRUE(targets.has_value());
  EXPECT_EQ(targets->at(0).dest, "#1001") << "a page that was not converted leads to the first";
}

// The chain is 300 levels long, so the test shows a cut only while kMaxOutlineDepth is below that.
TEST(DocumentParts, AnOutlineNestedTooDeepIsCut) {
  // Items 31 .. 330, each the only child of the one before.
  std::vector<Obj> objects{{1, "<< /Type /Catalog /Pages 2 0 R /Outlines 30 0 R >>"},
                           {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 9 9] >>"},
                           {3, "<< /Type /Page /Parent 2 0 R >>"},
                           {30, "<< /First 31 0 R >>"}};
  // The last item names object 331 as its child, which does not exist; the cut has to come before
  // the walk gets there.
  for (std::uint64_t id = 31; id <= 330; ++id)
    objects.push_back({id, fmt::format("<< /Title (L{}) /First {} 0 R /Dest [3 0 R /Fit] >>", id, id + 1)});
  auto converted = convert_with(build_pdf(objects), everything());
  ASSERT_TRUE(converted.output.has_value());
  const OfdPackage package = read_back(*converted.output);
  const auto& outlines = package.documents[0].root.outlines;
  ASSERT_TRUE(outlines.has_value());
  std::size_t depth = 0;
  // Goes down through the first child at each level and counts the levels until one is empty.
  for (const std::vector<OutlineElem>* level = &*outlines; !level->empty(); level = &level->front().children)
    ++depth;
  EXPECT_EQ(depth, kMaxOutlineDepth);
  // A package cut at the limit must still pass the outside tools.
  EXPECT_EQ(pdf2ofd_fixtures::outside_check(converted.output->ofd), "");
}

TEST(DocumentParts, AttachmentsWithSafeNamesAndTheirOwnIds) {
  auto converted = convert_with(rich_document(), everything());
  ASSERT_TRUE(converted.output.has_value());
  const OfdPackage package = read_back(*converted.output);
  const auto& attachments = package.documents[0].attachments;
  ASSERT_TRUE(attachments.has_value());
  // What one attachment should look like. In the first name the slash, the colon and the backslash
  // each become an underscore; in the last, the PDF escape \001 is a control byte and does too.
  // The format is the extension in lower case, or bin when there is none.
  struct Expected {
    std::uint64_t id;
    const char* name;
    const char* format;
    const char* bytes;
  };
  // Pages and layers took 1001 to 1004; the file without a stream takes
  // no id.
  const Expected expected[] = {{1005, "a_b_c_d.PDF", "pdf", "hello"},
                               {1006, "README", "bin", "readme"},
                               {1007, "attachment", "bin", "dots"},
                               {1008, "ctl_name.TXT", "txt", "ctl"}};
  // Equal sizes are asserted first, because the loop indexes expected by the position in
  // attachments.
  ASSERT_EQ(attachments->size(), std::size(expected));
  for (std::size_t i = 0; i < attachments->size(); ++i) {
    const Attachment& a = (*attachments)[i];
    const Expected& e = expected[i];
    SCOPED_TRACE(e.name);
    EXPECT_EQ(a.id, e.id);
    EXPECT_EQ(a.name, e.name);
    EXPECT_EQ(a.format, e.format);
    // The location is relative to the Attachs folder, while the part name below is the full path.
    // The id in the folder name keeps files with equal names apart.
    EXPECT_EQ(a.file_loc, fmt::format("Attach_{}/{}", e.id, e.name));
    EXPECT_FALSE(a.is_embedded.has_value()) << "no attribute outside the standard";
    const PartBuffer part = find_part(package.parts, fmt::format("Doc_0/Attachs/Attach_{}/{}", e.id, e.name));
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(std::string(part->begin(), part->end()), e.bytes);
  }
  // Attachments draw from the same counter as pages and layers, so the last of them sets the
  // maximum.
  EXPECT_EQ(package.documents[0].root.common_data->max_unit_id, 1008u);
  EXPECT_EQ(pdf2ofd_fixtures::outside_check(converted.output->ofd), "");

  // The same document under default options, to show that its outline and files alone do not bring
  // these parts in.
  auto without = convert_with(rich_document(), {});
  ASSERT_TRUE(without.output.has_value());
  const OfdPackage plain = read_back(*without.output);
  EXPECT_FALSE(plain.documents[0].attachments.has_value()) << "attachments only when asked for";
  EXPECT_FALSE(plain.documents[0].root.outlines.has_value()) << "outlines only when asked for";
}

// Separators, colons and control bytes are replaced one for one, while dots and non-ASCII letters
// stay. Once the slashes are gone, ../../etc/passwd is a single file name. Names that are empty,
// or only one or two dots, become "attachment". The row with a NUL gives its length, as the
// literal would otherwise end there.
TEST(DocumentParts, SafeAttachmentNames) {
  const struct {
    std::string name;
    const char* safe;
    const char* format;
  } rows[] = {
      {"", "attachment", "bin"},
      {".", "attachment", "bin"},
      {"..", "attachment", "bin"},
      {"../../etc/passwd", ".._.._etc_passwd", "_etc_passwd"},
      {"C:\\x.Doc", "C__x.Doc", "doc"},
      {std::string("a\0b", 3), "a_b", "bin"},
      {"tab\there\x7f", "tab_here_", "bin"},
      {"name.", "name.", ""},
      {"报告.PDF", "报告.PDF", "pdf"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(safe_attachment_name(row.name), row.safe) << row.name;
    // The format is taken from the safe name, as what follows its last dot. So "name." has an
    // empty format, whereas a name without a dot has bin.
    EXPECT_EQ(attachment_format(row.safe), row.format) << row.name;
  }
}

// The objects of the one group of an annotation part, read back.
std::vector<PageObject> part_objects(const SharedBytes& bytes) {
  // A function that returns a value cannot use ASSERT, so failures are recorded with EXPECT and an
  // empty list is returned. An empty result can thus also mean that the part has no group.
  auto root = parse_xml_dom(*bytes);
  EXPECT_TRUE(root.has_value());
  if (!root) return {};
  auto groups = collect_annot_appearance(*root);
  EXPECT_TRUE(groups.has_value());
  if (!groups || groups->empty()) return {};
  return groups->front();
}

TEST(DocumentParts, LinkAnnotationsBecomeParts) {
  ResourceRegistry registry;
  // Starting at 1500 makes the ids of the links 1501 to 1505, easy to tell from the page id.
  registry.max_unit_id = 1500;
  // A link finds its page in two steps: page_numbers turns object 5 0 into page number 2, and
  // page_ids turns that into id 1003. Object 99 is in neither map.
  registry.page_ids = {{2, 1003}};
  const PageNumbers page_numbers{{pdf::PlainRef{5, 0}, 2}};
  const StBox rect{10, 20, 30, 40};
  const LinkAnnotation::Border black{color::Gray{0}, 1};
  // The five entries combine target and border: a page with a border, a URI without one, an
  // unknown page without and with one, and no target but a border. Borders are given in points,
  // the rectangle in millimetres.
  registry.link_annotations = {
      {"Annot_1/Annot.xml", LinkTarget{LinkTarget::Page{{5, 0}}},
       LinkAnnotation::Border{color::Rgb{255, 0, 0}, 72}, rect},
      {"Annot_2/Annot.xml", LinkTarget{LinkTarget::Uri{"https://example.com/"}}, std::nullopt,
       rect},
      {"Annot_3/Annot.xml", LinkTarget{LinkTarget::Page{{99, 0}}}, std::nullopt, rect},
      {"Annot_4/Annot.xml", LinkTarget{LinkTarget::Page{{99, 0}}}, black, rect},
      {"Annot_5/Annot.xml", std::nullopt, black, rect},
  };
  // Writes one part for each queued link, in queue order, and empties the queue.
  write_link_annotations(registry, page_numbers);
  EXPECT_TRUE(registry.link_annotations.empty());
  ASSERT_EQ(registry.annotation_files.size(), 5u);
  EXPECT_EQ(registry.annotation_files[0].first, "Doc_0/Annots/Annot_1/Annot.xml");
  EXPECT_EQ(registry.max_unit_id, 1505u) << "every link takes an id, one without target too";

  const std::vector<PageObject> page_link = part_objects(registry.annotation_files[0].second);
  ASSERT_EQ(page_link.size(), 1u);
  const auto* path = std::get_if<PathObject>(&page_link[0].variant());
  ASSERT_NE(path, nullptr);
  EXPECT_EQ(path->props.id, 1501u);
  // The border on the rectangle's edges reaches half its width past them
  // (its mitred corners as far each way): the Boundary holds it.
  const StBox grown{rect.x - 12.7, rect.y - 12.7, rect.w + 25.4, rect.h + 25.4};
  // 72 points are 25.4 mm, half of which is 12.7, so the rectangle 10, 20, 30, 40 grows to -2.7,
  // 7.3, 55.4, 65.4.
  ASSERT_TRUE(path->props.boundary);
  for (auto [got, want] : {std::pair{path->props.boundary->x, grown.x}, {path->props.boundary->y, grown.y},
                           {path->props.boundary->w, grown.w}, {path->props.boundary->h, grown.h}})
    EXPECT_NEAR(got, want, 1e-9);
  EXPECT_EQ(path->fill, false);
  EXPECT_EQ(path->stroke, true);
  EXPECT_NEAR(*path->props.line_width, 25.4, 1e-9) << "72 points are an inch";
  ASSERT_EQ(path->props.actions.size(), 1u);
  const auto* go = std::get_if<action::Goto>(&path->props.actions[0].action);
  ASSERT_NE(go, nullptr);
  // The destination is the id of the converted page, not the PDF's object number 5.
  EXPECT_EQ(go->dest, "#1003");

  const std::vector<PageObject> uri_link = part_objects(registry.annotation_files[1].second);
  // A link without a border still needs its path object, because the action hangs on it.
  ASSERT_EQ(uri_link.size(), 1u);
  const PathObject& uri_path = std::get<PathObject>(uri_link[0].variant());
  const auto& uri_props = uri_path.props;
  EXPECT_FALSE(uri_props.line_width.has_value()) << "no border: invisible";
  EXPECT_EQ(uri_path.stroke, false) << "no border: invisible (a reader strokes a path by default)";
  EXPECT_EQ(uri_path.fill, false);
  EXPECT_EQ(std::get<action::Uri>(uri_props.actions.at(0).action).uri, "https://example.com/");
  EXPECT_EQ(uri_props.boundary, rect) << "nothing stroked: the rectangle";

  // With neither a border to draw nor a page to go to, nothing is left to write, though the part
  // itself is still made.
  EXPECT_TRUE(part_objects(registry.annotation_files[2].second).empty())
      << "a page that was not converted gives a part without objects";
  // A border shows without a target (a page not converted, or none at
  // all), with no action.
  for (std::size_t i : {3u, 4u}) {
    const std::vector<PageObject> bordered = part_objects(registry.annotation_files[i].second);
    ASSERT_EQ(bordered.size(), 1u) << i;
    const PathObject& p = std::get<PathObject>(bordered[0].variant());
    EXPECT_EQ(p.stroke, true) << i;
    EXPECT_TRUE(p.props.actions.empty()) << i;
  }
}

}  // namespace
}  // namespace ofd::pdf2ofd::document_parts_test
