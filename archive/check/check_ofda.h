// check_ofda: an opened OFD package against the fourteen rules of the
// OFD/A archival profile (GB/T 42133).
//
//   #  rule                    passes when
//   1  doc-type-ofd-a          DocType of OFD.xml is exactly "OFD-A"
//   2  single-doc              OFD.xml has fewer than two DocBody entries
//   3  no-encryption           no part path ends with "Encryption.xml"
//   4  no-permissions          the first document has no Permissions
//   5  no-vpreferences         ... and no VPreferences
//   6  image-format-whitelist  every image resource has a whitelisted format
//   7  fonts-embedded          every font resource's FontFile is a part
//   8  pageblock-depth         object lists nest less than 4 deep
//   9  no-video                no VideoObject
//   10 no-non-goto-actions     no action other than Goto
//   11 refs-integrity          media, attachments, templates, annotation
//                              files and outline targets all lead to parts
//   12 metadata-docid          the first DocBody's DocInfo has a DocID
//   13 extensions-absent       Document.xml has no Extensions element
//   14 signature-valid         every signature verifies
//
// Rules 4 to 14 look at the first document only; a package without
// documents gets the first three items alone. The check reads the model and
// the parts, changes neither and never fails: every problem is a failed
// item or a line of its detail.
#pragma once

#include "archive/check/compliance_report.h"
#include "core/model/ofd_package.h"

namespace ofd::archive {

ComplianceReport check_ofda(const OfdPackage& package);

}  // namespace ofd::archive
