// Signed packages built in test code for the stamp tests of the renderer
// and of the PDF conversion: an SES signature value that carries only a
// seal picture, a framed PNG seal, and a two-page signed document whose
// signature list lies where the test says.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "render/image/image_data.h"
#include "render/tests/ofd_fixture.h"
#include "sign/der/der_writer.h"

namespace render_fixtures {

using SealPx = std::array<std::uint8_t, 4>;
inline constexpr SealPx kSealRed{220, 20, 30, 255};

inline std::vector<std::uint8_t> seal_ia5(std::string_view s) {
  return ofd::sign::der_encode(0x16, std::vector<std::uint8_t>(s.begin(), s.end()));
}

// A GB/T 38540 SES_Signature carrying only what the stamp needs: toSign
// { version, SESeal { seal info { header, ESID, picture info } } }. The
// header (IA5String, INTEGER, IA5String) must never be taken for the
// picture.
inline std::vector<std::uint8_t> ses_with_picture(std::string_view type, const std::vector<std::uint8_t>& data) {
  using ofd::sign::der_encode;
  using ofd::sign::der_encode_all;
  using ofd::sign::der_small_integer;
  const auto header = der_encode_all(0x30, {seal_ia5("ES"), der_small_integer(4), seal_ia5("vendor")});
  const auto picture = der_encode_all(
      0x30, {seal_ia5(type), der_encode(0x04, data), der_small_integer(40), der_small_integer(40)});
  const auto info = der_encode_all(0x30, {header, seal_ia5("11010000000001"), picture});
  const auto seal = der_encode_all(0x30, {info});
  const auto to_sign = der_encode_all(0x30, {der_small_integer(4), seal});
  return der_encode_all(0x30, {to_sign, der_encode(0x03, std::vector<std::uint8_t>{0, 1, 2})});
}

// A PNG of (w + 4) x (h + 4) pixels: white paper with a kSealRed frame 2 px
// wide around a white hole, w x h pixels from (2, 2).
inline std::vector<std::uint8_t> framed_seal_png(std::uint32_t w, std::uint32_t h) {
  std::vector<std::uint8_t> rgba;
  for (std::uint32_t y = 0; y < h + 4; ++y)
    for (std::uint32_t x = 0; x < w + 4; ++x) {
      const bool in = x >= 2 && y >= 2 && x < w + 2 && y < h + 2;
      const std::uint32_t fx = x - 2, fy = y - 2;
      const bool frame = in && (fx < 2 || fy < 2 || fx >= w - 2 || fy >= h - 2);
      const SealPx p = frame ? kSealRed : SealPx{255, 255, 255, 255};
      rgba.insert(rgba.end(), p.begin(), p.end());
    }
  return png_of(std::move(rgba), w + 4, h + 4);
}

// The parts of a signed two-page document (page IDs 1 and 2, 40 x 30 mm,
// a black square at 15..25 x 12..18 on each) whose signature list `list`
// lies at `list_path` (named by the DocBody) and whose extra parts are
// `extra`.
inline std::vector<Part> signed_package_parts(const std::string& list, std::vector<Part> extra,
                                              const std::string& list_path = "Doc_0/Signs/Signatures.xml") {
  const std::string ofd = "<ofd:OFD " + std::string(kNs) +
                          " Version=\"1.1\"><ofd:DocBody><ofd:DocInfo><ofd:DocID>x</ofd:DocID></ofd:DocInfo>"
                          "<ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot>"
                          "<ofd:Signatures>" + list_path + "</ofd:Signatures></ofd:DocBody></ofd:OFD>";
  const std::string doc = ns("<ofd:Document") +
                          "><ofd:CommonData><ofd:PageArea><ofd:PhysicalBox>0 0 40 30</ofd:PhysicalBox>"
                          "</ofd:PageArea></ofd:CommonData><ofd:Pages><ofd:Page ID=\"1\" BaseLoc=\"P.xml\"/>"
                          "<ofd:Page ID=\"2\" BaseLoc=\"P.xml\"/></ofd:Pages></ofd:Document>";
  const std::string page = ns("<ofd:Page") +
                           "><ofd:Content><ofd:Layer><ofd:PathObject Boundary=\"15 12 10 6\" Fill=\"true\" "
                           "Stroke=\"false\" FillColor=\"0 0 0\" AbbreviatedData=\"M 0 0 L 10 0 L 10 6 L 0 6 C\"/>"
                           "</ofd:Layer></ofd:Content></ofd:Page>";
  std::vector<Part> parts = {text_part("OFD.xml", ofd), text_part("Doc_0/Document.xml", doc),
                             text_part("Doc_0/P.xml", page),
                             text_part(list_path, ns("<ofd:Signatures") + ">" + list + "</ofd:Signatures>")};
  for (auto& p : extra) parts.push_back(std::move(p));
  return parts;
}

// A Signature.xml whose SignedInfo holds `stamps` and whose value is at
// `value`.
inline std::string signature_xml(const std::string& stamps, const std::string& value = "SignedValue.dat") {
  return ns("<ofd:Signature") + "><ofd:SignedInfo>" + stamps + "</ofd:SignedInfo><ofd:SignedValue>" + value +
         "</ofd:SignedValue></ofd:Signature>";
}

// Where a signed document keeps its signature list, and how the entry
// names its Signature.xml (always at Doc_0/Signs/Sign_0/Signature.xml).
struct SealListLayout {
  const char* what;
  const char* list_path;
  const char* base_loc;
};
inline constexpr SealListLayout kSealListLayouts[] = {
    {"the list in Signs", "Doc_0/Signs/Signatures.xml", "Sign_0/Signature.xml"},
    {"the list beside Document.xml", "Doc_0/Signatures.xml", "Signs/Sign_0/Signature.xml"},
};

// signed_package_parts with one signature laid out as `layout` says: a
// 20 x 10 framed PNG seal (framed_seal_png) stamped on page 1 at
// Boundary 10 10 20 10, over the page's black square.
inline std::vector<Part> one_seal_parts(const SealListLayout& layout) {
  std::vector<std::uint8_t> value = ses_with_picture("PNG", framed_seal_png(20, 10));
  return signed_package_parts(
      "<ofd:Signature ID=\"1\" BaseLoc=\"" + std::string(layout.base_loc) + "\"/>",
      {text_part("Doc_0/Signs/Sign_0/Signature.xml",
                 signature_xml("<ofd:StampAnnot PageRef=\"1\" Boundary=\"10 10 20 10\"/>")),
       {"Doc_0/Signs/Sign_0/SignedValue.dat", std::move(value)}},
      layout.list_path);
}

}  // namespace render_fixtures
