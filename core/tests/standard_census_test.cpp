// The census of the forms our writers emit against the standard's schema
// (testsupport/ofd_census.h): it finds every older form an earlier build
// wrote, it passes the standard's own forms, and a plain write of every
// package of the OFD corpus adds no form outside the standard. The census
// of the other writers' outputs is in their test programs (PDF to OFD,
// the OFD/A repair, metadata editing).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "core/document/package_reader.h"
#include "core/document/package_writer.h"
#include "core/tests/package_compare.h"
#include "testsupport/corpus.h"
#include "testsupport/corpus_sample.h"
#include "testsupport/ofd_census.h"
#include "testsupport/package_rewrite.h"

namespace ofd::standard_census_test {
namespace {

using testing_support::PartList;
using testsupport::census::census_package;
using testsupport::census::failing_forms;
using testsupport::census::Tally;

const std::string kNs = " xmlns:ofd=\"http://www.ofdspec.org/2016\"";

PartMap parts_of(const PartList& list) {
  PartMap parts;
  for (const auto& [path, text] : list) put_part(parts, path, std::vector<std::uint8_t>(text.begin(), text.end()));
  return parts;
}

std::string page(const std::string& objects) {
  return "<ofd:Page" + kNs + "><ofd:Area><ofd:PhysicalBox>0 0 210 297</ofd:PhysicalBox></ofd:Area><ofd:Content>"
         "<ofd:Layer ID=\"2\">" + objects + "</ofd:Layer></ofd:Content></ofd:Page>";
}

// Each older form alone in a page, with the form the census names it by.
TEST(StandardCensus, FindsEveryOlderForm) {
  const std::pair<const char*, std::string> cases[] = {
      {"ImageObject without CTM", page("<ofd:ImageObject ID=\"3\" Boundary=\"0 0 10 10\" ResourceID=\"9\"/>")},
      {"Alpha not an integer 0-255 (or 1)",
       page("<ofd:ImageObject ID=\"3\" Boundary=\"0 0 10 10\" CTM=\"10 0 0 10 0 0\" Alpha=\"0.5\" ResourceID=\"9\"/>")},
      {"colour without ColorSpace and not of the default space's components",
       page("<ofd:PathObject ID=\"3\" Boundary=\"0 0 10 10\" Fill=\"true\"><ofd:FillColor Value=\"255\"/>"
            "<ofd:AbbreviatedData>M 1 1 L 2 2</ofd:AbbreviatedData></ofd:PathObject>")},
      {"stroked PathObject whose stroke leaves its Boundary",
       page("<ofd:PathObject ID=\"3\" Boundary=\"0 5 10 0\"><ofd:AbbreviatedData>M 0 0 L 10 0</ofd:AbbreviatedData>"
            "</ofd:PathObject>")},
      {"stroked PathObject whose stroke leaves its Boundary",
       page("<ofd:PathObject ID=\"3\" Boundary=\"0 0 10 10\" LineWidth=\"2\"><ofd:AbbreviatedData>M 0 0 L 10 0 L 10 10 "
            "L 0 10 C</ofd:AbbreviatedData></ofd:PathObject>")},
      {"TextCode@Glyphs",
       page("<ofd:TextObject ID=\"3\" Boundary=\"0 0 10 10\" Font=\"4\" Size=\"3\">"
            "<ofd:TextCode X=\"0\" Y=\"2\" Glyphs=\"5\">a</ofd:TextCode></ofd:TextObject>")},
      {"Clip/Gpts",
       page("<ofd:PathObject ID=\"3\" Boundary=\"0 0 10 10\"><ofd:Clips><ofd:Clip><ofd:Gpts>0 0 1 1</ofd:Gpts>"
            "</ofd:Clip></ofd:Clips><ofd:AbbreviatedData>M 1 1 L 2 2</ofd:AbbreviatedData></ofd:PathObject>")},
      {"Path@AbbreviatedData", page("<ofd:PathObject ID=\"3\" Boundary=\"0 0 10 10\" AbbreviatedData=\"M 0 0\"/>")},
      {"Annotations/Annot",
       "<ofd:Annotations" + kNs + "><ofd:Annot ID=\"3\" Type=\"Link\" PageRef=\"1\" File=\"Annot_3/Annot.xml\"/>"
                                  "</ofd:Annotations>"},
      {"/Annot (a part rooted Annot)", "<ofd:Annot" + kNs + "><ofd:PageBlock/></ofd:Annot>"},
      {"Font file that is a collection", std::string("ttcf\0\1\0\0", 8)},
      {"Clips@TransFlag",
       page("<ofd:PathObject ID=\"3\" Boundary=\"0 0 10 10\"><ofd:Clips TransFlag=\"false\"><ofd:Clip><ofd:Area>"
            "<ofd:Path Boundary=\"0 0 5 5\"><ofd:AbbreviatedData>M 0 0 L 5 5 C</ofd:AbbreviatedData></ofd:Path>"
            "</ofd:Area></ofd:Clip></ofd:Clips><ofd:AbbreviatedData>M 1 1 L 2 2</ofd:AbbreviatedData></ofd:PathObject>")},
      {"DocInfo/Producer", "<ofd:OFD" + kNs + " Version=\"1.0\" DocType=\"OFD\"><ofd:DocBody><ofd:DocInfo>"
                           "<ofd:Producer>p</ofd:Producer></ofd:DocInfo><ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot>"
                           "</ofd:DocBody></ofd:OFD>"},
  };
  for (const auto& [form, text] : cases) {
    const bool font = std::string_view(form).starts_with("Font");
    const Tally tally = census_package(parts_of({{font ? "Doc_0/Res/Font_4.ttf" : "Doc_0/Part.xml", text}}));
    EXPECT_TRUE(tally.outside.contains(form)) << form << "\n" << tally.outside_text();
    EXPECT_EQ(tally.outside.size(), 1u) << form << "\n" << tally.outside_text();
  }
}

TEST(StandardCensus, PassesTheStandardForms) {
  const PartList parts = {
      {"Doc_0/Pages/Page_0/Content.xml",
       page("<ofd:ImageObject ID=\"3\" Boundary=\"0 0 10 10\" CTM=\"10 0 0 10 0 0\" Alpha=\"128\" ResourceID=\"9\"/>"
            "<ofd:PathObject ID=\"4\" Boundary=\"0 0 10 10\" Fill=\"true\"><ofd:Clips><ofd:Clip><ofd:Area>"
            "<ofd:Path Boundary=\"0 0 5 5\"><ofd:AbbreviatedData>M 0 0 L 5 5 C</ofd:AbbreviatedData></ofd:Path>"
            "</ofd:Area></ofd:Clip></ofd:Clips><ofd:FillColor Value=\"255 0 0\"/>"
            "<ofd:AbbreviatedData>M 1 1 L 2 2</ofd:AbbreviatedData></ofd:PathObject>"
            "<ofd:PathObject ID=\"8\" Boundary=\"0 0 12 12\" LineWidth=\"2\"><ofd:AbbreviatedData>M 1 1 L 11 1 "
            "L 11 11 L 1 11 C</ofd:AbbreviatedData></ofd:PathObject>"
            "<ofd:TextObject ID=\"5\" Boundary=\"0 0 10 10\" Font=\"4\" Size=\"3\"><ofd:FillColor Value=\"128\" "
            "ColorSpace=\"6\"/><ofd:CGTransform CodePosition=\"0\" CodeCount=\"2\"><ofd:Glyphs>5</ofd:Glyphs>"
            "</ofd:CGTransform><ofd:TextCode X=\"0\" Y=\"2\">fi</ofd:TextCode></ofd:TextObject>")},
      {"Doc_0/Annots/Annotations.xml", "<ofd:Annotations" + kNs +
                                           "><ofd:Page PageID=\"1\"><ofd:FileLoc>Page_0/Annotation.xml</ofd:FileLoc>"
                                           "</ofd:Page></ofd:Annotations>"},
      {"Doc_0/Annots/Page_0/Annotation.xml",
       "<ofd:PageAnnot" + kNs + "><ofd:Annot ID=\"7\" Type=\"Link\" Creator=\"a\" LastModDate=\"2024-01-02\">"
                                "<ofd:Remark>r</ofd:Remark><ofd:Appearance Boundary=\"1 1 2 2\"/></ofd:Annot></ofd:PageAnnot>"},
      {"Doc_0/Tags/data.xml", "<mine><anything at=\"all\"/></mine>"},  // no OFD part: not read
  };
  const Tally tally = census_package(parts_of(parts));
  EXPECT_TRUE(tally.outside.empty()) << tally.outside_text();
  EXPECT_TRUE(tally.standard.contains("Annot@LastModDate"));
}

// A Value without ColorSpace is judged in its document's default space; a
// value naming its space, and a spot colour, are not.
TEST(StandardCensus, ColoursAreJudgedInTheDefaultSpace) {
  struct Case {
    const char* what;
    const char* default_cs;  // the DefaultCS of Document.xml, or none
    const char* color;       // the FillColor element's attributes
    bool outside;
  };
  const Case cases[] = {
      {"three components, no default", nullptr, "Value=\"1 2 3\"", false},
      {"one component, no default", nullptr, "Value=\"1\"", true},
      {"four components, a CMYK default", "7", "Value=\"1 2 3 4\"", false},
      {"three components, a CMYK default", "7", "Value=\"1 2 3\"", true},
      {"three components naming an RGB space, a CMYK default", "7", "Value=\"1 2 3\" ColorSpace=\"5\"", false},
      {"one component, a Gray default", "4", "Value=\"9\"", false},
      {"three components, a Gray default", "4", "Value=\"1 2 3\"", true},
      {"a spot colour, a Gray default", "4", "Value=\"SC 3 2 10 20\"", false},
      {"one component, a default naming an RGB space", "5", "Value=\"9\"", true},
  };
  for (const Case& c : cases) {
    const std::string cs = c.default_cs ? std::string("<ofd:DefaultCS>") + c.default_cs + "</ofd:DefaultCS>" : "";
    const PartList parts = {
        {"Doc_0/Document.xml", "<ofd:Document" + kNs + "><ofd:CommonData><ofd:MaxUnitID>9</ofd:MaxUnitID>" + cs +
                                   "</ofd:CommonData></ofd:Document>"},
        {"Doc_0/PublicRes.xml", "<ofd:Res" + kNs + "><ofd:ColorSpaces><ofd:ColorSpace ID=\"4\" Type=\"GRAY\"/>"
                                "<ofd:ColorSpace ID=\"5\" Type=\"RGB\"/><ofd:ColorSpace ID=\"7\" Type=\"CMYK\"/>"
                                "</ofd:ColorSpaces></ofd:Res>"},
        {"Doc_0/Pages/Page_0/Content.xml",
         page("<ofd:PathObject ID=\"3\" Boundary=\"0 0 10 10\" Fill=\"true\"><ofd:FillColor " + std::string(c.color) +
              "/><ofd:AbbreviatedData>M 1 1 L 2 2</ofd:AbbreviatedData></ofd:PathObject>")},
    };
    const Tally tally = census_package(parts_of(parts));
    EXPECT_EQ(tally.outside.contains("colour without ColorSpace and not of the default space's components"),
              c.outside)
        << c.what << "\n" << tally.outside_text();
  }
}

constexpr std::size_t kSampleStep = 3;

std::vector<std::uint8_t> read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// A package read and written again: the parts the write makes use the
// standard's forms (what it keeps byte for byte is the producer's).
// Every third package under the sanitizers, all with OFD_TEST_PLAIN set.
TEST(StandardCensus, PlainWriteOfTheOfdCorpus) {
  OFD_REQUIRE_CORPUS();
  Tally total, foreign;
  std::size_t files = 0, n = 0;
  const std::size_t every = testsupport::corpus_sample_step(kSampleStep);
  for (const auto& path : testsupport::corpus_files("ofd", ".ofd")) {
    if (n++ % every != 0) continue;
    auto pkg = read_package(read_file(path));
    if (!pkg) continue;
    foreign += census_package(pkg->parts);
    // Every part the writer can make made by it: the records regenerated,
    // as for a package built in memory, and the template, annotation and
    // signature files written again from theirs.
    auto rewritten = testsupport::rewrite_every_part(*pkg);
    if (!rewritten) continue;
    total += census_package(*rewritten, &pkg->parts);
    ++files;
  }
  // What the other producers write, for comparison (not judged).
  std::printf("%zu packages as their producers wrote them: %zu standard forms, outside:\n%s", files,
              foreign.standard.size(), foreign.outside_text().c_str());
  std::printf("%zu packages written: %zu standard forms, outside:\n%s", files, total.standard.size(),
              total.outside_text().c_str());
  EXPECT_TRUE(failing_forms(total).empty()) << total.outside_text();
}

}  // namespace
}  // namespace ofd::standard_census_test
