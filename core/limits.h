// Bounds the OFD document model puts on untrusted input: the package
// container, the XML layer and the references between resources.
//
// Package: a ZIP archive says how large its entries are, but nothing makes it tell
// the truth: a few kilobytes of deflate or bzip2 data can expand to many
// gigabytes ("ZIP bombs"), and many directory records may point at the same
// compressed bytes. Reading therefore counts the bytes it actually produces
// and refuses, with kind Io and a message naming the limit, once one entry
// or the whole package grows past what a document tool can sensibly hold,
// or expands far beyond what real content does.
// The figures sit far above any real OFD package (the largest samples are a
// few megabytes) and below what the machine's memory can hold.
#pragma once

#include <cstddef>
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

// Most bytes of an entry kept while its real size is not known: what the
// declared size promises, up to this. Past it the output is only counted,
// so a hostile entry is refused at its limit having cost this much memory
// and no more.
inline constexpr std::uint64_t kMaxKeptBeforeSizeKnown = std::uint64_t{64} << 20;

// Expansion of one entry: past this much output, an entry may not come to
// more than kMaxExpansionRatio times its compressed size. Deflate reaches
// about 1000:1 on long runs of one byte, bzip2 far more; one OFD part (a
// page of one repeated element, a blank bitmap) may come to 100:1. So a
// bomb of a megabyte is refused after a hundred megabytes of output, in a
// fraction of a second, instead of at the gigabyte limits above. The floor
// lets small entries of any ratio through.
inline constexpr std::uint64_t kExpansionFloorBytes = std::uint64_t{64} << 20;
inline constexpr std::uint64_t kMaxExpansionRatio = 100;

// Expansion of the whole package: past the floor, all entries together may
// not come to more than kMaxPackageExpansionRatio times the archive's
// size. A package mixes parts that compress well (XML) with parts stored
// as they are (images, fonts), so it expands far less than its best part:
// real packages come to 25-30:1 at the very most, most to under 10:1. The
// floor lets any small package through whatever its ratio (a few pages of
// repeated content). Many entries that each stay under the entry floor
// (100 entries of 60 MiB zeros in 6 MB) are stopped here.
inline constexpr std::uint64_t kPackageExpansionFloorBytes = std::uint64_t{64} << 20;
inline constexpr std::uint64_t kMaxPackageExpansionRatio = 32;

// Most decompressed bytes a read holds before it knows the package passes
// its package-wide bounds. When those bounds allow more, every entry is
// first decoded and counted without being kept, so that a package refused
// at its bound has cost no more memory than this (and the decoding time of
// its bound) rather than everything it expanded to until then.
inline constexpr std::uint64_t kMaxHeldBeforePackageCheckedBytes = std::uint64_t{64} << 20;

// The decompression limits of one read. Defaults are the figures above;
// tests and fuzzing lower them to reach the refusals cheaply.
struct PackageReadLimits {
  std::uint64_t max_entry_bytes = kMaxEntryDecompressedBytes;
  std::uint64_t max_package_bytes = kMaxPackageDecompressedBytes;
  std::uint64_t expansion_floor_bytes = kExpansionFloorBytes;    // per entry
  std::uint64_t max_expansion_ratio = kMaxExpansionRatio;        // per entry
  std::uint64_t package_expansion_floor_bytes = kPackageExpansionFloorBytes;
  std::uint64_t max_package_expansion_ratio = kMaxPackageExpansionRatio;
  std::uint64_t max_held_unchecked_bytes = kMaxHeldBeforePackageCheckedBytes;
};

// The most output `compressed_bytes` may expand to: the floor, or the
// ratio times the compressed size when that is more.
inline std::uint64_t expansion_limit(std::uint64_t floor_bytes, std::uint64_t ratio,
                                     std::uint64_t compressed_bytes) {
  const std::uint64_t scaled =
      ratio != 0 && compressed_bytes > UINT64_MAX / ratio ? UINT64_MAX : compressed_bytes * ratio;
  return scaled > floor_bytes ? scaled : floor_bytes;
}

// The same for one entry under `limits`.
inline std::uint64_t expansion_limit(const PackageReadLimits& limits,
                                     std::uint64_t compressed_bytes) {
  return expansion_limit(limits.expansion_floor_bytes, limits.max_expansion_ratio, compressed_bytes);
}

// The same for a whole archive of `archive_bytes` under `limits`.
inline std::uint64_t package_expansion_limit(const PackageReadLimits& limits,
                                             std::uint64_t archive_bytes) {
  return expansion_limit(limits.package_expansion_floor_bytes, limits.max_package_expansion_ratio,
                         archive_bytes);
}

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

// XML: limits shared by the reader and by every writer that builds trees
// for it.

// Deepest element nesting the reader accepts: a start tag while this many
// elements are open fails with "XML 嵌套超过 128 层". An empty-element tag
// may still stand inside that many open elements. The bound keeps the
// recursive whitespace pass, the serializer and every element reader that
// walks the tree within a small, fixed stack depth. Writers must not build
// trees deeper than this, or their output will not read back.
inline constexpr std::size_t kXmlMaxDepth = 128;

// Model: the most entries a delta list (a DeltaX or DeltaY with "g"
// repeats) may expand to, so that a short text with a huge repeat count
// cannot exhaust memory.
inline constexpr std::size_t kMaxDeltaEntries = 1'000'000;

// Model: the most pages one package may list, all its documents together:
// 100,000. Every page entry is read into the model, and a page file may be
// named by any number of entries, so a package of 2 MB can list a million
// pages of one small content part and cost up to a minute and gigabytes in
// every mode before a page is drawn. Real documents stay far below:
// e-invoices have one or two pages, the longest OFD of the sample corpus 8
// and its longest PDF 352, a thick book a few thousand, and a volume of
// 100,000 real pages would be gigabytes of content. At the bound a package
// of one small page file named by every entry reads in about 1.5 s and
// 250 MiB, as before the bound. A package over it is refused with kind
// InvalidPackage before its Document.xml is built into a tree (the entries
// are counted by a pass of the XML tokenizer, which holds nothing per
// entry), so a Document.xml of eight million entries costs its own bytes
// and not the gigabytes of their tree:
// "列出的页面超过上限 {} 页（读到 {} 时共 {} 页）".
inline constexpr std::size_t kMaxPackagePages = 100'000;

// Model: the most page XML a whole read may parse more than once: 32 MiB.
// Every entry's page file is parsed into the entry's own page record, so
// entries that name one page file cost the file's size each time: a
// package of 8 KB listing one page of 177 KB and 1,500 objects a thousand
// times parses 177 MB of XML into more than a gigabyte of records (1 s on
// sixteen threads, many more on one). A package whose
// pages each have their own part parses each once and is not touched by
// this bound, however large; what is bounded is the XML parsed again for
// an entry whose page file an earlier entry of the package already named
// (each such entry counting the file's whole size). Documents that reuse
// a page file do it for small ones (a blank or a cover page): 100,000
// entries of one 260-byte page come to 26 MB, under the bound. Above it
// the read is refused with kind InvalidPackage before any page file is
// parsed: "重复列出的页面文件超过上限 {}（读到 {} 时共 {}）" (the bound,
// the Document.xml path, the bytes counted so far in all documents).
// A page's resource files (PageRes) are parsed into each page's own set
// in the same way, so they count with the page files, keyed by the part
// found: every page after the first that parses a resource part adds its
// size, whether the page is another entry of one page file or a page
// file of its own (2,000 pages naming one resource file of 305 KB come to
// 610 MB). They are counted once the page files are parsed and before any
// resource file is, and a read past the bound is refused with the same
// text. No sample package shares a resource file between pages.
// Readers that parse each page only when it is drawn (the preview, OFD to
// PDF) do not hold the records together and are not bounded by it.
inline constexpr std::uint64_t kMaxRepeatedPageBytes = std::uint64_t{32} << 20;

// Model: references between resources.
//
// Resources name one another by ID: a drawing parameter takes the gaps of
// its values from its Relative, and a composite graphic unit may hold
// composite objects that draw other units. Nothing in a file stops such a
// chain from coming back to where it started, so every walk along one is
// cut off at a fixed length, and what lies beyond counts as absent. The
// figures sit far above anything a producer writes (real chains are one or
// two links long) and keep a cyclic file cheap.

// Most drawing parameters on one Relative chain, the first one counted. A
// parameter further up contributes nothing.
inline constexpr std::size_t kMaxDrawParamChain = 64;

// Most composite units entered one inside another from a composite object
// on a page. A unit nested deeper is treated as absent.
inline constexpr std::size_t kMaxCompositeNesting = 32;

// Most objects one walk of a composite unit visits, nested units included.
// The nesting bound alone still lets a unit that draws itself twice double
// the work at every level; this caps the total.
inline constexpr std::size_t kMaxCompositeVisits = 1'000'000;

}  // namespace ofd
