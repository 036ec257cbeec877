/*
 * Turns a PDF stream into an image, form or PostScript XObject according to its /Subtype, and
 * estimates the memory the result takes in the object cache. read_xobject fetches the raw stream,
 * peeks at its dictionary and passes the stream on whole to the reader of that kind. Forms and
 * PostScript fragments then go through read_stream, which takes the stream keys out of the
 * dictionary before read_record fills the info record from the tables below.
 */
#include "pdf/object/xobject.h"

#include "pdf/object/read_option.h"
#include "pdf/object/read_scalar.h"
#include "pdf/object/small_values.h"

namespace ofd::pdf {

template <>
struct RecordSpec<FormDict> {
  using F = FormDict;
  static constexpr std::string_view name = "FormDict";
  static constexpr std::array<TypeCheck, 2> checks{
      {{"Type", "XObject", false}, {"Subtype", "Form", true}}};
  // The table is built on the first call and then shared by reference. FormType falls back to 1,
  // and BBox is the one entry read straight into a member that cannot be none.
  static const auto& fields() {
    static const auto f = std::tuple{
        defaulted_field("FormType", "form_type", &F::form_type, &read_i32, 1),
        optional_field("Name", "name", "Option < Name >", &F::name, read_option_name),
        optional_field("LastModified", "last_modified", "Option < PdfString >", &F::last_modified,
                       read_option_pdf_string),
        plain_field("BBox", "bbox", "Rectangle", &F::bbox, &read_rectangle),
        optional_field("Matrix", "matrix", "Option < Matrix >", &F::matrix, read_option_matrix),
        optional_field("Resources", "resources", "Option < MaybeRef < Resources > >",
                       &F::resources, read_option_maybe_ref_resources),
        optional_field("Group", "group", "Option < Dictionary >", &F::group,
                       read_option_dictionary),
        optional_field("Ref", "reference", "Option < Dictionary >", &F::reference,
                       read_option_dictionary),
        optional_field("Metadata", "metadata", "Option < Ref < Stream < () > > >", &F::metadata,
                       &read_option_ref<PlainStream>),
        optional_field("PieceInfo", "piece_info", "Option < Dictionary >", &F::piece_info,
                       read_option_dictionary),
        optional_field("StructParent", "struct_parent", "Option < i32 >", &F::struct_parent,
                       read_option_i32),
        optional_field("StructParents", "struct_parents", "Option < i32 >", &F::struct_parents,
                       read_option_i32),
        optional_field("OPI", "opi", "Option < Dictionary >", &F::opi, read_option_dictionary),
        rest_field("other", &F::other)};
    return f;
  }
};

// No field is named, so every entry that read_stream leaves, /Type and /Subtype among them, ends
// up in `other`.
template <>
struct RecordSpec<PostScriptDict> {
  static constexpr std::string_view name = "PostScriptDict";
  static constexpr std::array<TypeCheck, 2> checks{
      {{"Type", "XObject", true}, {"Subtype", "PS", true}}};
  static const auto& fields() {
    static const auto f = std::tuple{rest_field("other", &PostScriptDict::other)};
    return f;
  }
};

PdfResult<FormDict> read_form_dict(Primitive value, ObjectResolver& resolver) {
  return read_record<FormDict>(std::move(value), resolver);
}

PdfResult<PostScriptDict> read_post_script_dict(Primitive value, ObjectResolver& resolver) {
  return read_record<PostScriptDict>(std::move(value), resolver);
}

PdfResult<FormXObject> read_form_xobject(Primitive value, ObjectResolver& resolver) {
  auto stream = read_stream<FormDict, &read_form_dict>(std::move(value), resolver);
  // Form errors gain a Try layer here; read_xobject passes them on as they are, so the layer is
  // added once on either path.
  if (!stream) return pdf_fail(pdf_try(std::move(stream.error())));
  return FormXObject{std::move(*stream)};
}

PdfResult<XObject> read_xobject(Primitive value, ObjectResolver& resolver) {
  auto raw = read_pdf_stream(std::move(value), resolver);
  if (!raw) return pdf_fail(std::move(raw.error()));
  // `subtype` and `name` point into raw->info, so each branch below must return once it has moved
  // `raw` away.
  const Primitive* subtype = dictionary_get(raw->info, "Subtype");
  if (subtype == nullptr) return pdf_fail(PdfReadError::MissingEntry{"XObject", "Subtype"});
  // A reference is not followed: /Subtype 5 0 R fails here even if object 5 is the name Form.
  const auto* name = subtype->get_if<Name>();
  if (name == nullptr) return pdf_fail(unexpected_primitive("Name", *subtype));
  if (name->text() == "Image") {
    auto image = read_image_xobject(Primitive(std::move(*raw)), resolver);
    if (!image) return pdf_fail(std::move(image.error()));
    return XObject{std::move(*image)};
  }
  if (name->text() == "Form") {
    // The dictionary was only looked at, so the form reader still finds all its entries, the
    // stream keys included.
    auto form = read_form_xobject(Primitive(std::move(*raw)), resolver);
    if (!form) return pdf_fail(std::move(form.error()));
    return XObject{std::move(*form)};
  }
  if (name->text() == "PS") {
    auto ps = read_stream<PostScriptDict, &read_post_script_dict>(Primitive(std::move(*raw)),
                                                                 resolver);
    if (!ps) return pdf_fail(std::move(ps.error()));
    return XObject{std::move(*ps)};
  }
  // Case counts: /Subtype /form ends here with "form" as the variant.
  return pdf_fail(PdfReadError::UnknownVariant{"XObject", std::string(name->text())});
}

std::size_t heap_size_xobject(const XObject& x) {
  return std::visit(
      [](const auto& v) -> std::size_t {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, FormXObject>) {
          return CachedType<FormXObject>::heap_size(v);
        } else if constexpr (std::is_same_v<V, XObject::Image>) {
          return CachedType<ImageXObject>::heap_size(v);
        } else {
          // The PostScript case, and where a new alternative would land. One reserved filter slot
          // without JBIG2 globals or external file gives 208 + 40 = 248, plus the dictionary.
          return heap_size_stream_plain(v) + heap_size_dictionary(v.info.other);
        }
      },
      x.value);
}

}  // namespace ofd::pdf
