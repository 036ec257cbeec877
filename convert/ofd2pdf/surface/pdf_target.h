// PdfTarget: the drawing surface that turns one page drawing into PDF page
// content (ISO 32000-1, 8 and 9).
//
// The walk hands geometry in page millimetres, y down; the content is in
// points, y up: a point (x, y) is written as (x k, (H - y) k) with
// k = 72/25.4 and H the page height in millimetres. An operation is its
// operands, each followed by one space, the operator and a line feed;
// numbers are 32-bit floats in the writer's plain form (writer/pdf_value.h).
//
// Everything a page refers to is registered in the conversion's
// PdfResources and named there; the target keeps the page's own lists of
// the names it used, each in first-use order without repeats. Alpha is
// carried by transparency states: a fill, stroke or text below 0.999 alpha
// writes "/GSn gs", which stays in force until the walk's next "Q".
//
// Text: unless every glyph is drawn as an outline (text mode "outline"),
// a run is written as real text, the glyph id as each glyph's two-byte
// code in hexadecimal strings. A run selects its font with "Tf" (again
// only where the font changes) and places a line with "Tm"; the glyphs
// that follow on the same baseline with the same glyph matrix go into the
// line's "TJ" array, each placed by the displacement from where the
// reader stands after the glyph before (its width as W gives it, or the
// default 1000 where W lists none), in thousandths of the font size with
// three decimals and reckoned from the position the numbers already
// written give, so that rounding never accumulates along a line: every
// glyph lies within half a millionth of the font size of its place (two
// millionths of a point at 4 pt). Glyphs that abut need no displacement and share
// one string. A glyph elsewhere (another baseline or matrix, a rotated
// baseline, a displacement over 100 em) starts a new line. A solid,
// unstroked run whose fonts are all usable is visible text and the walk
// draws nothing more; any other run is an invisible layer (render mode 3)
// for searching and copying, and the walk then draws its outlines.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "convert/ofd2pdf/surface/pdf_resources.h"
#include "convert/ofd2pdf/writer/pdf_value.h"
#include "render/records/render_target.h"

namespace ofd::ofd2pdf {

// A drawn page as the document writer needs it.
struct PdfPageContent {
  std::string content;  // the operators, without a final line feed
  std::vector<std::string> fonts;
  std::vector<std::string> xobjects;
  std::vector<std::string> ext_gstates;
  std::vector<std::string> patterns;
  float width = 0;  // points
  float height = 0;
};

class PdfTarget final : public render::RenderTarget {
 public:
  // `buffer`: a string whose capacity the content is written into (a page
  // drawn before, given back), emptied first.
  PdfTarget(PdfResources& resources, double width_mm, double height_mm, bool outline_text,
            std::string buffer = {});

  void save_state() override;
  void restore_state() override;
  void clip_path(const render::PathGeometry& path) override;
  void fill_path(const render::PathGeometry& path, const render::Paint& paint) override;
  void stroke_path(const render::PathGeometry& path, const render::Paint& paint,
                   const render::StrokeStyle& style) override;
  void draw_image(const render::ImageData& image, const StBox& rect,
                  std::optional<std::span<const std::uint8_t>> source,
                  const std::optional<CtMatrix>& ctm) override;
  bool draw_glyph_run(const render::GlyphRun& run) override;

  // The content so far (for tests).
  const std::string& content() const { return content_; }

  // Consumes the target.
  friend PdfPageContent finish_page_content(PdfTarget&& target);

 private:
  // Appends "x y " for a walk point.
  void point(double x, double y);
  void number(double v);
  void name(std::string_view n);
  void op(std::string_view op);
  bool write_path(const render::PathGeometry& path);
  void set_fill_alpha(float alpha);
  void use(std::vector<std::string>& list, const std::string& name);
  // Registers the paint's pattern and selects it for fills ("cs"/"scn") or
  // strokes ("CS"/"SCN"); also sets its alpha. Solid paints set "rg"/"RG".
  void select_paint(const render::Paint& paint, bool stroke);
  void emit_text(const render::GlyphRun& run, float size);
  class RunText;

  PdfResources& resources_;
  std::string content_;
  PdfRealWriter reals_;
  std::vector<std::string> fonts_;
  std::vector<std::string> xobjects_;
  std::vector<std::string> ext_gstates_;
  std::vector<std::string> patterns_;
  double width_mm_;
  double height_mm_;
  bool outline_text_;
  std::uint32_t depth_ = 0;
  // The font entry of each glyph of the run being written.
  std::vector<std::size_t> run_fonts_;
  // The texts of the last two displacements written.
  struct StepTexts {
    struct Slot {
      std::int64_t value = 0;
      std::uint8_t size = 0;  // 0: empty
      char text[kMaxPdfThousandthsText];
    };
    std::array<Slot, 2> slots{};
    std::size_t older = 0;
    // The displacement's text (write_pdf_thousandths); returns its end.
    char* write(char* out, std::int64_t step);
  };
  StepTexts step_texts_;
  // The memory a run's text is written into before it joins the content.
  std::string run_text_;
};

PdfPageContent finish_page_content(PdfTarget&& target);

// Page content with each resource name that `renames` holds replaced by
// its new name (a registry merge's result, pdf_resources.h); every other
// byte, literal strings included, stays as it is.
std::string rename_content_resources(std::string_view content,
                                     const std::map<std::string, std::string, std::less<>>& renames);

}  // namespace ofd::ofd2pdf
