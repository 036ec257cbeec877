// OFD packages written in test code: each document a number of pages with
// a red rectangle and a line of text, optional outlines and attachments,
// and extra parts. The result is the package file's bytes. The text's font
// is installed nowhere, so it is drawn with the fallback font.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "core/package/part_map.h"
#include "core/package/zip_package.h"

namespace ofd::ofd2pdf::testing {

struct DocSpec {
  unsigned pages = 1;
  std::string outlines;     // the OutlineElem elements, "" for no Outlines
  std::string attachments;  // the Attachment elements, "" for no attachment list
  std::string page_text = "Hello OFD 你好";
  bool blank = false;  // pages without any object
};

struct PackageSpec {
  std::vector<DocSpec> documents = {DocSpec{}};
  std::string doc_info;  // the DocInfo children of the first DocBody, "" for none
  std::vector<std::pair<std::string, std::string>> extra_parts;
};

inline constexpr const char* kOfdNs = "xmlns:ofd=\"http://www.ofdspec.org/2016\"";

inline std::string page_xml(const std::string& text) {
  return fmt::format(
      "<ofd:Page {}><ofd:Content><ofd:Layer ID=\"20\">"
      "<ofd:PathObject ID=\"21\" Boundary=\"10 10 50 20\" Fill=\"true\" Stroke=\"false\">"
      "<ofd:FillColor Value=\"255 0 0\"/>"
      "<ofd:AbbreviatedData>M 0 0 L 50 0 L 50 20 L 0 20 C</ofd:AbbreviatedData></ofd:PathObject>"
      "<ofd:TextObject ID=\"22\" Boundary=\"10 40 180 20\" Font=\"5\" Size=\"8\">"
      "<ofd:FillColor Value=\"0 0 0\"/><ofd:TextCode X=\"0\" Y=\"10\">{}</ofd:TextCode>"
      "</ofd:TextObject></ofd:Layer></ofd:Content></ofd:Page>",
      kOfdNs, text);
}

inline std::vector<std::uint8_t> package_file(const PackageSpec& spec) {
  PartMap parts;
  auto put = [&](const std::string& path, const std::string& text) {
    put_part(parts, path, std::vector<std::uint8_t>(text.begin(), text.end()));
  };
  std::string bodies;
  for (std::size_t d = 0; d < spec.documents.size(); ++d) {
    const DocSpec& doc = spec.documents[d];
    const std::string folder = fmt::format("Doc_{}", d);
    std::string info = d == 0 && !spec.doc_info.empty()
                           ? fmt::format("<ofd:DocInfo>{}</ofd:DocInfo>", spec.doc_info)
                           : "";
    bodies += fmt::format("<ofd:DocBody>{}<ofd:DocRoot>{}/Document.xml</ofd:DocRoot></ofd:DocBody>",
                          info, folder);
    std::string pages;
    for (unsigned p = 0; p < doc.pages; ++p) {
      pages += fmt::format("<ofd:Page ID=\"{}\" BaseLoc=\"Pages/Page_{}/Content.xml\"/>", 100 + p, p);
      put(fmt::format("{}/Pages/Page_{}/Content.xml", folder, p),
          doc.blank ? fmt::format("<ofd:Page {}><ofd:Content/></ofd:Page>", kOfdNs)
                    : page_xml(fmt::format("{} {}-{}", doc.page_text, d, p + 1)));
    }
    std::string extra;
    if (!doc.outlines.empty()) extra += fmt::format("<ofd:Outlines>{}</ofd:Outlines>", doc.outlines);
    if (!doc.attachments.empty()) {
      extra += "<ofd:Attachments>Attachs/Attachments.xml</ofd:Attachments>";
      put(folder + "/Attachs/Attachments.xml",
          fmt::format("<ofd:Attachments {}>{}</ofd:Attachments>", kOfdNs, doc.attachments));
    }
    put(folder + "/Document.xml",
        fmt::format("<ofd:Document {}><ofd:CommonData><ofd:MaxUnitID>200</ofd:MaxUnitID>"
                    "<ofd:PageArea><ofd:PhysicalBox>0 0 210 297</ofd:PhysicalBox></ofd:PageArea>"
                    "<ofd:DocumentRes>DocumentRes.xml</ofd:DocumentRes></ofd:CommonData>"
                    "<ofd:Pages>{}</ofd:Pages>{}</ofd:Document>",
                    kOfdNs, pages, extra));
    put(folder + "/DocumentRes.xml",
        fmt::format("<ofd:Res {} BaseLoc=\"Res\"><ofd:Fonts><ofd:Font ID=\"5\" FontName=\"NoSuchFont\"/></ofd:Fonts></ofd:Res>",
                    kOfdNs));
  }
  put("OFD.xml", fmt::format("<ofd:OFD {} Version=\"1.1\" DocType=\"OFD\">{}</ofd:OFD>", kOfdNs, bodies));
  for (const auto& [path, text] : spec.extra_parts) put(path, text);
  auto zip = write_zip_parts(parts);
  EXPECT_TRUE(zip.has_value());
  return zip ? std::move(*zip) : std::vector<std::uint8_t>{};
}

}  // namespace ofd::ofd2pdf::testing
