/*
 * Turns a package's bookmarks and attachments into PDF objects. Selected pages are first listed
 * with their document, ID and part path; once the caller has given each its object number, the
 * outline is written as a linked tree whose destinations are looked up in that list. Attachments
 * are independent of the pages: each becomes a stream and a file specification, returned by name
 * for the catalog to reference. Both writers draw numbers from the shared ObjectNumbers, so the
 * order of calls decides the numbering.
 */
#include "convert/ofd2pdf/document/pdf_outline.h"

#include <charconv>
#include <string_view>

#include <fmt/format.h>

#include "core/package/part_map.h"
#include "core/package/part_path.h"

namespace ofd::ofd2pdf {

namespace {

// The result is a view into the argument, so the text behind it must outlive it.
std::string_view strip_slashes(std::string_view s) {
  while (!s.empty() && s.front() == '/') s.remove_prefix(1);
  return s;
}

// The whole rest after '#' must be a decimal number that fits 64 bits: "#12" gives 12, while "#",
// "#12a" and an overflowing number give none.
std::optional<std::uint64_t> page_id_of(std::string_view target) {
  if (target.size() < 2 || target.front() != '#') return std::nullopt;
  std::uint64_t id = 0;
  const char* end = target.data() + target.size();
  auto [ptr, ec] = std::from_chars(target.data() + 1, end, id);
  if (ec != std::errc{} || ptr != end) return std::nullopt;
  return id;
}

// Resolves a target to a page's object number: by ID within the item's own document, else by part
// path. A target that matches no selected page falls back to the first one, so a bookmark to a
// page left out still has a destination; 0 comes back only when there are no pages.
std::int32_t target_page(const std::string& target, std::size_t document,
                         const std::vector<WrittenPage>& pages) {
  if (pages.empty()) return 0;
  if (auto id = page_id_of(target)) {
    for (const WrittenPage& p : pages)
      if (p.document == document && p.id == id) return p.object;
    return pages.front().object;
  }
  std::string_view loc = strip_slashes(std::string_view(target).substr(0, target.find('#')));
  if (!loc.empty()) {
    // The leading slash keeps the match on whole path segments: "Page_1/Content.xml" matches
    // "Doc_0/Pages/Page_1/Content.xml" but not a folder named "OldPage_1".
    const std::string suffix = fmt::format("/{}", loc);
    for (const WrittenPage& p : pages)
      if (p.location == loc || p.location.ends_with(suffix)) return p.object;
  }
  return pages.front().object;
}

// An outline item with the document it belongs to.
struct Item {
  // Borrowed from the package, which must outlive the writing.
  const OutlineElem* elem;
  std::size_t document;
};

struct OutlineLevel {
  // Zero means no item has been written at this level.
  std::int32_t first = 0;
  std::int32_t last = 0;
  std::uint64_t count = 0;  // items written, all levels
};

// Writes siblings depth first, each item taking its number before its descendants and being
// written after them. With 20 as the next number, A with child A1, then B, become 20, 21 and 22,
// and the level's count is 3.
OutlineLevel write_items(PdfWriter& writer, ObjectNumbers& numbers, const std::vector<Item>& items,
                         std::int32_t parent, const std::vector<WrittenPage>& pages) {
  OutlineLevel level;
  std::int32_t previous = 0;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const OutlineElem& elem = *items[i].elem;
    const std::int32_t number = numbers.take();
    std::vector<Item> below;
    below.reserve(elem.children.size());
    for (const OutlineElem& c : elem.children) below.push_back({&c, items[i].document});
    const OutlineLevel children = write_items(writer, numbers, below, number, pages);
    PdfDict d;
    d.set("Title", text_string(elem.title)).set("Parent", PdfRef{parent});
    if (previous != 0) d.set("Prev", PdfRef{previous});
    // The next sibling takes the first number after this item's descendants.
    if (i + 1 < items.size()) d.set("Next", PdfRef{numbers.peek()});
    if (children.count > 0) {
      d.set("First", PdfRef{children.first})
          .set("Last", PdfRef{children.last})
          .set("Count", PdfValue::integer(static_cast<std::int64_t>(children.count)));
    }
    d.set("Dest", PdfArray{PdfRef{target_page(elem.dest, items[i].document, pages)},
                           PdfValue::integer(0), pdf_name("Fit")});
    writer.write_object(number, d);
    if (level.first == 0) level.first = number;
    level.last = number;
    level.count += 1 + children.count;
    previous = number;
  }
  return level;
}

bool is_web_location(std::string_view loc) {
  return loc.starts_with("http://") || loc.starts_with("https://");
}

}  // namespace

// Keeps the order of the selection, since the caller matches pages to drawn content by index. The
// object number is filled in later.
std::vector<WrittenPage> collect_selected_pages(const OfdPackage& package,
                                                const std::vector<PagePair>& selected) {
  std::vector<WrittenPage> out;
  out.reserve(selected.size());
  for (const PagePair& pair : selected) {
    const OfdDocument& doc = package.documents[pair.document];
    const OfdPage& page = doc.root.pages[pair.page];
    const std::string_view folder = strip_slashes(doc.folder);
    WrittenPage written;
    written.document = pair.document;
    written.id = page.id;
    if (page.base_loc) {
      written.location = std::string(strip_slashes(
          resolve_loc(*page.base_loc, fmt::format("{}/Document.xml", folder))));
    } else {
      // Page indexes start at 0 and folder numbers at 1, so the first page gets "Page_1".
      written.location = fmt::format("{}/Pages/Page_{}/Content.xml", folder, pair.page + 1);
    }
    out.push_back(std::move(written));
  }
  return out;
}

// Needs the pages' object numbers already set. Bookmarks of all documents are joined under one
// root in package order, and the returned count covers every level.
std::optional<std::pair<std::int32_t, std::uint64_t>> write_outline(
    PdfWriter& writer, ObjectNumbers& numbers, const OfdPackage& package,
    const std::vector<WrittenPage>& pages) {
  std::vector<Item> top;
  for (std::size_t d = 0; d < package.documents.size(); ++d) {
    const auto& outlines = package.documents[d].root.outlines;
    if (outlines)
      for (const OutlineElem& e : *outlines) top.push_back({&e, d});
  }
  if (top.empty()) return std::nullopt;
  const std::int32_t root = numbers.take();
  const OutlineLevel level = write_items(writer, numbers, top, root, pages);
  writer.write_object(root, PdfDict()
                                .set("Type", pdf_name("Outlines"))
                                .set("First", PdfRef{level.first})
                                .set("Last", PdfRef{level.last})
                                .set("Count", PdfValue::integer(static_cast<std::int64_t>(level.count))));
  return std::pair{root, level.count};
}

// An attachment that is external or whose part is absent adds a warning and is skipped before any
// number is taken, so the conversion goes on.
EmbeddedFiles write_attachments(PdfWriter& writer, ObjectNumbers& numbers,
                                const OfdPackage& package) {
  EmbeddedFiles out;
  for (const OfdDocument& doc : package.documents) {
    if (!doc.root.attachments_loc || !doc.attachments) continue;
    const std::string base = fmt::format("{}/Attachs/Attachments.xml", doc.folder);
    for (const Attachment& a : *doc.attachments) {
      if (!a.file_loc) continue;
      if (is_web_location(*a.file_loc)) {
        out.warnings.push_back(fmt::format("外部附件不迁移: {}", a.name));
        continue;
      }
      const std::string path(strip_slashes(resolve_loc(*a.file_loc, base)));
      const PartBuffer bytes = find_part(package.parts, path);
      if (!bytes) {
        out.warnings.push_back(fmt::format("附件缺失: {}", path));
        continue;
      }
      const std::int32_t spec = numbers.take();
      const std::int32_t stream = numbers.take();
      writer.write_stream(
          stream,
          PdfDict()
              .set("Type", pdf_name("EmbeddedFile"))
              .set("Params", PdfDict().set("Size", PdfValue::integer(
                                                       static_cast<std::int64_t>(bytes->size())))),
          std::span<const std::uint8_t>(*bytes));
      writer.write_object(spec, PdfDict()
                                    .set("Type", pdf_name("Filespec"))
                                    .set("F", literal_string(a.name))
                                    .set("UF", text_string(a.name))
                                    .set("EF", PdfDict().set("F", PdfRef{stream})));
      out.files.emplace_back(a.name, spec);
    }
  }
  return out;
}

}  // namespace ofd::ofd2pdf
