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
//   - two pages naming one page file (they would draw the same objects
//     under the same IDs): every page after the first gets a copy of the
//     file of its own, beside it ("shared-page-file-split"), whose objects
//     the content mend renumbers;
//   - an ID that several resources, pages, templates or annotation entries
//     hold: the resource that references of its kind name keeps it, else
//     the first named holder, else the first holder; the others get fresh
//     IDs ("duplicate-ids-renumbered"). A page or template among them that
//     references name takes them along: every PageRef, PageID and Dest of
//     "#id" (TemplateID for a template) naming it is rewritten, in every
//     OFD part and in the ObjectRef elements of custom tag files (two pages
//     of one ID keep the references with the first, which readers find).
//     Likewise an ID 0;
//   - object, layer and block IDs of page content (pages, inline templates,
//     template page files, composite units, annotation files) that are
//     absent, 0 or already taken: renumbered past the largest ID
//     ("duplicate-ids-renumbered"); a custom tag's ObjectRef naming such an
//     object of a page (the one object of the page with that ID) is
//     rewritten to the new ID ("object-refs-rewritten");
//   - MaxUnitID absent or below the largest ID: raised
//     ("max-unit-id-raised").
// What remains (a missing page file, an ID that references name on two
// resources, a Font or ResourceID that leads nowhere, a part that is not
// well-formed) is for the repair driver to refuse.
#pragma once

#include <vector>

#include "archive/repair/repair_records.h"
#include "core/model/ofd_package.h"

namespace ofd::archive {

void mend_structure(OfdPackage& package, std::vector<RepairAction>& actions);

}  // namespace ofd::archive
