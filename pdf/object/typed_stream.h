// Typed streams: a raw PdfStream whose dictionary has been split into the
// stream header (the filter chains and the external file) and an info
// record T read from the entries that remain.
//
// Reading (read_stream<T, ReadInfo>):
//   1. read_pdf_stream (a reference chain is followed; not a stream is
//      UnexpectedPrimitive "Stream");
//   2. the stream keys are taken out in this order: Length (read and
//      dropped, value or error alike: the parser already fixed the data's
//      extent), Filter (read_vec_name), DecodeParms
//      (read_vec_option_dictionary), F (read_option_file_spec), FFilter
//      (read_vec_name), FDecodeParms (read_vec_dictionary); their errors
//      are returned unchanged;
//   3. filter i gets DecodeParms element i when it is a dictionary, else an
//      empty one (read_stream_filter); extra parameter entries are ignored;
//   4. the info record is read from what is left, /Type included.
// The data is never touched: decoding is decode_stream.
//
// Decoding (decode_stream): data in the file goes through the resolver's
// stream_data (decrypted, every filter applied, cached per document, a
// failure handed out as Shared); data in memory runs through its filters on
// every call, a failing filter giving Try with the context "filter" and the
// filter's debug form. A stream in memory without filters hands out its own
// buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "pdf/core/error.h"
#include "pdf/core/primitive.h"
#include "pdf/filters/filter_apply.h"
#include "pdf/object/file_spec.h"
#include "pdf/object/read_handle.h"
#include "pdf/object/read_list.h"
#include "pdf/object/read_scalar.h"
#include "pdf/object/read_stream_filter.h"
#include "pdf/object/record.h"
#include "pdf/object/resolver.h"

namespace ofd::pdf {

// The info record of a plain stream, "Stream < () >": nothing is kept.
struct NoInfo {
  friend bool operator==(const NoInfo&, const NoInfo&) = default;
};

template <class T>
struct Stream {
  // The chain of the stream's own bytes, in /Filter order.
  std::vector<DecodeFilter> filters;
  // /F: the external file's specification; kept, never followed.
  std::optional<FileSpec> file;
  // /FFilter with /FDecodeParms: the external file's chain; never applied.
  std::vector<DecodeFilter> file_filters;
  T info{};
  // Where the bytes are: in the file (still encoded and, in an encrypted
  // file, still encrypted) or in memory.
  std::variant<StreamInFile, StreamPending> inner;

  // A stream held in memory whose decoding runs `filters` over `bytes`.
  static Stream from_encoded(T info, SharedBytes bytes, std::vector<DecodeFilter> filters) {
    Stream s;
    s.filters = std::move(filters);
    s.info = std::move(info);
    s.inner = StreamPending{std::move(bytes)};
    return s;
  }
};

using PlainStream = Stream<NoInfo>;

namespace stream_detail {

struct Header {
  std::vector<DecodeFilter> filters;
  std::optional<FileSpec> file;
  std::vector<DecodeFilter> file_filters;
};

// Steps 2 and 3 of the header note on the stream's dictionary.
PdfResult<Header> take_stream_header(Dictionary& dict, ObjectResolver& resolver);

PdfResult<SharedBytes> decode_pending(const StreamPending& pending,
                                      std::span<const DecodeFilter> filters);

}  // namespace stream_detail

template <class T, ValueReader<T> ReadInfo>
PdfResult<Stream<T>> read_stream(Primitive value, ObjectResolver& resolver) {
  auto raw = read_pdf_stream(std::move(value), resolver);
  if (!raw) return pdf_fail(std::move(raw.error()));
  auto header = stream_detail::take_stream_header(raw->info, resolver);
  if (!header) return pdf_fail(std::move(header.error()));
  auto info = ReadInfo(Primitive(std::move(raw->info)), resolver);
  if (!info) return pdf_fail(std::move(info.error()));
  Stream<T> out;
  out.filters = std::move(header->filters);
  out.file = std::move(header->file);
  out.file_filters = std::move(header->file_filters);
  out.info = std::move(*info);
  out.inner = std::move(raw->inner);
  return out;
}

PdfResult<PlainStream> read_stream_plain(Primitive value, ObjectResolver& resolver);

namespace stream_detail {
std::size_t heap_size_header(std::size_t filter_slots, std::span<const DecodeFilter> filters,
                             const std::optional<FileSpec>& file);
}  // namespace stream_detail

// The object cache's size estimate of a stream's header: 208 per reserved
// filter slot of either chain, the same estimate for a JBIG2 globals
// stream, 16 per platform entry (F, UF, DOS, Mac, Unix) of the external
// file's /EF, and 40 for where the data is. The data itself never counts.
template <class T>
std::size_t heap_size_stream_plain(const Stream<T>& s) {
  std::vector<DecodeFilter> all(s.filters);
  all.insert(all.end(), s.file_filters.begin(), s.file_filters.end());
  return stream_detail::heap_size_header(s.filters.capacity() + s.file_filters.capacity(), all,
                                         s.file);
}

// The stream's bytes with its whole chain applied (see the header note).
template <class T>
PdfResult<SharedBytes> decode_stream(const Stream<T>& stream, ObjectResolver& resolver) {
  if (const auto* in_file = std::get_if<StreamInFile>(&stream.inner)) {
    return resolver.stream_data(in_file->id, in_file->file_range, stream.filters);
  }
  return stream_detail::decode_pending(std::get<StreamPending>(stream.inner), stream.filters);
}

inline PdfResult<SharedBytes> decode_stream_plain(const PlainStream& stream,
                                                  ObjectResolver& resolver) {
  return decode_stream(stream, resolver);
}

// An object stream's dictionary (/Type /ObjStm).
struct ObjStmInfo {
  std::size_t num_objects = 0;              // /N
  std::size_t first = 0;                    // /First: where the first object starts
  std::optional<Ref<PlainStream>> extends;  // /Extends: read, never used
};

PdfResult<ObjStmInfo> read_obj_stm_info(Primitive value, ObjectResolver& resolver);

// An object stream with the object numbers and offsets of its members
// (offsets relative to `first`, both in header order; member i is entry i).
// The decoded data is not kept: a stream in the file is served again from
// the stream cache.
struct ObjectStream {
  Stream<ObjStmInfo> stream;
  std::vector<std::size_t> offsets;
  std::vector<std::uint64_t> numbers;
  // The members by number, made once with the header: empty when the
  // header lists each number once in ascending order (then `numbers` is
  // searched itself); else `by_number` holds every member index ordered by
  // number, then by index mod 256, then by index, and `last_listing` the
  // last index of each number, ordered by number.
  std::vector<std::size_t> by_number;
  std::vector<std::size_t> last_listing;
};

// The index of object `number` in the stream, given the index a
// cross-reference entry states for it: that index when the header gives
// its member this number; else the first index above it by a multiple of
// 256 whose member has the number (an index written in a field of one, two
// or three bytes wraps at such a multiple: a stream of more than 65,535
// members behind a two-byte field); else, the stated index naming another
// member or lying at or past the member count, the member the header gives
// this number (the last, when it names the number twice); none only when
// the header does not name the number. Never the index of a member of
// another number. A lookup costs a search of the members by number
// (logarithmic), whatever index the row states.
std::optional<std::uint64_t> object_stream_member_index(const ObjectStream& stream,
                                                        std::uint64_t number, std::uint64_t index);

// The stream, its decoded data and the 2 x N numbers at the head of the
// data (member numbers and offsets). Too few numbers is
// Eof; a word that is not a decimal number fails with its conversion error.
PdfResult<ObjectStream> read_stream_obj_stm_info(Primitive value, ObjectResolver& resolver);

// The decoded data of the object stream and the byte range of member
// `index`: [first + offsets[index], first + offsets[index + 1]), the last
// member running to the end of the data. An index at or past the member
// count is ObjStmOutOfBounds {index, count} and decodes nothing. The range
// is not checked against the data here (offsets are 64-bit sums, so a
// crafted offset cannot wrap); the caller checks it before slicing.
struct ObjectSlice {
  SharedBytes data;
  std::uint64_t start = 0;
  std::uint64_t end = 0;
};
PdfResult<ObjectSlice> object_stream_slice(const ObjectStream& stream, std::uint64_t index,
                                           ObjectResolver& resolver);

template <>
struct CachedType<ObjectStream> {
  static constexpr std::string_view type_name = "pdf::object::stream::ObjectStream";
  static PdfResult<ObjectStream> read(Primitive value, ObjectResolver& resolver) {
    return read_stream_obj_stm_info(std::move(value), resolver);
  }
  static std::size_t heap_size(const ObjectStream& s) {
    return heap_size_stream_plain(s.stream) + s.offsets.capacity() * sizeof(std::size_t) +
           s.numbers.capacity() * sizeof(std::uint64_t) +
           (s.by_number.capacity() + s.last_listing.capacity()) * sizeof(std::size_t);
  }
};

template <>
struct CachedType<PlainStream> {
  static constexpr std::string_view type_name = "pdf::object::stream::Stream<()>";
  static PdfResult<PlainStream> read(Primitive value, ObjectResolver& resolver) {
    return read_stream_plain(std::move(value), resolver);
  }
  static std::size_t heap_size(const PlainStream& s) { return heap_size_stream_plain(s); }
};

// A text given as a string, or a stream (JavaScript of an action).
struct StringOrStream {
  std::variant<PdfString, MaybeRef<PlainStream>> value;
};

// A reference given as the value is resolved once; then a String is the
// text form, and anything else is read_maybe_ref of a plain stream (so a
// second reference is fetched through the typed fetch, and a value that is
// no stream is UnexpectedPrimitive "Stream"), its error unchanged.
PdfResult<StringOrStream> read_string_or_stream(Primitive value, ObjectResolver& resolver);

}  // namespace ofd::pdf
