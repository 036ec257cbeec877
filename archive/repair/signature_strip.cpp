/*
 * Removes signatures in two phases, because the seal pictures live in the very parts that are to
 * be deleted. The first phase reads each listed signature and collects its usable stamps in a list
 * of KeptStamp, which place_stamps then turns into image resources and page objects. Only after
 * that does the second phase clear the signature lists and locations and erase their parts.
 * Unreadable input never stops the run: it ends in an action, a warning or a skipped picture.
 */
#include "archive/repair/signature_strip.h"

#include <fmt/format.h>

#include <algorithm>
#include <optional>

#include "archive/check/package_paths.h"
#include "archive/check/signature_summary.h"
#include "archive/repair/resource_paths.h"
#include "base/ascii.h"
#include "core/package/part_path.h"
#include "core/xml/xml_reader.h"
#include "sign/seal/ses_signature.h"
#include "sign/verify/signature_verify.h"

namespace ofd::archive {
namespace {

// A stamp carried from reading to placing. It owns its picture bytes and names its page by
// position, so it needs nothing from the signature parts any more.
struct KeptStamp {
  std::optional<std::size_t> page;  // position of the stamped page
  StBox boundary;
  std::vector<std::uint8_t> picture;
  std::string ext;  // "png" or "jpg"
  std::string label;
};

std::string label_of(const OfdSignature& entry) {
  return fmt::format("#{} {}", entry.id.value_or("?"), entry.signer.value_or("未署名"));
}

// The description of entry `index`: its Signature.xml when it names one
// (none when that does not read), else the entry itself, as verification
// reads it.
std::optional<std::pair<OfdSignature, std::string>> read_description(const OfdPackage& package,
                                                                      std::size_t doc_index,
                                                                      const OfdSignature& entry,
                                                                      std::size_t index) {
  const sign::SignatureLocation where = sign::locate_signature(package, doc_index, entry, index);
  // An entry that describes itself still gets a path, since the locations inside it are resolved
  // against that path later.
  if (!where.from_base_loc) return std::pair{entry, where.signature_xml};
  PartBuffer bytes = find_part(package.parts, where.signature_xml);
  if (!bytes) return std::nullopt;
  auto root = parse_xml_dom(*bytes);
  if (!root) return std::nullopt;
  // The Signature element may be the root itself or sit one level below another root.
  const XmlElement* element = root->name == "Signature" ? &*root : find_child(*root, "Signature");
  if (!element) return std::nullopt;
  auto parsed = parse_signature_element(*element);
  if (!parsed) return std::nullopt;
  return std::pair{std::move(*parsed), where.signature_xml};
}

// The picture inside the signature or seal file at `loc`, resolved against `base`. A missing
// location, an absent part, a parse failure and a file without a picture all give none, so the
// caller can simply try its next source.
std::optional<sign::SealPicture> picture_at(const PartMap& parts, const std::optional<std::string>& loc,
                                            const std::string& base) {
  if (!loc) return std::nullopt;
  PartBuffer bytes = find_part(parts, resolve_loc(*loc, base));
  if (!bytes) return std::nullopt;
  auto ses = sign::parse_ses_signature(*bytes);
  if (!ses || !ses->picture) return std::nullopt;
  return std::move(ses->picture);
}

void read_signature(const OfdPackage& package, std::size_t doc_index, const OfdSignature& entry,
                    std::size_t index, std::vector<KeptStamp>& kept,
                    std::vector<RepairAction>& actions, std::vector<std::string>& warnings) {
  const std::string label = label_of(entry);
  const OfdDocument& doc = package.documents[doc_index];
  auto description = read_description(package, doc_index, entry, index);
  if (!description) {
    // The signature is removed even when its description cannot be read, so it still gets its
    // action; no stamp is looked for.
    record_action(&actions, "signature-stripped", label,
                  "已移除签名引用与验证结构（签名描述文件不可读，无外观可保留）");
    return;
  }
  const auto& [sig, s] = *description;
  // Without a SignedValue element the value lies beside Signature.xml.
  auto picture = picture_at(package.parts, sig.signed_value.value_or("SignedValue.dat"), s);
  // The seal file is only the second choice, asked when the signed value yields no picture.
  if (!picture && sig.signed_info) picture = picture_at(package.parts, sig.signed_info->seal, s);

  std::vector<StampAnnot> stamps;
  // Stamps can stand in SignedInfo and directly on the signature; both are taken, those of
  // SignedInfo first.
  if (sig.signed_info) stamps = sig.signed_info->stamp_annots;
  if (sig.stamp_annot) stamps.push_back(*sig.stamp_annot);

  if (picture) {
    const std::string type = base::ascii_lower(picture->type);
    // "JPEG" and "jpg" both become "jpg", which later serves as file extension and as resource
    // format. Any other type leaves this empty and counts as a vector seal.
    const std::string ext = type == "png" ? "png" : (type == "jpg" || type == "jpeg") ? "jpg" : "";
    if (ext.empty()) {
      warnings.push_back(fmt::format("签名 {} 的印章为矢量格式（{}），无法转页面图像，视觉丢失", label,
                                     picture->type));
      record_action(&actions, "stamp-visual-lost", label,
                    fmt::format("印章为矢量格式（{}），视觉丢失；如需保留请在剥离前导出页面图像",
                                picture->type));
    } else if (stamps.empty()) {
      warnings.push_back(
          fmt::format("签名 {} 的印章图片无 StampAnnot 外观定位，图片随签名移除（视觉丢失）", label));
      record_action(&actions, "stamp-visual-lost", label, "印章图片无外观定位（StampAnnot 缺失），未放置到页面");
    } else {
      for (const StampAnnot& stamp : stamps) {
        if (!stamp.boundary) {
          warnings.push_back(fmt::format("签名 {} 的 StampAnnot 无 Boundary，该处印章视觉丢失", label));
          record_action(&actions, "stamp-visual-lost", label, "StampAnnot 无 Boundary（无放置区域），视觉丢失");
          // Only this stamp is lost; the signature's other stamps are still kept.
          continue;
        }
        std::optional<std::size_t> page;
        if (stamp.page_ref) {
          const auto& pages = doc.root.pages;
          // `page_ref` is set here, so a page without an ID cannot match it.
          const auto it = std::find_if(pages.begin(), pages.end(),
                                       [&](const OfdPage& p) { return p.id == stamp.page_ref; });
          if (it != pages.end()) page = static_cast<std::size_t>(it - pages.begin());
        }
        // The picture is copied, not moved, because the next stamp of the same signature needs it
        // again.
        kept.push_back({page, *stamp.boundary, picture->data, ext, label});
      }
    }
  }
  record_action(&actions, "signature-stripped", label,
                "已移除签名与验证结构（验签将不再可用；归档真实性以四性检测固化信息为准）");
}

// Appends the image after the page's existing content: in the last layer, or in the page's own
// blocks when it has no layers.
void add_image_to_page(OfdPage& page, ImageObject image) {
  if (!page.layers.empty()) {
    Layer& layer = page.layers.back();
    // A block that is not loose is a group with its own ID, so the image gets a new loose block
    // rather than joining that group.
    if (layer.blocks.empty() || !layer.blocks.back().loose) layer.blocks.push_back(PageBlock{.loose = true});
    layer.blocks.back().objects.emplace_back(std::move(image));
    return;
  }
  if (page.blocks.empty()) page.blocks.emplace_back();
  page.blocks.back().objects.emplace_back(std::move(image));
}

void place_stamps(OfdPackage& package, std::vector<KeptStamp>& kept, std::vector<RepairAction>& actions) {
  OfdDocument* doc = first_document(package);
  if (!doc || kept.empty()) return;
  std::optional<std::uint64_t>* max_id =
      doc->root.common_data ? &doc->root.common_data->max_unit_id : nullptr;
  // Each stamp uses two IDs. With a MaxUnitID of 57 the first picture resource gets 58 and its
  // image object 59, and the next stamp starts at 60. Without a MaxUnitID numbering starts at
  // 1001.
  std::uint64_t next = max_id && *max_id ? **max_id + 1 : 1001;
  for (KeptStamp& stamp : kept) {
    const std::uint64_t r = next;
    // The picture goes where the declaration's MediaFile resolves: in "Res"
    // beside a document resource file without BaseLoc (the usual case),
    // else in the BaseLoc folder itself. One created here names that
    // "Res" folder as its BaseLoc, which every resource file has.
    if (!doc->document_res) {
      doc->document_res = ResourceSet{.base_loc = "Res"};
      // A path kept from an earlier file would win in resource_base_path, so it is cleared. The
      // base is then derived from the document folder and the new BaseLoc.
      doc->document_res_base.reset();
    }
    const ResourceSetRef ref{
        &*doc->document_res,
        resource_base_path(doc->document_res_base, doc->folder_path, false, *doc->document_res), false};
    const std::string file = fmt::format("Seal_{}.{}", r, stamp.ext);
    // The stored path and the MediaFile below must name the same file. In folder "Doc_0" without
    // BaseLoc, "Seal_58.png" is stored in "Doc_0/Res" and declared as "Res/Seal_58.png"; with a
    // BaseLoc the declaration is the bare name.
    put_part(package.parts, join_folder_name(ref.output_folder(), file), std::move(stamp.picture));
    doc->document_res->multimedias.push_back(MultiMedia{.id = r,
                                                        .format = stamp.ext,
                                                        .media_file = ref.location_prefix() + file,
                                                        .media_type = MediaKind::Image});
    // The CTM maps the picture's unit square onto the whole stamp box, the
    // one form readers that follow the format draw.
    const StBox& b = stamp.boundary;
    // For a box 30 wide and 20 high the matrix is 30, 0, 0, 20, 0, 0, which takes the picture's
    // corner (1, 1) to (30, 20). It has no offset, as the boundary already places the object.
    const ImageObject image{
        .props = GraphicProps{.id = r + 1, .boundary = b, .ctm = CtMatrix{b.w, 0, 0, b.h, 0, 0}},
        .resource_id = r};
    auto& pages = doc->root.pages;
    if (stamp.page && *stamp.page < pages.size()) {
      add_image_to_page(pages[*stamp.page], image);
    } else {
      for (OfdPage& page : pages) add_image_to_page(page, image);
    }
    // Raised to the image object's ID, the larger of the two just used. A document without
    // CommonData has nowhere to store it.
    if (max_id) *max_id = r + 1;
    next = r + 2;
    record_action(&actions, "stamp-visual-preserved", fmt::format("Seal_{}.{}", r, stamp.ext),
                  fmt::format("签名「{}」的印章外观已转为页面图像（剥离前视觉保真）", stamp.label));
  }
}

}  // namespace

void strip_signatures(OfdPackage& package, std::vector<RepairAction>& actions,
                      std::vector<std::string>& warnings) {
  std::vector<KeptStamp> kept;
  for (std::size_t d = 0; d < package.documents.size(); ++d) {
    if (const auto missing = missing_signature_list(package, d)) {
      record_action(&actions, "signature-stripped", missing->path,
                    "OFD.xml 引用的签名列表不在包内或不可读（悬空引用），引用与残留签名文件已移除");
      // There is no list to read here; the second loop still clears the reference and the leftover
      // parts.
      continue;
    }
    const auto& list = package.documents[d].signatures;
    if (!list) continue;
    for (std::size_t i = 0; i < list->signatures.size(); ++i) {
      read_signature(package, d, list->signatures[i], i, kept, actions, warnings);
    }
  }
  // Must run between the two loops: it needs every stamp collected, and its actions follow those
  // of all signatures.
  place_stamps(package, kept, actions);

  for (std::size_t i = 0; i < package.documents.size(); ++i) {
    OfdDocument& doc = package.documents[i];
    doc.signatures.reset();
    doc.root.signs_loc.reset();
    const std::string folder = normalize_part_path(doc.folder_path);
    // The closing "/" limits the prefix to that folder, so "Doc_0/SignsOld/a.xml" does not match
    // "Doc_0/Signs/".
    const std::string signs = folder.empty() ? "Signs/" : folder + "/Signs/";
    std::erase_if(package.parts, [&](const auto& part) {
      const std::string_view path = part.first;
      // The match by name is not bound to this document's folder: a "Signatures.xml" at any depth
      // of the package goes.
      return path.starts_with(signs) || path == "Signatures.xml" || path.ends_with("/Signatures.xml");
    });
    // Bodies are matched to documents by position, and the check covers a body list that is
    // shorter.
    if (i < package.bodies.size()) package.bodies[i].signatures.reset();
  }
}

}  // namespace ofd::archive
