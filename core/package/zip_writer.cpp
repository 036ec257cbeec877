// ZIP archive writing.
//
// The local header is appended with placeholder sizes in its ZIP64 field,
// the compressed data is appended after it (a large entry's compressed
// straight into the archive, a small one's through a kept scratch buffer),
// and the compressed size is then patched into the field. The central
// directory reads each name back from its local header, so names are held
// once.
#include "core/package/zip_writer.h"

#include <libdeflate.h>

#include <algorithm>
#include <cstring>
#include <new>

#include <fmt/format.h>

#include "core/package/zip_names.h"
#include "core/package/zip_records_impl.h"

namespace ofd {
namespace {

using namespace detail;

// Version 4.5: the first with ZIP64. Made by "Unix" (3) so that the
// external attributes carry a Unix mode.
constexpr std::uint16_t kVersionNeeded = 45;
constexpr std::uint16_t kVersionMadeBy = (3u << 8) | kVersionNeeded;
// MS-DOS time 00:00:00 and date 1980-01-01 (years since 1980 << 9 | month << 5 | day).
constexpr std::uint16_t kDosTime = 0;
constexpr std::uint16_t kDosDate = (0u << 9) | (1u << 5) | 1u;
// S_IFREG | 0644 in the high half.
constexpr std::uint32_t kExternalAttributes = 0100644u << 16;
// libdeflate's level 6: as small as zlib's level 6 (within 0.1 % on
// converted page XML, 1 % smaller on the parts of sample packages) in a
// little over half its time; level 7 is 2 % smaller and a third slower,
// level 8 and up cost far more than they save.
constexpr int kDeflateLevel = 6;

void put_zip64_extra(std::vector<std::uint8_t>& out, std::span<const std::uint64_t> values) {
  put16(out, kZip64ExtraId);
  put16(out, static_cast<std::uint16_t>(8 * values.size()));
  for (std::uint64_t v : values) put64(out, v);
}

std::uint32_t field32(std::uint64_t v) {
  return v >= kSaturated32 ? kSaturated32 : static_cast<std::uint32_t>(v);
}

}  // namespace

struct detail::RawDeflater {
  libdeflate_compressor* c = libdeflate_alloc_compressor(kDeflateLevel);
  std::vector<std::uint8_t> scratch;  // a small entry's output, before it joins the archive

  // Entries whose output may pass this go straight into the archive.
  static constexpr std::size_t kScratchMax = std::size_t{1} << 20;

  RawDeflater() = default;
  RawDeflater(const RawDeflater&) = delete;
  RawDeflater& operator=(const RawDeflater&) = delete;
  ~RawDeflater() { libdeflate_free_compressor(c); }

  // Raw deflate of `in`, appended to `out`, in one call over the whole
  // content. Room for the compressor's bound (a few bytes over the
  // content's size) is needed: a small entry takes it in `scratch`, kept
  // across entries and copied from at the output's length, since growing
  // the archive by the bound would zero-fill fresh memory mostly given back;
  // a large one is written into the archive directly, which is then cut to
  // what was written, so its content is never held twice. False when the
  // compressor could not be made (out of memory); bad_alloc from the
  // vectors propagates.
  bool append(std::span<const std::uint8_t> in, std::vector<std::uint8_t>& out) {
    if (c == nullptr) return false;
    const std::size_t bound = libdeflate_deflate_compress_bound(c, in.size());
    if (bound <= kScratchMax) {
      if (scratch.size() < bound) scratch.resize(std::min(kScratchMax, std::max(bound, scratch.size() * 2)));
      const std::size_t written =
          libdeflate_deflate_compress(c, in.data(), in.size(), scratch.data(), scratch.size());
      out.insert(out.end(), scratch.data(), scratch.data() + written);
      // The bound always suffices: nothing written means the call did not run.
      return written != 0;
    }
    const std::size_t at = out.size();
    out.resize(at + bound);
    const std::size_t written =
        libdeflate_deflate_compress(c, in.data(), in.size(), out.data() + at, bound);
    out.resize(at + written);
    return written != 0;
  }
};

PartDeflater::PartDeflater() = default;
PartDeflater::~PartDeflater() = default;
PartDeflater::PartDeflater(PartDeflater&&) noexcept = default;
PartDeflater& PartDeflater::operator=(PartDeflater&&) noexcept = default;

std::expected<DeflatedPart, ZipError> PartDeflater::deflate(std::span<const std::uint8_t> content) {
  try {
    DeflatedPart part;
    part.crc32 = static_cast<std::uint32_t>(libdeflate_crc32(0, content.data(), content.size()));
    part.size = content.size();
    if (!deflater_) deflater_ = std::make_unique<detail::RawDeflater>();
    if (!deflater_->append(content, part.data)) {
      return zip_fail(ZipErrorCode::OutOfMemory, "压缩部件失败: 内存不足");
    }
    // A large part is compressed in place, into room for its bound.
    part.data.shrink_to_fit();
    return part;
  } catch (const std::bad_alloc&) {
    return zip_fail(ZipErrorCode::OutOfMemory, "压缩部件时内存不足");
  }
}

ZipWriter::ZipWriter(std::vector<std::uint8_t>& out) : out_(out) {}
ZipWriter::~ZipWriter() = default;
ZipWriter::ZipWriter(ZipWriter&&) noexcept = default;

std::expected<void, ZipError> ZipWriter::check_entry_name(std::string_view name) {
  if (name.size() > 0xFFFF) {
    return zip_fail(ZipErrorCode::NameTooLong,
                    fmt::format("条目名长 {} 字节, 超过 ZIP 格式允许的 65535 字节", name.size()));
  }
  return {};
}

std::size_t ZipWriter::begin_entry(std::string_view name, CentralRecord& r) {
  r.name_length = static_cast<std::uint16_t>(name.size());
  r.flags = is_ascii_text(name) ? 0 : kFlagUtf8;
  r.local_header_offset = out_.size();

  put32(out_, kLocalHeaderSig);
  put16(out_, kVersionNeeded);
  put16(out_, r.flags);
  put16(out_, r.method);
  put16(out_, kDosTime);
  put16(out_, kDosDate);
  put32(out_, r.crc32);
  put32(out_, kSaturated32);  // compressed size: in the ZIP64 field
  put32(out_, kSaturated32);  // uncompressed size: in the ZIP64 field
  put16(out_, r.name_length);
  put16(out_, 4 + 16);  // extra length: one ZIP64 field with two sizes
  r.name_offset = out_.size();
  out_.insert(out_.end(), name.begin(), name.end());
  const std::size_t csize_at = out_.size() + 4 + 8;
  const std::uint64_t sizes[2] = {r.uncompressed_size, 0};  // compressed size patched later
  put_zip64_extra(out_, sizes);
  return csize_at;
}

void ZipWriter::end_entry(CentralRecord& r, std::size_t csize_at, std::size_t data_start) {
  r.compressed_size = out_.size() - data_start;
  for (int i = 0; i < 8; ++i) {
    out_[csize_at + i] = static_cast<std::uint8_t>(r.compressed_size >> (8 * i));
  }
  records_.push_back(r);
}

std::expected<void, ZipError> ZipWriter::add(std::string_view name,
                                             std::span<const std::uint8_t> content,
                                             ZipMethod method) {
  if (auto ok = check_entry_name(name); !ok) return ok;
  try {
    CentralRecord r{};
    r.method = method == ZipMethod::Stored ? kMethodStored : kMethodDeflate;
    r.crc32 = static_cast<std::uint32_t>(libdeflate_crc32(0, content.data(), content.size()));
    r.uncompressed_size = content.size();
    const std::size_t csize_at = begin_entry(name, r);
    const std::size_t data_start = out_.size();
    if (method == ZipMethod::Stored) {
      out_.insert(out_.end(), content.begin(), content.end());
    } else {
      if (!deflater_) deflater_ = std::make_unique<detail::RawDeflater>();
      if (!deflater_->append(content, out_)) {
        return zip_fail(ZipErrorCode::OutOfMemory,
                        fmt::format("压缩条目 '{}' 失败: 内存不足", name));
      }
    }
    end_entry(r, csize_at, data_start);
    return {};
  } catch (const std::bad_alloc&) {
    return zip_fail(ZipErrorCode::OutOfMemory, fmt::format("写入条目 '{}' 时内存不足", name));
  }
}

std::expected<void, ZipError> ZipWriter::add_compressed(std::string_view name, ZipMethod method,
                                                        std::uint32_t crc32,
                                                        std::uint64_t uncompressed_size,
                                                        std::span<const std::uint8_t> data) {
  if (auto ok = check_entry_name(name); !ok) return ok;
  try {
    CentralRecord r{};
    r.method = method == ZipMethod::Stored ? kMethodStored : kMethodDeflate;
    r.crc32 = crc32;
    r.uncompressed_size = uncompressed_size;
    const std::size_t csize_at = begin_entry(name, r);
    const std::size_t data_start = out_.size();
    out_.insert(out_.end(), data.begin(), data.end());
    end_entry(r, csize_at, data_start);
    return {};
  } catch (const std::bad_alloc&) {
    return zip_fail(ZipErrorCode::OutOfMemory, fmt::format("写入条目 '{}' 时内存不足", name));
  }
}

std::expected<void, ZipError> ZipWriter::finish() {
  try {
    const std::uint64_t cd_offset = out_.size();
    for (const CentralRecord& r : records_) {
      const bool big_usize = r.uncompressed_size >= kSaturated32;
      const bool big_csize = r.compressed_size >= kSaturated32;
      const bool big_offset = r.local_header_offset >= kSaturated32;
      // The ZIP64 field holds, in this order, the values that do not fit.
      std::uint64_t zip64[3];
      std::size_t n64 = 0;
      if (big_usize) zip64[n64++] = r.uncompressed_size;
      if (big_csize) zip64[n64++] = r.compressed_size;
      if (big_offset) zip64[n64++] = r.local_header_offset;

      put32(out_, kCentralHeaderSig);
      put16(out_, kVersionMadeBy);
      put16(out_, kVersionNeeded);
      put16(out_, r.flags);
      put16(out_, r.method);
      put16(out_, kDosTime);
      put16(out_, kDosDate);
      put32(out_, r.crc32);
      put32(out_, field32(r.compressed_size));
      put32(out_, field32(r.uncompressed_size));
      put16(out_, r.name_length);
      put16(out_, static_cast<std::uint16_t>(n64 == 0 ? 0 : 4 + 8 * n64));
      put16(out_, 0);  // comment length
      put16(out_, 0);  // disk number
      put16(out_, 0);  // internal attributes
      put32(out_, kExternalAttributes);
      put32(out_, field32(r.local_header_offset));
      // The name is copied from its local header, after growing the
      // buffer (a range of a vector cannot be inserted into itself).
      const std::size_t name_at = out_.size();
      out_.resize(name_at + r.name_length);
      std::memcpy(out_.data() + name_at, out_.data() + r.name_offset, r.name_length);
      if (n64 != 0) put_zip64_extra(out_, std::span(zip64, n64));
    }
    const std::uint64_t cd_size = out_.size() - cd_offset;
    const std::uint64_t count = records_.size();
    const bool zip64_end =
        count >= kSaturated16 || cd_size >= kSaturated32 || cd_offset >= kSaturated32;
    if (zip64_end) {
      const std::uint64_t z64_offset = out_.size();
      put32(out_, kZip64EndOfCentralDirSig);
      put64(out_, kZip64EndOfCentralDirSize - 12);  // size of the rest of the record
      put16(out_, kVersionMadeBy);
      put16(out_, kVersionNeeded);
      put32(out_, 0);  // this disk
      put32(out_, 0);  // disk with the directory
      put64(out_, count);
      put64(out_, count);
      put64(out_, cd_size);
      put64(out_, cd_offset);
      put32(out_, kZip64LocatorSig);
      put32(out_, 0);  // disk with the ZIP64 end record
      put64(out_, z64_offset);
      put32(out_, 1);  // total disks
    }
    const auto count16 = count >= kSaturated16 ? kSaturated16 : static_cast<std::uint16_t>(count);
    put32(out_, kEndOfCentralDirSig);
    put16(out_, 0);  // this disk
    put16(out_, 0);  // disk with the directory
    put16(out_, count16);
    put16(out_, count16);
    put32(out_, field32(cd_size));
    put32(out_, field32(cd_offset));
    put16(out_, 0);  // comment length
    return {};
  } catch (const std::bad_alloc&) {
    return zip_fail(ZipErrorCode::OutOfMemory, "写入中央目录时内存不足");
  }
}

}  // namespace ofd
