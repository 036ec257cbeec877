// Limits of the image codecs: the JBIG2 decoder, then JPEG 2000 decoding.
//
// JBIG2: the bitmap caps are part of the decoder's contract: every bitmap it
// makes, the page included, obeys them, and callers size their own buffers
// from them. The other numbers are bounds we add so that a hostile stream
// cannot make a call allocate without bound or run for hours.
//
// JPEG 2000: the side and component bounds are part of the decoder's
// contract, not tuning knobs: callers rely on the pixel bound to size their
// own buffers. The work bound keeps a few bytes from declaring seconds of
// work and gigabytes of samples.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ofd::codecs::jbig2 {

// Largest width or height of any bitmap, in pixels.
inline constexpr std::uint32_t kMaxBitmapSide = 0x100000;

// Largest width x height of any bitmap (64 Mi pixels, 8 MiB of rows).
inline constexpr std::uint64_t kMaxBitmapPixels = 0x4000000;

// Normal lines of one custom Huffman table segment: the range fields of a
// hostile segment could otherwise ask for billions of one-value lines.
inline constexpr std::size_t kMaxNormalLines = 4097;

// Huffman-coded text regions name at most this many symbols: each one has
// a code length to read and a table line to build.
inline constexpr std::uint64_t kMaxHuffmanSymbols = 0x100000;

// Strips per text region: each strip is a decode step, and the count comes
// from the region's own instance fields, which a hostile file sets freely.
inline constexpr std::uint64_t kMaxStrips = 0x1000000;

// Referred-to segment numbers kept per segment header; the rest of a longer
// list is skipped. Real streams refer to a handful of dictionaries; a count
// field may claim up to 2^29.
inline constexpr std::size_t kMaxReferredSegments = 1024;

// Pattern dictionaries: the widest pattern accepted (its width field is a
// byte) and the largest GRAYMAX (a 32-bit field). The collective bitmap is
// (GRAYMAX + 1) x the width wide, so both bound it before anything is
// decoded; halftone patterns are small cells of a few pixels, and 65,536
// grey levels are more than any halftone uses.
inline constexpr std::uint32_t kMaxPatternWidth = 127;
inline constexpr std::uint32_t kMaxGrayMax = 0xFFFF;

// Work budget of one decode_jbig2 call, in work units: every page made or
// grown, every region, symbol, pattern or halftone plane decoded and every
// region placed on the page is charged by its area before the work starts
// (a pixel the arithmetic decoder decodes at kArithmeticPixelWork, any
// other pixel at one unit), plus the fixed charges below. The caps bound a
// single bitmap but not the number of segments or of symbols, and past the
// end of its data the arithmetic decoder invents bits for ever, so a
// stream of a few hundred bytes could otherwise declare seconds of work.
//
// The budget is therefore what the stream's bytes can pay for: a base plus
// a fixed amount per input byte, under a ceiling. Measured on the sample
// corpus, the most work any stream needs is 3,945 units per byte (most
// need 1,000 to 3,000), and an arithmetic page region decoded and placed
// costs four units per pixel: 64 Ki units per byte leave room for a sparse
// page of 35 Mpixels (A4 at 600 dpi) coded in 2.1 KB, and the base covers
// a page of 1 Mpixel whatever its coding. The dearest work is a template-0
// pixel that the arithmetic decoder draws from noise, or invents past the
// end of the data: 15 to 25 ns on the development machine while the other
// builds on it kept its 8 cores busy (load 11 to 25), about half that on
// a quiet one. Of the streams built to spend their whole budget on one
// kind of work (bench/jbig2_bench.cpp, BM_Jbig2Hostile), a run of symbol
// dictionaries each decoding one 1024 x 1024 symbol from the noisiest of
// 800 noises tried took 8 to 9 ns a unit, 2.0 to 2.4 s at the ceiling
// (2^28, reached at 4,032 bytes: a page of the largest size coded as one
// arithmetic region takes three quarters of it). Generic coding is
// therefore also charged its BYTEINs as it goes (kByteInWork), which
// brings that run to 4.2 to 4.7 ns a unit, 1.1 to 1.3 s at the ceiling,
// where two fuzzed dictionary streams had taken 2.5 to 3.4 s elsewhere.
// Three kinds of work were later found charged too little: refinement
// coding by its pixels alone (aggregate symbols whose instances each
// refine a 1024 x 1024 symbol into exactly coded coin flips took 6 to 7 ns
// a unit, 1.6 to 1.8 s at the ceiling), bitmaps no pixel wide not at all
// (their rows), and the integer decoders at a fixed rate whatever their
// length (text instances of long integers, 20 ns a unit). Refinement is
// now charged its BYTEINs too, bitmaps their rows (kRowWork) and the
// integer decoders their decisions (kIntegerDecisionWork). On two pinned
// cores of the development machine every hostile kind then takes 1.3 s
// or less at the ceiling (the symbol run 1.1 to 1.3 s, the aggregate
// symbols 1.0 to 1.1 s, halftone planes 0.9 to 1.0 s), which keeps any
// stream under 2 s.
// Past the budget decoding stops and the page is returned as it stands.
inline constexpr std::uint64_t kWorkBudgetBase = std::uint64_t{1} << 22;
inline constexpr std::uint64_t kWorkPerInputByte = std::uint64_t{1} << 16;
inline constexpr std::uint64_t kWorkBudgetCeiling = std::uint64_t{1} << 28;

// Work units of one pixel decoded by the arithmetic decoder (generic and
// refinement coding, for regions, symbols, patterns and halftone planes
// alike), placing aside: such a pixel costs some three times what a unit
// stands for, wherever it is decoded. (Symbol bitmaps were once charged
// one unit a pixel, and a stream of dictionaries that decoded noisy
// symbols took three times as long as the ceiling was meant to allow.)
inline constexpr std::uint64_t kArithmeticPixelWork = 3;

// Work units of one BYTEIN of the arithmetic decoder during generic and
// refinement coding (page regions, symbol bitmaps, refined symbols and
// instances), charged as each row ends on top of the pixels' own charge.
// What a pixel costs follows its coded data:
// one the decoder can settle without renormalising is cheap, one drawn
// from noise renormalises nearly every time and costs about twice the
// mean. Charging every pixel the dearest rate would refuse a large page of
// ordinary coding; charging the shifts it really made (eight a BYTEIN,
// invented ones past the end of the data included) charges each stream
// what it costs.
inline constexpr std::uint64_t kByteInWork = 16;

// Pixels of a new page, or of rows added to a striped page, per work unit:
// they are filled at memory speed, well over a hundred times faster than
// pixels are decoded, so a tiny stream may still declare a full-size blank
// page. Each page information segment pays for its page, so many of them
// still spend the budget.
inline constexpr std::uint64_t kPageFillPixelsPerUnit = 64;

// Work charged on top of any pixels, so that records which move no pixel
// still spend the budget: each symbol made or exported by a dictionary
// (which also bounds the symbol records one call can hold: 2^29 / 1024 is
// half a million), each export run (runs of length 0 cost decoding but
// export nothing), each text-region strip and symbol instance (an
// instance count is a 32-bit field, and past the end of the data the
// arithmetic decoder gives instances for ever), and each symbol width a
// Huffman height class reads (the widths of a class are all read before
// its collective bitmap, and past the end of the data the bit reader gives
// zero widths for ever, so a class could read a million widths before its
// first symbol is charged), and each height class (with arithmetic coding
// a class whose first width is the OOB makes no bitmap and costs nothing
// else, and a dictionary may read a million of them).
inline constexpr std::uint64_t kSymbolWork = 1024;
inline constexpr std::uint64_t kExportRunWork = 16;
inline constexpr std::uint64_t kInstanceWork = 16;
inline constexpr std::uint64_t kSymbolWidthWork = 16;
inline constexpr std::uint64_t kHeightClassWork = 16;

// Work units of each row of a bitmap decoded, on top of its pixels: a row
// costs its set-up and, with typical prediction, a decision of the
// arithmetic decoder, whatever its width. Charged by area alone, a region
// no pixel wide and a million rows high cost nothing, and a stream of them
// took a second per 4 KiB, without bound as the stream grew. A decoded
// row costs 4 to 9 ns; at four units it costs less per unit than the
// pixels do.
inline constexpr std::uint64_t kRowWork = 4;

// Work units of each decision the arithmetic integer decoders make (IAx,
// IAID), on top of the fixed charges of what the integers describe: a
// text-region instance is one to seven integers of 4 to 38 decisions each,
// and a stream that codes long ones exactly (the same each time, so that
// they cost next to no bytes) made an instance cost 20 ns a unit charged
// at its fixed rate, 5.5 s at the ceiling. A decision costs 2 to 3 ns.
inline constexpr std::uint64_t kIntegerDecisionWork = 1;

// Symbol dictionaries whose coding contexts are kept for later
// dictionaries to start from. Each set is about 150 KiB (65,536 generic and
// 9,216 refinement contexts); real streams retain one or two (a global
// dictionary and a page one), so 64 sets, under 10 MiB, leave ample room
// while a stream of thousands of tiny retaining dictionaries cannot pile
// up memory. Past the count, further dictionaries keep nothing, and one
// that asks for their contexts starts from fresh ones.
inline constexpr std::size_t kMaxRetainedDictContexts = 64;

// Bounds of symbol dictionary decoding (ITU-T T.88, 6.5). The fields they
// bound are coded integers without a range of their own, and past the end of
// the data the decoders give values for ever, so each loop and sum has a
// stop. None is reached by a real stream: a page holds at most
// kMaxBitmapSide rows, so no more height classes or symbols per class than
// that can be shown on it.
//   height classes read from one dictionary (HCHEIGHT steps)
inline constexpr std::uint64_t kMaxHeightClasses = 0x100000;
//   symbols of one height class, arithmetic coding (one per SYMWIDTH step)
inline constexpr std::uint64_t kMaxClassSymbolsArith = 0x100000;
//   the same with Huffman coding, where the class ends with an OOB code
//   that also takes a step
inline constexpr std::uint64_t kMaxClassSymbolsHuffman = 0x100001;
//   HCHEIGHT and SYMWIDTH as they are summed: far above kMaxBitmapSide, so
//   only a runaway sum stops here (a real symbol is refused by the bitmap
//   caps first)
inline constexpr std::int64_t kMaxSymbolSide = 0x1000000;
//   TOTWIDTH, the width of a height class's collective bitmap: the bitmap
//   is made, so its width stays at kMaxBitmapPixels
inline constexpr std::int64_t kMaxTotalWidth = 0x4000000;
//   export flag runs read (each also charged kExportRunWork)
inline constexpr std::uint64_t kMaxExportRuns = 0x1000000;
//   a symbol decoded with generic region coding: no real font glyph comes
//   near 4096 pixels a side or a megapixel, and each such symbol costs a
//   full generic region decode
inline constexpr std::uint32_t kMaxGenericSymbolSide = 4096;
inline constexpr std::uint64_t kMaxGenericSymbolPixels = 0x100000;
//   REFAGGNINST, the instances of one aggregate symbol
inline constexpr std::int64_t kMaxAggregateInstances = 0x100000;

}  // namespace ofd::codecs::jbig2

namespace ofd::codecs {

// Largest accepted width and height in pixels. It bounds the RGBA output at
// 16384 * 16384 * 4 bytes = 1 GiB, and it is checked against the SIZ marker
// before OpenJPEG reads the header, and again on OpenJPEG's header before any
// tile is decoded, so a hostile SIZ cannot make anything allocate first.
inline constexpr std::uint32_t kJpxMaxSide = 16384;

// Most components a code stream may declare. The conversion takes at most 4
// (CMYK, or RGB with alpha), and OpenJPEG allocates and fills a full-size
// sample plane per declared component, so without this a few hundred bytes
// declaring thousands of 16384 x 16384 components would make it touch
// terabytes. (A JP2 palette could in theory map more code stream components
// down to 4 channels; no writer makes such files.)
inline constexpr std::uint32_t kJpxMaxComponents = 4;

// Most tiles a code stream's grid may have. OpenJPEG prepares every tile
// of the grid SIZ declares, at about 150 microseconds each, whether or
// not the stream has data for it: a 143-byte stream declaring 4 x 4 tiles
// over 2417 x 130 pixels (about 20,000 tiles) took three seconds. Real
// writers use tiles of 256 pixels or more, which puts even the largest
// accepted image (kJpxMaxSide a side) at 4,096 tiles.
inline constexpr std::uint64_t kJpxMaxTiles = 4096;

// Work one decode may cost, in samples: what the SIZ segment declares
// (image area times components, plus kJpxTileWork per tile of its grid)
// must be paid for by the input's size, as the JBIG2 work budget is.
// OpenJPEG allocates and clears a full-size 32-bit plane per component and
// we fill 4 bytes of RGBA per pixel, whether or not the stream holds data
// for them, so the cost follows the declared area alone, about 40 ns per
// sample (mostly page faults): a 143-byte stream declaring 2552 x 11644
// pixels in 638 tiles, only one of them coded, took 1.2 s and 240 MiB, and
// a blank 16384 x 16384 image coded in 874 bytes takes 9 s and 2 GiB.
// The base lets any stream declare 16 Mi samples (a grey A4 page at 400
// dpi; about 0.6 s); past it each input byte pays for 4096 samples, which
// only images of one flat colour come near (an encoder codes a blank page
// in a few hundred bytes whatever its size, so a blank page larger than
// the base needs about a kilobyte per 4 Mi samples and is refused with
// less); images with content are far below it (the densest sample image,
// a 100 x 100 RGB stamp in 175 bytes, codes 171 samples a byte). Each tile
// costs about 50 microseconds to prepare whether or not the stream codes
// it, the time of over a thousand samples.
inline constexpr std::uint64_t kJpxWorkBase = std::uint64_t{1} << 24;
inline constexpr std::uint64_t kJpxWorkPerInputByte = 4096;
inline constexpr std::uint64_t kJpxTileWork = 2048;

// Size of the buffer OpenJPEG keeps between its reads and our memory stream.
inline constexpr std::size_t kJpxStreamBufferSize = 0x10000;

}  // namespace ofd::codecs
