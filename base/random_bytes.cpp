/*
 * Fills buffers with kernel randomness and lays out 16 bytes as UUID text. random_bytes loops over
 * getrandom, since one call may give fewer bytes than asked, and turns to read_urandom when the
 * call does not exist. uuid_v4_text draws nothing itself: its caller supplies the bytes.
 */
#include "base/random_bytes.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include "base/errno_text.h"

namespace ofd::base {
namespace {

// The rest of `out` from /dev/urandom, for a kernel without getrandom.
std::expected<void, std::string> read_urandom(std::span<std::uint8_t> out) {
  const int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return std::unexpected(errno_text(errno));
  std::size_t got = 0;
  std::string why;
  while (got < out.size()) {
    const ssize_t n = ::read(fd, out.data() + got, out.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A read of 0 sets no errno, so EIO stands in as the reason.
      why = errno_text(n == 0 ? EIO : errno);
      break;
    }
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  if (!why.empty()) return std::unexpected(std::move(why));
  return {};
}

}  // namespace

std::expected<void, std::string> random_bytes(std::span<std::uint8_t> out) {
  std::size_t got = 0;
  while (got < out.size()) {
    const ssize_t n = ::getrandom(out.data() + got, out.size() - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == ENOSYS) return read_urandom(out.subspan(got));
    if (n <= 0) return std::unexpected(errno_text(n == 0 ? EIO : errno));
    got += static_cast<std::size_t>(n);
  }
  return {};
}

std::string uuid_v4_text(std::array<std::uint8_t, 16> bytes, HexCase hex_case) {
  // Six bits are overwritten and 122 kept: 0xFF becomes 0x4F here and 0xBF in byte 8.
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  const char* digits = hex_case == HexCase::Upper ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string id;
  id.reserve(36);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Hyphens go before bytes 4, 6, 8 and 10: 32 digits and 4 hyphens fill the 36 reserved.
    if (i == 4 || i == 6 || i == 8 || i == 10) id += '-';
    id += digits[bytes[i] >> 4];
    id += digits[bytes[i] & 0x0F];
  }
  return id;
}

}  // namespace ofd::base
