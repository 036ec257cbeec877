/*
 * Builds a Page from its dictionary through a field table, with special handling for /Contents,
 * which may take several forms. read_content brings these forms down to one ordered list of
 * streams, so later code need not tell them apart. Annotations are left unread in their lazy
 * holder, and keys without a row of their own are kept in other_entries.
 */
#include "pdf/object/page/page.h"

#include "pdf/object/font/font_descriptor.h"
#include "pdf/object/page/page_tree.h"
#include "pdf/object/read_option.h"
#include "pdf/object/read_scalar.h"
#include "pdf/object/small_values.h"

namespace ofd::pdf {

template <>
struct RecordSpec<AdditionalPageActions> {
  static constexpr std::string_view name = "AdditionalPageActions";
  static constexpr std::array<TypeCheck, 0> checks{};
  static const auto& fields() {
    static const auto f = std::tuple{
        optional_field("O", "open", "Option < Action >", &AdditionalPageActions::open,
                       read_option_action),
        optional_field("C", "close", "Option < Action >", &AdditionalPageActions::close,
                       read_option_action)};
    return f;
  }
};

// The rest field stands last and receives what the other rows leave. Giving a key its own row
// therefore takes it out of other_entries, and code that looks it up there must change too. Annots
// is a plain field because its lazy holder represents absence itself, as a raw Null.
template <>
struct RecordSpec<Page> {
  using P = Page;
  static constexpr std::string_view name = "Page";
  static constexpr std::array<TypeCheck, 1> checks{{{"Type", "Page", false}}};
  static const auto& fields() {
    static const auto f = std::tuple{
        plain_field("Parent", "parent", "PagesRc", &P::parent, &read_pages_rc),
        optional_field("Resources", "resources", "Option < MaybeRef < Resources > >",
                       &P::resources, read_option_maybe_ref_resources),
        optional_field("MediaBox", "media_box", "Option < Rectangle >", &P::media_box,
                       read_option_rectangle),
        optional_field("CropBox", "crop_box", "Option < Rectangle >", &P::crop_box,
                       read_option_rectangle),
        optional_field("TrimBox", "trim_box", "Option < Rectangle >", &P::trim_box,
                       read_option_rectangle),
        optional_field("Contents", "contents", "Option < Content >", &P::contents,
                       &read_option<Content, &read_content>),
        defaulted_field("Rotate", "rotate", &P::rotate, &read_i32, 0),
        optional_field("Metadata", "metadata", "Option < Primitive >", &P::metadata,
                       read_option_primitive),
        optional_field("LGIDict", "lgi", "Option < Primitive >", &P::lgi, read_option_primitive),
        optional_field("VP", "vp", "Option < Primitive >", &P::vp, read_option_primitive),
        plain_field("Annots", "annots", "Lazy < Vec < MaybeRef < Annot > > >", &P::annots,
                    &read_lazy<AnnotList>),
        optional_field("AA", "aa", "Option < AdditionalPageActions >", &P::aa,
                       &read_option<AdditionalPageActions, &read_additional_page_actions>),
        rest_field("other_entries", &P::other_entries)};
    return f;
  }
};

PdfResult<Content> read_content(Primitive value, ObjectResolver& resolver) {
  Content out;
  // A reference may name the array of streams rather than a stream: the
  // array is read as if it stood here (an array inside it is not).
  if (const auto* ref = value.get_if<PlainRef>()) {
    // A failed fetch is not reported here. value then keeps the reference, and the single-stream
    // branch below tries it and returns its own error. If 5 0 R names the array [6 0 R 7 0 R],
    // value becomes that array and two streams result.
    if (auto resolved = resolver.resolve_object(*ref, ParseFlags::ANY); resolved && resolved->get_if<Array>())
      value = std::move(*resolved);
  }
  if (auto* list = value.get_if<Array>()) {
    out.streams.reserve(list->size());
    // Order matters, as the streams are kept in array order. The first element that fails discards
    // the streams read before it.
    for (Primitive& element : *list) {
      auto stream = read_rc_ref_stream_plain(std::move(element), resolver);
      if (!stream) return pdf_fail(pdf_try(std::move(stream.error())));
      out.streams.push_back(std::move(*stream));
    }
    // An empty array ends here as a Content without streams, which differs from a page with no
    // /Contents, where the optional itself is empty.
    return out;
  }
  // Reached with a reference that names something other than an array, or whose fetch failed
  // above.
  if (value.get_if<PlainRef>() != nullptr) {
    auto stream = read_rc_ref_stream_plain(std::move(value), resolver);
    if (!stream) return pdf_fail(std::move(stream.error()));
    out.streams.push_back(std::move(*stream));
    return out;
  }
  // What remains is a direct value that is neither array nor reference, such as a dictionary. It
  // has not been moved from on this path, so the error can still describe it.
  return pdf_fail(unexpected_primitive("list of references or reference", value));
}

PdfResult<AdditionalPageActions> read_additional_page_actions(Primitive value,
                                                              ObjectResolver& resolver) {
  return read_record<AdditionalPageActions>(std::move(value), resolver);
}

// Takes a Dictionary, so the caller must already have resolved the node; it is wrapped again only
// because read_record works on a Primitive.
PdfResult<Page> read_page(Dictionary dict, ObjectResolver& resolver) {
  return read_record<Page>(Primitive(std::move(dict)), resolver);
}

}  // namespace ofd::pdf
