// The standard security handler: an Encrypt dictionary built from the
// input (revision, version, key length, the O/U/OE/UE entries, one crypt
// filter), the password check, then decryption of the remaining bytes as
// one object's data. The plaintext always lies inside the ciphertext.
#include "fuzz/fuzz_target.h"
#include "pdf/crypt/security_handler.h"

namespace pdf = ofd::pdf;

namespace {

pdf::PdfString string_from(ofd::fuzz::InputSplit& split) {
  return pdf::PdfString(split.take(split.u8() % 130));
}

}  // namespace

OFD_FUZZ_TARGET(pdf_security) {
  ofd::fuzz::InputSplit split(input);
  pdf::CryptDict crypt;
  const std::uint8_t flags = split.u8();
  crypt.r = split.u8() % 8;
  crypt.v = split.u8() % 7;
  crypt.bits = split.u8() * 8u;
  crypt.p = static_cast<std::int32_t>(split.u16() << 16 | split.u16());
  crypt.encrypt_metadata = flags & 1;
  crypt.o = string_from(split);
  crypt.u = string_from(split);
  if (flags & 2) crypt.oe = string_from(split);
  if (flags & 4) crypt.ue = string_from(split);
  if (flags & 8) {
    constexpr pdf::CryptMethod kMethods[] = {pdf::CryptMethod::None, pdf::CryptMethod::V2,
                                             pdf::CryptMethod::AESV2, pdf::CryptMethod::AESV3};
    pdf::CryptFilter filter;
    filter.method = kMethods[split.u8() % 4];
    if (flags & 16) filter.length = split.u8();
    crypt.crypt_filters.emplace("StdCF", filter);
    crypt.default_crypt_filter = pdf::Name((flags & 32) ? "StdCF" : "Other");
  }
  const auto file_id = split.take(split.u8() % 33);
  const auto password = split.take(split.u8() % 40);
  const auto decryptor = pdf::decryptor_from_password(crypt, file_id, password);
  if (!decryptor) return;
  std::vector<std::uint8_t> data(split.rest().begin(), split.rest().end());
  const auto plain = pdf::decrypt_object_data(*decryptor, 7, 0, data);
  if (!plain) return;
  FUZZ_CHECK(plain->empty() ||
             (plain->data() >= data.data() && plain->data() + plain->size() <= data.data() + data.size()));
}
