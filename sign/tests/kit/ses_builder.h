// Seal signatures built in code, in both layouts:
// - layout 4 (GB/T 38540): SES_Signature { toSign, cert, signatureAlgorithm,
//   signature [, timeStamp [0]] }, toSign { version, eseal, timeInfo
//   GeneralizedTime, dataHash BIT STRING, propertyInfo IA5String };
// - layout 1 (GM/T 0031): SES_Signature { toSign, signature }, toSign
//   { version, eseal, timeInfo BIT STRING of digits, dataHash, propertyInfo,
//   cert OCTET STRING, signatureAlgorithm }.
// The seal (SESeal) carries a header, the ESID, the property info with its
// certificate list and the picture info, then the maker's certificate,
// algorithm and signed value (directly, or wrapped in one SEQUENCE as the
// older layout has it); the value is made over the seal info by the maker's
// key when one is given.
#pragma once

#include <openssl/bn.h>
#include <openssl/ec.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "sign/der/der_writer.h"
#include "sign/tests/kit/cert_builder.h"
#include "sign/tests/kit/test_key.h"

namespace ofd::sign::kit {

struct SesSpec {
  unsigned layout = 4;
  std::string es_id = "11010000000001";
  std::string seal_name = "测试专用章";
  std::vector<Bytes> seal_certs;  // the property info's certificate list
  std::string picture_type = "png";
  Bytes picture_data = bytes_of("\x89PNG-picture");
  std::int64_t width = 40, height = 30;
  Bytes maker_cert;               // SESeal's maker certificate
  std::string time = "20240102030405Z";
  Bytes data_hash = Bytes(32, 0xAB);
  std::string property_info = "/Doc_0/Signs/Sign_0/Signature.xml";
  Bytes signer_cert;              // the signer certificate
  std::optional<Bytes> time_stamp;  // layout 4: a [0] member at the end
  const TestKey* maker = nullptr;     // signs the seal info (maker_cert should be its certificate)
  std::optional<std::string> maker_signed_name;  // the maker signed this name: the seal was renamed afterwards
  bool maker_wrapped = false;         // cert, algorithm and value in one SEQUENCE
};

inline Bytes seal_info_der(const SesSpec& spec, const std::string& seal_name) {
  const Bytes header = seq({ia5("ES"), der_small_integer(static_cast<std::int64_t>(spec.layout)), ia5("vendor")});
  Bytes cert_list_content;
  for (const auto& c : spec.seal_certs) {
    const Bytes o = octets(c);
    cert_list_content.insert(cert_list_content.end(), o.begin(), o.end());
  }
  const Bytes cert_list = der_encode(der_tag::kSequence, cert_list_content);
  const Bytes property = seq({der_small_integer(1), utf8(seal_name), der_small_integer(1), cert_list,
                              gtime("20240101000000Z"), gtime("20240101000000Z"), gtime("20340101000000Z")});
  const Bytes picture = seq({ia5(spec.picture_type), octets(spec.picture_data), der_small_integer(spec.width),
                             der_small_integer(spec.height)});
  return seq({header, ia5(spec.es_id), property, picture});
}

inline Bytes seal_der(const SesSpec& spec) {
  const Bytes info = seal_info_der(spec, spec.seal_name);
  const Bytes value = spec.maker ? spec.maker->sign(seal_info_der(spec, spec.maker_signed_name.value_or(spec.seal_name)))
                                 : bytes_of("maker-signature");
  const Bytes cert = octets(spec.maker_cert);
  const Bytes alg = oid(kSm3WithSm2);
  const Bytes signed_value = bit_string(value);
  if (spec.maker_wrapped) return seq({info, seq({cert, alg, signed_value})});
  return seq({info, cert, alg, signed_value});
}

inline Bytes to_sign_der(const SesSpec& spec) {
  if (spec.layout == 1) {
    std::string digits;
    for (char c : spec.time) {
      if (c >= '0' && c <= '9') digits.push_back(c);
    }
    return seq({der_small_integer(1), seal_der(spec), bit_string(bytes_of(digits)), bit_string(spec.data_hash),
                ia5(spec.property_info), octets(spec.signer_cert), oid(kSm3WithSm2)});
  }
  return seq({der_small_integer(4), seal_der(spec), gtime(spec.time), bit_string(spec.data_hash),
              ia5(spec.property_info)});
}

// The whole SES_Signature, signed by `key` (SM2, standard identity).
inline Bytes make_ses(const SesSpec& spec, const TestKey& key) {
  const Bytes tbs = to_sign_der(spec);
  const Bytes sig = bit_string(key.sign(tbs));
  if (spec.layout == 1) return seq({tbs, sig});
  if (spec.time_stamp) {
    return seq({tbs, octets(spec.signer_cert), oid(kSm3WithSm2), sig,
                der_encode(der_tag::context(0), *spec.time_stamp)});
  }
  return seq({tbs, octets(spec.signer_cert), oid(kSm3WithSm2), sig});
}

// A seal signature (layout 4) whose picture is `type` with `data` and whose
// signature is not valid: for code that takes the picture and never
// verifies, such as the stripping of signatures.
inline Bytes ses_with_picture(const std::string& type, const std::string& data) {
  SesSpec spec;
  spec.picture_type = type;
  spec.picture_data = Bytes(data.begin(), data.end());
  return seq({to_sign_der(spec), octets(Bytes{1}), oid(kSm3WithSm2), bit_string(Bytes(64, 1))});
}

// A plain signed value: SEQUENCE { tbs { version, oid, time, dataHash, cert }, signature BIT STRING }
// with the 64-octet r || s value made by `key` over the tbs.
struct PlainSpec {
  std::int64_t version = 1;
  std::string oid_text = kSm3WithSm2;
  std::string time = "20240102030405Z";
  Bytes data_hash = Bytes(32, 0x5A);
  Bytes cert;
};

inline Bytes plain_tbs(const PlainSpec& spec) {
  return seq({der_small_integer(spec.version), oid(spec.oid_text), gtime(spec.time), octets(spec.data_hash),
              octets(spec.cert)});
}

// r || s of a DER SM2 signature, each left-padded to 32 octets (read with
// OpenSSL, not with the code under test).
inline Bytes raw_rs(ByteView der_signature) {
  const unsigned char* p = der_signature.data();
  ECDSA_SIG* sig = d2i_ECDSA_SIG(nullptr, &p, static_cast<long>(der_signature.size()));
  if (sig == nullptr) throw std::runtime_error("not a DER signature");
  Bytes out(64);
  BN_bn2binpad(ECDSA_SIG_get0_r(sig), out.data(), 32);
  BN_bn2binpad(ECDSA_SIG_get0_s(sig), out.data() + 32, 32);
  ECDSA_SIG_free(sig);
  return out;
}

inline Bytes make_plain(const PlainSpec& spec, const TestKey& key) {
  const Bytes tbs = plain_tbs(spec);
  return seq({tbs, bit_string(raw_rs(key.sign(tbs)))});
}

}  // namespace ofd::sign::kit
