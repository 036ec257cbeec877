// Bounds the reader core sets itself, beyond what the PDF format fixes.
//
// Each bound is named in the message of the error that reports it, so a
// refusal can be traced back to the number here.
#pragma once

#include <cstddef>

namespace ofd::pdf {

// Longest climb from a page to the page-tree root when looking for an
// inherited MediaBox. A well-formed tree is far shallower (a balanced tree
// of a million pages is about a dozen levels); a Parent chain that loops
// would otherwise climb for ever. Reported as "page tree deeper than {}
// levels (kMaxPageTreeDepth)".
inline constexpr std::size_t kMaxPageTreeDepth = 256;

// Bytes of input that an error's context copies when it records "the rest
// of the input" (the object parser's first-token context). The context is
// for a person reading the message; copying a whole multi-megabyte buffer
// into every such error would cost memory and make the message unreadable.
inline constexpr std::size_t kErrorContextExcerptBytes = 64;

}  // namespace ofd::pdf

// Ceiling on the object parser's nesting budget, whatever a caller passes.
// Every caller starts at kParseDepth (20); the ceiling only keeps a caller's
// mistake from letting crafted input recurse deep enough to exhaust the
// stack. Reported as "Max nesting depth reached" like the budget itself.
inline constexpr unsigned kMaxParseDepth = 64;
