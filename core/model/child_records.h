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
#pragma once

#include <string_view>
#include <utility>
#include <vector>

#include "core/error/ofd_error.h"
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

}  // namespace ofd
