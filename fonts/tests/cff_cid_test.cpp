// build_cid_font: output layout, read-back, FreeType acceptance, refusals.
#include "fonts/cff/cff_cid.h"

#include <gtest/gtest.h>

#include <ostream>

#include "fonts/cff/cff_charstring.h"
#include "fonts/cff/cff_index.h"
#include "fonts/cff/cff_program.h"
#include "fonts/cff/cff_summary.h"
#include "fonts/cff/cff_wrap.h"
#include "fonts/outline.h"
#include "fonts/tests/cff_fixtures.h"

namespace ofd::fonts::cff_cid_test {
namespace {

using cff_fixtures::CffSpec;
using fixtures::be16;
using fixtures::Buf;

// The positions of the output's parts, found by walking it as a reader would.
struct Parts {
  // Each INDEX is kept in decoded form, so a test can reach its elements through ranges,
  // data_start or element().
  CffIndex names, top, strings, gsubrs, charstrings, fdarray;
  // These are absolute offsets from the start of the program, the same form the Top DICT and Font
  // DICT offsets take. private_pos comes last because the Private block runs to the end of the
  // output.
  std::size_t top_pos, gsubrs_pos, charset_pos, charstrings_pos, fdselect_pos, fdarray_pos,
      private_pos;
};

// glyphs is the output's glyph count, one more than the source's. It has to be passed in because
// the charset and FDSelect carry no length of their own. The program must hold its parts in
// exactly this order, and every INDEX must be readable, since each result is dereferenced
// unchecked.
Parts parts_of(const Buf& out, std::size_t glyphs) {
  Parts p{};
  // The walk starts past the four header bytes.
  std::size_t at = 4;
  p.names = *read_cff_index(out, at);
  at += p.names.total_size;
  p.top_pos = at;
  p.top = *read_cff_index(out, at);
  at += p.top.total_size;
  p.strings = *read_cff_index(out, at);
  at += p.strings.total_size;
  p.gsubrs_pos = at;
  p.gsubrs = *read_cff_index(out, at);
  at += p.gsubrs.total_size;
  p.charset_pos = at;
  // A format 0 charset is one format byte and two bytes for each glyph except glyph 0, which is
  // implied: 4 glyphs take 1 + 2 * 3 = 7 bytes.
  at += 1 + 2 * (glyphs - 1);
  p.charstrings_pos = at;
  p.charstrings = *read_cff_index(out, at);
  at += p.charstrings.total_size;
  p.fdselect_pos = at;
  // A format 0 FDSelect is one format byte and one byte per glyph, glyph 0 included: 4 glyphs take
  // 5 bytes.
  at += 1 + glyphs;
  p.fdarray_pos = at;
  p.fdarray = *read_cff_index(out, at);
  at += p.fdarray.total_size;
  p.private_pos = at;
  return p;
}

// Takes the std::size_t positions held in Parts, so expected DICTs can be built without a cast at
// each use.
Buf int5(std::size_t v) {
  return cff_fixtures::int5(static_cast<std::int32_t>(v));
}

// Three source glyphs become four. The expected offsets come from walking the output with
// parts_of, so each DICT entry is checked against where its part really lies.
TEST(BuildCidFont, NameKeyedThreeGlyphs) {
  CffSpec spec = cff_fixtures::simple_spec(3);
  // Both subroutines are one operand and a return, but the operand is 0 here and 1 in the local
  // one, so exchanging the two sets would show.
  spec.global_subrs = {fixtures::bytes({139, 11})};
  spec.priv.subrs = {fixtures::bytes({140, 11})};
  const Buf src = cff_fixtures::cff_program(spec);
  auto out = build_cid_font(src);
  ASSERT_TRUE(out.has_value());
  const Buf& o = *out;
  // The source header from cff_program ends in 4, so the 2 here shows that the header is written
  // anew and not copied.
  EXPECT_EQ(Buf(o.begin(), o.begin() + 4), fixtures::bytes({1, 0, 4, 2}));
  const Parts p = parts_of(o, 4);
  // Count 1, offSize 1, then offsets 1 and 8 around the seven letters.
  EXPECT_EQ(Buf(o.begin() + 4, o.begin() + 4 + p.names.total_size),
            fixtures::bytes({0, 1, 1, 1, 8, 'C', 'i', 'd', 'F', 'o', 'n', 't'}));

  // The Top DICT, byte for byte.
  Buf top = fixtures::bytes({0x1C, 0x01, 0x87, 0x1C, 0x01, 0x88, 0x8B, 0x0C, 0x1E});
  // The nine bytes above are the ROS entry: string numbers 391 and 392, supplement 0, operator 12
  // 30.
  fixtures::append(top, int5(p.charset_pos));
  top.push_back(0x0F);
  fixtures::append(top, int5(p.charstrings_pos));
  top.push_back(0x11);
  fixtures::append(top, int5(p.fdarray_pos));
  fixtures::append(top, fixtures::bytes({0x0C, 0x24}));
  fixtures::append(top, int5(p.fdselect_pos));
  fixtures::append(top, fixtures::bytes({0x0C, 0x25}));
  // ROS takes 9 bytes, charset and CharStrings 5 + 1 each, FDArray and FDSelect 5 + 2 each: 9 + 12
  // + 14 = 35.
  ASSERT_EQ(top.size(), 35u);
  // The data follows two count bytes, offSize 1 and two one-byte offsets, 1 and 36.
  EXPECT_EQ(p.top.data_start, p.top_pos + 5);
  EXPECT_EQ(Buf(o.begin() + static_cast<std::ptrdiff_t>(p.top.data_start),
                o.begin() + static_cast<std::ptrdiff_t>(p.top.data_start) + 35),
            top);
  // Custom strings are numbered from 391, after the standard ones, so these two are the 391 and
  // 392 that ROS names.
  ASSERT_EQ(p.strings.count(), 2u);

  EXPECT_EQ(Buf(o.begin() + static_cast<std::ptrdiff_t>(p.gsubrs_pos),
                o.begin() + static_cast<std::ptrdiff_t>(p.gsubrs_pos + p.gsubrs.total_size)),
            cff_fixtures::index_of(spec.global_subrs))
      << "Global Subr INDEX copied whole";
  // After the format byte, glyphs 1, 2 and 3 get CIDs 0, 1 and 2: a CID equals the source glyph
  // number, one below the output glyph.
  EXPECT_EQ(Buf(o.begin() + static_cast<std::ptrdiff_t>(p.charset_pos),
                o.begin() + static_cast<std::ptrdiff_t>(p.charset_pos) + 7),
            fixtures::bytes({0, 0, 0, 0, 1, 0, 2}));
  ASSERT_EQ(p.charstrings.count(), 4u);
  // An element of zero length has equal start and end. It occupies glyph 0 and pushes source glyph
  // g to g + 1.
  EXPECT_EQ(p.charstrings.ranges[0].first, p.charstrings.ranges[0].second) << "glyph 0 empty";
  for (std::size_t g = 0; g < 3; ++g) {
    const auto r = *p.charstrings.element(g + 1, o.size());
    EXPECT_EQ(Buf(o.begin() + static_cast<std::ptrdiff_t>(r.first),
                  o.begin() + static_cast<std::ptrdiff_t>(r.second)),
              spec.charstrings[g]);
  }
  // Format 0, then Font DICT 0 for each of the four glyphs.
  EXPECT_EQ(Buf(o.begin() + static_cast<std::ptrdiff_t>(p.fdselect_pos),
                o.begin() + static_cast<std::ptrdiff_t>(p.fdselect_pos) + 5),
            Buf(5, 0));
  // Font DICT: Private size and offset, then the Private block copied with
  // its local Subrs.
  std::size_t priv_size = 0;
  // priv_size receives the size of the DICT alone, as the Private operator wants it. Here that is
  // 4 bytes of widths and 6 for the Subrs entry, 10 in all, while the returned block also holds
  // the Subrs INDEX behind it.
  const Buf priv_block = cff_fixtures::private_block(spec.priv, priv_size);
  Buf fd = int5(priv_size);
  fixtures::append(fd, int5(p.private_pos));
  fd.push_back(18);
  ASSERT_EQ(p.fdarray.count(), 1u);
  EXPECT_EQ(Buf(o.begin() + static_cast<std::ptrdiff_t>(p.fdarray.data_start),
                o.begin() + static_cast<std::ptrdiff_t>(p.fdarray.data_start) + 11),
            fd);
  // Comparing up to o.end() also proves that nothing follows the Private block. The Subrs offset
  // is relative to the Private DICT, so the block can move without being edited.
  EXPECT_EQ(Buf(o.begin() + static_cast<std::ptrdiff_t>(p.private_pos), o.end()), priv_block);

  auto s = read_cff_summary(o);
  ASSERT_TRUE(s.has_value());
  EXPECT_EQ(s->glyph_count, 4);
  ASSERT_TRUE(s->cid_to_glyph.has_value());
  EXPECT_EQ(*s->cid_to_glyph, (std::map<std::uint16_t, std::uint16_t>{{0, 1}, {1, 2}, {2, 3}}));
}

// Outline of one glyph of a bare CFF program, through the OpenType wrapping.
std::optional<std::vector<OutlineSegment>> outline_of(const Buf& program, std::uint16_t glyph) {
  // A failure at any step gives nullopt. Callers must check has_value() first, because two empty
  // results would compare equal.
  auto w = wrap_cff_font(program);
  if (!w) return std::nullopt;
  auto face = load_face(w->data, 0);
  if (!face) return std::nullopt;
  auto outlines = OutlineFace::open(*face);
  if (!outlines) return std::nullopt;
  auto o = outlines->glyph_outline(glyph);
  if (!o) return std::nullopt;
  return o->segments;
}

TEST(BuildCidFont, FreeTypeReadsOutputGlyphGPlusOneAsSourceGlyphG) {
  CffSpec spec = cff_fixtures::simple_spec(4);
  // One glyph drawn through a local subroutine and one through a global one.
  Buf via_local, via_global;
  // The operand is the subroutine number less the bias: -107 + 107 selects subroutine 0.
  cff_fixtures::cs_int(via_local, 0 - 107);  // bias 107 for fewer than 1240 subrs
  via_local.push_back(10);                   // callsubr
  via_local.push_back(14);
  cff_fixtures::cs_int(via_global, 0 - 107);
  via_global.push_back(29);  // callgsubr
  via_global.push_back(14);
  Buf body = cff_fixtures::square_charstring(10, 20, 300);
  // The caller's own endchar ends the glyph, so the shared body has to hand control back.
  body.back() = 11;  // return instead of endchar
  spec.priv.subrs = {body};
  spec.global_subrs = {body};
  spec.charstrings.push_back(via_local);
  spec.charstrings.push_back(via_global);
  const Buf src = cff_fixtures::cff_program(spec);
  auto out = build_cid_font(src);
  ASSERT_TRUE(out.has_value());
  // Source glyph 0 is a bare endchar that draws nothing. Glyphs 1 to 3 are plain squares, 4 goes
  // through the local subroutine and 5 through the global one.
  for (std::uint16_t g = 1; g < 6; ++g) {
    auto a = outline_of(src, g);
    auto b = outline_of(*out, static_cast<std::uint16_t>(g + 1));
    ASSERT_TRUE(a.has_value()) << g;
    ASSERT_TRUE(b.has_value()) << g;
    EXPECT_EQ(*a, *b) << g;
  }
  auto empty = wrap_cff_font(*out);
  ASSERT_TRUE(empty.has_value());
  ASSERT_TRUE(empty->cid_to_glyph.has_value());
  // CID 4 is source glyph 4, which sits at output glyph 5.
  EXPECT_EQ(empty->cid_to_glyph->at(4), 5);
}

TEST(BuildCidFont, SourceMatrixIsNotCarried) {
  CffSpec spec = cff_fixtures::simple_spec(2);
  // The nibbles 0 A 0 0 0 5 F spell 0.0005, so the matrix is 0.0005 0 0 0.0005 0 0 and the em is 1
  // / 0.0005 = 2000 units.
  spec.top_extra = fixtures::bytes(
      {30, 0x0A, 0x00, 0x05, 0xFF, 139, 139, 30, 0x0A, 0x00, 0x05, 0xFF, 139, 139, 12, 7});
  const Buf src = cff_fixtures::cff_program(spec);
  ASSERT_EQ(read_cff_summary(src)->units_per_em, 2000);
  auto out = build_cid_font(src);
  ASSERT_TRUE(out.has_value());
  // 1000 is what the default matrix of 0.001 gives.
  EXPECT_EQ(read_cff_summary(*out)->units_per_em, 1000);
}

TEST(BuildCidFont, CidKeyedSourceKeepsOnlyTheFirstFontDict) {
  CffSpec spec = cff_fixtures::simple_spec(3);
  // Glyph 1 has CID 2 and glyph 2 has CID 1. The order is free as long as the CIDs are distinct,
  // nonzero and below the glyph count of 3.
  spec.charset = cff_fixtures::charset0({2, 1});
  cff_fixtures::FontDictSpec first, second;
  // The two Private DICTs differ in nominalWidthX, 150 - 139 = 11 here and 21 in the second, so
  // taking the wrong one would show.
  first.priv.dict = fixtures::bytes({0x8B, 20, 150, 21});
  first.priv.subrs = {fixtures::bytes({11})};
  second.priv.dict = fixtures::bytes({0x8B, 20, 160, 21});
  spec.font_dicts = {first, second};
  // Glyphs 1 and 2 select the second Font DICT in the source, yet the output's FDSelect is
  // expected to be all zero.
  spec.fd_select = {0, 1, 1};
  auto out = build_cid_font(cff_fixtures::cff_program(spec));
  ASSERT_TRUE(out.has_value());
  const Parts p = parts_of(*out, 4);
  std::size_t size = 0;
  EXPECT_EQ(Buf(out->begin() + static_cast<std::ptrdiff_t>(p.private_pos), out->end()),
            cff_fixtures::private_block(first.priv, size));
  EXPECT_EQ(Buf(out->begin() + static_cast<std::ptrdiff_t>(p.fdselect_pos),
                out->begin() + static_cast<std::ptrdiff_t>(p.fdselect_pos) + 5),
            Buf(5, 0));
}

TEST(BuildCidFont, AcceptedForms) {
  struct Case {
    const char* what;
    void (*edit)(CffSpec&);
  } cases[] = {
      {"endchar with a width operand",
       [](CffSpec& s) {
         // A single operand, 200 - 139 = 61, is a width. Four operands would make the endchar a
         // seac, which is refused below.
         s.charstrings.push_back(fixtures::bytes({200, 14}));
       }},
      {"CID-keyed with a format 1 charset",
       [](CffSpec& s) {
         // A non-empty font_dicts is what makes cff_program write a CID-keyed program.
         s.font_dicts.push_back({});
         // One range: first CID 1 with 1 more after it, giving CIDs 1 and 2 to glyphs 1 and 2.
         s.charset = fixtures::bytes({1, 0, 1, 1});
       }},
  };
  for (const auto& c : cases) {
    // A fresh spec for each case keeps one edit from reaching the next.
    CffSpec spec = cff_fixtures::simple_spec(3);
    c.edit(spec);
    EXPECT_TRUE(build_cid_font(cff_fixtures::cff_program(spec)).has_value()) << c.what;
  }
}

struct Refusal {
  const char* what;
  Buf program;
};

// Test names and failure messages show the case, not its bytes.
void PrintTo(const Refusal& c, std::ostream* os) {
  *os << c.what;
}

// Starts from the same three-glyph spec that AcceptedForms builds on, so a refusal comes from the
// edit.
Buf refused(void (*edit)(CffSpec&)) {
  CffSpec spec = cff_fixtures::simple_spec(3);
  edit(spec);
  return cff_fixtures::cff_program(spec);
}

// Each glyph is a lone endchar, one byte. n can be at most 65535, the largest count an INDEX can
// state.
Buf many_glyphs(std::size_t n) {
  CffSpec spec;
  spec.charstrings.assign(n, Buf{14});
  return cff_fixtures::cff_program(spec);
}

class BuildCidFontRefusal : public testing::TestWithParam<Refusal> {};

TEST_P(BuildCidFontRefusal, GivesNoResult) {
  EXPECT_FALSE(build_cid_font(GetParam().program).has_value()) << GetParam().what;
}

const Refusal kRefusals[] = {
    {"too short", fixtures::bytes({1, 0, 4})},
    {"hintmask in a charstring", refused([](CffSpec& s) {
       // One stem is declared (0 11 hstem), so hintmask 19 is followed by one mask byte, 0x80.
       s.charstrings.push_back(fixtures::bytes({139, 150, 1, 19, 0x80, 14}));
     })},
    {"seac endchar", refused([](CffSpec& s) {
       // Four operands, 0 1 2 3, turn endchar into an accent composition that names its two parts
       // by standard character code.
       s.charstrings.push_back(fixtures::bytes({139, 140, 141, 142, 14}));
     })},
    {"hintmask in a global subroutine", refused([](CffSpec& s) {
       // No charstring calls this subroutine; its presence alone is enough for the refusal. The
       // same holds for the local one below.
       s.global_subrs = {fixtures::bytes({139, 139, 1, 19, 0x80, 11})};
     })},
    {"cntrmask in a local subroutine", refused([](CffSpec& s) {
       s.priv.subrs = {fixtures::bytes({20, 0x80, 11})};
     })},
    {"Private size 0", refused([](CffSpec& s) { s.private_size_override = 0; })},
    {"Private past the end", refused([](CffSpec& s) { s.private_size_override = 100000; })},
    {"no Private", refused([](CffSpec& s) { s.private_entry = false; })},
    {"CID-keyed: two glyphs share a CID", refused([](CffSpec& s) {
       s.font_dicts.push_back({});
       s.charset = cff_fixtures::charset0({1, 1});
     })},
    {"CID-keyed: CID not below the glyph count", refused([](CffSpec& s) {
       s.font_dicts.push_back({});
       // With three glyphs the CIDs may be 1 and 2; 3 is the first one too high.
       s.charset = cff_fixtures::charset0({1, 3});
     })},
    {"CID-keyed: glyph claims CID 0", refused([](CffSpec& s) {
       s.font_dicts.push_back({});
       // CID 0 belongs to glyph 0, which the charset does not list.
       s.charset = cff_fixtures::charset0({0, 1});
     })},
    {"CID-keyed: charset format 3", refused([](CffSpec& s) {
       s.font_dicts.push_back({});
       // The charset formats are 0, 1 and 2.
       s.charset = fixtures::bytes({3, 0, 1});
     })},
    {"CID-keyed: no charset", refused([](CffSpec& s) { s.font_dicts.push_back({}); })},
    {"CID-keyed: predefined charset offset", refused([](CffSpec& s) {
       s.font_dicts.push_back({});
       // An empty but present charset makes cff_program write the entry without adding charset
       // bytes. The override then sets its offset to 2, which names a predefined charset and not a
       // position.
       s.charset = Buf{};
       s.charset_offset_override = 2;
     })},
    {"CID-keyed: FDArray unreadable", refused([](CffSpec& s) {
       s.font_dicts.push_back({});
       s.charset = cff_fixtures::charset0({1, 2});
       // A later entry wins, so this second FDArray replaces the valid one with offset 0x7F000000,
       // far past the end.
       s.top_tail = fixtures::bytes({0x1D, 0x7F, 0, 0, 0, 12, 36});
     })},
    {"65535 glyphs leave no room for the empty glyph", many_glyphs(65535)},
    // A reserved byte stops DICT decoding: the entries before it would be
    // enough to rebuild, but the summary reader refuses such a program, so
    // the rebuilt one would not read back either.
    {"Top DICT stopping after its entries",
     refused([](CffSpec& s) { s.top_tail = fixtures::bytes({22, 139, 17}); })},
    {"Top DICT stopping at its last byte", [] {
       Buf src = cff_fixtures::cff_program(cff_fixtures::simple_spec(2));
       // element() gives absolute positions in src with an exclusive end, so top.second - 1 is the
       // DICT's last byte.
       const auto top = *read_cff_layout(src)->top_index.element(0, src.size());
       src[top.second - 1] = 22;  // the Private operator (18) made reserved
       return src;
     }()},
};

INSTANTIATE_TEST_SUITE_P(Cases, BuildCidFontRefusal, testing::ValuesIn(kRefusals));

TEST(BuildCidFont, Largest) {
  // The largest source that fits: the added empty glyph brings 65534 to 65535, while one more is
  // refused above.
  auto out = build_cid_font(many_glyphs(65534));
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(read_cff_summary(*out)->glyph_count, 65535);
}

TEST(PutCffInt32, FiveByteForm) {
  Buf b(7, 0xAA);
  // Overwrites five bytes in place from position 1: the prefix 29 and -2 in big-endian two's
  // complement. The 0xAA on either side must survive.
  put_cff_int32(b, 1, -2);
  EXPECT_EQ(b, fixtures::bytes({0xAA, 29, 0xFF, 0xFF, 0xFF, 0xFE, 0xAA}));
}

TEST(BuildCidFont, RealFontWithHintMasksIsRefused) {
  REQUIRE_SYSTEM_FONT(font, fixtures::kCantarell);
  auto face = load_face(font, 0);
  ASSERT_TRUE(face.has_value());
  auto cff = face->lookup_table(make_tag("CFF "));
  ASSERT_TRUE(cff.has_value());
  // Whether the rebuild is possible follows from the charstrings alone.
  auto layout = read_cff_layout(*cff);
  ASSERT_TRUE(layout.has_value());
  const auto top = decode_top_dict(cff_bytes(*cff, *layout->top_index.element(0, cff->size())));
  ASSERT_TRUE(top.charstrings.has_value());
  auto charstrings = read_cff_index(*cff, *top.charstrings);
  ASSERT_TRUE(charstrings.has_value());
  // All charstrings are scanned as one run of bytes, without the INDEX's count and offsets. end()
  // needs the INDEX's own position because the total size is counted from there.
  const auto data = cff->subspan(charstrings->data_start,
                                 charstrings->end(*top.charstrings) - charstrings->data_start);
  // Guards the premise: without such an operator in the font, the refusal expected below would
  // prove nothing.
  ASSERT_TRUE(uses_unsupported_ops(data)) << "the installed font changed: pick another check";
  EXPECT_FALSE(build_cid_font(*cff).has_value());
}

}  // namespace
}  // namespace ofd::fonts::cff_cid_test
