/*
 * Reads CMS structures from DER into plain structs without checking any signature.
 * read_signed_data unwraps ContentInfo and walks SignedData, handing each SignerInfo to
 * read_signer_info, which in turn passes attribute sets to read_attributes. Each level uses a
 * cursor that yields the elements in order, so the sequence of next() calls mirrors the ASN.1
 * definition and must not be rearranged. Results are copies and do not depend on the input buffer.
 */
#include "sign/cms/cms_signed_data.h"

#include <algorithm>

#include "sign/der/der_writer.h"

namespace ofd::sign {

namespace {

// The OID at the start of an AlgorithmIdentifier SEQUENCE.
std::optional<Bytes> algorithm_oid(const std::optional<DerElement>& e) {
  // Accepts the optional just as a cursor returns it, so a missing element and a wrong one both
  // end in none. Parameters after the OID are not looked at.
  if (!e || e->tag != der_tag::kSequence) return std::nullopt;
  const auto first = read_der_header(e->content);
  if (!first || first->tag != der_tag::kOid) return std::nullopt;
  return copy_of(first->content);
}

}  // namespace

// Malformed attributes are skipped, not reported, so the result can be shorter than the set. Order
// and repeated types are kept.
std::vector<CmsAttribute> read_attributes(ByteView content) {
  std::vector<CmsAttribute> out;
  for (const DerElement& e : read_der_element(content)) {
    // Two octets, tag and length, are the smallest possible element.
    if (e.tag != der_tag::kSequence || e.content.size() < 2) continue;
    DerCursor inner(e.content);
    const auto type = inner.next();
    const auto values = inner.next();
    if (type && type->tag == der_tag::kOid && values && values->tag == der_tag::kSet) {
      out.push_back(CmsAttribute{copy_of(type->content), copy_of(values->content)});
    }
  }
  return out;
}

std::optional<CmsSignerInfo> read_signer_info(ByteView bytes) {
  const auto outer = read_der_header(bytes);
  if (!outer || outer->tag != der_tag::kSequence || outer->content.size() < 2) return std::nullopt;
  DerCursor c(outer->content);
  const auto version = c.next();
  if (!version || version->tag != der_tag::kInteger) return std::nullopt;

  CmsSignerInfo out;
  const auto sid = c.next();
  if (!sid) return std::nullopt;
  if (sid->tag == der_tag::kSequence && sid->content.size() >= 2) {
    DerCursor s(sid->content);
    const auto issuer = s.next();
    const auto serial = s.next();
    if (!issuer || !serial || serial->tag != der_tag::kInteger) return std::nullopt;
    // The issuer is kept with its header and the serial without, matching what
    // X509Cert::issuer_der() and serial() return for the comparison in is_signer_cert.
    out.sid_issuer = copy_of(issuer->encoding);
    out.sid_serial = copy_of(serial->content);
  } else if (sid->tag == der_tag::context_primitive(0)) {
    // `sid_issuer` stays empty here, and is_signer_cert uses that to choose the key identifier
    // comparison.
    out.sid_serial = copy_of(sid->content);
  } else {
    return std::nullopt;
  }

  const auto digest = algorithm_oid(c.next());
  if (!digest) return std::nullopt;
  out.digest_algorithm = *digest;

  // `next` holds one element of lookahead: if it is not the optional [0], the same element is
  // taken as the signature algorithm.
  auto next = c.next();
  if (next && next->tag == der_tag::context(0)) {
    // The signature is made over a SET, not over the [0] tag in the message, so A0 5D ... becomes
    // 31 5D ... with the content octets passed on as stored. This is set even if no attribute
    // could be read, and verify_cms then fails for want of a messageDigest.
    out.signed_attributes_der = der_encode(der_tag::kSet, next->content);
    out.signed_attributes = read_attributes(next->content);
    next = c.next();
  }
  const auto signature_alg = algorithm_oid(next);
  if (!signature_alg) return std::nullopt;
  out.signature_algorithm = *signature_alg;

  const auto signature = c.next();
  if (!signature || signature->tag != der_tag::kOctetString) return std::nullopt;
  out.signature = copy_of(signature->content);

  const auto unsigned_attrs = c.next();
  if (unsigned_attrs && unsigned_attrs->tag == der_tag::context(1)) {
    out.unsigned_attributes = read_attributes(unsigned_attrs->content);
  }
  return out;
}

std::optional<CmsSignedData> read_signed_data(ByteView bytes) {
  const auto info = read_der_header(bytes);
  if (!info || info->tag != der_tag::kSequence || info->content.size() < 2) return std::nullopt;
  DerCursor c(info->content);
  const auto type = c.next();
  if (!type || type->tag != der_tag::kOid ||
      !(bytes_equal(type->content, cms_oid::kSignedData) || bytes_equal(type->content, cms_oid::kGmSignedData))) {
    return std::nullopt;
  }
  const auto explicit_content = c.next();
  if (!explicit_content || explicit_content->tag != der_tag::context(0) || explicit_content->content.size() < 2) {
    return std::nullopt;
  }
  const auto signed_data = read_der_header(explicit_content->content);
  if (!signed_data || signed_data->tag != der_tag::kSequence) return std::nullopt;

  DerCursor sd(signed_data->content);
  const auto version = sd.next();
  if (!version || version->tag != der_tag::kInteger) return std::nullopt;
  // Only the tag is checked; the digest actually used comes from each SignerInfo.
  const auto digests = sd.next();
  if (!digests || digests->tag != der_tag::kSet) return std::nullopt;
  const auto encap = sd.next();
  if (!encap || encap->tag != der_tag::kSequence) return std::nullopt;

  CmsSignedData out;
  DerCursor ec(encap->content);
  const auto content_type = ec.next();
  if (!content_type || content_type->tag != der_tag::kOid) return std::nullopt;
  // Content that is absent or not an OCTET STRING leaves `content` unset without failing the read,
  // so a detached signature is accepted here.
  if (const auto wrapped = ec.next(); wrapped && wrapped->tag == der_tag::context(0)) {
    const auto octets = read_der_header(wrapped->content);
    if (octets && octets->tag == der_tag::kOctetString) out.content = copy_of(octets->content);
  }

  auto next = sd.next();
  if (next && next->tag == der_tag::context(0)) {
    for (const DerElement& cert : read_der_element(next->content)) {
      // Other certificate forms carry context tags and are left out.
      if (cert.tag == der_tag::kSequence) out.certificates.push_back(copy_of(cert.encoding));
    }
    next = sd.next();
  }
  if (!next && !sd.empty()) return std::nullopt;  // an element that does not fit (crls included)
  // Embedded revocation lists are stepped over and not kept.
  if (next && next->tag == der_tag::context(1)) next = sd.next();
  if (!next || next->tag != der_tag::kSet) return std::nullopt;
  for (const DerElement& si : read_der_element(next->content)) {
    // An unreadable SignerInfo is dropped, so `signer_infos` may be empty although the read
    // succeeded.
    if (auto read = read_signer_info(si.encoding)) out.signer_infos.push_back(std::move(*read));
  }
  return out;
}

}  // namespace ofd::sign
