// The image repair step: every image resource of the first document made
// acceptable to the image rule.
//
//   the file is missing from the package        image-missing, declaration removed
//   a whitelisted format, no Format attribute   image-format-filled
//   any other format, or none                   re-encoded as PNG: image-transcoded,
//                                               or image-transcode-failed
//
// A re-encoded image is stored as "Image_{id}.png" in the resource file's
// output folder ("Res" below its folder when it has no BaseLoc); when that
// name is already taken by another part, "Image_{id}_a.png", "_b" and so on,
// so that images with a missing or repeated ID never share one file. The
// declaration that was transcoded is the one updated (Format "png", the new
// MediaFile). The old file goes when no other declaration names it.
// Decoding uses the renderer's image layer (PNG, JPEG, GIF, BMP, TIFF, with
// its size cap checked before any allocation), then the JBIG2 decoder;
// encoding its PNG encoder with adaptive row filters.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include "archive/repair/repair_records.h"
#include "core/model/ofd_package.h"

namespace ofd::archive {

void repair_images(OfdPackage& package, std::vector<RepairAction>& actions);

// Every image and video object that draws one of `gone` (declarations a
// step removed) taken out of the page content, inline templates, composite
// units, template page files and annotation files, and a unit's Thumbnail
// or Substitution naming one cleared, so that no reference is left to a
// resource that is gone; action image-users-removed when an object went.
void drop_removed_media_users(OfdPackage& package, OfdDocument& doc, const std::set<std::uint64_t>& gone,
                              std::vector<RepairAction>& actions);

// The PNG bytes of an image file in any decodable format, or none.
std::optional<std::vector<std::uint8_t>> transcode_to_png(std::span<const std::uint8_t> bytes);

}  // namespace ofd::archive
