// Every writer's parts validated against the standard's XML schemas
// (testsupport/ofd_schema_check.h): PDF to OFD, the OFD/A repair, metadata
// editing and the model's write of every part make no error of the five
// kinds (a graphic unit's children out of order, Res without BaseLoc,
// Document's children out of order, Keywords not as Keyword children, a
// Seal or CustomTag that lost its form), and PDF to OFD none at all but
// where the schemas are stricter than every producer. Over generated
// fixtures, and over the corpus: the producers' PDFs and a sample of the
// public ones converted, the OFD packages repaired. Here because it takes
// every writer. Skipped without the schemas (OFD_SCHEMA_DIR).
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>

#include "archive/ofda.h"
#include "convert/pdf2ofd/convert_pdf2ofd.h"
#include "core/document/package_reader.h"
#include "core/document/package_writer.h"
#include "core/model/resource_lookup.h"
#include "core/package/zip_package.h"
#include "fonts/index/fallback_font.h"
#include "fonts/index/system_font_index.h"
#include "meta/meta_edit.h"
#include "meta/meta_patch.h"
#include "sign/tests/kit/ses_builder.h"
#include "testsupport/corpus.h"
#include "testsupport/corpus_sample.h"
#include "testsupport/ofd_schema_check.h"
#include "testsupport/package_rewrite.h"
#include "testsupport/scratch_dir.h"
#include "testsupport/test_pdf_builder.h"

namespace ofd::app::schema_outputs_test {
namespace {

using testsupport::schema::Kind;
using testsupport::schema::PartErrors;

// The file is read in binary and whole. A file that cannot be opened gives an empty vector and no
// error of its own, so the failure shows later, when the bytes are taken for a package or a PDF.
std::vector<std::uint8_t> read_all(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The bytes are copied unchanged, zero bytes included, because the length comes from the view and
// not from a terminator.
std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// The space in front lets this follow an element name directly, as in "<ofd:Res" + kNs + "/>". The
// root of a part needs it, since the ofd: prefix of its children is declared nowhere else.
const std::string kNs = " xmlns:ofd=\"http://www.ofdspec.org/2016\"";

// The kinds one part's errors fall in.
std::set<Kind> kinds_of(std::string_view text) {
  // A set, so two errors of one kind count once. The cases below compare which kinds occur, not
  // how often libxml2 reports them.
  std::set<Kind> out;
  // The validator is used without a check of its own, so a test must pass OFD_REQUIRE_SCHEMAS
  // before it comes here.
  auto errors = testsupport::schema::validator()->validate(bytes_of(text));
  if (errors)
    for (const auto& e : *errors) out.insert(e.kind);
  return out;
}

// The layer takes ID 2, so the objects passed in begin at 3. They are pasted in unescaped and have
// to be well-formed elements already.
std::string page_with(const std::string& objects) {
  return "<ofd:Page" + kNs + "><ofd:Area><ofd:PhysicalBox>0 0 210 297</ofd:PhysicalBox></ofd:Area><ofd:Content>"
         "<ofd:Layer ID=\"2\">" + objects + "</ofd:Layer></ofd:Content></ofd:Page>";
}

const std::string kClips =
    "<ofd:Clips><ofd:Clip><ofd:Area><ofd:Path Boundary=\"0 0 5 5\"><ofd:AbbreviatedData>M 0 0 L 5 5 C"
    "</ofd:AbbreviatedData></ofd:Path></ofd:Area></ofd:Clip></ofd:Clips>";
// ofda_repair searches the page for exactly this text to swap the actions, so the pages must
// contain it through this constant and not in a spelling of their own.
const std::string kActions =
    "<ofd:Actions><ofd:Action Event=\"CLICK\"><ofd:URI URI=\"http://example.org/\"/></ofd:Action></ofd:Actions>";

// Each kind made alone in a part that is otherwise valid, and the valid
// forms beside them: the sorting of libxml2's errors is what the writer
// checks below rely on.
TEST(SchemaKinds, EachDefectFallsInItsKind) {
  // This comes before anything else in the test because kinds_of uses the validator directly.
  OFD_REQUIRE_SCHEMAS();
  // The kinds are the exact set expected, not a minimum. A defect that also set off a second kind
  // would fail its case, which shows that the kinds are told apart.
  struct Case {
    const char* what;
    std::string part;
    std::set<Kind> kinds;
  };
  // The opening tag alone: each case adds the children in the order it is about and closes the
  // element itself.
  const std::string path_object = "<ofd:PathObject ID=\"3\" Boundary=\"0 0 10 10\">";
  // Font 4 is defined nowhere. That does not matter here, as each part is validated alone and the
  // schema does not follow the reference to a resource.
  const std::string text_object = "<ofd:TextObject ID=\"3\" Boundary=\"0 0 10 10\" Font=\"4\" Size=\"3\">";
  // It stops after Pages, with Document still open, because the two cases that use it differ just
  // in the order of the elements that come next.
  const std::string doc_head = "<ofd:Document" + kNs +
                               "><ofd:CommonData><ofd:MaxUnitID>9</ofd:MaxUnitID><ofd:PageArea><ofd:PhysicalBox>"
                               "0 0 210 297</ofd:PhysicalBox></ofd:PageArea></ofd:CommonData><ofd:Pages><ofd:Page "
                               "ID=\"1\" BaseLoc=\"Pages/Page_0/Content.xml\"/></ofd:Pages>";
  // It leaves DocInfo open after DocID, the place where the keyword and date cases put their
  // element. The closing text below ends DocInfo and adds the DocRoot that the entry file needs.
  const std::string info = "<ofd:OFD" + kNs + " Version=\"1.0\" DocType=\"OFD\"><ofd:DocBody><ofd:DocInfo>"
                           "<ofd:DocID>a</ofd:DocID>";
  const std::string info_end = "</ofd:DocInfo><ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot></ofd:DocBody></ofd:OFD>";
  // It stops inside SignedInfo, after the references, where a Seal belongs. The two Seal cases
  // then differ in nothing but the Seal.
  const std::string signature =
      "<ofd:Signature" + kNs + "><ofd:SignedInfo><ofd:Provider ProviderName=\"p\"/><ofd:References>"
      "<ofd:Reference FileRef=\"/Doc_0/Document.xml\"><ofd:CheckValue>AA==</ofd:CheckValue></ofd:Reference>"
      "</ofd:References>";
  const std::string signature_end = "</ofd:SignedInfo><ofd:SignedValue>SignedValue.dat</ofd:SignedValue></ofd:Signature>";
  // The two object types want opposite colour orders: StrokeColor then FillColor in a path object,
  // FillColor then StrokeColor in a text object. The same pair of elements is therefore valid in
  // one and a GraphicUnitOrder error in the other, and a writer cannot use one order for both.
  const Case cases[] = {
      {"a path object in the standard's order",
       page_with(path_object + kActions + kClips + "<ofd:StrokeColor Value=\"0 0 0\"/><ofd:FillColor Value=\"0 0 0\"/>"
                 "<ofd:AbbreviatedData>M 0 0 L 1 1</ofd:AbbreviatedData></ofd:PathObject>"),
       {}},
      {"a text object in the standard's order",
       page_with(text_object + kActions + kClips + "<ofd:FillColor Value=\"0 0 0\"/><ofd:StrokeColor Value=\"0 0 0\"/>"
                 "<ofd:TextCode X=\"0\" Y=\"1\">a</ofd:TextCode></ofd:TextObject>"),
       {}},
      {"clips after the colours",
       page_with(path_object + "<ofd:FillColor Value=\"0 0 0\"/>" + kClips +
                 "<ofd:AbbreviatedData>M 0 0 L 1 1</ofd:AbbreviatedData></ofd:PathObject>"),
       {Kind::GraphicUnitOrder}},
      {"actions after the clips",
       page_with(text_object + kClips + kActions + "<ofd:TextCode X=\"0\" Y=\"1\">a</ofd:TextCode></ofd:TextObject>"),
       {Kind::GraphicUnitOrder}},
      {"a text object's stroke before its fill",
       page_with(text_object + "<ofd:StrokeColor Value=\"0 0 0\"/><ofd:FillColor Value=\"0 0 0\"/>"
                 "<ofd:TextCode X=\"0\" Y=\"1\">a</ofd:TextCode></ofd:TextObject>"),
       {Kind::GraphicUnitOrder}},
      {"a path object's fill before its stroke",
       page_with(path_object + "<ofd:FillColor Value=\"0 0 0\"/><ofd:StrokeColor Value=\"0 0 0\"/>"
                 "<ofd:AbbreviatedData>M 0 0 L 1 1</ofd:AbbreviatedData></ofd:PathObject>"),
       {Kind::GraphicUnitOrder}},
      {"a resource file without BaseLoc", "<ofd:Res" + kNs + "/>", {Kind::ResWithoutBaseLoc}},
      {"a resource file with BaseLoc", "<ofd:Res" + kNs + " BaseLoc=\"Res\"/>", {}},
      {"Attachments before CustomTags",
       doc_head + "<ofd:Attachments>A.xml</ofd:Attachments><ofd:CustomTags>T.xml</ofd:CustomTags></ofd:Document>",
       {Kind::DocumentOrder}},
      {"CustomTags before Attachments",
       doc_head + "<ofd:CustomTags>T.xml</ofd:CustomTags><ofd:Attachments>A.xml</ofd:Attachments></ofd:Document>", {}},
      {"Keyword children", info + "<ofd:Keywords><ofd:Keyword>a</ofd:Keyword></ofd:Keywords>" + info_end, {}},
      {"Keywords with text of its own", info + "<ofd:Keywords>a;b</ofd:Keywords>" + info_end, {Kind::Keywords}},
      {"an empty Keywords", info + "<ofd:Keywords/>" + info_end, {Kind::Keywords}},
      {"text beside Keyword children",
       info + "<ofd:Keywords>a<ofd:Keyword>b</ofd:Keyword></ofd:Keywords>" + info_end, {Kind::Keywords}},
      {"a date with a time of day", info + "<ofd:CreationDate>2024-01-02T03:04:05</ofd:CreationDate>" + info_end,
       {Kind::StrictPoint}},
      {"a Seal with its BaseLoc", signature + "<ofd:Seal><ofd:BaseLoc>Seal.esl</ofd:BaseLoc></ofd:Seal>" + signature_end,
       {}},
      {"an empty Seal", signature + "<ofd:Seal/>" + signature_end, {Kind::SealOrCustomTag}},
      {"a CustomTag with NameSpace",
       "<ofd:CustomTags" + kNs + "><ofd:CustomTag NameSpace=\"urn:x\"><ofd:FileLoc>t.xml</ofd:FileLoc></ofd:CustomTag>"
       "</ofd:CustomTags>",
       {}},
      {"a CustomTag with an empty TypeID and no NameSpace",
       "<ofd:CustomTags" + kNs + "><ofd:CustomTag TypeID=\"\"><ofd:FileLoc>t.xml</ofd:FileLoc></ofd:CustomTag>"
       "</ofd:CustomTags>",
       {Kind::SealOrCustomTag}},
      {"a numeric attachment ID",
       "<ofd:Attachments" + kNs + "><ofd:Attachment ID=\"1\" Name=\"a\"><ofd:FileLoc>a</ofd:FileLoc></ofd:Attachment>"
       "</ofd:Attachments>",
       {Kind::StrictPoint}},
      {"the archival DocType", "<ofd:OFD" + kNs + " Version=\"1.0\" DocType=\"OFD-A\"><ofd:DocBody><ofd:DocInfo>"
                               "<ofd:DocID>a</ofd:DocID>" + info_end,
       {Kind::StrictPoint}},
      {"a child outside the schema", "<ofd:Res" + kNs + " BaseLoc=\"Res\"><ofd:Mine/></ofd:Res>", {Kind::Other}},
  };
  // EXPECT and not ASSERT, so one wrong case does not hide those after it. The case's description
  // is printed because the loop gives no test name of its own.
  for (const Case& c : cases) EXPECT_EQ(kinds_of(c.part), c.kinds) << c.what;
}

// ---- Every writer's output, from generated fixtures --------------------------

// What one writer made: its parts, and the parts it worked from (none for
// a conversion, whose every part is its own).
struct Written {
  // To be read only once failure is found empty. The early returns leave it empty, and ofda_repair
  // can fill both this and failure.
  PartMap parts;
  std::optional<PartMap> input;
  std::string failure;  // why nothing was written
};

// This builds the parts directly, without a zip, so a fixture is the same text as written here
// when it serves as the input to compare with.
PartMap part_map(const std::vector<std::pair<std::string, std::string>>& texts) {
  PartMap parts;
  for (const auto& [path, text] : texts) put_part(parts, path, bytes_of(text));
  return parts;
}

// The written bytes are read back, so what gets validated is what a reader finds in the package
// and not what the writer held in memory. The input is passed through untouched for the later
// comparison.
Written parts_of_package(std::span<const std::uint8_t> bytes, std::optional<PartMap> input = std::nullopt) {
  auto pkg = read_package(bytes);
  if (!pkg) return {{}, {}, "the written package does not read: " + display_ofd_error(pkg.error())};
  return {pkg->parts, std::move(input), {}};
}

// A one-page PDF of 200 x 200 points with the page's `content`, font F1
// (Helvetica, not embedded), image Im1 (2 x 2 RGB), the page entries
// `page_extra`, the objects `more` and the Info dictionary `info`.
std::vector<std::uint8_t> pdf_of(const std::string& content, const std::string& page_extra = "",
                                 const std::vector<std::pair<std::uint64_t, std::string>>& more = {},
                                 const std::string& info = "") {
  // Object numbers 1 to 6 are taken below and 9 is kept for the Info dictionary, so the objects in
  // `more` have to use other numbers. The annotation case uses 7.
  testsupport::TestPdfBuilder b;
  b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  // The font and the image are listed in the resources even when the content draws neither.
  // page_extra goes in as raw dictionary entries, for example "/Annots [7 0 R]".
  b.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources << /Font << "
              "/F1 5 0 R >> /XObject << /Im1 6 0 R >> >> " + page_extra + " >>");
  b.stream(4, "", content);
  b.object(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  // Two by two pixels of three 8-bit components make 2 x 2 x 3 = 12 bytes. The length is given
  // because the data holds zero bytes, at which a plain C string would end.
  b.stream(6, "/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8",
           std::string("\xff\x00\x00\x00\xff\x00\x00\x00\xff\xff\xff\xff", 12));
  for (const auto& [id, body] : more) b.object(id, body);
  // The Info object and the trailer's reference to it depend on the same condition. With one and
  // not the other, the trailer would name a missing object or the dictionary would go unread.
  if (!info.empty()) b.object(9, info);
  b.xref_table(info.empty() ? "/Root 1 0 R" : "/Root 1 0 R /Info 9 0 R");
  return b.bytes();
}

// The corpus test compares failure with this text to tell a PDF the converter refused, which is
// passed over, from a package that was written and cannot be read back, which fails the test.
constexpr const char* kNotConverted = "the conversion failed";

// PDF to OFD as the application asks for it, outlines and attachments
// included, of the pages `pages` (none: every page).
Written converted(const std::vector<std::uint8_t>& pdf, std::optional<convert::PageRanges> pages = std::nullopt) {
  pdf2ofd::Pdf2OfdOptions options;
  options.page_ranges = std::move(pages);
  // Both are turned on so that the parts written for outlines and attachments are validated as
  // well.
  options.include_outlines = options.include_attachments = true;
  // A stream local to this function is handed to the converter and dropped unread, which keeps a
  // run over many files from filling the test's output.
  std::ostringstream quiet;
  auto out = pdf2ofd::convert_pdf_to_ofd(pdf, options, {nullptr, &quiet});
  // The converter's own error is replaced by the fixed text, as callers compare failure with it.
  if (!out) return {{}, {}, kNotConverted};
  return parts_of_package(out->ofd);
}

// A package in the standard's forms with every part the model writes: the
// entry file with Keyword children, Document.xml with every location,
// a page whose objects carry actions, clips and both colours, both
// resource files with their BaseLoc, annotations, attachments, custom
// tags with NameSpace, a signature list and a description with a Seal.
std::vector<std::pair<std::string, std::string>> standard_package() {
  // The IDs fit together over the parts: the page's objects are 3 to 5, the annotation has 6 and
  // 7, Font 20 is defined in PublicRes.xml and image 21 in DocumentRes.xml. MaxUnitID is 30, above
  // them all, and an ID added here has to stay within it.
  const std::string objects =
      "<ofd:TextObject ID=\"3\" Boundary=\"10 10 50 10\" Font=\"20\" Size=\"5\" Stroke=\"true\">" + kActions + kClips +
      "<ofd:FillColor Value=\"255 0 0\"/><ofd:StrokeColor Value=\"0 0 255\"/>"
      "<ofd:TextCode X=\"0\" Y=\"5\">Hi</ofd:TextCode></ofd:TextObject>"
      "<ofd:PathObject ID=\"4\" Boundary=\"10 30 20 20\" Fill=\"true\">" + kActions + kClips +
      "<ofd:StrokeColor Value=\"0 0 0\"/><ofd:FillColor Value=\"0 255 0\"/>"
      "<ofd:AbbreviatedData>M 1 1 L 19 1 L 19 19 C</ofd:AbbreviatedData></ofd:PathObject>"
      "<ofd:ImageObject ID=\"5\" Boundary=\"40 30 20 20\" CTM=\"20 0 0 20 0 0\" ResourceID=\"21\">" + kClips +
      "</ofd:ImageObject>";
  // File names inside a resource file count from its BaseLoc: f.ttf in Doc_0/PublicRes.xml with
  // BaseLoc "Res" is the part Doc_0/Res/f.ttf. A location and the part it names must be changed
  // together. ofda_repair also cuts some elements out by their exact text, so their spelling
  // matters there too.
  return {
      {"OFD.xml",
       "<ofd:OFD" + kNs + " Version=\"1.0\" DocType=\"OFD\"><ofd:DocBody><ofd:DocInfo><ofd:DocID>a1</ofd:DocID>"
       "<ofd:Title>t</ofd:Title><ofd:Keywords><ofd:Keyword>甲</ofd:Keyword><ofd:Keyword>乙</ofd:Keyword>"
       "</ofd:Keywords><ofd:Creator>c</ofd:Creator><ofd:CustomDatas><ofd:CustomData Name=\"k\">v</ofd:CustomData>"
       "</ofd:CustomDatas></ofd:DocInfo><ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot>"
       "<ofd:Signatures>Doc_0/Signs/Signatures.xml</ofd:Signatures></ofd:DocBody></ofd:OFD>"},
      {"Doc_0/Document.xml",
       "<ofd:Document" + kNs + "><ofd:CommonData><ofd:MaxUnitID>30</ofd:MaxUnitID><ofd:PageArea><ofd:PhysicalBox>"
       "0 0 210 297</ofd:PhysicalBox></ofd:PageArea><ofd:PublicRes>PublicRes.xml</ofd:PublicRes>"
       "<ofd:DocumentRes>DocumentRes.xml</ofd:DocumentRes></ofd:CommonData><ofd:Pages><ofd:Page ID=\"1\" "
       "BaseLoc=\"Pages/Page_0/Content.xml\"/></ofd:Pages><ofd:Annotations>Annots/Annotations.xml</ofd:Annotations>"
       "<ofd:CustomTags>Tags/CustomTags.xml</ofd:CustomTags><ofd:Attachments>Attachs/Attachments.xml"
       "</ofd:Attachments></ofd:Document>"},
      {"Doc_0/Pages/Page_0/Content.xml", page_with(objects)},
      {"Doc_0/PublicRes.xml", "<ofd:Res" + kNs + " BaseLoc=\"Res\"><ofd:Fonts><ofd:Font ID=\"20\" FontName=\"宋体\">"
                              "<ofd:FontFile>f.ttf</ofd:FontFile></ofd:Font></ofd:Fonts></ofd:Res>"},
      {"Doc_0/DocumentRes.xml", "<ofd:Res" + kNs + " BaseLoc=\"Res\"><ofd:MultiMedias><ofd:MultiMedia ID=\"21\" "
                                "Type=\"Image\" Format=\"PNG\"><ofd:MediaFile>i.png</ofd:MediaFile></ofd:MultiMedia>"
                                "</ofd:MultiMedias></ofd:Res>"},
      {"Doc_0/Res/f.ttf", "font"},
      {"Doc_0/Res/i.png", std::string("\x89PNG\r\n\x1a\n", 8)},
      {"Doc_0/Annots/Annotations.xml", "<ofd:Annotations" + kNs + "><ofd:Page PageID=\"1\"><ofd:FileLoc>Page_0/"
                                       "Annotation.xml</ofd:FileLoc></ofd:Page></ofd:Annotations>"},
      {"Doc_0/Annots/Page_0/Annotation.xml",
       "<ofd:PageAnnot" + kNs + "><ofd:Annot ID=\"6\" Type=\"Link\" Creator=\"c\" LastModDate=\"2024-01-02\">"
       "<ofd:Appearance Boundary=\"10 10 20 20\"><ofd:PathObject ID=\"7\" Boundary=\"0 0 20 20\">" + kActions +
       "<ofd:StrokeColor Value=\"0 0 255\"/><ofd:AbbreviatedData>M 0 0 L 20 0 L 20 20 C</ofd:AbbreviatedData>"
       "</ofd:PathObject></ofd:Appearance></ofd:Annot></ofd:PageAnnot>"},
      {"Doc_0/Attachs/Attachments.xml", "<ofd:Attachments" + kNs + "><ofd:Attachment ID=\"a8\" Name=\"a.txt\">"
                                        "<ofd:FileLoc>a.txt</ofd:FileLoc></ofd:Attachment></ofd:Attachments>"},
      {"Doc_0/Attachs/a.txt", "a"},
      {"Doc_0/Tags/CustomTags.xml", "<ofd:CustomTags" + kNs + "><ofd:CustomTag NameSpace=\"urn:invoice\">"
                                    "<ofd:FileLoc>invoice.xml</ofd:FileLoc></ofd:CustomTag></ofd:CustomTags>"},
      {"Doc_0/Tags/invoice.xml", "<invoice/>"},
      {"Doc_0/Signs/Signatures.xml", "<ofd:Signatures" + kNs + "><ofd:Signature ID=\"s1\" Type=\"Seal\" "
                                     "BaseLoc=\"Sign_0/Signature.xml\"/></ofd:Signatures>"},
      {"Doc_0/Signs/Sign_0/Signature.xml",
       "<ofd:Signature" + kNs + "><ofd:SignedInfo><ofd:Provider ProviderName=\"p\"/><ofd:References>"
       "<ofd:Reference FileRef=\"/Doc_0/Document.xml\"><ofd:CheckValue>AA==</ofd:CheckValue></ofd:Reference>"
       "</ofd:References><ofd:StampAnnot ID=\"t1\" PageRef=\"1\" Boundary=\"1 1 30 30\"/><ofd:Seal>"
       "<ofd:BaseLoc>Seal.esl</ofd:BaseLoc></ofd:Seal></ofd:SignedInfo><ofd:SignedValue>SignedValue.dat"
       "</ofd:SignedValue></ofd:Signature>"},
      {"Doc_0/Signs/Sign_0/Seal.esl", "seal"},
      {"Doc_0/Signs/Sign_0/SignedValue.dat", "value"},
  };
}

// Every part of the standard package written by the model (package_rewrite.h).
Written model_write() {
  // The input is kept beside the result, since the test first checks that the fixture is valid and
  // only then blames an error on the writer.
  const PartMap input = part_map(standard_package());
  // The parts are read straight from the map with no zip between, so this case is about the
  // model's reading and writing of XML alone.
  auto pkg = read_package_parts(input);
  if (!pkg) return {{}, {}, "the fixture does not read: " + display_ofd_error(pkg.error())};
  auto parts = testsupport::rewrite_every_part(*pkg);
  if (!parts) return {{}, {}, "the write failed: " + display_ofd_error(parts.error())};
  // The rewritten parts are moved out, while the const input is copied.
  return {std::move(*parts), input, {}};
}

// A seal signature value whose picture is a PNG (its signature is not
// valid, which stripping does not look at).
std::string png_seal_value() {
  // The length is needed for the zero bytes: 8 bytes of PNG signature and 4 zeros make 12. Without
  // it the string would end after the signature.
  const sign::Bytes ses = sign::kit::ses_with_picture("png", std::string("\x89PNG\r\n\x1a\n\0\0\0\0", 12));
  // The signature value is carried as a string because the fixture's parts are path and text
  // pairs. part_map turns it back into the same bytes.
  return std::string(ses.begin(), ses.end());
}

// The OFD/A repair of a signed package without document resources: the
// stripped seal's picture goes into a new DocumentRes.xml, the page loses
// its URI actions (so it is written again, its objects keeping their Goto
// actions, clips and colours) and Document.xml names the new file.
Written ofda_repair() {
  // A copy of its own, edited below into a package that gives the repair something to do in each
  // of the three parts checked at the end.
  auto texts = standard_package();
  // Each action list holds a Goto and a URI. With the URI gone the list still has its Goto, so
  // Actions stays in the rewritten object and its place before Clips is tested. A list with a URI
  // alone would leave nothing to put in order.
  const std::string goto_actions =
      "<ofd:Actions><ofd:Action Event=\"CLICK\"><ofd:Goto><ofd:Dest Type=\"Fit\" PageID=\"1\"/></ofd:Goto>"
      "</ofd:Action><ofd:Action Event=\"CLICK\"><ofd:URI URI=\"http://example.org/\"/></ofd:Action></ofd:Actions>";
  // Taking these parts out leaves references to them behind: the locations in Document.xml and the
  // image object that uses resource 21. The loop below removes those too, or the fixture would
  // name parts it does not have.
  std::erase_if(texts, [](const auto& part) {
    return part.first == "Doc_0/DocumentRes.xml" || part.first.starts_with("Doc_0/Annots/");
  });
  for (auto& [path, text] : texts) {
    if (path == "Doc_0/Pages/Page_0/Content.xml") {
      // The search starts from the beginning each time and still ends, because the new text does
      // not contain the old one: after the first Action it has Goto where kActions has URI. The
      // page has two matches, in the text object and in the path object.
      for (std::size_t at; (at = text.find(kActions)) != std::string::npos;) text.replace(at, kActions.size(), goto_actions);
      // The image object goes because its resource was defined in the DocumentRes.xml taken out
      // above.
      const std::size_t image = text.find("<ofd:ImageObject");
      // The count runs from the start of the opening tag to the end of the closing one: with the
      // closing tag found at e, it is e + 18 - image, 18 being that tag's length.
      text.erase(image, text.find("</ofd:ImageObject>") + std::string_view("</ofd:ImageObject>").size() - image);
    }
    if (path == "Doc_0/Document.xml") {
      // The count is the length of the element as standard_package writes it. If the location
      // there changes, this text must change with it, or the cut ends in the wrong place.
      text.erase(text.find("<ofd:DocumentRes>"), std::string_view("<ofd:DocumentRes>DocumentRes.xml</ofd:DocumentRes>").size());
      text.erase(text.find("<ofd:Annotations>"),
                 std::string_view("<ofd:Annotations>Annots/Annotations.xml</ofd:Annotations>").size());
    }
    // The repair takes the seal's picture from this value, and that picture is what makes it write
    // a new DocumentRes.xml.
    if (path == "Doc_0/Signs/Sign_0/SignedValue.dat") text = png_seal_value();
  }
  // Built after the edits, so the comparison at the end is with the package the repair was given
  // and not with the standard one.
  const PartMap input = part_map(texts);
  auto pkg = read_package_parts(input);
  if (!pkg) return {{}, {}, "the fixture does not read: " + display_ofd_error(pkg.error())};
  // This resolver finds no program for any font, so it brings none of the machine's fonts into the
  // case.
  const archive::FontResolver none = [](const FontResource&) { return std::optional<archive::FontProgram>(); };
  // The package is moved into the repair. The parts in `input` are a separate map and stay as they
  // were for the comparison below.
  auto outcome = archive::repair_ofda(std::move(*pkg), none,
                                      archive::RepairOptions{.strip_signature = true, .record_repair_info = true});
  if (!outcome) return {{}, {}, "the repair failed: " + outcome.error().message};
  auto written = write_package(outcome->package);
  if (!written) return {{}, {}, "the write failed"};
  Written out = parts_of_package(*written, input);
  // The parts the case is about are the repair's own.
  for (const char* part : {"Doc_0/DocumentRes.xml", "Doc_0/Pages/Page_0/Content.xml", "Doc_0/Document.xml"}) {
    // DocumentRes.xml is not in the input, so for it `before` is null and being present is enough.
    // The page and Document.xml exist in both, and their bytes must differ.
    const PartBuffer after = find_part(out.parts, part), before = find_part(input, part);
    // Without this check the case could pass on parts the repair had merely copied. The names are
    // appended, so one run reports every part that was left as it was.
    if (!after || (before && *after == *before)) out.failure += std::string(part) + " not written again; ";
  }
  return out;
}

// The metadata edit of a file with Keyword children: its keywords set to
// `keywords`, or its title alone.
Written metadata_edit(const char* patch_json) {
  // The scratch folder has to live until the edited file is read back in the last line.
  testsupport::ScratchDir scratch;
  const PartMap input = part_map(standard_package());
  // Packed into a real file, because the metadata edit works on a path and not on parts in memory.
  auto zip = write_zip_parts(input);
  if (!zip) return {{}, {}, "the fixture does not pack"};
  const std::filesystem::path file = scratch.write("a.ofd", *zip);
  // The text is parsed by the throwing form of parse, so a case must pass well-formed JSON. A
  // patch the editor does not accept comes back as a failure instead.
  auto patch = meta::meta_edit_patch_from_json(nlohmann::json::parse(patch_json));
  if (!patch) return {{}, {}, "the patch does not read"};
  auto edited = meta::meta_edit_file(file.string(), *patch, true);
  if (!edited) return {{}, {}, "the edit failed: " + edited.error()};
  // The result is read from the path that was edited, so this relies on the edit writing over its
  // input.
  return parts_of_package(read_all(file), input);
}

// The writer is held as a function and not as its result, so nothing is converted while the table
// is set up. It runs inside the test, after the schema check and the installing of the decoders.
struct WriterCase {
  // This becomes the end of the test's name, so it has to be unique and made of letters, digits
  // and underscores.
  const char* name;
  std::function<Written()> write;
  bool strict_points_only;  // nothing may fail but where the schemas are stricter than every producer
};

// The conversions set the strict flag, as every part they leave is their own. The writers that
// start from the standard package do not. The case with a lone semicolon as its keywords is there
// because an empty Keywords element is itself an error: the converter has to leave the element
// out.
const WriterCase kWriterCases[] = {
    {"PdfToOfdClip", [] { return converted(pdf_of("q 20 20 100 100 re W n 0 0 1 rg 0 0 200 200 re f Q")); }, true},
    {"PdfToOfdFilledAndStrokedPath",
     [] { return converted(pdf_of("q 10 10 150 150 re W n 1 0 0 rg 0 0 1 RG 4 w 30 30 100 80 re B Q")); }, true},
    {"PdfToOfdTextWithFillAndStroke",
     [] {
       // Text mode 2 fills and strokes, so one text object carries both colours and, from the
       // rectangle before it, a clip. That is the mix in which a wrong order of children shows.
       // The image is drawn outside that clip, after the Q.
       return converted(pdf_of("q 0 0 150 150 re W n BT /F1 24 Tf 2 Tr 1 0 0 rg 0 0 1 RG 20 60 Td (Hello) Tj ET Q "
                               "q 40 0 0 40 100 100 cm /Im1 Do Q"));
     },
     true},
    {"PdfToOfdAnnotationWithAnAction",
     [] {
       // The page's Annots entry and object 7 have to go together: the first goes into the page
       // dictionary and the second into the list of further objects.
       return converted(pdf_of("0 0 1 rg 10 10 50 50 re f", "/Annots [7 0 R]",
                               {{7, "<< /Type /Annot /Subtype /Link /Rect [10 10 60 60] /Border [0 0 2] /C [1 0 0] "
                                    "/A << /S /URI /URI (http://example.org/) >> >>"}}));
     },
     true},
    {"PdfToOfdKeywordsInTheInfoDictionary",
     [] { return converted(pdf_of("0 g 10 10 50 50 re f", "", {}, "<< /Title (t) /Keywords (OFD; PDF, \\(x\\) ;) >>")); },
     true},
    {"PdfToOfdEmptyKeywords", [] { return converted(pdf_of("0 g 10 10 50 50 re f", "", {}, "<< /Keywords ( ; ) >>")); },
     true},
    {"OfdaRepairRewritesPagesAndDocument", ofda_repair, false},
    {"MetadataEditOfKeywords", [] { return metadata_edit(R"({"keywords":"丙；丁, 戊"})"); }, false},
    {"MetadataEditLeavesKeywords", [] { return metadata_edit(R"({"title":"新"})"); }, false},
    {"ModelWriteOfEveryPart", model_write, false},
};

// GoogleTest finds this by argument lookup. Without it a failing case would be shown as the raw
// bytes of the struct.
void PrintTo(const WriterCase& c, std::ostream* out) { *out << c.name; }

class SchemaOfOutputs : public ::testing::TestWithParam<WriterCase> {};

TEST_P(SchemaOfOutputs, NoErrorOfTheFiveKinds) {
  OFD_REQUIRE_SCHEMAS();
  // Installed before the writer runs, because a conversion decodes the page's images.
  pdf2ofd::install_pdf_image_decoders();
  // Input and output come back together, so the checks below know whether an error can have been
  // there before the writer ran.
  const Written written = GetParam().write();
  // The test stops here on failure, since the parts may be empty and the checks below would then
  // report something beside the point.
  ASSERT_TRUE(written.failure.empty()) << written.failure;
  // A conversion from PDF has no input and goes straight on to the check of its output.
  if (written.input) {
    // The input is valid but where the schemas are stricter than every
    // producer, so every error of the output is the writer's.
    const auto input_errors = testsupport::schema::validate_package(*written.input);
    EXPECT_TRUE(testsupport::schema::non_strict_lines(input_errors).empty())
        << "the fixture itself:\n" << testsupport::schema::non_strict_lines(input_errors);
  }
  // No input is passed for comparison, so every error found counts against the writer. The corpus
  // test of the repair passes one, as its packages are not known to be valid.
  const auto errors = testsupport::schema::validate_package(written.parts);
  // There is one entry per validated part, valid or not. Without this line a package with hardly
  // any XML would pass, since it has no errors to show.
  EXPECT_GT(errors.size(), 2u) << "too few XML parts validated";
  EXPECT_TRUE(testsupport::schema::writer_kind_lines(errors).empty()) << testsupport::schema::writer_kind_lines(errors);
  // For these cases the Other kind is refused too, which the check above lets through. Only
  // StrictPoint remains allowed.
  if (GetParam().strict_points_only) {
    EXPECT_TRUE(testsupport::schema::non_strict_lines(errors).empty()) << testsupport::schema::non_strict_lines(errors);
  }
  // Every file a resource file names is a part of the package.
  auto pkg = read_package_parts(written.parts);
  // ASSERT, because the next line reaches into the package.
  ASSERT_TRUE(pkg.has_value());
  const OfdDocument& doc = pkg->documents.at(0);
  // The scope's two lists run side by side: the files named by sets[i] are resolved against
  // bases[i]. Taking the base of another set would look in the wrong folder.
  const ResourceScope scope = resource_scope_of(doc);
  for (std::size_t i = 0; i < scope.sets.size(); ++i) {
    std::vector<std::string> files;
    // A font that is not embedded names no file and has nothing to find. Helvetica in the PDF
    // fixtures is not embedded in its source.
    for (const FontResource& font : scope.sets[i]->fonts)
      if (font.font_file) files.push_back(*font.font_file);
    for (const MultiMedia& media : scope.sets[i]->multimedias)
      if (media.media_file) files.push_back(*media.media_file);
    // The schema asks for a BaseLoc but cannot tell whether it is the right one. This does: f.ttf
    // with the base Doc_0/Res must be the part Doc_0/Res/f.ttf, and a writer that added a BaseLoc
    // without regard to its files would fail here.
    for (const std::string& file : files) EXPECT_TRUE(has_part(pkg->parts, resolve_loc(file, scope.bases[i]))) << file;
  }
}

INSTANTIATE_TEST_SUITE_P(Writers, SchemaOfOutputs, ::testing::ValuesIn(kWriterCases),
                         [](const ::testing::TestParamInfo<WriterCase>& c) { return c.param.name; });

// ---- The writers over the corpus ------------------------------------------

#if defined(__SANITIZE_ADDRESS__)
constexpr std::size_t kPublicPdfEvery = 60;
// Address sanitizer slows the conversions a good deal, so its build takes one producer file in 5
// and one public PDF in 60.
constexpr std::size_t kProducerEvery = 5;
#else
// A step of 12 over 100 files takes those at 0, 12, 24 and so on to 96, which is 9 files.
constexpr std::size_t kPublicPdfEvery = 12;
// A step of 1 takes every producer file in a normal build.
constexpr std::size_t kProducerEvery = 1;
#endif

// Parts per kind over many packages, and the packages with any error.
struct Figures {
  testsupport::census::Tally tally;
  std::size_t packages = 0;
  std::size_t packages_with_errors = 0;
  // Collected over the whole corpus and checked once at the end, so a run lists every package at
  // fault and does not stop at the first.
  std::string writer_kind_lines;

  // A package counts among those with errors for an error of any kind, StrictPoint included. That
  // number can therefore be high while writer_kind_lines stays empty and the test passes.
  void add(const std::vector<PartErrors>& parts, const std::string& name) {
    ++packages;
    if (std::ranges::any_of(parts, [](const PartErrors& p) { return !p.errors.empty(); })) ++packages_with_errors;
    tally += testsupport::schema::schema_tally(parts);
    // The name is added only when there are lines to go with it. An empty string is what the tests
    // take as success, so a bare name would make them fail.
    if (std::string lines = testsupport::schema::writer_kind_lines(parts); !lines.empty())
      writer_kind_lines += name + ":\n" + lines;
  }
  std::string text() const {
    std::ostringstream out;
    // The maps are const here, so operator[] is not available. A key that was never counted reads
    // as 0.
    const auto count = [&](const std::map<std::string, std::uint64_t>& m, const std::string& key) {
      const auto it = m.find(key);
      return it == m.end() ? std::uint64_t{0} : it->second;
    };
    out << packages << " packages, " << packages_with_errors << " with an invalid part; "
        << count(tally.standard, "parts") << " parts validated, " << count(tally.standard, "valid parts")
        << " valid; invalid parts per kind:\n";
    // Each kind gets its line even at 0, so the printed reports of two runs can be compared line
    // by line.
    for (Kind kind : testsupport::schema::kKinds) {
      const std::string name(testsupport::schema::kind_name(kind));
      out << "  " << name << ": " << count(tally.outside, name);
      if (const auto it = tally.example.find(name); it != tally.example.end()) out << "   e.g. " << it->second;
      out << "\n";
    }
    return out.str();
  }
};

TEST(SchemaOfOutputsCorpus, PdfToOfdMakesNoErrorOfTheFiveKinds) {
  OFD_REQUIRE_CORPUS();
  OFD_REQUIRE_SCHEMAS();
  pdf2ofd::install_pdf_image_decoders();
  // Being set is enough, whatever the value, even an empty one. Every file is then converted, with
  // no sampling.
  const bool plain = std::getenv("OFD_TEST_PLAIN") != nullptr;
  Figures figures;
  for (const char* folder : {"producers", "pdf"}) {
    // The folder is compared as a string_view because comparing two char pointers would compare
    // addresses and not text.
    const std::size_t every = plain ? 1 : std::string_view(folder) == "pdf" ? kPublicPdfEvery : kProducerEvery;
    const auto files = testsupport::corpus_files(folder, ".pdf");
    for (std::size_t i = 0; i < files.size(); i += every) {
      // Only pages 1 to 3 are asked for, which bounds the time a long document takes.
      const Written written = converted(read_all(files[i]), convert::PageRanges{{1, 3}});
      if (written.failure == kNotConverted) continue;  // refused: nothing written
      // A package that was written and does not read back is a defect of the writer, unlike a
      // refusal, so it ends the test.
      ASSERT_TRUE(written.failure.empty()) << files[i].filename() << ": " << written.failure;
      figures.add(testsupport::schema::validate_package(written.parts), files[i].filename().string());
    }
  }
  // Printed whether the test passes or not, since errors outside the five kinds show nowhere else.
  std::printf("PDF to OFD: %s", figures.text().c_str());
  EXPECT_TRUE(figures.writer_kind_lines.empty()) << figures.writer_kind_lines;
}

// What the OFD/A mode of a batch makes of each OFD package (signed ones
// stripped, so that each is repaired or converted), written, against the
// package it came from.
TEST(SchemaOfOutputsCorpus, OfdaRepairMakesNoErrorOfTheFiveKinds) {
  OFD_REQUIRE_CORPUS();
  OFD_REQUIRE_SCHEMAS();
  // The index is held in this scope for as long as the resolver made from it is in use.
  const auto index = fonts::system_font_index();
  const archive::FontResolver resolver = archive::index_font_resolver(*index);
  const auto fallback = fonts::load_fallback_font();
  const std::size_t step = testsupport::corpus_sample_step(3);
  Figures figures;
  std::size_t n = 0;
  for (const auto& path : testsupport::corpus_files("ofd", ".ofd")) {
    // The counter goes up for each file, before any is passed over, so which files are in the
    // sample does not depend on how many were encrypted or unreadable.
    if (!testsupport::in_corpus_sample(n++, step)) continue;
    const auto bytes = read_all(path);
    if (is_encrypted_package(bytes)) continue;
    auto pkg = read_package(bytes);
    // Packages with two or more document bodies are passed over along with those that do not read.
    // The signature check below looks at the first document alone.
    if (!pkg || pkg->bodies.size() >= 2) continue;
    // Copied before the package is moved into the converter or the repair. The checks, the
    // signature test and the final comparison all read this copy.
    const OfdPackage input = *pkg;
    // A signature list that is present but empty counts as unsigned, and so does a package without
    // documents, which the first condition guards.
    const bool signed_doc = !input.documents.empty() && input.documents[0].signatures &&
                            !input.documents[0].signatures->signatures.empty();
    std::optional<OfdPackage> output;
    // Only a package that is compliant and unsigned is converted. A compliant but signed one goes
    // to the repair, where its signature is stripped, and so does everything that is not
    // compliant.
    if (archive::report_is_compliant(archive::check_ofda(input)) && !signed_doc) {
      if (auto converted = archive::convert_to_ofda(std::move(*pkg))) output = std::move(*converted);
    } else {
      // Unlike ofda_repair above, this embeds fonts, from the system's index with a fallback, and
      // mends images, so more of the repair's writing is covered. Stripping is asked for only
      // where there is a signature.
      const archive::RepairOptions options{.fallback_font = fallback, .embed_fonts = true, .fix_images = true,
                                           .strip_signature = signed_doc, .record_repair_info = true};
      if (auto outcome = archive::repair_ofda(std::move(*pkg), resolver, options)) output = std::move(outcome->package);
    }
    if (!output) continue;  // refused: nothing written
    auto written = write_package(*output);
    ASSERT_TRUE(written.has_value()) << path.filename();
    // Read back from the written bytes, so the parts validated are those a reader would get.
    auto back = read_package(*written);
    ASSERT_TRUE(back.has_value()) << path.filename();
    // The source parts go along because a corpus package can carry errors from its own producer,
    // which are not the repair's doing.
    figures.add(testsupport::schema::validate_package(back->parts, &input.parts), path.filename().string());
  }
  std::printf("OFD/A repair: %s", figures.text().c_str());
  EXPECT_TRUE(figures.writer_kind_lines.empty()) << figures.writer_kind_lines;
}

}  // namespace
}  // namespace ofd::app::schema_outputs_test
