// Signature stamps: the seals of a signed document drawn where their stamp
// annotations put them.
//
// The picture of a seal is not a page object: it lies inside the signature
// value (SignedValue.dat, an SES_Signature of GB/T 38540) as the seal's
// picture, either a small OFD document of its own or a raster image (PNG,
// JPEG, ...). The stamp step of the page walk reads the document's
// signature list, makes each seal's picture once per thread (the stamp
// cache, stamp/stamp_cache.h) and places it in every stamp annotation of the
// page being drawn (stamp/stamp_place.h). Signatures are not verified here:
// a stamp is drawn whether or not its signature holds.
//
// Locations: an entry's BaseLoc is found as verification finds it
// (sign::locate_signature): beside the signature list where it really lies,
// else beside "{folder}/Signs/Signatures.xml", where most producers put the
// list; an entry without BaseLoc counts as lying in that usual list. A
// SignedValue resolves against the Signature.xml it sits in. Anything missing or
// unreadable (part, XML, SES structure, picture) skips that signature, and
// a failed picture is not remembered. What takes a seal away is noted in
// the context's left_out for the warnings: the signature list named and
// not read, a Signature.xml missing or not a Signature (the document's:
// its stamps' pages are written in it), and, on each page a stamp of it
// would be drawn on, a SignedValue.dat missing or of no signature value
// form at all (sign::reads_as_signature_value). A value of another kind
// (a plain signature, a seal signature without picture) and a picture that
// does not decode stay unsaid, as does a signature without stamps.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/model/page.h"
#include "core/model/signature.h"
#include "render/image/image_data.h"
#include "render/records/render_target.h"
#include "render/stamp/stamp_cache.h"
#include "render/walk/render_context.h"
#include "render/walk/render_options.h"

namespace ofd::render {

// One stamp to draw on a page: the seal picture and where it goes.
struct PageStamp {
  SharedImage picture;
  StampAnnot stamp;
};

// The stamps of every signature of the context's document that belong to
// the page (no PageRef, or the page's own ID) and have a Boundary, in
// signature order. A signature's picture is made as soon as it has a
// SignedValue and a stamp, even when none of its stamps is on this page.
std::vector<PageStamp> page_stamps(const RenderContext& ctx, const OfdPage& page);

// Places every stamp of page_stamps on the surface.
void draw_signature_stamps(RenderContext& ctx, RenderTarget& target, const OfdPage& page);

// The seal picture of one SignedValue.dat: from this thread's cache, else
// made and stored there. Picture type "OFD" or "GBD" (ASCII case ignored)
// is drawn as an OFD document on a transparent canvas; anything else is
// decoded by its content (PNG, JPEG, GIF, BMP, TIFF, then JPEG 2000) and
// its near-white pixels knocked out. Either way the picture is cropped to
// its content. None when the bytes are no seal signature, carry no picture
// or the picture cannot be made.
SharedImage stamp_picture(const RenderContext& ctx, const StampBytes& signed_value);

// The cache key of a signature value with the context's fallback font:
// SipHash-1-3 of the value, keyed by the font's own hash, which is
// computed once per live font buffer rather than on every page.
StampKey stamp_key(const StampBytes& signed_value, const FontData& fallback_font);

// The first page of an OFD package drawn at 192 dpi (7.5590553 px/mm) on a
// transparent canvas, annotations and stamps off, as a straight-alpha
// image; none when the package does not read, has no page, or its canvas
// is over the page limits or cannot be made.
std::optional<ImageData> render_embedded_ofd(std::span<const std::uint8_t> bytes,
                                             const FontData& fallback_font);

}  // namespace ofd::render
