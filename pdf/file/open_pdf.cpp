// Opening: the regular route, falling back to the repair, and the page
// lookup over the opened document.
#include "pdf/file/open_pdf.h"

#include "pdf/file/repair.h"
#include "pdf/limits.h"
#include "pdf/object/page/page_tree.h"
#include "pdf/object/read_scalar.h"

namespace ofd::pdf {

namespace {

using E = PdfReadError;

// The catalog's page tree root, read with the catalog.
PdfResult<PagesRc> page_tree_root(const Trailer& trailer) {
  if (!trailer.root->pages) return pdf_fail(E::Other{"catalog has no page tree"});
  return *trailer.root->pages;
}

// The page tree is reachable: its root and every direct kid fetch as page
// tree nodes. Deeper levels are not visited.
PdfResult<void> check_page_tree(const Trailer& trailer, ObjectResolver& resolver) {
  auto root = page_tree_root(trailer);
  if (!root) return pdf_fail(std::move(root.error()));
  const auto* tree = std::get_if<PageTree>(&(*root)->value);
  // A root that is itself a single page has no kids, so having been fetched is enough for it to
  // pass.
  if (tree == nullptr) return {};
  for (const Ref<PagesNode>& kid : tree->kids) {
    if (auto node = resolver.resolve<PagesNode>(kid.id); !node) {
      return pdf_fail(std::move(node.error()));
    }
  }
  return {};
}

PdfResult<Trailer> open_regular(Storage& storage, std::span<const std::uint8_t> password) {
  XRefAndTrailer sections;
  {
    // The store's table is not filled yet at this point; the sections come straight from the
    // source bytes.
    DocumentResolver resolver(storage);
    auto read = read_xref_and_trailer(storage.source, storage.header_offset, resolver);
    if (!read) return pdf_fail(std::move(read.error()));
    sections = std::move(*read);
  }
  // The table goes into the store first, because the resolvers below look up every reference
  // through it.
  storage.xref_table = std::move(sections.table);
  // Must come before any typed read below: records are cached once read, so one parsed without the
  // decryptor would keep its encrypted strings.
  if (auto ok = setup_decryption(storage, sections.trailer, password); !ok) {
    return pdf_fail(std::move(ok.error()));
  }
  {
    DocumentResolver resolver(storage);
    // Reads a copy, since the dictionary is needed again for the final read.
    auto check = read_trailer(Primitive(sections.trailer), resolver);
    if (!check) return pdf_fail(std::move(check.error()));
    if (auto ok = check_page_tree(*check, resolver); !ok) return pdf_fail(std::move(ok.error()));
  }
  DocumentResolver resolver(storage);
  return read_trailer(Primitive(std::move(sections.trailer)), resolver);
}

}  // namespace

PdfResult<PdfFile> open_pdf_with_repair(std::span<const std::uint8_t> source,
                                        std::span<const std::uint8_t> password,
                                        ReaderOptions options,
                                        std::shared_ptr<ObjectCache> object_cache,
                                        std::shared_ptr<StreamCache> stream_cache) {
  // Held by pointer because the atomic member makes Storage immovable, while PdfFile itself is
  // moved out to the caller.
  auto storage = std::make_unique<Storage>();
  storage->source = source;
  // Is 0 when no header is found. With 10 bytes before "%PDF-", a row offset of 15 leads to byte
  // 25.
  storage->header_offset = find_pdf_header(source);
  storage->options = options;
  // Cache keys carry no file identity, so a cache passed in must not hold another document's
  // records. A repair empties it too.
  if (object_cache) storage->object_cache = std::move(object_cache);
  if (stream_cache) storage->stream_cache = std::move(stream_cache);

  if (auto trailer = open_regular(*storage, password)) {
    return PdfFile{std::move(storage), std::move(*trailer), false};
  }
  // The store keeps what the failed route left in it: a decryptor already installed is reused,
  // while the table is replaced.
  auto trailer = repair_and_read_trailer(*storage, password);
  if (!trailer) return pdf_fail(std::move(trailer.error()));
  return PdfFile{std::move(storage), std::move(*trailer), true};
}

PdfResult<PageRc> get_page(const PdfFile& file, std::uint32_t n) {
  DocumentResolver resolver(*file.storage);
  auto root = page_tree_root(file.trailer);
  if (!root) return pdf_fail(std::move(root.error()));
  return find_page(*root, resolver, n);
}

}  // namespace ofd::pdf
