// The resource registry: ids from one counter, registration once per key
// (and once per program bytes) with the package paths and resources it makes, the characters drawn per
// font, and the base name fonts are listed under.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "convert/pdf2ofd/resources/resource_registry.h"
#include "fonts/sfnt/sfnt_directory.h"
#include "fonts/sfnt/sfnt_face.h"
#include "fonts/tests/font_fixtures.h"
#include "fonts/tests/glyf_fixtures.h"

namespace ofd::pdf2ofd::resource_registry_test {
namespace {

SharedBytes shared(std::string_view text) {
  return std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
}

TEST(ResourceRegistry, IdsCountUpFromOneThousandAndOne) {
  ResourceRegistry r;
  EXPECT_EQ(next_id(r), 1001u);
  EXPECT_EQ(next_id(r), 1002u);
  EXPECT_EQ(r.max_unit_id, 1002u);
}

TEST(ResourceRegistry, FontProgramRegisteredOncePerKey) {
  ResourceRegistry r;
  const std::uint64_t id = register_embedded_font(r, 7, shared("OTTOxxxx"), "otf", "ABCDEF+SimSun");
  EXPECT_EQ(id, 1001u);
  EXPECT_EQ(register_font_file(r, 7, {'O', 'T', 'T', 'O', 'x', 'x', 'x', 'x'}, "otf", "Other"), id);
  ASSERT_EQ(r.package_files.size(), 1u);
  EXPECT_EQ(r.package_files[0].first, "Doc_0/Res/Font_1001.otf");
  ASSERT_EQ(r.public_res.fonts.size(), 1u);
  const FontResource& font = r.public_res.fonts[0];
  EXPECT_EQ(font.id, 1001u);
  EXPECT_EQ(font.font_name, "SimSun");
  EXPECT_EQ(font.family_name, "SimSun");
  EXPECT_EQ(font.font_file, "Res/Font_1001.otf");
  ASSERT_EQ(r.embedded_fonts.size(), 1u);
  EXPECT_EQ(r.embedded_fonts[0].ext, "otf");
  EXPECT_EQ(register_embedded_font(r, 8, shared("\0\1\0\0"), "ttf", "B"), 1002u);
  // The very same bytes under a third key: the same resource and file, no
  // new record; bytes that differ in one place are a program of their own.
  EXPECT_EQ(register_embedded_font(r, 9, shared("OTTOxxxx"), "otf", "CDEFGH+SimSun"), id);
  EXPECT_EQ(register_embedded_font(r, 10, shared("OTTOxxxy"), "otf", "SimSun"), 1003u);
  EXPECT_EQ(r.package_files.size(), 3u);
  EXPECT_EQ(r.public_res.fonts.size(), 3u);
  EXPECT_EQ(r.embedded_fonts.size(), 3u);
}

// A font file names no face: an embedded collection is stored as the face
// the conversion reads (the first), as a file of its own, and one whose
// face cannot be taken out is not stored.
// The key of a file made here is a hash of what it holds (a form field's
// subset, 24 bits of its characters' hash): two subsets that share it are
// two programs, each drawn with its own glyphs, and each found again by it.
TEST(ResourceRegistry, AHashKeyServesOnlyTheSameBytes) {
  struct Step {
    const char* what;
    std::string bytes;
    std::uint64_t id;
  };
  const Step steps[] = {
      {"the first subset", "subset of 0127", 1001},
      {"another subset under the same key", "subset of 3789", 1002},
      {"the first again", "subset of 0127", 1001},
      {"the second again", "subset of 3789", 1002},
  };
  ResourceRegistry r;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    EXPECT_EQ(register_font_file(r, 0x7E123456, std::vector<std::uint8_t>(s.bytes.begin(), s.bytes.end()), "ttf",
                                 "Fallback"),
              s.id);
  }
  EXPECT_EQ(r.package_files.size(), 2u);
  EXPECT_EQ(r.public_res.fonts.size(), 2u);
}

TEST(ResourceRegistry, ACollectionIsStoredAsItsFirstFace) {
  const auto first = fixtures::tiny_truetype(2);
  const auto ttc = fixtures::collection_of({first, fixtures::tiny_truetype(3)});
  ResourceRegistry r;
  const std::uint64_t id = register_embedded_font(r, 1, std::make_shared<const std::vector<std::uint8_t>>(ttc), "ttf", "F");
  ASSERT_EQ(r.package_files.size(), 1u);
  EXPECT_EQ(r.package_files[0].first, fmt::format("Doc_0/Res/Font_{}.ttf", id));
  const auto& stored = *r.package_files[0].second;
  EXPECT_FALSE(fonts::is_collection(stored));
  auto face = fonts::load_face(stored, 0);
  ASSERT_TRUE(face.has_value());
  EXPECT_EQ(face->glyph_count(), 3u);
  EXPECT_EQ(r.public_res.fonts.at(0).font_file, fmt::format("Res/Font_{}.ttf", id));

  const std::vector<std::uint8_t> cut(ttc.begin(), ttc.begin() + 24);
  register_embedded_font(r, 2, std::make_shared<const std::vector<std::uint8_t>>(cut), "ttf", "G");
  EXPECT_EQ(r.package_files.size(), 1u);
  EXPECT_FALSE(r.public_res.fonts.at(1).font_file.has_value());
}

TEST(ResourceRegistry, ProgramExtensionFollowsItsSignature) {
  const std::vector<std::uint8_t> otto{'O', 'T', 'T', 'O', 0};
  const std::vector<std::uint8_t> ttf{0, 1, 0, 0};
  const std::vector<std::uint8_t> short_program{'O', 'T'};
  EXPECT_EQ(font_program_extension(otto), "otf");
  EXPECT_EQ(font_program_extension(ttf), "ttf");
  EXPECT_EQ(font_program_extension(short_program), "ttf");
}

TEST(ResourceRegistry, ImageRegisteredOncePerKey) {
  ResourceRegistry r;
  EXPECT_EQ(register_image_resource(r, 42, {1, 2}, "png"), 1001u);
  EXPECT_EQ(register_image_resource(r, 42, {3}, "jpg"), 1001u);
  ASSERT_EQ(r.package_files.size(), 1u);
  EXPECT_EQ(r.package_files[0].first, "Doc_0/Res/Image_1001.png");
  EXPECT_EQ(*r.package_files[0].second, (std::vector<std::uint8_t>{1, 2}));
  ASSERT_EQ(r.document_res.multimedias.size(), 1u);
  const MultiMedia& m = r.document_res.multimedias[0];
  EXPECT_EQ(m.media_type, MediaKind::Image);
  EXPECT_EQ(m.format, "png");
  EXPECT_EQ(m.media_file, "Res/Image_1001.png");
}

TEST(ResourceRegistry, PackageFilesKeepExactlyTheBytesGiven) {
  // A producer's buffer with room beside its bytes (an encoder's
  // reservation, a vector grown by doubling): the file keeps the bytes
  // alone, not the room, however long it waits for the package.
  const auto with_room = [](std::size_t size, std::size_t room) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(size + room);
    for (std::size_t i = 0; i < size; ++i) bytes.push_back(static_cast<std::uint8_t>(i * 7));
    return bytes;
  };
  struct Case {
    const char* what;
    std::size_t size, room;
  } cases[] = {
      {"a small raster in a 64 KiB reservation", 149, 65536 - 149},
      {"a buffer a doubling left half empty", 40000, 25536},
      {"no room to spare", 300, 0},
      {"no bytes in a reservation", 0, 4096},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResourceRegistry r;
    const std::vector<std::uint8_t> bytes = with_room(c.size, 0);
    register_image_resource(r, 5, with_room(c.size, c.room), "png");
    register_font_file(r, 6, with_room(c.size, c.room), "ttf", "Fallback");
    ASSERT_EQ(r.package_files.size(), 2u);
    for (const auto& [path, kept] : r.package_files) {
      SCOPED_TRACE(path);
      EXPECT_EQ(*kept, bytes);
      EXPECT_EQ(kept->capacity(), kept->size());
    }
  }
}

TEST(ResourceRegistry, RasterKeysCountDownAndNeverRepeat) {
  ResourceRegistry r;
  EXPECT_EQ(take_image_key(r), UINT64_MAX);
  EXPECT_EQ(take_image_key(r), UINT64_MAX - 1);
  EXPECT_EQ(r.next_image_key, UINT64_MAX - 2);
}

TEST(ResourceRegistry, UsedGlyphsKeepTheFirstGlyphOfACharacter) {
  ResourceRegistry r;
  const std::uint64_t id = register_embedded_font(r, 1, shared("x"), "ttf", "F");
  const std::pair<char32_t, std::uint16_t> pairs[] = {{U'A', 5}, {U'A', 9}, {U'B', 0}};
  note_used_glyphs(r, id, pairs);
  note_used_glyphs(r, 9999, pairs);  // no such font: nothing
  EXPECT_EQ(r.embedded_fonts[0].used, (std::map<char32_t, std::uint16_t>{{U'A', 5}}));
}

TEST(ResourceRegistry, FontTextGoesToItsSubstituteRecord) {
  ResourceRegistry r;
  r.substitute_fonts.push_back({"A", "", 5, nullptr});
  note_font_text(r, 5, "中");
  note_font_text(r, 5, "文中");
  note_font_text(r, 6, "x");
  EXPECT_EQ(r.substitute_fonts[0].text, "中文中");
}

TEST(ResourceRegistry, FontBaseNames) {
  const struct {
    const char* name;
    const char* base;
  } rows[] = {
      {"ABCDEF+SimSun", "SimSun"},
      {" /ABC+Arial", "Arial"},
      {"ABCDEFGH+Arial", "ABCDEFGH+Arial"},  // eight letters are no subset tag
      {"AbCDEF+Arial", "AbCDEF+Arial"},
      {"ABCDEF+", "ABCDEF+"},
      {"+Arial", "+Arial"},
      {"//Times", "Times"},
      {"/ Arial", " Arial"},  // no second trim after the slash
      {"\u3000Song\u3000", "Song"},
  };
  for (const auto& row : rows) EXPECT_EQ(pdf_font_base_name(row.name), row.base) << row.name;
}

}  // namespace
}  // namespace ofd::pdf2ofd::resource_registry_test
