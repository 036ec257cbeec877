// Bounds the document model puts on references between resources.
//
// Resources name one another by ID: a drawing parameter takes the gaps of
// its values from its Relative, and a composite graphic unit may hold
// composite objects that draw other units. Nothing in a file stops such a
// chain from coming back to where it started, so every walk along one is
// cut off at a fixed length, and what lies beyond counts as absent. The
// figures sit far above anything a producer writes (real chains are one or
// two links long) and keep a cyclic file cheap.
#pragma once

#include <cstddef>

namespace ofd {

// Most Relative links followed from one drawing parameter. A parameter
// reached after that many links contributes nothing.
inline constexpr std::size_t kMaxDrawParamChain = 64;

// Most composite units entered one inside another from a composite object
// on a page. A unit nested deeper is treated as absent.
inline constexpr std::size_t kMaxCompositeNesting = 32;

// Most objects one walk of a composite unit visits, nested units included.
// The nesting bound alone still lets a unit that draws itself twice double
// the work at every level; this caps the total.
inline constexpr std::size_t kMaxCompositeVisits = 1'000'000;

}  // namespace ofd
