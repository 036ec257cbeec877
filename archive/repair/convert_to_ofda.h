// convert_to_ofda: a package that needs no real repair, made OFD/A.
//
// Only the document-level step runs (DocType, Permissions, VPreferences,
// video objects, non-Goto actions, outline targets), recording nothing: no
// check, no DocID, no image work, no repair marks; of the font work only
// this: a font collection stored as a font file is replaced by its first
// face (unpack_embedded_collections), since no reader can tell its face.
// Refused, in this order, with an InvalidPackage error that says what to
// do instead:
//   an encrypted package (a part path ends with "Encryption.xml"),
//   a package with two or more documents,
//   a signed package (its only document has at least one signature entry),
//   a collection whose face cannot be taken out ("字型 {} 嵌入的是字体集合，
//   无法取出单一字型，已保留原状，未转为 OFD/A").
#pragma once

#include "core/error/ofd_error.h"
#include "core/model/ofd_package.h"

namespace ofd::archive {

OfdResult<OfdPackage> convert_to_ofda(OfdPackage package);

}  // namespace ofd::archive
