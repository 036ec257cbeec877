// Cross-reference sections and trailer: where a file's objects are.
//
// read_xref_and_trailer follows "startxref" to the newest section (a
// classic table or a cross-reference stream), sizes the table from that
// section's trailer /Size, or the end of its rows where they run past it
// (at most kMaxXRefSize), then follows /Prev to the
// older sections, newest first, each filling only entries still missing.
// Every offset written in the file counts from the header offset. A /Prev
// that returns to a section already read (the newest one included), a
// /Prev out of range or an older section that does not read ends the chain
// quietly, with the sections read so far. Afterwards every entry
// that is still missing or free becomes a free entry of one ascending free
// list (generation 65535).
//
// A classic subsection numbered one too high ("xref 1 5" over rows that
// start with the free head of the list, so each row sits one object below
// its own number) is numbered one lower when its section is read: its first
// row is written as free and its first row in use leads to the header of
// the object one below that row's number. Its head then numbers nothing
// (it overrides no row of another subsection). The rule is settled from the
// section's rows and the headers they lead to, never from which object a
// reader happens to ask for first; on a table whose rows lead to their own
// headers it cannot fire. Every other free row stays free, so an object an
// update freed does not come back. parse_xref_section, which sees no more
// of the file than the section, gives the rows as written.
//
// Hybrid files: a classic section whose trailer has /XRefStm is read with
// the cross-reference stream at that offset, for the newest section and for
// every /Prev one. An in-use row of the table keeps the table's value; a
// number the table omits or marks free takes the stream's row. A /XRefStm
// that does not lead to a readable stream is passed over (the table stands
// alone), and the stream's own /Prev is not followed.
//
// Cross-reference streams: W must hold three widths; rows that the data
// cannot hold fail with "not enough xref data" (or, with
// tolerate_short_xref_stream, are cut to the whole rows present); a width
// of 0 for the type means type 1. Widths all 0 make rows without data (in
// use at offset 0); they are made only as far as a table can reach
// (kMaxXRefSize), and once for numbers that several Index pairs repeat.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "pdf/core/error.h"
#include "pdf/core/lexer.h"
#include "pdf/core/primitive.h"
#include "pdf/core/xref_table.h"
#include "pdf/crypt/security_handler.h"
#include "pdf/object/catalog.h"
#include "pdf/object/doc_info.h"
#include "pdf/object/read_handle.h"
#include "pdf/object/resolver.h"
#include "pdf/object/typed_stream.h"

namespace ofd::pdf {

// The dictionary of a cross-reference stream (/Type /XRef).
struct XRefInfo {
  std::uint32_t size = 0;            // /Size
  std::vector<std::uint32_t> index;  // /Index; [0, size] when absent
  std::optional<std::int32_t> prev;  // /Prev
  std::vector<std::size_t> w;        // /W
};

// The trailer dictionary as a record. The catalog is shared through the
// typed fetch (a direct one is read in place); the document information is
// read in place.
struct Trailer {
  std::optional<std::int32_t> size;
  std::optional<std::int32_t> prev_trailer_pos;
  RcRef<Catalog> root;
  std::optional<RcRef<CryptDict>> encrypt_dict;
  std::optional<InfoDict> info_dict;
  std::vector<PdfString> id;
};

// Position of the first "%PDF-" lying wholly within the first 1024 bytes;
// 0 when there is none.
std::uint64_t find_pdf_header(std::span<const std::uint8_t> source);

struct XRefAndTrailer {
  XRefTable table;
  Dictionary trailer;  // the newest section's
};
PdfResult<XRefAndTrailer> read_xref_and_trailer(std::span<const std::uint8_t> source,
                                                std::uint64_t header_offset,
                                                ObjectResolver& resolver);

struct ParsedXRefSection {
  std::vector<XRefSection> subsections;
  Dictionary trailer;
  bool classic = false;  // a table "xref ... trailer", not a stream
};
PdfResult<ParsedXRefSection> parse_xref_section(Lexer& lexer, ObjectResolver& resolver);

PdfResult<XRefInfo> read_xref_info(Primitive value, ObjectResolver& resolver);
PdfResult<Stream<XRefInfo>> read_stream_xref_info(Primitive value, ObjectResolver& resolver);
PdfResult<Trailer> read_trailer(Primitive value, ObjectResolver& resolver);
// A String: that one id; an Array: its String elements; else none.
std::vector<PdfString> read_trailer_ids(Primitive value);

}  // namespace ofd::pdf
