// Opening: the regular route, falling back to the repair, and the page
// lookup over the opened document.
#include "pdf/file/open_pdf.h"

#include "pdf/file/repair.h"
#include "pdf/limits.h"
#include "pdf/object/read_scalar.h"

namespace ofd::pdf {

namespace {

using E = PdfReadError;

bool is_page_tree_node(const Dictionary& node) {
  const Primitive* type = dictionary_get(node, "Type");
  if (type != nullptr) {
    if (auto name = primitive_as_name(*type)) return *name == "Pages";
  }
  return dictionary_get(node, "Kids") != nullptr;
}

// The catalog's page tree root, fetched when given by reference.
PdfResult<RcRef<Dictionary>> page_tree_root(const Trailer& trailer, ObjectResolver& resolver) {
  const Primitive* pages = dictionary_get(*trailer.root, "Pages");
  if (pages == nullptr) return pdf_fail(E::Other{"catalog has no page tree"});
  return read_rc_ref<Dictionary, &read_dictionary>(*pages, resolver);
}

// The page tree is reachable: its root and every direct kid given by
// reference fetch as dictionaries. Deeper levels are not visited.
PdfResult<void> check_page_tree(const Trailer& trailer, ObjectResolver& resolver) {
  auto root = page_tree_root(trailer, resolver);
  if (!root) return pdf_fail(std::move(root.error()));
  if (!is_page_tree_node(**root)) return {};
  const Primitive* kids = dictionary_get(**root, "Kids");
  const auto* list = kids ? kids->get_if<Array>() : nullptr;
  if (list == nullptr) return {};
  for (const Primitive& kid : *list) {
    if (const auto* r = kid.get_if<PlainRef>()) {
      if (auto node = resolver.resolve<Dictionary>(*r); !node) {
        return pdf_fail(std::move(node.error()));
      }
    }
  }
  return {};
}

PdfResult<Trailer> open_regular(Storage& storage, std::span<const std::uint8_t> password) {
  XRefAndTrailer sections;
  {
    DocumentResolver resolver(storage);
    auto read = read_xref_and_trailer(storage.source, storage.header_offset, resolver);
    if (!read) return pdf_fail(std::move(read.error()));
    sections = std::move(*read);
  }
  storage.xref_table = std::move(sections.table);
  if (auto ok = setup_decryption(storage, sections.trailer, password); !ok) {
    return pdf_fail(std::move(ok.error()));
  }
  {
    DocumentResolver resolver(storage);
    auto check = read_trailer(Primitive(sections.trailer), resolver);
    if (!check) return pdf_fail(std::move(check.error()));
    if (auto ok = check_page_tree(*check, resolver); !ok) return pdf_fail(std::move(ok.error()));
  }
  DocumentResolver resolver(storage);
  return read_trailer(Primitive(std::move(sections.trailer)), resolver);
}

// Page n under `node`, at most `depth` more levels down.
PdfResult<RcRef<Dictionary>> find_page_in_tree(const RcRef<Dictionary>& node, std::uint32_t& n,
                                               unsigned depth, ObjectResolver& resolver) {
  const Primitive* kids = dictionary_get(*node, "Kids");
  const auto* list = kids ? kids->get_if<Array>() : nullptr;
  if (list == nullptr) return pdf_fail(E::Other{"page tree node without Kids"});
  for (const Primitive& kid : *list) {
    auto child = read_rc_ref<Dictionary, &read_dictionary>(kid, resolver);
    if (!child) return pdf_fail(std::move(child.error()));
    if (!is_page_tree_node(**child)) {
      if (n == 0) return std::move(*child);
      --n;
      continue;
    }
    const Primitive* count = dictionary_get(**child, "Count");
    const auto pages = count ? primitive_as_u32(*count) : PdfResult<std::uint32_t>(0);
    if (pages && n >= *pages) {
      n -= *pages;
      continue;
    }
    if (depth == 0) return pdf_fail(E::Other{"page tree too deep"});
    auto found = find_page_in_tree(*child, n, depth - 1, resolver);
    if (found || !found.error().is<E::PageNotFound>()) return found;
  }
  return pdf_fail(E::PageNotFound{n});
}

}  // namespace

PdfResult<PdfFile> open_pdf_with_repair(std::span<const std::uint8_t> source,
                                        std::span<const std::uint8_t> password,
                                        ReaderOptions options,
                                        std::shared_ptr<ObjectCache> object_cache,
                                        std::shared_ptr<StreamCache> stream_cache) {
  auto storage = std::make_unique<Storage>();
  storage->source = source;
  storage->header_offset = find_pdf_header(source);
  storage->options = options;
  if (object_cache) storage->object_cache = std::move(object_cache);
  if (stream_cache) storage->stream_cache = std::move(stream_cache);

  if (auto trailer = open_regular(*storage, password)) {
    return PdfFile{std::move(storage), std::move(*trailer), false};
  }
  auto trailer = repair_and_read_trailer(*storage, password);
  if (!trailer) return pdf_fail(std::move(trailer.error()));
  return PdfFile{std::move(storage), std::move(*trailer), true};
}

PdfResult<RcRef<Dictionary>> get_page(const PdfFile& file, std::uint32_t n) {
  DocumentResolver resolver(*file.storage);
  auto root = page_tree_root(file.trailer, resolver);
  if (!root) return pdf_fail(std::move(root.error()));
  if (!is_page_tree_node(**root)) {
    if (n == 0) return std::move(*root);
    return pdf_fail(E::Other{"page out of bounds"});
  }
  std::uint32_t left = n;
  auto page = find_page_in_tree(*root, left, kPageTreeSearchDepth, resolver);
  if (!page && page.error().is<E::PageNotFound>()) return pdf_fail(E::PageNotFound{n});
  return page;
}

}  // namespace ofd::pdf
