// The annotation layout a package is written with (internal to the package
// writer, declared here for its tests).
//
// GB/T 33190 lists annotations by page: the index holds one "Page" entry
// per page with the location of that page's annotation part, rooted
// "PageAnnot", whose "Annot" elements carry each annotation's attributes
// and appearance. Older builds of this tool listed every annotation in the
// index ("Annot" with ID, Type, PageRef, File) with a part of its own
// rooted "Annot" with "PageBlock" children; other readers find none of
// those. A list that holds such entries is written in the standard layout:
// the annotations of each page go, in list order, into one new page part
// beside the index (Page_{n}/Annotation.xml, n the page's position from
// 0; Page_{n}_{k}/Annotation.xml when a part of the package stands in the
// way), and the parts they came from, which nothing names any more, leave
// the package. A page whose entries are all "Page" entries already keeps
// its part as it is.
//
// What stays as it was: an entry without a page (it belongs to no page
// part), and an entry whose part does not read (its appearance would be
// lost); such entries keep the older form, which the reader still reads.
// An entry with neither a part nor anything else than its page says
// nothing and is dropped.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/model/annotation.h"
#include "core/model/ofd_package.h"
#include "core/package/part_map.h"

namespace ofd {

struct StandardAnnotations {
  std::vector<OfdAnnot> index;  // the entries to write
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> parts;  // new page parts, by path
  std::vector<std::string> removed;  // the part paths folded into them
  std::uint64_t max_id = 0;          // the largest ID given to an annotation that had none, or to
                                     // the block of an appearance
};

// The standard layout of the document's annotation list, or none when the
// list holds nothing but "Page" entries (or there is no list). `index_path`
// is the rooted path of the index part; `fallback_date` the LastModDate
// of annotations that carry no date.
std::optional<StandardAnnotations> standard_annotations(const OfdDocument& doc,
                                                        const PartMap& parts,
                                                        const std::string& index_path,
                                                        std::string_view fallback_date);

// The date written for annotations without one: the day that the document
// information's ModDate, else its CreationDate, begins with
// (leading_calendar_date), else today's (UTC).
std::string annotation_fallback_date(const DocBody* body);

}  // namespace ofd
