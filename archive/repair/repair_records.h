// The records the OFD/A repair and its steps share.
//
// Every step takes the working package, appends what it did to the repair's
// action list and, where the result is degraded, a text to its warning
// list. The action ids, in the order of the steps that record them:
//   signature stripping   signature-stripped, stamp-visual-preserved, stamp-visual-lost
//   document step         doctype-set, extension-removed, permissions-removed,
//                         vpreferences-removed, outline-target-removed,
//                         video-removed, script-removed
//   driver                dangling-ref-removed, media-removed-with-digest
//   attachments, DocID    attachment-removed, metadata-docid-generated
//   fonts                 font-embedded, font-substituted, font-missing, font-embed-failed
//   images                image-missing, image-transcoded, image-transcode-failed,
//                         image-format-filled
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "archive/check/compliance_report.h"
#include "base/byte_buffer.h"
#include "core/model/ofd_package.h"

namespace ofd::archive {

struct RepairOptions {
  // A font program for the font step, or null.
  base::SharedBuffer fallback_font;
  bool embed_fonts = false;         // run the font step
  bool fix_images = false;          // run the image step
  bool strip_signature = false;     // strip a signed document instead of refusing it
  bool record_repair_info = false;  // write the repair marks at the end
};

// One thing the repair did.
struct RepairAction {
  std::string id;      // an action id of the table above
  std::string target;  // what it concerns: a part, a collective name, an item and its file
  std::string detail;  // what was done, in the user's words
  friend bool operator==(const RepairAction&, const RepairAction&) = default;
};

struct RepairOutcome {
  OfdPackage package;                // the repaired model, with the marks when recorded
  std::vector<RepairAction> actions;  // in the order the steps recorded them
  ComplianceReport before;           // of the package as handed in
  ComplianceReport after;            // of the written and re-read package, without the marks
  std::vector<std::string> warnings;  // texts of the steps
};

// A font program for a font resource: the bytes of a font file (TrueType,
// OpenType with CFF outlines, or a collection, shared rather than copied)
// and the face inside it.
struct FontProgram {
  base::SharedBuffer data;
  std::uint32_t face_index = 0;
};

// The caller's font lookup: a program for one font resource of the
// document, or none. Lent for one repair call and called on its thread.
using FontResolver = std::function<std::optional<FontProgram>(const FontResource&)>;

// Appends an action when there is a list to append to.
inline void record_action(std::vector<RepairAction>* actions, std::string id, std::string target,
                          std::string detail) {
  if (actions) actions->push_back({std::move(id), std::move(target), std::move(detail)});
}

}  // namespace ofd::archive
