/*
 * Sorts the first document's attachments into staying, media and dangling before it changes
 * anything, then removes the media parts from the package, reports both removed groups and stores
 * the shortened list. A media part's digest is taken before the part is removed, since its bytes
 * are gone afterwards. The second entry point works apart from this on the DocBody list and fills
 * in a missing identifier for its first entry. Both append to the caller's action list.
 */
#include "archive/repair/attachment_step.h"

#include <fmt/format.h>

#include <algorithm>
#include <optional>

#include "archive/check/package_paths.h"
#include "base/ascii.h"
#include "base/random_bytes.h"
#include "core/package/part_path.h"
#include "core/package/sm3.h"

namespace ofd::archive {
namespace {

constexpr std::string_view kMediaExtensions[] = {
    "mp4", "mp3", "avi", "wmv", "wav", "mov",  "mkv", "flv",  "aac",
    "ogg", "m4a", "m4v", "3gp", "mid", "rm",   "webm", "rmvb", "midi",
};

// The text after the last "." (the whole text without one), lower-cased.
bool names_media(std::string_view text) {
  // With no dot the whole text is the extension, so a Format of "MP4" matches as "mp4", and a Name
  // of "talk.final.MP3" is judged by "mp3".
  const std::size_t dot = text.rfind('.');
  const std::string_view ext = dot == std::string_view::npos ? text : text.substr(dot + 1);
  return is_media_extension(base::ascii_lower(ext));
}

// The path is the candidate under which the part was found, not the location written in the
// attachment.
struct MovedMedia {
  std::string name;
  std::string path;
};


}  // namespace

bool is_media_extension(std::string_view ext) {
  return std::find(std::begin(kMediaExtensions), std::end(kMediaExtensions), ext) !=
         std::end(kMediaExtensions);
}

void repair_attachments(OfdPackage& package, std::vector<RepairAction>& actions,
                        std::vector<std::string>& warnings) {
  OfdDocument* doc = first_document(package);
  if (!doc || !doc->attachments || doc->attachments->empty()) return;
  const std::string d = document_xml(*doc);
  // This path serves only as a base for relative file locations, so a default does when the
  // document names no attachment list.
  const std::string p = doc->root.attachments_loc ? resolve_loc(*doc->root.attachments_loc, d)
                                                   : doc->folder_path + "/Attachs/Attachments.xml";

  std::vector<Attachment> staying;
  std::vector<MovedMedia> media;
  // These pointers lead into the document's own list, so that list must not be changed until the
  // dangling entries are reported.
  std::vector<const Attachment*> dangling;
  for (const Attachment& att : *doc->attachments) {
    if (!att.file_loc) {
      dangling.push_back(&att);
      continue;
    }
    const std::string& loc = *att.file_loc;
    // A location with a scheme points outside the package; it stays without any lookup.
    if (!loc.starts_with('/') && loc.find("://") != std::string::npos) {
      staying.push_back(att);
      continue;
    }
    std::optional<std::string> path;
    // The bases are tried in turn: the attachment list, Document.xml, then the package root. The
    // first candidate that names an existing part wins.
    for (const std::string& candidate : {resolve_loc(loc, p), resolve_loc(loc, d), resolve_loc(loc, "/OFD.xml")}) {
      if (part_exists(package.parts, candidate)) {
        path = candidate;
        break;
      }
    }
    if (!path) {
      dangling.push_back(&att);
      continue;
    }
    // A Format that is not a media name does not settle it; the Name is still tested.
    const bool is_media = (att.format && names_media(*att.format)) || names_media(att.name);
    if (is_media) {
      media.push_back({att.name, *path});
    } else {
      staying.push_back(att);
    }
  }
  if (media.empty() && dangling.empty()) return;

  for (const MovedMedia& m : media) {
    // This text stays in the warning and the action when no bytes are found for the part.
    std::string digest = "不可得";
    if (PartBuffer bytes = find_part(package.parts, m.path)) digest = hex_upper(sm3_digest(*bytes));
    remove_part(package.parts, m.path);
    warnings.push_back(fmt::format("音视频附件「{}」已移出归档包（SM3 摘要 {}），如需原文请在归档系统登记",
                                   m.name, digest));
    record_action(&actions, "attachment-removed", m.name,
                  fmt::format("音视频附件「{}」移出（GB/T 42133 6.15.2），SM3 摘要 {}", m.name, digest));
  }
  for (const Attachment* att : dangling) {
    warnings.push_back(fmt::format("附件「{}」引用的文件不在包内（悬空引用），声明已移除", att->name));
    record_action(&actions, "attachment-removed", fmt::format("#{} {}", id_or_zero(att->id), att->name),
                  "附件文件不在包内（悬空引用），声明已移除");
  }
  if (staying.empty()) {
    doc->attachments.reset();
    doc->root.attachments_loc.reset();
  } else {
    doc->attachments = std::move(staying);
  }
}

void generate_doc_id(std::vector<DocBody>& bodies, std::vector<RepairAction>& actions) {
  if (bodies.empty()) return;
  DocBody& body = bodies.front();
  // An identifier with any visible character is kept, whatever its form.
  if (body.doc_info && body.doc_info->doc_id && !trimmed(*body.doc_info->doc_id).empty()) return;
  // A kernel that gives no random bytes (never seen in practice) leaves
  // them zero: the document still gets a well-formed identifier.
  std::array<std::uint8_t, 16> bytes{};
  (void)base::random_bytes(bytes);
  const std::string id = base::uuid_v4_text(bytes, base::HexCase::Upper);
  if (!body.doc_info) body.doc_info = DocInfo{};
  body.doc_info->doc_id = id;
  record_action(&actions, "metadata-docid-generated", "OFD.xml",
                fmt::format("DocID 缺失，已生成 {}（原件无标识，非篡改）", id));
}

}  // namespace ofd::archive
