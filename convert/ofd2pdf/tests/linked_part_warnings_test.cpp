// Parts a page reaches through a list of the document: the annotation files
// its annotation index names and the signature files behind its seals. An
// annotation file is looked for beside the index where the index really
// lies, then beside Document.xml, and a missing one is named by the path
// beside the index; a seal whose signature files are lost is warned of,
// and the pages are still drawn and the file still written. Each case is
// checked in the preview's drawing and in OFD to PDF.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/parallel_for.h"
#include "base/read_file.h"
#include "convert/ofd2pdf/convert_ofd2pdf.h"
#include "core/document/package_reader.h"
#include "core/package/part_map.h"
#include "core/package/zip_package.h"
#include "render/tests/ofd_fixture.h"
#include "render/tests/seal_fixtures.h"
#include "render/walk/render_page.h"
#include "sign/der/der_writer.h"
#include "testsupport/corpus.h"
#include "testsupport/page_similarity.h"
#include "testsupport/run_program.h"
#include "testsupport/scratch_dir.h"

namespace ofd::ofd2pdf::linked_part_warnings_test {
namespace {

using Bytes = std::vector<std::uint8_t>;
using render_fixtures::ns;
using render_fixtures::text_part;

// Stores the bytes of the text alone, without a terminating null. The rows of seal_rows call this
// again for a path that is already in the map and count on the new text taking the old part's
// place.
void put_text(PartMap& parts, const std::string& path, const std::string& text) {
  put_part(parts, path, Bytes(text.begin(), text.end()));
}

// A failed write is recorded by EXPECT_TRUE and gives empty bytes, since the ASSERT macros cannot
// be used in a function that returns a value. The caller then goes on and fails where it reads the
// package.
Bytes zip_of(const PartMap& parts) {
  auto bytes = write_zip_parts(parts);
  EXPECT_TRUE(bytes.has_value());
  return bytes ? std::move(*bytes) : Bytes{};
}

// One page drawn as the preview draws it (annotations and stamps on, the
// warnings collected), at 1 px/mm.
struct Preview {
  // Empty also when the package could not be read, so an empty list alone does not prove that a
  // page was drawn.
  std::vector<std::string> warnings;
  // None when the package or the page failed; a caller has to check it before handing it to
  // black_at.
  std::optional<render::Pixmap> canvas;
};

// `page` counts from 0 here, while the warnings count pages from 1: page 0 gives warnings that
// name page 1. The document is the package's first.
Preview preview_page(const Bytes& ofd, std::size_t page) {
  Preview out;
  auto package = read_package(ofd);
  EXPECT_TRUE(package.has_value()) << (package ? "" : display_ofd_error(package.error()));
  if (!package) return out;
  render::RenderOptions options;
  options.scale = 1;
  // The options hold a shared pointer, so what the drawing appends can be read here afterwards. A
  // new list for each call keeps one page's warnings out of the next page's.
  options.warnings = std::make_shared<std::vector<std::string>>();
  auto target = render::render_page_pixmap(*package, 0, page, options);
  EXPECT_TRUE(target.has_value()) << (target ? "" : target.error());
  if (target) out.canvas = target->canvas();
  // Copied whether or not the drawing succeeded, so a failed page still shows what it warned of.
  out.warnings = *options.warnings;
  return out;
}

// The pixels lie row by row, four bytes each: on a canvas 100 wide, x 65 and y 25 start at (25 *
// 100 + 65) * 4 = 10260. The point must lie inside the canvas, as nothing here checks it. The
// limit of 30 accepts colours slightly off pure black, and alpha is not looked at.
bool black_at(const render::Pixmap& canvas, std::uint32_t x, std::uint32_t y) {
  const std::size_t i = (std::size_t{y} * canvas.width + x) * 4;
  return canvas.rgba[i] < 30 && canvas.rgba[i + 1] < 30 && canvas.rgba[i + 2] < 30;
}

// ---- annotation files ----

// The appearance every annotation file here holds: a black square at
// 50..80 x 10..40 mm on a 100 mm page.
const char* const kAnnotationFile =
    "<ofd:Annot ID=\"6\" Type=\"Stamp\"><ofd:Appearance Boundary=\"50 10 30 30\"><ofd:PathObject ID=\"7\" "
    "Boundary=\"0 0 30 30\" Fill=\"true\" Stroke=\"false\"><ofd:FillColor Value=\"0 0 0\"/><ofd:AbbreviatedData>"
    "M 0 0 L 30 0 L 30 30 L 0 30 C</ofd:AbbreviatedData></ofd:PathObject></ofd:Appearance></ofd:Annot>";

// A one-page package whose Document.xml names the annotation index
// `index_loc` (lying at Doc_0/`index_loc`), which lists `file_loc` for the
// page; the annotation file lies at `file_path`, or nowhere.
Bytes annotated_package(const std::string& index_loc, const std::string& file_loc, const char* file_path) {
  PartMap parts;
  put_text(parts, "OFD.xml", render_fixtures::ofd_xml());
  put_text(parts, "Doc_0/Document.xml",
           ns("<ofd:Document") +
               "><ofd:CommonData><ofd:MaxUnitID>9</ofd:MaxUnitID><ofd:PageArea><ofd:PhysicalBox>0 0 100 100"
               "</ofd:PhysicalBox></ofd:PageArea></ofd:CommonData><ofd:Pages><ofd:Page ID=\"1\" "
               "BaseLoc=\"Pages/Page_0/Content.xml\"/></ofd:Pages><ofd:Annotations>" + index_loc +
               "</ofd:Annotations></ofd:Document>");
  // The layer is empty, so a black pixel on this page can only come from the annotation.
  put_text(parts, "Doc_0/Pages/Page_0/Content.xml", ns("<ofd:Page") + "><ofd:Content><ofd:Layer ID=\"3\"/></ofd:Content></ofd:Page>");
  // The index's folder comes from `index_loc`: "Notes/Index.xml" lies at Doc_0/Notes/Index.xml,
  // and a `file_loc` of "Page_0.xml" taken beside it means Doc_0/Notes/Page_0.xml.
  put_text(parts, "Doc_0/" + index_loc,
           ns("<ofd:Annotations") + "><ofd:Page PageID=\"1\"><ofd:FileLoc>" + file_loc +
               "</ofd:FileLoc></ofd:Page></ofd:Annotations>");
  // With a null `file_path` the index still lists the file but no part is written, which is the
  // missing case.
  if (file_path) put_text(parts, file_path, ns("<ofd:PageAnnot") + ">" + kAnnotationFile + "</ofd:PageAnnot>");
  return zip_of(parts);
}

struct AnnotationRow {
  const char* what;
  // A function, so that a package is built or read when the test reaches its row and not while the
  // static table is set up.
  std::function<std::optional<Bytes>()> package;  // none: the case file is not there
  // Null also means that the annotation square must be drawn; a path means that it must not.
  const char* missing;                            // the path the one warning names; null: none
};

// An absent corpus and a file that cannot be read both give none, and the test skips such a row
// instead of failing it.
std::optional<Bytes> case_file(const char* name) {
  const auto corpus = testsupport::corpus_dir();
  if (!corpus) return std::nullopt;
  auto bytes = base::read_file(*corpus / "cases" / name, std::size_t{1} << 20);
  if (!bytes) return std::nullopt;
  return std::move(*bytes);
}

// The paths in `missing` begin with a slash, as the warnings print them, though the parts
// themselves are put in without one.
const AnnotationRow kAnnotationRows[] = {
    {"index beside Document.xml, its file beside it",
     [] { return annotated_package("Annotations.xml", "Pages/Page_0/Annotation.xml", "Doc_0/Pages/Page_0/Annotation.xml"); },
     nullptr},
    {"index beside Document.xml, its file missing: named beside the index",
     [] { return annotated_package("Annotations.xml", "Pages/Page_0/Annotation.xml", nullptr); },
     "/Doc_0/Pages/Page_0/Annotation.xml"},
    {"index in a folder of its own, its file beside it",
     [] { return annotated_package("Notes/Index.xml", "Page_0.xml", "Doc_0/Notes/Page_0.xml"); }, nullptr},
    {"index in a folder of its own, its file missing",
     [] { return annotated_package("Notes/Index.xml", "Page_0.xml", nullptr); }, "/Doc_0/Notes/Page_0.xml"},
    {"index in Annots, its file only beside Document.xml",
     [] {
       // Beside the index the file would be Doc_0/Annots/Pages/Page_0/Annotation.xml, which is not
       // there. It is found only by the second look, from the folder of Document.xml, and that
       // must raise no warning.
       return annotated_package("Annots/Annotations.xml", "Pages/Page_0/Annotation.xml",
                                "Doc_0/Pages/Page_0/Annotation.xml");
     },
     nullptr},
    {"index in Annots, its file missing",
     [] { return annotated_package("Annots/Annotations.xml", "Page_0/Annotation.xml", nullptr); },
     "/Doc_0/Annots/Page_0/Annotation.xml"},
    {"case annot_index_docdir_missing.ofd", [] { return case_file("annot_index_docdir_missing.ofd"); },
     "/Doc_0/Pages/Page_0/Annotation.xml"},
    {"case annot_index_docdir.ofd", [] { return case_file("annot_index_docdir.ofd"); }, nullptr},
    {"case annot_fileloc_docfolder.ofd", [] { return case_file("annot_fileloc_docfolder.ofd"); }, nullptr},
};

TEST(LinkedPartWarnings, AnnotationFilesAreFoundAndNamedBesideTheIndexAsItLies) {
  testsupport::ScratchDir scratch;
  // Without pdftoppm only the check of the PDF's pixels is left out; the warnings and the preview
  // are still compared.
  const bool pdftoppm = testsupport::program_on_path("pdftoppm");
  for (const AnnotationRow& row : kAnnotationRows) {
    SCOPED_TRACE(row.what);
    const std::optional<Bytes> ofd = row.package();
    if (!ofd) {
      std::cout << row.what << ": skipped, the corpus's case files are not there\n";
      continue;
    }
    std::vector<std::string> expected;
    // The whole list is compared later, so a warning given twice fails as surely as one not given.
    // The 1 is the page number as the reader sees it.
    if (row.missing) expected.push_back(fmt::format(fmt::runtime(render::kMissingAnnotationWarning), 1, row.missing));
    const bool drawn = row.missing == nullptr;

    const Preview preview = preview_page(*ofd, 0);
    EXPECT_EQ(preview.warnings, expected) << "the preview";
    // The canvas is dereferenced next, so this has to be an ASSERT; it ends the whole test, not
    // just the row.
    ASSERT_TRUE(preview.canvas.has_value());
    // The point 65, 25 is the middle of the square at 50..80 x 10..40, well away from its smoothed
    // edges. Comparing with `drawn` checks both ways: a missing file must leave the point
    // unpainted.
    EXPECT_EQ(black_at(*preview.canvas, 65, 25), drawn) << "the preview's annotation square";

    auto pdf = convert_ofd_to_pdf(*ofd, {});
    ASSERT_TRUE(pdf.has_value()) << display_convert_error(pdf.error());
    EXPECT_EQ(pdf->warnings, expected) << "OFD to PDF";
    if (pdftoppm) {
      const auto page = testsupport::pdftoppm_page(scratch.write("annotated.pdf", pdf->pdf), 1, 1);
      ASSERT_TRUE(page.has_value());
      // `v` holds one value for each pixel, so there is no factor of 4 here. The index takes the
      // same 65, 25 as the preview, which holds only while the raster is also 1 px/mm.
      EXPECT_EQ(page->v[std::size_t{25} * page->w + 65] < 30, drawn) << "the PDF's annotation square";
    }
  }
}

// ---- signature files ----

// A signed two-page document (pages 1 and 2, seal_fixtures.h): signature 1
// stamps a seal on page 1, signature 2 (a plain signature) has no stamp.
PartMap signed_parts() {
  using render_fixtures::signature_xml;
  // Signature 2's value is 64 filler bytes. No stamp draws from it, so the rows expect no warning
  // about its content.
  const std::vector<render_fixtures::Part> parts = render_fixtures::signed_package_parts(
      "<ofd:Signature ID=\"1\" Type=\"Seal\" BaseLoc=\"Sign_0/Signature.xml\"/>"
      "<ofd:Signature ID=\"2\" Type=\"Sign\" BaseLoc=\"Sign_1/Signature.xml\"/>",
      {text_part("Doc_0/Signs/Sign_0/Signature.xml",
                 signature_xml("<ofd:StampAnnot ID=\"1\" PageRef=\"1\" Boundary=\"10 10 20 10\"/>")),
       {"Doc_0/Signs/Sign_0/SignedValue.dat",
        render_fixtures::ses_with_picture("PNG", render_fixtures::framed_seal_png(20, 10))},
       text_part("Doc_0/Signs/Sign_1/Signature.xml", signature_xml("")),
       {"Doc_0/Signs/Sign_1/SignedValue.dat", Bytes(64, 0x5a)}});
  PartMap map;
  for (const auto& [path, bytes] : parts) put_part(map, path, bytes);
  return map;
}

// These paths serve both as the text expected in warnings and as keys for find_part, put_part and
// remove_part. signed_parts adds the same parts without the leading slash, so the part map has to
// take both spellings as one part.
const char* const kValue = "/Doc_0/Signs/Sign_0/SignedValue.dat";
const char* const kSignature = "/Doc_0/Signs/Sign_0/Signature.xml";
const char* const kList = "/Doc_0/Signs/Signatures.xml";

// For a loss that belongs to one page; the page counts from 1.
std::string on_page(const char* warning, int page, const char* path) {
  return fmt::format(fmt::runtime(warning), page, path);
}
// For a loss that concerns the whole document, so no page number goes into the text.
std::string of_document(const char* warning, const char* path) { return fmt::format(fmt::runtime(warning), path); }

struct SealRow {
  const char* what;
  // Changes the row's own map, freshly made by signed_parts, before it is zipped.
  std::function<void(PartMap&)> defect;
  std::vector<std::string> page1, page2;  // the preview's warnings of each page
  std::vector<std::string> pdf;           // OFD to PDF's
  // 1 while the stamp on page 1 can be drawn, 0 once any file it needs is lost.
  std::size_t seals = 0;                  // pictures in the PDF
};

std::vector<SealRow> seal_rows() {
  using render::kMissingSignedValueWarning;
  using render::kUnreadableSignedValueWarning;
  // A lost SignedValue.dat is charged to the page its stamp lies on, so page 2 stays silent when
  // the stamp is on page 1.
  const std::string value_gone = on_page(kMissingSignedValueWarning, 1, kValue);
  const std::string value_cut = on_page(kUnreadableSignedValueWarning, 1, kValue);
  // A lost Signature.xml or list leaves no stamp to tell a page from. Each preview call therefore
  // gives the warning, on page 2 as well, while one PDF conversion gives it once for both pages.
  const std::string signature_gone = of_document(render::kMissingSignatureWarning, kSignature);
  const std::string signature_bad = of_document(render::kUnreadableSignatureWarning, kSignature);
  const std::string list_gone = of_document(render::kMissingSignatureListWarning, kList);
  const std::string list_bad = of_document(render::kUnreadableSignatureListWarning, kList);
  return {
      {"nothing missing", [](PartMap&) {}, {}, {}, {}, 1},
      {"the stamped signature's SignedValue.dat missing: its stamp's page",
       [](PartMap& p) { remove_part(p, kValue); }, {value_gone}, {}, {value_gone}, 0},
      {"its SignedValue.dat cut short",
       [](PartMap& p) {
         // The part stays in place with its first half, 500 bytes of 1001 for example, so it must
         // be reported as unreadable and not as missing.
         const PartBuffer whole = find_part(p, kValue);
         put_part(p, kValue, Bytes(whole->begin(), whole->begin() + static_cast<std::ptrdiff_t>(whole->size() / 2)));
       },
       {value_cut}, {}, {value_cut}, 0},
      {"its SignedValue.dat a signature value with no seal in it: nothing to show",
       [](PartMap& p) {
         // Well-formed DER, a sequence holding a sequence that holds the integer 1. It can be read
         // but carries no seal, so neither the missing nor the unreadable warning applies.
         put_part(p, kValue, sign::der_encode_all(0x30, {sign::der_encode_all(0x30, {sign::der_small_integer(1)})}));
       },
       {}, {}, {}, 0},
      {"a stamp on every page whose SignedValue.dat is missing: each page",
       [](PartMap& p) {
         // Without PageRef the stamp falls on both pages. Each preview names its own page, and the
         // PDF lists page 1 before page 2.
         put_text(p, kSignature, render_fixtures::signature_xml("<ofd:StampAnnot ID=\"1\" Boundary=\"10 10 20 10\"/>"));
         remove_part(p, kValue);
       },
       {value_gone}, {on_page(kMissingSignedValueWarning, 2, kValue)},
       {value_gone, on_page(kMissingSignedValueWarning, 2, kValue)}, 0},
      {"a stamp without Boundary whose SignedValue.dat is missing: nothing would show",
       [](PartMap& p) {
         // Without Boundary the stamp has no place on the page, so losing its value changes
         // nothing that could be seen.
         put_text(p, kSignature, render_fixtures::signature_xml("<ofd:StampAnnot ID=\"1\" PageRef=\"1\"/>"));
         remove_part(p, kValue);
       },
       {}, {}, {}, 0},
      {"its Signature.xml missing: once for the document", [](PartMap& p) { remove_part(p, kSignature); },
       {signature_gone}, {signature_gone}, {signature_gone}, 0},
      {"its Signature.xml not XML", [](PartMap& p) { put_text(p, kSignature, "<ofd:Signature <<"); },
       {signature_bad}, {signature_bad}, {signature_bad}, 0},
      {"its Signature.xml not a Signature",
       [](PartMap& p) { put_text(p, kSignature, ns("<ofd:Seal") + "/>"); }, {signature_bad}, {signature_bad},
       {signature_bad}, 0},
      {"the signature list missing", [](PartMap& p) { remove_part(p, kList); }, {list_gone}, {list_gone},
       {list_gone}, 0},
      {"the signature list not XML", [](PartMap& p) { put_text(p, kList, "<ofd:Signatures <<"); }, {list_bad},
       {list_bad}, {list_bad}, 0},
      {"the stampless signature's SignedValue.dat missing: nothing visible lost",
       [](PartMap& p) { remove_part(p, "Doc_0/Signs/Sign_1/SignedValue.dat"); }, {}, {}, {}, 1},
  };
}

TEST(LinkedPartWarnings, SealsWhoseSignatureFilesAreLostAreWarnedOfWhereTheyWouldShow) {
  for (const SealRow& row : seal_rows()) {
    SCOPED_TRACE(row.what);
    // Built anew for each row, because the defect changes the map and must not carry over into the
    // next row.
    PartMap parts = signed_parts();
    row.defect(parts);
    const Bytes ofd = zip_of(parts);
    EXPECT_EQ(preview_page(ofd, 0).warnings, row.page1) << "the preview of page 1";
    EXPECT_EQ(preview_page(ofd, 1).warnings, row.page2) << "the preview of page 2";
    auto pdf = convert_ofd_to_pdf(ofd, {});
    ASSERT_TRUE(pdf.has_value()) << display_convert_error(pdf.error());
    // Both pages are written whatever was lost.
    EXPECT_EQ(pdf->pages, 2u);
    EXPECT_EQ(pdf->warnings, row.pdf) << "OFD to PDF";
    EXPECT_EQ(pdf->images, row.seals) << "the seal's picture in the PDF";
  }
}

// A document-wide warning is given once however many pages are drawn, and
// on however many threads.
TEST(LinkedPartWarnings, ALostSignatureFileIsWarnedOnceForALongDocument) {
  PartMap parts = signed_parts();
  remove_part(parts, kSignature);
  std::string pages;
  // Forty page entries with IDs 1 to 40 share one content part, which makes the document long
  // without forty page parts.
  for (int i = 1; i <= 40; ++i) pages += fmt::format("<ofd:Page ID=\"{}\" BaseLoc=\"P.xml\"/>", i);
  // Takes the place of the two-page Document.xml that signed_parts put in.
  put_text(parts, "Doc_0/Document.xml",
           ns("<ofd:Document") + "><ofd:CommonData><ofd:PageArea><ofd:PhysicalBox>0 0 40 30</ofd:PhysicalBox>"
                                 "</ofd:PageArea></ofd:CommonData><ofd:Pages>" + pages +
               "</ofd:Pages></ofd:Document>");
  const Bytes ofd = zip_of(parts);
  for (unsigned limit : {1u, 0u}) {
    SCOPED_TRACE(limit == 1 ? "serial" : "on threads");
    // The call returns the limit that held before. It is put back ahead of the ASSERT below, since
    // a failing ASSERT leaves the function and the changed limit would stay for later tests.
    const unsigned before = base::set_loop_thread_limit(limit);
    auto pdf = convert_ofd_to_pdf(ofd, {});
    base::set_loop_thread_limit(before);
    ASSERT_TRUE(pdf.has_value()) << display_convert_error(pdf.error());
    EXPECT_EQ(pdf->pages, 40u);
    // A list of exactly one entry: a warning for each page would make forty, and two threads both
    // reporting it would make two.
    EXPECT_EQ(pdf->warnings, std::vector<std::string>{of_document(render::kMissingSignatureWarning, kSignature)});
  }
}

// The corpus's signed packages with one signature file taken away.
TEST(LinkedPartWarnings, CorpusSealsWithASignatureFileTakenAway) {
  OFD_REQUIRE_CORPUS();
  struct Cut {
    const char* file;
    const char* part;
    std::vector<std::string> warnings;  // besides the file's own
  };
  // An empty warning list also says that no seal is lost, so the picture count at the end must
  // then stay the same.
  const Cut cuts[] = {
      {"layout__keyword.ofd", "Doc_0/Signs/Sign_1/SignedValue.dat",
       {on_page(render::kMissingSignedValueWarning, 1, "/Doc_0/Signs/Sign_1/SignedValue.dat")}},
      {"layout__keyword.ofd", "Doc_0/Signs/Sign_1/Signature.xml",
       {of_document(render::kMissingSignatureWarning, "/Doc_0/Signs/Sign_1/Signature.xml")}},
      {"layout__keyword.ofd", "Doc_0/Signs/Signatures.xml",
       {of_document(render::kMissingSignatureListWarning, "/Doc_0/Signs/Signatures.xml")}},
      {"layout__keyword.ofd", "Doc_0/Signs/Sign_3/SignedValue.dat", {}},  // a signature without stamp
      {"sign__v4signed.ofd", "Doc_0/Signs/Sign_0/SignedValue.dat",
       {on_page(render::kMissingSignedValueWarning, 1, "/Doc_0/Signs/Sign_0/SignedValue.dat")}},
      {"sign__v4signed.ofd", "Doc_0/Signs/Sign_0/Signature.xml",
       {of_document(render::kMissingSignatureWarning, "/Doc_0/Signs/Sign_0/Signature.xml")}},
      {"sign__v4signed.ofd", "Doc_0/Signs/Signatures.xml",
       {of_document(render::kMissingSignatureListWarning, "/Doc_0/Signs/Signatures.xml")}},
  };
  for (const Cut& cut : cuts) {
    SCOPED_TRACE(fmt::format("{} without {}", cut.file, cut.part));
    auto whole = base::read_file(*testsupport::corpus_dir() / "ofd" / cut.file, std::size_t{64} << 20);
    if (!whole) {
      std::cout << cut.file << ": skipped, not in the corpus\n";
      continue;
    }
    auto parts = open_zip_package(*whole);
    ASSERT_TRUE(parts.has_value());
    // Without this check a wrong path in the table would remove nothing, and a row that expects no
    // new warning would pass without testing anything.
    ASSERT_TRUE(has_part(*parts, cut.part));
    remove_part(*parts, cut.part);
    const Bytes ofd = zip_of(*parts);

    // What the whole file says of itself stays, in its place among the
    // page's other warnings; the lost file is added.
    auto sorted = [](std::vector<std::string> v) {
      // The list is taken by value, so sorting leaves the caller's own order alone. Repeated
      // warnings are kept, so their number is still compared.
      std::sort(v.begin(), v.end());
      return v;
    };
    // The uncut file gives the baseline, so the table need not know which warnings a corpus file
    // already has.
    std::vector<std::string> expected = preview_page(*whole, 0).warnings;
    expected.insert(expected.end(), cut.warnings.begin(), cut.warnings.end());
    EXPECT_EQ(sorted(preview_page(ofd, 0).warnings), sorted(expected)) << "the preview of page 1";

    auto before = convert_ofd_to_pdf(*whole, {});
    auto after = convert_ofd_to_pdf(ofd, {});
    ASSERT_TRUE(before.has_value() && after.has_value());
    // The PDF needs a baseline of its own: it covers the whole document, while the preview above
    // covers page 1 only.
    expected = before->warnings;
    expected.insert(expected.end(), cut.warnings.begin(), cut.warnings.end());
    EXPECT_EQ(sorted(after->warnings), sorted(expected)) << "OFD to PDF";
    EXPECT_EQ(after->pages, before->pages);
    // The lost seal is added to the count after the cut, not taken from the one before: with 3
    // pictures before, 2 + 1 must give 3. A cut without warnings adds 0.
    EXPECT_EQ(after->images + (cut.warnings.empty() ? 0 : 1), before->images) << "one seal fewer";
  }
}

}  // namespace
}  // namespace ofd::ofd2pdf::linked_part_warnings_test
