// Generic families of font names, for substituting a font the system lacks
// by a loaded font of the same kind.
//
// A name belongs to a family when its lowercase form contains one of the
// family's keywords; the keywords are tested in one fixed order over all
// families (Kai, then Hei, then Song), so "sans" decides before "serif"
// and "Microsoft Sans Serif" is Hei. A list of names is tested name by
// name; the first name with any keyword decides.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ofd::render {

enum class FontFamilyClass { Kai, Hei, Song };

std::optional<FontFamilyClass> generic_font_family(std::span<const std::string> names);
std::optional<FontFamilyClass> generic_font_family_of_names(std::span<const std::string_view> names);

}  // namespace ofd::render
