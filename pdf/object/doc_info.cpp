/*
 * Reads the document information dictionary from a table of fields instead of hand-written steps.
 * read_info_dict hands the value to the generic read_record, whose InfoDict instance takes its
 * rows from the RecordSpec specialization here.
 */
#include "pdf/object/doc_info.h"

#include <array>
#include <string_view>
#include <tuple>

#include "pdf/object/read_option.h"

namespace ofd::pdf {

// This specialization has to be declared before read_record<InfoDict> is first used, so it stays
// above read_info_dict.
template <>
struct RecordSpec<InfoDict> {
  using R = InfoDict;
  static constexpr std::string_view name = "InfoDict";
  static constexpr std::array<TypeCheck, 0> checks{};
  static const auto& fields() {
    constexpr std::string_view kText = "Option < PdfString >";
    // Built on the first call and kept for the program's life, which is why a reference can be
    // returned. A row ties a dictionary key to a member and the reader that fills it.
    static const auto f = std::tuple{
        optional_field("Title", "title", kText, &R::title, read_option_pdf_string),
        optional_field("Author", "author", kText, &R::author, read_option_pdf_string),
        optional_field("Subject", "subject", kText, &R::subject, read_option_pdf_string),
        optional_field("Keywords", "keywords", kText, &R::keywords, read_option_pdf_string),
        optional_field("Creator", "creator", kText, &R::creator, read_option_pdf_string),
        optional_field("Producer", "producer", kText, &R::producer, read_option_pdf_string),
        optional_field("CreationDate", "creation_date", "Option < Date >", &R::creation_date,
                       read_option_date),
        optional_field("ModDate", "mod_date", "Option < Date >", &R::mod_date, read_option_date),
        optional_field("Trapped", "trapped", "Option < Trapped >", &R::trapped,
                       read_option_trapped)};
    return f;
  }
};

PdfResult<InfoDict> read_info_dict(Primitive value, ObjectResolver& resolver) {
  return read_record<InfoDict>(std::move(value), resolver);
}

}  // namespace ofd::pdf
