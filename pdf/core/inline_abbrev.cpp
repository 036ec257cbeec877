// Abbreviation tables of inline images and their expansion.
#include "pdf/core/inline_abbrev.h"

#include <array>

namespace ofd::pdf {

namespace {

using Pair = std::pair<std::string_view, std::string_view>;

// The spans handed out below point into these arrays; they have static storage, so a table stays
// valid however long a caller keeps it.
constexpr std::array<Pair, 9> kKeys{{
    {"BPC", "BitsPerComponent"},
    {"CS", "ColorSpace"},
    {"D", "Decode"},
    {"DP", "DecodeParms"},
    {"F", "Filter"},
    {"H", "Height"},
    {"IM", "ImageMask"},
    {"I", "Interpolate"},
    {"W", "Width"},
}};

constexpr std::array<Pair, 7> kFilters{{
    {"AHx", "ASCIIHexDecode"},
    {"A85", "ASCII85Decode"},
    {"LZW", "LZWDecode"},
    {"Fl", "FlateDecode"},
    {"RL", "RunLengthDecode"},
    {"CCF", "CCITTFaxDecode"},
    {"DCT", "DCTDecode"},
}};

// "I" means Indexed here but Interpolate among the keys, so the tables cannot be merged and the
// caller must pass the one that fits the name's place.
constexpr std::array<Pair, 4> kColourSpaces{{
    {"G", "DeviceGray"},
    {"RGB", "DeviceRGB"},
    {"CMYK", "DeviceCMYK"},
    {"I", "Indexed"},
}};

}  // namespace

AbbreviationTable inline_image_key_abbreviations() {
  return kKeys;
}
AbbreviationTable inline_image_filter_abbreviations() {
  return kFilters;
}
AbbreviationTable inline_image_colour_space_abbreviations() {
  return kColourSpaces;
}

Name expand_abbreviation(Name name, AbbreviationTable table) {
  for (const auto& [short_name, full_name] : table) {
    // The whole text must match, so "Fl" is never taken for the key "F".
    if (name.text() == short_name) return Name(full_name);
  }
  return name;
}

Primitive expand_abbreviations(Primitive value, AbbreviationTable table) {
  if (auto* n = value.get_if<Name>()) return Primitive(expand_abbreviation(std::move(*n), table));
  // Elements are replaced in place: with the filter table, [/AHx /Fl] becomes [/ASCIIHexDecode
  // /FlateDecode]. Dictionaries inside are not entered.
  if (auto* a = value.get_if<Array>()) {
    // Arrays nest only as deep as the parser's depth bound allows.
    for (auto& element : *a) element = expand_abbreviations(std::move(element), table);
  }
  return value;
}

}  // namespace ofd::pdf
