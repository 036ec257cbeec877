// Clip: one clipping area of a page object.
//
//   <ofd:Clips TransFlag="false">               TransFlag read leniently, never written
//     <ofd:Clip>
//       <ofd:Area CTM="1 0 0 1 0 0">
//         <ofd:Path Boundary="0 0 10 10" AbbreviatedData="M 0 0 L 10 0 ..."/>
//       </ofd:Area>
//     </ofd:Clip>
//     <ofd:Clip><ofd:Gpts>M 0 0 L 5 5 C</ofd:Gpts></ofd:Clip>   read only
//   </ofd:Clips>
//
// A clip area is always a path: an Area holding a Text is read as the
// (usually empty) path of the fallback texts. The Area's DrawParam is not
// kept. Every clip is written in the Area form, the one other readers know.
//
// Where an area lies: the standard gives clips in the object's space (the
// one its Boundary's origin starts) and an Area's CTM as a further
// transform in that space. So an area's points are moved by its Path's
// Boundary origin, mapped by the Area's CTM, then moved by the object's
// Boundary origin. An area without a CTM of its own follows the object's
// CTM, as the files of many producers need, unless its Clips say
// TransFlag "false" (older files, ours among them).
//
// Schema: GB/T 33190-2016, Page.xsd (CT_Clip and its Area).
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "core/model/path_data.h"
#include "core/model/value_types.h"
#include "core/error/ofd_error.h"
#include "core/xml/xml_element.h"

namespace ofd {

struct Clip {
  std::vector<PathCmd> cmds;      // the clipping path
  std::optional<CtMatrix> ctm;    // the Area's CTM; a malformed one is dropped
  std::optional<StBox> boundary;  // the Path's Boundary; a malformed one is dropped
  // TransFlag of the enclosing Clips as older files wrote it: false keeps
  // the object's CTM from moving the area. The Area's own CTM does the same
  // in the standard's form: it stands in for the object's CTM, the area
  // then lying in the object's Boundary space.
  bool trans_flag = true;
  // The Path's Fill and Stroke, exactly "true" or "false", else none. They
  // do not change the clipping area; kept so the Path says what it said.
  std::optional<bool> fill;
  std::optional<bool> stroke;

  friend bool operator==(const Clip&, const Clip&) = default;
};

// One Clip element; trans_flag is true (the Clips element sets it). An
// error of the path data fails the clip.
OfdResult<Clip> parse_clip(const XmlElement& element);

// Clip > Area (CTM when present) > Path (Boundary, Stroke, Fill) >
// AbbreviatedData. A clip without a boundary is given the box of its path
// (control points included) and its commands are written relative to the
// box's origin, so it reads back as the same area; Stroke and Fill absent
// are written "false" and "true".
XmlElement write_clip(const Clip& clip);

// The clip as written and read back: one with trans_flag false gets the
// identity as its CTM when it has none, and trans_flag true (the standard's
// Clips has no TransFlag). It draws the same; other clips are unchanged.
Clip clip_as_written(Clip clip);

// Trimmed: a one-character text is false only for "0"; "false" in any
// letter case is false; everything else, the empty text included, is true.
bool parse_lenient_bool(std::string_view text);

// The deepest nesting below a Clips element that write_clip produces
// (Clips > Clip > Area > Path > AbbreviatedData).
inline constexpr std::size_t kClipsWriteDepth = 4;

}  // namespace ofd
