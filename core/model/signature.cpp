// Signature description readers and writers.
//
// Reading stops at the first broken part (a Reference without its
// protected part, a stamp box that is not a box): a signature that names
// the wrong parts or draws in the wrong place must not pass as a smaller
// valid one. Values that only decorate (page reference, rotation) are
// simply absent when they do not read.
#include "core/model/signature.h"

#include <limits>

#include "core/model/child_records.h"
#include "core/model/detail/element_util.h"
#include "core/model/detail/value_tokens.h"
#include "core/model/entry_file.h"
#include "core/xml/number_format.h"

namespace ofd {

namespace {

using detail::owned_text;

// Three outcomes share the result: no attribute is a success holding an empty optional, a readable
// box is a success holding the box, and text that parse_box refuses is a failure with its error.
// Callers test the result first; one dereference then gives the optional itself, which
// parse_stamp_annot stores as it is.
OfdResult<std::optional<StBox>> box_attr(const XmlElement& element, std::string_view name) {
  auto text = attr_text(element, name);
  if (!text) return std::optional<StBox>{};
  auto box = parse_box(*text);
  if (!box) return ofd_fail(std::move(box.error()));
  return std::optional<StBox>(*box);
}

// An unsigned 32-bit decimal with white space around it allowed.
std::optional<std::uint32_t> u32_from_spaced_text(std::string_view text) {
  detail::TokenCursor cursor(text);
  auto token = cursor.next();
  // Exactly one token may stand in the text: " 90 " gives 90, while an empty text or "90 45" gives
  // none.
  if (!token || cursor.next()) return std::nullopt;
  auto value = detail::unsigned_from_token(*token);
  // The range is tested before the cast, which would otherwise wrap: 4294967295 passes, 4294967296
  // would turn into 0.
  if (!value || *value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  return static_cast<std::uint32_t>(*value);
}

// Only an absent value is skipped. A value that is present but empty still goes to set_attr.
void set_opt_attr(XmlElement& e, std::string_view name, const std::optional<std::string>& value) {
  if (value) set_attr(e, name, *value);
}

}  // namespace

OfdResult<OfdSignature> parse_signature_element(const XmlElement& element) {
  OfdSignature s;
  s.id = owned_text(attr_text(element, "ID"));
  s.base_loc = owned_text(attr_text(element, "BaseLoc"));
  // The comparison is exact, so any other text leaves the default Other in place and the text
  // itself is not stored.
  if (auto type = attr_text(element, "Type")) {
    if (*type == "Sign") s.sign_type = SignatureType::Sign;
    if (*type == "Seal") s.sign_type = SignatureType::Seal;
  }
  s.base = owned_text(attr_text(element, "Base"));
  s.signer = owned_text(attr_text(element, "Signer"));
  s.version = owned_text(attr_text(element, "Version"));
  if (const XmlElement* info = find_child(element, "SignedInfo")) {
    auto parsed = parse_signed_info(*info);
    if (!parsed) return ofd_fail(std::move(parsed.error()));
    s.signed_info = std::move(*parsed);
  }
  s.signed_value = owned_text(child_text(element, "SignedValue"));
  // This is the stamp directly under Signature. Those inside SignedInfo go to its own list, and
  // the writers put each back at its own level.
  if (const XmlElement* stamp = find_child(element, "StampAnnot")) {
    auto parsed = parse_stamp_annot(*stamp);
    if (!parsed) return ofd_fail(std::move(parsed.error()));
    s.stamp_annot = std::move(*parsed);
  }
  return s;
}

OfdResult<SignedInfo> parse_signed_info(const XmlElement& element) {
  SignedInfo info;
  // Stamps are read before References whatever their order in the XML, so when both are broken the
  // stamp's error is the one returned.
  if (auto r = append_child_records(element, "StampAnnot", parse_stamp_annot, info.stamp_annots);
      !r) {
    return ofd_fail(std::move(r.error()));
  }
  if (const XmlElement* provider = find_child(element, "Provider")) {
    info.provider = parse_provider(*provider);
  }
  info.signature_method = owned_text(child_text(element, "SignatureMethod"));
  info.signature_date_time = owned_text(child_text(element, "SignatureDateTime"));
  if (const XmlElement* params = find_child(element, "Parameters")) {
    // The parameters are the attributes of the element, not its children. A Parameters element
    // without attributes leaves the list empty, and write_signed_info then writes no element for
    // it.
    for (const XmlAttribute& a : params->attributes) info.parameters.emplace_back(a.name, a.value);
  }
  if (const XmlElement* refs = find_child(element, "References")) {
    auto parsed = parse_references(*refs);
    if (!parsed) return ofd_fail(std::move(parsed.error()));
    info.references = std::move(*parsed);
  }
  info.seal = owned_text(child_text(element, "Seal"));
  // A Seal can carry its own text, a BaseLoc child or both, so the two are stored apart. Whether
  // seal_base_loc is set decides which form write_signed_info produces.
  if (const XmlElement* seal = find_child(element, "Seal")) {
    info.seal_base_loc = owned_text(child_text(*seal, "BaseLoc"));
  }
  return info;
}

// Nothing here can fail, as all three attributes are optional, so the result is a plain value and
// parse_signed_info needs no error check for it.
Provider parse_provider(const XmlElement& element) {
  Provider p;
  p.provider_name = owned_text(attr_text(element, "ProviderName"));
  p.version = owned_text(attr_text(element, "Version"));
  p.company = owned_text(attr_text(element, "Company"));
  return p;
}

OfdResult<References> parse_references(const XmlElement& element) {
  References refs;
  if (auto r = append_child_records(element, "Reference", parse_reference, refs.references); !r) {
    return ofd_fail(std::move(r.error()));
  }
  // A missing CheckMethod is no error, and neither is an element without any Reference: the record
  // is then present with an empty list, and is written back as an element.
  refs.check_method = owned_text(attr_text(element, "CheckMethod"));
  return refs;
}

OfdResult<SignedReference> parse_reference(const XmlElement& element) {
  auto file_ref = attr_text(element, "FileRef");
  // file_ref is a plain string that cannot express absence, so a missing attribute has to end the
  // read here. A missing CheckValue is accepted and left unset.
  if (!file_ref) {
    return ofd_fail(
        ofd_error(OfdErrorKind::Xml, "元素 <{}> 缺少必填属性 '{}'", "Reference", "FileRef"));
  }
  SignedReference ref;
  ref.file_ref = std::string(*file_ref);
  ref.check_value = owned_text(child_text(element, "CheckValue"));
  return ref;
}

OfdResult<StampAnnot> parse_stamp_annot(const XmlElement& element) {
  StampAnnot stamp;
  stamp.id = owned_text(attr_text(element, "ID"));
  if (auto ref = attr_text(element, "PageRef")) stamp.page_ref = parse_refid(*ref);
  // Boundary is read before Clip, so its error wins when both are broken. Either one may be
  // missing.
  auto boundary = box_attr(element, "Boundary");
  if (!boundary) return ofd_fail(std::move(boundary.error()));
  stamp.boundary = *boundary;
  auto clip = box_attr(element, "Clip");
  if (!clip) return ofd_fail(std::move(clip.error()));
  stamp.clip = *clip;
  // The value is not reduced to a full turn: "450" is kept as 450.
  if (auto rot = attr_text(element, "KelvarinRot")) stamp.kelvarin_rot = u32_from_spaced_text(*rot);
  return stamp;
}

// Builds the element from the record alone, in a fixed order. Attributes and children that the
// reader does not take have no field, so they do not survive a read followed by a write.
XmlElement write_signature_element(const OfdSignature& s) {
  XmlElement e = detail::element_named("Signature");
  set_opt_attr(e, "ID", s.id);
  set_opt_attr(e, "BaseLoc", s.base_loc);
  // Other matches neither test and leaves Type out, which reads back as Other.
  if (s.sign_type == SignatureType::Sign) set_attr(e, "Type", "Sign");
  if (s.sign_type == SignatureType::Seal) set_attr(e, "Type", "Seal");
  set_opt_attr(e, "Base", s.base);
  set_opt_attr(e, "Signer", s.signer);
  set_opt_attr(e, "Version", s.version);
  if (s.signed_info) e.children.push_back(write_signed_info(*s.signed_info));
  if (s.stamp_annot) e.children.push_back(write_stamp_annot(*s.stamp_annot));
  write_text_child(e, "SignedValue", s.signed_value);
  return e;
}

XmlElement write_signed_info(const SignedInfo& info) {
  XmlElement e = detail::element_named("SignedInfo");
  if (info.provider) e.children.push_back(write_provider(*info.provider));
  write_text_child(e, "SignatureMethod", info.signature_method);
  write_text_child(e, "SignatureDateTime", info.signature_date_time);
  if (!info.parameters.empty()) {
    XmlElement params = detail::element_named("Parameters");
    // Appended as they come: a name given twice stays twice, as read.
    for (const auto& [name, value] : info.parameters) params.attributes.push_back({name, value});
    e.children.push_back(std::move(params));
  }
  if (info.references) e.children.push_back(write_references(*info.references));
  // The stamps keep their order among themselves but come after References, wherever they stood
  // when read.
  for (const StampAnnot& stamp : info.stamp_annots) e.children.push_back(write_stamp_annot(stamp));
  // With a location set, text and BaseLoc go into one Seal element: a BaseLoc of "Seal.esl"
  // becomes a child, and the seal's own text, if any, stays beside it. Without one, the text alone
  // forms the Seal.
  if (info.seal_base_loc) {
    XmlElement seal = detail::element_named("Seal");
    if (info.seal) seal.text = *info.seal;
    write_text_child(seal, "BaseLoc", info.seal_base_loc);
    e.children.push_back(std::move(seal));
  } else {
    write_text_child(e, "Seal", info.seal);
  }
  return e;
}

XmlElement write_provider(const Provider& p) {
  XmlElement e = detail::element_named("Provider");
  set_opt_attr(e, "ProviderName", p.provider_name);
  set_opt_attr(e, "Version", p.version);
  set_opt_attr(e, "Company", p.company);
  return e;
}

XmlElement write_references(const References& refs) {
  XmlElement e = detail::element_named("References");
  set_opt_attr(e, "CheckMethod", refs.check_method);
  // Order and repeats are kept: two entries with the same FileRef give two Reference elements.
  for (const SignedReference& ref : refs.references) e.children.push_back(write_reference(ref));
  return e;
}

XmlElement write_reference(const SignedReference& ref) {
  XmlElement e = detail::element_named("Reference");
  // Written without a condition, unlike the optional attributes, because parse_reference refuses
  // an element that lacks it.
  set_attr(e, "FileRef", ref.file_ref);
  write_text_child(e, "CheckValue", ref.check_value);
  return e;
}

XmlElement write_stamp_annot(const StampAnnot& stamp) {
  XmlElement e = detail::element_named("StampAnnot");
  set_opt_attr(e, "ID", stamp.id);
  if (stamp.page_ref) set_attr_u64(e, "PageRef", *stamp.page_ref);
  if (stamp.boundary) {
    const StBox& b = *stamp.boundary;
    // The text is built anew from the four numbers in the order x, y, width, height, so the
    // spacing of the attribute as read is not preserved.
    set_attr(e, "Boundary", format_box(b.x, b.y, b.w, b.h));
  }
  if (stamp.clip) {
    const StBox& b = *stamp.clip;
    set_attr(e, "Clip", format_box(b.x, b.y, b.w, b.h));
  }
  // Written from the number, so a value read as " 90 " comes back without its spaces, and one that
  // did not read is left out.
  if (stamp.kelvarin_rot) set_attr_u32(e, "KelvarinRot", *stamp.kelvarin_rot);
  return e;
}

}  // namespace ofd
