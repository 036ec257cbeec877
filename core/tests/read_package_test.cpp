// read_package over packages built here: where documents are found, which
// faults end the read with which message, which are tolerated, and the two
// constructors new_package and first_document_mut.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "core/document/package_reader.h"
#include "core/limits.h"
#include "core/package/zip_package.h"

namespace ofd::read_package_test {
namespace {

using PartList = std::vector<std::pair<std::string, std::string>>;

// Packs path and text pairs into an archive in memory through put_part and write_zip_parts. The
// check is EXPECT and not ASSERT because ASSERT returns without a value and this helper must
// return one. If writing fails, the test is marked failed and goes on with an empty vector, which
// read_package refuses as a Zip error.
std::vector<std::uint8_t> zip_of(const PartList& list) {
  PartMap parts;
  for (const auto& [path, text] : list) {
    put_part(parts, path, std::vector<std::uint8_t>(text.begin(), text.end()));
  }
  auto bytes = write_zip_parts(parts);
  EXPECT_TRUE(bytes.has_value());
  return bytes ? *bytes : std::vector<std::uint8_t>{};
}

// The archive bytes are a temporary that is gone when this returns, so every test that goes
// through here uses the package after its input has been freed. Tests that read the same bytes
// more than once call zip_of themselves and keep the vector.
OfdResult<OfdPackage> read_parts(const PartList& list) {
  return read_package(zip_of(list));
}

// OFD.xml with one DocBody per DocRoot text (nullptr: a DocBody without one).
std::string ofd_xml(std::vector<const char*> doc_roots, const std::string& extra_body = "") {
  // Text is joined in without escaping, so callers pass markup that is already valid or
  // deliberately broken. extra_body goes into every DocBody, after its DocRoot, also into one
  // without a DocRoot. For example {"Doc_0", nullptr} gives two DocBody elements, the second
  // holding nothing but extra_body. The Version 1.1 written here is what later tests expect in
  // pkg->version; new_package gives 1.0, so the two can be told apart.
  std::string s = "<ofd:OFD xmlns:ofd=\"http://www.ofdspec.org/2016\" Version=\"1.1\">";
  for (const char* root : doc_roots) {
    s += "<ofd:DocBody>";
    if (root) s += std::string("<ofd:DocRoot>") + root + "</ofd:DocRoot>";
    s += extra_body + "</ofd:DocBody>";
  }
  return s + "</ofd:OFD>";
}

// inner is placed raw after CommonData, as a direct child of the root, and may leave out the ofd
// prefix, since elements are matched by local name. The MaxUnitID of 3 is a marker: the Locate
// tests look for it to prove that this very text was parsed.
std::string document_xml(const std::string& inner = "") {
  return "<ofd:Document xmlns:ofd=\"http://www.ofdspec.org/2016\"><ofd:CommonData>"
         "<ofd:MaxUnitID>3</ofd:MaxUnitID></ofd:CommonData>" +
         inner + "</ofd:Document>";
}

const std::string kPage = "<ofd:Page xmlns:ofd=\"http://www.ofdspec.org/2016\"/>";

// ---- where the document is -------------------------------------------------

struct LocateCase {
  // Becomes the last part of the test's name through the lambda at the end of the instantiation,
  // so it must be unique in the list and hold only letters, digits and underscores, as GoogleTest
  // requires.
  const char* name;
  // The text of DocRoot exactly as OFD.xml gives it, before any resolving.
  const char* doc_root;
  const char* part;  // where Document.xml is stored
  // Expected name of the innermost folder alone, "Doc_0" even for Docs/Doc_0. It is empty when the
  // document lies at the package root.
  const char* folder;
  // Expected path of that folder from the root, with a leading slash and no trailing one. It is
  // empty, not "/", for a document at the root.
  const char* folder_path;
  // Expected resolved path. It keeps the spelling of DocRoot, not that of the stored part, so the
  // two may differ in case or in the kind of separator.
  const char* doc_root_path;
};

class Locate : public ::testing::TestWithParam<LocateCase> {};

// Each case builds a package of two parts, and the three path fields are compared as exact
// strings. The locations inside Document.xml are resolved from doc_root_path, so a change in these
// strings also moves where page, annotation and signature files are looked for.
TEST_P(Locate, FindsDocumentXml) {
  const LocateCase& c = GetParam();
  auto pkg = read_parts({{"OFD.xml", ofd_xml({c.doc_root})}, {c.part, document_xml()}});
  // The operands after << are evaluated only when the assertion fails, so pkg.error() is never
  // called on a result that holds a package. The same pattern is used throughout these tests.
  ASSERT_TRUE(pkg.has_value()) << display_ofd_error(pkg.error());
  ASSERT_EQ(pkg->documents.size(), 1u);
  const OfdDocument& doc = pkg->documents[0];
  EXPECT_EQ(doc.folder, c.folder);
  EXPECT_EQ(doc.folder_path, c.folder_path);
  EXPECT_EQ(doc.doc_root_path, c.doc_root_path);
  ASSERT_TRUE(doc.root.common_data.has_value());
  EXPECT_EQ(doc.root.common_data->max_unit_id, 3u);
}

// A DocRoot that names a part is used as it is; one that names none is taken as a folder and
// Document.xml is added, so Doc_0 and Doc_0/ both end at /Doc_0/Document.xml. Dot steps are folded
// first: ./Doc_0/../Doc_0/Document.xml goes into Doc_0, out again and in again. A blank DocRoot is
// the root folder, which gives /Document.xml. In OtherCase the part is found although its case
// differs, and the fields still say doc_0.
INSTANTIATE_TEST_SUITE_P(
    DocRoots, Locate,
    ::testing::Values(LocateCase{"Plain", "Doc_0/Document.xml", "Doc_0/Document.xml", "Doc_0",
                                 "/Doc_0", "/Doc_0/Document.xml"},
                      LocateCase{"Rooted", "/Doc_0/Document.xml", "Doc_0/Document.xml", "Doc_0",
                                 "/Doc_0", "/Doc_0/Document.xml"},
                      LocateCase{"Folder", "Doc_0", "Doc_0/Document.xml", "Doc_0", "/Doc_0",
                                 "/Doc_0/Document.xml"},
                      LocateCase{"FolderWithSlash", "Doc_0/", "Doc_0/Document.xml", "Doc_0",
                                 "/Doc_0", "/Doc_0/Document.xml"},
                      LocateCase{"DotSteps", "./Doc_0/../Doc_0/Document.xml", "Doc_0/Document.xml",
                                 "Doc_0", "/Doc_0", "/Doc_0/Document.xml"},
                      // a backslash is a separator for the lookup only: the path keeps it,
                      // so there is no folder and locations resolve from the root
                      LocateCase{"Backslash", "Doc_0\\Document.xml", "Doc_0/Document.xml", "", "",
                                 "/Doc_0\\Document.xml"},
                      LocateCase{"AtRoot", "Document.xml", "Document.xml", "", "", "/Document.xml"},
                      LocateCase{"BlankIsTheRoot", "  ", "Document.xml", "", "", "/Document.xml"},
                      LocateCase{"Nested", "Docs/Doc_0/Document.xml", "Docs/Doc_0/Document.xml",
                                 "Doc_0", "/Docs/Doc_0", "/Docs/Doc_0/Document.xml"},
                      LocateCase{"OtherFileName", "Doc_0/Main.xml", "Doc_0/Main.xml", "Doc_0",
                                 "/Doc_0", "/Doc_0/Main.xml"},
                      LocateCase{"OtherCase", "doc_0/document.xml", "Doc_0/Document.xml", "doc_0",
                                 "/doc_0", "/doc_0/document.xml"}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

// Two documents, the first named by its file and the second by its folder, show that bodies and
// documents stay in the order of the DocBody elements and that each document has its own page
// list.
TEST(ReadPackage, HeaderBodiesDocumentsAndParts) {
  auto pkg = read_parts(
      {{"OFD.xml", ofd_xml({"Doc_0/Document.xml", "Doc_1"},
                           "<ofd:DocInfo><ofd:Title>t</ofd:Title></ofd:DocInfo>")},
       {"Doc_0/Document.xml", document_xml("<ofd:Pages><ofd:Page ID='1' BaseLoc='P0.xml'/>"
                                           "<ofd:Page ID='2'/></ofd:Pages>")},
       {"Doc_0/P0.xml", kPage},
       {"Doc_1/Document.xml", document_xml()},
       {"Doc_0/Res/image.png", "not really a png"}});
  ASSERT_TRUE(pkg.has_value()) << display_ofd_error(pkg.error());
  EXPECT_EQ(pkg->version, "1.1");
  EXPECT_EQ(pkg->doc_type, "OFD");
  ASSERT_EQ(pkg->bodies.size(), 2u);
  // The second body is checked because the DocInfo text is written into each DocBody: a reader
  // that kept only the first one's header data would pass a check on bodies[0].
  ASSERT_TRUE(pkg->bodies[1].doc_info.has_value());
  EXPECT_EQ(pkg->bodies[1].doc_info->title, "t");
  ASSERT_EQ(pkg->documents.size(), 2u);
  // The second entry has no BaseLoc and so no page file, yet it counts as a page.
  EXPECT_EQ(pkg->documents[0].root.pages.size(), 2u);
  EXPECT_EQ(pkg->documents[1].root.pages.size(), 0u);
  EXPECT_EQ(pkg->documents[1].doc_root_path, "/Doc_1/Document.xml");
  // All five entries of the archive are kept, OFD.xml and the image included, whether or not
  // something refers to them.
  EXPECT_EQ(pkg->parts.size(), 5u);
  ASSERT_TRUE(find_part(pkg->parts, "Doc_0/Res/image.png"));
  // The text "not really a png" has 16 characters, so the part is held byte for byte, and its
  // content is not checked against its file extension.
  EXPECT_EQ(find_part(pkg->parts, "Doc_0/Res/image.png")->size(), 16u);
}

// The name of the main entry is matched without regard to case. Its root element is not: the
// MainEntryRootCase case below expects <ofd/> to be refused.
TEST(ReadPackage, MainEntryInAnyCase) {
  auto pkg = read_parts({{"ofd.XML", ofd_xml({"Doc_0"})}, {"Doc_0/Document.xml", document_xml()}});
  ASSERT_TRUE(pkg.has_value()) << display_ofd_error(pkg.error());
  EXPECT_EQ(pkg->documents.size(), 1u);
}

// ---- faults that end the read ----------------------------------------------

struct FailCase {
  const char* name;
  // Held by value with its own strings, so a case does not depend on the life of the text it was
  // built from.
  PartList parts;
  OfdErrorKind kind;
  // The bare message of the error, without the prefix for its kind that display_ofd_error adds.
  std::string message;
};

class Fails : public ::testing::TestWithParam<FailCase> {};

// Messages are compared in full, so their wording, the path or element named in them and the
// choice of the first fault reported are all fixed here. A changed text in the reader needs the
// same change in the case list.
TEST_P(Fails, WithTheMessage) {
  const FailCase& c = GetParam();
  auto pkg = read_parts(c.parts);
  ASSERT_FALSE(pkg.has_value());
  EXPECT_EQ(pkg.error().kind, c.kind);
  EXPECT_EQ(pkg.error().message, c.message);
}

// Only names Doc_0/Document.xml. A case that uses it without adding that part is a test of the
// missing document.
const std::string kGoodOfd = ofd_xml({"Doc_0/Document.xml"});

// The cases follow the order of the read: main entry, DocBody, Document.xml, then the files it
// names. An OFD.xml in a subfolder is no main entry, and an OFD without a DocBody gives the same
// error as a DocBody without a DocRoot. In OtherFileMissing neither Doc_0/Main.xml nor a
// Document.xml beneath it exists, and the error names the path tried last. In
// ResolvedAgainstTheRealPath, Doc_0/Annots/A.xml is a decoy with a good root: resolving from the
// wrong folder would let the read succeed and fail the test.
INSTANTIATE_TEST_SUITE_P(
    Skeleton, Fails,
    ::testing::Values(
        FailCase{"NoMainEntry",
                 {{"Sub/OFD.xml", kGoodOfd}, {"Doc_0/Document.xml", document_xml()}},
                 OfdErrorKind::InvalidPackage,
                 "缺少主入口文件 OFD.xml"},
        FailCase{
            "EmptyMainEntry", {{"OFD.xml", ""}}, OfdErrorKind::Xml, "XML 文档为空或缺少根元素"},
        FailCase{"MainEntryRoot",
                 {{"OFD.xml", "<ofd:Package/>"}},
                 OfdErrorKind::InvalidPackage,
                 "主入口根元素应为 <OFD>，实际为 <Package>"},
        FailCase{"MainEntryRootCase",
                 {{"OFD.xml", "<ofd/>"}},
                 OfdErrorKind::InvalidPackage,
                 "主入口根元素应为 <OFD>，实际为 <ofd>"},
        FailCase{"NoDocBody",
                 {{"OFD.xml", "<OFD/>"}},
                 OfdErrorKind::InvalidPackage,
                 "DocBody 缺少 DocRoot"},
        FailCase{"SecondDocBodyWithoutDocRoot",
                 {{"OFD.xml", ofd_xml({"Doc_0", nullptr})}, {"Doc_0/Document.xml", document_xml()}},
                 OfdErrorKind::InvalidPackage,
                 "DocBody 缺少 DocRoot"},
        FailCase{"DocumentMissing",
                 {{"OFD.xml", kGoodOfd}},
                 OfdErrorKind::NotFound,
                 "/Doc_0/Document.xml"},
        FailCase{"FolderWithoutDocument",
                 {{"OFD.xml", ofd_xml({"Doc_0"})}},
                 OfdErrorKind::NotFound,
                 "/Doc_0/Document.xml"},
        FailCase{"OtherFileMissing",
                 {{"OFD.xml", ofd_xml({"Doc_0/Main.xml"})}},
                 OfdErrorKind::NotFound,
                 "/Doc_0/Main.xml/Document.xml"},
        FailCase{"SecondDocumentMissing",
                 {{"OFD.xml", ofd_xml({"Doc_0", "Doc_1"})}, {"Doc_0/Document.xml", document_xml()}},
                 OfdErrorKind::NotFound,
                 "/Doc_1/Document.xml"},
        FailCase{"DocumentRoot",
                 {{"OFD.xml", kGoodOfd}, {"Doc_0/Document.xml", "<ofd:Doc/>"}},
                 OfdErrorKind::InvalidPackage,
                 "文档根元素应为 <Document>，实际为 <Doc>"},
        FailCase{"DocumentNotWellFormed",
                 {{"OFD.xml", kGoodOfd}, {"Doc_0/Document.xml", "<Document><Pages></Document>"}},
                 OfdErrorKind::Xml,
                 "ill-formed document: expected `</Pages>`, but `</Document>` was found"},
        FailCase{
            "EntryFileReader",
            {{"OFD.xml",
              ofd_xml({"Doc_0"}, "<DocInfo><CustomDatas><CustomData/></CustomDatas></DocInfo>")},
             {"Doc_0/Document.xml", document_xml()}},
            OfdErrorKind::Xml,
            "元素 <CustomData> 缺少必填属性 'Name'"},
        FailCase{"DocumentReader",
                 {{"OFD.xml", kGoodOfd},
                  {"Doc_0/Document.xml", document_xml("<VPreferences HideToolbar='1'/>")}},
                 OfdErrorKind::Parse,
                 "元素 <VPreferences> 属性 'HideToolbar' 不是布尔值: '1'"},
        FailCase{"PageEntryBox",
                 {{"OFD.xml", kGoodOfd},
                  {"Doc_0/Document.xml",
                   document_xml("<Pages><Page><Area><PhysicalBox>0 0 1</PhysicalBox></Area>"
                                "</Page></Pages>")}},
                 OfdErrorKind::Parse,
                 "矩形区域应为 4 个数字: '0 0 1'"},
        FailCase{"PageFileRoot",
                 {{"OFD.xml", kGoodOfd},
                  {"Doc_0/Document.xml",
                   document_xml("<Pages><Page BaseLoc='Pages/Page_0/Content.xml'/></Pages>")},
                  {"Doc_0/Pages/Page_0/Content.xml", "<ofd:Content/>"}},
                 OfdErrorKind::InvalidPackage,
                 "/Doc_0/Pages/Page_0/Content.xml 根元素应为 <Page>，实际为 <Content>"},
        FailCase{"AnnotationsRoot",
                 {{"OFD.xml", kGoodOfd},
                  {"Doc_0/Document.xml", document_xml("<Annotations>Annots/A.xml</Annotations>")},
                  {"Doc_0/Annots/A.xml", "<ofd:PageAnnot/>"}},
                 OfdErrorKind::InvalidPackage,
                 "/Doc_0/Annots/A.xml 根元素应为 <Annotations>，实际为 <PageAnnot>"},
        FailCase{"AttachmentsRoot",
                 {{"OFD.xml", kGoodOfd},
                  {"Doc_0/Document.xml", document_xml("<Attachments>Att.xml</Attachments>")},
                  {"Doc_0/Att.xml", "<Attachment/>"}},
                 OfdErrorKind::InvalidPackage,
                 "/Doc_0/Att.xml 根元素应为 <Attachments>，实际为 <Attachment>"},
        FailCase{"CustomTagsRoot",
                 {{"OFD.xml", kGoodOfd},
                  {"Doc_0/Document.xml", document_xml("<CustomTags>/Tags.xml</CustomTags>")},
                  {"Tags.xml", "<customtags/>"}},
                 OfdErrorKind::InvalidPackage,
                 "/Tags.xml 根元素应为 <CustomTags>，实际为 <customtags>"},
        // a DocBody's Signatures location is written in OFD.xml, so it
        // resolves from the package root
        FailCase{"DocBodySignaturesRoot",
                 {{"OFD.xml", ofd_xml({"Doc_0"}, "<Signatures>Signs/S.xml</Signatures>")},
                  {"Doc_0/Document.xml", document_xml()},
                  {"Signs/S.xml", "<Signature/>"}},
                 OfdErrorKind::InvalidPackage,
                 "/Signs/S.xml 根元素应为 <Signatures>，实际为 <Signature>"},
        // a Signs location is written in Document.xml, so it resolves
        // against it
        FailCase{"SignsRoot",
                 {{"OFD.xml", kGoodOfd},
                  {"Doc_0/Document.xml", document_xml("<Signs>Signs/S.xml</Signs>")},
                  {"Doc_0/Signs/S.xml", "<Signature/>"}},
                 OfdErrorKind::InvalidPackage,
                 "/Doc_0/Signs/S.xml 根元素应为 <Signatures>，实际为 <Signature>"},
        // locations resolve against the Document.xml that was read, here
        // one in a nested folder with another file name
        FailCase{"ResolvedAgainstTheRealPath",
                 {{"OFD.xml", ofd_xml({"Docs/Doc_0/Main.xml"})},
                  {"Docs/Doc_0/Main.xml", document_xml("<Annotations>Annots/A.xml</Annotations>")},
                  {"Docs/Doc_0/Annots/A.xml", "<Other/>"},
                  {"Doc_0/Annots/A.xml", "<Annotations/>"}},
                 OfdErrorKind::InvalidPackage,
                 "/Docs/Doc_0/Annots/A.xml 根元素应为 <Annotations>，实际为 <Other>"}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

TEST(ReadPackage, ArchiveFaults) {
  // Starts with the signature of a local file header, so a check of the first four bytes alone
  // would accept it, but no directory follows.
  const std::vector<std::uint8_t> not_zip{'P', 'K', 3, 4, 'x'};
  auto pkg = read_package(not_zip);
  ASSERT_FALSE(pkg.has_value());
  EXPECT_EQ(pkg.error().kind, OfdErrorKind::Zip);

  // An empty span may hold a null data pointer; it must come back as an error like other bytes
  // that are no archive.
  auto empty = read_package(std::span<const std::uint8_t>());
  ASSERT_FALSE(empty.has_value());
  EXPECT_EQ(empty.error().kind, OfdErrorKind::Zip);

  // the recorded CRC-32 of the entry no longer matches its content
  std::vector<std::uint8_t> bytes = zip_of({{"OFD.xml", kGoodOfd}});
  // Shows that the loop found a record to alter. Without this flag, an unchanged archive would
  // fail the test further down with a misleading result.
  bool damaged_crc = false;
  // The CRC field takes bytes 16 to 19 of a central directory record, so a match is only tried
  // where 20 bytes are left, which also keeps i + 16 inside the vector.
  for (std::size_t i = 0; i + 20 <= bytes.size(); ++i) {
    // "PK" followed by 1 and 2 is the signature of a central directory record; local file headers
    // have 3 and 4 instead.
    if (bytes[i] == 'P' && bytes[i + 1] == 'K' && bytes[i + 2] == 1 && bytes[i + 3] == 2) {
      bytes[i + 16] ^= 0xFF;  // CRC-32 field of the central directory record
      damaged_crc = true;
      break;
    }
  }
  ASSERT_TRUE(damaged_crc);
  auto damaged = read_package(bytes);
  ASSERT_FALSE(damaged.has_value());
  // Io and not Zip: the structure of the archive is intact, and the fault shows only when the
  // entry's content is checked against its checksum.
  EXPECT_EQ(damaged.error().kind, OfdErrorKind::Io);
}

// A NotFound error carries the path alone as its message, as the Fails cases show, and the
// readable sentence is put together by display_ofd_error.
TEST(ReadPackage, NotFoundDisplaysThePath) {
  auto pkg = read_parts({{"OFD.xml", kGoodOfd}});
  ASSERT_FALSE(pkg.has_value());
  EXPECT_EQ(display_ofd_error(pkg.error()), "文件不存在: /Doc_0/Document.xml");
}

// The text holds one of each kind of markup: attributes, an entity reference, CDATA, a comment, an
// empty element and nested ends, so that the cuts fall inside all of them.
TEST(ReadPackage, EveryTruncatedDocumentXmlIsAnXmlError) {
  const std::string full = document_xml(
      "<ofd:Pages><ofd:Page ID=\"1\" BaseLoc=\"P.xml\"><ofd:Area><ofd:PhysicalBox>0 0 1 1"
      "</ofd:PhysicalBox></ofd:Area></ofd:Page></ofd:Pages><ofd:Outlines><ofd:OutlineElem "
      "Title=\"&amp;t\"><![CDATA[x]]></ofd:OutlineElem></ofd:Outlines><!-- c -->"
      "<ofd:VPreferences HideToolbar=\"true\"/><ofd:Signs>S.xml</ofd:Signs>");
  // The whole text must read first, or the failures below could have another cause than the cut.
  // P.xml and S.xml are not in the package, which is tolerated.
  ASSERT_TRUE(read_parts({{"OFD.xml", kGoodOfd}, {"Doc_0/Document.xml", full}}).has_value());
  // Starts at 0, the empty document, and ends one short of the full size, where just the last ">"
  // is lacking.
  for (std::size_t n = 0; n < full.size(); ++n) {
    auto pkg = read_parts({{"OFD.xml", kGoodOfd}, {"Doc_0/Document.xml", full.substr(0, n)}});
    ASSERT_FALSE(pkg.has_value()) << n;
    // The kind must be Xml for each cut. A cut inside the box leaves "0 0 1", which the element
    // reader would refuse as a Parse error for having three numbers; the expected kind shows that
    // the document must be well-formed before its values are judged.
    EXPECT_EQ(pkg.error().kind, OfdErrorKind::Xml) << n << ": " << pkg.error().message;
  }
}

// ---- tolerated leaves ------------------------------------------------------

TEST(ReadPackage, MissingOrBrokenLeavesAreTolerated) {
  // Each list must keep Document.xml in second place, since the failure text below prints parts[1]
  // to tell the cases apart. A leaf that is missing or not well-formed is passed over, while one
  // that parses but has the wrong root ends the read, as the Fails cases show.
  const PartList cases[] = {
      // page files: missing, not well-formed
      {{"OFD.xml", kGoodOfd},
       {"Doc_0/Document.xml",
        document_xml("<Pages><Page ID='1' BaseLoc='Pages/Page_0/Content.xml'/>"
                     "<Page ID='2' BaseLoc='Pages/Page_1/Content.xml'/></Pages>")},
       {"Doc_0/Pages/Page_1/Content.xml", "<Page><Layer></Page>"}},
      // annotation, attachment, custom-tag lists: missing or not well-formed
      {{"OFD.xml", kGoodOfd},
       {"Doc_0/Document.xml", document_xml("<Annotations>Annots/Annotations.xml</Annotations>"
                                           "<Attachments>Attachs/Attachments.xml</Attachments>"
                                           "<CustomTags>Tags/CustomTags.xml</CustomTags>")},
       {"Doc_0/Attachs/Attachments.xml", "<Attachments"}},
      // signature lists: missing, and a DocBody location winning over a
      // Signs location whose part has the wrong root
      {{"OFD.xml", ofd_xml({"Doc_0"}, "<Signatures>Doc_0/Signs/Signatures.xml</Signatures>")},
       {"Doc_0/Document.xml", document_xml("<Signs>Bad.xml</Signs>")},
       {"Doc_0/Bad.xml", "<NotSignatures/>"}},
      // parts that are not named anywhere are not looked at
      {{"OFD.xml", kGoodOfd},
       {"Doc_0/Document.xml", document_xml()},
       {"Doc_0/Annots/Annotations.xml", "<Wrong/>"},
       {"Doc_0/Pages/Page_0/Content.xml", "<Content/>"}},
  };
  for (const auto& parts : cases) {
    auto pkg = read_parts(parts);
    EXPECT_TRUE(pkg.has_value()) << display_ofd_error(pkg.error()) << " for " << parts[1].second;
  }
}

// The first entry has a page file and the second has none. The first takes its ID from the file, 9
// instead of 1, but keeps the BaseLoc that only the entry knows.
TEST(ReadPackage, PageEntriesCombinedWithTheirPageFiles) {
  auto pkg = read_parts({{"OFD.xml", kGoodOfd},
                         {"Doc_0/Document.xml",
                          document_xml("<Pages><Page ID='1' BaseLoc='Pages/Page_0/Content.xml'/>"
                                       "<Page ID='7' PageRes='R.xml'/></Pages>")},
                         {"Doc_0/Pages/Page_0/Content.xml", "<ofd:Page ID='9'/>"}});
  ASSERT_TRUE(pkg.has_value()) << display_ofd_error(pkg.error());
  const auto& pages = pkg->documents[0].root.pages;
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[0].id, 9u);  // the page file's own ID wins over the entry's
  EXPECT_EQ(pages[0].base_loc, "Pages/Page_0/Content.xml");
  // The PageRes attribute of the entry becomes the one resource record of its page. R.xml is not
  // in the package, and the location is recorded all the same.
  ASSERT_EQ(pages[1].page_res.size(), 1u);
  EXPECT_EQ(pages[1].page_res[0].loc, "R.xml");
}

// A package of a few kilobytes of archive may list a million pages that
// all name one page file; the count of all its documents is bounded
// (kMaxPackagePages), and the read refuses it before any entry is read.
TEST(ReadPackage, PageCountIsBoundedOverAllDocuments) {
  // All entries name P.xml, which resolves against the folder of the Document.xml listing it, so
  // the case with two documents needs a P.xml in each folder.
  auto pages = [](std::size_t n) {
    std::string list = "<Pages>";
    for (std::size_t i = 0; i < n; ++i) list += "<Page ID='" + std::to_string(i + 10) + "' BaseLoc='P.xml'/>";
    return document_xml(list + "</Pages>");
  };
  // Must stay short: at the bound this file is parsed for 100000 entries, and its 75 bytes times
  // 99999 repeats come to about 7 MiB. A much longer text would run into the separate bound on
  // repeated page bytes and spoil the first case.
  const std::string page_file = "<ofd:Page xmlns:ofd=\"http://www.ofdspec.org/2016\"><ofd:Content/></ofd:Page>";
  // Half of the bound is 50000, so two documents of half + 1 pages hold 50001 each, well under it,
  // and 100002 together. That sum is the number in the expected message.
  const std::size_t half = kMaxPackagePages / 2;
  struct Case {
    const char* what;
    PartList parts;
    const char* error;  // null: read, with every page
  };
  const Case cases[] = {
      {"at the bound: read as ever",
       {{"OFD.xml", kGoodOfd}, {"Doc_0/Document.xml", pages(kMaxPackagePages)}, {"Doc_0/P.xml", page_file}},
       nullptr},
      {"one page over it",
       {{"OFD.xml", kGoodOfd}, {"Doc_0/Document.xml", pages(kMaxPackagePages + 1)}, {"Doc_0/P.xml", page_file}},
       "列出的页面超过上限 100000 页（读到 /Doc_0/Document.xml 时共 100001 页）"},
      {"two documents, each under it, over it together",
       {{"OFD.xml", ofd_xml({"Doc_0/Document.xml", "Doc_1/Document.xml"})},
        {"Doc_0/Document.xml", pages(half + 1)},
        {"Doc_1/Document.xml", pages(half + 1)},
        {"Doc_0/P.xml", page_file},
        {"Doc_1/P.xml", page_file}},
       "列出的页面超过上限 100000 页（读到 /Doc_1/Document.xml 时共 100002 页）"},
  };
  for (const Case& c : cases) {
    // Built once per case and kept in a variable, since both readers go over the same bytes.
    const std::vector<std::uint8_t> bytes = zip_of(c.parts);
    if (!c.error) {
      // The case at the bound is read with read_package alone, which also combines each entry with
      // its page file; the refusals are checked with both readers.
      auto pkg = read_package(bytes);
      ASSERT_TRUE(pkg.has_value()) << c.what << ": " << display_ofd_error(pkg.error());
      EXPECT_EQ(pkg->documents[0].root.pages.size(), kMaxPackagePages) << c.what;
      continue;
    }
    // The conversion's reader, which leaves the page files apart, alike.
    for (auto read : {read_package, read_package_pages_apart}) {
      auto pkg = read(bytes);
      ASSERT_FALSE(pkg.has_value()) << c.what;
      EXPECT_EQ(pkg.error().kind, OfdErrorKind::InvalidPackage) << c.what;
      EXPECT_EQ(pkg.error().message, c.error) << c.what;
    }
  }
}

// The page entries are counted by a pass of the tokenizer before
// Document.xml is built into a tree, so a list of millions costs its bytes
// and not their tree. The count is the tree's (local names, entries directly
// in the first Pages list, the text as decoded), and a list past the bound
// is refused for it even where the tree would fail on something after the
// list.
TEST(ReadPackage, PageEntriesAreCountedBeforeTheTree) {
  // 100001 entries, the smallest count that is refused and the number shown in the refusal.
  const std::size_t over = kMaxPackagePages + 1;
  // `n` entries of the given tag, naming a page file the package lacks (so
  // that a list that reads costs no page parse).
  auto entries = [](std::size_t n, const char* tag = "ofd:Page") {
    // tag is the full name as written, prefix included, so that a case can mix spellings of the
    // same local name.
    std::string list;
    for (std::size_t i = 0; i < n; ++i)
      list += fmt::format("<{} ID='{}' BaseLoc='None.xml'/>", tag, i + 10);
    return list;
  };
  auto listed = [](const std::string& list) { return "<ofd:Pages>" + list + "</ofd:Pages>"; };
  // Works for ASCII only: after the byte order mark FF FE each character is followed by a zero
  // byte, the high half of its UTF-16 unit. The braces append a list of two characters; a string
  // literal holding the zero would end at it.
  auto utf16le = [](const std::string& ascii) {
    std::string out = "\xFF\xFE";
    for (char c : ascii) out += {c, '\0'};
    return out;
  };
  // Removes the end tag of the root and nothing before it, so the page list is complete while the
  // document is not well-formed.
  auto cut_after_list = [](const std::string& document) { return document.substr(0, document.rfind("</ofd:Document>")); };
  const std::string refused = "列出的页面超过上限 100000 页（读到 /Doc_0/Document.xml 时共 100001 页）";
  struct Case {
    const char* what;
    std::string document;
    std::string error;  // empty: read, with kMaxPackagePages pages
  };
  // In the mixed case, 50000 entries named Page and 50001 named x:Page add up to 100001. In the
  // case that reads, 99999 entries and the one that holds nested elements make exactly 100000; the
  // 2 nested ones and the 5 of the second list would push it over if they were counted. The last
  // case has too many entries as well, but the name of the root is judged before the count.
  const Case cases[] = {
      {"the tree would fail after the list (a repeated attribute)",
       document_xml(listed(entries(over)) + "<ofd:Outlines a='1' a='2'/>"), refused},
      {"Document.xml cut off after its list", cut_after_list(document_xml(listed(entries(over)))), refused},
      {"entries written without a prefix or with another count alike",
       document_xml(listed(entries(over / 2, "Page") + entries(over - over / 2, "x:Page"))), refused},
      {"UTF-16 with a byte order mark", utf16le(document_xml(listed(entries(over)))), refused},
      {"a second Pages list, and Page elements inside an entry, are not entries",
       document_xml(listed(entries(kMaxPackagePages - 1) + "<ofd:Page ID='1' BaseLoc='None.xml'>" + entries(2) +
                           "</ofd:Page>") +
                    listed(entries(5))),
       ""},
      {"a root of another name is refused for its name",
       "<ofd:Documents xmlns:ofd=\"http://www.ofdspec.org/2016\">" + listed(entries(over)) + "</ofd:Documents>",
       "文档根元素应为 <Document>，实际为 <Documents>"},
  };
  for (const Case& c : cases) {
    for (auto read : {read_package, read_package_pages_apart}) {
      auto pkg = read(zip_of({{"OFD.xml", kGoodOfd}, {"Doc_0/Document.xml", c.document}}));
      if (c.error.empty()) {
        ASSERT_TRUE(pkg.has_value()) << c.what << ": " << display_ofd_error(pkg.error());
        // The number of pages in the finished tree must agree with the count made beforehand,
        // which let this list through at the bound.
        EXPECT_EQ(pkg->documents[0].root.pages.size(), kMaxPackagePages) << c.what;
        continue;
      }
      ASSERT_FALSE(pkg.has_value()) << c.what;
      EXPECT_EQ(pkg.error().kind, OfdErrorKind::InvalidPackage) << c.what << ": " << pkg.error().message;
      EXPECT_EQ(pkg.error().message, c.error) << c.what;
    }
  }
}

// Every entry's page file is parsed into the entry's own record, so entries
// naming one file cost its size each time. A whole read bounds, before any
// page file is parsed, the bytes parsed again for entries whose file an
// earlier entry of the package named (kMaxRepeatedPageBytes); pages with
// parts of their own are not bounded, and the reader that leaves the page
// files apart reads such a package.
TEST(ReadPackage, PageFilesNamedAgainAreBounded) {
  // A page file of exactly 512 KiB that costs little to parse.
  constexpr std::size_t kFile = std::size_t{512} << 10;
  // The padding goes into an XML comment, so the file has its full size in bytes but gives the
  // parser no elements to build.
  const std::string head = "<ofd:Page xmlns:ofd=\"http://www.ofdspec.org/2016\"><!--", tail = "--></ofd:Page>";
  const std::string page_file = head + std::string(kFile - head.size() - tail.size(), 'x') + tail;
  const std::size_t at_bound = kMaxRepeatedPageBytes / kFile + 1;  // entries: the first and 64 repeats
  // Document.xml of one entry per location.
  auto listing = [](const std::vector<std::string>& locs) {
    std::string list;
    // Locations are given as the caller spells them, repeats included, while each entry gets an ID
    // of its own.
    for (std::size_t i = 0; i < locs.size(); ++i) list += fmt::format("<Page ID='{}' BaseLoc='{}'/>", i + 10, locs[i]);
    return document_xml("<Pages>" + list + "</Pages>");
  };
  auto same = [](std::size_t n, std::vector<std::string> spellings) {
    std::vector<std::string> locs;
    // Takes the spellings in turn: with four of them, entries 0, 4 and 8 use the first. The list
    // must not be empty, since its size is the divisor.
    for (std::size_t i = 0; i < n; ++i) locs.push_back(spellings[i % spellings.size()]);
    return locs;
  };
  std::vector<std::string> own_locs;
  PartList own = {{"OFD.xml", kGoodOfd}};
  // Runs up to and including at_bound, so it makes 66 page files of 512 KiB. That is 33 MiB, more
  // than the bound of 32 MiB, yet no file is named twice.
  for (std::size_t i = 0; i <= at_bound; ++i) {
    own_locs.push_back(fmt::format("P_{}.xml", i));
    own.push_back({"Doc_0/" + own_locs.back(), page_file});
  }
  // Comes after the loop because the listing needs all the locations.
  own.push_back({"Doc_0/Document.xml", listing(own_locs)});
  struct Case {
    const char* what;
    PartList parts;
    const char* error;  // null: read
  };
  // Only repeats are counted. 65 entries of one file are 64 repeats of 512 KiB, exactly 32 MiB,
  // and are read; 66 entries are 65 repeats, the 33280 KiB of the message. With two documents, 33
  // and 34 entries make 32 and 33 repeats, again 65 in all, because each document has its own
  // P.xml whose first use is free. The four spellings all lead to one part, so counting by the
  // location text would miss most of the repeats.
  const Case cases[] = {
      {"one file for the first entry and 64 repeats: at the bound",
       {{"OFD.xml", kGoodOfd}, {"Doc_0/Document.xml", listing(same(at_bound, {"P.xml"}))}, {"Doc_0/P.xml", page_file}},
       nullptr},
      {"one repeat more",
       {{"OFD.xml", kGoodOfd}, {"Doc_0/Document.xml", listing(same(at_bound + 1, {"P.xml"}))}, {"Doc_0/P.xml", page_file}},
       "重复列出的页面文件超过上限 32 MiB（读到 /Doc_0/Document.xml 时共 33280 KiB）"},
      {"the same part however its location is spelt",
       {{"OFD.xml", kGoodOfd},
        {"Doc_0/Document.xml", listing(same(at_bound + 1, {"P.xml", "./P.xml", "p.XML", "/Doc_0/P.xml"}))},
        {"Doc_0/P.xml", page_file}},
       "重复列出的页面文件超过上限 32 MiB（读到 /Doc_0/Document.xml 时共 33280 KiB）"},
      {"each entry its own part, more bytes in all", own, nullptr},
      {"two documents under the bound, over it together",
       {{"OFD.xml", ofd_xml({"Doc_0/Document.xml", "Doc_1/Document.xml"})},
        {"Doc_0/Document.xml", listing(same(at_bound / 2 + 1, {"P.xml"}))},
        {"Doc_1/Document.xml", listing(same(at_bound / 2 + 2, {"P.xml"}))},
        {"Doc_0/P.xml", page_file},
        {"Doc_1/P.xml", page_file}},
       "重复列出的页面文件超过上限 32 MiB（读到 /Doc_1/Document.xml 时共 33280 KiB）"},
  };
  for (const Case& c : cases) {
    const std::vector<std::uint8_t> bytes = zip_of(c.parts);
    // The reader that leaves page files apart must accept every case, also those that the whole
    // reads refuse, and its number of entries is what the whole reads are measured against. The
    // lambda returns a value, so it uses EXPECT and falls back to 0.
    const std::size_t entries = [&] {
      auto apart = read_package_pages_apart(bytes);
      EXPECT_TRUE(apart.has_value()) << c.what << ": " << display_ofd_error(apart.error());
      return apart ? apart->documents[0].root.pages.size() : 0;
    }();
    // Both whole reads parse page files, so they must give the same result and the same message.
    for (auto read : {read_package, read_package_to_convert}) {
      auto pkg = read(bytes);
      if (!c.error) {
        ASSERT_TRUE(pkg.has_value()) << c.what << ": " << display_ofd_error(pkg.error());
        EXPECT_EQ(pkg->documents[0].root.pages.size(), entries) << c.what;
        continue;
      }
      ASSERT_FALSE(pkg.has_value()) << c.what;
      EXPECT_EQ(pkg.error().kind, OfdErrorKind::InvalidPackage) << c.what;
      EXPECT_EQ(pkg.error().message, c.error) << c.what;
    }
  }
}

// A page's resource files are parsed into the page's own set, so pages
// that name one resource file (page files of their own, or many entries of
// one page file) cost its size each time. A whole read counts them with
// the page files named again, by the part found, after the page files are
// parsed and before any resource file is (kMaxRepeatedPageBytes); pages
// with resource files of their own are not bounded, and the reader that
// leaves the page files apart reads such a package.
TEST(ReadPackage, PageResourceFilesParsedAgainAreBounded) {
  // A resource file of exactly 512 KiB and page files of exactly 1 KiB,
  // which cost little to parse.
  constexpr std::size_t kRes = std::size_t{512} << 10, kPageFile = std::size_t{1} << 10;
  const std::string ns = "xmlns:ofd=\"http://www.ofdspec.org/2016\"";
  // Fills up to exactly size bytes. size must not be less than head and tail together, since the
  // subtraction is unsigned and would wrap to a huge length.
  auto padded = [](const std::string& head, const std::string& tail, std::size_t size) {
    return head + std::string(size - head.size() - tail.size(), 'x') + tail;
  };
  const std::string res_file = padded("<ofd:Res " + ns + "><!--", "--></ofd:Res>", kRes);
  const std::size_t at_bound = kMaxRepeatedPageBytes / kRes + 1;  // pages: the first and 64 repeats
  // One page file per resource location, each named by `entries` entries,
  // and one resource file R_{i}.xml per page when `own` is set.
  auto package = [&](const std::vector<std::string>& res_locs, std::size_t entries, bool own) {
    // R.xml is in every package, also where the pages name files of their own; it is not counted
    // unless a page names it.
    PartList parts = {{"OFD.xml", kGoodOfd}, {"Doc_0/R.xml", res_file}};
    std::string list;
    // Runs on across all page files, so IDs stay unique even when one file is named by many
    // entries.
    std::size_t id = 10;
    for (std::size_t i = 0; i < res_locs.size(); ++i) {
      parts.push_back({fmt::format("Doc_0/P_{}.xml", i),
                       padded("<ofd:Page " + ns + "><ofd:PageRes>" + res_locs[i] + "</ofd:PageRes><!--",
                              "--></ofd:Page>", kPageFile)});
      // Adds the file that this page names. Used only with plain names such as R_3.xml, since the
      // location is joined to Doc_0/ without resolving it.
      if (own) parts.push_back({fmt::format("Doc_0/{}", res_locs[i]), res_file});
      for (std::size_t k = 0; k < entries; ++k) list += fmt::format("<Page ID='{}' BaseLoc='P_{}.xml'/>", id++, i);
    }
    parts.push_back({"Doc_0/Document.xml", document_xml("<Pages>" + list + "</Pages>")});
    return parts;
  };
  auto same = [](std::size_t n, std::vector<std::string> spellings) {
    std::vector<std::string> locs;
    for (std::size_t i = 0; i < n; ++i) locs.push_back(spellings[i % spellings.size()]);
    return locs;
  };
  std::vector<std::string> own_locs;
  // 66 locations, so the resource files come to 33 MiB, over the bound as a sum but without a
  // repeat.
  for (std::size_t i = 0; i <= at_bound; ++i) own_locs.push_back(fmt::format("R_{}.xml", i));
  struct Case {
    const char* what;
    PartList parts;
    const char* error;  // null: read
  };
  // With page files of their own, only the resource file repeats: 65 pages are 64 repeats, exactly
  // 32 MiB, and 66 pages give 33280 KiB. When many entries name one page file, each repeat costs
  // both files, 1 + 512 KiB: 63 repeats are 32319 KiB, under the 32768 KiB allowed, and 64 are
  // 32832 KiB, over it. The 64 page file repeats or the 64 resource repeats alone would still
  // pass.
  const Case cases[] = {
      {"page files of their own naming one resource file: at the bound", package(same(at_bound, {"R.xml"}), 1, false),
       nullptr},
      {"one page more", package(same(at_bound + 1, {"R.xml"}), 1, false),
       "重复列出的页面文件超过上限 32 MiB（读到 /Doc_0/Document.xml 时共 33280 KiB）"},
      {"the same part however its location is spelt",
       package(same(at_bound + 1, {"R.xml", "./R.xml", "r.XML", "/Doc_0/R.xml"}), 1, false),
       "重复列出的页面文件超过上限 32 MiB（读到 /Doc_0/Document.xml 时共 33280 KiB）"},
      {"entries of one page file, 63 repeats of it and its resource file", package({"R.xml"}, at_bound - 1, false),
       nullptr},
      {"64 repeats: the two files count together", package({"R.xml"}, at_bound, false),
       "重复列出的页面文件超过上限 32 MiB（读到 /Doc_0/Document.xml 时共 32832 KiB）"},
      {"each page its own resource file, more bytes in all", package(own_locs, 1, true), nullptr},
  };
  for (const Case& c : cases) {
    const std::vector<std::uint8_t> bytes = zip_of(c.parts);
    const std::size_t entries = [&] {
      auto apart = read_package_pages_apart(bytes);
      EXPECT_TRUE(apart.has_value()) << c.what << ": " << display_ofd_error(apart.error());
      return apart ? apart->documents[0].root.pages.size() : 0;
    }();
    for (auto read : {read_package, read_package_to_convert}) {
      auto pkg = read(bytes);
      if (!c.error) {
        ASSERT_TRUE(pkg.has_value()) << c.what << ": " << display_ofd_error(pkg.error());
        const std::vector<OfdPage>& pages = pkg->documents[0].root.pages;
        ASSERT_EQ(pages.size(), entries) << c.what;
        // Every page must hold parsed resources of its own. A reader that saved work by filling in
        // only the first page that names a file would fail here.
        for (const OfdPage& page : pages) {
          ASSERT_EQ(page.page_res.size(), 1u) << c.what;
          EXPECT_TRUE(page.page_res[0].resources.has_value()) << c.what << ": every page has its resources";
        }
        continue;
      }
      ASSERT_FALSE(pkg.has_value()) << c.what;
      EXPECT_EQ(pkg.error().kind, OfdErrorKind::InvalidPackage) << c.what;
      EXPECT_EQ(pkg.error().message, c.error) << c.what;
    }
  }
}

// first_page_file_error reads each part once for its errors, but must give
// what read_page_file gives page by page: the first failing entry's error,
// a page file's before its resource files', none for an entry whose page
// file is missing or broken. Compared over every tail of a list of entries
// that share page and resource files, and over the list reversed.
TEST(ReadPackage, FirstPageFileErrorReadsEachPartOnceAsPagesWould) {
  const std::string ns = "xmlns:ofd=\"http://www.ofdspec.org/2016\"";
  // Builds a page file whose sole content is one resource location, resolved in these cases to a
  // file in Doc_0.
  auto page_naming = [&](const std::string& res) {
    return "<ofd:Page " + ns + "><ofd:PageRes>" + res + "</ofd:PageRes></ofd:Page>";
  };
  const std::vector<std::uint8_t> bytes = zip_of(
      {{"OFD.xml", kGoodOfd},
       {"Doc_0/Document.xml",
        document_xml("<Pages>"
                     "<Page ID='1' BaseLoc='Shared.xml'/>"              // names a good resource file
                     "<Page ID='2' BaseLoc='./shared.XML'/>"            // the same page file
                     "<Page ID='3' BaseLoc='Plain.xml'/>"               // no resource file of its own ...
                     "<Page ID='4' BaseLoc='Plain.xml' PageRes='Bad.xml'/>"  // ... but its entry names a broken one
                     "<Page ID='5' BaseLoc='Missing.xml' PageRes='Bad.xml'/>"  // no page file: nothing read
                     "<Page ID='6' BaseLoc='Broken.xml' PageRes='Bad.xml'/>"   // not well-formed: unread
                     "<Page ID='7' BaseLoc='NamesBad.xml'/>"            // its file names the broken one
                     "<Page ID='8' BaseLoc='WrongRoot.xml'/>"           // root not Page
                     "<Page ID='9' PageRes='Bad.xml'/>"                 // no BaseLoc: its own resources
                     "<Page ID='10' BaseLoc='Shared.xml'/>"
                     "</Pages>")},
       {"Doc_0/Shared.xml", page_naming("Good.xml")},
       {"Doc_0/Plain.xml", "<ofd:Page " + ns + "/>"},
       {"Doc_0/Broken.xml", "<ofd:Page " + ns + ">"},
       {"Doc_0/NamesBad.xml", page_naming("Bad.xml")},
       {"Doc_0/WrongRoot.xml", "<ofd:Content " + ns + "/>"},
       {"Doc_0/Good.xml", "<ofd:Res " + ns + "/>"},
       {"Doc_0/Bad.xml", "<ofd:Res " + ns + ">"}});
  // The pages are left apart so that the entries are still as Document.xml lists them;
  // read_page_file and first_page_file_error are then given the same input.
  auto pkg = read_package_pages_apart(bytes);
  ASSERT_TRUE(pkg.has_value()) << display_ofd_error(pkg.error());
  const OfdDocument& doc = pkg->documents[0];
  // Points into the page list of pkg, which must therefore stay alive and unchanged while the
  // lists are in use.
  std::vector<const OfdPage*> all;
  for (const OfdPage& entry : doc.root.pages) all.push_back(&entry);
  ASSERT_EQ(all.size(), 10u);
  // The plain way to the answer, used as the reference: read the entries one after the other and
  // stop at the first error. Nothing is shared between entries here, so files named twice are
  // parsed twice.
  auto page_by_page = [&](const std::vector<const OfdPage*>& entries) -> std::optional<OfdError> {
    for (const OfdPage* entry : entries) {
      auto page = read_page_file(pkg->parts, *entry, doc.doc_root_path);
      if (!page) return page.error();
    }
    return std::nullopt;
  };
  std::vector<std::vector<const OfdPage*>> lists;
  // Goes up to and including all.size(), so the last list is empty and must give no error. With
  // ten entries this makes 11 lists, and the reversed one is the twelfth.
  for (std::size_t from = 0; from <= all.size(); ++from) lists.emplace_back(all.begin() + from, all.end());
  lists.emplace_back(all.rbegin(), all.rend());
  std::size_t failing = 0;
  for (const auto& entries : lists) {
    const std::optional<OfdError> expected = page_by_page(entries);
    failing += expected.has_value();
    // The whole error is compared, kind and message, so it must come from the same entry and the
    // same file. The text for a failure guards the empty list, which has no first entry to name.
    EXPECT_EQ(first_page_file_error(pkg->parts, entries, doc.doc_root_path), expected)
        << entries.size() << " entries from ID " << (entries.empty() ? 0 : entries[0]->id.value_or(0));
  }
  // Keeps the comparison from passing only because neither side finds anything. The tails from IDs
  // 1 to 4 fail at entry 4, those from 5 to 7 at entry 7, and those from 8 and 9 at their own
  // first entry. The tail from ID 10 and the empty list pass; the reversed list passes entry 10
  // and fails at 9.
  EXPECT_EQ(failing, 10u) << "the tails from IDs 1 to 9 and the reversed list fail";
}

// page_resource_locs learns from a scan of the page files what
// read_page_file parses them to read: the same resource file locations, in
// the same order, for every form a page file names them in.
TEST(ReadPackage, PageResourceLocsAreTheFilesReadPageFileReads) {
  const std::string ns = "xmlns:ofd=\"http://www.ofdspec.org/2016\"";
  // attrs follows the namespace declaration directly, so a value that is not empty must begin with
  // a space.
  auto page = [&](const std::string& attrs, const std::string& inside) {
    return "<ofd:Page " + ns + attrs + ">" + inside + "</ofd:Page>";
  };
  auto utf16le = [](const std::string& ascii) {
    std::string out = "\xFF\xFE";
    for (char c : ascii) out += {c, '\0'};
    return out;
  };
  struct Case {
    const char* what;
    std::string entry;      // the entry's attributes beside its ID
    std::string page_file;  // the text of Doc_0/P.xml, which the entry names; "" for none
    // Expected locations in reading order, the attribute of the page file before its PageRes
    // children. An empty list means that no resource file is read, while a list with one empty
    // string means that an empty location was named.
    std::vector<std::string> locs;
  };
  // The text of a child is trimmed but the value of an attribute is not, hence " A.xml" with its
  // space beside "C.xml" without. The PageRes of the entry counts only if the page file names
  // none, or if the entry has no page file at all; when the file is named but missing, nothing is
  // read for the entry. The GBK and UTF-16 cases require the scan to decode the text before it
  // compares names.
  const std::vector<Case> cases = {
      {"the attribute, then the children, trimmed", "BaseLoc='P.xml'",
       page(" PageRes=' A.xml'", "<ofd:PageRes>B.xml</ofd:PageRes><ofd:PageRes> C.xml\n</ofd:PageRes>"),
       {" A.xml", "B.xml", "C.xml"}},
      {"a child after the content", "BaseLoc='P.xml'",
       page("", "<ofd:Content><ofd:Layer ID='1'/></ofd:Content><ofd:PageRes>Late.xml</ofd:PageRes>"), {"Late.xml"}},
      {"references and CDATA in the text", "BaseLoc='P.xml'",
       page(" PageRes='A&amp;B.xml'", "<ofd:PageRes>R&amp;D<![CDATA[&x]]>.xml</ofd:PageRes>"),
       {"A&B.xml", "R&D&x.xml"}},
      {"a nested element's text left out", "BaseLoc='P.xml'",
       page("", "<ofd:PageRes>N<ofd:X>no</ofd:X>.xml </ofd:PageRes>"), {"N.xml"}},
      {"the name deeper down or in text is no child", "BaseLoc='P.xml'",
       page("", "<ofd:Content><ofd:Layer ID='1'><ofd:PageRes>Deep.xml</ofd:PageRes></ofd:Layer></ofd:Content>"
                "<ofd:Annotations>PageRes</ofd:Annotations>"),
       {}},
      {"an empty child", "BaseLoc='P.xml'", page("", "<ofd:PageRes/>"), {""}},
      {"a page file naming none takes its entry's", "BaseLoc='P.xml' PageRes='E.xml'", page("", ""), {"E.xml"}},
      {"a page file naming its own leaves its entry's", "BaseLoc='P.xml' PageRes='E.xml'",
       page("", "<ofd:PageRes>F.xml</ofd:PageRes>"), {"F.xml"}},
      {"no page file: the entry's", "PageRes='E.xml'", "", {"E.xml"}},
      {"a missing page file: none", "BaseLoc='Missing.xml' PageRes='E.xml'", "", {}},
      {"GBK", "BaseLoc='P.xml'",
       "<?xml version='1.0' encoding='GBK'?>" + page("", "<ofd:PageRes>\xD7\xCA\xD4\xB4.xml</ofd:PageRes>"),
       {"资源.xml"}},
      {"UTF-16", "BaseLoc='P.xml'", utf16le(page("", "<ofd:PageRes>U.xml</ofd:PageRes>")), {"U.xml"}},
  };
  for (const Case& c : cases) {
    // Both entries carry the same attributes, so the second asks for the same page file again and
    // shows that a result reused for it is complete.
    PartList parts = {{"OFD.xml", kGoodOfd},
                      {"Doc_0/Document.xml",
                       document_xml("<ofd:Pages><ofd:Page ID='1' " + c.entry + "/><ofd:Page ID='2' " + c.entry +
                                    "/></ofd:Pages>")}};
    // For an empty text P.xml is left out of the package, which is not the same as adding an empty
    // file.
    if (!c.page_file.empty()) parts.emplace_back("Doc_0/P.xml", c.page_file);
    auto pkg = read_package_pages_apart(zip_of(parts));
    ASSERT_TRUE(pkg.has_value()) << c.what << ": " << display_ofd_error(pkg.error());
    const OfdDocument& doc = pkg->documents[0];
    const std::vector<const OfdPage*> entries = {&doc.root.pages[0], &doc.root.pages[1]};
    const auto scanned = page_resource_locs(pkg->parts, entries, doc.doc_root_path);
    ASSERT_EQ(scanned.size(), 2u) << c.what;
    // What the parse reads.
    bool due = false;
    // due reports whether the resource files of this page are to be read. If it stays false, the
    // locations in page_res are passed over and the expected list is empty, as for a missing page
    // file.
    auto read = read_page_file_only(pkg->parts, doc.root.pages[0], doc.doc_root_path, due);
    ASSERT_TRUE(read.has_value()) << c.what;
    std::vector<std::string> parsed;
    if (due)
      for (const PageResource& file : read->page_res) parsed.push_back(file.loc.value_or("(none)"));
    // The parse is checked against the written list first. If both the table and the scan were
    // wrong in the same way, comparing those two alone would not show it.
    EXPECT_EQ(parsed, c.locs) << c.what;
    EXPECT_EQ(scanned[0], c.locs) << c.what;
    EXPECT_EQ(scanned[1], c.locs) << c.what << ", the second entry of the same page file";
  }
  // A root of another name: the page fails, and nothing is named.
  auto pkg = read_package_pages_apart(zip_of(
      {{"OFD.xml", kGoodOfd},
       {"Doc_0/Document.xml", document_xml("<ofd:Pages><ofd:Page ID='1' BaseLoc='P.xml' PageRes='E.xml'/></ofd:Pages>")},
       {"Doc_0/P.xml", "<ofd:Content " + ns + "><ofd:PageRes>X.xml</ofd:PageRes></ofd:Content>"}}));
  ASSERT_TRUE(pkg.has_value());
  const OfdDocument& doc = pkg->documents[0];
  // One entry was given, so the result has one list, and that list is empty: neither E.xml from
  // the entry nor X.xml from the file with the wrong root may appear.
  EXPECT_EQ(page_resource_locs(pkg->parts, {&doc.root.pages[0]}, doc.doc_root_path),
            (std::vector<std::vector<std::string>>{{}}));
}

// ---- new_package and first_document_mut -------------------------------------

TEST(NewPackage, Defaults) {
  OfdPackage pkg = new_package();
  EXPECT_EQ(pkg.version, "1.0");
  EXPECT_EQ(pkg.doc_type, "OFD");
  ASSERT_EQ(pkg.bodies.size(), 1u);
  // The expected body, document root and areas are built here by hand and compared as whole
  // values, so a field that new_package sets beyond these makes the test fail.
  DocBody body;
  body.doc_root = "Doc_0/Document.xml";
  body.doc_info = DocInfo{};
  EXPECT_EQ(pkg.bodies[0], body);
  ASSERT_EQ(pkg.documents.size(), 1u);
  const OfdDocument& doc = pkg.documents[0];
  EXPECT_EQ(doc.folder, "Doc_0");
  EXPECT_EQ(doc.folder_path, "/Doc_0");
  EXPECT_EQ(doc.doc_root_path, "/Doc_0/Document.xml");
  DocumentRoot root;
  root.common_data = CommonData{};
  root.common_data->max_unit_id = 1;
  root.common_data->page_area = PageArea{};
  root.common_data->page_area->physical_box = StBox{0, 0, 210, 297};
  // The expected root has no pages, so a new package starts as a document with a page area but
  // without a page.
  EXPECT_EQ(doc.root, root);
  // The body names Doc_0/Document.xml, but no such part exists yet: the new package is only the
  // model, and find_part cannot be used to reach its document.
  EXPECT_TRUE(pkg.parts.empty());
}

// As long as there is a document, nothing in the package may be replaced: version, documents and
// parts all stay as they were read.
TEST(FirstDocumentMut, KeepsAPackageWithDocuments) {
  auto pkg = read_parts({{"OFD.xml", ofd_xml({"A", "B"})},
                         {"A/Document.xml", document_xml()},
                         {"B/Document.xml", document_xml()}});
  ASSERT_TRUE(pkg.has_value());
  OfdDocument& first = first_document_mut(*pkg);
  // Compares addresses, not values, since the caller must get the element inside the package and
  // not a copy. The write to folder below checks the same from the other side.
  EXPECT_EQ(&first, &pkg->documents[0]);
  EXPECT_EQ(pkg->version, "1.1");
  EXPECT_EQ(pkg->documents.size(), 2u);
  EXPECT_EQ(pkg->parts.size(), 3u);
  first.folder = "changed";
  EXPECT_EQ(pkg->documents[0].folder, "changed");
}

// Lack of documents alone decides. The package has a version, a type, a body and a part, and all
// of them are dropped for those of new_package, so whatever a caller stored before the first call
// is lost.
TEST(FirstDocumentMut, ReplacesAPackageWithoutDocuments) {
  OfdPackage pkg;
  pkg.version = "2.0";
  pkg.doc_type = "OFD-A";
  pkg.bodies.push_back(DocBody{});
  put_part(pkg.parts, "stale.xml", std::vector<std::uint8_t>{'x'});
  OfdDocument& doc = first_document_mut(pkg);
  // The reference must point into the package after its content was replaced, not into the
  // temporary that the new content came from.
  EXPECT_EQ(&doc, &pkg.documents[0]);
  EXPECT_EQ(pkg.version, "1.0");
  EXPECT_EQ(pkg.doc_type, "OFD");
  ASSERT_EQ(pkg.bodies.size(), 1u);
  EXPECT_EQ(pkg.bodies[0].doc_root, "Doc_0/Document.xml");
  EXPECT_TRUE(pkg.parts.empty());
  EXPECT_EQ(doc, new_package().documents[0]);
}

// ---- load_part_root --------------------------------------------------------

TEST(LoadPartRoot, Outcomes) {
  // The result has two layers. An error is kept for a part that parses but has the wrong root; a
  // part not named, not found or not well-formed gives success with an empty optional. Callers
  // must therefore test both layers before they use the node.
  PartMap parts;
  auto put = [&](const char* path, std::string text) {
    put_part(parts, path, std::vector<std::uint8_t>(text.begin(), text.end()));
  };
  // The prefix is bound to an arbitrary namespace, and the root is still accepted as Annotations:
  // only the local name counts.
  put("Doc_0/A.xml", "<ofd:Annotations xmlns:ofd='u'><x/></ofd:Annotations>");
  put("Doc_0/Broken.xml", "<Annotations>");
  put("Doc_0/Wrong.xml", "<Annotation/>");

  // No location at all, as when the optional element is absent from Document.xml, is not a fault.
  auto none = load_part_root(parts, std::nullopt, "Annotations");
  ASSERT_TRUE(none.has_value());
  EXPECT_FALSE(none->has_value());
  auto missing = load_part_root(parts, "/Doc_0/Missing.xml", "Annotations");
  ASSERT_TRUE(missing.has_value());
  EXPECT_FALSE(missing->has_value());
  auto broken = load_part_root(parts, "/Doc_0/Broken.xml", "Annotations");
  ASSERT_TRUE(broken.has_value());
  EXPECT_FALSE(broken->has_value());
  auto found = load_part_root(parts, "/doc_0/a.xml", "Annotations");  // lookups ignore case
  ASSERT_TRUE(found.has_value());
  ASSERT_TRUE(found->has_value());
  // The one child <x/> is there, so the caller gets the whole tree and need not parse the part
  // again.
  EXPECT_EQ((*found)->children.size(), 1u);
  // Annotation differs from the expected name by one letter, so the name must match in full and
  // not just by its beginning.
  auto wrong = load_part_root(parts, "/Doc_0/Wrong.xml", "Annotations");
  ASSERT_FALSE(wrong.has_value());
  EXPECT_EQ(wrong.error().kind, OfdErrorKind::InvalidPackage);
  EXPECT_EQ(display_ofd_error(wrong.error()),
            "非法的 OFD 包结构: /Doc_0/Wrong.xml 根元素应为 <Annotations>，实际为 <Annotation>");
}

}  // namespace
}  // namespace ofd::read_package_test
