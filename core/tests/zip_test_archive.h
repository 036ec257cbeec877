// Hand-built ZIP archives for the reader tests.
//
// Each test states the one defect or feature it needs (a flag, a saturated
// field, a data descriptor, bytes in front) in a RawEntry and gets the
// archive bytes; nothing here uses the writer under test.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ziptest {

inline std::vector<std::uint8_t> bytes_of(std::string_view s) {
  return std::vector<std::uint8_t>(s.begin(), s.end());
}

inline std::uint32_t crc_of(const std::vector<std::uint8_t>& v) {
  return static_cast<std::uint32_t>(crc32_z(0, v.data(), v.size()));
}

inline std::vector<std::uint8_t> raw_deflate(const std::vector<std::uint8_t>& in, int level = 6) {
  z_stream s{};
  deflateInit2(&s, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  std::vector<std::uint8_t> out(deflateBound(&s, in.size()) + 16);
  s.next_in = const_cast<Bytef*>(in.data());
  s.avail_in = static_cast<uInt>(in.size());
  s.next_out = out.data();
  s.avail_out = static_cast<uInt>(out.size());
  deflate(&s, Z_FINISH);
  out.resize(s.total_out);
  deflateEnd(&s);
  return out;
}

// The content of a raw deflate stream, inflated by zlib (independently of
// the reader and the writer); empty when the stream is broken or
// incomplete.
inline std::vector<std::uint8_t> raw_inflate(const std::vector<std::uint8_t>& in) {
  z_stream s{};
  if (inflateInit2(&s, -15) != Z_OK) return {};
  std::vector<std::uint8_t> out;
  std::uint8_t chunk[4096];
  s.next_in = const_cast<Bytef*>(in.data());
  s.avail_in = static_cast<uInt>(in.size());
  int rc = Z_OK;
  while (rc == Z_OK) {
    s.next_out = chunk;
    s.avail_out = sizeof chunk;
    rc = inflate(&s, Z_NO_FLUSH);
    out.insert(out.end(), chunk, chunk + (sizeof chunk - s.avail_out));
  }
  inflateEnd(&s);
  if (rc != Z_STREAM_END || s.avail_in != 0) return {};
  return out;
}

struct RawEntry {
  std::string name;                // bytes of the name as stored
  std::vector<std::uint8_t> data;  // the entry's bytes as stored (compressed already)
  std::uint16_t method = 0;
  std::uint16_t flags = 0;
  std::uint32_t crc = 0;     // CRC-32 of the uncompressed content
  std::uint64_t usize = 0;   // uncompressed size recorded
  bool zip64_cd = false;     // saturate sizes and offset in the directory, ZIP64 extra
  bool descriptor = false;   // zero sizes in the local header, data descriptor after
  bool local_zip64 = false;  // saturated local sizes with a ZIP64 extra
};

inline RawEntry stored(std::string name, std::string_view content) {
  RawEntry e;
  e.name = std::move(name);
  e.data = bytes_of(content);
  e.crc = crc_of(e.data);
  e.usize = e.data.size();
  return e;
}

inline RawEntry deflated(std::string name, const std::vector<std::uint8_t>& content) {
  RawEntry e;
  e.name = std::move(name);
  e.data = raw_deflate(content);
  e.method = 8;
  e.crc = crc_of(content);
  e.usize = content.size();
  return e;
}

inline RawEntry deflated(std::string name, std::string_view content) {
  return deflated(std::move(name), bytes_of(content));
}

// A deflated entry of `mib` MiB of zero bytes, built without compressing
// them all: one MiB is compressed with a full flush, which resets the
// compressor, so every further MiB compresses to the same bytes, which are
// repeated; an empty final block ends the stream. About a kilobyte per MiB.
inline RawEntry deflated_zeros(std::string name, std::size_t mib) {
  const std::vector<std::uint8_t> zeros(std::size_t{1} << 20, 0);
  z_stream s{};
  deflateInit2(&s, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
  std::vector<std::uint8_t> chunk(deflateBound(&s, zeros.size()) + 64);
  auto run = [&](const std::uint8_t* in, std::size_t n, int flush) {
    s.next_in = const_cast<Bytef*>(in);
    s.avail_in = static_cast<uInt>(n);
    s.next_out = chunk.data();
    s.avail_out = static_cast<uInt>(chunk.size());
    deflate(&s, flush);
    return std::vector<std::uint8_t>(chunk.data(), chunk.data() + (chunk.size() - s.avail_out));
  };
  const std::vector<std::uint8_t> one = run(zeros.data(), zeros.size(), Z_FULL_FLUSH);
  const std::vector<std::uint8_t> end = run(nullptr, 0, Z_FINISH);
  deflateEnd(&s);
  RawEntry e;
  e.name = std::move(name);
  e.method = 8;
  for (std::size_t i = 0; i < mib; ++i) e.data.insert(e.data.end(), one.begin(), one.end());
  e.data.insert(e.data.end(), end.begin(), end.end());
  const auto crc_one = static_cast<std::uint32_t>(crc32_z(0, zeros.data(), zeros.size()));
  std::uint32_t crc = 0;
  for (std::size_t i = 0; i < mib; ++i) {
    crc =
        static_cast<std::uint32_t>(crc32_combine(crc, crc_one, static_cast<z_off_t>(zeros.size())));
  }
  e.crc = crc;
  e.usize = std::uint64_t{mib} << 20;
  return e;
}

struct ArchiveOptions {
  std::vector<std::uint8_t> prefix;   // bytes before the archive; offsets ignore them
  bool zip64_end = false;             // ZIP64 end record and locator, saturated classic end
  std::string comment;                // archive comment
  std::vector<std::uint8_t> trailer;  // bytes after the end record (not in the comment)
};

inline void put16(std::vector<std::uint8_t>& o, std::uint64_t v) {
  o.push_back(static_cast<std::uint8_t>(v));
  o.push_back(static_cast<std::uint8_t>(v >> 8));
}
inline void put32(std::vector<std::uint8_t>& o, std::uint64_t v) {
  put16(o, v & 0xFFFF);
  put16(o, (v >> 16) & 0xFFFF);
}
inline void put64(std::vector<std::uint8_t>& o, std::uint64_t v) {
  put32(o, v & 0xFFFFFFFF);
  put32(o, v >> 32);
}

inline std::vector<std::uint8_t> build_archive(const std::vector<RawEntry>& entries,
                                               const ArchiveOptions& opt = {}) {
  std::vector<std::uint8_t> a;
  std::vector<std::uint8_t> cd;
  for (const RawEntry& e : entries) {
    const std::uint64_t offset = a.size();
    const std::uint16_t flags = e.flags | (e.descriptor ? 0x0008 : 0);
    put32(a, 0x04034b50);
    put16(a, 45);
    put16(a, flags);
    put16(a, e.method);
    put16(a, 0);
    put16(a, 0x21);
    put32(a, e.descriptor ? 0 : e.crc);
    std::uint64_t local_csize = e.data.size(), local_usize = e.usize;
    if (e.descriptor) local_csize = local_usize = 0;
    if (e.local_zip64) local_csize = local_usize = 0xFFFFFFFF;
    put32(a, local_csize);
    put32(a, local_usize);
    put16(a, e.name.size());
    put16(a, e.local_zip64 ? 20 : 0);
    a.insert(a.end(), e.name.begin(), e.name.end());
    if (e.local_zip64) {
      put16(a, 1);
      put16(a, 16);
      put64(a, e.usize);
      put64(a, e.data.size());
    }
    a.insert(a.end(), e.data.begin(), e.data.end());
    if (e.descriptor) {
      put32(a, 0x08074b50);
      put32(a, e.crc);
      put32(a, e.data.size());
      put32(a, e.usize);
    }
    put32(cd, 0x02014b50);
    put16(cd, 0x031E);
    put16(cd, 45);
    put16(cd, flags);
    put16(cd, e.method);
    put16(cd, 0);
    put16(cd, 0x21);
    put32(cd, e.crc);
    put32(cd, e.zip64_cd ? 0xFFFFFFFF : e.data.size());
    put32(cd, e.zip64_cd ? 0xFFFFFFFF : e.usize);
    put16(cd, e.name.size());
    put16(cd, e.zip64_cd ? 28 : 0);
    put16(cd, 0);
    put16(cd, 0);
    put16(cd, 0);
    put32(cd, 0);
    put32(cd, e.zip64_cd ? 0xFFFFFFFF : offset);
    cd.insert(cd.end(), e.name.begin(), e.name.end());
    if (e.zip64_cd) {
      put16(cd, 1);
      put16(cd, 24);
      put64(cd, e.usize);
      put64(cd, e.data.size());
      put64(cd, offset);
    }
  }
  const std::uint64_t cd_offset = a.size();
  a.insert(a.end(), cd.begin(), cd.end());
  if (opt.zip64_end) {
    const std::uint64_t z64 = a.size();
    put32(a, 0x06064b50);
    put64(a, 44);
    put16(a, 45);
    put16(a, 45);
    put32(a, 0);
    put32(a, 0);
    put64(a, entries.size());
    put64(a, entries.size());
    put64(a, cd.size());
    put64(a, cd_offset);
    put32(a, 0x07064b50);
    put32(a, 0);
    put64(a, z64);
    put32(a, 1);
  }
  put32(a, 0x06054b50);
  put16(a, 0);
  put16(a, 0);
  put16(a, opt.zip64_end ? 0xFFFF : entries.size());
  put16(a, opt.zip64_end ? 0xFFFF : entries.size());
  put32(a, opt.zip64_end ? 0xFFFFFFFF : cd.size());
  put32(a, opt.zip64_end ? 0xFFFFFFFF : cd_offset);
  put16(a, opt.comment.size());
  a.insert(a.end(), opt.comment.begin(), opt.comment.end());
  a.insert(a.end(), opt.trailer.begin(), opt.trailer.end());
  a.insert(a.begin(), opt.prefix.begin(), opt.prefix.end());
  return a;
}

}  // namespace ziptest
