// Part paths: the names by which an OFD package addresses its parts.
//
// A part path inside the package model is "normal": relative to the package
// root, "/" as the only separator, and no empty, "." or ".." segment
// (Doc_0/Pages/Page_0/Content.xml). Paths from outside (ZIP entry names,
// ST_Loc locations written in XML parts, callers' arguments) come in any
// form: with a leading "/", with "\" separators, with "." and ".." steps.
// normalize_part_path() turns any of them into the normal form; the lookups
// of part_map.h apply it to every path they are given.
//
// resolve_loc() turns a location written inside a part into a package path
// that begins with "/", ready to hand to those lookups.
#pragma once

#include <string>
#include <string_view>

namespace ofd {

// The package path of the main entry, against which its DocRoot is resolved.
inline constexpr std::string_view kMainEntryPath = "/OFD.xml";

// True when `path` is already normal: not empty, no leading "/", no "\",
// and no segment (between "/"s) that is empty, "." or "..". A trailing "/"
// leaves an empty last segment, so "Doc_0/" is not normal. Allocation-free;
// lookups use it to skip rebuilding paths that need no rewriting.
bool is_normal_part_path(std::string_view path) noexcept;

// The normal form of `path`:
//   - an already normal path is returned unchanged;
//   - otherwise every "\" becomes "/", leading "/" are dropped, empty and
//     "." segments vanish, and ".." removes the segment before it (at the
//     package root it is simply dropped: a path never climbs above it).
// The result may be empty: "", "/", "." and ".." all give "".
// Examples: "/Doc_0/./Pages//Page_0/../Page_1/Content.xml" gives
// "Doc_0/Pages/Page_1/Content.xml"; "..\Res\a.png" gives "Res/a.png".
std::string normalize_part_path(std::string_view path);

// Resolves the location `loc` (ST_Loc) written inside the part `base`.
//   - A `loc` beginning with "/" is taken from the package root.
//   - Otherwise it is relative to the folder of `base` (the text before the
//     last "/" of `base`; empty when `base` has no "/" or only a leading one).
// The joined text is normalized as above but without turning "\" into "/"
// (so "..\x" is an ordinary segment here; lookups split it later), and the
// result always begins with "/" ("/" alone when nothing remains).
// Examples, location against base:
//   "Doc_0/Document.xml" against "/OFD.xml"         -> "/Doc_0/Document.xml"
//   "../Res/a.png" against "/Doc_0/Pages/P/C.xml"   -> "/Doc_0/Pages/Res/a.png"
//   "" against "/Doc_0/Document.xml"                -> "/Doc_0"
// The part `base` names need not exist; only its folder is used.
std::string resolve_loc(std::string_view loc, std::string_view base);

}  // namespace ofd
