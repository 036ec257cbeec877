// convert_to_ofda: a package that needs no real repair, made OFD/A.
//
// Only the document-level step runs (DocType, Permissions, VPreferences,
// video objects, non-Goto actions, outline targets), recording nothing: no
// check, no DocID, no font or image work, no repair marks. Refused, in this
// order, with an InvalidPackage error that says what to do instead:
//   an encrypted package (a part path ends with "Encryption.xml"),
//   a package with two or more documents,
//   a signed package (its only document has at least one signature entry).
#pragma once

#include "core/error/ofd_error.h"
#include "core/model/ofd_package.h"

namespace ofd::archive {

OfdResult<OfdPackage> convert_to_ofda(OfdPackage package);

}  // namespace ofd::archive
