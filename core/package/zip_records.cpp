// Field-by-field parsers of the fixed ZIP records.
#include "core/package/zip_records_impl.h"

namespace ofd::detail {
namespace {

// Turns the fixed part of each ZIP record, found at a 64-bit offset in a byte span, into a struct
// of host integers. Each parser first has this helper confirm that the whole fixed part fits and
// starts with the expected signature, and only then reads the fields with the unchecked le*
// helpers. Nothing is kept between calls, and field values are passed on unjudged.
bool has_record(std::span<const std::uint8_t> b, std::uint64_t off, std::size_t size,
                std::uint32_t sig) {
  // fits() must stay first: le32() indexes without a check, and the cast could cut a large offset
  // short where size_t is 32 bits.
  return fits(b, off, size) && le32(b, static_cast<std::size_t>(off)) == sig;
}

}  // namespace

std::optional<EndOfCentralDir> parse_end_of_central_dir(std::span<const std::uint8_t> b,
                                                        std::uint64_t off) {
  if (!has_record(b, off, kEndOfCentralDirSize, kEndOfCentralDirSig)) return std::nullopt;
  const auto o = static_cast<std::size_t>(off);
  // The values fill the struct by position, so their order must follow its member declarations;
  // swapping two of equal width would still compile.
  return EndOfCentralDir{le16(b, o + 4),  le16(b, o + 6),  le16(b, o + 8), le16(b, o + 10),
                         le32(b, o + 12), le32(b, o + 16), le16(b, o + 20)};
}

std::optional<Zip64Locator> parse_zip64_locator(std::span<const std::uint8_t> b,
                                                std::uint64_t off) {
  if (!has_record(b, off, kZip64LocatorSize, kZip64LocatorSig)) return std::nullopt;
  const auto o = static_cast<std::size_t>(off);
  return Zip64Locator{le32(b, o + 4), le64(b, o + 8), le32(b, o + 16)};
}

std::optional<Zip64EndOfCentralDir> parse_zip64_end_of_central_dir(std::span<const std::uint8_t> b,
                                                                   std::uint64_t off) {
  if (!has_record(b, off, kZip64EndOfCentralDirSize, kZip64EndOfCentralDirSig)) {
    return std::nullopt;
  }
  const auto o = static_cast<std::size_t>(off);
  // record_size is returned as stored, not compared with the 56 bytes checked here.
  return Zip64EndOfCentralDir{le64(b, o + 4),  le16(b, o + 12), le16(b, o + 14),
                              le32(b, o + 16), le32(b, o + 20), le64(b, o + 24),
                              le64(b, o + 32), le64(b, o + 40), le64(b, o + 48)};
}

std::optional<CentralHeader> parse_central_header(std::span<const std::uint8_t> b,
                                                  std::uint64_t off) {
  if (!has_record(b, off, kCentralHeaderSize, kCentralHeaderSig)) return std::nullopt;
  const auto o = static_cast<std::size_t>(off);
  // The last field starts at 42 and takes 4 bytes, ending exactly at kCentralHeaderSize, 46.
  return CentralHeader{le16(b, o + 4),  le16(b, o + 6),  le16(b, o + 8),  le16(b, o + 10),
                       le16(b, o + 12), le16(b, o + 14), le32(b, o + 16), le32(b, o + 20),
                       le32(b, o + 24), le16(b, o + 28), le16(b, o + 30), le16(b, o + 32),
                       le16(b, o + 34), le16(b, o + 36), le32(b, o + 38), le32(b, o + 42)};
}

std::optional<LocalHeader> parse_local_header(std::span<const std::uint8_t> b, std::uint64_t off) {
  if (!has_record(b, off, kLocalHeaderSize, kLocalHeaderSig)) return std::nullopt;
  const auto o = static_cast<std::size_t>(off);
  // Only the 30 fixed bytes are known to fit; the name and extra field lengths still need their
  // own bounds check.
  return LocalHeader{le16(b, o + 4),  le16(b, o + 6),  le16(b, o + 8),  le16(b, o + 10),
                     le16(b, o + 12), le32(b, o + 14), le32(b, o + 18), le32(b, o + 22),
                     le16(b, o + 26), le16(b, o + 28)};
}

}  // namespace ofd::detail
