/*
 * Turns PDF colour space objects into ShadingColorSpace trees and converts component lists to
 * 24-bit RGB. parse_shading_color_space is the recursive entry: it follows references, maps device
 * names and hands arrays to a helper per family, whose bases, alternates and tint functions are
 * parsed one level deeper. The budget travels down with the depth, so the tint functions of one
 * tree draw on one allowance. Conversion mirrors the tree: shading_color_to_rgb24 computes device
 * colours itself, while an Indexed or Special colour is first mapped into its base or alternate
 * and then converted by the same function.
 */
#include "convert/pdf2ofd/page/shading/shading_color_space.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string_view>
#include <utility>
#include <vector>

#include "convert/pdf2ofd/limits.h"

namespace ofd::pdf2ofd {
namespace {

std::optional<ShadingColorSpace> device_space_named(std::string_view name) {
  if (name == "G" || name == "DeviceGray") return ShadingColorSpace{ShadingColorSpace::Gray{}};
  if (name == "RGB" || name == "DeviceRGB") return ShadingColorSpace{ShadingColorSpace::Rgb{}};
  if (name == "CMYK" || name == "DeviceCMYK") return ShadingColorSpace{ShadingColorSpace::Cmyk{}};
  return std::nullopt;
}

// A direct Integer or Number as a 32-bit float.
std::optional<float> space_number(const pdf::Primitive& value) {
  if (const auto* i = value.get_if<std::int32_t>()) return static_cast<float>(*i);
  if (const auto* f = value.get_if<float>()) return *f;
  return std::nullopt;
}

// Picks a device space from /N alone and leaves the profile's data undecoded. It takes no depth
// because nothing here recurses.
std::optional<ShadingColorSpace> icc_space(const pdf::Primitive& element,
                                           pdf::ObjectResolver& resolver) {
  pdf::Primitive profile = element;
  if (const auto* ref = element.get_if<pdf::PlainRef>()) {
    auto resolved = resolver.resolve_object(*ref, pdf::ParseFlags::ANY);
    if (!resolved) return std::nullopt;
    profile = std::move(*resolved);
  }
  // dict points into profile, so profile has to stay in scope and unchanged until /N is read.
  const pdf::Dictionary* dict = profile.get_if<pdf::Dictionary>();
  if (const auto* stream = profile.get_if<pdf::PdfStream>()) dict = &stream->info;
  if (dict == nullptr) return std::nullopt;
  const std::optional<float> n = direct_number(*dict, "N");
  // An /N that is absent or not a direct number counts as 3. A fraction is cut off: 1.9 becomes 1
  // and gives Gray, while 2 matches neither test below and ends as Rgb.
  const std::int32_t count = n ? saturating_i32(*n) : 3;
  if (count == 1) return ShadingColorSpace{ShadingColorSpace::Gray{}};
  if (count == 4) return ShadingColorSpace{ShadingColorSpace::Cmyk{}};
  return ShadingColorSpace{ShadingColorSpace::Rgb{}};
}

// An array of exactly three elements passes the size test but has no lookup; read_lookup_bytes
// then gets a null pointer and answers none, so the space is refused further down.
std::optional<ShadingColorSpace> indexed_space(const pdf::Array& array,
                                               pdf::ObjectResolver& resolver, std::uint8_t depth,
                                               ShadingParseBudget& budget) {
  if (array.size() < 3) return std::nullopt;
  std::optional<ShadingColorSpace> base =
      parse_shading_color_space(&array[1], resolver, static_cast<std::uint8_t>(depth + 1), budget);
  if (!base) return std::nullopt;
  const std::optional<float> hival = space_number(array[2]);
  if (!hival || !std::isfinite(*hival) || *hival < 0) return std::nullopt;
  std::optional<pdf::SharedBytes> lookup =
      read_lookup_bytes(array.size() > 3 ? &array[3] : nullptr, resolver);
  if (!lookup || (*lookup)->empty()) return std::nullopt;
  ShadingColorSpace::Indexed indexed;
  // Capped before the cast and cut to a whole number: 300 becomes 255 and 3.7 becomes 3.
  indexed.hival = static_cast<std::uint64_t>(std::min(*hival, 255.0f));
  indexed.lookup = std::move(*lookup);
  indexed.base = std::make_shared<const ShadingColorSpace>(std::move(*base));
  return ShadingColorSpace{std::move(indexed)};
}

// Serves Separation and DeviceN alike. A failure in the alternate or the tint refuses the whole
// space, so a Special space built here has both pointers set, and special_rgb24 dereferences them
// without a test.
std::optional<ShadingColorSpace> special_space(const pdf::Array& array, bool device_n,
                                               pdf::ObjectResolver& resolver, std::uint8_t depth,
                                               ShadingParseBudget& budget) {
  if (array.size() < 4) return std::nullopt;
  const auto next = static_cast<std::uint8_t>(depth + 1);
  std::optional<ShadingColorSpace> alternate =
      parse_shading_color_space(&array[2], resolver, next, budget);
  if (!alternate) return std::nullopt;
  std::optional<ShadingFunction> tint = parse_pdf_function(array[3], resolver, next, budget);
  if (!tint) return std::nullopt;
  ShadingColorSpace::Special special;
  special.components = 1;
  if (device_n) {
    // Three names give 3 components. An empty array, or an element that is not a direct array,
    // leaves 1.
    if (const auto* names = array[1].get_if<pdf::Array>())
      special.components = std::max<std::uint64_t>(names->size(), 1);
  }
  special.tint = std::make_shared<const ShadingFunction>(std::move(*tint));
  special.alternate = std::make_shared<const ShadingColorSpace>(std::move(*alternate));
  return ShadingColorSpace{std::move(special)};
}

float component_at(std::span<const float> components, std::size_t i) {
  return i < components.size() ? components[i] : 0.0f;
}

// Maps the first component to a table entry and converts that entry in the base space. With an Rgb
// base and a 10-byte lookup there are 3 complete entries, so a hival of 255 still gives a highest
// index of 2, and v = 7 reads bytes 6 to 8.
std::uint32_t indexed_rgb24(const ShadingColorSpace::Indexed& space,
                            std::span<const float> components) {
  const std::size_t entry = shading_space_components(*space.base);
  const std::size_t entries = entry == 0 ? 0 : space.lookup->size() / entry;
  const std::uint64_t highest =
      entries == 0 ? 0 : std::min<std::uint64_t>(space.hival, entries - 1);
  const float v = component_at(components, 0);
  std::uint64_t index = 0;
  if (v == std::numeric_limits<float>::infinity()) {
    index = highest;
  } else if (std::isfinite(v)) {
    // Rounds halves up, so 1.5 selects entry 2. The cap of 1e18 keeps the conversion to an integer
    // within range for huge floats.
    const double rounded = std::floor(static_cast<double>(v) + 0.5);
    if (rounded > 0) index = std::min<std::uint64_t>(static_cast<std::uint64_t>(std::min(rounded, 1e18)), highest);
  }
  const std::size_t count = std::min<std::size_t>(entry, 4);
  std::array<float, 4> values{};
  for (std::size_t j = 0; j < count; ++j) {
    // The bound matters when the lookup is shorter than one entry: two bytes under an Rgb base
    // give index 0, red and green from the table and 0 for blue.
    const std::uint64_t at = index * entry + j;
    values[j] = at < space.lookup->size() ? static_cast<float>((*space.lookup)[at]) / 255.0f : 0.0f;
  }
  return shading_color_to_rgb24(*space.base, std::span<const float>(values.data(), count));
}

std::uint32_t special_rgb24(const ShadingColorSpace::Special& space,
                            std::span<const float> components) {
  // The lists of a tint's evaluation, kept per thread and per level of
  // nesting (an alternate may be a Special space in turn): a shading
  // converts a colour at every sample, which allocated twice each time.
  struct Lists {
    std::vector<double> inputs;
    std::vector<float> outputs;
  };
  // The recursion at the end passes lists.outputs on as a span, so the nested call must not write
  // to the same vectors. The level counter gives it the next slot; past the last slot the local
  // own serves instead.
  thread_local std::array<Lists, kMaxShadingNesting + 2> levels;
  thread_local std::size_t level = 0;
  Lists own;
  Lists& lists = level < levels.size() ? levels[level] : own;
  ++level;
  // Lowers the level on the early returns and on exceptions too; a missed decrement would push
  // later calls on this thread to higher slots for good.
  struct Leave {
    ~Leave() { --level; }
  } leave;
  lists.inputs.assign(components.begin(), components.end());
  if (!eval_shading_function_into(*space.tint, lists.inputs, lists.outputs)) return 0;
  for (float v : lists.outputs) {
    if (!std::isfinite(v)) return 0;
  }
  return shading_color_to_rgb24(*space.alternate, lists.outputs);
}

}  // namespace

std::size_t shading_space_components(const ShadingColorSpace& space) {
  if (std::holds_alternative<ShadingColorSpace::Rgb>(space.value)) return 3;
  if (std::holds_alternative<ShadingColorSpace::Cmyk>(space.value)) return 4;
  if (const auto* special = std::get_if<ShadingColorSpace::Special>(&space.value))
    return special->components;
  return 1;
}

std::optional<ShadingColorSpace> parse_shading_color_space(const pdf::Primitive* object,
                                                           pdf::ObjectResolver& resolver,
                                                           std::uint8_t depth) {
  ShadingParseBudget budget;
  return parse_shading_color_space(object, resolver, depth, budget);
}

std::optional<ShadingColorSpace> parse_shading_color_space(const pdf::Primitive* object,
                                                           pdf::ObjectResolver& resolver,
                                                           std::uint8_t depth,
                                                           ShadingParseBudget& budget) {
  // The depth test ends reference cycles: an Indexed space whose base refers back to its own array
  // gains two levels per round, one for the base and one for the reference, until it passes
  // kMaxShadingNesting and is refused.
  if (object == nullptr || depth > kMaxShadingNesting) return std::nullopt;
  if (const auto* ref = object->get_if<pdf::PlainRef>()) {
    auto resolved = resolver.resolve_object(*ref, pdf::ParseFlags::ANY);
    if (!resolved) return std::nullopt;
    return parse_shading_color_space(&*resolved, resolver, static_cast<std::uint8_t>(depth + 1),
                                     budget);
  }
  if (const auto* name = object->get_if<pdf::Name>()) return device_space_named(name->text());
  const auto* array = object->get_if<pdf::Array>();
  if (array == nullptr || array->empty()) return std::nullopt;
  const auto* family = array->front().get_if<pdf::Name>();
  if (family == nullptr) return std::nullopt;
  const std::string_view kind = family->text();
  if (kind == "Indexed" || kind == "I") return indexed_space(*array, resolver, depth, budget);
  if (kind == "ICCBased") {
    if (array->size() < 2) return std::nullopt;
    return icc_space((*array)[1], resolver);
  }
  if (kind == "Separation") return special_space(*array, false, resolver, depth, budget);
  if (kind == "DeviceN") return special_space(*array, true, resolver, depth, budget);
  return std::nullopt;
}

std::optional<pdf::SharedBytes> read_lookup_bytes(const pdf::Primitive* object,
                                                  pdf::ObjectResolver& resolver) {
  if (object == nullptr) return std::nullopt;
  pdf::Primitive value = *object;
  // One reference is followed here. If it leads to another reference, neither test below matches
  // and the result is none.
  if (const auto* ref = object->get_if<pdf::PlainRef>()) {
    auto resolved = resolver.resolve_object(*ref, pdf::ParseFlags::ANY);
    if (!resolved) return std::nullopt;
    value = std::move(*resolved);
  }
  if (const auto* text = value.get_if<pdf::PdfString>()) {
    const auto bytes = text->bytes();
    return std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
  }
  if (value.get_if<pdf::PdfStream>() != nullptr) return shading_stream_data(value, resolver);
  return std::nullopt;
}

std::uint8_t unit_to_byte(float v) {
  // Tested before the clamp, which would let NaN through to an integer conversion that is
  // undefined for it.
  if (std::isnan(v)) return 0;
  // std::round of the product without the call: the product lies in
  // [0, 255], where adding a half in double precision is exact, so the
  // truncation rounds halves up as std::round does.
  const float scaled = std::clamp(v, 0.0f, 1.0f) * 255.0f;
  return static_cast<std::uint8_t>(static_cast<int>(static_cast<double>(scaled) + 0.5));
}

std::uint8_t exact_unit_to_byte(double v) {
  // The bounds are applied after rounding and before the cast, which is undefined outside the
  // byte's range: 1.2 rounds to 306 and gives 255, -1 rounds to -255 and gives 0.
  const double scaled = std::round(v * 255.0);
  // NaN falls to 0 with the lower bound.
  return static_cast<std::uint8_t>(scaled >= 255 ? 255 : scaled > 0 ? scaled : 0);
}

// Adds up the tree the way a conversion walks it. An Indexed space over Rgb costs 4 + 4 = 8; a
// Special space of 2 components over Cmyk costs 4 + 2 + 4 plus its tint.
std::uint64_t shading_space_cost(const ShadingColorSpace& space) {
  constexpr std::uint64_t kBytes = 4;  // a component list to bytes
  const auto add = [](std::uint64_t a, std::uint64_t b) {
    std::uint64_t sum = 0;
    return __builtin_add_overflow(a, b, &sum) ? std::numeric_limits<std::uint64_t>::max() : sum;
  };
  if (const auto* indexed = std::get_if<ShadingColorSpace::Indexed>(&space.value))
    return add(kBytes, indexed->base ? shading_space_cost(*indexed->base) : 0);
  if (const auto* special = std::get_if<ShadingColorSpace::Special>(&space.value)) {
    const std::uint64_t tint = special->tint ? shading_function_cost(*special->tint) : 0;
    const std::uint64_t alternate = special->alternate ? shading_space_cost(*special->alternate) : 0;
    return add(add(kBytes, special->components), add(tint, alternate));
  }
  return kBytes;
}

std::uint32_t shading_color_to_rgb24(const ShadingColorSpace& space,
                                     std::span<const float> components) {
  const auto c = [&](std::size_t i) { return component_at(components, i); };
  if (std::holds_alternative<ShadingColorSpace::Gray>(space.value)) {
    const std::uint8_t g = unit_to_byte(c(0));
    return pack_rgb24(g, g, g);
  }
  if (std::holds_alternative<ShadingColorSpace::Rgb>(space.value))
    return pack_rgb24(unit_to_byte(c(0)), unit_to_byte(c(1)), unit_to_byte(c(2)));
  if (std::holds_alternative<ShadingColorSpace::Cmyk>(space.value)) {
    // Black scales the other three inks before rounding: (1, 0, 0, 0.5) gives k = 0.5 and the
    // bytes 0, 128, 128. The components are not clamped one by one; unit_to_byte clamps the
    // products.
    const float k = 1.0f - c(3);
    return pack_rgb24(unit_to_byte((1.0f - c(0)) * k), unit_to_byte((1.0f - c(1)) * k),
                      unit_to_byte((1.0f - c(2)) * k));
  }
  if (const auto* indexed = std::get_if<ShadingColorSpace::Indexed>(&space.value))
    return indexed_rgb24(*indexed, components);
  // std::get throws unless Special is the one alternative left, so a new kind of space needs a
  // branch above, and one in shading_space_components and shading_space_cost, whose fallbacks
  // would otherwise take it.
  return special_rgb24(std::get<ShadingColorSpace::Special>(space.value), components);
}

}  // namespace ofd::pdf2ofd
