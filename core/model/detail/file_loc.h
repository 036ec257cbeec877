// The location rule shared by attachments and custom tags: a FileLoc child
// holds the file's location, and older producers put it in a File
// attribute instead.
#pragma once

#include <optional>
#include <string>

#include "core/xml/xml_element.h"

namespace ofd::detail {

// The trimmed text of the first FileLoc child when it is not empty;
// otherwise the File attribute as stored (possibly empty); otherwise none.
inline std::optional<std::string> file_loc_of(const XmlElement& element) {
  if (auto loc = child_text(element, "FileLoc"); loc && !loc->empty()) return std::string(*loc);
  if (auto file = attr_text(element, "File")) return std::string(*file);
  return std::nullopt;
}

// Appends the FileLoc child when a location is present.
inline void write_file_loc(XmlElement& element, const std::optional<std::string>& loc) {
  if (!loc) return;
  XmlElement child;
  child.name = "FileLoc";
  child.text = *loc;
  element.children.push_back(std::move(child));
}

}  // namespace ofd::detail
