// The two readers a seal's SignedValue.dat goes through: the tolerant
// seal signature reader (both layouts) with its certificate harvest, and
// the strict plain signed value.
//
// Properties: a seal that reads came from one whole SEQUENCE and gives a
// whole toSign SEQUENCE, reads the same a second time, and its first seal
// certificate heads the certificate list; every harvested certificate is
// one whole SEQUENCE; its texts are valid UTF-8. A plain signed value that
// reads is canonical: its tbs encoded again and put back beside the
// signature gives the input octet for octet.
#include <optional>
#include <string>

#include "base/utf8.h"
#include "fuzz/fuzz_target.h"
#include "sign/der/der_reader.h"
#include "sign/der/der_writer.h"
#include "sign/seal/plain_signed_value.h"
#include "sign/seal/ses_signature.h"

namespace sign = ofd::sign;

namespace {

void check_seal(sign::ByteView input) {
  const auto seal = sign::parse_ses_signature(input);
  if (!seal) return;
  FUZZ_CHECK(sign::is_whole_der_element(input, sign::der_tag::kSequence));
  FUZZ_CHECK(sign::is_whole_der_element(seal->to_sign_der, sign::der_tag::kSequence));
  FUZZ_CHECK(seal->layout_version == 1 || seal->layout_version == 4);
  if (seal->seal_cert) FUZZ_CHECK(!seal->certificates.empty() && seal->certificates.front() == *seal->seal_cert);
  FUZZ_CHECK(ofd::fuzz::valid_optional_text(seal->time_info) && ofd::fuzz::valid_optional_text(seal->property_info) && ofd::fuzz::valid_optional_text(seal->es_id) &&
             ofd::fuzz::valid_optional_text(seal->seal_name) && ofd::fuzz::valid_optional_text(seal->signature_algorithm));
  if (seal->picture) FUZZ_CHECK(ofd::base::is_valid_utf8(seal->picture->type));
  const auto again = sign::parse_ses_signature(input);
  FUZZ_CHECK(again.has_value() && *again == *seal);
}

void check_harvest(sign::ByteView input) {
  const auto top = sign::read_der_header(input);
  if (!top) return;
  std::vector<sign::Bytes> found;
  sign::collect_embedded_certificates(*top, 0, found);
  for (const sign::Bytes& cert : found) FUZZ_CHECK(sign::is_whole_der_element(cert, sign::der_tag::kSequence));
}

void check_plain(sign::ByteView input) {
  const auto plain = sign::read_plain_signed_value(input);
  if (!plain) return;
  FUZZ_CHECK(plain->time.size() == 15 && plain->unused_bits <= 7);
  const auto tbs = sign::encode_plain_tbs(*plain);
  FUZZ_CHECK(tbs.has_value());
  sign::Bytes bits{plain->unused_bits};
  bits.insert(bits.end(), plain->signature.begin(), plain->signature.end());
  const sign::Bytes signature = sign::der_encode(sign::der_tag::kBitString, bits);
  FUZZ_CHECK(sign::der_encode_all(sign::der_tag::kSequence, {*tbs, signature}) == sign::copy_of(input));
}

}  // namespace

OFD_FUZZ_TARGET(sign_seal) {
  check_seal(input);
  check_harvest(input);
  check_plain(input);
}
