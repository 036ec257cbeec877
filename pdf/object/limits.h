// Bounds the typed-object layer sets itself, beyond what the PDF format and
// the reader core fix.
//
// Each bound is named in the message of the error that reports it, so a
// refusal can be traced back to the number here. Fuzz builds may lower them.
#pragma once

#include <cstddef>

namespace ofd::pdf {

// Successive resolutions of a value that is itself a reference (an object
// whose whole body is "N G R"). Real files chain one or two such objects;
// an object that refers to itself, or a ring of them, would otherwise be
// followed for ever. Reported as "reference chain longer than {} hops
// (kMaxReferenceChain)".
inline constexpr std::size_t kMaxReferenceChain = 32;

// Typed fetches open inside one another (a page's Parent, a Type0 font's
// descendant, a form inside a form). Each open fetch holds a stack frame of
// the reader; an acyclic but deep chain crafted in a file would exhaust the
// stack long before the cache's recursion check could help. Reported as
// "typed fetches nested deeper than {} (kMaxTypedFetchDepth)".
inline constexpr std::size_t kMaxTypedFetchDepth = 64;

}  // namespace ofd::pdf
