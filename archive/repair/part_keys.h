// The stored path of a part found the way find_part finds it.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/package/part_map.h"

namespace ofd::archive {

// The key under which find_part(parts, path) finds its part: the normalized
// path when stored so, else the first key in map order that equals it
// ignoring ASCII case; none when there is no such part. A repair that
// rewrites a part found through a differently cased location stores the new
// bytes under this key, so the package never holds the part twice.
std::optional<std::string> find_part_key(const PartMap& parts, std::string_view path);

// The suffix of the n-th name a new part may take: none for 0, then "a" …
// "z", "aa" … "az", "ba" …: letters counted in base 26 without a zero
// digit, so every n has its own suffix and the names never run out.
std::string free_name_suffix(std::size_t n);

// The first of name_for(free_name_suffix(n)) for n = *from, *from + 1, …
// that `taken` refuses; *from is left one past it. Always found: a
// package holds finitely many parts. A caller that asks again for the
// same kind of name passes the same *from, so that it does not test again
// the names it already took.
std::string first_free_name(const std::function<std::string(std::string_view suffix)>& name_for,
                            const std::function<bool(const std::string&)>& taken, std::size_t* from = nullptr);

// `loc` with its file extension (if any) replaced by `ext`, and "_a", "_b"
// ... "_z", "_aa" ... before it while the location, resolved against
// `base`, names a part of `parts`: a location a new part can take.
// `from` as in first_free_name.
std::string free_part_location(const std::string& loc, std::string_view ext, const std::string& base,
                               const PartMap& parts, std::size_t* from = nullptr);

}  // namespace ofd::archive
