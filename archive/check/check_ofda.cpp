/*
 * Runs an opened package through a fixed sequence of rules, turning each rule's findings into one
 * CheckItem of a ComplianceReport. Package-wide checks come first; the rest need a first document
 * and are skipped without one. The image, font and reference rules take their resource files from
 * one helper, so locations resolve the same way in all three. A single scan of pages, templates
 * and annotation appearances fills the counters that three later items read. Items are appended in
 * the order of kRuleIds, so moving a statement in check_ofda changes the report's order.
 */
#include "archive/check/check_ofda.h"

#include <fmt/format.h>

#include <string>
#include <vector>

#include "archive/check/extensions.h"
#include "archive/check/image_format.h"
#include "archive/check/object_scan.h"
#include "archive/check/outline_targets.h"
#include "archive/check/package_paths.h"
#include "archive/check/signature_summary.h"
#include "archive/check/structure_check.h"
#include "base/ascii.h"
#include "core/model/page_file.h"
#include "core/package/part_path.h"
#include "core/xml/xml_reader.h"
#include "fonts/sfnt/sfnt_directory.h"

namespace ofd::archive {
namespace {

// A loaded resource file with the path its locations resolve against.
struct ResourceFile {
  // Points into the OfdDocument, so a ResourceFile must not outlive the document or a change to
  // its resource sets.
  const ResourceSet* set;
  std::string base;
};

// PublicRes then DocumentRes, each when loaded. Without a kept base path a
// location resolves into the document's folder, through `fallback_name`.
std::vector<ResourceFile> resource_files(const OfdDocument& doc, std::string_view fallback_name) {
  std::vector<ResourceFile> out;
  // The base is a file path, not a folder: folder "Doc_0" with "PublicRes.xml" gives
  // "Doc_0/PublicRes.xml", and locations resolve beside that file. It need not exist as a part.
  const std::string fallback = fmt::format("{}/{}", doc.folder_path, fallback_name);
  if (doc.public_res) out.push_back({&*doc.public_res, doc.public_res_base.value_or(fallback)});
  if (doc.document_res) out.push_back({&*doc.document_res, doc.document_res_base.value_or(fallback)});
  return out;
}

// A resource without a type counts as an image, so leaving the type out does not exempt it from
// the format rule.
bool is_image_like(const MultiMedia& media) {
  return !media.media_type || *media.media_type == MediaKind::Image;
}

// The separator goes in only once something has been written, so "a" and "b" give "a, b" and an
// empty list gives an empty string.
std::string join(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) {
    if (!out.empty()) out += ", ";
    out += line;
  }
  return out;
}

CheckItem item(std::string_view rule, bool passed, std::string detail) {
  return CheckItem{std::string(rule), passed, std::move(detail)};
}

// The declared format decides where there is one; the part's bytes are consulted only when it is
// absent or blank. One offending resource fails the whole rule, and all offenders are listed.
CheckItem image_rule(const OfdDocument& doc, const PartMap& parts) {
  std::vector<std::string> lines;
  for (const ResourceFile& file : resource_files(doc, "DocumentRes.xml")) {
    for (const MultiMedia& media : file.set->multimedias) {
      if (!is_image_like(media)) continue;
      std::optional<std::string> format;
      if (media.format && !trimmed(*media.format).empty()) {
        format = base::ascii_lower(*media.format);
      } else if (media.media_file) {
        // When the location leads to no part, format stays empty and the resource is reported
        // below as of unknown format, as is one with neither a format nor a file.
        const std::string path = resolve_loc(*media.media_file, file.base);
        if (PartBuffer bytes = find_part(parts, path)) format = sniff_image_format(*bytes, path);
      }
      const std::uint64_t id = id_or_zero(media.id);
      if (!format) {
        lines.push_back(fmt::format("#{} 未知格式（无 @Format 且无法嗅探）", id));
      } else if (!is_whitelisted_image_format(*format)) {
        lines.push_back(fmt::format("#{} {}", id, *format));
      }
    }
  }
  if (lines.empty()) return item("image-format-whitelist", true, "图像格式全部在白名单内");
  return item("image-format-whitelist", false, fmt::format("非白名单图像格式: {}", join(lines)));
}

// A font file that is a collection is embedded but names no face: OFD has
// no face index, so a reader cannot tell which of its fonts is meant. Such
// fonts fail the rule with that reason; they are not missing (the repair
// stores their first face instead of embedding another program).
CheckItem font_rule(const OfdDocument& doc, const PartMap& parts, std::vector<MissingFont>& missing) {
  std::vector<std::string> collections;
  for (const ResourceFile& file : resource_files(doc, "PublicRes.xml")) {
    for (const FontResource& font : file.set->fonts) {
      // Null stands for both cases of a missing program: no FontFile at all, and a FontFile that
      // leads to no part.
      PartBuffer program = font.font_file ? find_part(parts, resolve_loc(*font.font_file, file.base)) : nullptr;
      if (!program) {
        missing.push_back(MissingFont{font_display_name(font), id_or_zero(font.id)});
      } else if (fonts::is_collection(*program)) {
        collections.push_back(fmt::format("#{} {}", id_or_zero(font.id), font_display_name(font)));
      }
    }
  }
  // The verdict reads the caller's list, so `missing` has to be empty on entry; a leftover entry
  // would fail a document whose fonts are all embedded.
  if (missing.empty() && collections.empty()) return item("fonts-embedded", true, "字型全部嵌入");
  std::vector<std::string> parts_of_detail;
  if (!missing.empty()) {
    std::vector<std::string> lines;
    for (const MissingFont& font : missing) lines.push_back(fmt::format("#{} {}", font.id, font.name));
    parts_of_detail.push_back(fmt::format("未嵌入字型: {}", join(lines)));
  }
  if (!collections.empty()) {
    parts_of_detail.push_back(fmt::format("嵌入的是字体集合（阅读器无法确定所用字型）: {}", join(collections)));
  }
  std::string detail;
  // The separator appears only between two reasons, when some fonts are missing and others are
  // collections.
  for (const std::string& p : parts_of_detail) detail += (detail.empty() ? "" : "；") + p;
  return item("fonts-embedded", false, std::move(detail));
}

// Adds to the counters without resetting them, so one ScanCounters gathers pages, templates and
// annotations together. What cannot be loaded or parsed is skipped here and adds nothing to the
// counts.
void scan_objects(const OfdDocument& doc, const PartMap& parts, ScanCounters& counters) {
  for (const OfdPage& page : doc.root.pages) scan_page_content(page, counters);
  for (const TemplatePage& tpl : doc.root.templates) {
    // Blocks already in the model are scanned directly; only a template without them is loaded
    // from its part.
    if (!tpl.blocks.empty()) {
      for (const PageBlock& block : tpl.blocks) scan_block_objects(block.objects, 1, counters);
    } else if (auto page = load_template_page(parts, doc, tpl)) {
      scan_page_content(*page, counters);
    }
  }
  // Leaves the function, so a scan of anything other than annotations belongs above this line.
  if (!doc.annotations) return;
  for (const OfdAnnot& annot : *doc.annotations) {
    const auto path = annotation_file_path(doc, annot, parts);
    if (!path) continue;
    // The dereference relies on annotation_file_path giving a path only when that part is present.
    auto root = parse_xml_dom(*find_part(parts, *path));
    if (!root) continue;
    auto groups = collect_annot_appearance(*root);
    if (!groups) continue;
    for (const AnnotObjectGroup& group : *groups) scan_block_objects(group, 1, counters);
  }
}

// Collects one line per dangling reference from several sources and passes only when none was
// added. Elements that name no file are passed over, except attachments, which are judged by their
// `exists` flag.
CheckItem refs_rule(const OfdPackage& package, const OfdDocument& doc) {
  const PartMap& parts = package.parts;
  const std::string d = document_xml(doc);
  std::vector<std::string> lines;
  for (const ResourceFile& file : resource_files(doc, "DocumentRes.xml")) {
    for (const MultiMedia& media : file.set->multimedias) {
      if (!media.media_file) continue;
      const std::string path = resolve_loc(*media.media_file, file.base);
      if (!part_exists(parts, path)) lines.push_back(fmt::format("媒体 #{} {}", id_or_zero(media.id), path));
    }
  }
  for (const AttachmentFile& file : resolve_attachment_files(package, 0)) {
    if (file.exists) continue;
    if (file.path && file.path->find("://") != std::string::npos) continue;
    lines.push_back(fmt::format("附件 #{} {}", id_or_zero(file.id), file.path.value_or("")));
  }
  for (const TemplatePage& tpl : doc.root.templates) {
    if (!tpl.base_loc) continue;
    const std::string path = resolve_loc(*tpl.base_loc, d);
    if (!part_exists(parts, path)) lines.push_back(fmt::format("模板 #{} {}", id_or_zero(tpl.id), path));
  }
  if (doc.annotations) {
    for (const OfdAnnot& annot : *doc.annotations) {
      if (annot.file && !annotation_file_path(doc, annot, parts)) {
        lines.push_back(fmt::format("注释外观 #{} {}", id_or_zero(annot.page_ref), *annot.file));
      }
    }
  }
  if (doc.root.outlines) {
    for (const OutlineElem& outline : *doc.root.outlines) {
      check_outline_targets(outline, doc, d, package, lines);
    }
  }
  // The package's structure is a reference matter too: a part named but
  // unreadable or found only in another letter case, IDs, MaxUnitID and
  // resource references that lead nowhere.
  StructureFaults structure = find_structure_faults(package);
  // Structural faults join the same list, so the count in the failure detail includes them.
  lines.insert(lines.end(), structure.lines.begin(), structure.lines.end());
  if (lines.empty()) {
    return item("refs-integrity", true, "引用文件齐全（媒体/附件/模板/注释外观/大纲目标）");
  }
  return item("refs-integrity", false, fmt::format("悬空引用 {} 处: {}", lines.size(), join(lines)));
}

CheckItem docid_rule(const OfdPackage& package) {
  // The emptiness test must stay first, because front() on an empty vector is undefined.
  if (!package.bodies.empty() && package.bodies.front().doc_info) {
    const auto& doc_id = package.bodies.front().doc_info->doc_id;
    if (doc_id && !trimmed(*doc_id).empty()) {
      return item("metadata-docid", true, fmt::format("DocID=\"{}\"", trimmed(*doc_id)));
    }
  }
  return item("metadata-docid", false, "DocInfo 缺失或 DocID 为空");
}

// The verdict of a failed rule: a failure that is no finding against the
// document (a bare value without a configured key, a list that is gone)
// is named as such when every invalid signature is of that one kind.
std::string_view failed_verdict(const std::vector<SignatureSummary>& summaries) {
  // Empty until the first invalid signature is met, then holds the kind that all later ones must
  // match.
  std::optional<SignatureGap> shared;
  for (const SignatureSummary& s : summaries) {
    // Valid signatures do not influence the wording: one valid and one with a missing list still
    // give the missing-list verdict.
    if (s.valid()) continue;
    // A bare value whose protected files changed is a finding after all.
    const SignatureGap gap = s.gap == SignatureGap::NeedsTrustedKey && !s.digests_ok ? SignatureGap::None : s.gap;
    // Mixed kinds fall back to the general verdict. For example, ListMissing followed by
    // NeedsTrustedKey stops here.
    if (shared && *shared != gap) return "存在无效签名——文件已被修改或验签失败";
    shared = gap;
  }
  switch (shared.value_or(SignatureGap::None)) {
    case SignatureGap::NeedsTrustedKey: return "纯数字签名无法验证——未配置信任公钥，不代表文件已被修改";
    case SignatureGap::ListMissing: return "签名列表缺失——文件曾经签名，签名已无从验证";
    case SignatureGap::None: break;
  }
  return "存在无效签名——文件已被修改或验签失败";
}

CheckItem signature_rule(const std::vector<SignatureSummary>& summaries) {
  // An unsigned document passes; the rule judges only signatures that are there.
  if (summaries.empty()) return item("signature-valid", true, "无签名");
  std::size_t valid = 0;
  for (const SignatureSummary& s : summaries) valid += s.valid() ? 1 : 0;
  // Every signature has to be valid: two of three give "2/3" and a failed item.
  const bool passed = valid == summaries.size();
  std::string detail = fmt::format("签名 {}/{} 有效（{}）", valid, summaries.size(),
                                   passed ? std::string_view("全部通过") : failed_verdict(summaries));
  // Each signature's findings, a valid one's certificate or seal notes
  // included: a verdict alone would hide them.
  for (std::size_t i = 0; i < summaries.size(); ++i) {
    // Numbers shown to the user start at 1, hence i + 1.
    if (summaries[i].remark) detail += fmt::format("；第 {} 个签名：{}", i + 1, *summaries[i].remark);
  }
  return item("signature-valid", passed, std::move(detail));
}

}  // namespace

ComplianceReport check_ofda(const OfdPackage& package) {
  ComplianceReport report;
  const std::string doc_type_detail = fmt::format("DocType=\"{}\"", package.doc_type);
  report.items.push_back(item("doc-type-ofd-a", package.doc_type == "OFD-A", doc_type_detail));
  // Zero bodies pass as well as one; only two or more fail.
  report.items.push_back(item("single-doc", package.bodies.size() < 2,
                              fmt::format("DocBody 数量 {}", package.bodies.size())));
  const bool encrypted = has_encryption_part(package.parts);
  report.items.push_back(
      item("no-encryption", !encrypted, encrypted ? "检测到加密描述文件" : "未加密"));

  const OfdDocument* doc = first_document(package);
  // Everything below dereferences doc, so a package without documents ends here with three items.
  if (!doc) return report;

  const bool permissions = doc->root.permissions.has_value();
  report.items.push_back(
      item("no-permissions", !permissions, permissions ? "存在 Permissions" : "无 Permissions"));
  const bool vprefs = doc->root.vpreferences.has_value();
  report.items.push_back(
      item("no-vpreferences", !vprefs, vprefs ? "存在 VPreferences" : "无 VPreferences"));

  report.items.push_back(image_rule(*doc, package.parts));
  // Besides its item, this call fills report.missing_fonts.
  report.items.push_back(font_rule(*doc, package.parts, report.missing_fonts));

  // The scan has to run before the next three items, which only read these counters.
  ScanCounters counters;
  scan_objects(*doc, package.parts, counters);
  // A depth of 3 passes and 4 fails.
  report.items.push_back(item("pageblock-depth", counters.max_depth < 4,
                              fmt::format("最大嵌套 {} 层", counters.max_depth)));
  report.items.push_back(
      item("no-video", counters.videos == 0, fmt::format("视频对象 {} 个", counters.videos)));
  report.items.push_back(item("no-non-goto-actions", counters.non_goto_actions == 0,
                              fmt::format("非 Goto 动作 {} 个", counters.non_goto_actions)));

  report.items.push_back(refs_rule(package, *doc));
  report.items.push_back(docid_rule(package));

  // The Document.xml the document was read from: a DocRoot naming another
  // file name ("Main.xml") must not hide its Extensions.
  const PartBuffer document = find_part(package.parts, document_xml(*doc));
  // If the document's part is not found, the rule passes, as there is nothing to search.
  const bool extensions = document && has_extensions_element(*document);
  report.items.push_back(item("extensions-absent", !extensions,
                              extensions ? "Document.xml 含 Extensions 扩展信息" : "无 Extensions 扩展信息"));

  // The summaries are stored in the report first, since the last rule is computed from them and
  // callers receive them too.
  report.signatures = summarize_signatures(package);
  report.items.push_back(signature_rule(report.signatures));
  return report;
}

}  // namespace ofd::archive
