/*
 * Turns an Encrypt dictionary and its crypt filters from parsed primitives into CryptDict and
 * CryptFilter values. Each RecordSpec is a table that ties a PDF key to a struct member and to the
 * reader for its value, and read_record is driven by that table. Control runs from read_crypt_dict
 * through the CF row to read_name_map_crypt_filter, which uses read_crypt_filter for the entries,
 * and from there to the two name readers. Errors travel back up as failed PdfResults.
 */
#include "pdf/object/crypt_dict.h"

#include <array>
#include <tuple>

#include "pdf/object/read_name_map.h"
#include "pdf/object/read_option.h"
#include "pdf/object/small_values.h"

namespace ofd::pdf {

PdfResult<CryptMethod> read_crypt_method(Primitive value, ObjectResolver&) {
  // The position in this table is cast straight to CryptMethod, so the order must match the
  // enumerator values: "AESV2" is index 2 and becomes the enumerator with value 2. Reordering
  // either side alone would silently select another cipher.
  static constexpr std::array<std::string_view, 4> kNames{"None", "V2", "AESV2", "AESV3"};
  auto i = read_name_enum(value, kNames, "CryptMethod");
  if (!i) return pdf_fail(std::move(i.error()));
  return static_cast<CryptMethod>(*i);
}

PdfResult<AuthEvent> read_auth_event(Primitive value, ObjectResolver&) {
  // As in read_crypt_method, the index is the enumerator value, so both orders must stay in step.
  static constexpr std::array<std::string_view, 2> kNames{"DocOpen", "EFOpen"};
  auto i = read_name_enum(value, kNames, "AuthEvent");
  if (!i) return pdf_fail(std::move(i.error()));
  return static_cast<AuthEvent>(*i);
}

template <>
struct RecordSpec<CryptFilter> {
  using R = CryptFilter;
  static constexpr std::string_view name = "CryptFilter";
  static constexpr std::array<TypeCheck, 1> checks{{{"Type", "CryptFilter", false}}};
  static const auto& fields() {
    // Built on the first call and shared by later ones; the language makes this initialisation
    // thread-safe.
    static const auto f = std::tuple{
        defaulted_field("CFM", "method", &R::method, &read_crypt_method, CryptMethod::None),
        defaulted_field("AuthEvent", "auth_event", &R::auth_event, &read_auth_event,
                        AuthEvent::DocOpen),
        optional_field("Length", "length", "Option < u32 >", &R::length, read_option_u32)};
    return f;
  }
};

PdfResult<CryptFilter> read_crypt_filter(Primitive value, ObjectResolver& resolver) {
  return read_record<CryptFilter>(std::move(value), resolver);
}

PdfResult<std::map<Name, CryptFilter>> read_name_map_crypt_filter(Primitive value,
                                                                  ObjectResolver& resolver) {
  // The generic map is copied into a std::map, so later iteration follows key order.
  auto map = read_name_map<CryptFilter, &read_crypt_filter>(std::move(value), resolver);
  if (!map) return pdf_fail(std::move(map.error()));
  return std::map<Name, CryptFilter>(map->begin(), map->end());
}

template <>
struct RecordSpec<CryptDict> {
  using R = CryptDict;
  static constexpr std::string_view name = "CryptDict";
  static constexpr std::array<TypeCheck, 0> checks{};
  static const auto& fields() {
    static const auto f = std::tuple{
        plain_field("O", "o", "PdfString", &R::o, &read_pdf_string),
        plain_field("U", "u", "PdfString", &R::u, &read_pdf_string),
        plain_field("R", "r", "u32", &R::r, &read_u32),
        plain_field("P", "p", "i32", &R::p, &read_i32),
        plain_field("V", "v", "i32", &R::v, &read_i32),
        defaulted_field("Length", "bits", &R::bits, &read_u32, 40u),
        plain_field("CF", "crypt_filters", "HashMap < Name, CryptFilter >", &R::crypt_filters,
                    &read_name_map_crypt_filter),
        optional_field("StmF", "default_crypt_filter", "Option < Name >", &R::default_crypt_filter,
                       read_option_name),
        defaulted_field("EncryptMetadata", "encrypt_metadata", &R::encrypt_metadata, &read_bool,
                        true),
        optional_field("OE", "oe", "Option < PdfString >", &R::oe, read_option_pdf_string),
        optional_field("UE", "ue", "Option < PdfString >", &R::ue, read_option_pdf_string)};
    return f;
  }
};

PdfResult<CryptDict> read_crypt_dict(Primitive value, ObjectResolver& resolver) {
  return read_record<CryptDict>(std::move(value), resolver);
}

}  // namespace ofd::pdf
