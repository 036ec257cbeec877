// Small OFD packages built in code for the job and command tests: a number
// of documents with a number of pages each, optionally signed, optionally
// carrying an encryption description.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/package/zip_package.h"

namespace app_ofd_fixtures {

// Builds small OFD packages in memory as zip bytes, so a test can ask for a package by its shape.
// A PackageSpec gives that shape; ofd_package gathers the XML parts as pairs of path and text,
// growing OFD.xml alongside the documents, then puts them into a part map and zips it. as_text
// copies such bytes into a string.
struct PackageSpec {
  // The index is the document number: {2, 1} gives Doc_0 with two pages and Doc_1 with one.
  std::vector<int> pages = {1};  // pages per document
  double width_mm = 210;         // every page's PhysicalBox
  double height_mm = 297;
  bool signed_first = false;     // the first document lists one signature
  bool encrypted = false;        // an Encryption.xml part
};

inline std::vector<std::uint8_t> ofd_package(const PackageSpec& spec) {
  const std::string ns = "xmlns:ofd=\"http://www.ofdspec.org/2016\"";
  std::vector<std::pair<std::string, std::string>> parts;
  std::string ofd = "<ofd:OFD " + ns + " Version=\"1.1\" DocType=\"OFD\">";
  for (std::size_t d = 0; d < spec.pages.size(); ++d) {
    const std::string folder = "Doc_" + std::to_string(d);
    ofd += "<ofd:DocBody><ofd:DocInfo><ofd:DocID>id" + std::to_string(d) +
           "</ofd:DocID></ofd:DocInfo><ofd:DocRoot>" + folder + "/Document.xml</ofd:DocRoot>";
    if (d == 0 && spec.signed_first) ofd += "<ofd:Signatures>" + folder + "/Signs/Signatures.xml</ofd:Signatures>";
    ofd += "</ofd:DocBody>";
    // std::to_string prints a double with six decimals, so the default box reads 0 0 210.000000
    // 297.000000.
    std::string doc = "<ofd:Document " + ns + "><ofd:CommonData><ofd:MaxUnitID>9</ofd:MaxUnitID>" +
                      "<ofd:PageArea><ofd:PhysicalBox>0 0 " + std::to_string(spec.width_mm) +
                      " " + std::to_string(spec.height_mm) + "</ofd:PhysicalBox></ofd:PageArea></ofd:CommonData><ofd:Pages>";
    for (int p = 0; p < spec.pages[d]; ++p) {
      // Relative to the document's folder, as BaseLoc is written; the part's own path puts the
      // folder in front, as in Doc_0/Pages/Page_0/Content.xml.
      const std::string page = "Pages/Page_" + std::to_string(p) + "/Content.xml";
      doc += "<ofd:Page ID=\"" + std::to_string(p + 1) + "\" BaseLoc=\"" + page + "\"/>";
      parts.push_back({folder + "/" + page, "<ofd:Page " + ns + "><ofd:Content/></ofd:Page>"});
    }
    parts.push_back({folder + "/Document.xml", doc + "</ofd:Pages></ofd:Document>"});
    if (d == 0 && spec.signed_first)
      parts.push_back({folder + "/Signs/Signatures.xml",
                       "<ofd:Signatures " + ns + "><ofd:MaxSignId>1</ofd:MaxSignId>"
                       "<ofd:Signature ID=\"1\" Type=\"Seal\" BaseLoc=\"Sign_0/Signature.xml\"/>"
                       "</ofd:Signatures>"});
  }
  // Added after the loop, because each document appends its DocBody to this text.
  parts.push_back({"OFD.xml", ofd + "</ofd:OFD>"});
  if (spec.encrypted) parts.push_back({"Encryption.xml", "<Encryptions/>"});
  ofd::PartMap map;
  for (const auto& [path, text] : parts)
    ofd::put_part(map, path, std::vector<std::uint8_t>(text.begin(), text.end()));
  auto bytes = ofd::write_zip_parts(map);
  // EXPECT and not ASSERT, which cannot be used in a function returning a value; on failure the
  // caller goes on with an empty vector.
  EXPECT_TRUE(bytes.has_value());
  return bytes ? std::move(*bytes) : std::vector<std::uint8_t>{};
}

inline std::string as_text(const std::vector<std::uint8_t>& bytes) {
  return {bytes.begin(), bytes.end()};
}

}  // namespace app_ofd_fixtures
