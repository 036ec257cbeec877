// ConversionReport: what happened during one PDF to OFD conversion, and
// the output it comes with.
//
// One report exists per conversion, created empty before the first page.
// While the conversion runs every stage that degrades something appends to
// it (the page interpreter, font loading, image placement, annotations);
// producers only append to the lists and raise the counters, nothing is
// removed or reordered, except that the driver's font pass replaces
// `missing_glyphs` as a whole at the end. A failed conversion drops its
// report with everything else.
//
// The application writes each warning as "[{kind name}] {place}: {message}"
// and takes `pages` as the file's page count; the other members are for
// tests and diagnostics.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ofd::pdf2ofd {

// The categories of warnings. The numbering is fixed, and the names
// (warning_kind_name) are the texts the application prints.
enum class WarningKind : std::uint8_t {
  FontOutlineFallback = 0,  // an unusable embedded program: the text is drawn as outlines
  NoToUnicode = 1,          // text without a Unicode mapping (not searchable)
  ImageUnsupported = 2,     // an image that failed to decode and was replaced
  BlendApprox = 3,          // a blend mode or soft mask that was approximated
  SkippedObject = 4,        // a page object, text run or font skipped or degraded
  AnnotDropped = 5,         // an annotation without OFD counterpart, or written incomplete
};

// "FontOutlineFallback", "NoToUnicode", "ImageUnsupported", "BlendApprox",
// "SkippedObject", "AnnotDropped".
std::string_view warning_kind_name(WarningKind kind);

struct ConversionWarning {
  std::optional<std::uint64_t> page;  // 1-based; none for the whole document
  std::string message;                // user-facing, in the producer's words
  WarningKind kind = WarningKind::SkippedObject;
  friend bool operator==(const ConversionWarning&, const ConversionWarning&) = default;
};

// A substitute font whose face lacks glyphs for characters drawn with it.
struct MissingGlyphs {
  std::string font;         // the font's name as the resource registry holds it
  std::uint64_t count = 0;  // distinct characters without a glyph (no mapping, or glyph 0)
  friend bool operator==(const MissingGlyphs&, const MissingGlyphs&) = default;
};

// What font loading decided for one PDF font, in the order fonts are first
// prepared.
struct FontOutcome {
  std::string name;     // the font's name without leading "/"
  std::string outcome;  // "embedded", "substituted", "outlined" or "skipped"
  std::optional<std::string> detail;  // "system" or "fallback" for "substituted"
  friend bool operator==(const FontOutcome&, const FontOutcome&) = default;
};

struct ConversionReport {
  std::vector<MissingGlyphs> missing_glyphs;
  std::vector<FontOutcome> fonts;
  std::vector<ConversionWarning> warnings;  // in the order the problems were met
  std::uint64_t pages = 0;                  // pages written to the package
  std::uint64_t fonts_with_resource = 0;    // fonts "embedded" or "substituted"
  std::uint64_t fonts_outlined = 0;         // fonts "outlined"
  // Distinct images converted, plus every raster made in place of vector
  // content (flattened blend groups, applied soft masks, shadings, meshes).
  std::uint64_t images = 0;
  // The largest number of path commands of all clips in force at a clip
  // push, and of triangles made for one mesh shading; only ever raised.
  std::uint64_t peak_clip_commands = 0;
  std::uint64_t peak_mesh_triangles = 0;
  // The most any one page has built, in the units of its build budget
  // (page objects with their path commands, glyphs and clips); only ever
  // raised.
  std::uint64_t peak_page_build = 0;
  friend bool operator==(const ConversionReport&, const ConversionReport&) = default;
};

// Appends one warning at the end of the list: no de-duplication, no limit
// (the once-per-page warnings keep their own flags).
void push_warning(ConversionReport& report, WarningKind kind, std::optional<std::uint64_t> page,
                  std::string message);

// What a successful conversion returns: the written OFD package and the
// report.
struct Pdf2OfdOutput {
  std::vector<std::uint8_t> ofd;
  ConversionReport report;
};

}  // namespace ofd::pdf2ofd
