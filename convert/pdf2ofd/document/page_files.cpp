/*
 * Turns one converted page into deflated bytes filed under its part path, and hands back a thin
 * entry in its place. The passes before serialization edit the page in place, and `files` gathers
 * the results from call to call.
 */
#include "convert/pdf2ofd/document/page_files.h"

#include <algorithm>
#include <string>
#include <utility>

#include "convert/pdf2ofd/document/page_clips.h"
#include "convert/pdf2ofd/document/page_numbers.h"
#include "convert/pdf2ofd/document/text_runs.h"
#include "core/package/part_path.h"
#include "core/xml/xml_writer.h"

namespace ofd::pdf2ofd {

OfdResult<OfdPage> write_page_file(OfdPage page, std::string_view document_folder, PageFiles& files) {
  if (!page.base_loc) return page;
  join_text_runs(page);
  drop_page_covering_clips(page);
  // Rounding comes after joining, which adds offsets to text code coordinates and would bring
  // unrounded sums back.
  round_page_numbers(page);
  XmlElement element = write_page(page);
  std::erase_if(element.attributes,
                [](const XmlAttribute& a) { return a.name == "ID" || a.name == "BaseLoc"; });
  auto deflated = files.deflater.deflate(serialize_xml_document(element));
  if (!deflated) return ofd_fail(ofd_error(OfdErrorKind::Io, std::move(deflated.error().message)));
  files.deflated.insert_or_assign(normalize_part_path(std::string(document_folder) + "/" + *page.base_loc),
                                  std::move(*deflated));
  OfdPage entry;
  entry.id = page.id;
  // BaseLoc is moved out only now, because the part path above is built from it.
  entry.base_loc = std::move(page.base_loc);
  // The writer keeps the bytes of a page file it has no records of.
  entry.unread = "written by the conversion";
  return entry;
}

}  // namespace ofd::pdf2ofd
