// The named resources the interpreter looks up itself, beside the typed
// Resources record the reader gives: the raw ExtGState dictionaries (for
// their /TR), the ColorSpace objects as written and the parsed Shading
// resources of the page, and of each form while it runs.
//
// Page: the page object's own /Resources, else that of the nearest
// ancestor page-tree node that has one (the dictionary the page content
// runs with); a reference is resolved; anything that fails to resolve or is
// no dictionary gives empty maps. Keys are the entry names with every
// leading "/" removed; a later entry of the same key replaces an earlier
// one.
//   ExtGState   a dictionary (or a reference to one) of entries, each the
//               entry's dictionary (a reference resolved first); entries
//               that do not resolve or are no dictionary are left out
//   ColorSpace  the same subdictionary rule; each entry as written, not
//               resolved
//   Shading     a dictionary, or an array keyed "0", "1", ... (either
//               may be given by reference); each entry parsed as a shading
//               (shading_parse.h; a reference resolved first), those that
//               fail left out.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "convert/pdf2ofd/page/state/page_context.h"
#include "pdf/core/primitive.h"
#include "pdf/object/resolver.h"

namespace ofd::pdf2ofd {

// The resources dictionary of the page object `page` (see above).
std::optional<pdf::Dictionary> page_resources_dictionary(pdf::ObjectResolver& resolver,
                                                         pdf::PlainRef page);

// A value that is a dictionary or a reference to one, resolved.
std::optional<pdf::Dictionary> resolved_dictionary(pdf::ObjectResolver& resolver,
                                                   const pdf::Primitive& value);

// The three maps of one raw /Resources dictionary, laid over the content
// stream's while a form, a pattern cell or a soft-mask group runs.
struct NamedResourceMaps {
  ExtGStateMap ext_gstates;
  ColorSpaceMap color_spaces;
  ShadingMap shadings;
};
NamedResourceMaps read_named_resource_maps(const pdf::Dictionary& resources,
                                           pdf::ObjectResolver& resolver);

void add_ext_gstate_entries(const pdf::Dictionary& resources, pdf::ObjectResolver& resolver,
                            ExtGStateMap& map);
void add_color_space_entries(const pdf::Dictionary& resources, pdf::ObjectResolver& resolver,
                             ColorSpaceMap& map);
void add_shading_entries(const pdf::Dictionary& resources, pdf::ObjectResolver& resolver,
                         ShadingMap& map);

// The entries of the resources' /Shading as add_shading_entries reads
// them: each key with its value, a reference resolved (entries that do
// not resolve are left out), in order.
std::vector<std::pair<std::string, pdf::Primitive>> shading_entries(const pdf::Dictionary& resources,
                                                                    pdf::ObjectResolver& resolver);

}  // namespace ofd::pdf2ofd
