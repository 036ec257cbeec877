// ObjectResolver: the one way a typed reader reaches other objects.
//
// Every reader above the parser is handed a resolver with the value it
// reads and never sees the store behind it. The interface has four
// operations:
//   resolve_object  the referenced object as a fresh Primitive;
//   resolve_typed   the object read as a record type and shared, keyed by
//                   that type's TypedFetchKey (one virtual operation for
//                   every record type; resolve<T> is the typed face);
//   stream_data     a stored stream's bytes, decrypted, with filters applied;
//   parse_options   the four ReaderOptions fixed when the file was opened.
//
// A typed fetch gives an RcRef<T>: the shared immutable record with the
// reference it was fetched by. Readers that meet a record either by
// reference or written in place keep a MaybeRef<T>.
//
// Nesting: resolve<T> counts the typed fetches open on this resolver (a
// page's Parent inside the page, a descendant font inside its Type0 font)
// and refuses the one past kMaxTypedFetchDepth, so an acyclic chain crafted
// deep enough cannot exhaust the stack. Cycles are the cache's business
// ("Recursive reference").
//
// One resolver value is used by one thread at a time; implementations say
// what they share between threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "pdf/core/error.h"
#include "pdf/core/parse_flags.h"
#include "pdf/core/primitive.h"
#include "pdf/filters/filter_apply.h"

namespace ofd::pdf {

class ObjectResolver;

// Options fixed when a document is opened and never changed afterwards.
struct ReaderOptions {
  // A bad value of an optional record field is dropped instead of failing
  // the record.
  bool tolerate_optional_errors = false;
  // Cross-reference stream data shorter than its rows is cut to the whole
  // rows present instead of failing.
  bool tolerate_short_xref_stream = false;
  // A content operator that fails is skipped instead of failing the stream.
  bool skip_bad_operators = false;
  // An indirect object without "endobj" is accepted.
  bool accept_missing_endobj = false;
  friend bool operator==(const ReaderOptions&, const ReaderOptions&) = default;
};

// Shared immutable bytes of decoded stream data.
using SharedBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

// The reference given to a record that was read in place from a direct
// dictionary where a shared handle is wanted: 2^64 - 2, generation 0.
inline constexpr PlainRef kDirectObjectRef{18446744073709551614ULL, 0};

// A typed reference: the object and generation numbers of an object that
// is read as T when it is fetched. Never resolved by the reader that keeps
// it.
template <class T>
struct Ref {
  PlainRef id;
  friend bool operator==(const Ref&, const Ref&) = default;
};

// The result of a typed fetch: the shared record and its reference. Every
// fetch of one reference as one type within a document shares one record.
template <class T>
struct RcRef {
  std::shared_ptr<const T> value;
  PlainRef ref;

  const T& operator*() const { return *value; }
  const T* operator->() const { return value.get(); }
};

// A record given inline (direct: a new shared record, no reference) or by
// reference (indirect: what the typed fetch gave).
template <class T>
class MaybeRef {
 public:
  // An empty handle (no record), only the starting state of a required
  // field a record reader fills in.
  MaybeRef() = default;
  static MaybeRef direct(T value) { return MaybeRef(std::make_shared<const T>(std::move(value))); }
  static MaybeRef indirect(RcRef<T> r) { return MaybeRef(std::move(r)); }

  bool is_indirect() const { return std::holds_alternative<RcRef<T>>(inner_); }
  // The reference of the indirect form; null for the direct form.
  const PlainRef* ref() const {
    const auto* r = std::get_if<RcRef<T>>(&inner_);
    return r ? &r->ref : nullptr;
  }
  const std::shared_ptr<const T>& shared() const {
    if (const auto* r = std::get_if<RcRef<T>>(&inner_)) return r->value;
    return std::get<std::shared_ptr<const T>>(inner_);
  }
  const T& operator*() const { return *shared(); }
  const T* operator->() const { return shared().get(); }

 private:
  explicit MaybeRef(std::shared_ptr<const T> v) : inner_(std::move(v)) {}
  explicit MaybeRef(RcRef<T> r) : inner_(std::move(r)) {}
  std::variant<std::shared_ptr<const T>, RcRef<T>> inner_;
};

// What a typed fetch needs to know of a record type: a name unique among
// cached types, the reader that makes the record from the object, and the
// record's heap-size estimate for the cache's accounting. One key exists per
// type (typed_fetch_key<T>); its address is the type's identity.
struct TypedFetchKey {
  std::string_view type_name;
  PdfResult<std::shared_ptr<const void>> (*read)(Primitive value, ObjectResolver& resolver);
  std::size_t (*heap_size)(const void* value);
};

// Specialised per cached record type T with
//   static constexpr std::string_view type_name;
//   static PdfResult<T> read(Primitive, ObjectResolver&);
//   static std::size_t heap_size(const T&);
template <class T>
struct CachedType;

template <class T>
const TypedFetchKey& typed_fetch_key() {
  static const TypedFetchKey key{
      CachedType<T>::type_name,
      [](Primitive value, ObjectResolver& resolver) -> PdfResult<std::shared_ptr<const void>> {
        auto record = CachedType<T>::read(std::move(value), resolver);
        if (!record) return pdf_fail(std::move(record.error()));
        return std::shared_ptr<const void>(std::make_shared<const T>(std::move(*record)));
      },
      [](const void* value) { return CachedType<T>::heap_size(*static_cast<const T*>(value)); }};
  return key;
}

class ObjectResolver {
 public:
  virtual ~ObjectResolver() = default;

  // The referenced object, parsed afresh, when its kind is in `flags`.
  // NullRef (no entry) and FreeObject (a free entry) are the failures that
  // optional fields read as absent.
  virtual PdfResult<Primitive> resolve_object(PlainRef ref, ParseFlags flags) = 0;
  // The object read by key.read and shared; the value is of the key's type.
  virtual PdfResult<std::shared_ptr<const void>> resolve_typed(PlainRef ref,
                                                               const TypedFetchKey& key) = 0;
  // The stored data of stream `id` (the absolute byte range in the file),
  // decrypted for the stream's reference and with `filters` applied in order.
  virtual PdfResult<SharedBytes> stream_data(PlainRef id, StreamFileRange range,
                                             std::span<const DecodeFilter> filters) = 0;
  virtual ReaderOptions parse_options() const = 0;

  // The typed fetch of T: fails past kMaxTypedFetchDepth open fetches.
  template <class T>
  PdfResult<RcRef<T>> resolve(PlainRef ref) {
    auto shared = resolve_typed_bounded(ref, typed_fetch_key<T>());
    if (!shared) return pdf_fail(std::move(shared.error()));
    return RcRef<T>{std::static_pointer_cast<const T>(std::move(*shared)), ref};
  }

 private:
  PdfResult<std::shared_ptr<const void>> resolve_typed_bounded(PlainRef ref,
                                                               const TypedFetchKey& key);
  std::size_t open_fetches_ = 0;
};

// The resolver of parses that must not or cannot resolve (the repair scan,
// inline-image dictionaries, trailers read before the store exists): every
// operation fails with Reference; the options are all off.
class NoResolver final : public ObjectResolver {
 public:
  PdfResult<Primitive> resolve_object(PlainRef ref, ParseFlags flags) override;
  PdfResult<std::shared_ptr<const void>> resolve_typed(PlainRef ref,
                                                       const TypedFetchKey& key) override;
  PdfResult<SharedBytes> stream_data(PlainRef id, StreamFileRange range,
                                     std::span<const DecodeFilter> filters) override;
  ReaderOptions parse_options() const override { return {}; }
};

}  // namespace ofd::pdf
