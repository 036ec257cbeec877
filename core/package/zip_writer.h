// ZipWriter: builds a ZIP archive in a byte buffer, deterministically.
//
// Every entry is written whole: its content is compressed (or copied) right
// after its local header, whose sizes and CRC are known by then, so no data
// descriptors are used. The output depends on nothing but the calls made:
// every entry has the fixed time stamp 1980-01-01 00:00:00 (the earliest
// the MS-DOS date fields hold), regular-file attributes 0644, no comment and
// no padding, and deflate is libdeflate's at level 6.
//
// Every local header carries a ZIP64 extended-information field with both
// sizes (its 32-bit size fields saturated), so entries of any size need no
// second pass. The central directory gets a ZIP64 field only for values
// that do not fit 32 bits, and the ZIP64 end records are written only when
// the directory's count, size or offset do not fit the classic end record.
// Names are written as given; general-purpose flag bit 11 (UTF-8) is set
// when a name has bytes outside ASCII.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "core/package/zip_error.h"

namespace ofd {

enum class ZipMethod { Stored, Deflate };

namespace detail {
struct RawDeflater;
}

// A part deflated ahead of its archive, as ZipWriter::add_compressed takes
// it: the content's CRC-32 and length, and its raw deflate stream.
struct DeflatedPart {
  std::uint32_t crc32 = 0;
  std::uint64_t size = 0;
  std::vector<std::uint8_t> data;
};

// Deflates parts one at a time before there is an archive to put them in,
// so a writer that makes many parts need not hold their content until the
// archive is written. deflate() gives the very bytes ZipWriter::add writes
// for the same content, and its data holds no more than the stream. One
// compressor is kept for all parts. Fails with OutOfMemory.
class PartDeflater {
 public:
  PartDeflater();
  ~PartDeflater();
  PartDeflater(PartDeflater&&) noexcept;
  PartDeflater& operator=(PartDeflater&&) noexcept;

  std::expected<DeflatedPart, ZipError> deflate(std::span<const std::uint8_t> content);

 private:
  std::unique_ptr<detail::RawDeflater> deflater_;
};

class ZipWriter {
 public:
  // Appends the archive to `out`, which must outlive the writer.
  explicit ZipWriter(std::vector<std::uint8_t>& out);
  ~ZipWriter();
  ZipWriter(ZipWriter&&) noexcept;

  // Checks that an entry called `name` can be written (a name fits the
  // format's 16-bit length field). Fails with NameTooLong.
  static std::expected<void, ZipError> check_entry_name(std::string_view name);

  // Writes one entry: `name` (UTF-8, checked as above), then `content`
  // stored or deflated. Fails with NameTooLong, or OutOfMemory when the
  // buffer cannot grow or the compressor cannot start; the output is then
  // unusable.
  std::expected<void, ZipError> add(std::string_view name, std::span<const std::uint8_t> content,
                                    ZipMethod method);

  // Writes one entry from data compressed already: `data` is the entry's
  // content as stored (`method` Stored) or its raw deflate stream (Deflate),
  // `crc32` and `uncompressed_size` describe the content. The header is the
  // one add() writes; the data is copied as it is. Fails as add() does.
  std::expected<void, ZipError> add_compressed(std::string_view name, ZipMethod method,
                                               std::uint32_t crc32, std::uint64_t uncompressed_size,
                                               std::span<const std::uint8_t> data);

  // Writes the central directory and the end records. Fails with
  // OutOfMemory.
  std::expected<void, ZipError> finish();

 private:
  struct CentralRecord {
    std::uint64_t name_offset;  // where the name sits in out_ (inside its local header)
    std::uint16_t name_length;
    std::uint16_t flags;
    std::uint16_t method;
    std::uint32_t crc32;
    std::uint64_t compressed_size;
    std::uint64_t uncompressed_size;
    std::uint64_t local_header_offset;
  };

  // The local header of an entry about to be written; returns where its
  // compressed size is to be patched in.
  std::size_t begin_entry(std::string_view name, CentralRecord& r);
  // Patches the compressed size and records the entry.
  void end_entry(CentralRecord& r, std::size_t csize_at, std::size_t data_start);

  std::vector<std::uint8_t>& out_;
  std::vector<CentralRecord> records_;
  // One compressor for all entries: setting its tables up afresh for each
  // small part would cost more than compressing it.
  std::unique_ptr<detail::RawDeflater> deflater_;
};

}  // namespace ofd
