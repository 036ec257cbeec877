// An annotation's appearance stream is its look, through both conversions:
// a stream that paints nothing, or only outside its box, shows nothing on
// the OFD page (drawn by our renderer) and on the PDF written from it
// (drawn by pdftoppm), as pdftoppm and MuPDF show nothing on the source;
// an annotation without a stream, a text field rebuilt because its form
// asks for new appearances, a look that paints inside its box and one
// whose painting does not load are still drawn. One small fixture each,
// and the real file of the corpus's cases folder beside it. Here because
// it takes both conversion directions and the renderer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "convert/ofd2pdf/convert_ofd2pdf.h"
#include "convert/pdf2ofd/convert_pdf2ofd.h"
#include "core/document/package_reader.h"
#include "testsupport/corpus.h"
#include "testsupport/page_similarity.h"
#include "testsupport/scratch_dir.h"
#include "testsupport/test_pdf_builder.h"

namespace ofd::app::annotation_looks_test {
namespace {

// A page of 200 x 200 points with nothing of its own but the annotation
// `annot` (object 4); `more` are further objects from 5 on, streams when
// their content is given; `form` the catalog's /AcroForm entries, whose
// /DR names Helvetica as /Helv.
struct Fixture {
  std::string annot;
  std::vector<std::pair<std::string, std::string>> more;  // (dictionary, content), from object 5 on
  std::string form;
};

std::vector<std::uint8_t> fixture_pdf(const Fixture& f) {
  testsupport::TestPdfBuilder b;
  b.object(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /DR << /Font << /Helv 3 0 R >> >> /Fields [4 0 R] " +
                  f.form + " >> >>");
  b.object(2, "<< /Type /Pages /Kids [9 0 R] /Count 1 >>");
  b.object(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  b.object(4, f.annot);
  std::uint64_t id = 5;
  for (const auto& [dict, content] : f.more) {
    if (content.empty() && dict.starts_with("<<")) {
      b.object(id++, dict);
    } else {
      b.stream(id++, dict, content);
    }
  }
  b.object(9, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [4 0 R] /Resources << >> >>");
  b.xref_table("/Root 1 0 R");
  const std::string& text = b.text();
  return {text.begin(), text.end()};
}

const std::string kLook = "/Type /XObject /Subtype /Form /Resources << /Font << /Helv 3 0 R >> >> /BBox ";

struct Look {
  const char* what;
  Fixture fixture;
  const char* case_file;  // the real file of the corpus's cases folder; null: none
  bool drawn;             // dark pixels on the page, else none
};

const Look kLooks[] = {
    {"a free text whose look clips and paints nothing",
     {"<< /Type /Annot /Subtype /FreeText /Rect [50 50 70 90] /DA (/Helv 9 Tf) /F 4 /AP << /N 5 0 R >> >>",
      {{kLook + "[0 0 20 40]", "q 0 0 20 40 re W n BT ET Q"}}},
     "freetext_emptyap.pdf", false},
    {"a free text whose look is an empty stream",
     {"<< /Type /Annot /Subtype /FreeText /Rect [50 80 150 110] /DA (/Helv 12 Tf 0 g) /AP << /N 5 0 R >> >>",
      {{kLook + "[0 0 100 30]", ""}}},
     "freetext_zero_byte_ap.pdf", false},
    {"a free text whose look paints only outside its box",
     {"<< /Type /Annot /Subtype /FreeText /Rect [50 80 150 110] /DA (/Helv 12 Tf 0 g) /AP << /N 5 0 R >> >>",
      {{kLook + "[0 0 100 30]", "0 g 300 300 50 50 re f"}}},
     "freetext_paints_outside_box.pdf", false},
    {"a text field with a value whose look is empty marked content",
     {"<< /Type /Annot /Subtype /Widget /FT /Tx /T (f1) /V (HELLO WORLD) /DA (/Helv 12 Tf 0 g) /F 4 "
      "/Rect [50 80 150 110] /AP << /N 5 0 R >> >>",
      {{kLook + "[0 0 100 30]", "/Tx BMC EMC"}}},
     "textfield_empty_ap.pdf", false},
    {"a check box whose Off look is an empty stream",
     {"<< /Type /Annot /Subtype /Widget /FT /Btn /T (c1) /V /Off /AS /Off /F 4 /Rect [50 80 80 110] "
      "/MK << /BC [0 0 0] /BG [1 1 0] >> /AP << /N << /Off 5 0 R /Yes 6 0 R >> >> >>",
      {{kLook + "[0 0 30 30]", ""}, {kLook + "[0 0 30 30]", "0 g 5 5 20 20 re f"}}},
     "checkbox_off_empty_ap.pdf", false},
    {"a free text without a look or a border shows its text",
     {"<< /Type /Annot /Subtype /FreeText /Rect [20 80 180 120] /Contents (Hello) /DA (/Helv 12 Tf 0 g) "
      "/Border [0 0 0] /F 4 >>"},
     "freetext_noborder.pdf", true},
    {"a text field of a form asking for new appearances shows its value",
     {"<< /Type /Annot /Subtype /Widget /FT /Tx /T (f1) /V (HELLO WORLD) /DA (/Helv 12 Tf 0 g) /F 4 "
      "/Rect [50 80 150 110] /AP << /N 5 0 R >> >>",
      {{kLook + "[0 0 100 30]", "/Tx BMC EMC"}},
      "/NeedAppearances true"},
     "textfield_empty_ap_needappearances.pdf", true},
    {"a look that fills a rectangle inside its box",
     {"<< /Type /Annot /Subtype /FreeText /Rect [50 80 150 110] /DA (/Helv 12 Tf 0 g) /AP << /N 5 0 R >> >>",
      {{kLook + "[0 0 100 30]", "0 g 10 5 80 20 re f"}}},
     nullptr, true},
    {"a look whose form does not load gets the substitute's frame",
     {"<< /Type /Annot /Subtype /Square /Rect [50 80 150 110] /C [0 0 0] /AP << /N 5 0 R >> >>",
      {{"/Type /XObject /Subtype /Form /BBox [0 0 100 30] /Resources << /XObject << /Gone 99 0 R >> >>",
        "/Gone Do"}}},
     nullptr, true},
};

std::size_t dark_pixels(const testsupport::GreyPicture& g) {
  return static_cast<std::size_t>(std::ranges::count_if(g.v, [](std::uint8_t v) { return v < 128; }));
}

// Page 1 converted to OFD, drawn by our renderer; then the OFD converted
// to PDF, drawn by pdftoppm: the dark pixels of both pictures.
void judge(const Look& look, const std::vector<std::uint8_t>& pdf, testsupport::ScratchDir& dir) {
  constexpr float kScale = 2;  // pixels per millimetre
  std::ostringstream quiet;
  auto ofd = pdf2ofd::convert_pdf_to_ofd(pdf, {}, {nullptr, &quiet});
  ASSERT_TRUE(ofd.has_value()) << convert::display_convert_error(ofd.error());
  auto package = read_package(ofd->ofd);
  ASSERT_TRUE(package.has_value()) << display_ofd_error(package.error());
  const auto ours = testsupport::render_page_grey(*package, 0, 0, kScale);
  ASSERT_TRUE(ours.has_value()) << ours.error();
  auto written = ofd2pdf::convert_ofd_to_pdf(ofd->ofd, {});
  ASSERT_TRUE(written.has_value()) << convert::display_convert_error(written.error());
  const auto theirs = testsupport::pdftoppm_page(dir.write("written.pdf", written->pdf), 1, kScale);
  ASSERT_TRUE(theirs.has_value()) << "pdftoppm cannot draw the written PDF";
  if (look.drawn) {
    EXPECT_GT(dark_pixels(*ours), 0u) << "our renderer, OFD page";
    EXPECT_GT(dark_pixels(*theirs), 0u) << "pdftoppm, the PDF written from the OFD";
  } else {
    EXPECT_EQ(dark_pixels(*ours), 0u) << "our renderer, OFD page";
    EXPECT_EQ(dark_pixels(*theirs), 0u) << "pdftoppm, the PDF written from the OFD";
  }
}

TEST(AnnotationLooks, FixturesShowWhatTheirStreamsShow) {
  if (!testsupport::program_on_path("pdftoppm")) GTEST_SKIP() << "pdftoppm is not installed";
  testsupport::ScratchDir dir;
  for (const Look& look : kLooks) {
    SCOPED_TRACE(look.what);
    judge(look, fixture_pdf(look.fixture), dir);
  }
}

TEST(AnnotationLooks, CaseFilesShowWhatTheirStreamsShow) {
  if (!testsupport::program_on_path("pdftoppm")) GTEST_SKIP() << "pdftoppm is not installed";
  const auto corpus = testsupport::corpus_dir();
  if (!corpus || !std::filesystem::is_directory(*corpus / "cases")) GTEST_SKIP() << "no cases folder in the corpus";
  testsupport::ScratchDir dir;
  for (const Look& look : kLooks) {
    if (look.case_file == nullptr) continue;
    SCOPED_TRACE(look.case_file);
    const std::filesystem::path path = *corpus / "cases" / look.case_file;
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << path;
    judge(look, {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()}, dir);
  }
}

}  // namespace
}  // namespace ofd::app::annotation_looks_test
