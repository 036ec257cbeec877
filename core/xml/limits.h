// Limits of the XML layer, shared by the reader and by every writer that
// builds trees for it.
#pragma once

#include <cstddef>

namespace ofd {

// Deepest element nesting the reader accepts: a start tag while this many
// elements are open fails with "XML 嵌套超过 128 层". An empty-element tag
// may still stand inside that many open elements. The bound keeps the
// recursive whitespace pass, the serializer and every element reader that
// walks the tree within a small, fixed stack depth. Writers must not build
// trees deeper than this, or their output will not read back.
inline constexpr std::size_t kXmlMaxDepth = 128;

}  // namespace ofd
