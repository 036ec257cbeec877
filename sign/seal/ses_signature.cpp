// The tolerant seal signature reader.
//
// "First" fields take the first qualifying member, "each" fields are
// replaced by every qualifying member; which is which follows what real
// seal producers write (a single value per field, but repeated OIDs and
// texts in some older seals, where the last one is the meaningful one).
#include "sign/seal/ses_signature.h"

#include <algorithm>

#include "sign/limits.h"

namespace ofd::sign {

namespace {

// A BIT STRING's value: its content without the unused-bits octet.
Bytes bit_string_value(ByteView content) {
  // Fewer than two octets means there is no value after the count octet, so the result is empty.
  // The count itself is not looked at.
  if (content.size() < 2) return {};
  return Bytes(content.begin() + 1, content.end());
}

void read_property_info(const std::vector<DerElement>& inner, SesSignature& out) {
  // Once a name is known, later property infos are skipped whole, certificates included. One
  // without a UTF8String leaves the name unset, so the next is still read and adds its
  // certificates to the same list.
  if (out.seal_name) return;
  for (const auto& e : inner) {
    if (e.tag == der_tag::kUtf8String) {
      out.seal_name = der_text(e.content);
      break;
    }
  }
  const auto list = std::find_if(inner.begin(), inner.end(),
                                 [](const DerElement& e) { return e.tag == der_tag::kSequence; });
  if (list == inner.end()) return;
  for (const auto& c : read_der_element(list->content)) {
    if (c.tag == der_tag::kOctetString && !c.content.empty()) out.certificates.push_back(copy_of(c.content));
  }
  // Harvested certificates are added only at the end of parse_ses_signature, so the front here
  // always comes from a seal list.
  if (out.certificates.empty()) {
    out.seal_cert.reset();
  } else {
    out.seal_cert = out.certificates.front();
  }
}

void read_picture_info(const std::vector<DerElement>& inner, SesSignature& out) {
  if (out.picture) return;
  const auto data = std::find_if(inner.begin(), inner.end(),
                                 [](const DerElement& e) { return e.tag == der_tag::kOctetString; });
  // A picture info without data leaves `out.picture` unset, so a later one can still fill it.
  if (data == inner.end()) return;
  SealPicture picture;
  // front() is valid and is the IA5String that read_seal_info chose this branch by.
  picture.type = der_text(inner.front().content);
  picture.data = copy_of(data->content);
  // Integers are taken by order: the first is the width, the next one after it the height. With a
  // single INTEGER the height stays 0.
  auto it = std::find_if(inner.begin(), inner.end(),
                         [](const DerElement& e) { return e.tag == der_tag::kInteger; });
  if (it != inner.end()) {
    picture.width = der_integer_value(it->content);
    it = std::find_if(it + 1, inner.end(), [](const DerElement& e) { return e.tag == der_tag::kInteger; });
    if (it != inner.end()) picture.height = der_integer_value(it->content);
  }
  out.picture = std::move(picture);
}

// SES_SealInfo: ESID, property info and picture info, told apart by tag
// and by the tag of their first inner member.
void read_seal_info(ByteView content, SesSignature& out) {
  for (const auto& m : read_der_element(content)) {
    if (m.tag == der_tag::kIa5String) {
      if (!out.es_id) out.es_id = der_text(m.content);
    } else if (m.tag == der_tag::kSequence) {
      const auto inner = read_der_element(m.content);
      // An empty SEQUENCE has no first member to tell its kind by, and front() below needs one.
      if (inner.empty()) continue;
      if (inner.front().tag == der_tag::kInteger) {
        read_property_info(inner, out);
      } else if (inner.front().tag == der_tag::kIa5String) {
        read_picture_info(inner, out);
      }
    }
  }
}

// The members of SESeal after its seal info: the maker's certificate,
// algorithm and signed value, directly or inside one SEQUENCE.
void read_seal_maker(const std::vector<DerElement>& seal, SesSignature& out) {
  // The caller must pass a non-empty `seal`; member 0 is the seal info, and its header octets are
  // copied too because the signature covers the whole encoding.
  SealMakerSignature maker;
  maker.signed_der = copy_of(seal[0].encoding);
  bool signed_value = false;
  // A SEQUENCE counts as a bare certificate only inside the wrapper; a direct SEQUENCE is taken as
  // the wrapper itself. The first certificate is kept, while later OIDs and BIT STRINGs replace
  // earlier ones.
  auto take = [&](const DerElement& m, bool wrapped) {
    if (m.tag == der_tag::kOctetString) {
      if (!maker.cert) maker.cert = copy_of(m.content);
    } else if (wrapped && m.tag == der_tag::kSequence) {
      if (!maker.cert) maker.cert = copy_of(m.encoding);
    } else if (m.tag == der_tag::kOid) {
      maker.algorithm = oid_to_text(m.content);
    } else if (m.tag == der_tag::kBitString) {
      maker.value = bit_string_value(m.content);
      signed_value = true;
    }
  };
  for (std::size_t i = 1; i < seal.size(); ++i) {
    if (seal[i].tag == der_tag::kSequence) {
      for (const auto& inner : read_der_element(seal[i].content)) take(inner, true);
    } else {
      take(seal[i], false);
    }
  }
  // A certificate or algorithm without a BIT STRING is discarded, so a set `maker` means that a
  // signed value element was found.
  if (signed_value) out.maker = std::move(maker);
}

// Called for each toSign member in order, and the BIT STRING case depends on what earlier calls
// have set. `layout_version` must be set before the first call.
void read_to_sign_member(const DerElement& m, SesSignature& out) {
  switch (m.tag) {
    case der_tag::kBitString: {
      Bytes value = bit_string_value(m.content);
      if (out.layout_version == 4) {
        // In this layout a BIT STRING is never tried as a time; the first one is the hash and
        // later ones are ignored.
        if (!out.data_hash) out.data_hash = std::move(value);
      } else if (!out.data_hash && !out.time_info && value.size() >= 14 &&
                 std::all_of(value.begin(), value.begin() + 14,
                             [](std::uint8_t c) { return c >= '0' && c <= '9'; })) {
        // The older layout stores its signing time as digits in a BIT STRING.
        out.time_info = std::string(value.begin(), value.end());
      } else if (!out.data_hash) {
        out.data_hash = std::move(value);
      }
      break;
    }
    case der_tag::kOctetString:
      // The first OCTET STRING wins here, unlike the OID and text cases below, where the last one
      // stays.
      if (!out.signer_cert) out.signer_cert = copy_of(m.content);
      break;
    case der_tag::kOid: out.signature_algorithm = oid_to_text(m.content); break;
    case der_tag::kIa5String: out.property_info = der_text(m.content); break;
    case der_tag::kGeneralizedTime: out.time_info = der_text(m.content); break;
    default: break;  // UTCTime included: only GeneralizedTime counts as the signing time
  }
}

}  // namespace

void collect_embedded_certificates(const DerElement& element, std::size_t depth,
                                   std::vector<Bytes>& found) {
  // Top-level members start at depth 0. In the usual nesting a seal certificate sits at depth 5:
  // toSign 0, seal 1, seal info 2, property info 3, list 4, OCTET STRING 5.
  if (depth > kMaxCertificateHarvestDepth) return;
  if (element.tag == der_tag::kOctetString) {
    if (is_whole_der_element(element.content, der_tag::kSequence)) found.push_back(copy_of(element.content));
    return;
  }
  // Testing the bit rather than SEQUENCE and SET tags also walks context-specific wrappers such as
  // A0.
  if (element.tag & der_tag::kConstructedBit) {
    for (const auto& inner : read_der_element(element.content)) {
      collect_embedded_certificates(inner, depth + 1, found);
    }
  }
}

std::expected<SesSignature, std::string> parse_ses_signature(ByteView bytes) {
  if (!is_whole_der_element(bytes, der_tag::kSequence)) {
    return std::unexpected(std::string("SignedValue.dat 不是合法 DER SEQUENCE"));
  }
  // The check above has proved that one element spans the input, so read_der_header has a value to
  // dereference.
  const auto members = read_der_element(read_der_header(bytes)->content);
  if (members.empty()) return std::unexpected(std::string("SES_Signature 为空"));
  SesSignature out;
  // Exactly two members select the older layout; a single member also counts as 4.
  out.layout_version = members.size() == 2 ? 1 : 4;
  if (members[0].tag != der_tag::kSequence) return std::unexpected(std::string("SES 缺少 toSign"));
  out.to_sign_der = copy_of(members[0].encoding);
  const auto to_sign = read_der_element(members[0].content);
  if (to_sign.empty()) return std::unexpected(std::string("TBS_Sign 为空"));
  // The first member's tag is not checked, so an odd one is still read by the integer rule.
  out.version = der_integer_value(to_sign[0].content);

  // The seal is looked for only in second place; a SEQUENCE elsewhere in toSign is ignored by
  // read_to_sign_member.
  if (to_sign.size() > 1 && to_sign[1].tag == der_tag::kSequence) {
    const auto seal = read_der_element(to_sign[1].content);
    if (!seal.empty()) {
      read_seal_info(seal[0].content, out);
      read_seal_maker(seal, out);
    }
  }
  for (const auto& m : to_sign) read_to_sign_member(m, out);

  // Version 1 implies two members, so members[1] exists. The algorithm and signer certificate then
  // come from toSign alone.
  if (out.layout_version == 1) {
    if (members[1].tag == der_tag::kBitString) out.signature = bit_string_value(members[1].content);
  } else {
    // Runs after the toSign pass, so an outer algorithm or certificate replaces one found inside
    // toSign. Other tags, such as a [0] time stamp, are passed over.
    for (std::size_t i = 1; i < members.size(); ++i) {
      const auto& m = members[i];
      if (m.tag == der_tag::kOid) {
        out.signature_algorithm = oid_to_text(m.content);
      } else if (m.tag == der_tag::kBitString) {
        out.signature = bit_string_value(m.content);
      } else if (m.tag == der_tag::kOctetString) {
        out.signer_cert = copy_of(m.content);
      }
    }
  }

  // The harvest walks the seal again, so its listed certificates turn up a second time; the
  // comparison keeps them from being added twice. It comes last so that the seal's own list stays
  // in front and `seal_cert` is unaffected.
  std::vector<Bytes> found;
  for (const auto& m : members) collect_embedded_certificates(m, 0, found);
  for (auto& cert : found) {
    if (std::find(out.certificates.begin(), out.certificates.end(), cert) == out.certificates.end()) {
      out.certificates.push_back(std::move(cert));
    }
  }
  return out;
}

}  // namespace ofd::sign
