// Packages for the OFD/A tests, built in code from part texts.
//
// compliant_parts() is a one-document package that passes every rule: DocType
// "OFD-A", a DocID, one page (ID 1) with a text object in font 3 (embedded as
// Doc_0/Res/font3.ttf) and an image 5 (Doc_0/Res/img5.png), the public
// resources in Doc_0/PublicRes.xml, the document resources in
// Doc_0/DocumentRes.xml. A test changes one part to make one defect, then
// reads the parts with read_package_parts.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>

#include "archive/check/compliance_report.h"
#include "core/document/package_reader.h"
#include "core/document/package_writer.h"
#include "core/package/part_map.h"
#include "render/walk/render_page.h"

namespace ofd::archive::testing_support {

// The string builders wrap fragments into whole XML parts, compliant_parts files them under their
// paths, and part_map_of and package_of turn that map into bytes and then a parsed package. reread
// passes a package through the writer and reader, and the remaining helpers pick out a part, a
// picture or a check item. Arguments are pasted in unescaped, so callers pass finished markup. IDs
// and file names link the fragments across parts, so changing one means changing its partner.
inline const std::string kNs = " xmlns:ofd=\"http://www.ofdspec.org/2016\"";
// The length is given because a plain C string would end at the first zero byte: 8 signature bytes
// plus 4 zeros make 12. No image data follows.
inline const std::string kPngBytes("\x89PNG\r\n\x1a\n\0\0\0\0", 12);

using PartTexts = std::map<std::string, std::string>;

inline std::string ofd_xml(std::string_view doc_type, std::string_view doc_info,
                           std::string_view body_extra = "") {
  return "<ofd:OFD" + kNs + " Version=\"1.1\" DocType=\"" + std::string(doc_type) +
         "\"><ofd:DocBody>" + std::string(doc_info) +
         "<ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot>" + std::string(body_extra) +
         "</ofd:DocBody></ofd:OFD>";
}

// `extra` lands after the page list. Passing `pages` replaces the default entry, so a test adding
// a second page must repeat page 1. MaxUnitID stays 20 whatever IDs the arguments bring.
inline std::string document_xml(std::string_view extra, std::string_view pages =
                                    "<ofd:Page ID=\"1\" BaseLoc=\"Pages/Page_0/Content.xml\"/>") {
  return "<ofd:Document" + kNs +
         "><ofd:CommonData><ofd:MaxUnitID>20</ofd:MaxUnitID><ofd:PageArea><ofd:PhysicalBox>0 0 "
         "210 297</ofd:PhysicalBox></ofd:PageArea><ofd:PublicRes>PublicRes.xml</ofd:PublicRes>"
         "<ofd:DocumentRes>DocumentRes.xml</ofd:DocumentRes></ofd:CommonData><ofd:Pages>" +
         std::string(pages) + "</ofd:Pages>" + std::string(extra) + "</ofd:Document>";
}

// The layer takes ID 2, so objects passed in need other IDs.
inline std::string page_xml(std::string_view layer_content) {
  return "<ofd:Page" + kNs + "><ofd:Content><ofd:Layer ID=\"2\">" + std::string(layer_content) +
         "</ofd:Layer></ofd:Content></ofd:Page>";
}

// TextCode is placed relative to the Boundary, so the baseline lies at 10 + 5 = 15 mm down the
// page.
inline const std::string kTextObject =
    "<ofd:TextObject ID=\"6\" Boundary=\"10 10 50 10\" Font=\"3\" Size=\"5\">"
    "<ofd:TextCode X=\"0\" Y=\"5\">Hi</ofd:TextCode></ofd:TextObject>";
inline const std::string kImageObject =
    "<ofd:ImageObject ID=\"7\" Boundary=\"10 30 20 20\" ResourceID=\"5\"/>";

// BaseLoc is relative to the resource file's folder, so font3.ttf resolves to Doc_0/Res/font3.ttf.
inline std::string public_res(std::string_view fonts) {
  return "<ofd:Res" + kNs + " BaseLoc=\"Res\"><ofd:Fonts>" + std::string(fonts) +
         "</ofd:Fonts></ofd:Res>";
}
inline std::string document_res(std::string_view medias) {
  return "<ofd:Res" + kNs + " BaseLoc=\"Res\"><ofd:MultiMedias>" + std::string(medias) +
         "</ofd:MultiMedias></ofd:Res>";
}

inline const std::string kFont3 =
    "<ofd:Font ID=\"3\" FontName=\"宋体\"><ofd:FontFile>font3.ttf</ofd:FontFile></ofd:Font>";
inline const std::string kImage5 =
    "<ofd:MultiMedia ID=\"5\" Type=\"Image\" Format=\"PNG\"><ofd:MediaFile>img5.png"
    "</ofd:MediaFile></ofd:MultiMedia>";

// Each call returns a fresh map, so a test may edit its copy freely. The font and image bytes are
// placeholders; a test judging drawn image pixels must supply a real image.
inline PartTexts compliant_parts() {
  return {
      {"OFD.xml", ofd_xml("OFD-A", "<ofd:DocInfo><ofd:DocID>ABC</ofd:DocID></ofd:DocInfo>")},
      {"Doc_0/Document.xml", document_xml("")},
      {"Doc_0/Pages/Page_0/Content.xml", page_xml(kTextObject + kImageObject)},
      {"Doc_0/PublicRes.xml", public_res(kFont3)},
      {"Doc_0/DocumentRes.xml", document_res(kImage5)},
      {"Doc_0/Res/font3.ttf", "not really a font"},
      {"Doc_0/Res/img5.png", kPngBytes},
  };
}

// Copying by iterator range keeps embedded zero bytes, which kPngBytes contains.
inline PartMap part_map_of(const PartTexts& texts) {
  PartMap parts;
  for (const auto& [path, text] : texts) {
    put_part(parts, path, std::vector<std::uint8_t>(text.begin(), text.end()));
  }
  return parts;
}

// ASSERT macros need a void function, so a failed read is recorded with EXPECT and an empty
// package returned; the caller keeps running and may find no documents.
inline OfdPackage package_of(const PartTexts& texts) {
  auto pkg = read_package_parts(part_map_of(texts));
  EXPECT_TRUE(pkg.has_value()) << (pkg ? "" : pkg.error().message);
  return pkg ? std::move(*pkg) : OfdPackage{};
}

// The package written and read back, as the repair's after check sees it.
inline OfdPackage reread(const OfdPackage& pkg) {
  auto bytes = write_package(pkg);
  EXPECT_TRUE(bytes.has_value()) << (bytes ? "" : bytes.error().message);
  if (!bytes) return OfdPackage{};
  auto back = read_package(*bytes);
  EXPECT_TRUE(back.has_value()) << (back ? "" : back.error().message);
  return back ? std::move(*back) : OfdPackage{};
}

// A missing part and an empty part both give an empty string.
inline std::string part_text(const OfdPackage& pkg, std::string_view path) {
  PartBuffer bytes = find_part(pkg.parts, path);
  return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

// The first page of the first document drawn at 1 pixel per millimetre.
inline render::Pixmap first_page_picture(const OfdPackage& pkg) {
  render::RenderOptions options;
  options.scale = 1;
  auto target = render::render_page_pixmap(pkg, 0, 0, options);
  EXPECT_TRUE(target.has_value()) << (target ? "" : target.error());
  return target ? target->canvas() : render::Pixmap{};
}

// The pointer refers into `report`, which must outlive it. An unknown rule gives null, so check
// before dereferencing.
inline const CheckItem* find_item(const ComplianceReport& report, std::string_view rule) {
  for (const CheckItem& item : report.items) {
    if (item.rule == rule) return &item;
  }
  return nullptr;
}

}  // namespace ofd::archive::testing_support
