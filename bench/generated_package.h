// One-document OFD packages made in code for the benchmarks: A4 pages whose
// objects lie in one layer, the resources given as the inside of the
// document's resource file (base folder "Res").
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "core/package/part_map.h"

namespace bench {

inline void put_text_part(ofd::PartMap& parts, const std::string& path, std::string_view text) {
  ofd::put_part(parts, path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

// OFD.xml, Doc_0/Document.xml listing `pages` pages (IDs from 10 on, each at
// Pages/Page_{n}/Content.xml) and Doc_0/DocumentRes.xml around `resources`.
inline void put_document_frame(ofd::PartMap& parts, int pages, std::string_view resources) {
  put_text_part(parts, "OFD.xml",
                "<ofd:OFD xmlns:ofd=\"http://www.ofdspec.org/2016\" Version=\"1.1\"><ofd:DocBody>"
                "<ofd:DocInfo><ofd:Title>bench</ofd:Title></ofd:DocInfo>"
                "<ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot></ofd:DocBody></ofd:OFD>");
  std::string list;
  for (int p = 0; p < pages; ++p)
    list += fmt::format("<ofd:Page ID=\"{}\" BaseLoc=\"Pages/Page_{}/Content.xml\"/>", p + 10, p);
  put_text_part(
      parts, "Doc_0/Document.xml",
      fmt::format("<ofd:Document xmlns:ofd=\"http://www.ofdspec.org/2016\"><ofd:CommonData>"
                  "<ofd:MaxUnitID>99999</ofd:MaxUnitID><ofd:PageArea><ofd:PhysicalBox>0 0 210 297"
                  "</ofd:PhysicalBox></ofd:PageArea><ofd:DocumentRes>DocumentRes.xml"
                  "</ofd:DocumentRes></ofd:CommonData><ofd:Pages>{}</ofd:Pages></ofd:Document>",
                  list));
  put_text_part(parts, "Doc_0/DocumentRes.xml",
                fmt::format("<ofd:Res xmlns:ofd=\"http://www.ofdspec.org/2016\" BaseLoc=\"Res\">{}"
                            "</ofd:Res>",
                            resources));
}

// The content part of page `page` (0-based) with `objects` in one layer.
inline void put_page(ofd::PartMap& parts, int page, std::string_view objects) {
  put_text_part(parts, fmt::format("Doc_0/Pages/Page_{}/Content.xml", page),
                fmt::format("<ofd:Page xmlns:ofd=\"http://www.ofdspec.org/2016\"><ofd:Content>"
                            "<ofd:Layer ID=\"900\">{}</ofd:Layer></ofd:Content></ofd:Page>",
                            objects));
}

}  // namespace bench
