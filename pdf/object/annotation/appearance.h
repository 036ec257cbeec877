// The look of an annotation: its appearance streams (/AP, ISO 32000-1
// 12.5.5) and a widget's appearance characteristics (/MK, 12.5.6.19).
//
// AppearanceStreams: /N required, /R and /D optional; other keys dropped.
// AppearanceStreamEntry: one form XObject (Single), or a map of named
// appearance states (Dict; a check box's /On and /Off), whose values are
// entries again. A stream is read in place; a reference is fetched as a
// form XObject through the object cache, so every state naming one object
// shares one cached form. Inside a state map a reference must lead to a
// form XObject; only at the top of an /AP key may it lead to a map (the
// shared-handle reader fetches the whole entry there). Any other kind is
// UnexpectedPrimitive "Dict or Stream"; one bad state fails its map.
//
// AppearanceCharacteristic: /R (default 0; a bad value fails the record
// whatever the open options say), colours, captions, /TP and the icon as
// an unread reference; other keys (/IF, /RI, /IX) dropped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <variant>

#include "pdf/core/error.h"
#include "pdf/core/primitive.h"
#include "pdf/object/read_name_map.h"
#include "pdf/object/read_value.h"
#include "pdf/object/record.h"
#include "pdf/object/resolver.h"
#include "pdf/object/xobject.h"

namespace ofd::pdf {

struct AppearanceStreamEntry {
  using Single = MaybeRef<FormXObject>;
  using Dict = NameMap<AppearanceStreamEntry>;
  std::variant<Dict, Single> value;

  const Single* single() const { return std::get_if<Single>(&value); }
  const Dict* states() const { return std::get_if<Dict>(&value); }
};

struct AppearanceStreams {
  MaybeRef<AppearanceStreamEntry> normal;
  std::optional<MaybeRef<AppearanceStreamEntry>> rollover;
  std::optional<MaybeRef<AppearanceStreamEntry>> down;
};

struct AppearanceCharacteristic {
  std::uint32_t rotation = 0;  // /R
  std::optional<Color> border_color;
  std::optional<Color> background_color;
  std::optional<PdfString> caption;            // /CA
  std::optional<PdfString> rollover_caption;   // /RC
  std::optional<PdfString> alternate_caption;  // /AC
  std::optional<std::int32_t> text_position;   // /TP
  std::optional<Ref<FormXObject>> icon;        // /I, not read
};

PdfResult<AppearanceStreamEntry> read_appearance_stream_entry(Primitive value,
                                                              ObjectResolver& resolver);
PdfResult<AppearanceStreams> read_appearance_streams(Primitive value, ObjectResolver& resolver);
PdfResult<AppearanceCharacteristic> read_appearance_characteristic(Primitive value,
                                                                   ObjectResolver& resolver);

PdfResult<MaybeRef<AppearanceStreamEntry>> read_maybe_ref_appearance_stream_entry(
    Primitive value, ObjectResolver& resolver);
PdfResult<MaybeRef<AppearanceStreams>> read_maybe_ref_appearance_streams(Primitive value,
                                                                         ObjectResolver& resolver);
PdfResult<MaybeRef<AppearanceCharacteristic>> read_maybe_ref_appearance_characteristic(
    Primitive value, ObjectResolver& resolver);

inline constexpr ValueReader<std::optional<MaybeRef<AppearanceStreamEntry>>>
    read_option_maybe_ref_appearance_stream_entry =
        &read_option<MaybeRef<AppearanceStreamEntry>, &read_maybe_ref_appearance_stream_entry>;
inline constexpr ValueReader<std::optional<MaybeRef<AppearanceStreams>>>
    read_option_maybe_ref_appearance_streams =
        &read_option<MaybeRef<AppearanceStreams>, &read_maybe_ref_appearance_streams>;
inline constexpr ValueReader<std::optional<MaybeRef<AppearanceCharacteristic>>>
    read_option_maybe_ref_appearance_characteristic =
        &read_option<MaybeRef<AppearanceCharacteristic>, &read_maybe_ref_appearance_characteristic>;

// A state map counts its table and entries; a single form is shared and
// counts nothing.
std::size_t heap_size_appearance_stream_entry(const AppearanceStreamEntry& e);
std::size_t heap_size_appearance_characteristic(const AppearanceCharacteristic& c);

template <>
struct CachedType<AppearanceStreamEntry> {
  static constexpr std::string_view type_name = "pdf::object::types::AppearanceStreamEntry";
  static PdfResult<AppearanceStreamEntry> read(Primitive value, ObjectResolver& resolver) {
    return read_appearance_stream_entry(std::move(value), resolver);
  }
  static std::size_t heap_size(const AppearanceStreamEntry& e) {
    return heap_size_appearance_stream_entry(e);
  }
};

template <>
struct CachedType<AppearanceStreams> {
  static constexpr std::string_view type_name = "pdf::object::types::AppearanceStreams";
  static PdfResult<AppearanceStreams> read(Primitive value, ObjectResolver& resolver) {
    return read_appearance_streams(std::move(value), resolver);
  }
  static std::size_t heap_size(const AppearanceStreams&) { return 0; }  // shared handles only
};

template <>
struct CachedType<AppearanceCharacteristic> {
  static constexpr std::string_view type_name = "pdf::object::types::AppearanceCharacteristic";
  static PdfResult<AppearanceCharacteristic> read(Primitive value, ObjectResolver& resolver) {
    return read_appearance_characteristic(std::move(value), resolver);
  }
  static std::size_t heap_size(const AppearanceCharacteristic& c) {
    return heap_size_appearance_characteristic(c);
  }
};

}  // namespace ofd::pdf
