// Embedded file streams (ISO 32000-1 7.11.4): the info record of the
// stream an /EF entry names, and its /Params.
//
// The stream is a typed stream (typed_stream.h) whose info record keeps
// /Subtype (the media type, a name or a string taken as one) and /Params.
// The parameter record's field names are written without underscores
// ("creationdate", "moddate"); errors print them so. The checksum is kept
// as read and never compared with the data.
#pragma once

#include <cstdint>
#include <optional>

#include "pdf/core/error.h"
#include "pdf/core/primitive.h"
#include "pdf/object/file_spec.h"
#include "pdf/object/read_value.h"
#include "pdf/object/record.h"
#include "pdf/object/resolver.h"
#include "pdf/object/typed_stream.h"

namespace ofd::pdf {

struct EmbeddedFileParamDict {
  std::optional<std::int32_t> size;     // /Size: the uncompressed length
  std::optional<Date> creationdate;     // /CreationDate
  std::optional<Date> moddate;          // /ModDate
  std::optional<Dictionary> mac;        // /Mac, unread
  std::optional<PdfString> checksum;    // /CheckSum, the bytes as stored
};

struct EmbeddedFile {
  std::optional<Name> subtype;                   // /Subtype
  std::optional<EmbeddedFileParamDict> params;   // /Params
};

PdfResult<EmbeddedFileParamDict> read_embedded_file_param_dict(Primitive value,
                                                               ObjectResolver& resolver);
PdfResult<EmbeddedFile> read_embedded_file(Primitive value, ObjectResolver& resolver);
inline constexpr ValueReader<std::optional<EmbeddedFileParamDict>>
    read_option_embedded_file_param_dict =
        &read_option<EmbeddedFileParamDict, &read_embedded_file_param_dict>;

PdfResult<EmbeddedFileStream> read_stream_embedded_file(Primitive value,
                                                        ObjectResolver& resolver);
std::size_t heap_size_stream_embedded_file(const EmbeddedFileStream& s);

template <>
struct CachedType<EmbeddedFileStream> {
  static constexpr std::string_view type_name = "pdf::object::stream::Stream<EmbeddedFile>";
  static PdfResult<EmbeddedFileStream> read(Primitive value, ObjectResolver& resolver) {
    return read_stream_embedded_file(std::move(value), resolver);
  }
  static std::size_t heap_size(const EmbeddedFileStream& s) {
    return heap_size_stream_embedded_file(s);
  }
};

}  // namespace ofd::pdf
