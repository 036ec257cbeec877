#include "archive/repair/repair_driver.h"

#include <fmt/format.h>

#include <set>
#include <string>

#include "archive/check/check_ofda.h"
#include "archive/check/package_paths.h"
#include "archive/check/signature_summary.h"
#include "archive/check/structure_check.h"
#include "archive/repair/attachment_step.h"
#include "archive/repair/document_step.h"
#include "archive/repair/font_step.h"
#include "archive/repair/image_step.h"
#include "archive/repair/repair_marks.h"
#include "archive/repair/resource_paths.h"
#include "archive/repair/signature_strip.h"
#include "archive/repair/structure_step.h"
#include "core/document/package_reader.h"
#include "core/document/package_writer.h"
#include "core/model/color.h"
#include "core/model/resource_lookup.h"
#include "core/package/part_path.h"
#include "core/package/sm3.h"

namespace ofd::archive {
namespace {

// The refusals, or whether the package is to be stripped of signatures.
OfdResult<bool> admit(const OfdPackage& package, const RepairOptions& options) {
  if (has_encryption_part(package.parts)) {
    return ofd_fail(ofd_error(OfdErrorKind::InvalidPackage,
                              "加密文档不支持修复：请先解密（修复会丢弃密文内容致数据丢失）"));
  }
  if (package.documents.size() >= 2) {
    return ofd_fail(ofd_error(OfdErrorKind::InvalidPackage,
                              "多文档 OFD（{} 个 DocBody）不支持无损修复：OFD/A 要求单文档，请先合并为单文档后重试",
                              package.documents.size()));
  }
  // The model holds such a page as its entry alone: a repair would either
  // certify a page nobody can draw or write it out empty.
  if (const OfdDocument* doc = first_document(package)) {
    for (std::size_t i = 0; i < doc->root.pages.size(); ++i) {
      if (const auto& reason = doc->root.pages[i].unread) {
        return ofd_fail(ofd_error(OfdErrorKind::InvalidPackage,
                                  "第 {} 页的页面文件无法读取（{}），修复无法保留其内容，已拒绝修复", i + 1,
                                  *reason));
      }
    }
  }
  // A signature list that OFD.xml names but the package lacks still makes
  // the package signed: its stripping is the user's choice too.
  const bool signed_doc = is_signed_package(package);
  if (!signed_doc || options.strip_signature) return signed_doc;
  const auto summaries = summarize_signatures(package);
  std::size_t invalid = 0;
  for (const SignatureSummary& s : summaries) invalid += s.valid() ? 0 : 1;
  if (invalid > 0) {
    return ofd_fail(ofd_error(OfdErrorKind::InvalidPackage,
                              "文档含 {} 个签名（其中 {} 个已无效），修复会进一步破坏签名取证信息。"
                              "如确需继续，请勾选「强制修复已签名件」以剥离签名后修复",
                              summaries.size(), invalid));
  }
  return ofd_fail(ofd_error(OfdErrorKind::InvalidPackage,
                            "文档含 {} 个有效签名，修复将破坏签名（重写受保护文件后验签必败）。"
                            "如需归档修复，请勾选「强制修复已签名件」以剥离签名（印章外观将转为页面图像保留）",
                            summaries.size()));
}

}  // namespace

void remove_dangling_refs(OfdPackage& package, std::vector<RepairAction>& actions) {
  OfdDocument* doc = first_document(package);
  if (!doc) return;
  const std::string d = document_xml(*doc);

  std::set<std::uint64_t> dangling_ids;
  // A template with inline content draws that content, not its file: a
  // missing file leaves it whole.
  for (const TemplatePage& tpl : doc->root.templates) {
    if (!tpl.id || !tpl.base_loc || !tpl.blocks.empty()) continue;
    const std::string path = resolve_loc(*tpl.base_loc, d);
    if (part_exists(package.parts, path)) continue;
    dangling_ids.insert(*tpl.id);
    record_action(&actions, "dangling-ref-removed", fmt::format("模板 #{} {}", *tpl.id, path),
                  "模板内容文件不在包内（悬空引用），模板定义已移除");
  }
  // Inline content is never removed with a dangling file of the same ID.
  std::erase_if(doc->root.templates, [&](const TemplatePage& t) {
    return t.blocks.empty() && t.id && dangling_ids.contains(*t.id);
  });
  // The pages' references to a template that is gone go with it.
  std::set<std::uint64_t> kept_ids;
  for (const TemplatePage& t : doc->root.templates)
    if (t.id) kept_ids.insert(*t.id);
  for (OfdPage& page : doc->root.pages) {
    std::vector<std::uint64_t> ids;
    std::vector<std::optional<TemplateZOrder>> z_orders;
    for (std::size_t i = 0; i < page.template_ids.size(); ++i) {
      const std::uint64_t id = page.template_ids[i];
      if (dangling_ids.contains(id) && !kept_ids.contains(id)) continue;
      ids.push_back(id);
      z_orders.push_back(i < page.template_z_orders.size() ? page.template_z_orders[i] : std::nullopt);
    }
    while (!z_orders.empty() && !z_orders.back()) z_orders.pop_back();
    page.template_ids = std::move(ids);
    page.template_z_orders = std::move(z_orders);
  }

  if (!doc->annotations) return;
  for (std::size_t i = 0; i < doc->annotations->size(); ++i) {
    OfdAnnot& annot = (*doc->annotations)[i];
    if (!annot.file || annotation_file_path(*doc, annot, package.parts)) continue;
    record_action(&actions, "dangling-ref-removed", fmt::format("注释外观 #{} {}", i, *annot.file),
                  "注释外观文件不在包内（悬空引用），File 引用已清除（注释本体保留）");
    annot.file.reset();
  }
}

void move_out_media(OfdPackage& package, std::vector<RepairAction>& actions) {
  OfdDocument* doc = first_document(package);
  if (!doc) return;
  struct Selected {
    ResourceSet* set;
    std::uint64_t id;
    std::string path;
  };
  std::vector<Selected> selected;
  for (const ResourceSetRef& ref : document_resource_sets(*doc)) {
    for (const MultiMedia& media : ref.set->multimedias) {
      const bool av = media.media_type == MediaKind::Video || media.media_type == MediaKind::Audio;
      if (!av || !media.id || !media.media_file) continue;
      selected.push_back({ref.set, *media.id, resolve_loc(*media.media_file, ref.base)});
    }
  }
  std::set<std::uint64_t> gone;
  for (const Selected& s : selected) {
    gone.insert(s.id);
    std::optional<std::string> digest;
    if (PartBuffer bytes = find_part(package.parts, s.path)) digest = hex_upper(sm3_digest(*bytes));
    remove_part(package.parts, s.path);
    std::erase_if(s.set->multimedias, [&](const MultiMedia& m) { return m.id == s.id; });
    record_action(&actions, "media-removed-with-digest", fmt::format("#{} {}", s.id, s.path),
                  digest ? fmt::format("音视频资源已移出，SM3 摘要 {}（原文不再保留）", *digest)
                         : std::string("音视频资源声明已移除（媒体文件本就缺失）"));
  }
  // An ID another declaration still holds keeps its users.
  for (const ResourceSetRef& ref : document_resource_sets(*doc))
    for (const MultiMedia& media : ref.set->multimedias)
      if (media.id) gone.erase(*media.id);
  drop_removed_media_users(package, *doc, gone, actions);
}

OfdResult<RepairOutcome> repair_ofda(OfdPackage package, const FontResolver& resolver,
                                     const RepairOptions& options) {
  auto strip = admit(package, options);
  if (!strip) return ofd_fail(std::move(strip.error()));

  RepairOutcome outcome;
  outcome.before = check_ofda(package);
  std::vector<RepairAction>& actions = outcome.actions;
  std::vector<std::string>& warnings = outcome.warnings;

  // Template files the steps write back keep their values in the
  // document's default colour space, as the package writer does.
  declare_template_color_spaces(package);
  const OfdDocument* doc = first_document(package);
  const ColorSpacesScope spaces(doc ? color_spaces_of(*doc) : ColorSpaces{});

  if (*strip) strip_signatures(package, actions, warnings);
  repair_document_info(package, &actions);
  if (!package.documents.empty()) {
    remove_dangling_refs(package, actions);
    move_out_media(package, actions);
  }
  repair_attachments(package, actions, warnings);
  generate_doc_id(package.bodies, actions);
  unpack_embedded_collections(package, actions, warnings);
  if (options.embed_fonts) embed_document_fonts(package, resolver, options, actions, warnings);
  if (options.fix_images) repair_images(package, actions);
  mend_structure(package, actions);

  // A package the steps leave unwritable (locations that cannot be stored,
  // records that would give one part two contents) is refused with the
  // writer's reason: nothing is written.
  auto bytes = write_package(package);
  if (!bytes) {
    return ofd_fail(ofd_error(OfdErrorKind::InvalidPackage, "包结构存在修复无法处理的问题，未转为 OFD/A: {}",
                              bytes.error().message));
  }
  auto reread = read_package(*bytes);
  if (!reread) return ofd_fail(std::move(reread.error()));
  // What the steps cannot mend (IDs used twice, parts named in another
  // letter case or not well-formed, references to resources that were
  // never there) is refused with its reason rather than certified.
  if (const StructureFaults left = find_structure_faults(*reread); !left.lines.empty()) {
    std::string reasons;
    for (const std::string& line : left.lines) reasons += (reasons.empty() ? "" : "；") + line;
    return ofd_fail(ofd_error(OfdErrorKind::InvalidPackage, "包结构存在修复无法处理的问题，未转为 OFD/A: {}",
                              reasons));
  }
  outcome.after = check_ofda(*reread);

  if (options.record_repair_info) write_repair_marks(package.bodies, actions, warnings.size());
  outcome.package = std::move(package);
  return outcome;
}

}  // namespace ofd::archive
