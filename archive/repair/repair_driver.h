// repair_ofda: one opened package turned into an OFD/A package.
//
// Refused first, with InvalidPackage errors: an encrypted package, one with
// several documents, one with a page whose file does not read
// ("第 {} 页的页面文件无法读取（{}），修复无法保留其内容，已拒绝修复"), and a
// signed one unless stripping was asked for. Then
// the `before` report, the steps in this order on the model:
//   strip_signatures (signed, stripping asked)     signature_strip.h
//   repair_document_info                           document_step.h
//   remove_dangling_refs, move_out_media           (here)
//   repair_attachments, generate_doc_id            attachment_step.h
//   unpack_embedded_collections                    font_step.h
//   embed_document_fonts (embed_fonts)             font_step.h
//   repair_images (fix_images)                     image_step.h
//   mend_structure                                 structure_step.h
// then write_package, read_package of the bytes and the `after` report of
// the re-read package, and last the repair marks (record_repair_info) in the
// returned model, which the `after` report therefore never sees. A re-read
// package that still has structural faults (structure_check.h) is refused
// with InvalidPackage "包结构存在修复无法处理的问题，未转为 OFD/A: {}" and
// the faults joined by "；"; so is a package the writer refuses, with the
// writer's reason. Otherwise only the reader can fail; its error is
// returned unchanged and no partial outcome survives.
// No file is read or written.
#pragma once

#include <vector>

#include "archive/repair/repair_records.h"
#include "core/error/ofd_error.h"
#include "core/model/ofd_package.h"

namespace ofd::archive {

OfdResult<RepairOutcome> repair_ofda(OfdPackage package, const FontResolver& resolver,
                                     const RepairOptions& options);

// Template definitions whose page file is missing are removed (one with
// inline content is its content and stays); annotation
// entries whose file is missing lose their File location (the annotation
// stays). One "dangling-ref-removed" per item.
void remove_dangling_refs(OfdPackage& package, std::vector<RepairAction>& actions);

// Audio and video resources with an ID and a MediaFile are taken out of the
// package, their SM3 digest recorded ("media-removed-with-digest"); the
// objects still drawing them go too (drop_removed_media_users).
void move_out_media(OfdPackage& package, std::vector<RepairAction>& actions);

}  // namespace ofd::archive
