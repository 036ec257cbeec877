// A conversion reads a long document's pages, draws ranges of them and
// compresses their content on a few threads: the PDF must be, byte for
// byte, the one the same conversion writes on the calling thread alone.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "base/parallel_for.h"
#include "convert/ofd2pdf/convert_ofd2pdf.h"
#include "convert/ofd2pdf/tests/ofd_package_fixture.h"
#include "fonts/index/fallback_font.h"
#include "render/image/image_decode.h"
#include "testsupport/corpus.h"

namespace ofd::ofd2pdf::convert_threads_test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The PDF with the loop thread limit at `limit` (1: serial); empty when
// the conversion fails.
Bytes pdf_with(const Bytes& ofd, const Ofd2PdfOptions& options, unsigned limit) {
  const unsigned before = base::set_loop_thread_limit(limit);
  auto out = convert_ofd_to_pdf(ofd, options);
  base::set_loop_thread_limit(before);
  return out ? std::move(out->pdf) : Bytes{};
}

TEST(ConvertThreads, PdfIsTheSerialConversionsBytes) {
  Ofd2PdfOptions options;
  options.fallback_font = fonts::load_fallback_font();
  // Long enough for threads, two documents of different lengths, and one
  // short enough to stay serial.
  for (const testing::PackageSpec& spec :
       {testing::PackageSpec{{testing::DocSpec{.pages = 45}, testing::DocSpec{.pages = 17}}},
        testing::PackageSpec{{testing::DocSpec{.pages = 3}}}}) {
    const Bytes ofd = testing::package_file(spec);
    const Bytes serial = pdf_with(ofd, options, 1);
    ASSERT_FALSE(serial.empty());
    for (int round = 0; round < 3; ++round)
      EXPECT_EQ(pdf_with(ofd, options, 0), serial) << spec.documents[0].pages << " pages, round " << round;
  }
}

// A package whose later pages first use fonts, images, transparency and
// gradients in another order than its earlier pages, so that pages drawn
// on another thread name them differently until they are renamed.
Bytes mixed_resources_package(unsigned pages) {
  PartMap parts;
  auto put = [&](const std::string& path, const std::string& text) {
    put_part(parts, path, Bytes(text.begin(), text.end()));
  };
  const auto text = [](int id, int font, double y, const char* chars) {
    return fmt::format(
        "<ofd:TextObject ID=\"{}\" Boundary=\"10 {} 180 10\" Font=\"{}\" Size=\"6\">"
        "<ofd:FillColor Value=\"0 0 0\"/><ofd:TextCode X=\"0\" Y=\"6\">{}</ofd:TextCode>"
        "</ofd:TextObject>",
        id, y, font, chars);
  };
  const auto image = [](int id, int resource, double x) {
    return fmt::format("<ofd:ImageObject ID=\"{}\" ResourceID=\"{}\" Boundary=\"{} 200 20 10\" "
                       "CTM=\"20 0 0 10 0 0\"/>",
                       id, resource, x);
  };
  const auto fill = [](int id, double y, const std::string& color) {
    return fmt::format(
        "<ofd:PathObject ID=\"{}\" Boundary=\"10 {} 50 10\" Fill=\"true\" Stroke=\"false\">{}"
        "<ofd:AbbreviatedData>M 0 0 L 50 0 L 50 10 L 0 10 C</ofd:AbbreviatedData></ofd:PathObject>",
        id, y, color);
  };
  const auto alpha = [](int a) {
    return fmt::format("<ofd:FillColor Value=\"0 0 255\" Alpha=\"{}\"/>", a);
  };
  const auto axial = [](const char* end_color) {
    return fmt::format(
        "<ofd:FillColor><ofd:AxialShd StartPoint=\"0 0\" EndPoint=\"50 0\">"
        "<ofd:Segment Position=\"0\"><ofd:Color Value=\"255 0 0\"/></ofd:Segment>"
        "<ofd:Segment Position=\"1\"><ofd:Color Value=\"{}\"/></ofd:Segment>"
        "</ofd:AxialShd></ofd:FillColor>",
        end_color);
  };
  std::string list;
  for (unsigned p = 0; p < pages; ++p) {
    std::string objects;
    if (p < pages / 2) {
      objects = text(30, 6, 20, "Serif 宋体") + image(31, 7, 10) + fill(32, 40, alpha(128)) +
                fill(33, 60, axial("0 0 255"));
    } else {
      objects = text(30, 5, 20, "Sans 黑体") + text(31, 6, 30, "Serif") + image(32, 9, 10) +
                image(33, 8, 40) + image(34, 7, 70) + fill(35, 40, alpha(64)) +
                fill(36, 50, alpha(128)) + fill(37, 60, axial("0 255 0")) +
                fill(38, 70, axial("0 0 255"));
    }
    list += fmt::format("<ofd:Page ID=\"{}\" BaseLoc=\"Pages/Page_{}/Content.xml\"/>", 100 + p, p);
    put(fmt::format("Doc_0/Pages/Page_{}/Content.xml", p),
        fmt::format("<ofd:Page {}><ofd:Content><ofd:Layer ID=\"20\">{}</ofd:Layer></ofd:Content>"
                    "</ofd:Page>",
                    testing::kOfdNs, objects));
  }
  put("Doc_0/Document.xml",
      fmt::format("<ofd:Document {}><ofd:CommonData><ofd:MaxUnitID>200</ofd:MaxUnitID>"
                  "<ofd:PageArea><ofd:PhysicalBox>0 0 210 297</ofd:PhysicalBox></ofd:PageArea>"
                  "<ofd:DocumentRes>DocumentRes.xml</ofd:DocumentRes></ofd:CommonData>"
                  "<ofd:Pages>{}</ofd:Pages></ofd:Document>",
                  testing::kOfdNs, list));
  std::string media;
  for (int id : {7, 8, 9}) {
    Bytes pixels(16 * 8 * 4, static_cast<std::uint8_t>(id * 20));
    auto png = render::encode_png(render::Pixmap{std::move(pixels), 16, 8});
    EXPECT_TRUE(png.has_value());
    put_part(parts, fmt::format("Doc_0/Res/i{}.png", id), png ? std::move(*png) : Bytes{});
    media += fmt::format("<ofd:MultiMedia ID=\"{}\" Type=\"Image\" Format=\"PNG\">"
                         "<ofd:MediaFile>i{}.png</ofd:MediaFile></ofd:MultiMedia>",
                         id, id);
  }
  put("Doc_0/DocumentRes.xml",
      fmt::format("<ofd:Res {} BaseLoc=\"Res\"><ofd:Fonts>"
                  "<ofd:Font ID=\"5\" FontName=\"DejaVu Sans\"/><ofd:Font ID=\"6\" FontName=\"DejaVu Serif\"/>"
                  "</ofd:Fonts><ofd:MultiMedias>{}</ofd:MultiMedias></ofd:Res>",
                  testing::kOfdNs, media));
  put("OFD.xml", fmt::format("<ofd:OFD {} Version=\"1.1\" DocType=\"OFD\"><ofd:DocBody>"
                             "<ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot></ofd:DocBody></ofd:OFD>",
                             testing::kOfdNs));
  auto zip = write_zip_parts(parts);
  EXPECT_TRUE(zip.has_value());
  return zip ? std::move(*zip) : Bytes{};
}

TEST(ConvertThreads, PagesNamingResourcesInAnotherOrderAreRenamed) {
  Ofd2PdfOptions options;
  options.fallback_font = fonts::load_fallback_font();
  // 160 pages: the later, heavier half takes its thread longer, so that the
  // other thread takes over part of its run (a run merged out of the order
  // the runs began in).
  for (unsigned pages : {40u, 160u}) {
    const Bytes ofd = mixed_resources_package(pages);
    const Bytes serial = pdf_with(ofd, options, 1);
    ASSERT_FALSE(serial.empty());
    for (unsigned limit : {0u, 2u, 3u})
      EXPECT_EQ(pdf_with(ofd, options, limit), serial) << pages << " pages, thread limit " << limit;
  }
}

TEST(ConvertThreads, CorpusPdfsAreTheSerialConversionsBytes) {
  OFD_REQUIRE_CORPUS();
  Ofd2PdfOptions options;
  options.fallback_font = fonts::load_fallback_font();
  for (const auto& path : testsupport::corpus_files("ofd", ".ofd")) {
    std::ifstream in(path, std::ios::binary);
    const Bytes ofd(std::istreambuf_iterator<char>(in), {});
    EXPECT_EQ(pdf_with(ofd, options, 0), pdf_with(ofd, options, 1)) << path.filename();
  }
}

}  // namespace
}  // namespace ofd::ofd2pdf::convert_threads_test
