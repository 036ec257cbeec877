// Opening a PDF held in memory: the regular route through the
// cross-reference chain, and the repair that rebuilds the table by scanning
// the bytes when anything on that route fails.
//
// Regular route: header, read_xref_and_trailer, setup_decryption, a check
// that the catalog's page tree root and its direct kids can be fetched,
// then the trailer record. Any failure there is dropped and the repair runs
// on the same store; only the repair's own failure is reported.
//
// Repair: every "N G obj" header of the file is collected (headers written
// inside strings or streams too); for each object number the last
// definition in the file wins, so an incrementally updated file pairs its
// newest Root with its newest bodies. Object streams are found by their
// byte pattern (/N, /First and "stream" within kRepairObjectStreamWindow
// bytes), decoded by the filters their dictionaries name, and fill only
// numbers that have no direct definition, the last object stream in the
// file first. The trailer is the last "trailer"
// dictionary with /Root (else the first one), else a cross-reference
// stream dictionary with /Root, else a catalog found by its /Type. The
// caches are emptied before the trailer record is read, so nothing read
// through the broken table survives.
//
// While a repair runs, the store's repair_mode lets a damaged Flate stream
// pass on what it inflated.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "pdf/core/error.h"
#include "pdf/core/primitive.h"
#include "pdf/file/object_store.h"
#include "pdf/file/xref_sections.h"
#include "pdf/filters/filters.h"
#include "pdf/object/page/page.h"

namespace ofd::pdf {

// An opened document: its store and its trailer. The source bytes belong
// to the caller and must outlive it.
struct PdfFile {
  std::unique_ptr<Storage> storage;
  Trailer trailer;
  // True when the regular route failed and the table was rebuilt.
  bool repaired = false;
};

// Caches may be null: fresh ones are made.
PdfResult<PdfFile> open_pdf_with_repair(std::span<const std::uint8_t> source,
                                        std::span<const std::uint8_t> password,
                                        ReaderOptions options,
                                        std::shared_ptr<ObjectCache> object_cache = nullptr,
                                        std::shared_ptr<StreamCache> stream_cache = nullptr);

// Installs the store's decryptor from the trailer's /Encrypt, the first
// /ID string and the password. No /Encrypt: nothing to do. An Encrypt
// dictionary that does not read opens the file without decryption and is
// recorded in storage.unreadable_encrypt. ID absent or empty: MissingEntry
// "ID" / "ID[0]" of "Trailer"; a wrong password or unsupported parameters:
// the handler's error inside Try.
PdfResult<void> setup_decryption(Storage& storage, const Dictionary& trailer,
                                 std::span<const std::uint8_t> password);

// The number after the first occurrence of `key` in the window, after any
// LF, CR or space; absent when no digits follow or they overflow.
std::optional<std::uint64_t> find_key_number(std::span<const std::uint8_t> window,
                                             std::string_view key);

// While the store repairs: what inflate_lenient gets out of the bytes;
// otherwise nothing.
Bytes inflate_tolerant_if_repairing(const Storage& storage, std::span<const std::uint8_t> bytes);

// Page n (0-based) of the document, found by find_page from the catalog's
// /Pages. No /Pages: Other "catalog has no page tree".
PdfResult<PageRc> get_page(const PdfFile& file, std::uint32_t n);

}  // namespace ofd::pdf
