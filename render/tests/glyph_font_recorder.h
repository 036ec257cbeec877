// A drawing surface that draws nothing and keeps, for each character the
// walk shows, the font its glyph is drawn with: for the tests that ask
// which face the preview draws a document's text in. It takes every glyph
// run, so the walk never falls back to outlines.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>

#include "render/font/loaded_font.h"
#include "render/records/render_target.h"

namespace render_fixtures {

class GlyphFontRecorder final : public ofd::render::RenderTarget {
 public:
  // Character -> the font of its first glyph drawn.
  std::map<std::uint32_t, ofd::render::SharedFont> font_by_char;

  // The family of the face a character is drawn with ("" for none).
  std::string family_of(std::uint32_t ch) const {
    const auto it = font_by_char.find(ch);
    return it == font_by_char.end() || !it->second ? std::string()
                                                   : ofd::render::font_family_name(*it->second);
  }

  void save_state() override {}
  void restore_state() override {}
  void clip_path(const ofd::render::PathGeometry&) override {}
  void fill_path(const ofd::render::PathGeometry&, const ofd::render::Paint&) override {}
  void stroke_path(const ofd::render::PathGeometry&, const ofd::render::Paint&,
                   const ofd::render::StrokeStyle&) override {}
  void draw_image(const ofd::render::ImageData&, const ofd::StBox&,
                  std::optional<std::span<const std::uint8_t>>,
                  const std::optional<ofd::CtMatrix>&) override {}
  bool draw_glyph_run(const ofd::render::GlyphRun& run) override {
    for (const ofd::render::PlacedGlyph& g : run.glyphs) font_by_char.emplace(g.ch, g.font);
    return true;
  }
};

}  // namespace render_fixtures
