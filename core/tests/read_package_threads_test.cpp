// A long document's pages are read on several threads: the model must be
// the one the serial read gives, page for page, and a failing page must
// fail the read with the error the serial read meets first.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "base/parallel_for.h"
#include "core/document/package_reader.h"
#include "core/package/zip_package.h"
#include "testsupport/corpus.h"

namespace ofd::read_package_threads_test {
namespace {

constexpr const char* kNs = "xmlns:ofd=\"http://www.ofdspec.org/2016\"";
// The ID ranges built from the page number stay apart only up to 100 pages: page IDs start at 100,
// layer IDs at 900 and object IDs at 1000, so a page 100 would give its layer the ID 1000 that
// page 0 already uses. Page numbers named in a Quirks set must lie below this count.
constexpr unsigned kPages = 40;

// What is special about some pages of the generated document.
struct Quirks {
  std::set<unsigned> missing;       // no page file
  // Such a page does not fail the read. The model keeps it with its `unread` member set, unlike a
  // wrong root or a broken resource file, which end the read with an error.
  std::set<unsigned> broken;        // a page file that is not well-formed
  std::set<unsigned> wrong_root;    // a page file whose root is not Page
  std::set<unsigned> res_broken;    // its page resource file is not well-formed
};

// Page p holds p % 5 + 1 pairs of a text and a path object, so neighbouring pages differ in
// content and length. Each page owns a block of 20 IDs: page 7 has three pairs, 1140 to 1145, and
// the largest page uses ten of its block.
std::string page_file(unsigned p) {
  std::string objects;
  for (unsigned i = 0; i <= p % 5; ++i)
    objects += fmt::format(
        "<ofd:TextObject ID=\"{0}\" Boundary=\"10 {1} 100 8\" Font=\"{2}\" Size=\"4\">"
        "<ofd:TextCode X=\"0\" Y=\"4\" DeltaX=\"g 3 4.5\">page {3} line {4}</ofd:TextCode>"
        "</ofd:TextObject><ofd:PathObject ID=\"{5}\" Boundary=\"0 0 10 10\">"
        "<ofd:AbbreviatedData>M 0 0 L {3} {4}</ofd:AbbreviatedData></ofd:PathObject>",
        1000 + p * 20 + i * 2, 10 + i * 9, p % 3 == 0 ? 7 : 5, p, i, 1001 + p * 20 + i * 2);
  // Pages 1, 5, 9 and so on name a resource file. document() must use the same p % 4 test when it
  // stores that file, and it puts it under Doc_0, not beside the page.
  const std::string res = p % 4 == 1 ? fmt::format("<ofd:PageRes>Res_{}.xml</ofd:PageRes>", p) : "";
  return fmt::format("<ofd:Page {}>{}<ofd:Content><ofd:Layer ID=\"{}\">{}</ofd:Layer></ofd:Content></ofd:Page>",
                     kNs, res, 900 + p, objects);
}

// Quirks are looked up in a fixed order: a page without a file of its own ignores them all, then
// missing wins over broken, and broken over wrong_root.
std::vector<std::uint8_t> document(const Quirks& q) {
  PartMap parts;
  auto put = [&](const std::string& path, const std::string& text) {
    put_part(parts, path, std::vector<std::uint8_t>(text.begin(), text.end()));
  };
  put("OFD.xml", fmt::format("<ofd:OFD {} Version=\"1.1\"><ofd:DocBody><ofd:DocRoot>Doc_0/Document.xml"
                             "</ofd:DocRoot></ofd:DocBody></ofd:OFD>",
                             kNs));
  std::string entries;
  for (unsigned p = 0; p < kPages; ++p) {
    // Every seventh entry has no page file of its own but resources in
    // the entry.
    if (p % 7 == 6) {
      entries += fmt::format("<ofd:Page ID=\"{}\"><ofd:PageRes>Res_{}.xml</ofd:PageRes></ofd:Page>",
                             100 + p, p);
      put(fmt::format("Doc_0/Res_{}.xml", p),
          fmt::format("<ofd:Res {} BaseLoc=\"R{}\"/>", kNs, p));
      continue;
    }
    entries += fmt::format("<ofd:Page ID=\"{}\" BaseLoc=\"Pages/Page_{}/Content.xml\"/>", 100 + p, p);
    const std::string path = fmt::format("Doc_0/Pages/Page_{}/Content.xml", p);
    // The entry is already in the page list, so the document names a file that the package lacks.
    // The page's resource file is left out too, as for page 9.
    if (q.missing.contains(p)) continue;
    if (q.broken.contains(p)) {
      put(path, "<ofd:Page><ofd:Content></ofd:Page>");
      continue;
    }
    put(path, q.wrong_root.contains(p) ? fmt::format("<ofd:Other {}/>", kNs) : page_file(p));
    if (p % 4 == 1)
      put(fmt::format("Doc_0/Res_{}.xml", p),
          q.res_broken.contains(p)
              ? "<ofd:Res"
              : fmt::format("<ofd:Res {0} BaseLoc=\"Res\"><ofd:Fonts><ofd:Font ID=\"{1}\" "
                            "FontName=\"F{1}\"/></ofd:Fonts></ofd:Res>",
                            kNs, 7000 + p));
  }
  put("Doc_0/Document.xml",
      fmt::format("<ofd:Document {}><ofd:CommonData><ofd:MaxUnitID>9000</ofd:MaxUnitID>"
                  "<ofd:PageArea><ofd:PhysicalBox>0 0 210 297</ofd:PhysicalBox></ofd:PageArea>"
                  "</ofd:CommonData><ofd:Pages>{}</ofd:Pages></ofd:Document>",
                  kNs, entries));
  auto zip = write_zip_parts(parts);
  // A non-fatal check, because ASSERT macros cannot be used in a function that returns a value;
  // the empty vector below stands in when the write fails.
  EXPECT_TRUE(zip.has_value());
  return zip ? std::move(*zip) : std::vector<std::uint8_t>{};
}

// The read with the loop thread limit at `limit` (1: serial).
OfdResult<OfdPackage> read_with(std::span<const std::uint8_t> bytes, unsigned limit) {
  // The limit outlives this call, so the earlier value is kept and put back after the read.
  const unsigned before = base::set_loop_thread_limit(limit);
  auto package = read_package(bytes);
  base::set_loop_thread_limit(before);
  return package;
}

TEST(ReadPackageThreads, ModelIsTheSerialReadsPageForPage) {
  const Quirks cases[] = {
      {},
      {.missing = {0, 9, 39}, .broken = {2, 3, 21}},
  };
  for (const Quirks& q : cases) {
    const auto bytes = document(q);
    auto serial = read_with(bytes, 1);
    auto threaded = read_with(bytes, 0);
    ASSERT_TRUE(serial.has_value()) << display_ofd_error(serial.error());
    ASSERT_TRUE(threaded.has_value()) << display_ofd_error(threaded.error());
    const auto& pages = threaded->documents.at(0).root.pages;
    ASSERT_EQ(pages.size(), kPages);
    for (unsigned p = 0; p < kPages; ++p) {
      SCOPED_TRACE(fmt::format("page {}", p));
      EXPECT_EQ(pages[p], serial->documents[0].root.pages[p]);
      // The pages are in their places, with what the serial read loads.
      EXPECT_EQ(pages[p].id, 100 + p);
      EXPECT_EQ(pages[p].unread.has_value(), q.broken.contains(p));
      // Page 13 shows why the first condition is needed: 13 % 4 is 1, but 13 % 7 is 6, so it has
      // no page file and no layer to look at.
      const bool file_read = p % 7 != 6 && !q.missing.contains(p) && !q.broken.contains(p);
      if (file_read) {
        EXPECT_EQ(pages[p].layers.at(0).id, 900 + p);
      }
      if (file_read && p % 4 == 1) {
        EXPECT_TRUE(pages[p].page_res.at(0).resources.has_value());
      }
    }
    EXPECT_TRUE(threaded->documents == serial->documents);
  }
}

TEST(ReadPackageThreads, FirstFailingPageInOrderFailsTheRead) {
  struct Case {
    const char* what;
    Quirks quirks;
    const char* message_part;  // in the error's display text
  };
  // In the first case pages 30 and 5 both fail, and the error must name page 5 even if a thread
  // meets page 30 sooner.
  const Case cases[] = {
      {"two wrong roots", {.wrong_root = {30, 5}}, "/Doc_0/Pages/Page_5/Content.xml 根元素应为 <Page>"},
      {"a broken resource file before a wrong root", {.wrong_root = {34}, .res_broken = {33}},
       "XML"},
      {"a wrong root before a broken resource file", {.wrong_root = {12}, .res_broken = {33}},
       "/Doc_0/Pages/Page_12/Content.xml"},
  };
  for (const Case& c : cases) {
    const auto bytes = document(c.quirks);
    auto serial = read_with(bytes, 1);
    auto threaded = read_with(bytes, 0);
    ASSERT_FALSE(serial.has_value()) << c.what;
    ASSERT_FALSE(threaded.has_value()) << c.what;
    EXPECT_EQ(threaded.error(), serial.error()) << c.what;
    // Only the serial text is searched, since the threaded error has just been compared with it.
    EXPECT_NE(display_ofd_error(serial.error()).find(c.message_part), std::string::npos)
        << c.what << ": " << display_ofd_error(serial.error());
  }
}

TEST(ReadPackageThreads, CorpusModelsAreTheSerialReads) {
  OFD_REQUIRE_CORPUS();
  for (const auto& path : testsupport::corpus_files("ofd", ".ofd")) {
    SCOPED_TRACE(path.filename().string());
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
    auto serial = read_with(bytes, 1);
    auto threaded = read_with(bytes, 0);
    // A corpus file that neither read accepts passes here; the two errors are not compared.
    ASSERT_EQ(serial.has_value(), threaded.has_value());
    if (serial) {
      EXPECT_TRUE(threaded->documents == serial->documents);
    }
  }
}

}  // namespace
}  // namespace ofd::read_package_threads_test
