#include "pdf/file/object_store.h"

#include <fmt/format.h>

#include <algorithm>

#include "pdf/core/lexer.h"
#include "pdf/filters/filters.h"
#include "pdf/object/parse_object.h"
#include "pdf/object/typed_stream.h"

namespace ofd::pdf {

namespace {

using E = PdfReadError;

// Below this many bytes a lenient inflate is taken for noise rather than
// content: the Flate error is kept.
constexpr std::size_t kMinLenientInflateBytes = 64;

Context ref_context(PlainRef ref) {
  return {{"r", fmt_plain_ref_debug(ref)}};
}

}  // namespace

PdfResult<Primitive> DocumentResolver::resolve_object(PlainRef ref, ParseFlags flags) {
  auto entry = xref_table_get(storage_.xref_table, ref.id);
  if (!entry) return pdf_fail(pdf_try(std::move(entry.error())));
  if (const auto* f = entry->get_if<XRefEntry::InFile>()) {
    return resolve_in_file(ref, *f, flags);
  }
  if (const auto* s = entry->get_if<XRefEntry::InObjectStream>()) {
    return resolve_in_object_stream(ref.id, s->stream_id, s->index, flags);
  }
  if (entry->get_if<XRefEntry::Free>() != nullptr) return pdf_fail(E::FreeObject{ref.id});
  if (entry->is_missing()) return pdf_fail(E::NullRef{ref.id});
  const auto site = std::source_location::current();
  return pdf_fail(E::Other{
      fmt::format("Unimplemented @ {}:{}", catch_site_path(site.file_name()), site.line())});
}

PdfResult<Primitive> DocumentResolver::resolve_in_file(PlainRef ref, const XRefEntry::InFile& row,
                                                       ParseFlags flags) {
  const std::uint64_t size = storage_.source.size();
  const bool inside = row.offset <= size && storage_.header_offset <= size - row.offset;
  // What the row leads to: none past the end of the data.
  std::optional<PdfResult<PlainRef>> header;
  if (inside) {
    const std::uint64_t p = storage_.header_offset + row.offset;
    Lexer probe(storage_.source.subspan(static_cast<std::size_t>(p)), p);
    header = parse_object_header(probe);
    if (*header && (*header)->id == ref.id && (*header)->gen == row.gen) {
      return parse_object_at(ref, p, flags);
    }
  }
  // The row does not lead to this object (a damaged table, or the rows at
  // offset 0 of a cross-reference stream without widths): its header is
  // looked for among those the scan of the file found, as the repair would
  // find it. The object the row does lead to is never taken for it: a page
  // would show another page's content.
  if (auto at =
          storage_.headers.find_last(storage_.source, ref.id, row.gen, storage_.header_offset)) {
    return parse_object_at(ref, *at, flags);
  }
  if (!header) return pdf_fail(pdf_try(pdf_try(E::ContentReadPastBoundary{}), ref_context(ref)));
  // Another object's header: this one is not in the file.
  if (*header) return pdf_fail(E::NullRef{ref.id});
  return pdf_fail(pdf_try(std::move(header->error()), ref_context(ref)));
}

PdfResult<Primitive> DocumentResolver::parse_object_at(PlainRef ref, std::uint64_t at,
                                                       ParseFlags flags) {
  Lexer lexer(storage_.source.subspan(static_cast<std::size_t>(at)), at);
  const ObjectDecryption* decryptor = storage_.decryptor ? &*storage_.decryptor : nullptr;
  auto object = parse_indirect_object(lexer, *this, decryptor, flags);
  if (!object) return pdf_fail(pdf_try(std::move(object.error()), ref_context(ref)));
  return std::move(object->second);
}

PdfResult<Primitive> DocumentResolver::resolve_in_object_stream(std::uint64_t id,
                                                                std::uint64_t stream_id,
                                                                std::uint64_t index,
                                                                ParseFlags flags) {
  if (!flags.contains(ParseFlags::STREAM)) {
    return pdf_fail(E::PrimitiveNotAllowed{flags, ParseFlags::STREAM});
  }
  auto stream = resolve<ObjectStream>(PlainRef{stream_id, 0});
  if (!stream) return pdf_fail(std::move(stream.error()));
  // The member must be the object asked for: an index the cross-reference
  // stream wrote in too narrow a field has wrapped, or names another member
  // (perhaps of the very kind expected), or none; the member is then the
  // one the stream's header gives this number, and with none the object is
  // not in the stream.
  if (const auto member = object_stream_member_index(**stream, id, index)) {
    index = *member;
  } else if (index < (*stream)->numbers.size()) {
    return pdf_fail(E::Other{
        fmt::format("object stream {} holds object {} at index {}, not object {}", stream_id,
                    (*stream)->numbers[static_cast<std::size_t>(index)], index, id)});
  }
  auto slice = object_stream_slice(**stream, index, *this);
  if (!slice) return pdf_fail(pdf_try(std::move(slice.error())));
  const std::uint64_t len = slice->data->size();
  if (slice->end < slice->start || slice->end > len) {
    return pdf_fail(E::Other{fmt::format("invalid range {}..{}, but only have {} bytes",
                                         slice->start, slice->end, len)});
  }
  const auto bytes = std::span<const std::uint8_t>(*slice->data)
                         .subspan(static_cast<std::size_t>(slice->start),
                                  static_cast<std::size_t>(slice->end - slice->start));
  Lexer lexer(bytes, slice->start);
  auto member = parse_primitive(lexer, *this, nullptr, flags, kParseDepth);
  if (member || !is_eof_error(member.error())) return member;
  // The parser looks two tokens past an integer for "G R", so a member that
  // is a bare number ending its slice (the last member of a stream, often a
  // stream's /Length) would read as the end of the data. A copy of the
  // slice closed by "endobj", as an object in the file would be, lets it
  // end as the number it is.
  constexpr std::string_view kClose = "\nendobj";
  std::vector<std::uint8_t> padded(bytes.begin(), bytes.end());
  padded.insert(padded.end(), kClose.begin(), kClose.end());
  Lexer retry(padded, slice->start);
  return parse_primitive(retry, *this, nullptr, flags, kParseDepth);
}

PdfResult<std::shared_ptr<const void>> DocumentResolver::resolve_typed(PlainRef ref,
                                                                       const TypedFetchKey& key) {
  {
    std::lock_guard lock(in_progress_mutex_);
    if (std::find(in_progress_.begin(), in_progress_.end(), ref) != in_progress_.end()) {
      return pdf_fail(E::Other{"Recursive reference"});
    }
    in_progress_.push_back(ref);
  }
  struct Pop {
    DocumentResolver& self;
    ~Pop() {
      std::lock_guard lock(self.in_progress_mutex_);
      self.in_progress_.pop_back();
    }
  } pop{*this};

  auto read_afresh = [&]() -> PdfResult<std::shared_ptr<const void>> {
    auto object = resolve_object(ref, ParseFlags::ANY);
    if (!object) return pdf_fail(std::move(object.error()));
    return key.read(std::move(*object), *this);
  };
  auto cached = storage_.object_cache->get_or_compute(ref, [&]() -> PdfResult<CachedObject> {
    auto record = read_afresh();
    if (!record) {
      return CachedObject{&key, std::make_shared<const ErrorBox>(std::move(record.error())), 0,
                          true};
    }
    const std::size_t size = key.heap_size(record->get());
    return CachedObject{&key, std::move(*record), size, false};
  });
  // Only the cache's own refusal ("Recursive reference") arrives here.
  if (!cached) return pdf_fail(std::move(cached.error()));
  if (cached->key == &key) {
    // The stored failure is handed out shared, the first time as every time.
    if (cached->failed) return pdf_fail(pdf_shared(*static_cast<const ErrorBox*>(cached->value.get())));
    return cached->value;
  }
  // First fetched as another type, which owns the entry (its record or its
  // failure): read again for this one, outside the cache.
  return read_afresh();
}

PdfResult<SharedBytes> DocumentResolver::stream_data(PlainRef id, StreamFileRange range,
                                                     std::span<const DecodeFilter> filters) {
  return storage_.stream_cache->get_or_compute({id, filters.size()}, [&] {
    return decode_stream_data(storage_, id, range.start, range.end, filters);
  });
}

PdfResult<Primitive> resolve_primitive(Primitive value, ObjectResolver& resolver) {
  if (const auto* r = value.get_if<PlainRef>()) return resolver.resolve_object(*r, ParseFlags::ANY);
  return value;
}

PdfResult<SharedBytes> decode_stream_data(const Storage& storage, PlainRef id, std::uint64_t start,
                                          std::uint64_t end,
                                          std::span<const DecodeFilter> filters) {
  if (end < start || end > storage.source.size()) {
    return pdf_fail(pdf_try(E::ContentReadPastBoundary{}));
  }
  std::vector<std::uint8_t> raw(storage.source.begin() + static_cast<std::ptrdiff_t>(start),
                                storage.source.begin() + static_cast<std::ptrdiff_t>(end));
  std::span<const std::uint8_t> input = raw;
  if (storage.decryptor) {
    auto plain = decrypt_object_data(*storage.decryptor, id.id, id.gen, raw);
    if (!plain) return pdf_fail(pdf_try(std::move(plain.error())));
    input = *plain;
  }
  Bytes current;
  bool decoded = false;
  for (const DecodeFilter& filter : filters) {
    std::span<const std::uint8_t> in = decoded ? std::span<const std::uint8_t>(current) : input;
    auto out = apply_filter(in, filter);
    if (!out) {
      const bool flate = filter.get_if<DecodeFilter::FlateDecode>() != nullptr;
      if (!flate || !storage.repair_mode.load(std::memory_order_relaxed)) {
        return pdf_fail(std::move(out.error()));
      }
      Bytes lenient = inflate_lenient(in);
      if (lenient.size() < kMinLenientInflateBytes) return pdf_fail(std::move(out.error()));
      out = std::move(lenient);
    }
    current = std::move(*out);
    decoded = true;
  }
  if (!decoded) current.assign(input.begin(), input.end());
  return std::make_shared<const std::vector<std::uint8_t>>(std::move(current));
}

}  // namespace ofd::pdf
