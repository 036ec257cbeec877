/*
 * Connects the command layer to the metadata library: each method forwards to one library
 * operation and gives back its outcome as a JSON result or an error text. The class has no data
 * members, so nothing is carried here from one call to the next.
 */
#include "app/commands/meta_backend.h"

#include "meta/doc_info_view.h"
#include "meta/meta_edit.h"
#include "meta/meta_excel_export.h"
#include "meta/meta_excel_import.h"

namespace ofd::app {
namespace {

class MetaServiceImpl final : public MetaServices {
 public:
  Result read_file(const std::string& path) override { return meta::meta_read_file(path); }

  Result edit_file(const std::string& path, const nlohmann::json& patch,
                   bool include_signed) override {
    // The dispatcher has checked the shape already; this decode cannot
    // refuse what it let through, but says why if it ever does.
    auto edit = meta::meta_edit_patch_from_json(patch);
    if (!edit) return std::unexpected(edit.error());
    return meta::meta_edit_file(path, *edit, include_signed);
  }

  Result excel_export(const std::vector<std::string>& files, const std::string& out_path,
                      const std::vector<std::string>& custom_keys) override {
    auto rows = meta::export_meta_excel(files, out_path, custom_keys);
    if (!rows) return std::unexpected(rows.error());
    // The row count becomes a bare JSON number, not an object.
    return nlohmann::ordered_json(*rows);
  }

  Result excel_import(const std::string& path, const std::vector<std::string>& files) override {
    auto imported = meta::import_meta_excel(path, files);
    if (!imported) return std::unexpected(imported.error());
    return meta::meta_excel_import_json(*imported);
  }
};

}  // namespace

// Each call makes a new instance, typed as the interface, so the class itself stays private to
// this translation unit.
std::shared_ptr<MetaServices> new_meta_services() { return std::make_shared<MetaServiceImpl>(); }

}  // namespace ofd::app
