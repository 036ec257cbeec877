// Outline targets: whether an outline item leads somewhere.
//
// A target is the item's destination as the model keeps it ("#" and a page
// ID for a Goto, else a Dest text naming a file), trimmed of white space. A
// page target is good when the rest is an unsigned decimal ("+" allowed)
// naming a page of the document; a file target is good when it resolves
// against Document.xml to a part, or names one from the package root.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/ofd_package.h"

namespace ofd::archive {

enum class OutlineTarget { Good, Empty, MissingPage, MissingFile };

// The verdict on one target text (already trimmed).
OutlineTarget judge_outline_target(std::string_view target, const std::set<std::uint64_t>& page_ids,
                                   std::string_view document_xml, const PartMap& parts);

// The IDs of the document's pages that have one.
std::set<std::uint64_t> page_id_set(const OfdDocument& doc);

// Appends the report lines of `item` and then of its children (depth first):
//   "大纲「{}」无跳转目标", "大纲「{}」→ {}（页不存在）", "大纲「{}」→ {}（文件不存在）"
// with the title ("未命名" when empty) and the target.
void check_outline_targets(const OutlineElem& item, const OfdDocument& doc,
                           std::string_view document_xml, const OfdPackage& package,
                           std::vector<std::string>& lines);

}  // namespace ofd::archive
