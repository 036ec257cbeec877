// Optional content: which groups the default configuration switches off,
// and how marked content, XObjects and membership dictionaries follow it,
// through forms too. Each case counts the images placed (a hidden Do
// places none).
#include <gtest/gtest.h>

#include "convert/pdf2ofd/tests/pdf2ofd_fixtures.h"

namespace ofd::pdf2ofd::optional_content_test {
namespace {

using pdf2ofd_fixtures::Obj;

// Groups 5 (A), 6 (B), 7 (A again) and 9 (A, listed only as ON); images
// /Im (plain) and /Im5 (its /OC is group 5); a form /Fm that opens a
// hidden sequence and never closes it; a form /Fm5 whose /OC is group 5.
std::vector<std::uint8_t> document(const std::string& config, const std::string& content) {
  // An empty config leaves out /OCProperties altogether instead of writing an empty /D, so that
  // case tests a catalog with no optional content setup. Otherwise config is pasted verbatim
  // between the /D brackets and must be whole dictionary entries. /Direct is a group written
  // inline with no object number, so a reference in /OFF cannot point at it and only its name can
  // tie it to a switched-off group.
  std::vector<Obj> objects = pdf2ofd_fixtures::one_page(
      "/Resources << /XObject << /Im 10 0 R /Im5 11 0 R /Fm 12 0 R /Fm5 13 0 R >> "
      "/Properties << /P5 5 0 R /P6 6 0 R /P7 7 0 R /Direct << /Type /OCG /Name (A) >> >> >>",
      content,
      config.empty() ? "" : "/OCProperties << /OCGs [5 0 R 6 0 R 7 0 R] /D << " + config + " >> >>");
  // Dictionary entries without the enclosing brackets, so that more can be appended, as object 11
  // does with /OC. One pixel of 8-bit gray needs exactly one byte of data.
  const std::string image = "/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8";
  objects.push_back({5, "<< /Type /OCG /Name (A) >>"});
  objects.push_back({6, "<< /Type /OCG /Name (B) >>"});
  // Same name as group 5 but another object: this is what separates matching by reference from
  // matching by name. With /OFF [5 0 R] alone it shows; adding /ON [] hides it.
  objects.push_back({7, "<< /Type /OCG /Name (A) >>"});
  // Not listed in /OCGs; it matters only when a config names it in /ON, where its name keeps group
  // 7 visible although group 5 is off.
  objects.push_back({9, "<< /Type /OCG /Name (A) >>"});
  // The count constructor is needed: a plain "\0" literal would convert to an empty string and
  // leave the image without its sample.
  objects.push_back({10, image, std::string(1, '\0')});
  objects.push_back({11, image + " /OC 5 0 R", std::string(1, '\0')});
  // The form carries its own /Properties, so /P5 resolves inside it. With group 5 off, "/Fm Do /Im
  // Do" must place 1: the form's image is hidden, and the page's own image shows only if the open
  // sequence does not leak out of the form.
  objects.push_back({12, "/Type /XObject /Subtype /Form /BBox [0 0 10 10] "
                         "/Resources << /XObject << /Im 10 0 R >> /Properties << /P5 5 0 R >> >>",
                     "/OC /P5 BDC /Im Do"});
  // The image inside has no /OC, so whether it is placed depends on the form's entry alone.
  objects.push_back({13, "/Type /XObject /Subtype /Form /BBox [0 0 10 10] /OC 5 0 R "
                         "/Resources << /XObject << /Im 10 0 R >> >>",
                     "/Im Do"});
  return pdf2ofd_fixtures::build_pdf(objects);
}

struct Case {
  const char* what;
  const char* config;   // the entries of /OCProperties /D ("": no /OCProperties)
  const char* content;
  // Counts placements, not distinct images: two visible Do operators on /Im make 2.
  std::size_t placed;
};

class OptionalContent : public testing::TestWithParam<Case> {};

// Builds a fresh PDF for each case and converts it with recording services, which must outlive the
// call because they are passed by pointer and read afterwards.
TEST_P(OptionalContent, PlacesOnlyVisibleImages) {
  pdf2ofd_fixtures::RecordingServices services;
  auto converted = pdf2ofd_fixtures::convert_with(document(GetParam().config, GetParam().content), {},
                                                  &services);
  // Must be fatal, since the output is dereferenced below.
  ASSERT_TRUE(converted.output.has_value());
  EXPECT_EQ(services.placements.size(), GetParam().placed);
  // Holds for the odd inputs too: a stray EMC, an unknown policy, an expression that does not
  // read.
  EXPECT_TRUE(converted.output->report.warnings.empty()) << "optional content never warns";
}

// In the visibility case with A on and B off, And(A, B) hides, Or(A, B) and Not(B) show, and
// Not(A) hides. The nested one shows: Or(B, Not(A)) is false, its Not is true, and A is on. The
// last hides because Not(A) overrules the visible /OCGs, which gives 3. In the final case /Xor
// falls back to B and hides, the two-operand /Not falls back to A and shows, and the empty /And
// has no /OCGs to fall back on and shows, which gives 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, OptionalContent,
    testing::Values(
        Case{"no /OCProperties: everything shows", "", "/OC /P5 BDC /Im Do EMC /Im5 Do", 2},
        Case{"an OFF group hides its marked content", "/OFF [5 0 R]", "/OC /P5 BDC /Im Do EMC /Im Do", 1},
        Case{"an OFF group hides an XObject whose /OC names it", "/OFF [5 0 R]", "/Im5 Do", 0},
        Case{"a membership dictionary naming an OFF group by reference", "/OFF [5 0 R]",
             "/OC << /Type /OCMD /OCGs 5 0 R >> BDC /Im Do EMC", 0},
        Case{"/Off serves when /OFF is absent", "/Off [5 0 R]", "/Im5 Do", 0},
        Case{"with /OFF present /Off is not read", "/OFF [6 0 R] /Off [5 0 R]", "/Im5 Do", 1},
        Case{"without /ON another group of the same name shows", "/OFF [5 0 R]",
             "/OC /P7 BDC /Im Do EMC", 1},
        Case{"with /ON, even empty, a group of an OFF name is hidden", "/OFF [5 0 R] /ON []",
             "/OC /P7 BDC /Im Do EMC /OC /Direct BDC /Im Do EMC", 0},
        Case{"unless an ON group has that name too", "/OFF [5 0 R] /ON [9 0 R]",
             "/OC /P7 BDC /Im Do EMC", 1},
        Case{"AllOff with every group off shows", "/OFF [5 0 R 6 0 R]",
             "/OC << /Type /OCMD /OCGs [5 0 R 6 0 R] /P /AllOff >> BDC /Im Do EMC", 1},
        Case{"AllOff with one group on hides", "/OFF [5 0 R]",
             "/OC << /Type /OCMD /OCGs [5 0 R 6 0 R] /P /AllOff >> BDC /Im Do EMC", 0},
        Case{"AnyOff with one group off shows", "/OFF [5 0 R]",
             "/OC << /Type /OCMD /OCGs [5 0 R 6 0 R] /P /AnyOff >> BDC /Im Do EMC", 1},
        Case{"AllOn with one group off hides", "/OFF [5 0 R]",
             "/OC << /Type /OCMD /OCGs [5 0 R 6 0 R] /P /AllOn >> BDC /Im Do EMC", 0},
        Case{"an unknown policy counts as AnyOn", "/OFF [5 0 R]",
             "/OC << /Type /OCMD /OCGs [5 0 R 6 0 R] /P /Sometimes >> BDC /Im Do EMC", 1},
        Case{"an empty group list hides under AnyOn, AllOn and AnyOff", "/OFF [5 0 R]",
             "/OC << /Type /OCMD /OCGs [] >> BDC /Im Do EMC "
             "/OC << /Type /OCMD /OCGs [] /P /AllOn >> BDC /Im Do EMC "
             "/OC << /Type /OCMD /OCGs [] /P /AnyOff >> BDC /Im Do EMC",
             0},
        Case{"and shows under AllOff", "/OFF [5 0 R]",
             "/OC << /Type /OCMD /OCGs [] /P /AllOff >> BDC /Im Do EMC", 1},
        Case{"BMC /OC and other tags show", "/OFF [5 0 R]",
             "/OC BMC /Im Do EMC /Span << /OC 5 0 R >> BDC /Im Do EMC", 2},
        Case{"inside hidden content everything is hidden until its EMC", "/OFF [5 0 R]",
             "/OC /P5 BDC /OC /P6 BDC /Im Do EMC /Im Do EMC /Im Do", 1},
        Case{"an EMC without a sequence changes nothing", "/OFF [5 0 R]", "EMC EMC /Im Do", 1},
        Case{"a sequence a form leaves open ends with the form", "/OFF [5 0 R]",
             "/Fm Do /Im Do", 1},
        Case{"a form whose /OC is off runs nothing", "/OFF [5 0 R]", "/Fm5 Do /Im Do", 1},
        Case{"a form whose /OC is on runs", "/OFF [6 0 R]", "/Fm5 Do", 1},
        // A visibility expression decides instead of /OCGs and /P (A is
        // on, B off): each of the five shows once, the three hidden ones
        // never.
        Case{"visibility expressions over an on and an off group", "/OFF [6 0 R]",
             "/OC << /Type /OCMD /VE [/And 5 0 R 6 0 R] >> BDC /Im Do EMC "
             "/OC << /Type /OCMD /VE [/Or 5 0 R 6 0 R] >> BDC /Im Do EMC "
             "/OC << /Type /OCMD /VE [/Not 6 0 R] >> BDC /Im Do EMC "
             "/OC << /Type /OCMD /VE [/Not 5 0 R] >> BDC /Im Do EMC "
             "/OC << /Type /OCMD /VE [/And 5 0 R [/Not [/Or 6 0 R [/Not 5 0 R]]]] >> BDC /Im Do EMC "
             "/OC << /Type /OCMD /OCGs [5 0 R] /VE [/Not 5 0 R] >> BDC /Im Do EMC",
             3},
        Case{"an expression that does not read leaves /OCGs and /P to decide", "/OFF [6 0 R]",
             "/OC << /Type /OCMD /OCGs [6 0 R] /VE [/Xor 5 0 R] >> BDC /Im Do EMC "
             "/OC << /Type /OCMD /OCGs [5 0 R] /VE [/Not 5 0 R 6 0 R] >> BDC /Im Do EMC "
             "/OC << /Type /OCMD /VE [/And] >> BDC /Im Do EMC",
             2}));

}  // namespace
}  // namespace ofd::pdf2ofd::optional_content_test
