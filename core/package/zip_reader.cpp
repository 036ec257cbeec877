// Reading a ZIP archive held in memory.
//
// The central directory is the authority: entry names, methods, sizes and
// CRCs come from it, and a local header is consulted only for the length of
// its own name and extra field, to find where the data begins. That is what
// makes data descriptors need no special handling, and it is what the
// writers of real archives agree on (local sizes may be zero or saturated).
//
// Locating the directory: the end record is searched backwards from the end
// of the file, within the 65,535 bytes an archive comment can take. A
// record whose comment reaches exactly to the end of the file is preferred;
// otherwise the last one found is used, so trailing junk is tolerated. When
// the recorded directory offset does not point at a directory header, the
// directory is looked for right before the end records instead and the
// difference is applied to every entry offset: that is an archive with
// bytes prepended to it, such as a self-extracting one.
#include "core/package/zip_reader.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <new>
#include <optional>

#include <fmt/format.h>

#include "core/limits.h"
#include "core/package/zip_decompress_impl.h"
#include "core/package/zip_names.h"
#include "core/package/zip_records_impl.h"

namespace ofd {
namespace {

using namespace detail;

std::optional<std::uint64_t> find_end_record(std::span<const std::uint8_t> b) {
  if (b.size() < kEndOfCentralDirSize) return std::nullopt;
  const std::uint64_t start = b.size() - kEndOfCentralDirSize;
  const std::uint64_t stop = start > kMaxCommentLength ? start - kMaxCommentLength : 0;
  std::optional<std::uint64_t> fallback;
  for (std::uint64_t pos = start;; --pos) {
    const auto p = static_cast<std::size_t>(pos);
    if (b[p] == 'P' && le32(b, p) == kEndOfCentralDirSig) {
      const std::uint64_t comment = le16(b, p + 20);
      if (pos + kEndOfCentralDirSize + comment == b.size()) return pos;
      if (!fallback) fallback = pos;
    }
    if (pos == stop) break;
  }
  return fallback;
}

// The values of the end records that locate the directory.
struct DirectoryLocation {
  std::uint64_t total_entries;
  std::uint64_t cd_size;
  std::uint64_t cd_offset;
  std::uint64_t anchor;  // where the directory is expected to end: the first end record
};

std::expected<DirectoryLocation, ZipError> locate_directory(std::span<const std::uint8_t> b) {
  const auto eocd_pos = find_end_record(b);
  if (!eocd_pos) {
    return zip_fail(ZipErrorCode::NotAnArchive, "找不到中央目录结束记录, 不是 ZIP 文件");
  }
  const EndOfCentralDir eocd = *parse_end_of_central_dir(b, *eocd_pos);
  DirectoryLocation loc{eocd.total_entries, eocd.cd_size, eocd.cd_offset, *eocd_pos};
  if (*eocd_pos < kZip64LocatorSize) return loc;
  const std::uint64_t locator_pos = *eocd_pos - kZip64LocatorSize;
  const auto locator = parse_zip64_locator(b, locator_pos);
  if (!locator) return loc;
  // The ZIP64 end record normally sits right before its locator; with a
  // prefix the recorded offset is off, so that place is tried second.
  std::optional<std::uint64_t> z64_pos;
  if (parse_zip64_end_of_central_dir(b, locator->zip64_eocd_offset)) {
    z64_pos = locator->zip64_eocd_offset;
  } else if (locator_pos >= kZip64EndOfCentralDirSize &&
             parse_zip64_end_of_central_dir(b, locator_pos - kZip64EndOfCentralDirSize)) {
    z64_pos = locator_pos - kZip64EndOfCentralDirSize;
  }
  if (!z64_pos) {
    return zip_fail(ZipErrorCode::BadCentralDirectory, "ZIP64 中央目录结束记录缺失或已损坏");
  }
  const Zip64EndOfCentralDir z64 = *parse_zip64_end_of_central_dir(b, *z64_pos);
  return DirectoryLocation{z64.total_entries, z64.cd_size, z64.cd_offset, *z64_pos};
}

bool is_central_header_at(std::span<const std::uint8_t> b, std::uint64_t off) {
  return fits(b, off, 4) && le32(b, static_cast<std::size_t>(off)) == kCentralHeaderSig;
}

// Applies the ZIP64 extended-information field: each saturated value of the
// fixed header is replaced, in the order the format fixes, by the next
// 8-byte value of the field (4 bytes for the disk number).
bool apply_zip64_extra(std::span<const std::uint8_t> extra, const CentralHeader& h, ZipEntry& e,
                       std::uint64_t& offset) {
  const bool need_usize = h.uncompressed_size == kSaturated32;
  const bool need_csize = h.compressed_size == kSaturated32;
  const bool need_offset = h.local_header_offset == kSaturated32;
  if (!need_usize && !need_csize && !need_offset) return true;
  std::size_t p = 0;
  while (p + 4 <= extra.size()) {
    const std::uint16_t id = le16(extra, p);
    const std::size_t len = le16(extra, p + 2);
    if (len > extra.size() - p - 4) break;
    if (id == kZip64ExtraId) {
      const auto field = extra.subspan(p + 4, len);
      std::size_t q = 0;
      auto take = [&](std::uint64_t& out) {
        if (q + 8 > field.size()) return false;
        out = le64(field, q);
        q += 8;
        return true;
      };
      if (need_usize && !take(e.uncompressed_size)) return false;
      if (need_csize && !take(e.compressed_size)) return false;
      if (need_offset && !take(offset)) return false;
      return true;
    }
    p += 4 + len;
  }
  return false;
}

}  // namespace

std::expected<ZipReader, ZipError> ZipReader::open(std::span<const std::uint8_t> archive) {
  auto loc = locate_directory(archive);
  if (!loc) return std::unexpected(std::move(loc.error()));
  if (loc->cd_size > loc->anchor) {
    return zip_fail(ZipErrorCode::BadCentralDirectory,
                    fmt::format("中央目录大小 {} 超出文件范围", loc->cd_size));
  }
  std::uint64_t cd_start = loc->cd_offset;
  std::uint64_t shift = 0;  // bytes prepended to the archive
  const bool recorded_ok = loc->cd_offset <= loc->anchor &&
                           (loc->total_entries == 0 || is_central_header_at(archive, cd_start));
  if (!recorded_ok) {
    cd_start = loc->anchor - loc->cd_size;
    if (cd_start < loc->cd_offset || !is_central_header_at(archive, cd_start)) {
      return zip_fail(ZipErrorCode::BadCentralDirectory,
                      fmt::format("在偏移 {} 处找不到中央目录", loc->cd_offset));
    }
    shift = cd_start - loc->cd_offset;
  }
  // Every directory record takes at least its fixed 46 bytes, which bounds
  // the count by the real bytes before anything is allocated for it.
  const std::uint64_t max_entries = (archive.size() - cd_start) / kCentralHeaderSize;
  if (loc->total_entries > max_entries) {
    return zip_fail(ZipErrorCode::BadCentralDirectory,
                    fmt::format("中央目录声明 {} 个条目, 超出其实际大小", loc->total_entries));
  }

  ZipReader reader;
  reader.archive_ = archive;
  try {
    reader.entries_.reserve(static_cast<std::size_t>(loc->total_entries));
    std::uint64_t pos = cd_start;
    for (std::uint64_t i = 0; i < loc->total_entries; ++i) {
      const auto h = parse_central_header(archive, pos);
      const std::uint64_t var_len =
          h ? std::uint64_t{h->name_length} + h->extra_length + h->comment_length : 0;
      if (!h || !fits(archive, pos + kCentralHeaderSize, var_len)) {
        return zip_fail(ZipErrorCode::BadCentralDirectory,
                        fmt::format("中央目录第 {} 项已损坏", i + 1));
      }
      const auto at = static_cast<std::size_t>(pos + kCentralHeaderSize);
      const auto name = archive.subspan(at, h->name_length);
      const auto extra = archive.subspan(at + h->name_length, h->extra_length);
      ZipEntry e;
      e.name = decode_zip_name(name, h->flags);
      e.flags = h->flags;
      e.method = h->method;
      e.crc32 = h->crc32;
      e.compressed_size = h->compressed_size;
      e.uncompressed_size = h->uncompressed_size;
      std::uint64_t offset = h->local_header_offset;
      if (!apply_zip64_extra(extra, *h, e, offset)) {
        return zip_fail(ZipErrorCode::BadCentralDirectory,
                        fmt::format("条目 '{}' 缺少 ZIP64 扩展信息", e.name));
      }
      // An offset pushed past the end by the shift stays out of range; it
      // fails when the entry is opened.
      e.local_header_offset = offset <= UINT64_MAX - shift ? offset + shift : UINT64_MAX;
      reader.entries_.push_back(std::move(e));
      pos += kCentralHeaderSize + var_len;
    }
  } catch (const std::bad_alloc&) {
    return zip_fail(ZipErrorCode::OutOfMemory, "读取中央目录时内存不足");
  }
  return reader;
}

std::expected<ZipEntryData, ZipError> ZipReader::open_entry(std::size_t index) const {
  const ZipEntry& e = entries_.at(index);
  if (e.method == kMethodAes) {
    return zip_fail(ZipErrorCode::Encrypted, fmt::format("条目 '{}' 使用 AES 加密", e.name));
  }
  if (e.flags & (kFlagEncrypted | kFlagStrongEncryption)) {
    return zip_fail(ZipErrorCode::Encrypted, fmt::format("条目 '{}' 已加密", e.name));
  }
  if (!is_supported_method(e.method)) {
    return zip_fail(ZipErrorCode::UnsupportedMethod,
                    fmt::format("条目 '{}' 使用不支持的压缩方法 {}", e.name, e.method));
  }
  const auto lh = parse_local_header(archive_, e.local_header_offset);
  const std::uint64_t data_start =
      lh ? e.local_header_offset + kLocalHeaderSize + lh->name_length + lh->extra_length : 0;
  if (!lh || data_start > archive_.size()) {
    return zip_fail(ZipErrorCode::BadLocalHeader,
                    fmt::format("条目 '{}' 的本地文件头缺失或已损坏", e.name));
  }
  if (lh->flags & (kFlagEncrypted | kFlagStrongEncryption)) {
    return zip_fail(ZipErrorCode::Encrypted, fmt::format("条目 '{}' 已加密", e.name));
  }
  const std::uint64_t available = archive_.size() - data_start;
  const std::uint64_t take = std::min(available, e.compressed_size);
  return ZipEntryData{
      &e, archive_.subspan(static_cast<std::size_t>(data_start), static_cast<std::size_t>(take)),
      e.compressed_size > available};
}

namespace {

// A failed decode in the reader's words.
ZipError decode_error(const ZipEntry& e, const DecodeResult& r, std::uint64_t max_bytes) {
  switch (r.status) {
    case DecodeStatus::Truncated:
      return {ZipErrorCode::Truncated,
              fmt::format("条目 '{}' 的 {} 数据不完整", e.name, method_name(e.method))};
    case DecodeStatus::Corrupt:
      return {ZipErrorCode::CorruptData, fmt::format("条目 '{}' 的 {} 数据已损坏: {}", e.name,
                                                     method_name(e.method), r.detail)};
    case DecodeStatus::OutputLimit:
      return {ZipErrorCode::OutputLimit,
              fmt::format("条目 '{}' 解压后超过 {} 字节", e.name, max_bytes)};
    case DecodeStatus::DecoderMemory:
      return {ZipErrorCode::DecoderMemory,
              fmt::format("条目 '{}' 的解码器所需内存超过上限 {}: {}", e.name,
                          limit_text(kMaxDecoderMemoryBytes), r.detail)};
    case DecodeStatus::Ok:
    case DecodeStatus::OutOfMemory:
      break;
  }
  return {ZipErrorCode::OutOfMemory, fmt::format("条目 '{}' 解压时内存不足", e.name)};
}

}  // namespace

namespace {

// A deflate entry decoded in one call into a buffer of its declared size,
// which libdeflate does several times faster than zlib's streaming
// inflate. Nothing when that does not succeed (a stream longer than
// declared, damaged data, no memory): the streaming decoder then reads the
// entry as ever, with its limits and its own words for a fault. The buffer
// is the entry's content, its capacity its length; `used_all_input` tells
// whether the stream ended at the end of the compressed bytes.
std::optional<std::vector<std::uint8_t>> inflate_at_declared_size(const ZipEntryData& data,
                                                                  std::uint64_t size,
                                                                  bool& used_all_input) {
  if (data.entry->method != detail::kMethodDeflate || size == 0) return std::nullopt;
  struct Decompressor {
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    ~Decompressor() { libdeflate_free_decompressor(d); }
  } decompressor;
  if (decompressor.d == nullptr) return std::nullopt;
  std::vector<std::uint8_t> out(static_cast<std::size_t>(size));
  std::size_t in_used = 0, out_made = 0;
  if (libdeflate_deflate_decompress_ex(decompressor.d, data.compressed.data(), data.compressed.size(),
                                       out.data(), out.size(), &in_used, &out_made) != LIBDEFLATE_SUCCESS)
    return std::nullopt;
  if (out_made != out.size()) {
    out.resize(out_made);
    out.shrink_to_fit();
  }
  used_all_input = in_used == data.compressed.size();
  return out;
}

std::uint32_t crc_of(std::span<const std::uint8_t> bytes) {
  return static_cast<std::uint32_t>(libdeflate_crc32(0, bytes.data(), bytes.size()));
}

}  // namespace

std::expected<std::vector<std::uint8_t>, ZipError> read_zip_entry(const ZipEntryData& data,
                                                                  std::uint64_t max_bytes,
                                                                  std::uint64_t reserve_bytes,
                                                                  bool* used_all_input) {
  const ZipEntry& e = *data.entry;
  if (used_all_input) *used_all_input = false;
  if (data.truncated) {
    return zip_fail(ZipErrorCode::Truncated,
                    fmt::format("条目 '{}' 的压缩数据被截断 (应有 {} 字节, 实有 {} 字节)", e.name,
                                e.compressed_size, data.compressed.size()));
  }
  try {
    // First pass: keep what the declared size promises when that is within
    // bounds (else nothing), count the rest. Only when more came than was
    // kept, and the whole still fits the limit, is the entry decoded again
    // into a buffer of its real size.
    std::uint64_t keep =
        reserve_bytes <= std::min(max_bytes, kMaxKeptBeforeSizeKnown) ? reserve_bytes : 0;
    DecodeResult r;
    std::vector<std::uint8_t> bytes;
    auto whole = inflate_at_declared_size(data, keep, r.used_all_input);
    if (whole) bytes = std::move(*whole);
    for (int pass = whole ? 2 : 0; pass < 2; ++pass) {
      OutputBuffer out(max_bytes, keep);
      r = decode_entry(e.method, e.flags, e.uncompressed_size, data.compressed, out);
      if (r.status == DecodeStatus::Ok && out.over_limit()) r.status = DecodeStatus::OutputLimit;
      if (r.status != DecodeStatus::Ok) return std::unexpected(decode_error(e, r, max_bytes));
      if (out.complete()) {
        bytes = out.finish();
        break;
      }
      keep = out.size();  // the real size, now known to fit
    }
    const std::uint32_t crc = crc_of(bytes);
    if (crc != e.crc32) {
      return zip_fail(ZipErrorCode::ChecksumMismatch,
                      fmt::format("条目 '{}' 的 CRC-32 校验失败 (记录 {:08X}, 实际 {:08X})", e.name,
                                  e.crc32, crc));
    }
    if (used_all_input) *used_all_input = r.used_all_input;
    return bytes;
  } catch (const std::bad_alloc&) {
    return zip_fail(ZipErrorCode::OutOfMemory, fmt::format("条目 '{}' 解压时内存不足", e.name));
  }
}

InflatedAhead inflate_ahead(const ZipEntryData& data) {
  InflatedAhead out;
  if (data.truncated) return out;
  try {
    out.content = inflate_at_declared_size(data, data.entry->uncompressed_size, out.used_all_input);
  } catch (const std::bad_alloc&) {
    out.content.reset();  // the count decodes it again and reports the want of memory
  }
  if (out.content) out.crc = crc_of(*out.content);
  return out;
}

std::expected<CountedZipEntry, ZipError> count_zip_entry(const ZipEntryData& data,
                                                         std::uint64_t max_bytes,
                                                         std::uint64_t keep_bytes,
                                                         InflatedAhead* ahead) {
  const ZipEntry& e = *data.entry;
  if (data.truncated) {
    return zip_fail(ZipErrorCode::Truncated,
                    fmt::format("条目 '{}' 的压缩数据被截断 (应有 {} 字节, 实有 {} 字节)", e.name,
                                e.compressed_size, data.compressed.size()));
  }
  // What read_zip_entry() keeps on its first pass, when this may keep it.
  const std::uint64_t keep =
      e.uncompressed_size <= std::min({keep_bytes, max_bytes, kMaxKeptBeforeSizeKnown})
          ? e.uncompressed_size
          : 0;
  if (e.method == detail::kMethodStored && keep == 0) {
    if (data.compressed.size() > max_bytes) {
      return std::unexpected(decode_error(e, DecodeResult{DecodeStatus::OutputLimit}, max_bytes));
    }
    return CountedZipEntry{data.compressed.size(), std::nullopt, false, crc_of(data.compressed) == e.crc32};
  }
  try {
    bool used_all_input = false;
    std::optional<std::vector<std::uint8_t>> whole;
    std::optional<std::uint32_t> crc;
    if (ahead && keep == e.uncompressed_size && keep != 0 && e.method == detail::kMethodDeflate) {
      // What inflate_at_declared_size(data, keep) gives, made already.
      whole = std::move(ahead->content);
      used_all_input = ahead->used_all_input;
      crc = ahead->crc;
    } else {
      whole = inflate_at_declared_size(data, keep, used_all_input);
    }
    if (whole) {
      CountedZipEntry counted{whole->size(), std::nullopt, false, (crc ? *crc : crc_of(*whole)) == e.crc32};
      if (counted.crc_matches) {
        counted.content = std::move(*whole);
        counted.used_all_input = used_all_input;
      }
      return counted;
    }
    OutputBuffer out(max_bytes, keep);
    DecodeResult r = decode_entry(e.method, e.flags, e.uncompressed_size, data.compressed, out);
    if (r.status == DecodeStatus::Ok && out.over_limit()) r.status = DecodeStatus::OutputLimit;
    if (r.status != DecodeStatus::Ok) return std::unexpected(decode_error(e, r, max_bytes));
    CountedZipEntry counted{out.size(), std::nullopt, false, out.crc32() == e.crc32};
    if (keep > 0 && out.complete() && counted.crc_matches) {
      counted.content = out.finish();
      counted.used_all_input = r.used_all_input;
    }
    return counted;
  } catch (const std::bad_alloc&) {
    return zip_fail(ZipErrorCode::OutOfMemory, fmt::format("条目 '{}' 解压时内存不足", e.name));
  }
}

}  // namespace ofd
