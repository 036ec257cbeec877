// A resolver over objects written as PDF text, for the typed-reader tests.
//
//   FakeResolver r("1 0 obj << /Kids [2 0 R] >> endobj 2 0 obj 5 endobj");
//   r.mark_free(3);
//
// Objects are parsed once, in order, with the resolving parser over the
// resolver itself (so an indirect /Length may name an earlier object).
// resolve_object hands out a fresh copy each time; an absent number is
// NullRef, a freed one FreeObject, a kind outside the flags
// PrimitiveNotAllowed. Typed fetches are cached per (reference, type) with
// failures kept and handed out again as Shared, and a fetch of a key that
// is still being read fails with "Recursive reference". stream_data slices
// the text and runs the filters.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "pdf/core/lexer.h"
#include "pdf/core/object_parser.h"
#include "pdf/object/parse_object.h"
#include "pdf/object/resolver.h"

namespace ofd::pdf::testing {

class FakeResolver final : public ObjectResolver {
 public:
  explicit FakeResolver(std::string text = {}, ReaderOptions options = {})
      : text_(std::move(text)), options_(options) {
    Lexer lexer(text_);
    while (lexer_next_token(lexer)) {
      auto object = parse_indirect_object(lexer, *this, nullptr, ParseFlags::ANY);
      if (!object) {
        parse_error_ = object.error();
        break;
      }
      objects_.insert_or_assign(object->first.id, std::move(object->second));
    }
  }

  void mark_free(std::uint64_t id) { free_.insert(id); }
  void set_options(ReaderOptions o) { options_ = o; }
  // The first object that failed to parse (tests check there was none).
  const std::optional<PdfReadError>& parse_error() const { return parse_error_; }
  // How often a typed fetch ran its reader (a cache hit does not).
  std::size_t typed_reads() const { return typed_reads_; }
  std::size_t object_resolutions() const { return resolutions_; }

  PdfResult<Primitive> resolve_object(PlainRef ref, ParseFlags flags) override {
    ++resolutions_;
    if (free_.contains(ref.id)) return pdf_fail(PdfReadError::FreeObject{ref.id});
    const auto it = objects_.find(ref.id);
    if (it == objects_.end()) return pdf_fail(PdfReadError::NullRef{ref.id});
    const auto bit = static_cast<std::uint16_t>(1u << kind_bit(it->second));
    if (!flags.intersects(bit)) return pdf_fail(PdfReadError::PrimitiveNotAllowed{flags, bit});
    return it->second;
  }

  PdfResult<std::shared_ptr<const void>> resolve_typed(PlainRef ref,
                                                       const TypedFetchKey& key) override {
    const auto slot = std::pair{ref, &key};
    if (const auto it = cache_.find(slot); it != cache_.end()) {
      if (const auto* e = std::get_if<PdfReadError>(&it->second)) return pdf_fail(*e);
      return std::get<std::shared_ptr<const void>>(it->second);
    }
    if (in_progress_.contains(slot)) return pdf_fail(PdfReadError::Other{"Recursive reference"});
    in_progress_.insert(slot);
    auto value = resolve_object(ref, ParseFlags::ANY);
    PdfResult<std::shared_ptr<const void>> read =
        value ? (++typed_reads_, key.read(std::move(*value), *this))
              : PdfResult<std::shared_ptr<const void>>(pdf_fail(std::move(value.error())));
    in_progress_.erase(slot);
    if (!read) {
      PdfReadError shared = pdf_shared(ErrorBox(std::move(read.error())));
      cache_.emplace(slot, shared);
      return pdf_fail(std::move(shared));
    }
    cache_.emplace(slot, *read);
    return read;
  }

  PdfResult<SharedBytes> stream_data(PlainRef, StreamFileRange range,
                                     std::span<const DecodeFilter> filters) override {
    if (range.start > range.end || range.end > text_.size()) {
      return pdf_fail(PdfReadError::Bounds{range.end, text_.size()});
    }
    Bytes data(text_.begin() + static_cast<std::ptrdiff_t>(range.start),
               text_.begin() + static_cast<std::ptrdiff_t>(range.end));
    for (const DecodeFilter& f : filters) {
      auto out = apply_filter(data, f);
      if (!out) return pdf_fail(std::move(out.error()));
      data = std::move(*out);
    }
    return std::make_shared<const Bytes>(std::move(data));
  }

  ReaderOptions parse_options() const override { return options_; }

 private:
  // The ParseFlags bit of a kind: INTEGER, STREAM, DICT, NUMBER, ...
  static unsigned kind_bit(const Primitive& p) {
    switch (p.kind()) {
      case PrimitiveKind::Integer: return 0;
      case PrimitiveKind::Stream: return 1;
      case PrimitiveKind::Dictionary: return 2;
      case PrimitiveKind::Number: return 3;
      case PrimitiveKind::Name: return 4;
      case PrimitiveKind::Array: return 5;
      case PrimitiveKind::String: return 6;
      case PrimitiveKind::Boolean: return 7;
      case PrimitiveKind::Null: return 8;
      case PrimitiveKind::Reference: return 9;
    }
    return 8;
  }

  std::string text_;
  ReaderOptions options_;
  std::map<std::uint64_t, Primitive> objects_;
  std::set<std::uint64_t> free_;
  std::optional<PdfReadError> parse_error_;
  using Slot = std::pair<PlainRef, const TypedFetchKey*>;
  std::map<Slot, std::variant<std::shared_ptr<const void>, PdfReadError>> cache_;
  std::set<Slot> in_progress_;
  std::size_t typed_reads_ = 0;
  std::size_t resolutions_ = 0;
};

// One value written as PDF text, parsed without a context (no streams).
inline Primitive pdf_value(std::string_view text) {
  Lexer lexer(text);
  auto v = parse_primitive_no_resolve(lexer, nullptr, ParseFlags::ANY);
  return v ? std::move(*v) : Primitive();
}

}  // namespace ofd::pdf::testing
