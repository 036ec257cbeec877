// Signature stripping: every signature of the package removed, with what a
// reader sees of each seal kept.
//
// For every stamp of a signature whose seal picture is a PNG or JPEG image,
// the picture becomes an image resource of the document ("Res/Seal_{id}.png")
// drawn at the stamp's boundary on its page (on every page when the stamp
// names no page of the document). Stamps whose look cannot be kept (a vector
// seal, no boundary, no stamp at all) are reported. Then the signature
// lists, the DocBody's Signatures location and every part under
// "{folder}/Signs/" or named "Signatures.xml" go. A list entry without
// BaseLoc is read the way verification reads it (the entry describes itself,
// its value under "{folder}/Signs/Sign_{n}/").
//
// Actions, in order: per signature its "stamp-visual-lost" actions then its
// "signature-stripped"; after all signatures one "stamp-visual-preserved" per
// kept stamp. Never fails.
#pragma once

#include <string>
#include <vector>

#include "archive/repair/repair_records.h"
#include "core/model/ofd_package.h"

namespace ofd::archive {

void strip_signatures(OfdPackage& package, std::vector<RepairAction>& actions,
                      std::vector<std::string>& warnings);

}  // namespace ofd::archive
