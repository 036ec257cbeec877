// Small shared routines of the check and the repair steps: where a
// document's parts lie, the encryption test, font display names and the
// texts the rules trim and number.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/ofd_package.h"

namespace ofd::archive {

// The rooted path of the document's Document.xml: the part it was read from
// ("/Doc_0/Document.xml", or "/Doc_0/Main.xml" when the DocRoot names such a
// file). Locations written in Document.xml resolve against it.
std::string document_xml(const OfdDocument& doc);

// The part path of the document's annotation list: its Annotations location
// resolved against Document.xml, else "{folder}/Annots/Annotations.xml".
std::string annotation_list_path(const OfdDocument& doc);

// The annotation file of an annotation list entry: its File resolved
// against the annotation list, else against Document.xml; none when the
// entry has no File or neither path names a part.
std::optional<std::string> annotation_file_path(const OfdDocument& doc, const OfdAnnot& annot,
                                                const PartMap& parts);

// True when some part path is at least 14 bytes long and ends with
// "Encryption.xml" (exact case), in any folder or at the root.
bool has_encryption_part(const PartMap& parts);

// The candidates that are present and not empty, in the given order.
std::vector<std::string> collect_font_names(
    std::initializer_list<const std::optional<std::string>*> candidates);

// A font's display name: FontName, else FamilyName (the first that is not
// empty, as written), else "未知字型".
std::string font_display_name(const FontResource& font);

// An unsigned 64-bit decimal: an optional leading "+", then digits only, no
// overflow. None for anything else, the empty text included.
std::optional<std::uint64_t> parse_decimal_u64(std::string_view text);

// The text with Unicode white space removed at both ends.
std::string trimmed(std::string_view text);

// The ID of a resource or entry, 0 when it has none.
inline std::uint64_t id_or_zero(const std::optional<std::uint64_t>& id) { return id.value_or(0); }

// The first document of the package, or null when it has none.
const OfdDocument* first_document(const OfdPackage& package);
OfdDocument* first_document(OfdPackage& package);

// The package's part under `path` exists (find_part, ASCII case folded as a
// fallback).
bool part_exists(const PartMap& parts, std::string_view path);

}  // namespace ofd::archive
