// Package fixtures for tests: packages built from (path, text) lists, and
// comparing package models (the header and every document record by value).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/model/ofd_package.h"
#include "core/package/zip_package.h"

namespace ofd::testing_support {

using PartList = std::vector<std::pair<std::string, std::string>>;

// The archive of the parts, each stored under its path.
inline std::vector<std::uint8_t> zip_of(const PartList& list) {
  PartMap parts;
  for (const auto& [path, text] : list) {
    put_part(parts, path, std::vector<std::uint8_t>(text.begin(), text.end()));
  }
  auto bytes = write_zip_parts(parts);
  EXPECT_TRUE(bytes.has_value());
  return bytes ? std::move(*bytes) : std::vector<std::uint8_t>{};
}

// The records of two packages are equal (the part maps are not compared).
inline ::testing::AssertionResult same_model(const OfdPackage& a, const OfdPackage& b) {
  if (a.version != b.version || a.doc_type != b.doc_type) {
    return ::testing::AssertionFailure() << "header differs";
  }
  if (a.bodies != b.bodies) return ::testing::AssertionFailure() << "DocBody list differs";
  if (a.documents.size() != b.documents.size()) {
    return ::testing::AssertionFailure() << "document count differs";
  }
  for (std::size_t i = 0; i < a.documents.size(); ++i) {
    const OfdDocument& x = a.documents[i];
    const OfdDocument& y = b.documents[i];
    if (x == y) continue;
    auto fail = ::testing::AssertionFailure() << "document " << i << " differs in";
    if (x.root != y.root) {
      fail << " root";
      if (x.root.pages.size() != y.root.pages.size()) fail << " (page count)";
      for (std::size_t p = 0; p < x.root.pages.size() && p < y.root.pages.size(); ++p) {
        const OfdPage& u = x.root.pages[p];
        const OfdPage& v = y.root.pages[p];
        if (u == v) continue;
        fail << " (page " << p << ":";
        if (u.layers != v.layers) fail << " layers";
        if (u.blocks != v.blocks) fail << " blocks";
        if (u.area != v.area) fail << " area";
        if (u.page_res != v.page_res || u.base_loc != v.base_loc) fail << " locations";
        fail << ")";
        break;
      }
    }
    if (x.signatures != y.signatures) fail << " signatures";
    if (x.folder != y.folder || x.folder_path != y.folder_path) fail << " folder";
    if (x.doc_root_path != y.doc_root_path) fail << " doc_root_path";
    if (x.area_holder_blocks != y.area_holder_blocks) fail << " area_holder_blocks";
    if (x.attachments != y.attachments) fail << " attachments";
    if (x.custom_tags != y.custom_tags || x.custom_tags_loc != y.custom_tags_loc) {
      fail << " custom_tags";
    }
    return fail;
  }
  return ::testing::AssertionSuccess();
}

// The content of the part at `path`, or "<none>".
inline std::string part_text(const PartMap& parts, const std::string& path) {
  PartBuffer p = find_part(parts, path);
  return p ? std::string(p->begin(), p->end()) : std::string("<none>");
}

}  // namespace ofd::testing_support
