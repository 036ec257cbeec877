/*
 * Decides whether optional content is shown, from the groups that the document's default
 * configuration switches off. build_off_groups has to run first for a page: it fills two sets in
 * the context, one of object numbers and one of names, which the later questions only read.
 * group_is_off is the test for a single group inside a membership dictionary, and ocmd_visible
 * combines its answers by expression or by policy. oc_visible picks the rule by the dictionary's
 * type, and marked_content_hidden puts the lookup of named properties in front of it.
 */
#include "convert/pdf2ofd/page/interpret/optional_content.h"

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "convert/pdf2ofd/limits.h"
#include "convert/pdf2ofd/page/state/named_resources.h"

namespace ofd::pdf2ofd {
namespace {

// The page object and its ancestors searched for the catalog when the
// driver's reference gives none.
constexpr std::size_t kCatalogSearchDictionaries = 40;

// The value, a reference resolved once (failure: none).
std::optional<pdf::Primitive> resolved(pdf::ObjectResolver& resolver, const pdf::Primitive& value) {
  const auto* ref = value.get_if<pdf::PlainRef>();
  if (ref == nullptr) return value;
  auto object = resolver.resolve_object(*ref, pdf::ParseFlags::ANY);
  if (!object) return std::nullopt;
  return std::move(*object);
}

bool has_type(const pdf::Dictionary& dict, std::string_view type) {
  // The entry is not resolved, so a /Type given by reference matches no type.
  const pdf::Primitive* value = pdf::dictionary_get(dict, "Type");
  const auto* name = value ? value->get_if<pdf::Name>() : nullptr;
  return name != nullptr && name->text() == type;
}

std::optional<std::string> name_text(const pdf::Dictionary& dict) {
  const pdf::Primitive* value = pdf::dictionary_get(dict, "Name");
  const auto* text = value ? value->get_if<pdf::PdfString>() : nullptr;
  if (text == nullptr) return std::nullopt;
  return pdf::pdf_string_to_text(*text);
}

std::optional<pdf::Dictionary> find_catalog(PageContext& ctx, pdf::PlainRef page) {
  if (ctx.root_ref) {
    // The dictionary behind root_ref is accepted without a look at its /Type; only the walk below
    // insists on /Catalog.
    if (auto catalog = resolved_dictionary(ctx.resolver, *ctx.root_ref)) return catalog;
  }
  pdf::Primitive node = page;
  // The page itself is the first of the dictionaries counted. The bound also ends a /Parent chain
  // that loops back on itself, which would otherwise never stop.
  for (std::size_t i = 0; i < kCatalogSearchDictionaries; ++i) {
    std::optional<pdf::Dictionary> dict = resolved_dictionary(ctx.resolver, node);
    if (!dict) return std::nullopt;
    if (has_type(*dict, "Catalog")) return dict;
    const pdf::Primitive* parent = pdf::dictionary_get(*dict, "Parent");
    if (parent == nullptr || parent->get_if<pdf::PlainRef>() == nullptr) return std::nullopt;
    node = *parent;
  }
  return std::nullopt;
}

// The elements of an array, a reference to one resolved.
std::optional<pdf::Array> array_of(pdf::ObjectResolver& resolver, const pdf::Primitive* value) {
  // Null is accepted so that callers can pass the result of dictionary_get directly.
  if (value == nullptr) return std::nullopt;
  std::optional<pdf::Primitive> v = resolved(resolver, *value);
  if (!v) return std::nullopt;
  if (auto* array = v->get_if<pdf::Array>()) return std::move(*array);
  return std::nullopt;
}

std::optional<std::string> group_name(pdf::ObjectResolver& resolver, const pdf::Primitive& element) {
  std::optional<pdf::Primitive> v = resolved(resolver, element);
  const auto* dict = v ? v->get_if<pdf::Dictionary>() : nullptr;
  if (dict == nullptr) return std::nullopt;
  return name_text(*dict);
}

bool group_is_off(PageContext& ctx, const pdf::Primitive& element) {
  const auto* ref = element.get_if<pdf::PlainRef>();
  if (ref == nullptr) return false;  // a direct dictionary or another value counts as ON
  // The number is tested first, which settles a listed group without resolving it.
  if (ctx.off_groups.contains(ref->id)) return true;
  const std::optional<std::string> name = group_name(ctx.resolver, element);
  // The name catches a second object for the same group: if /OFF lists object 7 named Notes and
  // that name is in the set, object 9 named Notes is off as well.
  return name && ctx.off_group_names.contains(*name);
}

// A visibility expression's value: an array [/And e ...], [/Or e ...] or
// [/Not e] of expressions, or a group (ON unless the default configuration
// switches it off). None for anything else, an operator without operands,
// /Not with other than one, or nesting past kMaxVisibilityDepth: the
// expression is then not used.
std::optional<bool> visibility_expression(PageContext& ctx, const pdf::Primitive& value, std::size_t depth) {
  // The limit also ends an expression whose arrays refer back to themselves. The empty result
  // travels up through every level, and ocmd_visible then falls back to /OCGs.
  if (depth > kMaxVisibilityDepth) return std::nullopt;
  std::optional<pdf::Primitive> v = resolved(ctx.resolver, value);
  if (!v) return std::nullopt;
  if (const auto* group = v->get_if<pdf::Dictionary>()) {
    if (!has_type(*group, "OCG")) return std::nullopt;
    // Passes the unresolved value on purpose: group_is_off needs the reference, and would count
    // the resolved dictionary as ON.
    return !group_is_off(ctx, value);
  }
  const auto* array = v->get_if<pdf::Array>();
  if (array == nullptr || array->size() < 2) return std::nullopt;
  const auto* op = (*array)[0].get_if<pdf::Name>();
  if (op == nullptr) return std::nullopt;
  const std::string_view name = op->text();
  if (name == "Not") {
    if (array->size() != 2) return std::nullopt;
    const std::optional<bool> operand = visibility_expression(ctx, (*array)[1], depth + 1);
    if (!operand) return std::nullopt;
    return !*operand;
  }
  if (name != "And" && name != "Or") return std::nullopt;
  const bool all = name == "And";
  // Starts from the value that does not affect the outcome, true for And and false for Or. With A
  // on and B off, [/And A [/Not B]] runs true, true, true.
  bool result = all;
  for (std::size_t i = 1; i < array->size(); ++i) {
    const std::optional<bool> operand = visibility_expression(ctx, (*array)[i], depth + 1);
    // One unusable operand voids the whole expression, even where the others would settle it, so
    // the loop does not stop early: [/Or A 5] gives none although A is on.
    if (!operand) return std::nullopt;
    result = all ? result && *operand : result || *operand;
  }
  return result;
}

bool ocmd_visible(PageContext& ctx, const pdf::Dictionary& ocmd) {
  // A visibility expression, where there is a usable one, decides instead
  // of /OCGs and /P (ISO 32000-1 8.11.2.2).
  if (const pdf::Primitive* ve = pdf::dictionary_get(ocmd, "VE")) {
    if (const std::optional<bool> visible = visibility_expression(ctx, *ve, 0)) return *visible;
  }
  std::string_view policy = ocmd_default_policy();
  if (const pdf::Primitive* p = pdf::dictionary_get(ocmd, "P")) {
    // A /P that is no name leaves the default policy in place.
    if (const auto* name = p->get_if<pdf::Name>()) policy = name->text();
  }
  std::vector<pdf::Primitive> groups;
  const pdf::Primitive* ocgs = pdf::dictionary_get(ocmd, "OCGs");
  if (ocgs == nullptr) return true;
  if (const auto* array = ocgs->get_if<pdf::Array>()) {
    groups = *array;
  } else if (ocgs->get_if<pdf::PlainRef>() != nullptr) {
    groups.push_back(*ocgs);
  } else {
    return true;
  }
  std::size_t off = 0;
  // With three groups of which one is off, off is 1 and on is 2: AnyOn and AnyOff show the
  // content, AllOn and AllOff hide it.
  for (const pdf::Primitive& group : groups) off += group_is_off(ctx, group) ? 1 : 0;
  const std::size_t on = groups.size() - off;
  // The test for an empty list is needed because off == 0 also holds when there are no groups.
  if (policy == "AllOn") return !groups.empty() && off == 0;
  if (policy == "AnyOff") return off > 0;
  if (policy == "AllOff") return on == 0;
  return on > 0;  // AnyOn, and any name it does not know
}

}  // namespace

std::string_view ocmd_default_policy() { return "AnyOn"; }

void build_off_groups(PageContext& ctx, pdf::PlainRef page) {
  const std::optional<pdf::Dictionary> catalog = find_catalog(ctx, page);
  // This and the later early returns leave whatever the sets already hold, so a broken
  // configuration adds nothing and hides nothing more.
  if (!catalog) return;
  const pdf::Primitive* properties = pdf::dictionary_get(*catalog, "OCProperties");
  const std::optional<pdf::Dictionary> oc =
      properties ? resolved_dictionary(ctx.resolver, *properties) : std::nullopt;
  if (!oc) return;
  const pdf::Primitive* d = pdf::dictionary_get(*oc, "D");
  const std::optional<pdf::Dictionary> config = d ? resolved_dictionary(ctx.resolver, *d) : std::nullopt;
  if (!config) return;
  const pdf::Primitive* off_entry = pdf::dictionary_get(*config, "OFF");
  if (off_entry == nullptr) off_entry = pdf::dictionary_get(*config, "Off");
  const std::optional<pdf::Array> off = array_of(ctx.resolver, off_entry);
  if (!off) return;
  for (const pdf::Primitive& element : *off) {
    // Numbers are recorded before /ON is looked at, so a missing /ON costs only the matching by
    // name.
    if (const auto* ref = element.get_if<pdf::PlainRef>()) ctx.off_groups.insert(ref->id);
  }
  const std::optional<pdf::Array> on = array_of(ctx.resolver, pdf::dictionary_get(*config, "ON"));
  if (!on) return;
  // The names under /ON are collected first because they veto names below. If /OFF lists 5 (Draft)
  // and 6 (Notes) and /ON lists 8 (Draft), only Notes is stored; object 5 stays hidden by its
  // number, and 8 stays visible.
  std::set<std::string> on_names;
  for (const pdf::Primitive& element : *on) {
    if (auto name = group_name(ctx.resolver, element)) on_names.insert(std::move(*name));
  }
  for (const pdf::Primitive& element : *off) {
    if (auto name = group_name(ctx.resolver, element); name && !on_names.contains(*name))
      ctx.off_group_names.insert(std::move(*name));
  }
}

bool ocg_name_is_off(const PageContext& ctx, const pdf::PdfString& name) {
  // The set was filled through the same text conversion, so names are compared as text and not as
  // raw string bytes.
  return ctx.off_group_names.contains(pdf::pdf_string_to_text(name));
}

bool oc_visible(PageContext& ctx, const pdf::Primitive& value) {
  // Tested before resolving, so a listed group stays hidden even when its object cannot be read.
  if (const auto* ref = value.get_if<pdf::PlainRef>(); ref && ctx.off_groups.contains(ref->id))
    return false;
  const std::optional<pdf::Dictionary> dict = resolved_dictionary(ctx.resolver, value);
  if (!dict) return true;
  if (has_type(*dict, "OCG")) {
    const pdf::Primitive* name = pdf::dictionary_get(*dict, "Name");
    const auto* text = name ? name->get_if<pdf::PdfString>() : nullptr;
    return text == nullptr || !ocg_name_is_off(ctx, *text);
  }
  if (has_type(*dict, "OCMD")) return ocmd_visible(ctx, *dict);
  return true;
}

bool marked_content_hidden(PageContext& ctx, const pdf::op::BeginMarkedContent& op,
                           const pdf::Resources* resources) {
  // Comes before the tag test, so a sequence with any tag inside hidden content is flagged hidden
  // too.
  if (content_hidden(ctx)) return true;
  if (op.tag.text() != "OC" || !op.properties) return false;
  if (const auto* name = op.properties->get_if<pdf::Name>()) {
    if (resources == nullptr) return false;
    const auto it = resources->properties.find(name->text());
    if (it == resources->properties.end()) return false;
    // The reference has to be tested here, because the call below passes only the dictionary and
    // oc_visible can no longer see its object number.
    if (const pdf::PlainRef* ref = it->second.ref(); ref && ctx.off_groups.contains(ref->id))
      return true;
    return !oc_visible(ctx, pdf::Primitive(*it->second));
  }
  return !oc_visible(ctx, *op.properties);
}

}  // namespace ofd::pdf2ofd
