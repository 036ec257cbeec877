// XObjects: the streams content draws by name with Do. An image, a form (a
// content stream with its own resources) or a PostScript fragment, chosen
// by the stream's /Subtype (not resolved, matched exactly).
//
// An image is read into the image dictionary record, which the image data
// readers take.
#pragma once

#include <cstdint>
#include <optional>
#include <variant>

#include "pdf/core/error.h"
#include "pdf/core/primitive.h"
#include "pdf/core/rectangle.h"
#include "pdf/object/image_dict.h"
#include "pdf/object/read_value.h"
#include "pdf/object/resources.h"
#include "pdf/object/resolver.h"
#include "pdf/object/typed_stream.h"

namespace ofd::pdf {

struct FormDict {
  std::int32_t form_type = 1;
  std::optional<Name> name;
  std::optional<PdfString> last_modified;
  Rectangle bbox{};
  std::optional<Matrix> matrix;  // none when absent, not the identity
  std::optional<MaybeRef<Resources>> resources;
  std::optional<Dictionary> group;
  std::optional<Dictionary> reference;
  std::optional<Ref<PlainStream>> metadata;
  std::optional<Dictionary> piece_info;
  std::optional<std::int32_t> struct_parent;
  std::optional<std::int32_t> struct_parents;
  std::optional<Dictionary> opi;
  Dictionary other;  // /Type, /Subtype and every key no field names
};

struct PostScriptDict {
  Dictionary other;  // the whole dictionary
};

struct FormXObject {
  Stream<FormDict> stream;
};

struct XObject {
  using PostScript = Stream<PostScriptDict>;
  using Image = ImageXObject;
  std::variant<PostScript, Image, FormXObject> value;
};

PdfResult<FormDict> read_form_dict(Primitive value, ObjectResolver& resolver);
PdfResult<PostScriptDict> read_post_script_dict(Primitive value, ObjectResolver& resolver);
PdfResult<FormXObject> read_form_xobject(Primitive value, ObjectResolver& resolver);
PdfResult<XObject> read_xobject(Primitive value, ObjectResolver& resolver);

std::size_t heap_size_xobject(const XObject& x);

template <>
struct CachedType<XObject> {
  static constexpr std::string_view type_name = "pdf::object::types::xobject::XObject";
  static PdfResult<XObject> read(Primitive value, ObjectResolver& resolver) {
    return read_xobject(std::move(value), resolver);
  }
  static std::size_t heap_size(const XObject& x) { return heap_size_xobject(x); }
};

template <>
struct CachedType<FormXObject> {
  static constexpr std::string_view type_name = "pdf::object::types::xobject::FormXObject";
  static PdfResult<FormXObject> read(Primitive value, ObjectResolver& resolver) {
    return read_form_xobject(std::move(value), resolver);
  }
  static std::size_t heap_size(const FormXObject& x) {
    return heap_size_stream_plain(x.stream) + heap_size_dictionary(x.stream.info.other);
  }
};

}  // namespace ofd::pdf
