// The family keywords, in the order they are tested.
#include "render/text/font_family.h"

#include <array>
#include <utility>

#include "base/ascii.h"

namespace ofd::render {
namespace {

constexpr std::array<std::pair<std::string_view, FontFamilyClass>, 21> kKeywords = {{
    {"kaiti", FontFamilyClass::Kai},    {"simkai", FontFamilyClass::Kai},
    {"wenkai", FontFamilyClass::Kai},   {"楷", FontFamilyClass::Kai},
    {"simhei", FontFamilyClass::Hei},   {"heiti", FontFamilyClass::Hei},
    {"yahei", FontFamilyClass::Hei},    {"msyh", FontFamilyClass::Hei},
    {"dengxian", FontFamilyClass::Hei}, {"黑", FontFamilyClass::Hei},
    {"sans", FontFamilyClass::Hei},     {"gothic", FontFamilyClass::Hei},
    {"simsun", FontFamilyClass::Song},  {"songti", FontFamilyClass::Song},
    {"stsong", FontFamilyClass::Song},  {"fangsong", FontFamilyClass::Song},
    {"simfang", FontFamilyClass::Song}, {"宋", FontFamilyClass::Song},
    {"仿", FontFamilyClass::Song},      {"serif", FontFamilyClass::Song},
    {"ming", FontFamilyClass::Song},
}};

std::optional<FontFamilyClass> family_of(std::string_view name) {
  // Every keyword is ASCII or a CJK character, so ASCII lowercasing finds
  // them all (a UTF-8 sequence has no ASCII bytes to fold).
  const std::string lower = base::ascii_lower(name);
  for (const auto& [keyword, family] : kKeywords)
    if (lower.find(keyword) != std::string::npos) return family;
  return std::nullopt;
}

template <typename Names>
std::optional<FontFamilyClass> first_family(const Names& names) {
  for (const auto& name : names)
    if (auto family = family_of(name)) return family;
  return std::nullopt;
}

}  // namespace

std::optional<FontFamilyClass> generic_font_family(std::span<const std::string> names) {
  return first_family(names);
}

std::optional<FontFamilyClass> generic_font_family_of_names(std::span<const std::string_view> names) {
  return first_family(names);
}

}  // namespace ofd::render
