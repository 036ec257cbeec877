// The outline (bookmarks) of a converted document.
//
// Each PDF outline item with a title becomes an OFD OutlineElem whose
// target is the OFD page its destination leads to, written in the
// standard's form (a Goto action to the page's id); an item without a
// title leaves no entry of its own, its children take its place.
//
// Destination page of an item:
//   - an action (/A) with a named destination: the name looked up among
//     the named destinations, then the page among the converted pages;
//     an explicit destination: its page;
//   - without an action, its /Dest, explicit or named, the same way;
//   - nothing found (or a page that was not converted): the first page.
// Named destinations are the catalog's /Names /Dests tree, then its
// older /Dests dictionary for names the tree does not have.
//
// The walk follows /First and /Next as the file links them. The links come
// from the file: every item is read at most once (a cycle ends the chain
// where it closes) and the entries go no deeper than kMaxOutlineDepth
// levels (items below are left out), since the document model writes
// outlines recursively. Nothing here fails or warns: an item that does not
// resolve ends its sibling chain, a tree walk error keeps what it found.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/model/document_root.h"
#include "pdf/core/primitive.h"
#include "pdf/file/open_pdf.h"
#include "pdf/object/catalog.h"
#include "pdf/object/resolver.h"

namespace ofd::pdf2ofd {

// Page object reference -> 1-based page number, of the pages converted.
using PageNumbers = std::map<pdf::PlainRef, std::uint64_t>;
// 1-based page number -> OFD page id (the registry's page_ids).
using PageIds = std::map<std::uint64_t, std::uint64_t>;

// The named destinations of the document: name text -> page reference.
std::map<std::string, pdf::PlainRef> named_destinations(const pdf::PdfFile& pdf,
                                                        pdf::ObjectResolver& resolver);
std::map<std::string, pdf::PlainRef> named_destinations(const pdf::Catalog& catalog,
                                                        pdf::ObjectResolver& resolver);

// None when the outline gives no entry.
std::optional<std::vector<OutlineElem>> convert_outlines(const pdf::PdfFile& pdf,
                                                         pdf::ObjectResolver& resolver,
                                                         const PageNumbers& page_numbers,
                                                         const PageIds& page_ids);

}  // namespace ofd::pdf2ofd
