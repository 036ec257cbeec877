// Bounds this PDF reader puts on work and memory driven by untrusted input.
//
// Each bound is named in the message of the error that reports it, so a
// refusal can be traced back to the number here.
//
// A few bytes of compressed data can claim gigabytes of output (a deflate
// "bomb", a JPEG header announcing 65535 x 65535 pixels, a CCITT image whose
// Rows and Columns ask for 4 GiB of white), and a calculator function can
// push or recurse without end. Each constant below says why it has its value;
// the error a limit raises names the limit.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ofd::pdf {

// Largest output of one Flate, LZW, RunLength or DCT decode. 1 GiB is far
// beyond any real page content or image strip (an A3 page at 600 dpi in CMYK
// is about 280 MB) and still fits the memory of a desktop machine.
inline constexpr std::size_t kMaxDecodedBytes = std::size_t{1} << 30;

// Largest CCITT image in pixels (one output byte per pixel): the same 1 GiB,
// so Rows x Columns of 65535 x 65535 is refused before anything is reserved.
inline constexpr std::uint64_t kMaxCcittPixels = std::uint64_t{1} << 30;

// Widest and tallest CCITT image: Columns and Rows past this are refused,
// and a stream without Rows decodes at most this many rows. The coding
// line of one row is sized by Columns before a bit is read.
inline constexpr std::uint32_t kMaxCcittDimension = 65535;

// LZW codes are at most 12 bits wide, so no entry past 4096 can ever be
// addressed; the table stops growing there instead of storing entries that
// only cost memory.
inline constexpr std::size_t kLzwMaxTableEntries = 4096;

// Operand stack depth of a calculator function. Real tint transforms need a
// handful of values; ISO 32000 gives 100 as the minimum an implementation
// must offer, and 1000 leaves ample room while bounding "dup dup dup ...".
inline constexpr std::size_t kPsMaxStackDepth = 1000;

// Nesting of { } procedures in a calculator function, bounding both the
// recursive parse and the recursive execution.
inline constexpr std::size_t kPsMaxNesting = 100;

// Depth budget every caller of the object parser starts with: arrays and
// dictionaries nested deeper fail with "Max nesting depth reached". Real
// files nest a few levels; the budget keeps the recursive parse on a small
// stack.
inline constexpr unsigned kParseDepth = 20;

// Ceiling on the object parser's nesting budget, whatever a caller passes.
// Every caller starts at kParseDepth; the ceiling only keeps a caller's
// mistake from letting crafted input recurse deep enough to exhaust the
// stack. Reported as "Max nesting depth reached" like the budget itself.
inline constexpr unsigned kMaxParseDepth = 64;

// Longest climb from a page to the page-tree root when looking for an
// inherited MediaBox. A well-formed tree is far shallower (a balanced tree
// of a million pages is about a dozen levels); a Parent chain that loops
// would otherwise climb for ever. Reported as "page tree deeper than {}
// levels (kMaxPageTreeDepth)".
inline constexpr std::size_t kMaxPageTreeDepth = 256;

// Bytes of input that an error's context copies when it records "the rest
// of the input" (the object parser's first-token context). The context is
// for a person reading the message; copying a whole multi-megabyte buffer
// into every such error would cost memory and make the message unreadable.
inline constexpr std::size_t kErrorContextExcerptBytes = 64;

// Successive resolutions of a value that is itself a reference (an object
// whose whole body is "N G R"). Real files chain one or two such objects;
// an object that refers to itself, or a ring of them, would otherwise be
// followed for ever. Reported as "reference chain longer than {} hops
// (kMaxReferenceChain)".
inline constexpr std::size_t kMaxReferenceChain = 32;

// Typed fetches open inside one another (a page's Parent, a Type0 font's
// descendant, a form inside a form). Each open fetch holds a stack frame of
// the reader; an acyclic but deep chain crafted in a file would exhaust the
// stack long before the cache's recursion check could help. Reported as
// "typed fetches nested deeper than {} (kMaxTypedFetchDepth)".
inline constexpr std::size_t kMaxTypedFetchDepth = 64;

// Entries of one file's cross-reference table: the newest trailer's /Size
// above this is refused ("too many objects"). A million objects is far more
// than any real document holds, and the table is allocated up front, so a
// forged /Size must not reserve gigabytes.
inline constexpr std::uint64_t kMaxXRefSize = 1'000'000;

// Largest object number the repair scan accepts ("repair: object number out
// of range"): the repaired table then stays within kMaxXRefSize entries.
inline constexpr std::uint64_t kMaxRepairObjectNumber = kMaxXRefSize - 1;

// Bytes after a scanned object header in which the repair looks for an
// object stream's /N, /First and "stream": an object stream's dictionary is
// short, and a bounded window keeps the scan linear in the file size.
inline constexpr std::size_t kRepairObjectStreamWindow = 600;

// Members the repair takes from one object stream found by its byte
// pattern (/N above this is ignored): real object streams hold a few
// hundred objects.
inline constexpr std::uint64_t kMaxRepairObjectStreamMembers = 100'000;

// Depth of the page tree search of get_page: a balanced tree of a million
// pages is a dozen levels deep; a Kids cycle would otherwise be followed for
// ever.
inline constexpr unsigned kPageTreeSearchDepth = 16;

// Depth of a name-tree walk (the Dests and EmbeddedFiles trees). Writers
// keep these trees to two or three levels; 32 levels of even two kids each
// would hold four billion names. The walk recurses once per level, so a
// crafted chain of kids must stop well before the stack does. Reported as
// "name tree deeper than {} levels (kMaxNameTreeDepth)".
inline constexpr std::size_t kMaxNameTreeDepth = 32;

// Stitching functions (FunctionType 3) nested inside one another. Real
// gradients and tint transforms stitch one level of exponential pieces,
// rarely two; each level is one frame of the recursive read and of every
// evaluation. Reported as "stitching functions nested deeper than {} levels
// (kMaxFunctionNesting)".
inline constexpr unsigned kMaxFunctionNesting = 16;

// Functions one read of a stitching function takes in all, its nested ones
// included. Functions arrays may name the same object many times over, so a
// few small objects nested kMaxFunctionNesting deep could otherwise ask for
// billions of reads; a gradient of a few hundred stops needs a few hundred.
// Reported as "stitching functions hold more than {} functions
// (kMaxStitchedFunctions)".
inline constexpr std::size_t kMaxStitchedFunctions = 4096;

// Largest code a width can be stored for. CIDs are 16-bit; a W array entry
// beyond that would make the run (filled with the default width) as long
// as the number in the file says, so such entries are refused.
inline constexpr std::size_t kMaxCidCode = 0xFFFF;

// Codes one bfrange of a ToUnicode CMap inserts at most (every two-byte
// code): its stated ends could otherwise ask for four billion entries.
inline constexpr std::uint32_t kMaxRangeCodes = 65'536;

// Highest character code a font encoding's Differences renaming is kept
// for: simple fonts use one-byte codes, and the bound keeps a hostile
// array's running code from filling the map without end.
inline constexpr std::int64_t kMaxDifferenceCode = 0xFFFF;

}  // namespace ofd::pdf
