// The front-end files carried inside the executable, and how they are
// served.
//
// The build turns every file of ui/ into a byte array (embed_files.cmake);
// both shells serve them from here, the window through its own URI scheme,
// the loopback bridge over HTTP, each with the same content security
// policy: everything from the page's own origin only, inline styles allowed,
// images also from data URLs.
#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace ofd::app {

struct EmbeddedFile {
  std::string_view name;  // relative to ui/, e.g. "index.html"
  std::span<const unsigned char> bytes;
};

// Every embedded file, in build order.
std::span<const EmbeddedFile> embedded_files();

// The file of that exact name, or null.
const EmbeddedFile* lookup_embedded_file(std::string_view name);

// The media type served for a file name: by its extension, else
// "application/octet-stream".
std::string_view media_type_of(std::string_view name);

// The page that a shell opens first.
inline constexpr std::string_view kStartPage = "index.html";

inline constexpr std::string_view kContentSecurityPolicy =
    "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; "
    "connect-src 'self'; object-src 'none'; base-uri 'none'; frame-ancestors 'none'";

}  // namespace ofd::app
