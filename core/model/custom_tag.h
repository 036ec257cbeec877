// Custom tags: files that tie a document's content to outside schemas.
//
//   <ofd:CustomTags>
//     <ofd:CustomTag NameSpace="urn:invoice"><ofd:FileLoc>Tag_1.xml</ofd:FileLoc></ofd:CustomTag>
//   </ofd:CustomTags>
//
// NameSpace is the standard's attribute; ID and TypeID (else Type) are what
// other producers write. The reader also takes a File attribute for the
// FileLoc child; the writer emits the attributes it read (TypeID for Type)
// and FileLoc. Other attributes and children (a SchemaLoc, for one) are not
// represented. Nothing here fails.
//
// Schema: GB/T 33190-2016, CustomTags.xsd.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/error/ofd_error.h"
#include "core/xml/xml_element.h"

namespace ofd {

// One CustomTag element.
struct CustomTag {
  std::optional<std::uint64_t> id;        // ID; none when not an unsigned decimal
  std::optional<std::string> name_space;  // NameSpace, verbatim
  std::optional<std::string> type_id;     // TypeID, else Type; none when neither
  std::optional<std::string> file_loc;    // FileLoc child text, else the File attribute

  friend bool operator==(const CustomTag&, const CustomTag&) = default;
};

// Every direct CustomTag child of the root, in order; the root's name is the
// caller's to check. Never fails.
OfdResult<std::vector<CustomTag>> parse_custom_tags(const XmlElement& root);
OfdResult<CustomTag> parse_custom_tag(const XmlElement& element);

// "CustomTags" with one child per record.
XmlElement write_custom_tags(const std::vector<CustomTag>& tags);

// "CustomTag": ID, NameSpace and TypeID, each when set, then a FileLoc
// child when set.
XmlElement write_custom_tag_element(const CustomTag& tag);

}  // namespace ofd
