// File specifications (ISO 32000-1 7.11.3), read only for the files they
// embed: the /EF dictionary's per-platform references to embedded file
// streams.
//
// A specification's own file names (/F, /UF), /Desc and every other key
// are not kept, and nothing here follows a reference: an external file is
// never opened, an embedded one is fetched by whoever wants its bytes
// (embedded_file.h reads the stream). A specification written as a bare
// file name string is no dictionary and fails with UnexpectedPrimitive
// "Dictionary", found "String".
//
// Both records follow the record rule without type checks; every field is
// optional ("Option < T >" for the platform entries, whatever T is).
#pragma once

#include <optional>

#include "pdf/core/error.h"
#include "pdf/core/primitive.h"
#include "pdf/object/record.h"
#include "pdf/object/resolver.h"

namespace ofd::pdf {

template <class T>
struct Stream;
struct EmbeddedFile;
using EmbeddedFileStream = Stream<EmbeddedFile>;

// The /EF dictionary: each platform's embedded file stream, unresolved.
struct Files {
  std::optional<Ref<EmbeddedFileStream>> f;     // /F
  std::optional<Ref<EmbeddedFileStream>> uf;    // /UF, the file under its Unicode name
  std::optional<Ref<EmbeddedFileStream>> dos;   // /DOS
  std::optional<Ref<EmbeddedFileStream>> mac;   // /Mac
  std::optional<Ref<EmbeddedFileStream>> unix;  // /Unix
  friend bool operator==(const Files&, const Files&) = default;
};

struct FileSpec {
  std::optional<Files> ef;  // /EF
  friend bool operator==(const FileSpec&, const FileSpec&) = default;
};

PdfResult<Files> read_files(Primitive value, ObjectResolver& resolver);
PdfResult<FileSpec> read_file_spec(Primitive value, ObjectResolver& resolver);

inline constexpr ValueReader<std::optional<Files>> read_option_files_ref_stream_embedded_file =
    &read_option<Files, &read_files>;
inline constexpr ValueReader<std::optional<FileSpec>> read_option_file_spec =
    &read_option<FileSpec, &read_file_spec>;

// The embedded file a consumer takes: /F, or /UF when /F is none.
const std::optional<Ref<EmbeddedFileStream>>& embedded_file_ref(const Files& files);

// The object cache's estimate of a specification kept in a typed stream's
// header: 16 bytes per platform entry present (the record owns no heap
// data of its own).
std::size_t heap_size_file_spec(const FileSpec& spec);

}  // namespace ofd::pdf
