// Limits of the PDF to OFD conversion, each with its reason: they bound
// what a hostile file could otherwise make the interpreter do without end
// (work, memory, nesting). The headers of the code that applies one say
// what happens at it; each warning that reports one names the number.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ofd::pdf2ofd {

// Saved graphics states (q levels) in force at once on a page. ISO 32000-1
// (Annex C) names 28 levels as the limit producers should stay within;
// real files rarely pass a few dozen. Each level holds a full copy of the
// graphics state, so "q q q ..." without Q is bounded here: a q past the
// limit is not saved (its Q then restores nothing) and the page records one
// warning.
inline constexpr std::size_t kMaxSavedStates = 1024;

// Content operations run for one page, the operations of its forms, tiling
// cells, soft-mask groups and appearance streams included. A form that
// paints itself or fans out through nested forms (each of 100 levels
// drawing the next twice) multiplies its operations without bound while
// staying within the nesting depth; the page stops at this count with one
// warning and keeps what it converted. About 8 million operations is far
// beyond the densest real pages (maps and plans run to a few million).
inline constexpr std::uint64_t kPageOperationBudget = std::uint64_t{1} << 23;

// What the objects of one page may cost (page/state/page_build.h): each
// object kBuildCostPerObject, plus its own path commands and glyphs, plus
// kBuildCostPerClip and the path commands of every clip it carries. The
// operation budget bounds work, not this: OFD has no shared clip, so one
// clip of 2,000 commands over 100,000 squares, or forms and Type 3 glyphs
// that fan out, build gigabytes of objects within it. Three times the
// heaviest page of the sample files (kHeaviestCorpusPageBuild, measured
// below) keeps every real page whole; past it the rest of the page is left
// out with one warning naming the number, and the file is still written.
//
// The two weights make the figure follow what the page becomes, in memory
// and in XML: an object's element without its path (tag, ID, Boundary,
// colour) takes about as much as 12 path commands, a clip's (Clip, Area,
// Path with its Boundary) about 16. Counted as 1 and 0, a page of small
// squares under five small clips each (form-fanout-12.pdf of the sample
// cases) wrote 61 bytes of XML a unit, three times what a long path does,
// and its cut page came to 96 MB of XML, which the package reader refuses
// as too well compressed past its 64 MiB floor. Weighted, a unit is about
// 20 bytes of XML whatever the mix, so a cut page comes to about three
// times the heaviest sample page's 21.5 MB: the cut sample cases write 21
// to 63.5 MB (the one clip over 100,000 squares the most).
//
// The figure and the page it comes from are written by
// scripts/measure_page_build.sh (every sample PDF of pdf/ and producers/
// converted as the application converts them, the budget lifted); run it
// again after a change to what a page builds or what an object costs.
// measured: bug1721218_reduced.pdf page 1 of 508 files
inline constexpr std::uint64_t kHeaviestCorpusPageBuild = 1099562;
inline constexpr std::uint64_t kBuildCostPerObject = 12;
inline constexpr std::uint64_t kBuildCostPerClip = 16;
inline constexpr std::uint64_t kPageBuildBudget = 3 * kHeaviestCorpusPageBuild;

// Path commands of the path under construction. Each command is a few
// dozen bytes, so one path never takes more than some tens of megabytes;
// construction operators past the limit are dropped until the path is
// painted or ended, with one warning for the page.
inline constexpr std::size_t kMaxPathCommands = std::size_t{1} << 20;

// Nesting of an optional-content visibility expression (/VE): arrays of
// /And, /Or and /Not inside one another, each level a reference a file may
// point back at itself. Real expressions nest two or three levels; an
// expression deeper than this is not used, and the membership dictionary's
// /OCGs and /P decide as for a dictionary without one.
inline constexpr std::size_t kMaxVisibilityDepth = 32;

// Type 3 glyph procedures run inside one another: a glyph that shows text
// in a Type 3 font whose glyph shows text again. Real fonts nest once if at
// all; a font whose glyphs show its own text would otherwise run without
// end, each level multiplying the glyphs. Deeper glyphs are not drawn (their
// text stays in the text layer) and the page records one warning naming the
// number.
inline constexpr std::size_t kMaxType3Nesting = 4;

// An image mask a Type 3 glyph paints becomes, for text clipping, the
// rectangles of its painted pixels (runs of a row, merged with the same run
// of the rows above). A bitmap glyph is a few thousand pixels and a few
// hundred rectangles; a mask of more pixels than kMaxType3MaskPixels, or
// one that needs more than kMaxType3MaskRects rectangles (a dithered
// picture), clips to its whole square instead, so that one glyph neither
// costs a large decode nor fills the page's glyph-clip command limit.
inline constexpr std::uint64_t kMaxType3MaskPixels = std::uint64_t{1} << 20;
inline constexpr std::size_t kMaxType3MaskRects = 1024;

// Levels of the outline converted below the top level. The document model
// writes and reads outline entries recursively, so a crafted chain of
// nested items must end well before the stack does; 64 levels are more
// than any real table of contents uses. Entries deeper than this are left
// out.
inline constexpr std::size_t kMaxOutlineDepth = 64;

// Function objects read for one shading function, a stop list or a shading
// colour space, sub-functions, tint transforms and bases included. Nesting
// is bounded by depth (16 levels), but a stitching function may name the
// same sub-function many times at every level, so a file of a few hundred
// bytes could fan out into 10^16 reads; real functions have a handful of
// pieces. Past the budget the whole function is refused, as one too deep.
inline constexpr std::size_t kMaxShadingFunctionNodes = 4096;

// Outputs of a sampled shading function of up to 8 bits a sample whose
// decoding is tabled when the function is read (2^bits values an output):
// real functions have one to four outputs, and a table of more would cost
// more to build than most shadings sample.
inline constexpr std::size_t kMaxDecodedSampleOutputs = 32;

// Distinct samples of one Separation or DeviceN image whose colours are
// kept while it converts (the tint transform runs once for each): an image
// of a few inks repeats a few thousand at most, while one of noise would
// otherwise keep a colour for every pixel. Samples past the count are
// evaluated each time.
inline constexpr std::size_t kMaxKeptTintColors = std::size_t{1} << 16;

// Pixel tests of one mesh raster: each triangle visits the pixels of its
// rows that its edges may cover. A mesh within its vertex and triangle
// limits can still lay 400,000 slivers across a 4096 x 4096 raster; the
// densest real meshes of the sample files stay far below 2^27 tests (a few
// times the raster's pixels). Past the budget the remaining triangles are
// not drawn and the page records a warning naming the number.
inline constexpr std::uint64_t kMeshPixelTestBudget = std::uint64_t{1} << 27;

// Pixels of the shading and mesh rasters of one page (radial shadings,
// function-based shadings, meshes). One raster is at most 4096 x 4096, but
// a page may paint thousands of them; 2^26 pixels are some twenty full A4
// rasters at 150 dpi. A raster past the budget is left out and the page
// records one warning naming the number.
inline constexpr std::uint64_t kPageShadingPixelBudget = std::uint64_t{1} << 26;

// Work of the shading functions evaluated on one page, in the units of
// shading_function_cost (one calculator instruction): every sample of a
// function-based shading and every vertex colour of a mesh evaluates the
// shading's function and its colour space's tint. The pixel budget bounds
// the samples but not what one costs: a calculator program may run for
// thousands of instructions, so a page of large shadings could take
// minutes. A shading is charged what its samples may cost at most before
// they are taken (the cost of one evaluation, known from the compiled
// program, times the evaluations). 2^29 units take about 1.3 s at the
// dearest rate measured (bench/pdf2ofd_shading_bench.cpp,
// BM_WorkBudgetPage_vs_mutool: calculator programs that the row form
// cannot run, interpreted point by point), and are some five times what
// a page of six shadings of 600 pt with the usual programs needs. A
// shading past the budget is left out and the page records one warning
// naming the number.
inline constexpr std::uint64_t kPageShadingWorkBudget = std::uint64_t{1} << 29;

// Page objects copied for tiling patterns on one page: the tile copies of
// page-sized cells and the wrapped copies of cell objects, each counted
// with the objects of the pattern cells it carries. A cell object wraps
// into at most 16 x 16 copies and patterns nest four deep, so without a
// count a few objects could become 256^4 copies; real pages copy a few
// thousand. Past the budget a pattern gives no colour and the page
// records one warning naming the number.
inline constexpr std::uint64_t kPagePatternCopyBudget = std::uint64_t{1} << 18;

// Colour spaces walked inside one another when a tint space is made usable
// or an Indexed entry is looked up (the alternate of an alternate, the base
// of a base). The reader already stops a colour space at five nested
// arrays; the converter's own walks stop here whatever they are given, so
// no colour lookup recurses without end.
inline constexpr std::size_t kMaxColorSpaceNesting = 16;

// Entries of a Type 1 font's own Encoding read (every one-byte code twice
// over), and the longest glyph name kept from one; the list ends there.
inline constexpr std::size_t kMaxEncodingEntries = 513;
inline constexpr std::size_t kMaxEncodingName = 64;

// Glyph procedures of one Type 3 font converted: outline indices are
// 16-bit.
inline constexpr std::size_t kMaxType3Glyphs = 65536;

// Lengths of Type 1 binary strings and entries the font program reader
// accepts; a hostile length field would otherwise size a buffer.
inline constexpr std::size_t kMaxType1StringLength = 65535;
inline constexpr std::size_t kMaxType1Subrs = 4096;
// CharStrings entries read before the list ends (4097: one more than 4096,
// so a full 4096-glyph font plus an added ".notdef" still fits).
inline constexpr std::size_t kMaxType1Glyphs = 4097;

// Subroutine levels of one glyph (the glyph's own charstring is level 1).
inline constexpr int kMaxType1CallDepth = 64;
// Charstring bytes decrypted and run for one glyph, subroutine calls
// included. Real glyphs run a few hundred to a few thousand bytes; a
// subroutine that calls another twice on each of 64 levels would run 2^64
// calls within the depth limit, so the work is bounded too.
inline constexpr std::size_t kType1GlyphWorkBudget = std::size_t{1} << 22;
// Stems a Type 2 hint mask can switch.
inline constexpr std::size_t kMaxType2Stems = 96;
// The longest Type 2 charstring.
inline constexpr std::size_t kMaxType2CharstringLength = 65535;

// Ancestors of a form field searched for an inherited entry; ends a Parent
// cycle.
inline constexpr int kMaxFieldAncestors = 10;

// Widths a W array may assign in all: 64 full 16-bit ranges.
inline constexpr std::uint64_t kMaxCidWidthAssignments = std::uint64_t{1} << 22;

// Type0 fonts nest through their descendants; real files have one level.
inline constexpr int kMaxDescendantLevels = 8;

// Widest stroke written, in millimetres. A PDF line width is any number the
// file states; once mapped to the page it can be astronomically large or
// infinite, which no OFD reader draws sensibly. 100 metres is wider than
// any page, so a stroke this wide already covers everything near its path.
inline constexpr double kMaxLineWidthMm = 100'000;

// A substitute program that cannot be subset (CFF outlines: the URW base
// 35 faces that stand in for the standard fonts) is stored whole when it is
// at most this large. Those faces are under 150 KB; a CJK collection with
// CFF outlines (tens of megabytes) is not stored, as before.
inline constexpr std::size_t kMaxWholeSubstituteBytes = std::size_t{512} << 10;

// Codes (other than spaces) an embedded font must have shown before its
// glyph mapping is judged by the share of glyph 0 among them: a short
// string of missing glyphs (a symbol the subset left out) says little.
inline constexpr std::uint64_t kNotdefEvidenceCodes = 8;

// Forms run inside one another (Do of a form inside a form): content may
// run a form from depth kMaxFormDepth, so a page nests 100 levels at the
// most. Real files nest a handful; the interpreter keeps its own stack of
// runs, so the bound is on work and memory, not on the thread's stack.
inline constexpr std::size_t kMaxFormDepth = 99;

// Clip paths in force at once on a page, and the path commands of all of
// them together: every object written carries a copy of the clips in
// force, so the clip list sizes each object of the page. A path clip stops
// at 2048 commands in all, a glyph clip (text render modes 4 to 7, one
// outline per glyph) at 65,536; a clip past either is refused with one
// warning for the page.
inline constexpr std::size_t kMaxClipEntries = 256;
inline constexpr std::size_t kMaxPathClipCommands = 2048;
inline constexpr std::size_t kMaxGlyphClipCommands = 65536;

// Vertices and triangles decoded from one mesh shading. A patch becomes
// 17 x 17 vertices and 512 triangles, so a few hundred bytes of patch data
// could otherwise grow into gigabytes; the densest real meshes stay well
// below.
inline constexpr std::size_t kMaxMeshVertices = 200000;
inline constexpr std::size_t kMaxMeshTriangles = 400000;

// Levels of functions and shading colour spaces read below the top one
// (stitching functions, tint transforms, bases): the readers recurse, so a
// reference chain must end well before the stack does.
inline constexpr std::uint8_t kMaxShadingNesting = 16;

// Pixels per millimetre at most of the raster an image mask painted with a
// pattern becomes (300 dots per inch): the mask's own resolution up to
// this, so a fine scan's stencil does not become a raster of hundreds of
// millions of pixels. The page's offscreen pixel budget bounds it too.
inline constexpr double kMaxStencilPaintScale = 300 / 25.4;

// Soft masks drawn: a mask of more objects than this (each one drawn into
// an offscreen raster) goes back unmasked; real masks are one gradient or
// image. Mask groups run inside one another's mask groups four deep at the
// most; deeper masks stay unmasked, so a mask whose group sets itself
// again ends.
inline constexpr std::size_t kMaxMaskObjects = 8;
inline constexpr std::uint64_t kMaxSoftMaskNesting = 4;

// Blend groups flattened on one page (each costs two rasters of the page),
// objects drawn again for one flattening (the backdrop and the group), and
// for the whole page (saturating): a page that switches the blend mode for
// every object would otherwise draw its objects again for each of them,
// quadratic in the page. Layers of one group blended one after another
// (each a raster of the page): past them the rest of the group blends as
// one picture.
inline constexpr std::uint64_t kMaxFlattenings = 24;
inline constexpr std::size_t kMaxFlattenObjects = 384;
inline constexpr std::uint64_t kMaxRerenderedObjects = 4096;
inline constexpr std::uint64_t kMaxBlendLayers = 8;

// Tiling patterns entered inside one another's cells (pattern_depth 0 to 3
// when one is entered): a cell that paints its own pattern would otherwise
// run without end. Steps longer than kMaxPatternStepMm give no colour (a
// pattern that repeats beyond a page is one cell). Copies of a page-sized
// cell per direction, and wrapped copies of a cell object per direction:
// the copies multiply with the nesting, so each level stays small.
inline constexpr std::uint64_t kMaxTilingPatternDepth = 3;
inline constexpr double kMaxPatternStepMm = 10000;
inline constexpr std::uint32_t kMaxTileCopies = 8;
inline constexpr std::uint32_t kMaxCellCopies = 16;

// Unreachable pages in a row after which the page walk stops: a broken
// page tree whose later part cannot be read at all is not probed page by
// page.
inline constexpr unsigned kMaxSkippedInARow = 3;

// Half periods of a squiggly underline drawn for one line of a markup
// annotation: a line of absurd length (a huge quad point) would otherwise
// become a path of millions of points; longer lines are cut.
inline constexpr int kMaxSquiggleSteps = 2000;

}  // namespace ofd::pdf2ofd
