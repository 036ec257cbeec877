/*
 * Reads an action dictionary into an Action, and an OpenAction value into either an action or a
 * destination. The RecordSpec table ties each key to a member and its reader, and read_action runs
 * it through read_record; the by-reference and either-or readers both go through read_action.
 * heap_size_action reports the text bytes an Action keeps, which CachedType passes on.
 */
#include "pdf/object/action.h"

#include <array>
#include <string_view>

#include "pdf/object/read_handle.h"
#include "pdf/object/name_enum.h"
#include "pdf/object/read_option.h"
#include "pdf/object/small_values.h"

namespace ofd::pdf {

namespace {

// The position of a name is its enumerator's value, so the order must follow ActionType: "URI"
// sits at 3 and ActionType::URI is 3. "Other" matches only that literal name and is no catch-all.
constexpr std::array<std::string_view, 9> kActionTypeNames{
    "GoTo", "Launch", "Thread", "URI", "Sound", "Movie", "Named", "JavaScript", "Other"};

PdfResult<ActionType> read_action_type_field(Primitive value, ObjectResolver&) {
  return read_action_type(std::move(value));
}

}  // namespace

template <>
struct RecordSpec<Action> {
  static constexpr std::string_view name = "Action";
  static constexpr std::array<TypeCheck, 1> checks{{{"Type", "Action", false}}};
  static const auto& fields() {
    static const auto f = std::tuple{
        plain_field("S", "s", "ActionType", &Action::s, &read_action_type_field),
        optional_field("D", "d", "Option < MaybeNamedDest >", &Action::d,
                       &read_option<MaybeNamedDest, &read_maybe_named_dest>),
        optional_field("URI", "uri", "Option < PdfString >", &Action::uri, read_option_pdf_string),
        optional_field("JS", "js", "Option < StringOrStream >", &Action::js,
                       &read_option<StringOrStream, &read_string_or_stream>)};
    return f;
  }
};

PdfResult<ActionType> read_action_type(Primitive value) {
  return read_enum_by_name<ActionType>(value, kActionTypeNames, "ActionType");
}

PdfResult<Action> read_action(Primitive value, ObjectResolver& resolver) {
  return read_record<Action>(std::move(value), resolver);
}

PdfResult<MaybeRef<Action>> read_maybe_ref_action(Primitive value, ObjectResolver& resolver) {
  return read_maybe_ref<Action, &read_action>(std::move(value), resolver);
}

PdfResult<EitherActionDest> read_either_action_dest(Primitive value, ObjectResolver& resolver) {
  // The copy is needed because this attempt consumes its argument and read_dest still needs the
  // value. The action's error stays in `action` until the destination fails too.
  auto action = read_action(Primitive(value), resolver);
  if (action) return EitherActionDest{std::move(*action)};
  auto dest = read_dest(std::move(value), resolver);
  if (dest) return EitherActionDest{std::move(*dest)};
  return pdf_fail(PdfReadError::Either{"pdf::object::types::Action", ErrorBox(std::move(action.error())),
                                       "pdf::object::types::dest::Dest",
                                       ErrorBox(std::move(dest.error()))});
}

// Only string forms are counted: a /JS held as a stream, or a destination that is not a PdfString,
// adds nothing.
std::size_t heap_size_action(const Action& a) {
  std::size_t size = 0;
  if (a.uri) size += heap_size_pdf_string(*a.uri);
  if (a.js) {
    if (const auto* s = std::get_if<PdfString>(&a.js->value)) size += heap_size_pdf_string(*s);
  }
  if (a.d) {
    if (const auto* s = std::get_if<PdfString>(&a.d->value)) size += heap_size_pdf_string(*s);
  }
  return size;
}

}  // namespace ofd::pdf
