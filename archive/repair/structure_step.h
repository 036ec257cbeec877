// mend_structure: the structural faults the repair can mend without losing
// anything, as the last step before the package is written.
//
//   - a resource file, annotation list or attachment list that the document
//     names but the package lacks: the location is cleared
//     ("dangling-ref-removed"); a page's resource file likewise;
//   - a location that matches a part only in another letter case: it is
//     rewritten to name that part exactly ("location-case-fixed");
//   - a DrawParam reference (of an object or a layer) that finds no
//     drawing parameter: removed, which draws the same
//     ("drawparam-ref-removed");
//   - resources, pages and templates without ID: given fresh IDs past the
//     largest ("missing-ids-assigned"); nothing can name them, so nothing
//     is lost;
//   - an ID that several resources, pages, templates or annotation entries
//     hold: the holder that references of its kind name keeps it (the
//     first holder when none is named), the others, which nothing names,
//     get fresh IDs ("duplicate-ids-renumbered"); likewise an ID 0 that no
//     reference names;
//   - object, layer and block IDs of page content (pages, inline templates,
//     template page files, composite units, annotation files) that are
//     absent, 0 or already taken: renumbered past the largest ID
//     ("duplicate-ids-renumbered");
//   - MaxUnitID absent or below the largest ID: raised
//     ("max-unit-id-raised").
// What remains (a missing page file, an ID that references name on two
// holders, a Font or ResourceID that leads nowhere, a part that is not
// well-formed) is for the repair driver to refuse.
#pragma once

#include <vector>

#include "archive/repair/repair_records.h"
#include "core/model/ofd_package.h"

namespace ofd::archive {

void mend_structure(OfdPackage& package, std::vector<RepairAction>& actions);

}  // namespace ofd::archive
