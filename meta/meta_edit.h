// The single-file metadata edit: applies a MetaEditPatch to a file's first
// DocBody and replaces the file in place.
//
// The file is replaced through a temporary file in its own folder, named
// "{name}.tmp-edit" followed by a unique suffix, created exclusively (never
// through an existing file or link), given the original's permission bits,
// flushed to disk and renamed over the file; the folder is flushed after.
// Any failure removes the temporary file and leaves the original
// byte-identical. An edit that changes nothing does not touch the file.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "meta/meta_patch.h"

namespace ofd::meta {

// The file-name part of the temporary file: the path's file name, or
// "trovasket" when it has none or the name is not valid UTF-8.
std::string edit_temp_stem(const std::string& path);

// Writes `bytes` over `path` as described above. Errors: "写出失败：{}"
// (creating, writing, flushing the temporary file) or "保存失败：{}" (the
// rename), with the system's reason.
std::expected<void, std::string> replace_file_in_place(const std::string& path,
                                                       std::string_view bytes);

// {"changed": bool, "warnings": [texts]}, or the error text:
//   "读取失败：{}", "加密文档：请先解密后再编辑元数据", "打开失败：{}",
//   "原文档含电子签章：保存将使签名失效。请勾选「包含已签名件」后重试",
//   "补丁非法：{}", "写出失败：{}", "保存失败：{}".
std::expected<nlohmann::ordered_json, std::string> meta_edit_file(const std::string& path,
                                                                  const MetaEditPatch& patch,
                                                                  bool include_signed);

}  // namespace ofd::meta
