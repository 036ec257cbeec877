/*
 * Finds an embedded front-end file by its exact name and picks the media type it is served with
 * from its ending.
 */
#include "app/shell/embedded_files.h"

#include <array>
#include <utility>

namespace ofd::app {

const EmbeddedFile* lookup_embedded_file(std::string_view name) {
  for (const EmbeddedFile& file : embedded_files())
    if (file.name == name) return &file;
  return nullptr;
}

std::string_view media_type_of(std::string_view name) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 7> kTypes{{
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".json", "application/json"},
      {".woff2", "font/woff2"},
  }};
  // Case counts, so "a.PNG" gets the fallback. No entry is the ending of another ("x.json" does
  // not end in ".js"), so their order is free.
  for (const auto& [extension, type] : kTypes)
    if (name.ends_with(extension)) return type;
  return "application/octet-stream";
}

}  // namespace ofd::app
