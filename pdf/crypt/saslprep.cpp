// SASLprep through ICU's usprep with its RFC 4013 profile. The text goes
// UTF-8 -> UTF-16 -> prepared UTF-16 -> UTF-8; any ICU failure is a refusal.
#include "pdf/crypt/saslprep.h"

#include <unicode/usprep.h>
#include <unicode/ustring.h>

#include <climits>
#include <memory>
#include <vector>

namespace ofd::pdf {

namespace {

struct ProfileClose {
  void operator()(UStringPrepProfile* p) const { usprep_close(p); }
};

}  // namespace

std::optional<std::string> saslprep(std::string_view utf8) {
  if (utf8.size() > INT_MAX / 4) return std::nullopt;
  if (utf8.empty()) return std::string();
  UErrorCode status = U_ZERO_ERROR;
  std::vector<UChar> wide(utf8.size() + 1);
  int32_t wide_len = 0;
  u_strFromUTF8(wide.data(), static_cast<int32_t>(wide.size()), &wide_len, utf8.data(),
                static_cast<int32_t>(utf8.size()), &status);
  if (U_FAILURE(status)) return std::nullopt;

  std::unique_ptr<UStringPrepProfile, ProfileClose> profile(
      usprep_openByType(USPREP_RFC4013_SASLPREP, &status));
  if (U_FAILURE(status) || !profile) return std::nullopt;
  // Mapping can lengthen a text (case folding is not part of the profile,
  // but NFKC can expand); grow once if ICU asks for more.
  std::vector<UChar> prepared(static_cast<std::size_t>(wide_len) * 4 + 16);
  UParseError parse_error{};
  int32_t n =
      usprep_prepare(profile.get(), wide.data(), wide_len, prepared.data(),
                     static_cast<int32_t>(prepared.size()), USPREP_DEFAULT, &parse_error, &status);
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    status = U_ZERO_ERROR;
    prepared.resize(static_cast<std::size_t>(n) + 1);
    n = usprep_prepare(profile.get(), wide.data(), wide_len, prepared.data(),
                       static_cast<int32_t>(prepared.size()), USPREP_DEFAULT, &parse_error,
                       &status);
  }
  if (U_FAILURE(status)) return std::nullopt;

  std::string out(static_cast<std::size_t>(n) * 3 + 1, '\0');
  int32_t out_len = 0;
  u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &out_len, prepared.data(), n, &status);
  if (U_FAILURE(status)) return std::nullopt;
  out.resize(static_cast<std::size_t>(out_len));
  return out;
}

}  // namespace ofd::pdf
