// Limits of the PDF to OFD conversion that this converter adds itself, each
// with its reason. The limits the conversion's own rules fix (the form
// nesting depth of 100, the clip list of 256 entries, the blend-group and
// offscreen budgets) stay with the code that applies them; these bound
// what a hostile file could otherwise make the interpreter do without end.
// Each warning that reports one names the number.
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

// Path commands of the path under construction. Each command is a few
// dozen bytes, so one path never takes more than some tens of megabytes;
// construction operators past the limit are dropped until the path is
// painted or ended, with one warning for the page.
inline constexpr std::size_t kMaxPathCommands = std::size_t{1} << 20;

// Levels of the outline converted below the top level. The document model
// writes and reads outline entries recursively, so a crafted chain of
// nested items must end well before the stack does; 64 levels are more
// than any real table of contents uses. Entries deeper than this are left
// out.
inline constexpr std::size_t kMaxOutlineDepth = 64;

// Colour spaces walked inside one another when a tint space is made usable
// or an Indexed entry is looked up (the alternate of an alternate, the base
// of a base). The reader already stops a colour space at five nested
// arrays; the converter's own walks stop here whatever they are given, so
// no colour lookup recurses without end.
inline constexpr std::size_t kMaxColorSpaceNesting = 16;

// Widest stroke written, in millimetres. A PDF line width is any number the
// file states; once mapped to the page it can be astronomically large or
// infinite, which no OFD reader draws sensibly. 100 metres is wider than
// any page, so a stroke this wide already covers everything near its path.
inline constexpr double kMaxLineWidthMm = 100'000;

}  // namespace ofd::pdf2ofd
