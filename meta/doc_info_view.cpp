/*
 * Takes a document file to its JSON answer: capped read, encryption check, parse, copy into a
 * view, serialization. Each failing step returns its own message at once, so later steps run only
 * on the success of earlier ones. No state is kept between calls.
 */
#include "meta/doc_info_view.h"

#include <fmt/format.h>

#include "base/read_file.h"
#include "core/document/package_reader.h"
#include "core/package/zip_package.h"
#include "meta/limits.h"

namespace ofd::meta {
namespace {

// An absent text becomes null, while a present but empty one stays "".
nlohmann::ordered_json text_or_null(const std::optional<std::string>& text) {
  return text ? nlohmann::ordered_json(*text) : nlohmann::ordered_json(nullptr);
}

}  // namespace

DocInfoView read_doc_info(const OfdPackage& package) {
  DocInfoView view;
  view.had_signature = package_has_signatures(package);
  view.doc_count = package.bodies.size();
  // With three bodies and no DocInfo in the first, doc_count is 3 and has_doc_info stays false,
  // whatever the others hold.
  if (!package.bodies.empty() && package.bodies.front().doc_info) {
    view.members = *package.bodies.front().doc_info;
    // Moves from the view's own copy, not the package; clear() then leaves the moved-from list
    // definitely empty.
    view.custom_datas = std::move(view.members.custom_datas);
    view.members.custom_datas.clear();
    view.has_doc_info = true;
  }
  return view;
}

nlohmann::ordered_json doc_info_json(const DocInfoView& view) {
  nlohmann::ordered_json info = nlohmann::ordered_json::object();
  info["docId"] = text_or_null(view.members.doc_id);
  for (const MetaMember& member : kMetaMembers)
    info[std::string(member.key)] = text_or_null(view.members.*member.field);
  nlohmann::ordered_json pairs = nlohmann::ordered_json::array();
  // On an array this appends ["k","v"]; on an object it would add a member and drop duplicate
  // keys.
  for (const auto& [key, value] : view.custom_datas) pairs.push_back({key, value});
  info["customDatas"] = std::move(pairs);

  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["docInfo"] = std::move(info);
  out["hasDocInfo"] = view.has_doc_info;
  out["docCount"] = view.doc_count;
  out["hadSignature"] = view.had_signature;
  return out;
}

std::expected<std::vector<std::uint8_t>, std::string> read_document_file(const std::string& path) {
  auto bytes = base::read_file(path, kMaxDocumentFileBytes);
  if (!bytes) return std::unexpected(fmt::format("读取失败：{}", bytes.error()));
  return bytes;
}

std::expected<nlohmann::ordered_json, std::string> meta_read_file(const std::string& path) {
  auto bytes = read_document_file(path);
  // This text already carries its prefix.
  if (!bytes) return std::unexpected(bytes.error());
  if (is_encrypted_package(*bytes)) return std::unexpected("加密文档：请先解密后再查看元数据");
  auto package = read_package(*bytes);
  if (!package) return std::unexpected(fmt::format("打开失败：{}", display_ofd_error(package.error())));
  return doc_info_json(read_doc_info(*package));
}

}  // namespace ofd::meta
