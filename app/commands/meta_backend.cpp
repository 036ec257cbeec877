#include "app/commands/meta_backend.h"

#include "meta/doc_info_view.h"
#include "meta/meta_edit.h"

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

  Result excel_export(const std::vector<std::string>&, const std::string&,
                      const std::vector<std::string>&) override {
    return std::unexpected(std::string(kMetaUnavailable));
  }

  Result excel_import(const std::string&, const std::vector<std::string>&) override {
    return std::unexpected(std::string(kMetaUnavailable));
  }
};

}  // namespace

std::shared_ptr<MetaServices> new_meta_services() { return std::make_shared<MetaServiceImpl>(); }

}  // namespace ofd::app
