// What the metadata commands need of metadata editing and workbook exchange.
//
// Metadata editing is a subsystem of its own; it implements this interface
// and start-up hands it to the commands. Until it is there, the commands
// read their arguments as usual and then answer kMetaUnavailable.
//
// Each operation answers its command's JSON result or the error text the
// front end shows:
//   meta_read_file     {"docInfo", "hasDocInfo", "docCount", "hadSignature"}
//   meta_edit_file     {"changed", "warnings"}
//   meta_excel_export  the number of data rows written
//   meta_excel_import  {"patches", "rows", "matched"}
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace ofd::app {

class MetaServices {
 public:
  virtual ~MetaServices() = default;
  using Result = std::expected<nlohmann::ordered_json, std::string>;

  virtual Result read_file(const std::string& path) = 0;
  // `patch` has the shape check_meta_edit_patch accepts.
  virtual Result edit_file(const std::string& path, const nlohmann::json& patch,
                           bool include_signed) = 0;
  virtual Result excel_export(const std::vector<std::string>& files, const std::string& out_path,
                              const std::vector<std::string>& custom_keys) = 0;
  virtual Result excel_import(const std::string& path, const std::vector<std::string>& files) = 0;
};

inline constexpr std::string_view kMetaUnavailable = "此版本尚未提供元数据编辑功能";

}  // namespace ofd::app
