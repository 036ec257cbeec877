// The attachment step and the DocID step of the repair.
//
// repair_attachments makes the first document's attachment list fit the
// archival profile: an attachment whose file is not in the package is
// removed as a dangling reference; an audio or video attachment (by the
// extension of its Format, else of its Name) is moved out of the package
// with its SM3 digest recorded (GB/T 42133 6.15.2). All media actions come
// before all dangling ones.
//
// generate_doc_id gives the first DocBody a DocID when it has none (or only
// white space): a version 4 UUID (RFC 9562) from the operating system's
// random source, in upper case, 8-4-4-4-12.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "archive/repair/repair_records.h"
#include "core/model/ofd_package.h"

namespace ofd::archive {

void repair_attachments(OfdPackage& package, std::vector<RepairAction>& actions,
                        std::vector<std::string>& warnings);

void generate_doc_id(std::vector<DocBody>& bodies, std::vector<RepairAction>& actions);

// True for the eighteen audio and video names ("mp4", "mp3", ...), compared
// exactly.
bool is_media_extension(std::string_view ext);

}  // namespace ofd::archive
