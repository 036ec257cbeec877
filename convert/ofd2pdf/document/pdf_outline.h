// The document-level data carried over after the pages: the outline
// (bookmarks) of every document, each item pointing at one written page,
// and the attachments as embedded files of the catalog's name dictionary.
// Neither step fails a conversion; attachments only add warnings.
//
// An outline item's page: its target cut at the first "#", leading "/"
// removed, is compared with each written page's location (equal, or the
// location ends with "/" and the text). A target of the form "#<PageID>"
// (what a Goto action leaves) points at the written page of the item's own
// document with that ID.
// Whatever matches nothing points at the first written page.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "convert/ofd2pdf/document/ofd2pdf_options.h"
#include "convert/ofd2pdf/writer/pdf_writer.h"
#include "core/model/ofd_package.h"

namespace ofd::ofd2pdf {

// What an outline item is compared with, one per written page.
struct WrittenPage {
  // "{folder}/Pages/Page_{n}/Content.xml" (n its 1-based position in its
  // document) without a BaseLoc; else the BaseLoc resolved against
  // "{folder}/Document.xml"; without a leading "/".
  std::string location;
  std::size_t document = 0;
  std::optional<std::uint64_t> id;  // the page's ID in Document.xml
  std::int32_t object = 0;          // the page object's number
};

// The locations and IDs of the selected pages, in page order (objects 0).
std::vector<WrittenPage> collect_selected_pages(const OfdPackage& package,
                                                const std::vector<PagePair>& selected);

// The outline of every document's top-level items, in package order, as
// one list linked by Prev and Next: the root's number and the number of
// items of every level, or none when no document has one. An item's
// descendants take the numbers right after its own and are written before
// it; every item with children is open (Count = all its descendants).
std::optional<std::pair<std::int32_t, std::uint64_t>> write_outline(
    PdfWriter& writer, ObjectNumbers& numbers, const OfdPackage& package,
    const std::vector<WrittenPage>& pages);

struct EmbeddedFiles {
  std::vector<std::pair<std::string, std::int32_t>> files;  // name, file specification
  std::vector<std::string> warnings;
};

// Embeds every attachment found in the package, documents in order:
// "外部附件不迁移: {}" (the name) for an http or https location, "附件缺失: {}"
// (the resolved path) for one that names no part.
EmbeddedFiles write_attachments(PdfWriter& writer, ObjectNumbers& numbers,
                                const OfdPackage& package);

}  // namespace ofd::ofd2pdf
