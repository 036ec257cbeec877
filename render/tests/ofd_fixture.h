// OFD packages built in test code for the page walk tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/document/package_reader.h"
#include "core/package/part_map.h"
#include "core/package/zip_package.h"
#include "render/image/image_decode.h"

namespace render_fixtures {

using Part = std::pair<std::string, std::vector<std::uint8_t>>;

// The bytes are the characters of the text as they stand, with no terminator added.
inline Part text_part(std::string path, const std::string& text) {
  return {std::move(path), std::vector<std::uint8_t>(text.begin(), text.end())};
}

inline const char* kNs = "xmlns:ofd=\"http://www.ofdspec.org/2016\"";

// Pass the tag without its closing bracket: the caller goes on with more attributes or with ">",
// as embedded_font_page does both ways.
inline std::string ns(const std::string& element_open) {
  // "<ofd:Page" -> "<ofd:Page xmlns:ofd=...".
  return element_open + " " + kNs;
}

// The parts are zipped and read back, so a test gets a package that has been through the real
// writer and reader.
inline ofd::OfdPackage package_of(const std::vector<Part>& parts) {
  ofd::PartMap map;
  for (const auto& [path, bytes] : parts) ofd::put_part(map, path, bytes);
  auto zip = ofd::write_zip_parts(map);
  EXPECT_TRUE(zip.has_value());
  auto pkg = ofd::read_package(*zip);
  // The error exists only when reading failed, so the message is guarded by the same test as the
  // result.
  EXPECT_TRUE(pkg.has_value()) << (pkg ? "" : pkg.error().message);
  return pkg ? std::move(*pkg) : ofd::OfdPackage{};
}

// A PNG of straight RGBA pixels (opaque pixels survive the premultiplied
// round trip unchanged).
inline std::vector<std::uint8_t> png_of(std::vector<std::uint8_t> rgba, std::uint32_t w, std::uint32_t h) {
  ofd::render::Pixmap p{std::move(rgba), w, h};
  auto png = ofd::render::encode_png(p);
  EXPECT_TRUE(png.has_value());
  // A failed encoding is recorded above and yields an empty vector, so the calling test still runs
  // to its end.
  return png ? *png : std::vector<std::uint8_t>{};
}

// DocRoot must match the part name that embedded_font_page gives its document, or the reader finds
// no document.
inline std::string ofd_xml() {
  return "<ofd:OFD " + std::string(kNs) +
         " Version=\"1.1\"><ofd:DocBody><ofd:DocInfo><ofd:DocID>x</ofd:DocID></ofd:DocInfo>"
         "<ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot></ofd:DocBody></ofd:OFD>";
}

// A one-page package of `width` x `height` mm around the page XML, whose
// document resources hold font 4, named `font_name`, embedded from
// `font_file`.
inline ofd::OfdPackage embedded_font_page(const std::string& page, double width, double height,
                                          const std::vector<std::uint8_t>& font_file, const std::string& font_name) {
  // std::to_string writes six decimals, so a width of 10 appears as "10.000000".
  const std::string box = "0 0 " + std::to_string(width) + " " + std::to_string(height);
  // PublicRes and BaseLoc are relative to the document's folder, hence the Doc_0/ prefix on the
  // matching parts below.
  const std::string document = ns("<ofd:Document") +
                               "><ofd:CommonData><ofd:MaxUnitID>9</ofd:MaxUnitID><ofd:PageArea>"
                               "<ofd:PhysicalBox>" + box + "</ofd:PhysicalBox></ofd:PageArea>"
                               "<ofd:PublicRes>PublicRes.xml</ofd:PublicRes></ofd:CommonData><ofd:Pages>"
                               "<ofd:Page ID=\"1\" BaseLoc=\"Pages/Page_0/Content.xml\"/></ofd:Pages></ofd:Document>";
  // The font is found as Doc_0/ plus BaseLoc "Res" plus "font.ttf". The font name goes in
  // unescaped, so it must hold no XML special characters.
  const std::string res = ns("<ofd:Res") + " BaseLoc=\"Res\"><ofd:Fonts><ofd:Font ID=\"4\" FontName=\"" + font_name +
                          "\"><ofd:FontFile>font.ttf</ofd:FontFile></ofd:Font></ofd:Fonts></ofd:Res>";
  return package_of({text_part("OFD.xml", ofd_xml()), text_part("Doc_0/Document.xml", document),
                     text_part("Doc_0/PublicRes.xml", res), text_part("Doc_0/Pages/Page_0/Content.xml", page),
                     {"Doc_0/Res/font.ttf", font_file}});
}

}  // namespace render_fixtures
