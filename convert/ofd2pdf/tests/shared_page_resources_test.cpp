// A page resource file that several pages name is parsed once for the
// whole conversion and shared by those pages, however its location is
// spelt; one that only one page names is parsed with that page. Either way
// the PDF is the one the package read whole gives, on several threads and
// on one.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "base/parallel_for.h"
#include "convert/ofd2pdf/document/pdf_document.h"
#include "convert/ofd2pdf/document/shared_page_resources.h"
#include "convert/ofd2pdf/tests/ofd_package_fixture.h"
#include "core/document/package_reader.h"
#include "core/package/part_map.h"
#include "core/package/zip_package.h"
#include "fonts/index/fallback_font.h"

namespace ofd::ofd2pdf::shared_page_resources_test {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::kOfdNs;

// Enough pages that the conversion draws them on several threads.
constexpr unsigned kPages = 40;

// A resource file whose drawing parameter 70 fills with `rgb`.
std::string res_file(const std::string& rgb) {
  return fmt::format("<ofd:Res {}><ofd:DrawParams><ofd:DrawParam ID=\"70\" LineWidth=\"2\">"
                     "<ofd:FillColor Value=\"{}\"/></ofd:DrawParam></ofd:DrawParams></ofd:Res>",
                     kOfdNs, rgb);
}

// A page file naming the resource files `locs`, with a path filled through
// drawing parameter 70 and a line of text of its own.
std::string page_file(const std::vector<std::string>& locs, unsigned n) {
  std::string res;
  for (const std::string& loc : locs) res += fmt::format("<ofd:PageRes>{}</ofd:PageRes>", loc);
  return fmt::format(
      "<ofd:Page {}>{}<ofd:Content><ofd:Layer ID=\"20\">"
      "<ofd:PathObject ID=\"21\" Boundary=\"10 10 50 20\" DrawParam=\"70\" Fill=\"true\">"
      "<ofd:AbbreviatedData>M 0 0 L 50 0 L 50 20 L 0 20 C</ofd:AbbreviatedData></ofd:PathObject>"
      "<ofd:TextObject ID=\"22\" Boundary=\"10 40 180 20\" Font=\"5\" Size=\"8\">"
      "<ofd:TextCode X=\"0\" Y=\"10\">page {}</ofd:TextCode></ofd:TextObject></ofd:Layer></ofd:Content></ofd:Page>",
      kOfdNs, res, n);
}

// One document of kPages entries: `entry(i)` is what entry i says beside
// its ID, `parts` the page and resource files (paths from the package
// root).
Bytes package_of(const std::function<std::string(unsigned)>& entry,
              const std::vector<std::pair<std::string, std::string>>& parts) {
  PartMap map;
  auto put = [&](const std::string& path, const std::string& text) {
    put_part(map, path, Bytes(text.begin(), text.end()));
  };
  std::string entries;
  for (unsigned i = 0; i < kPages; ++i) entries += fmt::format("<ofd:Page ID=\"{}\" {}/>", 100 + i, entry(i));
  put("OFD.xml", fmt::format("<ofd:OFD {} Version=\"1.1\" DocType=\"OFD\"><ofd:DocBody>"
                             "<ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot></ofd:DocBody></ofd:OFD>",
                             kOfdNs));
  put("Doc_0/Document.xml",
      fmt::format("<ofd:Document {}><ofd:CommonData><ofd:MaxUnitID>200</ofd:MaxUnitID>"
                  "<ofd:PageArea><ofd:PhysicalBox>0 0 210 297</ofd:PhysicalBox></ofd:PageArea>"
                  "<ofd:DocumentRes>DocumentRes.xml</ofd:DocumentRes></ofd:CommonData>"
                  "<ofd:Pages>{}</ofd:Pages></ofd:Document>",
                  kOfdNs, entries));
  put("Doc_0/DocumentRes.xml",
      fmt::format("<ofd:Res {}><ofd:Fonts><ofd:Font ID=\"5\" FontName=\"NoSuchFont\"/></ofd:Fonts></ofd:Res>", kOfdNs));
  for (const auto& [path, text] : parts) put(path, text);
  auto zip = write_zip_parts(map);
  EXPECT_TRUE(zip.has_value());
  return zip ? std::move(*zip) : Bytes{};
}

std::string own_page(unsigned i) { return fmt::format("BaseLoc=\"Pages/Page_{}/Content.xml\"", i); }

std::string own_page_path(unsigned i) { return fmt::format("Doc_0/Pages/Page_{}/Content.xml", i); }

// What a conversion gives: the PDF and its warnings, or the failure's text.
struct Outcome {
  Bytes pdf;
  std::vector<std::string> warnings;
  std::string failure;
  friend bool operator==(const Outcome&, const Outcome&) = default;
};

Outcome outcome_of(std::expected<Ofd2PdfOutput, ConvertError> out) {
  if (!out) return {{}, {}, display_convert_error(out.error())};
  return {std::move(out->pdf), std::move(out->warnings), ""};
}

Outcome read_whole(const Bytes& ofd, const Ofd2PdfOptions& options) {
  auto package = read_package_to_convert(ofd);
  if (!package) return {{}, {}, display_convert_error(ConvertError{ConvertError::OfdRead{std::move(package.error())}})};
  return outcome_of(write_pdf_document(*package, options));
}

// The conversion reading its pages apart, and how often it parsed each
// resource part (by the part found, whatever the spelling).
std::pair<Outcome, std::map<const std::vector<std::uint8_t>*, int>> read_apart(const Bytes& ofd,
                                                                              const Ofd2PdfOptions& options) {
  auto package = read_package_pages_apart(ofd);
  if (!package) return {{{}, {}, display_ofd_error(package.error())}, {}};
  std::mutex lock;
  std::map<const std::vector<std::uint8_t>*, int> parses;
  DrawingHooks hooks;
  hooks.page_resources_parsed = [&](std::string_view path) {
    const PartBuffer part = find_part(package->parts, path);
    std::lock_guard<std::mutex> hold(lock);
    ++parses[part.get()];
  };
  Outcome out = outcome_of(write_pdf_document_reading_pages(*package, options, hooks));
  return {std::move(out), std::move(parses)};
}

TEST(SharedPageResources, EachResourceFileIsParsedOnceAndThePdfIsTheWholeReads) {
  std::vector<std::pair<std::string, std::string>> one_file = {{own_page_path(0), page_file({"PageRes.xml"}, 0)},
                                                               {"Doc_0/PageRes.xml", res_file("0 0 255")}};
  std::vector<std::pair<std::string, std::string>> own_files_one_res, two_spellings, own_res, shared_and_own,
      bare_pages, broken;
  for (unsigned i = 0; i < kPages; ++i) {
    own_files_one_res.emplace_back(own_page_path(i), page_file({"PageRes.xml"}, i));
    two_spellings.emplace_back(own_page_path(i), page_file({i % 2 ? "/Doc_0/pageres.XML" : "PageRes.xml"}, i));
    const std::string own = fmt::format("Pages/Page_{}/Res.xml", i);
    own_res.emplace_back(own_page_path(i), page_file({own}, i));
    own_res.emplace_back("Doc_0/" + own, res_file(fmt::format("{} 0 0", 100 + i)));
    // The page's own file comes later and wins on every other page.
    shared_and_own.emplace_back(own_page_path(i), page_file({"PageRes.xml", own}, i));
    shared_and_own.emplace_back("Doc_0/" + own, i % 2 ? res_file("0 200 0") : "<ofd:Res/>");
    bare_pages.emplace_back(own_page_path(i), page_file({}, i));
    broken.emplace_back(own_page_path(i), page_file({"PageRes.xml"}, i));
  }
  for (auto* parts : {&own_files_one_res, &two_spellings, &shared_and_own, &bare_pages})
    parts->emplace_back("Doc_0/PageRes.xml", res_file("0 0 255"));
  broken.emplace_back("Doc_0/PageRes.xml", "<ofd:Res");

  struct Case {
    const char* what;
    Bytes ofd;
    std::size_t files;    // distinct resource parts the drawing parses, each once
    const char* failure;  // a part of the failure's text; null: a PDF
  };
  const Case cases[] = {
      {"pages sharing one page file", package_of([](unsigned) { return own_page(0); }, one_file), 1, nullptr},
      {"pages of their own sharing one resource file", package_of(own_page, own_files_one_res), 1, nullptr},
      {"the resource file named under two spellings", package_of(own_page, two_spellings), 1, nullptr},
      {"every page with its own resource file", package_of(own_page, own_res), kPages, nullptr},
      {"each page a shared file and its own after it", package_of(own_page, shared_and_own), kPages + 1, nullptr},
      {"entries naming one resource file for page files naming none",
       package_of([](unsigned i) { return own_page(i) + " PageRes=\"PageRes.xml\""; }, bare_pages), 1, nullptr},
      {"a shared resource file that is not well-formed", package_of(own_page, broken), 1, "XML"},
  };
  Ofd2PdfOptions options;
  options.fallback_font = fonts::load_fallback_font();
  for (const Case& c : cases) {
    const Outcome whole = read_whole(c.ofd, options);
    if (c.failure) {
      EXPECT_NE(whole.failure.find(c.failure), std::string::npos) << c.what << ": " << whole.failure;
    } else {
      EXPECT_FALSE(whole.pdf.empty()) << c.what << ": " << whole.failure;
    }
    for (unsigned threads : {0u, 1u}) {
      const unsigned before = base::set_loop_thread_limit(threads);
      const auto [apart, parses] = read_apart(c.ofd, options);
      base::set_loop_thread_limit(before);
      const std::string run = fmt::format("{}, thread limit {}", c.what, threads);
      EXPECT_EQ(apart, whole) << run << ": " << apart.failure;
      EXPECT_EQ(parses.size(), c.files) << run;
      for (const auto& [part, count] : parses) {
        EXPECT_NE(part, nullptr) << run << ": a parse of a part that is not there";
        EXPECT_EQ(count, 1) << run;
      }
    }
  }
}

// The plan holds a shared set until the last page that names it has taken
// it, then only the pages drawn with it do; a page that comes for it after
// that parses the file itself, and a file only one page names is read into
// that page.
TEST(SharedPageResources, LetsGoOfASharedSetOnceItsLastPageHasTakenIt) {
  std::vector<std::pair<std::string, std::string>> parts = {{"Doc_0/PageRes.xml", res_file("0 0 255")},
                                                            {"Doc_0/Alone.xml", res_file("0 255 0")}};
  for (unsigned i = 0; i < kPages; ++i) {
    const std::vector<std::string> locs = i < 3 ? std::vector<std::string>{"PageRes.xml"}
                                          : i == 3 ? std::vector<std::string>{"Alone.xml"}
                                                   : std::vector<std::string>{};
    parts.emplace_back(own_page_path(i), page_file(locs, i));
  }
  auto pkg = read_package_pages_apart(package_of(own_page, parts));
  ASSERT_TRUE(pkg.has_value());
  std::vector<std::string> parsed;
  SharedPageResources plan(*pkg, all_page_pairs(*pkg),
                           [&](std::string_view path) { parsed.emplace_back(path); });
  EXPECT_EQ(plan.shared_parts(), 1u);
  auto read = [&](std::size_t page) {
    auto out = plan.read_page({0, page});
    EXPECT_TRUE(out.has_value()) << page;
    return out ? std::move(*out) : PageToDraw{};
  };

  PageToDraw first = read(0);
  ASSERT_EQ(first.shared.size(), 1u);
  ASSERT_NE(first.shared[0], nullptr);
  EXPECT_EQ(first.read_apart[0], first.shared[0].get());
  EXPECT_FALSE(first.page.page_res[0].resources.has_value()) << "shared, not copied into the page";
  EXPECT_EQ(first.shared[0].use_count(), 2) << "the plan holds it for the two pages to come";
  const ResourceSet* set = first.read_apart[0];
  first = {};
  EXPECT_EQ(read(1).read_apart[0], set) << "the same set, not parsed again";
  PageToDraw last = read(2);
  EXPECT_EQ(last.read_apart[0], set);
  EXPECT_EQ(last.shared[0].use_count(), 1) << "let go by the plan once its last page took it";

  PageToDraw alone = read(3);
  ASSERT_EQ(alone.shared.size(), 1u);
  EXPECT_EQ(alone.shared[0], nullptr);
  EXPECT_TRUE(alone.page.page_res[0].resources.has_value()) << "a file one page names is read into it";

  PageToDraw again = read(0);
  EXPECT_EQ(again.shared[0], nullptr) << "past its count, a page reads the file itself";
  EXPECT_TRUE(again.page.page_res[0].resources.has_value());
  EXPECT_EQ(parsed, (std::vector<std::string>{"/Doc_0/PageRes.xml", "/Doc_0/Alone.xml", "/Doc_0/PageRes.xml"}));
}

}  // namespace
}  // namespace ofd::ofd2pdf::shared_page_resources_test
