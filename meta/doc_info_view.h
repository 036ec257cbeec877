// The document information the metadata editor shows before an edit, and
// the command that reads it from a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/model/ofd_package.h"
#include "meta/meta_patch.h"

namespace ofd::meta {

// Copies of the first DocBody's DocInfo; nothing refers back into the
// package.
struct DocInfoView {
  CustomPairs custom_datas;  // document order, duplicates kept
  DocInfo members;           // DocID and the patchable members; custom list unused
  std::size_t doc_count = 0;
  bool has_doc_info = false;
  bool had_signature = false;
};

DocInfoView read_doc_info(const OfdPackage& package);

// {"docCount", "hasDocInfo", "hadSignature", "docInfo": {"docId", the
// member keys of kMetaMembers (text or null), "customDatas": [[k, v], ...]}}
nlohmann::ordered_json doc_info_json(const DocInfoView& view);

// The whole document file (a regular file of at most kMaxDocumentFileBytes),
// or "读取失败：{}" with the reason (base::read_file's texts).
std::expected<std::vector<std::uint8_t>, std::string> read_document_file(const std::string& path);

// The command: reads the file, refuses an encrypted package
// ("加密文档：请先解密后再查看元数据", before parsing), opens it ("打开失败：{}"
// with the model's error text) and answers doc_info_json. Writes nothing.
std::expected<nlohmann::ordered_json, std::string> meta_read_file(const std::string& path);

}  // namespace ofd::meta
