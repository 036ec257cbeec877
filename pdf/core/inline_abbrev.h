// Expansion of the abbreviated names of inline images (BI ... ID ... EI).
//
// Inline image dictionaries may write their keys, filter names and colour
// space names in the short forms of ISO 32000-1, 8.9.7 (Tables 93 and 94).
// Expanding them lets an inline image dictionary be read like an image
// XObject's. The content parser expands each key and the Filter value; the
// inline colour-space reader expands the ColorSpace value.
//
// Each table is exactly the standard's table: "Intent" has no short form,
// nor have JBIG2Decode, JPXDecode or colour-space families other than the
// four listed. Matching is exact and case-sensitive; a name that is already
// a full name matches no short name and stays as it is.
#pragma once

#include <span>
#include <string_view>
#include <utility>

#include "pdf/core/primitive.h"

namespace ofd::pdf {

// A fixed, ordered list of (short name, full name) pairs.
using AbbreviationTable = std::span<const std::pair<std::string_view, std::string_view>>;

// Keys: BPC CS D DP F H IM I W.
AbbreviationTable inline_image_key_abbreviations();
// Filters: AHx A85 LZW Fl RL CCF DCT.
AbbreviationTable inline_image_filter_abbreviations();
// Colour spaces: G RGB CMYK I.
AbbreviationTable inline_image_colour_space_abbreviations();

// The full name of the first pair whose short name equals the name, or the
// name unchanged.
Name expand_abbreviation(Name name, AbbreviationTable table);
// A Name expanded; an Array with every element expanded the same way,
// recursively, order kept; any other value unchanged.
Primitive expand_abbreviations(Primitive value, AbbreviationTable table);

}  // namespace ofd::pdf
