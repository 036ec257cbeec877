/*
 * Turns a raw /Resources dictionary into the maps the interpreter looks names up in. A page's
 * dictionary is found by climbing its Parent chain; each add function then reads one subdictionary
 * and lays its entries over the map it is given, without clearing it first. ExtGState and Shading
 * values are resolved on the way in, ColorSpace values are not. What cannot be read is left out
 * without a warning.
 */
#include "convert/pdf2ofd/page/state/named_resources.h"

#include <memory>
#include <string>
#include <string_view>

#include "convert/pdf2ofd/page/shading/shading_parse.h"
#include "pdf/limits.h"

namespace ofd::pdf2ofd {
namespace {

// "/GS1" and "GS1" both give "GS1", so two such entries meet under one key and the later one wins.
std::string resource_key(std::string_view name) {
  while (!name.empty() && name.front() == '/') name.remove_prefix(1);
  return std::string(name);
}

// The subdictionary `key` of a resources dictionary, a reference resolved.
std::optional<pdf::Dictionary> resource_subdictionary(const pdf::Dictionary& resources,
                                                      std::string_view key,
                                                      pdf::ObjectResolver& resolver) {
  const pdf::Primitive* value = pdf::dictionary_get(resources, key);
  if (value == nullptr) return std::nullopt;
  return resolved_dictionary(resolver, *value);
}

}  // namespace

std::optional<pdf::Dictionary> resolved_dictionary(pdf::ObjectResolver& resolver,
                                                   const pdf::Primitive& value) {
  if (const auto* dict = value.get_if<pdf::Dictionary>()) return *dict;
  const auto* ref = value.get_if<pdf::PlainRef>();
  if (ref == nullptr) return std::nullopt;
  // Any kind of object is accepted from the resolver and the kind is tested afterwards, so a
  // reference to, say, an array gives none just as a failed resolution does.
  auto resolved = resolver.resolve_object(*ref, pdf::ParseFlags::ANY);
  if (!resolved) return std::nullopt;
  if (auto* dict = resolved->get_if<pdf::Dictionary>()) return std::move(*dict);
  // A stream's dictionary is no dictionary here: resources are plain ones.
  return std::nullopt;
}

std::optional<pdf::Dictionary> page_resources_dictionary(pdf::ObjectResolver& resolver,
                                                         pdf::PlainRef page) {
  pdf::Primitive node = page;
  // The page and its ancestors, as many as the page tree may be deep; a
  // Parent chain that loops ends there too.
  for (std::size_t level = 0; level <= pdf::kMaxPageTreeDepth; ++level) {
    std::optional<pdf::Dictionary> dict = resolved_dictionary(resolver, node);
    if (!dict) return std::nullopt;
    // The nearest Resources entry ends the climb even when it does not resolve to a dictionary; an
    // ancestor's is not tried in its place.
    if (const pdf::Primitive* resources = pdf::dictionary_get(*dict, "Resources"))
      return resolved_dictionary(resolver, *resources);
    const pdf::Primitive* parent = pdf::dictionary_get(*dict, "Parent");
    // Only a Parent given by reference is followed; a direct dictionary there ends the search with
    // none.
    if (parent == nullptr || parent->get_if<pdf::PlainRef>() == nullptr) return std::nullopt;
    // `parent` points into `dict`, which dies with this round of the loop, so the reference is
    // copied out before the next one.
    node = *parent;
  }
  return std::nullopt;
}

NamedResourceMaps read_named_resource_maps(const pdf::Dictionary& resources,
                                           pdf::ObjectResolver& resolver) {
  NamedResourceMaps maps;
  add_ext_gstate_entries(resources, resolver, maps.ext_gstates);
  add_color_space_entries(resources, resolver, maps.color_spaces);
  add_shading_entries(resources, resolver, maps.shadings);
  return maps;
}

void add_ext_gstate_entries(const pdf::Dictionary& resources, pdf::ObjectResolver& resolver,
                            ExtGStateMap& map) {
  const std::optional<pdf::Dictionary> sub = resource_subdictionary(resources, "ExtGState", resolver);
  if (!sub) return;
  for (const pdf::DictEntry& entry : *sub) {
    // The map is touched only on success: an entry that fails to resolve leaves whatever the map
    // already holds under that key.
    if (std::optional<pdf::Dictionary> dict = resolved_dictionary(resolver, entry.value))
      map.insert_or_assign(resource_key(entry.key.text()), std::move(*dict));
  }
}

void add_color_space_entries(const pdf::Dictionary& resources, pdf::ObjectResolver& resolver,
                             ColorSpaceMap& map) {
  const std::optional<pdf::Dictionary> sub = resource_subdictionary(resources, "ColorSpace", resolver);
  if (!sub) return;
  for (const pdf::DictEntry& entry : *sub) map.insert_or_assign(resource_key(entry.key.text()), entry.value);
}

std::vector<std::pair<std::string, pdf::Primitive>> shading_entries(const pdf::Dictionary& resources,
                                                                    pdf::ObjectResolver& resolver) {
  std::vector<std::pair<std::string, pdf::Primitive>> out;
  const pdf::Primitive* value = pdf::dictionary_get(resources, "Shading");
  if (value == nullptr) return out;
  std::optional<pdf::Primitive> sub = *value;
  if (const auto* ref = value->get_if<pdf::PlainRef>()) {
    auto resolved = resolver.resolve_object(*ref, pdf::ParseFlags::ANY);
    if (!resolved) return out;
    sub = std::move(*resolved);
  }
  // Resolves one entry before filing it. The key is made by the caller, from the name or the array
  // position, so a dropped entry does not affect the keys of the others.
  const auto add = [&](std::string key, const pdf::Primitive& entry) {
    if (const auto* ref = entry.get_if<pdf::PlainRef>()) {
      auto resolved = resolver.resolve_object(*ref, pdf::ParseFlags::ANY);
      if (resolved) out.emplace_back(std::move(key), std::move(*resolved));
    } else {
      out.emplace_back(std::move(key), entry);
    }
  };
  if (const auto* dict = sub->get_if<pdf::Dictionary>()) {
    for (const pdf::DictEntry& entry : *dict) add(resource_key(entry.key.text()), entry.value);
  } else if (const auto* array = sub->get_if<pdf::Array>()) {
    // Keys are positions in the array as written: if the second of three elements does not
    // resolve, the result holds "0" and "2", not "0" and "1".
    for (std::size_t i = 0; i < array->size(); ++i) add(std::to_string(i), (*array)[i]);
  }
  return out;
}

void add_shading_entries(const pdf::Dictionary& resources, pdf::ObjectResolver& resolver,
                         ShadingMap& map) {
  // The entries are a temporary list owned by this loop, which is why keys can be moved out of it.
  // As with ExtGState, a shading that does not parse leaves an earlier one of the same key in
  // place.
  for (auto& [key, value] : shading_entries(resources, resolver)) {
    if (std::optional<ParsedShading> shading = parse_shading(value, resolver))
      map.insert_or_assign(std::move(key), std::make_shared<const ParsedShading>(std::move(*shading)));
  }
}

}  // namespace ofd::pdf2ofd
