/*
 * Turns one node of the page label number tree, or a single label dictionary, from parsed
 * primitives into typed values. The node reader resolves its value, takes Limits, Kids and Nums
 * out of the dictionary and fills a NumberTree whose body is either label entries or child
 * references. Labels go through read_page_label, which gives read_record the field table declared
 * here. The first error ends the read, so no partly filled node is returned.
 */
#include "pdf/object/page/page_labels.h"

#include "pdf/object/read_list.h"
#include "pdf/object/read_option.h"
#include "pdf/object/read_scalar.h"

namespace ofd::pdf {

namespace {

using E = PdfReadError;

// The default for site is evaluated at the call, so the wrapped error records the caller's
// location, not this helper's. No resolver is at hand: a reference to an integer is an error here.
PdfResult<std::int32_t> integer_here(const Primitive& p,
                                     std::source_location site = std::source_location::current()) {
  if (const auto* i = p.get_if<std::int32_t>()) return *i;
  return pdf_fail(pdf_try(unexpected_primitive("Integer", p), {}, site));
}

PdfResult<std::pair<std::int32_t, std::int32_t>> read_number_limits(Primitive value,
                                                             ObjectResolver& resolver) {
  auto v = resolve_once(std::move(value), resolver);
  if (!v) return pdf_fail(std::move(v.error()));
  const auto* list = v->get_if<Array>();
  if (list == nullptr) return pdf_fail(pdf_try(unexpected_primitive("Array", *v)));
  if (list->size() != 2) return pdf_fail(E::Other{"Error reading NameTree: 'Limits' is not of length 2"});
  auto least = integer_here((*list)[0]);
  if (!least) return pdf_fail(std::move(least.error()));
  auto greatest = integer_here((*list)[1]);
  if (!greatest) return pdf_fail(std::move(greatest.error()));
  return std::pair{*least, *greatest};
}

PdfResult<std::vector<std::pair<std::int32_t, PageLabel>>> read_nums(Primitive value,
                                                                     ObjectResolver& resolver) {
  auto* list = value.get_if<Array>();
  if (list == nullptr) return pdf_fail(unexpected_primitive("Array", value));
  std::vector<std::pair<std::int32_t, PageLabel>> out;
  out.reserve(list->size() / 2);
  // Testing i + 1 keeps both halves of a pair in range: five elements give pairs at 0 and 2, and
  // an empty array gives none.
  for (std::size_t i = 0; i + 1 < list->size(); i += 2) {
    auto key = integer_here((*list)[i]);
    if (!key) return pdf_fail(std::move(key.error()));
    auto label = read_page_label(std::move((*list)[i + 1]), resolver);
    if (!label) return pdf_fail(pdf_try(std::move(label.error())));
    // Keys stay in file order, neither sorted nor checked for duplicates.
    out.emplace_back(*key, std::move(*label));
  }
  return out;
}

}  // namespace

template <>
struct RecordSpec<PageLabel> {
  static constexpr std::string_view name = "PageLabel";
  static constexpr std::array<TypeCheck, 0> checks{};
  // The table is built on the first call and then shared, as a function-local static is
  // initialised once even with several threads.
  static const auto& fields() {
    static const auto f = std::tuple{
        optional_field("S", "style", "Option < Counter >", &PageLabel::style, read_option_counter),
        optional_field("P", "prefix", "Option < PdfString >", &PageLabel::prefix,
                       read_option_pdf_string),
        optional_field("St", "start", "Option < usize >", &PageLabel::start, read_option_usize)};
    return f;
  }
};

PdfResult<PageLabel> read_page_label(Primitive value, ObjectResolver& resolver) {
  return read_record<PageLabel>(std::move(value), resolver);
}

PdfResult<NumberTree<PageLabel>> read_number_tree_page_label(Primitive value,
                                                             ObjectResolver& resolver) {
  auto v = resolve_once(std::move(value), resolver);
  if (!v) return pdf_fail(std::move(v.error()));
  auto* dict = v->get_if<Dictionary>();
  if (dict == nullptr) return pdf_fail(unexpected_primitive("Dictionary", *v));
  NumberTree<PageLabel> out;
  if (auto limits = dictionary_remove(*dict, "Limits")) {
    auto read = read_number_limits(std::move(*limits), resolver);
    if (!read) return pdf_fail(std::move(read.error()));
    out.limits = *read;
  }
  auto kids = dictionary_remove(*dict, "Kids");
  auto nums = dictionary_remove(*dict, "Nums");
  // When both entries are present, Nums is dropped unread, so a malformed Nums beside Kids raises
  // no error.
  if (kids) {
    auto read = read_tree_kids(std::move(*kids), resolver);
    if (!read) return pdf_fail(std::move(read.error()));
    out.body = std::move(*read);
  } else if (nums) {
    auto read = read_nums(std::move(*nums), resolver);
    if (!read) return pdf_fail(std::move(read.error()));
    out.body = std::move(*read);
  } else {
    // Set explicitly because a default variant holds its first alternative, the entry list, and
    // the node would then pass for a leaf.
    out.body = std::vector<PlainRef>{};
  }
  return out;
}

}  // namespace ofd::pdf
