#include "archive/repair/convert_to_ofda.h"

#include "archive/check/package_paths.h"
#include "archive/check/signature_summary.h"
#include "archive/repair/document_step.h"
#include "archive/repair/font_step.h"
#include "core/model/color.h"
#include "core/model/resource_lookup.h"

namespace ofd::archive {

OfdResult<OfdPackage> convert_to_ofda(OfdPackage package) {
  if (has_encryption_part(package.parts)) {
    return ofd_fail(ofd_error(OfdErrorKind::InvalidPackage,
                              "加密文档不支持转换：请先解密（修复会丢弃密文内容致数据丢失）"));
  }
  if (package.documents.size() >= 2) {
    return ofd_fail(ofd_error(OfdErrorKind::InvalidPackage,
                              "多文档 OFD（{} 个 DocBody）不支持转换：OFD/A 要求单文档，请先合并为单文档后重试",
                              package.documents.size()));
  }
  if (package.documents.size() == 1 && is_signed_package(package)) {
    return ofd_fail(ofd_error(OfdErrorKind::InvalidPackage,
                              "文档含签名，去技术化重写会使验签必败。如需归档修复，请勾选「强制修复已签名件」"
                              "以剥离签名（印章外观将转为页面图像保留）"));
  }
  declare_template_color_spaces(package);
  const OfdDocument* doc = first_document(package);
  const ColorSpacesScope spaces(doc ? color_spaces_of(*doc) : ColorSpaces{});
  // A compliant package may still embed a collection as a font file (an
  // older check passed it): it is stored as its first face, as the repair
  // does, and a collection whose face cannot be taken out is refused
  // rather than certified.
  std::vector<RepairAction> unpacked;
  std::vector<std::string> failed;
  unpack_embedded_collections(package, unpacked, failed);
  if (!failed.empty()) {
    std::string reasons;
    for (const std::string& line : failed) reasons += (reasons.empty() ? "" : "；") + line;
    return ofd_fail(ofd_error(OfdErrorKind::InvalidPackage, "{}，未转为 OFD/A", reasons));
  }
  repair_document_info(package, nullptr);
  return package;
}

}  // namespace ofd::archive
