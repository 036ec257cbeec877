// The decryption step of opening: from the trailer's /Encrypt, /ID and the
// password to the store's decryptor.
#include "pdf/file/open_pdf.h"

#include "pdf/object/crypt_dict.h"

namespace ofd::pdf {

namespace {

using E = PdfReadError;

std::span<const std::uint8_t> bytes_of(const PdfString& s) {
  return {s.data(), s.size()};
}

// The store's resolver with the tolerant record option turned off. The
// Encrypt dictionary is read by the strict record rule whatever options the
// file is opened with: dropping a bad entry would leave a dictionary that
// reads but no longer says how the file was encrypted, so a damaged one
// that opens unencrypted for one caller would be refused ("Invalid
// password") for another. Every caller opens such a file the same way.
class StrictRecordResolver final : public ObjectResolver {
 public:
  explicit StrictRecordResolver(ObjectResolver& inner) : inner_(inner) {}
  PdfResult<Primitive> resolve_object(PlainRef ref, ParseFlags flags) override {
    return inner_.resolve_object(ref, flags);
  }
  PdfResult<std::shared_ptr<const void>> resolve_typed(PlainRef ref,
                                                       const TypedFetchKey& key) override {
    return inner_.resolve_typed(ref, key);
  }
  PdfResult<SharedBytes> stream_data(PlainRef id, StreamFileRange range,
                                     std::span<const DecodeFilter> filters) override {
    return inner_.stream_data(id, range, filters);
  }
  ReaderOptions parse_options() const override {
    ReaderOptions options = inner_.parse_options();
    options.tolerate_optional_errors = false;
    return options;
  }

 private:
  ObjectResolver& inner_;
};

}  // namespace

PdfResult<void> setup_decryption(Storage& storage, const Dictionary& trailer,
                                 std::span<const std::uint8_t> password) {
  const Primitive* encrypt = dictionary_get(trailer, "Encrypt");
  if (encrypt == nullptr) return {};
  DocumentResolver store_resolver(storage);
  StrictRecordResolver resolver(store_resolver);
  auto crypt = read_crypt_dict(*encrypt, resolver);
  if (!crypt) {
    // Opened without decryption, but not as a clean file: the caller can
    // tell the user that strings and streams may be unreadable.
    storage.unreadable_encrypt = fmt_pdf_read_error(crypt.error());
    return {};
  }
  const Primitive* ids = dictionary_get(trailer, "ID");
  if (ids == nullptr) return pdf_fail(E::MissingEntry{"Trailer", "ID"});
  const auto* array = ids->get_if<Array>();
  if (array == nullptr) return pdf_fail(unexpected_primitive("Array", *ids));
  if (array->empty()) return pdf_fail(E::MissingEntry{"Trailer", "ID[0]"});
  const auto* first_id = array->front().get_if<PdfString>();
  if (first_id == nullptr) return pdf_fail(unexpected_primitive("String", array->front()));

  auto decryptor = decryptor_from_password(*crypt, bytes_of(*first_id), password);
  if (!decryptor) return pdf_fail(pdf_try(std::move(decryptor.error())));
  storage.decryptor = std::move(*decryptor);
  if (const auto* r = encrypt->get_if<PlainRef>()) storage.decryptor->encrypt_dict = *r;

  const Primitive* root = dictionary_get(trailer, "Root");
  if (root == nullptr || root->get_if<PlainRef>() == nullptr) return {};
  DocumentResolver fresh(storage);
  auto catalog = fresh.resolve_object(*root->get_if<PlainRef>(), ParseFlags::ANY);
  if (!catalog) return pdf_fail(pdf_try(std::move(catalog.error())));
  auto resolved = resolve_primitive(std::move(*catalog), fresh);
  if (!resolved) return pdf_fail(std::move(resolved.error()));
  auto dict = primitive_into_dictionary(std::move(*resolved));
  if (!dict) return pdf_fail(pdf_try(std::move(dict.error())));
  if (const Primitive* metadata = dictionary_get(*dict, "Metadata")) {
    if (const auto* r = metadata->get_if<PlainRef>()) storage.decryptor->metadata = *r;
  }
  return {};
}

}  // namespace ofd::pdf
