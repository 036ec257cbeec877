// X.509 through OpenSSL's d2i_X509 and accessors.
#include "sign/cert/x509_cert.h"

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/objects.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <ctime>

#include "base/civil_time.h"

namespace ofd::sign {

namespace {

// Takes the oldest entry of OpenSSL's error queue and drops the rest, so that leftovers do not
// turn up as the reason for a later failure. Code 0 means the queue was empty, and the fallback is
// used.
std::string openssl_error_text(const char* fallback) {
  const unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0) return fallback;
  char buf[256];
  ERR_error_string_n(code, buf, sizeof(buf));
  return buf;
}

// Prints the name into a memory BIO and copies the result. The data pointer belongs to the BIO, so
// the string must be built before BIO_free.
std::string name_text(const X509_NAME* name) {
  BIO* bio = BIO_new(BIO_s_mem());
  if (bio == nullptr) return {};
  // ", " between RDNs, " + " inside one, short names, UTF-8 values unescaped.
  const unsigned long flags = XN_FLAG_SEP_CPLUS_SPC | XN_FLAG_FN_SN | ASN1_STRFLGS_UTF8_CONVERT |
                              ASN1_STRFLGS_ESC_CTRL;
  X509_NAME_print_ex(bio, name, 0, flags);
  char* data = nullptr;
  const long len = BIO_get_mem_data(bio, &data);
  std::string out(data, static_cast<std::size_t>(len > 0 ? len : 0));
  BIO_free(bio);
  return out;
}

// The octets stay owned by the name, hence the copy; a failed call gives an empty result.
Bytes name_der(const X509_NAME* name) {
  const unsigned char* der = nullptr;
  std::size_t len = 0;
  if (X509_NAME_get0_der(const_cast<X509_NAME*>(name), &der, &len) != 1) return {};
  return Bytes(der, der + len);
}

// tm counts years from 1900 and months from 0, so January 2024 arrives as 124 and 0 and is passed
// on as 2024 and 1. A missing or unreadable time gives 0, which callers cannot tell from the epoch
// itself.
std::int64_t time_seconds(const ASN1_TIME* t) {
  std::tm tm{};
  if (t == nullptr || ASN1_TIME_to_tm(t, &tm) != 1) return 0;
  return base::seconds_from_civil(tm.tm_year + 1900LL, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                                  tm.tm_sec);
}

}  // namespace

// Defined here because the header only forward-declares x509_st and does not include OpenSSL.
void X509Cert::Free::operator()(x509_st* x) const { X509_free(x); }

// Checks the outer structure with the DER reader before OpenSSL parses the same octets. The
// members found in the first step supply the signed range, the algorithm and the signature; the
// OpenSSL object serves the name, validity, key and extension accessors.
std::expected<X509Cert, std::string> X509Cert::load(ByteView der) {
  // The stored pieces first, with our own reader: Certificate ::= SEQUENCE
  // { tbsCertificate, signatureAlgorithm, signatureValue }.
  // Octets after the certificate are ignored, as the X.509 parser does.
  const auto outer = read_der_header(der);
  if (!outer || outer->tag != der_tag::kSequence) {
    return std::unexpected(std::string("证书不是 DER SEQUENCE"));
  }
  // Narrowed to the first element, so octets after it reach neither OpenSSL nor `stored_`, and the
  // offsets below count from its start.
  der = outer->encoding;
  const auto members = read_der_element(outer->content);
  if (members.size() < 3 || members[0].tag != der_tag::kSequence ||
      members[1].tag != der_tag::kSequence || members[2].tag != der_tag::kBitString ||
      members[2].content.empty()) {
    return std::unexpected(std::string("证书结构不完整"));
  }
  // d2i_X509 advances the pointer it is given, so it gets a separate variable.
  const unsigned char* p = der.data();
  X509* raw = d2i_X509(nullptr, &p, static_cast<long>(der.size()));
  if (raw == nullptr) return std::unexpected(openssl_error_text("d2i_X509 失败"));
  X509Cert cert;
  // From here the X509 is freed automatically. Copies of an X509Cert share this one object.
  cert.cert_.reset(raw, Free{});
  cert.stored_.assign(der.begin(), der.end());
  // Kept as offsets rather than a view, so tbs_der() still works after the object is copied or
  // moved. With a four-octet outer header (30 82 and two length octets) and a tbsCertificate of
  // 600 octets, the range is 4 to 604.
  cert.tbs_begin_ = static_cast<std::size_t>(members[0].encoding.data() - der.data());
  cert.tbs_end_ = cert.tbs_begin_ + members[0].encoding.size();
  const auto alg = read_der_element(members[1].content);
  // An algorithm without a leading OID does not fail the load; the text just stays empty.
  if (!alg.empty() && alg[0].tag == der_tag::kOid) cert.signature_algorithm_ = oid_to_text(alg[0].content);
  cert.signature_.assign(members[2].content.begin() + 1, members[2].content.end());
  return cert;
}

std::string X509Cert::subject_text() const { return name_text(X509_get_subject_name(cert_.get())); }
std::string X509Cert::issuer_text() const { return name_text(X509_get_issuer_name(cert_.get())); }
Bytes X509Cert::subject_der() const { return name_der(X509_get_subject_name(cert_.get())); }
Bytes X509Cert::issuer_der() const { return name_der(X509_get_issuer_name(cert_.get())); }

Bytes X509Cert::serial() const {
  // From the stored tbsCertificate: [0] version (optional), then the
  // serialNumber INTEGER, whose content octets are kept exactly as written.
  const auto tbs = read_der_header(tbs_der());
  if (!tbs) return {};
  // Any other element ahead of the INTEGER ends the search, so an INTEGER further on is not
  // mistaken for the serial.
  for (const auto& e : read_der_element(tbs->content)) {
    if (e.tag == der_tag::context(0)) continue;
    if (e.tag == der_tag::kInteger) return Bytes(e.content.begin(), e.content.end());
    break;
  }
  return {};
}

std::int64_t X509Cert::not_before() const { return time_seconds(X509_get0_notBefore(cert_.get())); }
std::int64_t X509Cert::not_after() const { return time_seconds(X509_get0_notAfter(cert_.get())); }

Bytes X509Cert::public_key_bits() const {
  const ASN1_BIT_STRING* bits = X509_get0_pubkey_bitstr(cert_.get());
  if (bits == nullptr) return {};
  const unsigned char* data = ASN1_STRING_get0_data(bits);
  return Bytes(data, data + ASN1_STRING_length(bits));
}

// Dotted text is requested instead of a name, so callers can compare it with a fixed OID string,
// as rsa_key_of does.
std::string X509Cert::public_key_algorithm() const {
  const X509_PUBKEY* key = X509_get_X509_PUBKEY(cert_.get());
  ASN1_OBJECT* obj = nullptr;
  if (key == nullptr || X509_PUBKEY_get0_param(&obj, nullptr, nullptr, nullptr, key) != 1 ||
      obj == nullptr) {
    return {};
  }
  char buf[128];
  const int n = OBJ_obj2txt(buf, sizeof(buf), obj, 1);
  // OBJ_obj2txt returns the full text length even when the buffer was too small. The cap keeps the
  // copy inside `buf`: a length of 200 yields 127 characters.
  return n > 0 ? std::string(buf, static_cast<std::size_t>(std::min<int>(n, sizeof(buf) - 1))) : std::string();
}

std::optional<std::uint32_t> X509Cert::key_usage() const {
  int crit = 0;
  auto* usage = static_cast<ASN1_BIT_STRING*>(X509_get_ext_d2i(cert_.get(), NID_key_usage, &crit, nullptr));
  if (usage == nullptr) return std::nullopt;  // absent (-1), repeated (-2) or undecodable
  std::uint32_t bits = 0;
  // ASN.1 numbers bits from the most significant end of the first octet, while the result counts
  // from the least significant. A first octet of 06 has bits 5 and 6 set and gives 0x60, which is
  // kKeyCertSign with kCrlSign.
  for (int i = 0; i < 9; ++i) {
    if (ASN1_BIT_STRING_get_bit(usage, i)) bits |= 1u << i;
  }
  ASN1_BIT_STRING_free(usage);
  return bits;
}

// No value and false differ: false means the extension was read and does not mark a CA.
std::optional<bool> X509Cert::basic_constraints_ca() const {
  int crit = 0;
  auto* bc = static_cast<BASIC_CONSTRAINTS*>(
      X509_get_ext_d2i(cert_.get(), NID_basic_constraints, &crit, nullptr));
  if (bc == nullptr) return std::nullopt;
  const bool ca = bc->ca != 0;
  BASIC_CONSTRAINTS_free(bc);
  return ca;
}

// The pointer belongs to the certificate, so the octets are copied.
std::optional<Bytes> X509Cert::subject_key_id() const {
  const ASN1_OCTET_STRING* id = X509_get0_subject_key_id(cert_.get());
  if (id == nullptr) return std::nullopt;
  const unsigned char* data = ASN1_STRING_get0_data(id);
  return Bytes(data, data + ASN1_STRING_length(id));
}

}  // namespace ofd::sign
