// Page files: combining a Document.xml page entry with the page file it
// names, and loading the page file of a template.
//
// An entry as a rule carries an ID and a BaseLoc only; the page file holds
// the content. The combined page is the file's record with the gaps filled
// from the entry: ID, template references, area and page resources when
// the file has none (from_entry then tells); BaseLoc always from
// the entry. Layers, blocks, the
// default colour space and the annotation location come from the file.
#pragma once

#include <optional>
#include <string_view>

#include "core/model/document_root.h"
#include "core/model/ofd_package.h"
#include "core/model/page.h"
#include "core/error/ofd_error.h"
#include "core/package/part_map.h"

namespace ofd {

// The page of `entry` combined with its page file, whose BaseLoc resolves
// against `document_xml` (the rooted path of Document.xml). An entry
// without BaseLoc, or whose part is missing, stays as it is; one whose part
// is not well-formed XML too, marked `unread` with the XML error's display
// text. A root other than Page fails with InvalidPackage
// "{} 根元素应为 <Page>，实际为 <{}>" (the resolved path, the root's name);
// an error of parse_page fails too. `file_read`, when given, is set to
// whether a page file was read (page resources are loaded only for such
// entries and for entries without BaseLoc).
OfdResult<OfdPage> combine_page_file(const PartMap& parts, const OfdPage& entry,
                                     std::string_view document_xml, bool* file_read = nullptr);

// The page file of a document-level template, whatever its root's name;
// none when the template has no BaseLoc, its part is missing, does not
// parse or does not read as a page. Never an error.
std::optional<OfdPage> load_template_page(const PartMap& parts, const OfdDocument& document,
                                          const TemplatePage& entry);

}  // namespace ofd
