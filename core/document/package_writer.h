// write_package: an OfdPackage back into the bytes of an OFD package.
//
// Writing starts from a copy of the package's part map (paths and shared
// buffers, never contents), regenerates from the records the XML parts the
// model describes, stores each under its location in the copy, and packs
// the copy. Every other part goes into the archive byte for byte, and
// nothing is removed: a part whose record was dropped from the model, or
// that no written part names any more, stays.
//
// Regenerated, per document, each only when the records it is made from
// differ from those the part map reads as (package_writer.cpp): each page's
// resource files (PageRes), the page file of every page with a BaseLoc that
// was read (Document.xml then lists the page by reference: ID and BaseLoc,
// and what the page took from its entry as read), the public and document
// resource files, the annotation list, the attachment list, the custom-tag
// list, the signature list and Document.xml; then OFD.xml. Document.xml
// goes back to the path it was read from (doc_root_path), so the DocRoot of
// OFD.xml keeps naming it. Kept as read: page files that did not read
// (OfdPage::unread), page annotation files, template page files,
// attachment and tag files, Signature.xml files and signature values,
// AreaHolderBlocks.xml, fonts, images, media, and every part whose record
// is not in the model. A part kept as read has its archive entry copied,
// not compressed again (write_zip_parts).
//
// Default locations for records the model has but no location names
// (resolved against Document.xml): Pages/Page_{n}/PageRes.xml for the n-th
// page (from 1, by position), PublicRes.xml, DocumentRes.xml,
// Annots/Annotations.xml, Attachs/Attachments.xml, Tags/CustomTags.xml.
// A signature list goes where the DocBody's Signatures names, else where
// the document's Signs location put it, else to Signatures.xml at the
// package root, and the DocBody then names it; the written Document.xml
// never names a Signs part.
//
// Values of regenerated parts are written in the document's default colour
// space (a page's own, for its page file): under a DefaultCS of type Gray
// or CMYK, a value of another kind names a colour space of its own kind,
// which the write declares in the document's resources (DocumentRes, else
// PublicRes) when they have none, raising MaxUnitID (color.h, ColorSpaces).
// The model handed in is not changed by that either: a copy is.
//
// The model is never changed; location updates are made on copies.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/ofd_package.h"
#include "core/error/ofd_error.h"
#include "core/package/part_map.h"

namespace ofd {

// The archive bytes of `package`. Fails with the Zip or Io error of the
// archive writer, or with InvalidPackage when a location the model names
// for a regenerated part does not name a file of the package:
//   "位置 '{}' 不指向包内文件"                  ("", ".", "..", "Doc_0/", ...)
//   "位置 '{}' 与包内路径 {} 冲突"              (a file where a folder is, or
//                                               the reverse)
//   "位置 '{}' 含有不能写入 XML 的字符"          (a control character, bytes
//                                               that are not UTF-8)
//   "位置 '{}' 指向的包内路径 {} 已写入另一部件"  (changed records giving one
//                                               part two contents)
// Locations of parts that are kept as read are not checked.
OfdResult<std::vector<std::uint8_t>> write_package(const OfdPackage& package);

// The parts write_package packs, not packed: the same regenerated XML and
// the same shared buffers, without the archive. For a caller that reads
// them straight back (read_package_parts) and needs no file: nothing is
// compressed, so a package of large fonts costs no deflate. Fails as
// write_package does, but for the archive writer's errors.
OfdResult<PartMap> write_package_parts(const OfdPackage& package);

// The parts of `package` with every part the model describes regenerated
// from its records, changed or not (write_package_parts keeps the bytes of
// parts whose records did not change): what the writer makes of the model
// as a whole, as for a package made in memory. Fails as write_package_parts.
OfdResult<PartMap> regenerate_every_part(const OfdPackage& package);

// Stores `content` in `parts` at the location of `slot` (when it holds one)
// or `default_loc`, resolved against the part `base`, and sets the slot to
// the unresolved location. Without content nothing changes. Fails as
// write_package does for a location that names no file; the slot and the
// map are then unchanged.
OfdResult<void> put_part_at_loc(std::string_view base, PartMap& parts,
                                std::optional<std::string>& slot, std::string_view default_loc,
                                std::optional<std::vector<std::uint8_t>> content);

}  // namespace ofd
