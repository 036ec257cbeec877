// The object store of one opened PDF: its bytes, cross-reference table,
// decryptor and the two caches, and DocumentResolver, the resolver every
// typed reader of the document is handed.
//
// Resolution of (id, gen) by the entry of id:
//   beyond the table  UnspecifiedXRefEntry inside Try;
//   Free              FreeObject; Missing: NullRef; Reserved: Other;
//   InFile            the indirect object parsed at header_offset + offset
//                     when the header there names id and the row's
//                     generation (the reference's generation is not
//                     compared), decrypted when the file is encrypted;
//                     failures inside Try with the context "r". A row that
//                     leads elsewhere (another object's header, no header,
//                     past the end) gives the object of the last header
//                     "id generation obj" the scan of the file finds
//                     (headers' index, built once when first needed); with
//                     none, NullRef where the row leads to another object
//                     and the row's own failure otherwise: never an object
//                     of another number;
//   InObjectStream    only for callers that accept streams (else
//                     PrimitiveNotAllowed); the object stream is fetched as
//                     an ObjectStream through the typed fetch and the member
//                     whose number is id (object_stream_member_index: the
//                     row's index, a wrapped one, else the stream's own
//                     list) parsed from its slice, without decryption (the
//                     stream was decrypted as a whole); a stream that holds
//                     no member id fails with "object stream S holds object
//                     N at index I, not object id", or ObjStmOutOfBounds
//                     for an index past its members.
//
// Typed fetch: a reference already being fetched through this resolver is
// Other "Recursive reference"; otherwise the object cache computes the
// record once (resolve with every kind, then the type's reader) and shares
// it, or keeps the error and hands it out as Shared. A reference cached as
// another type is read afresh and not stored.
//
// Stream data is cached per (reference, number of filters): the image data
// reader stops before an image's own filter while the plain decoders apply
// the whole chain, and the two must not be handed each other's bytes.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "pdf/core/error.h"
#include "pdf/core/primitive.h"
#include "pdf/core/xref_table.h"
#include "pdf/crypt/security_handler.h"
#include "pdf/file/header_scan.h"
#include "pdf/file/memo_cache.h"
#include "pdf/object/resolver.h"

namespace ofd::pdf {

// One typed record as the object cache holds it: its type's key (whose
// address is the type's identity), the shared record and its size estimate,
// or the failure of reading the object as that type. A failure is kept with
// its key because it belongs to that type alone: a page whose /Resources
// and /Contents name one stream fails as resources, and its content must
// still read as a stream.
struct CachedObject {
  const TypedFetchKey* key = nullptr;
  // The record, or with `failed` the ErrorBox of the failure.
  std::shared_ptr<const void> value;
  std::size_t heap_size = 0;
  bool failed = false;
};

class ObjectCache : public MemoCache<PlainRef, CachedObject> {};
class StreamCache : public MemoCache<std::pair<PlainRef, std::size_t>, SharedBytes> {};

struct Storage {
  std::optional<Decryptor> decryptor;
  XRefTable xref_table;
  std::shared_ptr<ObjectCache> object_cache = std::make_shared<ObjectCache>();
  std::shared_ptr<StreamCache> stream_cache = std::make_shared<StreamCache>();
  // The whole file; owned by the caller, who keeps it alive as long as the
  // store.
  std::span<const std::uint8_t> source;
  // Where "%PDF-" starts; every in-file offset of the table counts from it.
  std::uint64_t header_offset = 0;
  ReaderOptions options;
  // On only while this file's repair runs: a failing Flate stream then keeps
  // what it inflated before the damage. Per file, so a repair never makes
  // another document's decoding lenient.
  std::atomic<bool> repair_mode = false;
  // The object headers in `source`, scanned when a row misses its object or
  // the repair runs, whichever comes first, and only once.
  HeaderIndex headers;
  // The trailer names an Encrypt dictionary that could not be read: the file
  // was opened without decryption, so its strings and streams may be
  // unreadable. The reason is the reader's error text.
  std::optional<std::string> unreadable_encrypt;
};

class DocumentResolver final : public ObjectResolver {
 public:
  explicit DocumentResolver(const Storage& storage) : storage_(storage) {}

  PdfResult<Primitive> resolve_object(PlainRef ref, ParseFlags flags) override;
  PdfResult<std::shared_ptr<const void>> resolve_typed(PlainRef ref,
                                                       const TypedFetchKey& key) override;
  PdfResult<SharedBytes> stream_data(PlainRef id, StreamFileRange range,
                                     std::span<const DecodeFilter> filters) override;
  ReaderOptions parse_options() const override { return storage_.options; }

 private:
  PdfResult<Primitive> resolve_in_file(PlainRef ref, const XRefEntry::InFile& row,
                                       ParseFlags flags);
  // The indirect object at position `at` of the source.
  PdfResult<Primitive> parse_object_at(PlainRef ref, std::uint64_t at, ParseFlags flags);
  // Member `index` of object stream `stream_id`, which must be object
  // `id` (see object_stream_member_index).
  PdfResult<Primitive> resolve_in_object_stream(std::uint64_t id, std::uint64_t stream_id,
                                                std::uint64_t index, ParseFlags flags);

  const Storage& storage_;
  std::mutex in_progress_mutex_;
  std::vector<PlainRef> in_progress_;
};

// A Reference resolved with every kind allowed; anything else unchanged.
PdfResult<Primitive> resolve_primitive(Primitive value, ObjectResolver& resolver);

// The stored bytes [start, end) of stream `id`, decrypted and run through
// `filters`; no cache. While the store's repair runs, a failing FlateDecode
// that inflated at least 64 bytes before the damage passes those on.
PdfResult<SharedBytes> decode_stream_data(const Storage& storage, PlainRef id, std::uint64_t start,
                                          std::uint64_t end, std::span<const DecodeFilter> filters);

}  // namespace ofd::pdf
