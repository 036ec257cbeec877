// The document-level repair step: the package and its first document
// brought into the OFD/A profile.
//
//   1. DocType becomes "OFD-A"                         doctype-set
//   2. Extensions in Document.xml are recorded; the    extension-removed
//      model holds none, so the written file has none
//   3. Permissions dropped                             permissions-removed
//   4. VPreferences dropped                            vpreferences-removed
//   5. VideoObjects and non-Goto actions removed from the pages' content
//   6. outline items whose target leads nowhere dropped  outline-target-removed
//   7. the same removal in template page files and annotation files
//   8. totals of 5 and 7                               video-removed, script-removed
//
// Template page files and annotation files are rewritten only when
// something was removed from them. A template page file is read as a page
// and written back; an annotation file keeps its own tree, with only the
// video objects and the non-Goto actions of its path, text and image
// objects taken out, so every annotation keeps its type, boundary,
// parameters and remarks. (Package writing keeps both kinds of file as they
// are in the part map, so the rewrite is what gets written.)
#pragma once

#include <cstdint>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "archive/repair/repair_records.h"
#include "core/model/ofd_package.h"

namespace ofd::archive {

// Without an action list the same changes are made and nothing is recorded.
void repair_document_info(OfdPackage& package, std::vector<RepairAction>* actions);

// Rebuilds one object list: VideoObjects dropped (first count), non-Goto
// actions of path, text and image objects dropped (second count), page
// blocks treated the same at any depth, composite objects left alone.
std::pair<std::uint64_t, std::uint64_t> strip_media_and_actions(std::vector<PageObject>& objects);

// The list without the items whose trimmed target is bad (empty, a page
// that is not in `page_ids`, a file that no part answers); the children of
// a dropped item take its place. `dropped` grows by the items dropped.
std::vector<OutlineElem> filter_outline_targets(const std::vector<OutlineElem>& items,
                                                const std::set<std::uint64_t>& page_ids,
                                                std::string_view document_xml,
                                                const PartMap& parts, std::uint64_t& dropped);

// The counts of strip_media_and_actions over a page's content.
std::pair<std::uint64_t, std::uint64_t> strip_page_content(OfdPage& page);

// The template page files the steps may write back are written under the
// document's colour spaces, like the parts the package writer regenerates
// (color.h, ColorSpaces); the writer declares what its own parts lack, but
// a file a step writes is written before that. So under a default space
// other than RGB, the spaces the template files' values want and the
// resources lack are declared in the first document first.
void declare_template_color_spaces(OfdPackage& package);

}  // namespace ofd::archive
