/*
 * Reads a file specification down to the references of its embedded files. Each record is
 * described by a field table that read_record consumes; the FileSpec table reaches read_files
 * through its EF reader, so one read_file_spec call fills both levels. The two helpers at the end
 * work on the finished records and need no resolver.
 */
#include "pdf/object/file_spec.h"

#include <array>
#include <string_view>
#include <tuple>

#include "pdf/object/read_option.h"

namespace ofd::pdf {

template <>
struct RecordSpec<Files> {
  using R = Files;
  static constexpr std::string_view name = "Files";
  static constexpr std::array<TypeCheck, 0> checks{};
  static const auto& fields() {
    constexpr auto read = &read_option_ref<EmbeddedFileStream>;
    // Static because the table is returned by reference and must outlive the call.
    static const auto f =
        std::tuple{optional_field("F", "f", "Option < T >", &R::f, read),
                   optional_field("UF", "uf", "Option < T >", &R::uf, read),
                   optional_field("DOS", "dos", "Option < T >", &R::dos, read),
                   optional_field("Mac", "mac", "Option < T >", &R::mac, read),
                   optional_field("Unix", "unix", "Option < T >", &R::unix, read)};
    return f;
  }
};

template <>
struct RecordSpec<FileSpec> {
  static constexpr std::string_view name = "FileSpec";
  static constexpr std::array<TypeCheck, 0> checks{};
  static const auto& fields() {
    static const auto f = std::tuple{
        optional_field("EF", "ef", "Option < Files < Ref < Stream < EmbeddedFile > > > >",
                       &FileSpec::ef, read_option_files_ref_stream_embedded_file)};
    return f;
  }
};

PdfResult<Files> read_files(Primitive value, ObjectResolver& resolver) {
  return read_record<Files>(std::move(value), resolver);
}

PdfResult<FileSpec> read_file_spec(Primitive value, ObjectResolver& resolver) {
  return read_record<FileSpec>(std::move(value), resolver);
}

// Returns a reference into `files`, so the argument must outlive the result. With both entries
// none it yields the empty `uf`, which callers must test.
const std::optional<Ref<EmbeddedFileStream>>& embedded_file_ref(const Files& files) {
  return files.f ? files.f : files.uf;
}

// An EF holding F and UF gives 32; an absent EF, or one without entries, gives 0.
std::size_t heap_size_file_spec(const FileSpec& spec) {
  constexpr std::size_t kPlatformEntry = 16;
  if (!spec.ef) return 0;
  const Files& e = *spec.ef;
  std::size_t size = 0;
  for (const auto* entry : {&e.f, &e.uf, &e.dos, &e.mac, &e.unix}) {
    if (entry->has_value()) size += kPlatformEntry;
  }
  return size;
}

}  // namespace ofd::pdf
