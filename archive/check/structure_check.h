// The structural validity of a package's first document: what a reader
// that follows GB/T 33190 relies on before it draws anything.
//
//   - every part the document names is there under exactly that name (a
//     name that matches only in another letter case is a fault: other
//     readers look parts up case-sensitively), and every XML part it names
//     is well-formed; a page file that is there but does not read is named
//     with the XML reader's reason;
//   - IDs are not 0 and no ID is used twice (pages, templates, layers,
//     blocks, page objects, resources, annotations), and every page,
//     template, layer, block, page object and resource has one;
//   - MaxUnitID is present and at least every ID;
//   - every ResourceID, Font, DrawParam and ImageMask a page object carries
//     finds its resource in the scope the renderer looks it up in (for an
//     annotation's appearance, that of the page the annotation names, its
//     PageRes included), and every template a page names is a template of
//     the document.
//
// Each fault is one line of text. The OFD/A check reports them under
// "refs-integrity"; the repair mends what it can (MaxUnitID) and refuses a
// package for which lines remain. Objects read from template page files,
// annotation files and composite units are checked like a page's.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "core/model/ofd_package.h"

namespace ofd::archive {

struct StructureFaults {
  std::vector<std::string> lines;  // one per fault, in the order above
  std::uint64_t max_id = 0;        // the largest ID met (0: none)
  // The fault is MaxUnitID alone (absent or below max_id): the repair can
  // mend it by raising MaxUnitID.
  bool max_unit_id_low = false;
};

// The faults of the package's first document; none for a package without
// documents.
StructureFaults find_structure_faults(const OfdPackage& package);

// The IDs of the first document that other parts refer to: pages,
// templates, resources and annotations. The repair renumbers page content
// (pages, inline templates, template page files, composite units,
// annotation files) around them.
std::set<std::uint64_t> fixed_ids(const OfdPackage& package);

}  // namespace ofd::archive
