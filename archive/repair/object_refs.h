// The page objects a custom tag file names, rewritten where the repair
// gave a page or an object a new ID.
//
// A custom tag file holds data of a schema of its own (an invoice, say) in
// which GB/T 33190's ObjectRef elements name what is drawn:
//
//   <inv:BuyerName><ofd:ObjectRef PageRef="1">65</ofd:ObjectRef></inv:BuyerName>
//
// PageRef is the page's ID, the text the ID of one object on that page.
// The file is edited as bytes, not through the XML tree (which keeps local
// names only and would lose the file's own namespaces): only the PageRef
// value and the text of each ObjectRef change, everything else stays byte
// for byte. Comments, CDATA sections and processing instructions are passed
// over; an ObjectRef whose PageRef or text is no plain decimal is left.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <vector>

namespace ofd::archive {

// Per page ID (as the file names it), old object ID -> new object ID.
using ObjectRenames = std::map<std::uint64_t, std::map<std::uint64_t, std::uint64_t>>;

// The file with each ObjectRef's object ID renamed by `objects` (looked up
// under the page it names) and then its PageRef renamed by `pages` (old
// page ID -> new); none when no ObjectRef changed.
std::optional<std::vector<std::uint8_t>> rewrite_object_refs(std::span<const std::uint8_t> xml,
                                                             const std::map<std::uint64_t, std::uint64_t>& pages,
                                                             const ObjectRenames& objects);

}  // namespace ofd::archive
