/*
 * Wraps one parsed font face and answers questions about it: which glyph a character or name has,
 * what a glyph's outline looks like, which characters its glyphs stand for. The two factory
 * functions at the end load the face and probe its tables, then hand out a shared const object.
 * Whatever is costly to derive is built on the first call that needs it, behind a once flag, and
 * later calls return a reference to the same stored result. Outlines are guarded differently, by a
 * mutex and the id of the thread that opened the outline face.
 */
#include "convert/pdf2ofd/resources/owned_face.h"

#include <algorithm>

#include "fonts/cff/cff_summary.h"
#include "fonts/sfnt/cmap.h"
#include "fonts/sfnt/post_names.h"
#include "fonts/sfnt/sfnt_tag.h"

namespace ofd::pdf2ofd {
namespace {

// Surrogates are refused as well as values past the Unicode range, so 0xD7FF passes while 0xD800
// and 0x110000 do not.
bool scalar_code_point(std::uint32_t c) { return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF); }

void append_segments(const fonts::GlyphOutline& outline, const CtMatrix& m,
                     std::vector<PathCmd>& path) {
  // With a = 0.01, d = -0.01, e = 10, f = 20 and b = c = 0, the font point (500, 700) lands at
  // (15, 13).
  auto px = [&](double x, double y) { return x * m.a + y * m.c + m.e; };
  auto py = [&](double x, double y) { return x * m.b + y * m.d + m.f; };
  using Kind = fonts::OutlineSegment::Kind;
  for (const fonts::OutlineSegment& s : outline.segments) {
    switch (s.kind) {
      case Kind::MoveTo: path.push_back(path_cmd::MoveTo{px(s.x, s.y), py(s.x, s.y)}); break;
      case Kind::LineTo: path.push_back(path_cmd::LineTo{px(s.x, s.y), py(s.x, s.y)}); break;
      case Kind::QuadTo:
        path.push_back(path_cmd::QuadTo{px(s.x1, s.y1), py(s.x1, s.y1), px(s.x, s.y), py(s.x, s.y)});
        break;
      case Kind::CubicTo:
        path.push_back(path_cmd::CubicTo{px(s.x1, s.y1), py(s.x1, s.y1), px(s.x2, s.y2),
                                         py(s.x2, s.y2), px(s.x, s.y), py(s.x, s.y)});
        break;
      case Kind::Close: path.push_back(path_cmd::Close{}); break;
    }
  }
}

}  // namespace

// The em size is read from face_, not from the parameter, which has been moved from by then; this
// relies on face_ being declared first. A face that reports 0 units gets 1, so dividing by the
// value stays defined.
OwnedFace::OwnedFace(fonts::Face face, bool has_cmap, bool has_cff, Program program)
    : face_(std::move(face)),
      program_(std::move(program)),
      units_per_em_(std::max<double>(1.0, face_.units_per_em())),
      has_cmap_(has_cmap),
      has_cff_(has_cff) {}

std::optional<std::uint16_t> OwnedFace::glyph_for_char(char32_t c) const {
  return face_.glyph_for_char(static_cast<std::uint32_t>(c));
}

bool OwnedFace::append_glyph_outline(std::uint16_t glyph, const CtMatrix& m,
                                     std::vector<PathCmd>& path) const {
  std::optional<fonts::GlyphOutline> outline;
  bool kept_here = false;
  {
    std::lock_guard lock(outline_mutex_);
    const std::thread::id me = std::this_thread::get_id();
    // The flag is separate from outline_ because opening can fail: an empty outline_ with the flag
    // set means the attempt was made and is not repeated.
    if (!outline_opened_) {
      outline_ = fonts::OutlineFace::open(face_);
      outline_thread_ = me;
      outline_opened_ = true;
    }
    if (outline_thread_ == me) {
      kept_here = true;
      if (outline_) outline = outline_->glyph_outline(glyph);
    }
  }
  // Runs after the lock is released, so other threads do not hold each other up while they open
  // and read faces of their own.
  if (!kept_here) {
    if (auto own = fonts::OutlineFace::open(face_)) outline = own->glyph_outline(glyph);
  }
  if (!outline || outline->segments.empty()) return false;
  append_segments(*outline, m, path);
  return true;
}

// The returned map is not modified once the once flag has passed, so the reference stays good for
// as long as the face lives.
const std::map<std::uint16_t, char32_t>& OwnedFace::glyph_char_map() const {
  std::call_once(glyph_chars_once_, [this] {
    const auto& subtables = face_.cmap_subtables();
    for (const bool unicode_pass : {false, true}) {
      for (const fonts::CmapSubtable& sub : subtables) {
        if (sub.is_unicode() != unicode_pass) continue;
        fonts::walk_code_points(sub, [&](std::uint32_t code) {
          if (!scalar_code_point(code)) return;
          const std::optional<std::uint16_t> glyph = fonts::lookup_cmap(sub, code);
          if (!glyph) return;
          if (unicode_pass) {
            // If Unicode subtables give glyph 5 first U+0020 and then U+00A0, the glyph ends as
            // U+00A0; the branch below would have kept U+0020.
            glyph_chars_[*glyph] = static_cast<char32_t>(code);
          } else {
            glyph_chars_.try_emplace(*glyph, static_cast<char32_t>(code));
          }
        });
      }
    }
  });
  return glyph_chars_;
}

// Each early return leaves the flag at its initial false.
bool OwnedFace::cff_glyphs_unnamed() const {
  std::call_once(cff_unnamed_once_, [this] {
    const auto table = face_.lookup_table(fonts::make_tag("CFF "));
    if (!table) return;
    const std::optional<fonts::CffSummary> summary = fonts::read_cff_summary(*table);
    if (!summary) return;
    // Name-keyed: no CIDs at all. CID-keyed: unnamed only when the charset
    // gives no glyph of the face a CID.
    if (!summary->cid_to_glyph) {
      cff_unnamed_ = true;
      return;
    }
    const std::uint16_t count = face_.glyph_count();
    // With 3 glyphs, a charset whose only entry points at glyph 3 still counts as unnamed, as does
    // an empty one; an entry for glyph 2 makes the result false.
    cff_unnamed_ = std::none_of(summary->cid_to_glyph->begin(), summary->cid_to_glyph->end(),
                                [count](const auto& entry) { return entry.second < count; });
  });
  return cff_unnamed_;
}

const OwnedFace::GlyphNames& OwnedFace::glyph_names() const {
  std::call_once(names_once_, [this] {
    if (const auto post = face_.lookup_table(fonts::make_tag("post")))
      names_.post = fonts::read_post_glyph_names(*post, face_.glyph_count());
    if (const auto cff = face_.lookup_table(fonts::make_tag("CFF "))) {
      if (std::optional<fonts::CffSummary> summary = fonts::read_cff_summary(*cff)) {
        names_.cid_to_glyph = std::move(summary->cid_to_glyph);
        // A CID-keyed table leaves the name list empty, so lookups by CFF name find nothing in it.
        if (!names_.cid_to_glyph) names_.cff = std::move(summary->glyph_names);
      }
    }
    const auto index = [](const std::vector<std::optional<std::string>>& names,
                          std::map<std::string, std::uint16_t, std::less<>>& by_name) {
      // The counter is wider than a glyph id, so the bound check can end the loop instead of the
      // index wrapping to 0.
      for (std::size_t g = 0; g < names.size() && g <= UINT16_MAX; ++g) {
        // Walking upwards with try_emplace keeps the lowest glyph: a name held by glyphs 3 and 7
        // yields 3.
        if (names[g] && !names[g]->empty()) by_name.try_emplace(*names[g], static_cast<std::uint16_t>(g));
      }
    };
    index(names_.post, names_.by_post_name);
    index(names_.cff, names_.by_cff_name);
  });
  return names_;
}

const std::vector<std::optional<std::string>>& OwnedFace::post_glyph_names() const {
  return glyph_names().post;
}

const std::vector<std::optional<std::string>>& OwnedFace::cff_glyph_names() const {
  return glyph_names().cff;
}

const std::optional<std::map<std::uint16_t, std::uint16_t>>& OwnedFace::cff_cid_to_glyph() const {
  return glyph_names().cid_to_glyph;
}

std::optional<std::uint16_t> OwnedFace::glyph_for_post_name(std::string_view name) const {
  const auto& by_name = glyph_names().by_post_name;
  const auto it = by_name.find(name);
  return it == by_name.end() ? std::nullopt : std::optional<std::uint16_t>(it->second);
}

std::optional<std::uint16_t> OwnedFace::glyph_for_cff_name(std::string_view name) const {
  const auto& by_name = glyph_names().by_cff_name;
  const auto it = by_name.find(name);
  return it == by_name.end() ? std::nullopt : std::optional<std::uint16_t>(it->second);
}

// Glyph 0 from the post table is an answer too, and stops the search before the CFF names.
std::optional<std::uint16_t> OwnedFace::glyph_for_name(std::string_view name) const {
  if (const auto glyph = glyph_for_post_name(name)) return glyph;
  return glyph_for_cff_name(name);
}

namespace {

SharedFace owned_face_over(fonts::FontBytes bytes, OwnedFace::Program program) {
  if (!bytes) return nullptr;
  auto face = fonts::Face::load(std::move(bytes), 0);
  if (!face) return nullptr;
  // Both flags are taken before the face is moved into the new object. They say only that the
  // table was found, not that it can be read.
  const bool has_cmap = face->lookup_table(fonts::make_tag("cmap")).has_value();
  const bool has_cff = face->lookup_table(fonts::make_tag("CFF ")).has_value();
  return std::make_shared<const OwnedFace>(std::move(*face), has_cmap, has_cff, std::move(program));
}

}  // namespace

SharedFace owned_face_from_bytes(std::span<const std::uint8_t> bytes) {
  auto program = std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
  return owned_face_over(base::share_bytes(program), program);
}

// No vector is passed on, so program() is null for such a face while bytes() still reaches its
// data.
SharedFace owned_face_from_shared(fonts::FontBytes bytes) { return owned_face_over(std::move(bytes), nullptr); }

}  // namespace ofd::pdf2ofd
