/*
 * Checks where outline items lead and writes a report line for an item whose target is not good.
 * The page IDs are gathered once, then the outline tree is walked depth first, each destination
 * being trimmed and judged against that ID set or the package's parts. Lines are appended to the
 * caller's vector, a parent's before those of its children.
 */
#include "archive/check/outline_targets.h"

#include <fmt/format.h>

#include "archive/check/package_paths.h"
#include "core/package/part_path.h"

namespace ofd::archive {

std::set<std::uint64_t> page_id_set(const OfdDocument& doc) {
  std::set<std::uint64_t> ids;
  for (const OfdPage& page : doc.root.pages) {
    if (page.id) ids.insert(*page.id);
  }
  return ids;
}

OutlineTarget judge_outline_target(std::string_view target, const std::set<std::uint64_t>& page_ids,
                                   std::string_view document_xml, const PartMap& parts) {
  if (target.empty()) return OutlineTarget::Empty;
  if (target.starts_with('#')) {
    // An unreadable number and an unknown page end alike: "#+7" is good when page 7 exists, while
    // "#", "#x" and a "#8" without a page 8 are MissingPage.
    const auto id = parse_decimal_u64(target.substr(1));
    return id && page_ids.contains(*id) ? OutlineTarget::Good : OutlineTarget::MissingPage;
  }
  // The root reading is only the second try, so a location that already resolves against
  // Document.xml is settled here.
  if (part_exists(parts, resolve_loc(target, document_xml))) return OutlineTarget::Good;
  std::string_view from_root = target;
  while (from_root.starts_with('/')) from_root.remove_prefix(1);
  // An empty rest names no part (find_part would normalise it to the root).
  if (!from_root.empty() && part_exists(parts, from_root)) return OutlineTarget::Good;
  return OutlineTarget::MissingFile;
}

namespace {

void check_item(const OutlineElem& item, const std::set<std::uint64_t>& page_ids,
                std::string_view document_xml, const PartMap& parts,
                std::vector<std::string>& lines) {
  const std::string title = item.title.empty() ? std::string("未命名") : item.title;
  // Trimming comes before judging, so a destination of white space alone counts as Empty.
  const std::string target = trimmed(item.dest);
  switch (judge_outline_target(target, page_ids, document_xml, parts)) {
    case OutlineTarget::Good: break;
    case OutlineTarget::Empty: lines.push_back(fmt::format("大纲「{}」无跳转目标", title)); break;
    case OutlineTarget::MissingPage:
      lines.push_back(fmt::format("大纲「{}」→ {}（页不存在）", title, target));
      break;
    case OutlineTarget::MissingFile:
      lines.push_back(fmt::format("大纲「{}」→ {}（文件不存在）", title, target));
      break;
  }
  for (const OutlineElem& child : item.children) {
    check_item(child, page_ids, document_xml, parts, lines);
  }
}

}  // namespace

void check_outline_targets(const OutlineElem& item, const OfdDocument& doc,
                           std::string_view document_xml, const OfdPackage& package,
                           std::vector<std::string>& lines) {
  check_item(item, page_id_set(doc), document_xml, package.parts, lines);
}

}  // namespace ofd::archive
