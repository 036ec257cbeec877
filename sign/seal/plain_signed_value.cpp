/*
 * Turns the plain container's octets into a PlainSignedValue and builds the signed part again from
 * such a record. Reading opens one strict reader per nesting level, outer SEQUENCE, its members,
 * then the tbs fields, and each level is finished so that leftovers are refused. The first failure
 * is returned at once, and the record is filled only after every check has passed. The rebuilt
 * part must match the octets that were read, which is why the fields are kept as raw content
 * octets.
 */
#include "sign/seal/plain_signed_value.h"

#include <algorithm>

#include "sign/der/der_writer.h"
#include "sign/limits.h"

namespace ofd::sign {

namespace {

// Only the shape is checked; month, day and hour ranges are not looked at. The size test has to
// come first, because t[14] and begin() + 14 rely on it.
bool is_der_generalized_time(ByteView t) {
  if (t.size() != 15 || t[14] != 'Z') return false;
  return std::all_of(t.begin(), t.begin() + 14, [](std::uint8_t c) { return c >= '0' && c <= '9'; });
}

}  // namespace

DerResult<PlainSignedValue> read_plain_signed_value(ByteView bytes) {
  DerStrictReader top(bytes);
  auto outer = top.expect(der_tag::kSequence, "PlainSignedValue");
  if (!outer) return std::unexpected(outer.error());
  if (auto done = top.finish("PlainSignedValue"); !done) return std::unexpected(done.error());

  DerStrictReader members(*outer);
  auto tbs = members.expect(der_tag::kSequence, "tbs");
  if (!tbs) return std::unexpected(tbs.error());
  auto signature = members.expect(der_tag::kBitString, "signature");
  if (!signature) return std::unexpected(signature.error());
  if (auto done = members.finish("PlainSignedValue"); !done) return std::unexpected(done.error());
  // The emptiness test guards the index. A lone count octet passes and gives an empty signature.
  if (signature->empty() || (*signature)[0] > 7) {
    return std::unexpected(DerError{"signature: BIT STRING 未用位数非法"});
  }

  DerStrictReader fields(*tbs);
  auto version = fields.expect_unsigned_integer("version");
  if (!version) return std::unexpected(version.error());
  auto oid = fields.expect_oid(kMaxPlainOidOctets, "oid");
  if (!oid) return std::unexpected(oid.error());
  auto time = fields.expect(der_tag::kGeneralizedTime, "time");
  if (!time) return std::unexpected(time.error());
  if (!is_der_generalized_time(*time)) {
    return std::unexpected(DerError{"time: GeneralizedTime 不是 YYYYMMDDhhmmssZ 形式"});
  }
  auto data_hash = fields.expect(der_tag::kOctetString, "dataHash");
  if (!data_hash) return std::unexpected(data_hash.error());
  auto cert = fields.expect(der_tag::kOctetString, "cert");
  if (!cert) return std::unexpected(cert.error());
  if (auto done = fields.finish("tbs"); !done) return std::unexpected(done.error());

  PlainSignedValue out;
  out.version.assign(version->begin(), version->end());
  out.oid.assign(oid->begin(), oid->end());
  out.time.assign(time->begin(), time->end());
  out.data_hash.assign(data_hash->begin(), data_hash->end());
  out.cert.assign(cert->begin(), cert->end());
  // The count is stored apart from the value octets and is not applied to them here; callers get
  // both.
  out.unused_bits = (*signature)[0];
  out.signature.assign(signature->begin() + 1, signature->end());
  return out;
}

// Only the length of the time is checked; the other fields are encoded as they stand. Field order
// and tags must mirror the reader above, or a signature over the original tbs would no longer
// match.
DerResult<Bytes> encode_plain_tbs(const PlainSignedValue& value) {
  if (value.time.size() != 15) return std::unexpected(DerError{"time: GeneralizedTime 长度不是 15"});
  const ByteView time(reinterpret_cast<const std::uint8_t*>(value.time.data()), value.time.size());
  // The list holds views of temporary encodings. They live until the end of the full return
  // expression, so der_encode_all can still copy from them; a named list of these views would
  // dangle.
  return der_encode_all(der_tag::kSequence,
                        {der_encode(der_tag::kInteger, value.version), der_encode(der_tag::kOid, value.oid),
                         der_encode(der_tag::kGeneralizedTime, time),
                         der_encode(der_tag::kOctetString, value.data_hash),
                         der_encode(der_tag::kOctetString, value.cert)});
}

}  // namespace ofd::sign
