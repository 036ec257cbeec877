// The typed record mechanism: every record declares its fields once, and
// one generic reader applies the reading rule to all of them.
//
// A record R is a plain struct. Its declaration is a specialisation
//
//   template <> struct RecordSpec<R> {
//     static constexpr std::string_view name = "PatternDict";
//     static constexpr std::array<TypeCheck, 1> checks{{{"Type", "Pattern", false}}};
//     static const auto& fields() {
//       static const auto f = std::tuple{
//           plain_field("PaintType", "paint_type", "i32", &R::paint_type, &read_i32),
//           optional_field("Matrix", "matrix", "Option < Matrix >", &R::matrix,
//                          &read_option_matrix),
//           defaulted_field("Columns", "columns", &R::columns, &read_i32, 1),
//           raw_field("Shading", "shading", &R::shading),
//           rest_field("other", &R::other)};
//       return f;
//     }
//   };
//
// and read_record<R>(value, resolver) reads it:
//   1. read_dictionary (a reference chain is followed; anything else than a
//      dictionary is UnexpectedPrimitive "Dictionary");
//   2. the type checks in order (dictionary_expect_name; the key stays);
//   3. the fields in declaration order, each key taken out with
//      dictionary_remove:
//        plain, optional  absent: the reader runs on Null; if that fails,
//                         MissingEntry {record name, field name};
//                         present and failing: FromPrimitive {type label,
//                         field name, the reader's error};
//        defaulted        absent: the default, no reader runs; present and
//                         failing: FromPrimitive {record name, field name,
//                         the error};
//        raw              the value as found, Null when absent;
//   4. the first failure ends the read (no partial record);
//   5. a rest field receives what is left, in the order the removals leave
//      (a removal moves the last entry into the freed place); records
//      without one drop the rest silently.
//
// Optional fields hold std::optional and are read by read_option<T, R>, the
// Option rule: Null is none; the inner reader's NullRef or FreeObject (the
// error itself, or a cached one handed out as Shared, but not one wrapped
// in Try or FromPrimitive) is none, always; any other
// failure is none when the resolver's tolerate_optional_errors is set, and
// the error otherwise. The warning such a dropped error deserves goes to a
// logging facility this program never enables, so it is not built at all.
//
// Type labels are the declared field types as users see them in errors
// ("Option < Name >", "Vec < Ref < PagesNode > >"); they are written out
// literally in each declaration because some are not what a generator
// would make of the C++ type.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "pdf/core/error.h"
#include "pdf/core/primitive.h"
#include "pdf/object/read_scalar.h"
#include "pdf/object/resolver.h"

namespace ofd::pdf {

// A value reader: takes the value over, may resolve through the resolver.
template <class V>
using ValueReader = PdfResult<V> (*)(Primitive, ObjectResolver&);

enum class FieldKind : std::uint8_t { Plain, Optional, Defaulted, Raw, Rest };

// A /Type or /Subtype check: the key must hold `name` when present, and
// must be present when `required`.
struct TypeCheck {
  std::string_view key;
  std::string_view name;
  bool required = false;
};

// One declared field of record R with value type V.
template <class R, class V>
struct Field {
  std::string_view key;    // the PDF key, compared exactly
  std::string_view name;   // lower case with underscores; what errors print
  std::string_view label;  // the type label (empty for defaulted, raw, rest)
  FieldKind kind = FieldKind::Plain;
  V R::*member = nullptr;
  ValueReader<V> reader = nullptr;  // plain, optional, defaulted
  std::optional<V> default_value;   // defaulted
};

template <class R, class V>
Field<R, V> plain_field(std::string_view key, std::string_view name, std::string_view label,
                        V R::*member, ValueReader<V> reader) {
  return {key, name, label, FieldKind::Plain, member, reader, std::nullopt};
}
template <class R, class V>
Field<R, std::optional<V>> optional_field(std::string_view key, std::string_view name,
                                          std::string_view label, std::optional<V> R::*member,
                                          ValueReader<std::optional<V>> reader) {
  return {key, name, label, FieldKind::Optional, member, reader, std::nullopt};
}
template <class R, class V, class D>
Field<R, V> defaulted_field(std::string_view key, std::string_view name, V R::*member,
                            ValueReader<V> reader, D default_value) {
  return {key, name, {}, FieldKind::Defaulted, member, reader, V(std::move(default_value))};
}
template <class R>
Field<R, Primitive> raw_field(std::string_view key, std::string_view name, Primitive R::*member) {
  return {key, name, "Primitive", FieldKind::Raw, member, nullptr, std::nullopt};
}
template <class R>
Field<R, Dictionary> rest_field(std::string_view name, Dictionary R::*member) {
  return {{}, name, "Dictionary", FieldKind::Rest, member, nullptr, std::nullopt};
}

// Specialised per record (see the header note).
template <class R>
struct RecordSpec;

// Whether the error is a reference to a free or missing object (NullRef,
// FreeObject), also when a typed fetch hands it out again as Shared around
// it: a free or missing object is no less so for having been fetched
// before. Wrapped in Try or FromPrimitive it is not.
inline bool is_absent_object_error(const PdfReadError& error) {
  const PdfReadError* e = &error;
  while (const auto* shared = e->get_if<PdfReadError::Shared>()) e = &*shared->source;
  return e->is<PdfReadError::NullRef>() || e->is<PdfReadError::FreeObject>();
}

// The Option rule over the reader of T.
template <class T, ValueReader<T> Inner>
PdfResult<std::optional<T>> read_option(Primitive value, ObjectResolver& resolver) {
  if (value.is_null()) return std::optional<T>();
  auto read = Inner(std::move(value), resolver);
  if (read) return std::optional<T>(std::move(*read));
  if (is_absent_object_error(read.error())) return std::optional<T>();
  if (resolver.parse_options().tolerate_optional_errors) return std::optional<T>();
  return pdf_fail(std::move(read.error()));
}

// A field whose failure is not worth losing the record for: under the
// tolerant open option a value the inner reader refuses, or an absent one
// (a plain field's reader runs on Null then), reads as T{} (zero); without
// the option the failure stands.
template <class T, ValueReader<T> Inner>
PdfResult<T> read_or_zero_if_tolerant(Primitive value, ObjectResolver& resolver) {
  auto read = Inner(std::move(value), resolver);
  if (!read && resolver.parse_options().tolerate_optional_errors) return T{};
  return read;
}

// A reader that needs no resolver, in the shape of a ValueReader.
template <class T, PdfResult<T> (*F)(Primitive)>
PdfResult<T> without_resolver(Primitive value, ObjectResolver&) {
  return F(std::move(value));
}

namespace record_detail {

// Reads one non-rest field into the record; false (with the error stored)
// ends the read.
template <class R, class V>
bool read_field(R& record, Dictionary& dict, const Field<R, V>& f, std::string_view record_name,
                ObjectResolver& resolver, std::optional<PdfReadError>& failure) {
  using E = PdfReadError;
  if (f.kind == FieldKind::Rest) return true;
  std::optional<Primitive> value = dictionary_remove(dict, f.key);
  if constexpr (std::is_same_v<V, Primitive>) {
    if (f.kind == FieldKind::Raw) {
      record.*f.member = value ? std::move(*value) : Primitive();
      return true;
    }
  }
  if (f.kind == FieldKind::Defaulted) {
    if (!value) {
      record.*f.member = *f.default_value;
      return true;
    }
    auto read = f.reader(std::move(*value), resolver);
    if (!read) {
      failure = E::FromPrimitive{std::string(record_name), std::string(f.name),
                                 ErrorBox(std::move(read.error()))};
      return false;
    }
    record.*f.member = std::move(*read);
    return true;
  }
  const bool present = value.has_value();
  auto read = f.reader(present ? std::move(*value) : Primitive(), resolver);
  if (!read) {
    if (present) {
      failure = E::FromPrimitive{std::string(f.label), std::string(f.name),
                                 ErrorBox(std::move(read.error()))};
    } else {
      failure = E::MissingEntry{std::string(record_name), std::string(f.name)};
    }
    return false;
  }
  record.*f.member = std::move(*read);
  return true;
}

template <class R, class V>
void take_rest(R& record, Dictionary& dict, const Field<R, V>& f) {
  if constexpr (std::is_same_v<V, Dictionary>) {
    if (f.kind == FieldKind::Rest) record.*f.member = std::move(dict);
  }
}

}  // namespace record_detail

// The record reading rule (see the header note).
template <class R>
PdfResult<R> read_record(Primitive value, ObjectResolver& resolver) {
  using Spec = RecordSpec<R>;
  auto dict = read_dictionary(std::move(value), resolver);
  if (!dict) return pdf_fail(std::move(dict.error()));
  for (const TypeCheck& check : Spec::checks) {
    auto ok = dictionary_expect_name(*dict, Spec::name, check.key, check.name, check.required);
    if (!ok) return pdf_fail(std::move(ok.error()));
  }
  R record{};
  std::optional<PdfReadError> failure;
  const auto& fields = Spec::fields();
  const bool ok = std::apply(
      [&](const auto&... f) {
        return (record_detail::read_field(record, *dict, f, Spec::name, resolver, failure) && ...);
      },
      fields);
  if (!ok) return pdf_fail(std::move(*failure));
  std::apply([&](const auto&... f) { (record_detail::take_rest(record, *dict, f), ...); }, fields);
  return record;
}

// The (field name, type label) of every declared field, in declaration
// order, for tests that pin the texts users see.
template <class R>
std::vector<std::pair<std::string_view, std::string_view>> record_field_labels() {
  std::vector<std::pair<std::string_view, std::string_view>> out;
  std::apply([&](const auto&... f) { (out.emplace_back(f.name, f.label), ...); },
             RecordSpec<R>::fields());
  return out;
}

}  // namespace ofd::pdf
