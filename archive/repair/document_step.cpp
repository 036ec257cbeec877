/*
 * Takes out of a package what the archival profile does not allow, in the model and in the stored
 * part files that the model does not hold. Inline pages and templates are stripped as model
 * objects, template page files pass through the page reader and writer, and other files are edited
 * as XML trees. Each pass returns a pair of counts, which repair_document_info sums over model and
 * files before it records one action per kind. Outline items are filtered in between, against the
 * page IDs and parts. Colour spaces for template files are declared by a separate function that
 * has to run before those files are written.
 */
#include "archive/repair/document_step.h"

#include <fmt/format.h>

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "archive/check/extensions.h"
#include "archive/check/outline_targets.h"
#include "archive/check/package_paths.h"
#include "archive/repair/part_keys.h"
#include "core/model/kept_xml.h"
#include "core/model/color.h"
#include "core/model/page.h"
#include "core/model/page_file.h"
#include "core/model/resource_lookup.h"
#include "core/package/part_path.h"
#include "core/xml/xml_reader.h"
#include "core/xml/xml_writer.h"

namespace ofd::archive {
namespace {

using Counts = std::pair<std::uint64_t, std::uint64_t>;

// In each pair the first count is video objects and the second is removed actions.
void add(Counts& total, Counts more) {
  total.first += more.first;
  total.second += more.second;
}

std::uint64_t keep_goto_actions(GraphicProps& props) {
  const std::size_t before = props.actions.size();
  std::erase_if(props.actions,
                [](const Action& a) { return !std::holds_alternative<action::Goto>(a.action); });
  return before - props.actions.size();
}

// ---- Annotation files, edited in their own tree ----------------------------

bool is_non_goto_action(const XmlElement& element) {
  // An Action that fails to parse, or parses to nothing, does not count as non-Goto and stays in
  // the tree.
  if (element.name != "Action") return false;
  auto parsed = parse_action(element);
  return parsed && *parsed && !std::holds_alternative<action::Goto>((*parsed)->action);
}

bool carries_actions(const XmlElement& element) {
  return element.name == "PathObject" || element.name == "TextObject" ||
         element.name == "ImageObject";
}

// Takes VideoObject elements out of the tree, and the non-Goto Action
// elements out of the Actions of path, text and image objects (an Actions
// element left empty goes with them).
Counts strip_xml_tree(XmlElement& element) {
  Counts counts;
  // Only an Actions element directly under a path, text or image object is filtered; one under
  // another element keeps its content.
  const bool object = carries_actions(element);
  std::vector<XmlElement> kept;
  kept.reserve(element.children.size());
  for (XmlElement& child : element.children) {
    if (child.name == "VideoObject") {
      // The whole subtree goes as one removal; actions inside it are not counted.
      ++counts.first;
      continue;
    }
    if (object && child.name == "Actions") {
      const std::size_t before = child.children.size();
      std::erase_if(child.children, is_non_goto_action);
      const std::size_t removed = before - child.children.size();
      counts.second += removed;
      // An Actions element that was empty from the start has nothing removed and stays. One with a
      // Goto and one other action goes from 2 children to 1 and stays too; with only the other
      // action it goes from 1 to 0 and is dropped.
      if (removed > 0 && child.children.empty()) continue;
    }
    add(counts, strip_xml_tree(child));
    kept.push_back(std::move(child));
  }
  // The kept children were moved out of the old list, so it must be replaced even when nothing was
  // removed.
  element.children = std::move(kept);
  return counts;
}

// The template page files and annotation files the document uses, in the
// order of the step (a file named twice comes twice).
std::vector<std::string> files_to_rewrite(const OfdDocument& doc, const PartMap& parts) {
  const std::string d = document_xml(doc);
  std::vector<std::string> paths;
  for (const TemplatePage& tpl : doc.root.templates) {
    if (!tpl.base_loc || !tpl.blocks.empty()) continue;  // inline content is stripped in the model
    const std::string path = resolve_loc(*tpl.base_loc, d);
    // A template file that is not in the package is passed over here.
    if (part_exists(parts, path)) paths.push_back(path);
  }
  if (doc.annotations) {
    for (const OfdAnnot& annot : *doc.annotations) {
      if (auto path = annotation_file_path(doc, annot, parts)) paths.push_back(std::move(*path));
    }
  }
  return paths;
}

// Strips one file; stores it again only when something was removed.
Counts rewrite_file(PartMap& parts, const std::string& path) {
  // The key found here is used again for storing, so the file goes back under the name it already
  // has. A file that is missing or does not parse is left as it is and counts as zero.
  const auto key = find_part_key(parts, path);
  if (!key) return {};
  auto root = parse_xml_dom(*parts.at(*key));
  if (!root) return {};
  Counts counts;
  XmlElement rewritten;
  if (root->name == "Page") {
    auto page = parse_page(*root);
    if (!page) return {};
    counts = strip_page_content(*page);
    // Returning before the write leaves the stored bytes untouched. It also makes a file listed
    // twice harmless: the second pass finds nothing left to remove and adds nothing to the totals.
    if (counts == Counts{}) return counts;
    rewritten = write_page(*page);
  } else {
    counts = strip_xml_tree(*root);
    if (counts == Counts{}) return counts;
    rewritten = std::move(*root);
  }
  put_part(parts, *key, serialize_xml_document(rewritten));
  return counts;
}

}  // namespace

std::pair<std::uint64_t, std::uint64_t> strip_media_and_actions(std::vector<PageObject>& objects) {
  Counts counts;
  std::vector<PageObject> kept;
  kept.reserve(objects.size());
  for (PageObject& object : objects) {
    if (std::holds_alternative<VideoObject>(object)) {
      ++counts.first;
      continue;
    }
    // A block that loses all its objects is still kept, as an empty block.
    if (auto* block = std::get_if<PageBlock>(&object)) {
      add(counts, strip_media_and_actions(block->objects));
    } else if (auto* path = std::get_if<PathObject>(&object)) {
      counts.second += keep_goto_actions(path->props);
    } else if (auto* text = std::get_if<TextObject>(&object)) {
      counts.second += keep_goto_actions(text->props);
    } else if (auto* image = std::get_if<ImageObject>(&object)) {
      counts.second += keep_goto_actions(image->props);
    }
    kept.push_back(std::move(object));
  }
  objects = std::move(kept);
  return counts;
}

std::pair<std::uint64_t, std::uint64_t> strip_page_content(OfdPage& page) {
  Counts counts;
  // Blocks inside layers and blocks directly on the page are separate lists, so both are walked.
  for (Layer& layer : page.layers) {
    for (PageBlock& block : layer.blocks) add(counts, strip_media_and_actions(block.objects));
  }
  for (PageBlock& block : page.blocks) add(counts, strip_media_and_actions(block.objects));
  return counts;
}

std::vector<OutlineElem> filter_outline_targets(const std::vector<OutlineElem>& items,
                                                const std::set<std::uint64_t>& page_ids,
                                                std::string_view document_xml_path,
                                                const PartMap& parts, std::uint64_t& dropped) {
  std::vector<OutlineElem> out;
  for (const OutlineElem& item : items) {
    // Children are filtered first, so a dropped item can hand up a list that is already clean.
    // Take A (good) holding B (bad), which holds C (good) and D (bad): D goes, B goes and C moves
    // up, leaving A with C and a dropped count of 2.
    std::vector<OutlineElem> children =
        filter_outline_targets(item.children, page_ids, document_xml_path, parts, dropped);
    const std::string target = trimmed(item.dest);
    if (judge_outline_target(target, page_ids, document_xml_path, parts) == OutlineTarget::Good) {
      // The input is const and stays whole, which lets the caller discard the result when nothing
      // was dropped.
      OutlineElem kept = item;
      kept.children = std::move(children);
      out.push_back(std::move(kept));
    } else {
      ++dropped;
      for (OutlineElem& child : children) out.push_back(std::move(child));
    }
  }
  return out;
}

// The model carries elements it does not know through a rewrite, and
// Extensions is one of them: it must go from what the writer puts back.
static void drop_kept_extensions(KeptXml& kept) {
  if (kept.empty()) return;
  // The edit is made on a copy of the record, and a new KeptXml is built from it.
  KeptXmlRecord record = *kept.record();
  std::erase_if(record.children, [](const KeptChild& c) { return c.element.name == "Extensions"; });
  kept = record.attributes.empty() && record.children.empty() ? KeptXml{} : KeptXml(std::move(record));
}

void repair_document_info(OfdPackage& package, std::vector<RepairAction>* actions) {
  if (package.doc_type != "OFD-A") {
    // Recorded before the assignment because the message quotes the old value. DocType is set even
    // for a package without documents.
    record_action(actions, "doctype-set", "OFD.xml",
                  fmt::format("DocType \"{}\" → \"OFD-A\"", package.doc_type));
    package.doc_type = "OFD-A";
  }
  OfdDocument* doc = first_document(package);
  if (!doc) return;

  // The stored Document.xml decides whether Extensions is present; without that part nothing is
  // dropped or recorded.
  const PartBuffer document = find_part(package.parts, document_xml(*doc));
  if (document && has_extensions_element(*document)) {
    drop_kept_extensions(doc->root.kept);
    record_action(actions, "extension-removed", "Document.xml",
                  "已去除 Extensions 扩展信息（GB/T 42133 6.12；未固化为页面内容的部分不保留）");
  }
  if (doc->root.permissions) {
    doc->root.permissions.reset();
    record_action(actions, "permissions-removed", "Document.xml", "已移除 Permissions");
  }
  if (doc->root.vpreferences) {
    doc->root.vpreferences.reset();
    record_action(actions, "vpreferences-removed", "Document.xml", "已移除 VPreferences");
  }

  Counts totals;
  for (OfdPage& page : doc->root.pages) add(totals, strip_page_content(page));
  for (TemplatePage& tpl : doc->root.templates) {
    for (PageBlock& block : tpl.blocks) add(totals, strip_media_and_actions(block.objects));
  }

  if (doc->root.outlines) {
    std::uint64_t dropped = 0;
    auto filtered = filter_outline_targets(*doc->root.outlines, page_id_set(*doc),
                                           document_xml(*doc), package.parts, dropped);
    // The outline is replaced only when an item was dropped. If every item goes, an empty list
    // remains rather than no outline.
    if (dropped > 0) {
      doc->root.outlines = std::move(filtered);
      record_action(actions, "outline-target-removed", "Outlines",
                    fmt::format("已移除无效大纲跳转目标 {} 处（指向不存在的页/文件）", dropped));
    }
  }

  // The files add to the same totals as the model, so the two actions below can be recorded only
  // after this loop.
  for (const std::string& path : files_to_rewrite(*doc, package.parts)) {
    add(totals, rewrite_file(package.parts, path));
  }
  if (totals.first != 0) {
    record_action(actions, "video-removed", "Pages", fmt::format("已移除视频/音频对象 {} 个", totals.first));
  }
  if (totals.second != 0) {
    record_action(actions, "script-removed", "Pages",
                  fmt::format("已移除非 Goto 动作（脚本）{} 处", totals.second));
  }
}

// convert_to_ofda calls this before it builds its own ColorSpacesScope, so that scope is made from
// a document that already declares the added spaces.
void declare_template_color_spaces(OfdPackage& package) {
  OfdDocument* doc = first_document(package);
  if (!doc || !has_other_default_space(*doc)) return;
  std::vector<SpaceKind> missing;
  {
    const UndeclaredSpaces undeclared;
    const ColorSpacesScope spaces(color_spaces_of(*doc));
    for (const TemplatePage& tpl : doc->root.templates) {
      if (!tpl.blocks.empty()) continue;  // inline: written with Document.xml
      // The written page is thrown away; the write is done only so that the spaces it lacks are
      // gathered in the collector above.
      if (auto page = load_template_page(package.parts, *doc, tpl)) (void)write_page(*page);
    }
    // Read while the collector still exists, and kept outside the block so that the document is
    // changed only after the scope has ended.
    missing = undeclared.kinds();
  }
  declare_color_spaces(*doc, missing);
}

}  // namespace ofd::archive
