// A one-page package whose two pictures come from one resource set with a
// chosen BaseLoc: a black PNG drawn by an ImageObject of the page (left
// half) and one drawn by a Watermark annotation's appearance (right half),
// as real e-invoices draw their QR code and their seal. The set is the
// PublicRes (Doc_0/PublicRes.xml), the DocumentRes (Doc_0/DocumentRes.xml)
// or the page's own (Doc_0/Pages/Page_0/PageRes.xml); the pictures are
// stored as "{folder}/qr.png" and "{folder}/seal.png", the folder given by
// the caller, so a test says where each BaseLoc must lead.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "render/tests/ofd_fixture.h"

namespace resource_base_page {

enum class SetKind { Public, Document, Page };

inline const char* set_name(SetKind kind) {
  switch (kind) {
    case SetKind::Public:
      return "PublicRes";
    case SetKind::Document:
      return "DocumentRes";
    case SetKind::Page:
      return "PageRes";
  }
  return "";
}

// The page is kWidth × kHeight mm; each picture a square of kSide mm, the
// ImageObject's at (kMargin, kMargin), the appearance's at (kWidth / 2 +
// kMargin, kMargin).
inline constexpr double kWidth = 40, kHeight = 20, kSide = 12, kMargin = 4;
inline constexpr std::uint64_t kQrId = 80, kSealId = 81;

// The package's parts.
inline std::vector<render_fixtures::Part> parts(SetKind kind,
                                                const std::optional<std::string>& base_loc,
                                                const std::string& folder) {
  using render_fixtures::ns;
  using render_fixtures::text_part;
  const std::string side = std::to_string(kSide);
  const std::string ctm = " CTM=\"" + side + " 0 0 " + side + " 0 0\"";
  const std::string res =
      ns("<ofd:Res") + (base_loc ? " BaseLoc=\"" + *base_loc + "\"" : "") +
      "><ofd:MultiMedias>"
      "<ofd:MultiMedia ID=\"80\" Type=\"Image\" Format=\"PNG\"><ofd:MediaFile>qr.png"
      "</ofd:MediaFile></ofd:MultiMedia>"
      "<ofd:MultiMedia ID=\"81\" Type=\"Image\" Format=\"PNG\"><ofd:MediaFile>seal.png"
      "</ofd:MediaFile></ofd:MultiMedia></ofd:MultiMedias></ofd:Res>";
  const std::string common_res =
      kind == SetKind::Public     ? "<ofd:PublicRes>PublicRes.xml</ofd:PublicRes>"
      : kind == SetKind::Document ? "<ofd:DocumentRes>DocumentRes.xml</ofd:DocumentRes>"
                                  : "";
  const std::string document =
      ns("<ofd:Document") +
      "><ofd:CommonData><ofd:MaxUnitID>90</ofd:MaxUnitID><ofd:PageArea><ofd:PhysicalBox>0 0 " +
      std::to_string(kWidth) + " " + std::to_string(kHeight) + "</ofd:PhysicalBox></ofd:PageArea>" +
      common_res +
      "</ofd:CommonData><ofd:Pages><ofd:Page ID=\"1\" "
      "BaseLoc=\"Pages/Page_0/Content.xml\"/></ofd:Pages>"
      "<ofd:Annotations>Annots/Annotations.xml</ofd:Annotations></ofd:Document>";
  const std::string page =
      ns("<ofd:Page") + ">" +
      (kind == SetKind::Page ? "<ofd:PageRes>Pages/Page_0/PageRes.xml</ofd:PageRes>" : "") +
      "<ofd:Content><ofd:Layer ID=\"2\"><ofd:ImageObject ID=\"3\" Boundary=\"" +
      std::to_string(kMargin) + " " + std::to_string(kMargin) + " " + side + " " + side + "\"" +
      ctm + " ResourceID=\"80\"/></ofd:Layer></ofd:Content></ofd:Page>";
  const std::string index =
      ns("<ofd:Annotations") +
      "><ofd:Page PageID=\"1\"><ofd:FileLoc>Page_0/Annotation.xml</ofd:FileLoc></ofd:Page>"
      "</ofd:Annotations>";
  const std::string annotation =
      ns("<ofd:PageAnnot") + "><ofd:Annot ID=\"4\" Type=\"Watermark\"><ofd:Appearance Boundary=\"" +
      std::to_string(kWidth / 2 + kMargin) + " " + std::to_string(kMargin) + " " + side + " " +
      side + "\"><ofd:ImageObject ID=\"5\" Boundary=\"0 0 " + side + " " + side + "\"" + ctm +
      " ResourceID=\"81\"/></ofd:Appearance></ofd:Annot></ofd:PageAnnot>";
  const std::string res_path = kind == SetKind::Public     ? "Doc_0/PublicRes.xml"
                               : kind == SetKind::Document ? "Doc_0/DocumentRes.xml"
                                                           : "Doc_0/Pages/Page_0/PageRes.xml";
  const std::vector<std::uint8_t> black =
      render_fixtures::png_of({0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255}, 2, 2);
  return {text_part("OFD.xml", render_fixtures::ofd_xml()),
          text_part("Doc_0/Document.xml", document),
          text_part("Doc_0/Pages/Page_0/Content.xml", page),
          text_part(res_path, res),
          text_part("Doc_0/Annots/Annotations.xml", index),
          text_part("Doc_0/Annots/Page_0/Annotation.xml", annotation),
          {folder + "/qr.png", black},
          {folder + "/seal.png", black}};
}

// Dark pixels (grey below 128) of the left half (the page's picture) and
// the right half (the appearance's) of a grey picture of the page, rows top
// to bottom, as testsupport's page pictures hold them.
struct DarkPixels {
  std::size_t page_picture = 0, appearance_picture = 0;
  friend bool operator==(const DarkPixels&, const DarkPixels&) = default;
};

inline void PrintTo(const DarkPixels& d, std::ostream* os) {
  *os << d.page_picture << " and " << d.appearance_picture << " dark pixels";
}

inline DarkPixels dark_pixels(const std::vector<std::uint8_t>& grey, std::uint32_t width,
                              std::uint32_t height) {
  DarkPixels out;
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x)
      if (grey[std::size_t{y} * width + x] < 128)
        ++(x < width / 2 ? out.page_picture : out.appearance_picture);
  return out;
}

}  // namespace resource_base_page
