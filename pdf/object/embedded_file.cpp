/*
 * Reads an embedded file stream together with its info record and counts the heap memory the
 * result holds. Two field tables drive the generic record reader: one for the stream's own
 * entries, one for the nested parameter dictionary. The stream reader calls read_embedded_file for
 * the info part, and that reaches the parameter table through the Params row.
 */
#include "pdf/object/embedded_file.h"

#include <array>
#include <string_view>
#include <tuple>

#include "pdf/object/read_option.h"

namespace ofd::pdf {

// The second string of a row keeps the member's spelling, without underscores, because error texts
// print it.
template <>
struct RecordSpec<EmbeddedFileParamDict> {
  using R = EmbeddedFileParamDict;
  static constexpr std::string_view name = "EmbeddedFileParamDict";
  static constexpr std::array<TypeCheck, 0> checks{};
  static const auto& fields() {
    static const auto f = std::tuple{
        optional_field("Size", "size", "Option < i32 >", &R::size, read_option_i32),
        optional_field("CreationDate", "creationdate", "Option < Date >", &R::creationdate,
                       read_option_date),
        optional_field("ModDate", "moddate", "Option < Date >", &R::moddate, read_option_date),
        optional_field("Mac", "mac", "Option < Dictionary >", &R::mac, read_option_dictionary),
        optional_field("CheckSum", "checksum", "Option < PdfString >", &R::checksum,
                       read_option_pdf_string)};
    return f;
  }
};

template <>
struct RecordSpec<EmbeddedFile> {
  static constexpr std::string_view name = "EmbeddedFile";
  static constexpr std::array<TypeCheck, 0> checks{};
  static const auto& fields() {
    // The Params row nests one record in another: its reader wraps read_embedded_file_param_dict
    // in read_option, so absent parameters leave the member empty.
    static const auto f = std::tuple{
        optional_field("Subtype", "subtype", "Option < Name >", &EmbeddedFile::subtype,
                       read_option_name),
        optional_field("Params", "params", "Option < EmbeddedFileParamDict >",
                       &EmbeddedFile::params, read_option_embedded_file_param_dict)};
    return f;
  }
};

PdfResult<EmbeddedFileParamDict> read_embedded_file_param_dict(Primitive value,
                                                               ObjectResolver& resolver) {
  return read_record<EmbeddedFileParamDict>(std::move(value), resolver);
}

PdfResult<EmbeddedFile> read_embedded_file(Primitive value, ObjectResolver& resolver) {
  return read_record<EmbeddedFile>(std::move(value), resolver);
}

PdfResult<EmbeddedFileStream> read_stream_embedded_file(Primitive value,
                                                        ObjectResolver& resolver) {
  // The info reader is a template argument, so it is bound at compile time and shares the resolver
  // passed here.
  return read_stream<EmbeddedFile, &read_embedded_file>(std::move(value), resolver);
}

// Starts from the plain stream's size and adds the optional parts that are present. With a
// checksum but no /Mac, the parameters add the checksum's size alone; the length and the two dates
// add nothing. A new member that owns heap memory needs a line here too, or the total falls short.
std::size_t heap_size_stream_embedded_file(const EmbeddedFileStream& s) {
  std::size_t size = heap_size_stream_plain(s);
  if (s.info.subtype) size += heap_size_name(*s.info.subtype);
  if (const auto& p = s.info.params) {
    if (p->mac) size += heap_size_dictionary(*p->mac);
    if (p->checksum) size += heap_size_pdf_string(*p->checksum);
  }
  return size;
}

}  // namespace ofd::pdf
