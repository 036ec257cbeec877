// Lists of child records: every child element of one name, read in document
// order by the element reader of its record, the first error ending the list.
//
//   std::vector<DocVersion> versions;
//   if (auto r = append_child_records(versions_element, "Version", parse_doc_version, versions);
//       !r) return ofd_fail(std::move(r.error()));
//
// Children of other names are skipped. On an error the records read before
// it stay in `out`; callers return the error and drop the whole record, so
// nothing partial reaches the model.
//
// The writing side is the mirror: a list element of one name holding each
// record's element in order.
//
//   XmlElement root = write_child_records("CustomTags", tags, write_custom_tag_element);
#pragma once

#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/error/ofd_error.h"
#include "core/model/detail/element_util.h"
#include "core/xml/xml_element.h"

namespace ofd {

template <typename T, typename Reader>
OfdResult<void> append_child_records(const XmlElement& parent, std::string_view name, Reader&& read,
                                     std::vector<T>& out) {
  for (const XmlElement& child : parent.children) {
    if (child.name != name) continue;
    auto record = read(child);
    if (!record) return ofd_fail(std::move(record.error()));
    out.push_back(std::move(*record));
  }
  return {};
}

// The whole list read into a vector of its own; the error of the first
// child that fails.
template <typename Reader>
auto read_child_records(const XmlElement& parent, std::string_view name, Reader&& read)
    -> OfdResult<std::vector<typename std::invoke_result_t<Reader&, const XmlElement&>::value_type>> {
  std::vector<typename std::invoke_result_t<Reader&, const XmlElement&>::value_type> out;
  if (auto r = append_child_records(parent, name, read, out); !r)
    return ofd_fail(std::move(r.error()));
  return out;
}

template <typename T, typename Writer>
XmlElement write_child_records(std::string_view list_name, const std::vector<T>& records,
                               Writer&& write) {
  XmlElement list = detail::element_named(list_name);
  list.children.reserve(records.size());
  for (const T& record : records) list.children.push_back(write(record));
  return list;
}

}  // namespace ofd
