// Image formats as the archival profile judges them.
//
// sniff_image_format names the format of an image file from its leading
// bytes (the magic-number table below, tried in order), else from the
// extension of its path. JBIG2 and JPEG 2000 files carry no entry in the
// table: they are known by their extension only.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ofd::archive {

// The formats GB/T 42133 admits, compared after ASCII lower-casing.
inline constexpr std::array<std::string_view, 13> kImageFormatWhitelist = {
    "bmp", "jpg", "png", "jb2", "jp2", "jpx", "j2k", "tif", "jpeg", "tiff", "jbig2", "gbig2", "j2000",
};

// True when `format` (already lower-cased) is one of the whitelist names.
bool is_whitelisted_image_format(std::string_view format);

// The format named by the data's magic number:
//   png, jpg, gif (GIF89a, GIF87a), webp, tiff (MM\0*, II*\0), dds, bmp, ico,
//   hdr, avif, exr, qoi, pbm (P1..P7), ff;
// otherwise the text after the last "." of `path`, ASCII-lower-cased, when it
// has at least two characters; otherwise none.
std::optional<std::string> sniff_image_format(std::span<const std::uint8_t> data,
                                              std::string_view path);

}  // namespace ofd::archive
