// Attachment and custom-tag lists, area holder blocks, the lookup of
// attachment files, and how package reading finds these lists.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/model/area_holder.h"
#include "core/model/attachment.h"
#include "core/model/custom_tag.h"
#include "core/document/package_reader.h"
#include "core/tests/model_xml_fixture.h"
#include "core/tests/package_compare.h"
#include "core/xml/xml_reader.h"
#include "core/xml/xml_writer.h"

namespace ofd::model_attachment_test {
namespace {

using testing_fixture::xml;

// Returns the parsed record of one Attachment wrapped in a list. The argument starts inside the
// opening tag, so it must bring its own ">" before any children; the closing tag is added here.
// EXPECT is used because gtest's ASSERT macros cannot leave a function that returns a value, and
// an empty list yields a default record instead of calling front() on nothing.
Attachment attachment_of(const std::string& attrs_and_body) {
  auto list = parse_attachments(
      xml("<Attachments><Attachment " + attrs_and_body + "</Attachment></Attachments>"));
  EXPECT_TRUE(list.has_value());
  EXPECT_EQ(list->size(), 1u);
  return list->empty() ? Attachment{} : list->front();
}

// ---- attachment fields -----------------------------------------------------

struct AttachmentCase {
  const char* name;
  std::string xml;  // attributes, ">" and children of one Attachment
  // Fields left out of the initializer keep their defaults and the whole record is compared, so a
  // row also checks that nothing else was set.
  Attachment want;
};

TEST(Attachment, FieldsFromTheirForms) {
  // FileLoc is trimmed, and one that is blank after trimming gives way to the File attribute,
  // which is kept as written. Format counts as soon as it is present, so an empty Format hides
  // FileFormat="ofd". An ID or IsEmbedded that does not read leaves its field unset without
  // failing the list: "+12" gives 12, while "-1", "1.5" and "True" give nothing.
  const AttachmentCase cases[] = {
      {"standard",
       R"(ID="7" Name="a.pdf" Format="pdf"><FileLoc>  a.pdf  </FileLoc>)",
       {.id = 7, .name = "a.pdf", .format = "pdf", .file_loc = "a.pdf"}},
      {"empty FileLoc falls back to File",
       R"(Name="x" File="x.bin"><FileLoc> </FileLoc>)",
       {.name = "x", .file_loc = "x.bin"}},
      {"File kept untrimmed", R"(File=" y ">)", {.file_loc = " y "}},
      {"no location at all", R"(Name="n">)", {.name = "n"}},
      {"FileFormat without Format", R"(FileFormat="ofd">)", {.format = "ofd"}},
      {"empty Format wins over FileFormat", R"(Format="" FileFormat="ofd">)", {.format = ""}},
      {"plus sign in ID", R"(ID="+12">)", {.id = 12}},
      {"negative ID", R"(ID="-1">)", {}},
      {"fractional ID", R"(ID="1.5">)", {}},
      {"dates and checksum as stored",
       R"(CreationDate="2024-01-01" ModDate=" x " CheckSum="AB">)",
       {.creation_date = "2024-01-01", .mod_date = " x ", .check_sum = "AB"}},
      {"IsEmbedded true", R"(IsEmbedded="true">)", {.is_embedded = true}},
      {"IsEmbedded false", R"(IsEmbedded="false">)", {.is_embedded = false}},
      {"IsEmbedded in another case", R"(IsEmbedded="True">)", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(attachment_of(c.xml), c.want) << c.name;
  }
}

// Other carries a Name too, so a reader that went by attributes instead of the element name would
// return three entries.
TEST(Attachment, ListSkipsOtherChildrenAndKeepsOrder) {
  auto list = parse_attachments(xml(
      R"(<Attachments><Attachment Name="1"/><Other Name="x"/><Attachment Name="2"/></Attachments>)"));
  ASSERT_TRUE(list.has_value());
  ASSERT_EQ(list->size(), 2u);
  EXPECT_EQ((*list)[0].name, "1");
  EXPECT_EQ((*list)[1].name, "2");
}

// File and FileFormat go in, a FileLoc child and Format come out: the record does not remember
// which spelling it was read from, so writing settles on one form.
TEST(Attachment, WrittenFormReadsBackWithSizeAndVisible) {
  Attachment a = attachment_of(
      R"(ID="3" Name="a&amp;b.pdf" Size="10" Visible="true" File="f.bin" FileFormat="pdf" IsEmbedded="false">)");
  XmlElement written = write_attachment_element(a);
  // Vectors are compared, so the order of the attributes is part of the expectation. Name is still
  // the unescaped a&b.pdf at this stage.
  EXPECT_EQ(written.attributes,
            (std::vector<XmlAttribute>{
                {"ID", "3"},
                {"Name", "a&b.pdf"},
                {"Format", "pdf"},
                {"Size", "10"},
                {"Visible", "true"},
                {"IsEmbedded", "false"}}));
  ASSERT_EQ(written.children.size(), 1u);
  EXPECT_EQ(written.children[0].name, "FileLoc");
  EXPECT_EQ(written.children[0].text, "f.bin");

  // Name is always written, even when empty; through bytes it reads back the same.
  std::vector<Attachment> list = {a, Attachment{}};
  // Going through bytes takes the ampersand in Name through escaping and parsing, which handing
  // the element straight back to the parser would not do.
  auto bytes = serialize_xml_document(write_attachments(list));
  auto back = parse_attachments(xml(std::string(bytes.begin(), bytes.end())));
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, list);
  EXPECT_EQ(write_attachment_element(Attachment{}).attributes,
            (std::vector<XmlAttribute>{{"Name", ""}}));
}

// ---- custom tags -------------------------------------------------------------

TEST(CustomTag, TypeFallbackAndWrittenForm) {
  // Type stands in when TypeID is missing; a TypeID that is present but empty still wins and is
  // written back empty. An accepted Type goes out under the name TypeID, and an ID such as x that
  // does not read leaves no attribute behind.
  struct Case {
    const char* xml;
    CustomTag want;
    std::vector<XmlAttribute> written;  // the attributes written back
  } cases[] = {
      {R"(<CustomTag ID="1" TypeID="t"><FileLoc> Tag.xml </FileLoc></CustomTag>)",
       {.id = 1, .type_id = "t", .file_loc = "Tag.xml"}, {{"ID", "1"}, {"TypeID", "t"}}},
      {R"(<CustomTag Type="invoice" File="i.xml"/>)", {.type_id = "invoice", .file_loc = "i.xml"},
       {{"TypeID", "invoice"}}},
      {R"(<CustomTag TypeID="" Type="invoice"/>)", {.type_id = ""}, {{"TypeID", ""}}},
      {R"(<CustomTag ID="x"/>)", {}, {}},
      // The standard's form: its NameSpace is kept and no TypeID is added.
      {R"(<CustomTag NameSpace="urn:x"><FileLoc>t.xml</FileLoc></CustomTag>)",
       {.name_space = "urn:x", .file_loc = "t.xml"}, {{"NameSpace", "urn:x"}}},
  };
  for (const auto& c : cases) {
    auto tags = parse_custom_tags(xml(std::string("<CustomTags>") + c.xml + "</CustomTags>"));
    ASSERT_TRUE(tags.has_value());
    ASSERT_EQ(tags->size(), 1u) << c.xml;
    EXPECT_EQ(tags->front(), c.want) << c.xml;
    XmlElement written = write_custom_tags(*tags);
    ASSERT_EQ(written.children.size(), 1u);
    EXPECT_EQ(written.children[0].attributes, c.written) << c.xml;
    EXPECT_EQ(parse_custom_tags(written).value(), *tags) << c.xml;
  }
}

// ---- area holder blocks ------------------------------------------------------

TEST(AreaHolderBlock, BoundaryPiecesAndSkippedBlocks) {
  struct Case {
    const char* name;
    std::string boundary_attr;
    StBox want;
  } cases[] = {
      {"four numbers", R"( Boundary="10 20 30 40")", {10, 20, 30, 40}},
      {"three numbers", R"( Boundary="10 20 30")", {}},
      {"five numbers", R"( Boundary="1 2 3 4 5")", {}},
      {"ideographic space, tab and a stray word",
       " Boundary=\"10\xE3\x80\x80"
       "20 x\t30  40\"",
       {10, 20, 30, 40}},
      {"a line feed joins pieces", " Boundary=\"10&#10;20 30 40\"", {}},
      {"no boundary", "", {}},
  };
  // Without exactly four numbers the box stays at its default, but the block is still returned. A
  // stray word is dropped before counting: 10, 20, x, 30, 40 leaves four. A line feed does not
  // separate, so 10 and 20 around it form one piece and only three pieces remain. It is given as a
  // character reference because XML turns a literal line feed in an attribute into a space.
  for (const auto& c : cases) {
    auto blocks = parse_area_holder_blocks(
        xml("<Whatever><AreaHolderBlock ID=\"4\" AreaName=\"a\"" + c.boundary_attr +
              "><PageFile> P.xml </PageFile></AreaHolderBlock></Whatever>"));
    ASSERT_TRUE(blocks.has_value());
    ASSERT_EQ(blocks->size(), 1u) << c.name;
    EXPECT_EQ(blocks->front().boundary, c.want) << c.name;
    EXPECT_EQ(blocks->front().page_file, "P.xml");
    EXPECT_EQ(blocks->front().id, 4u);
  }
  // A block needs a non-empty AreaName to be kept: the empty and the missing name are skipped,
  // which leaves k. A missing PageFile, by contrast, just leaves page_file empty.
  auto blocks = parse_area_holder_blocks(xml(
      R"(<AreaHolderBlocks><AreaHolderBlock AreaName=""/><AreaHolderBlock/><AreaHolderBlock AreaName="k"/></AreaHolderBlocks>)"));
  ASSERT_TRUE(blocks.has_value());
  ASSERT_EQ(blocks->size(), 1u);
  EXPECT_EQ(blocks->front().area_name, "k");
  EXPECT_EQ(blocks->front().page_file, "");
}

// ---- packages ------------------------------------------------------------------

using testing_support::PartList;

OfdResult<OfdPackage> read_parts(const PartList& list) {
  return read_package(testing_support::zip_of(list));
}

// Smallest OFD.xml for one document. doc_root may name the document's file or just its folder;
// given Doc_0, the reader goes on to Doc_0/Document.xml.
std::string ofd_xml(const std::string& doc_root) {
  return "<ofd:OFD xmlns:ofd=\"http://www.ofdspec.org/2016\"><ofd:DocBody><ofd:DocRoot>" +
         doc_root + "</ofd:DocRoot></ofd:DocBody></ofd:OFD>";
}

std::string document_xml(const std::string& inner) {
  return "<ofd:Document xmlns:ofd=\"http://www.ofdspec.org/2016\">" + inner + "</ofd:Document>";
}

// T.xml is not stored in the packages that use this list, and they still read: a tag's own file is
// not needed for the list to load.
const std::string kTags =
    R"(<CustomTags><CustomTag TypeID="t"><FileLoc>T.xml</FileLoc></CustomTag></CustomTags>)";

TEST(ReadPackageLists, CustomTagCandidatesBesideTheDocumentRead) {
  struct Case {
    const char* name;
    PartList extra;
    std::optional<std::string> want_loc;  // none: no custom tags
  } cases[] = {
      {"Tags folder first",
       {{"Docs/Doc_0/Tags/CustomTags.xml", kTags}},
       "Docs/Doc_0/Tags/CustomTags.xml"},
      {"wrong root skipped, next candidate taken",
       {{"Docs/Doc_0/Tags/CustomTags.xml", "<Other/>"}, {"Docs/Doc_0/CustomTags.xml", kTags}},
       "Docs/Doc_0/CustomTags.xml"},
      {"broken candidate skipped",
       {{"Docs/Doc_0/Tags/CustomTags.xml", "<CustomTags"}, {"Docs/Doc_0/CustomTags.xml", kTags}},
       "Docs/Doc_0/CustomTags.xml"},
      {"the last folder name alone is not the document's folder",
       {{"Doc_0/Tags/CustomTags.xml", kTags}},
       std::nullopt},
  };
  // Document.xml names no custom tag list, so the reader tries places in the document's folder:
  // Tags/CustomTags.xml, then CustomTags.xml. A candidate with the wrong root or broken XML is
  // passed over without failing the read. The document sits two folders deep, which lets the last
  // row tell its folder, Docs/Doc_0, from the bare name Doc_0.
  for (const auto& c : cases) {
    PartList parts = {{"OFD.xml", ofd_xml("Docs/Doc_0/Document.xml")},
                      {"Docs/Doc_0/Document.xml", document_xml("")}};
    parts.insert(parts.end(), c.extra.begin(), c.extra.end());
    auto pkg = read_parts(parts);
    ASSERT_TRUE(pkg.has_value()) << c.name << ": " << pkg.error().message;
    const OfdDocument& doc = pkg->documents.at(0);
    // A location found by trying candidates has no leading slash, whereas one named in the
    // document is kept with it, as the next test shows.
    EXPECT_EQ(doc.custom_tags_loc, c.want_loc) << c.name;
    EXPECT_EQ(doc.custom_tags.has_value(), c.want_loc.has_value()) << c.name;
  }
}

TEST(ReadPackageLists, NamedListsAndAreaHolderBlocks) {
  // Both named paths are taken from the folder that holds Main.xml. AreaHolderBlocks.xml is named
  // nowhere and is found by its place beside the document; its root X is accepted.
  auto pkg = read_parts(
      {{"OFD.xml", ofd_xml("Docs/Doc_0/Main.xml")},
       {"Docs/Doc_0/Main.xml",
        document_xml("<ofd:Attachments>Attachs/Attachments.xml</ofd:Attachments>"
                     "<ofd:CustomTags>Tags.xml</ofd:CustomTags>")},
       {"Docs/Doc_0/Attachs/Attachments.xml",
        R"(<Attachments><Attachment Name="a"><FileLoc>a.pdf</FileLoc></Attachment></Attachments>)"},
       {"Docs/Doc_0/Tags.xml", kTags},
       {"Docs/Doc_0/AreaHolderBlocks.xml",
        R"(<X><AreaHolderBlock AreaName="b" Boundary="1 2 3 4"/></X>)"}});
  ASSERT_TRUE(pkg.has_value()) << pkg.error().message;
  const OfdDocument& doc = pkg->documents.at(0);
  ASSERT_TRUE(doc.attachments.has_value());
  EXPECT_EQ(doc.attachments->at(0).file_loc, "a.pdf");
  EXPECT_EQ(doc.custom_tags_loc, "/Docs/Doc_0/Tags.xml");
  ASSERT_TRUE(doc.custom_tags.has_value());
  ASSERT_EQ(doc.area_holder_blocks.size(), 1u);
  EXPECT_EQ(doc.area_holder_blocks[0].boundary, (StBox{1, 2, 3, 4}));
}

TEST(ReadPackageLists, ListFaultsAndToleratedParts) {
  struct Case {
    const char* name;
    PartList extra;
    std::optional<std::string> error;  // none: the read succeeds
  } cases[] = {
      {"attachment list with another root",
       {{"Doc_0/A.xml", "<Other/>"}},
       "/Doc_0/A.xml 根元素应为 <Attachments>，实际为 <Other>"},
      {"broken attachment list is absent", {{"Doc_0/A.xml", "<Attachments>"}}, std::nullopt},
      {"broken area holder blocks are empty", {{"Doc_0/AreaHolderBlocks.xml", "<x"}}, std::nullopt},
  };
  // Two kinds of fault are told apart: a list that parses but has the wrong root fails the whole
  // read, while one that is not well-formed counts as absent.
  for (const auto& c : cases) {
    PartList parts = {
        {"OFD.xml", ofd_xml("Doc_0")},
        {"Doc_0/Document.xml", document_xml("<ofd:Attachments>A.xml</ofd:Attachments>")}};
    parts.insert(parts.end(), c.extra.begin(), c.extra.end());
    auto pkg = read_parts(parts);
    if (c.error) {
      ASSERT_FALSE(pkg.has_value()) << c.name;
      EXPECT_EQ(pkg.error().kind, OfdErrorKind::InvalidPackage);
      EXPECT_EQ(pkg.error().message, *c.error);
    } else {
      ASSERT_TRUE(pkg.has_value()) << c.name;
      // The area holder row stores no A.xml, so it also covers a list that Document.xml names but
      // the package lacks.
      EXPECT_FALSE(pkg->documents[0].attachments.has_value());
      EXPECT_TRUE(pkg->documents[0].area_holder_blocks.empty());
    }
  }
}

// ---- attachment files ------------------------------------------------------------

TEST(ResolveAttachmentFiles, CandidatesInOrder) {
  struct Case {
    const char* name;
    std::string file_loc;
    PartList stored;  // besides OFD.xml, Document.xml and the list
    std::optional<std::string> path;
    bool exists;
  } cases[] = {
      {"beside the list",
       "a.pdf",
       {{"Doc_0/Attachs/a.pdf", "12345"}},
       "/Doc_0/Attachs/a.pdf",
       true},
      {"beside Document.xml", "a.pdf", {{"Doc_0/a.pdf", "12345"}}, "/Doc_0/a.pdf", true},
      {"at the package root", "a.pdf", {{"a.pdf", "12345"}}, "/a.pdf", true},
      {"nowhere", "a.pdf", {}, "/Doc_0/Attachs/a.pdf", false},
      {"case differs: not found",
       "A.PDF",
       {{"Doc_0/Attachs/a.pdf", "12345"}},
       "/Doc_0/Attachs/A.PDF",
       false},
      {"external", "x://y", {{"x:/y", "12345"}}, "x://y", false},
      {"rooted with a scheme-like part", "/a://b", {{"a:/b", "12345"}}, "/a:/b", true},
  };
  for (const auto& c : cases) {
    // The list sits in Attachs, one folder below Document.xml, so the list's folder and the
    // document's folder are different candidates.
    PartList parts = {
        {"OFD.xml", ofd_xml("Doc_0")},
        {"Doc_0/Document.xml",
         document_xml("<ofd:Attachments>Attachs/Attachments.xml</ofd:Attachments>")},
        {"Doc_0/Attachs/Attachments.xml",
         R"(<Attachments><Attachment ID="9" Name="n"/><Attachment Name="m" Format="pdf" File=")" +
             c.file_loc + R"("/></Attachments>)"}};
    parts.insert(parts.end(), c.stored.begin(), c.stored.end());
    auto pkg = read_parts(parts);
    ASSERT_TRUE(pkg.has_value()) << c.name;
    auto files = resolve_attachment_files(*pkg, 0);
    ASSERT_EQ(files.size(), 2u) << c.name;
    // An attachment with no location keeps its slot in the result; its path, size and exists stay
    // at their defaults.
    EXPECT_EQ(files[0], (AttachmentFile{.id = 9, .name = "n", .index = 0})) << c.name;
    EXPECT_EQ(files[1].index, 1u);
    EXPECT_EQ(files[1].format, "pdf");
    EXPECT_EQ(files[1].path, c.path) << c.name;
    EXPECT_EQ(files[1].exists, c.exists) << c.name;
    // The list gives no Size, so 5 can only be the byte length of the stored 12345.
    EXPECT_EQ(files[1].size, c.exists ? std::optional<std::uint64_t>(5) : std::nullopt) << c.name;
  }
}

TEST(ResolveAttachmentFiles, NoDocumentOrNoList) {
  OfdPackage pkg = new_package();
  // A new package has a document but no attachment list, which gives an empty result and not an
  // error.
  EXPECT_TRUE(resolve_attachment_files(pkg, 0).empty());
  pkg.documents[0].attachments = std::vector<Attachment>{Attachment{.file_loc = "x.bin"}};
  EXPECT_TRUE(resolve_attachment_files(pkg, 1).empty());
  // A document built in memory: no list location, so the default list place
  // beside Document.xml is the first candidate.
  auto files = resolve_attachment_files(pkg, 0);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].path, "/Doc_0/x.bin");
  EXPECT_FALSE(files[0].exists);
}

}  // namespace
}  // namespace ofd::model_attachment_test
