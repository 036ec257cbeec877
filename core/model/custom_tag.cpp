// Custom tag list reader and writer.
#include "core/model/custom_tag.h"

#include "core/model/child_records.h"
#include "core/model/detail/element_util.h"
#include "core/model/detail/file_loc.h"

namespace ofd {

// Maps CustomTag records to and from XML: the list functions pass the single-tag functions to
// shared child-record helpers, and an absent attribute stays an empty optional, so it is not
// written back as an empty one.
OfdResult<std::vector<CustomTag>> parse_custom_tags(const XmlElement& root) {
  return read_child_records(root, "CustomTag", parse_custom_tag);
}

OfdResult<CustomTag> parse_custom_tag(const XmlElement& element) {
  CustomTag tag;
  tag.id = attr_u64(element, "ID");
  // attr_text only borrows its text, so the copy lets the record outlive the element.
  tag.name_space = detail::owned_text(attr_text(element, "NameSpace"));
  // An empty TypeID still counts as given; Type is only the older spelling.
  auto type_id = attr_text(element, "TypeID");
  if (!type_id) type_id = attr_text(element, "Type");
  tag.type_id = detail::owned_text(type_id);
  tag.file_loc = detail::file_loc_of(element);
  return tag;
}

XmlElement write_custom_tags(const std::vector<CustomTag>& tags) {
  return write_child_records("CustomTags", tags, write_custom_tag_element);
}

XmlElement write_custom_tag_element(const CustomTag& tag) {
  XmlElement e = detail::element_named("CustomTag");
  if (tag.id) set_attr_u64(e, "ID", *tag.id);
  if (tag.name_space) set_attr(e, "NameSpace", *tag.name_space);
  if (tag.type_id) set_attr(e, "TypeID", *tag.type_id);
  // A location read from the File attribute also goes out as FileLoc.
  detail::write_file_loc(e, tag.file_loc);
  return e;
}

}  // namespace ofd
