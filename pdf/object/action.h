// Action: what a link, an outline entry or an open or close event does. Only
// the type, a destination, a URI and a JavaScript text are kept; actions
// are recorded, never run.
//
// /S is required and must be one of the nine types below, matched exactly:
// every other action type (GoToR, GoToE, SubmitForm, ...) fails the action
// with UnknownVariant "ActionType". /D, /URI and /JS follow the Option
// rule. Other keys are dropped.
#pragma once

#include <cstdint>
#include <optional>
#include <variant>

#include "pdf/core/error.h"
#include "pdf/core/primitive.h"
#include "pdf/object/destination.h"
#include "pdf/object/record.h"
#include "pdf/object/resolver.h"
#include "pdf/object/typed_stream.h"

namespace ofd::pdf {

enum class ActionType : std::uint8_t {
  GoTo = 0,
  Launch = 1,
  Thread = 2,
  URI = 3,
  Sound = 4,
  Movie = 5,
  Named = 6,
  JavaScript = 7,
  Other = 8,
};

struct Action {
  ActionType s = ActionType::GoTo;
  std::optional<MaybeNamedDest> d;
  std::optional<PdfString> uri;
  std::optional<StringOrStream> js;
};

PdfResult<ActionType> read_action_type(Primitive value);
PdfResult<Action> read_action(Primitive value, ObjectResolver& resolver);
PdfResult<MaybeRef<Action>> read_maybe_ref_action(Primitive value, ObjectResolver& resolver);

inline constexpr ValueReader<std::optional<Action>> read_option_action =
    &read_option<Action, &read_action>;

// The catalog's OpenAction: an Action when it reads as one (tried first),
// else a Dest; both failing is Either with both errors.
using EitherActionDest = std::variant<Action, Dest>;
PdfResult<EitherActionDest> read_either_action_dest(Primitive value, ObjectResolver& resolver);

std::size_t heap_size_action(const Action& a);

template <>
struct CachedType<Action> {
  static constexpr std::string_view type_name = "pdf::object::types::Action";
  static PdfResult<Action> read(Primitive value, ObjectResolver& resolver) {
    return read_action(std::move(value), resolver);
  }
  static std::size_t heap_size(const Action& a) { return heap_size_action(a); }
};

}  // namespace ofd::pdf
