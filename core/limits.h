// Bounds the package container puts on untrusted archives.
//
// A ZIP archive says how large its entries are, but nothing makes it tell
// the truth: a few kilobytes of deflate or bzip2 data can expand to many
// gigabytes ("ZIP bombs"), and many directory records may point at the same
// compressed bytes. Reading therefore counts the bytes it actually produces
// and refuses, with kind Io and a message naming the limit, once one entry
// or the whole package grows past what a document tool can sensibly hold.
// The figures sit far above any real OFD package (the largest samples are a
// few megabytes) and below what the machine's memory can hold.
#pragma once

#include <cstdint>
#include <string>

#include <fmt/format.h>

namespace ofd {

// Largest decompressed size of one entry: 1 GiB. An OFD part is an XML
// file, an image, a font or an attachment; none comes near this.
inline constexpr std::uint64_t kMaxEntryDecompressedBytes = std::uint64_t{1} << 30;

// Largest decompressed size of all entries of one package together: 4 GiB.
// Bounds archives whose many entries each stay under the entry limit, and
// entries that share one compressed kernel.
inline constexpr std::uint64_t kMaxPackageDecompressedBytes = std::uint64_t{4} << 30;

// Largest working memory a decoder may ask for (LZMA/XZ dictionaries, the
// Zstandard window): 256 MiB. The dictionary size is a header field, so a
// damaged or hostile header could otherwise demand gigabytes before a single
// byte is decoded. Real encoders use at most 64 MiB at their highest presets.
inline constexpr std::uint64_t kMaxDecoderMemoryBytes = std::uint64_t{256} << 20;

// The decompression limits of one read. Defaults are the figures above;
// tests and fuzzing lower them to reach the refusals cheaply.
struct PackageReadLimits {
  std::uint64_t max_entry_bytes = kMaxEntryDecompressedBytes;
  std::uint64_t max_package_bytes = kMaxPackageDecompressedBytes;
};

// A byte count as messages name limits: "1 GiB", "256 MiB", "1000 字节".
inline std::string limit_text(std::uint64_t bytes) {
  constexpr const char* kUnits[] = {"GiB", "MiB", "KiB"};
  constexpr int kShifts[] = {30, 20, 10};
  for (int i = 0; i < 3; ++i) {
    const std::uint64_t unit = std::uint64_t{1} << kShifts[i];
    if (bytes >= unit && bytes % unit == 0) return fmt::format("{} {}", bytes / unit, kUnits[i]);
  }
  return fmt::format("{} 字节", bytes);
}

}  // namespace ofd
