// The Type 1 to CFF conversion on small programs written in the test: the
// exact bytes of numbers and FontMatrix, the forms of program it reads,
// outlines held to FreeType's own reading of the Type 1 program, the hints
// of the Type 2 charstrings, and the refusals.
#include "convert/pdf2ofd/fonts/type1_to_cff.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "convert/pdf2ofd/fonts/type1_charstring.h"
#include "convert/pdf2ofd/resources/owned_face.h"
#include "convert/pdf2ofd/tests/type1_fixtures.h"
#include "fonts/cff/cff_dict.h"
#include "fonts/cff/cff_index.h"
#include "fonts/cff/cff_program.h"
#include "fonts/cff/cff_summary.h"
#include "fonts/cff/cff_wrap.h"

namespace ofd::pdf2ofd::type1_to_cff_test {
namespace {

using type1_fixtures::Bytes;
using type1_fixtures::charstring;
using type1_fixtures::Type1Font;

// A square of side 300 with its lower left corner at (100, 0). Only three sides are drawn;
// closepath supplies the fourth. The sidebearing is 0, so the path's numbers are also the glyph's
// coordinates.
const char* kSquare = "0 500 hsbw 100 0 rmoveto 300 0 rlineto 0 300 rlineto -300 0 rlineto closepath endchar";

// The smallest font the tests start from. The order matters: .notdef is glyph 0 and "a" is glyph
// 1, and the refusal cases reach into glyphs[1] to damage "a".
Type1Font square_font() {
  Type1Font f;
  f.glyphs = {{".notdef", charstring("0 250 hsbw endchar")}, {"a", charstring(kSquare)}};
  return f;
}

// The Top DICT of a CFF program.
Bytes top_dict(const Bytes& cff) {
  auto layout = fonts::read_cff_layout(cff);
  // An unreadable program gives empty bytes instead of stopping the test. matrix_bytes turns that
  // into its 0xEE marker, because an empty DICT is shorter than the part it cuts off.
  if (!layout) return {};
  auto range = layout->top_index.element(0, cff.size());
  if (!range) return {};
  const auto bytes = fonts::cff_bytes(cff, *range);
  return {bytes.begin(), bytes.end()};
}

// The Type 2 charstring of glyph `g`.
Bytes glyph_charstring(const Bytes& cff, std::uint16_t g) {
  // The position of the CharStrings INDEX is known only from the Top DICT, so that is decoded
  // first. A failure at any step gives empty bytes, which type2_text turns into an empty string
  // that no expected text equals.
  auto top = fonts::decode_top_dict(top_dict(cff));
  if (!top.charstrings) return {};
  auto index = fonts::read_cff_index(cff, *top.charstrings);
  if (!index) return {};
  auto range = index->element(g, cff.size());
  if (!range) return {};
  const auto bytes = fonts::cff_bytes(cff, *range);
  return {bytes.begin(), bytes.end()};
}

// Names in glyph order, so a comparison of the whole list also fixes the glyph indices. A glyph
// without a name is listed as ".notdef"; an unreadable CFF gives an empty list.
std::vector<std::string> glyph_names(const Bytes& cff) {
  std::vector<std::string> out;
  auto summary = fonts::read_cff_summary(cff);
  if (!summary) return out;
  for (const auto& name : summary->glyph_names) out.push_back(name.value_or(".notdef"));
  return out;
}

// A Type 2 charstring as text: operands, operator names, hint masks in hex.
std::string type2_text(const Bytes& cs) {
  // Only the one-byte operators the hint cases need. Another operator comes out as "op" and its
  // number, so it shows up as a difference in the compared text.
  static const std::map<int, std::string> names = {
      {1, "hstem"},     {3, "vstem"},    {4, "vmoveto"},   {5, "rlineto"}, {6, "hlineto"},
      {7, "vlineto"},   {8, "rrcurveto"}, {14, "endchar"}, {18, "hstemhm"}, {19, "hintmask"},
      {21, "rmoveto"},  {22, "hmoveto"}, {23, "vstemhm"},  {30, "vhcurveto"}, {31, "hvcurveto"}};
  std::string out;
  // The length of a hint mask is not stored in the charstring; it follows from the number of stems
  // declared before it. So stems are counted over the whole string, and operands since the last
  // operator.
  std::size_t stems = 0, operands = 0;
  for (std::size_t i = 0; i < cs.size();) {
    const int b = cs[i++];
    std::string token;
    if (b >= 32 && b <= 246) {
      token = std::to_string(b - 139);
      ++operands;
    } else if (b >= 247 && b <= 250 && i < cs.size()) {
      // F7 00 gives 0 * 256 + 0 + 108 = 108, and FA FF gives 3 * 256 + 255 + 108 = 1131, the two
      // ends of this form.
      token = std::to_string((b - 247) * 256 + cs[i++] + 108);
      ++operands;
    } else if (b >= 251 && b <= 254 && i < cs.size()) {
      // The mirror of the positive form: FE FF gives -(3 * 256) - 255 - 108 = -1131.
      token = std::to_string(-(b - 251) * 256 - cs[i++] - 108);
      ++operands;
    } else if (b == 255 && cs.size() - i >= 4) {
      // The four bytes are joined unsigned, so that a high first byte can be shifted without
      // overflow, and then read as signed. FF FF 80 00 becomes -32768, and divided by 65536 that
      // is -0.5.
      const auto v = static_cast<std::int32_t>(std::uint32_t{cs[i]} << 24 | std::uint32_t{cs[i + 1]} << 16 |
                                               std::uint32_t{cs[i + 2]} << 8 | cs[i + 3]);
      i += 4;
      token = fmt::format("{}", v / 65536.0);
      ++operands;
    } else {
      auto it = names.find(b);
      token = it == names.end() ? fmt::format("op{}", b) : it->second;
      // A stem is a pair of numbers, position and width. The integer division drops an odd glyph
      // width in front of the first pair: three operands still count as one stem.
      if (b == 1 || b == 3 || b == 18 || b == 23) stems += operands / 2;
      if (b == 19) {
        // One bit for each stem, rounded up to whole bytes: four stems take (4 + 7) / 8 = 1 byte.
        // The mask bytes must be consumed here, or the loop would go on to read them as numbers
        // and operators.
        for (std::size_t k = 0; k < (stems + 7) / 8 && i < cs.size(); ++k) token += fmt::format("[{:02X}]", cs[i++]);
      }
      // An operator uses up its operands. Without the reset the next stem operator would count the
      // numbers of earlier ones again and the mask length would come out wrong.
      operands = 0;
    }
    if (!out.empty()) out += ' ';
    out += token;
  }
  return out;
}

// ---- The exact bytes ------------------------------------------------------

struct BytesCase {
  const char* what;
  // A function, so that the bytes are made inside the loop over the table.
  std::function<Bytes()> make;
  Bytes expected;
};

Bytes number_bytes(double v) {
  Bytes out;
  write_number(out, v);
  return out;
}

// The FontMatrix part of the Top DICT (what comes before the five-byte
// charset offset) of a program with the given FontMatrix.
Bytes matrix_bytes(const char* matrix) {
  Type1Font f = square_font();
  f.font_matrix = matrix;
  auto cff = convert_type1_font(f.build());
  // A failed conversion must not look like a FontMatrix that was left out, which several cases
  // expect as empty bytes. The single byte 0xEE equals none of the expected values.
  if (!cff) return {0xEE};
  const Bytes top = top_dict(*cff);
  // Each number here takes five bytes and each operator one: 5 + 1 for charset, 5 + 1 for
  // CharStrings, and 5 + 5 + 1 for Private with its size and offset, 23 in all. The cut works
  // because these entries come last and the square font, with StandardEncoding, has no Encoding
  // entry among them.
  constexpr std::size_t kOffsets = 6 + 6 + 11;  // charset, CharStrings, Private
  return top.size() < kOffsets ? Bytes{0xEE} : Bytes(top.begin(), top.end() - kOffsets);
}

TEST(Type1ToCff, ExactBytesOfNumbersAndFontMatrix) {
  // In the fixed-point form the whole part fills the upper two bytes: 1132 is 0x046C, hence 04 6C
  // 00 00. In a real, 1E is followed by half-bytes, with A for the point and F for the end: 0A 00
  // 05 FF reads 0, point, 0, 0, 0, 5, end, and one more F fills the byte. The last two bytes, 0C
  // 07, are the FontMatrix operator.
  const BytesCase cases[] = {
      {"0", [] { return number_bytes(0); }, {0x8B}},
      {"107, the largest one-byte number", [] { return number_bytes(107); }, {0xF6}},
      {"-107", [] { return number_bytes(-107); }, {0x20}},
      {"108, the first two-byte number", [] { return number_bytes(108); }, {0xF7, 0x00}},
      {"1131, the largest two-byte number", [] { return number_bytes(1131); }, {0xFA, 0xFF}},
      {"-1131", [] { return number_bytes(-1131); }, {0xFE, 0xFF}},
      {"1132 needs the fixed-point form", [] { return number_bytes(1132); }, {0xFF, 0x04, 0x6C, 0x00, 0x00}},
      {"0.5 is 16.16 fixed point", [] { return number_bytes(0.5); }, {0xFF, 0x00, 0x00, 0x80, 0x00}},
      {"-0.5", [] { return number_bytes(-0.5); }, {0xFF, 0xFF, 0xFF, 0x80, 0x00}},
      {"a huge value saturates", [] { return number_bytes(1e12); }, {0xFF, 0x7F, 0xFF, 0xFF, 0xFF}},
      {"FontMatrix of 1000 units per em is not written", [] { return matrix_bytes("[0.001 0 0 0.001 0 0]"); }, {}},
      {"FontMatrix 0.0005 as six reals",
       [] { return matrix_bytes("[0.0005 0 0 0.0005 0 0]"); },
       {0x1E, 0x0A, 0x00, 0x05, 0xFF, 0x1E, 0x0F, 0x1E, 0x0F, 0x1E, 0x0A, 0x00, 0x05, 0xFF, 0x1E, 0x0F, 0x1E,
        0x0F, 0x0C, 0x07}},
      {"FontMatrix 0.01: shortest text, no trailing zero",
       [] { return matrix_bytes("[0.010 0 0 0.010 0 0]"); },
       {0x1E, 0x0A, 0x01, 0xFF, 0x1E, 0x0F, 0x1E, 0x0F, 0x1E, 0x0A, 0x01, 0xFF, 0x1E, 0x0F, 0x1E, 0x0F, 0x0C,
        0x07}},
      {"FontMatrix 2: a whole number keeps no point",
       [] { return matrix_bytes("[2 0 0 2 0 0]"); },
       {0x1E, 0x2F, 0x1E, 0x0F, 0x1E, 0x0F, 0x1E, 0x2F, 0x1E, 0x0F, 0x1E, 0x0F, 0x0C, 0x07}},
      {"FontMatrix with a first number 0 keeps the default", [] { return matrix_bytes("[0 0 0 0.001 0 0]"); }, {}},
      {"FontMatrix with a name inside is abandoned", [] { return matrix_bytes("[0.002 /x 0 0.002 0 0]"); }, {}},
  };
  // EXPECT and not ASSERT, so one wrong row does not hide the rows after it.
  for (const auto& c : cases) EXPECT_EQ(c.make(), c.expected) << c.what;
}

// ---- Forms of program -----------------------------------------------------

struct FormCase {
  const char* what;
  std::function<Bytes()> program;
  std::vector<std::string> names;  // of the CFF's glyphs, in order
};

Bytes with_parts(const std::function<Bytes(const type1_fixtures::T1Parts&)>& form) {
  // Every form is made from the same square font, so the forms differ only in packaging. If the
  // split fails the result is empty, which the converter refuses as not being Type 1.
  const auto parts = type1_fixtures::split_t1(square_font().build());
  return parts ? form(*parts) : Bytes{};
}

TEST(Type1ToCff, FormsOfProgramAndTheirReading) {
  // Every row must give the same square for "a". Rows that change how charstrings are encrypted
  // have to change both the lenIV entry and the fixture's own settings, because build() does not
  // derive one from the other.
  const FormCase cases[] = {
      {"binary eexec section, as a .t1 file holds it", [] { return square_font().build(); }, {".notdef", "a"}},
      {"PFB segments", [] { return with_parts(type1_fixtures::pfb); }, {".notdef", "a"}},
      {"hexadecimal eexec section followed by its clear trailer",
       [] { return with_parts(type1_fixtures::hex_eexec); },
       {".notdef", "a"}},
      {"a PFB binary segment header left after eexec",
       [] {
         // Only the binary segment's header is kept, directly after the clear text, and the
         // trailer is left off. The two upper bytes of the length are written as 0, which holds
         // while the section is shorter than 65,536 bytes.
         const auto parts = type1_fixtures::split_t1(square_font().build());
         Bytes p = parts->clear;
         const auto n = static_cast<std::uint32_t>(parts->binary.size());
         p.insert(p.end(), {0x80, 0x02, static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8), 0, 0});
         p.insert(p.end(), parts->binary.begin(), parts->binary.end());
         return p;
       },
       {".notdef", "a"}},
      {"the binary-string operator named -|",
       [] {
         // The name goes into two places: the procedure's definition in the Private dictionary,
         // and the text before each binary string.
         Type1Font f = square_font();
         f.rd = "-|";
         return f.build();
       },
       {".notdef", "a"}},
      {"the binary-string operator defined with a space before its procedure",
       [] {
         // rd_definition replaces only the definition. rd must still be set, because it is what
         // build() writes before each binary string. The default definition has its brace directly
         // after the name, without this space.
         Type1Font f = square_font();
         f.rd = "-|";
         f.rd_definition = "/-| {string currentfile exch readstring pop} executeonly def\n";
         return f.build();
       },
       {".notdef", "a"}},
      {"lenIV 0",
       [] {
         // private_extra only writes the entry. Without random_bytes = 0 each charstring would
         // still carry four leading bytes that a reader following lenIV 0 would not drop.
         Type1Font f = square_font();
         f.private_extra = "/lenIV 0 def\n";
         f.random_bytes = 0;
         return f.build();
       },
       {".notdef", "a"}},
      {"lenIV -1: charstrings not encrypted",
       [] {
         // With encryption off, encrypted_string() returns the plain bytes before it looks at
         // random_bytes, so that setting needs no change here.
         Type1Font f = square_font();
         f.private_extra = "/lenIV -1 def\n";
         f.encrypt_charstrings = false;
         return f.build();
       },
       {".notdef", "a"}},
      {"lenIV 16",
       [] {
         // 16 is the upper end of the accepted range; the refusal table has lenIV 20 as a value
         // beyond it.
         Type1Font f = square_font();
         f.private_extra = "/lenIV 16 def\n";
         f.random_bytes = 16;
         return f.build();
       },
       {".notdef", "a"}},
      {"no .notdef: an empty one is put first",
       [] {
         // Starts from a bare Type1Font and not square_font(), which would bring its own .notdef.
         // Putting one in front moves "a" to glyph 1 and "b" to glyph 2.
         Type1Font f;
         f.glyphs = {{"a", charstring(kSquare)}, {"b", charstring(kSquare)}};
         return f.build();
       },
       {".notdef", "a", "b"}},
      {".notdef as the fifth glyph changes place with the first",
       [] {
         // An exchange and not a shift: "b", "c" and "uni4E00" keep their indices 1 to 3, and "a"
         // goes from 0 to 4, the place .notdef had.
         Type1Font f;
         f.glyphs = {{"a", charstring(kSquare)}, {"b", charstring(kSquare)}, {"c", charstring(kSquare)},
                     {"uni4E00", charstring(kSquare)}, {".notdef", charstring("0 250 hsbw endchar")}};
         return f.build();
       },
       {".notdef", "b", "c", "uni4E00", "a"}},
      {"a glyph without charstring bytes is an empty glyph",
       [] {
         // The program still holds four encrypted bytes for this glyph, the random ones; nothing
         // is left once they are dropped. Such a glyph is accepted, although one with bytes that
         // do not start with hsbw or sbw is refused.
         Type1Font f = square_font();
         f.glyphs.push_back({"space", charstring("")});
         return f.build();
       },
       {".notdef", "a", "space"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto cff = convert_type1_font(c.program());
    ASSERT_TRUE(cff.has_value()) << cff.error().message;
    EXPECT_EQ(glyph_names(*cff), c.names);
    auto wrapped = fonts::wrap_cff_font(*cff);
    ASSERT_TRUE(wrapped.has_value()) << "FreeType opens it";
    SharedFace face = owned_face_from_bytes(wrapped->data);
    ASSERT_NE(face, nullptr);
    std::vector<PathCmd> outline;
    // The expected names are in glyph order, so the position of "a" among them is its glyph index:
    // 4 in the row where .notdef changes place, 1 in the others.
    const auto a = std::find(c.names.begin(), c.names.end(), "a");
    ASSERT_NE(a, c.names.end());
    face->append_glyph_outline(static_cast<std::uint16_t>(a - c.names.begin()), CtMatrix{}, outline);
    // The charstring draws three sides, but the outline is expected to hold the fourth as a line
    // back to (100, 0) before its Close.
    const std::vector<PathCmd> square = {path_cmd::MoveTo{100, 0}, path_cmd::LineTo{400, 0},
                                         path_cmd::LineTo{400, 300}, path_cmd::LineTo{100, 300},
                                         path_cmd::LineTo{100, 0}, path_cmd::Close{}};
    EXPECT_EQ(outline, square);
  }
}

TEST(Type1ToCff, PfbWalkGivesUpOnADamagedSegment) {
  // A PFB segment starts with six bytes: 0x80, the type, and the length in four bytes, lowest
  // first. The damaged copies each change one byte of these headers, and unwrap_pfb is expected to
  // hand such input back unchanged.
  const Bytes good = with_parts(type1_fixtures::pfb);
  Bytes bad_type = good;
  bad_type[1] = 7;
  Bytes bad_length = good;
  // Byte 5 is the highest byte of the first segment's length, so the segment now claims more than
  // two billion bytes.
  bad_length[5] = 0x7F;
  Bytes no_marker = good;
  // The second header starts after the first one's six bytes and its data. Two length bytes are
  // enough to find it because the clear text is far shorter than 65,536 bytes.
  no_marker[6 + good[2] + (good[3] << 8)] = 0x00;  // the second segment's 0x80
  // Guards the checks below: a function that returned its input every time would pass them all,
  // but not this one.
  EXPECT_NE(unwrap_pfb(good), good);
  EXPECT_EQ(unwrap_pfb(bad_type), bad_type) << "unknown segment type";
  EXPECT_EQ(unwrap_pfb(bad_length), bad_length) << "a segment running past the end";
  EXPECT_EQ(unwrap_pfb(no_marker), no_marker) << "a segment without its 0x80";
}

TEST(Type1ToCff, BuiltInEncodingBecomesTheCffEncoding) {
  // In the first row code 160 names "space" a second time and is expected to stay unmapped. In the
  // second, 97 must be unmapped although StandardEncoding gives it "a", which shows that the
  // font's own table replaces the standard one instead of adding to it.
  const struct {
    const char* what;
    const char* encoding;
    std::vector<std::pair<FT_ULong, std::string>> codes;  // code -> glyph; "" unmapped
  } cases[] = {
      {"entries with single spaces",
       "256 array 0 1 255 {1 index exch /.notdef put} for\ndup 32 /space put\ndup 97 /a put\ndup 160 /space put",
       {{32, "space"}, {97, "a"}, {160, ""}}},
      {"a code above 255 is skipped, the list goes on",
       "256 array\ndup 300 /a put\ndup 65 /a put",
       {{65, "a"}, {97, ""}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Type1Font f = square_font();
    f.encoding = c.encoding;
    // The encodings name /space, so the font needs a glyph of that name for the code to lead to.
    f.glyphs.push_back({"space", charstring("0 250 hsbw endchar")});
    auto cff = convert_type1_font(f.build());
    ASSERT_TRUE(cff.has_value());
    FT_Library lib = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&lib), 0);
    FT_Face face = nullptr;
    // FreeType reads the bare CFF here, without a wrapper. It does not copy the bytes, so cff has
    // to outlive the face, which is released at the end of each round.
    ASSERT_EQ(FT_New_Memory_Face(lib, cff->data(), static_cast<FT_Long>(cff->size()), 0, &face), 0);
    // FreeType offers this charmap for a CFF that carries its own encoding table, so the selection
    // already fails if the converter wrote none.
    ASSERT_EQ(FT_Select_Charmap(face, FT_ENCODING_ADOBE_CUSTOM), 0);
    for (const auto& [code, name] : c.codes) {
      const FT_UInt gid = FT_Get_Char_Index(face, code);
      // Glyph 0 is FreeType's answer for an unmapped code. The buffer then stays empty and
      // compares equal to the "" in the table, not to ".notdef".
      char buffer[64] = "";
      if (gid != 0) FT_Get_Glyph_Name(face, gid, buffer, sizeof buffer);
      EXPECT_EQ(std::string(buffer), name) << code;
    }
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
  }
  Type1Font standard = square_font();
  auto cff = convert_type1_font(standard.build());
  ASSERT_TRUE(cff.has_value());
  bool has_encoding = false;
  // Operator 16 is the Top DICT's Encoding entry. It must be absent for a font with
  // StandardEncoding.
  fonts::parse_cff_dict(top_dict(*cff), [&](fonts::CffOperator op, std::span<const double>) {
    if (op == 16) has_encoding = true;
  });
  EXPECT_FALSE(has_encoding) << "StandardEncoding is the CFF's default";
}

// ---- Outlines against FreeType's reading of the Type 1 program -------------

// The standard flex and hint-replacement subroutines 0 to 3.
std::vector<std::optional<Bytes>> standard_subrs() {
  // Number 1 starts a flex, 2 marks each of its points, and 0 ends it, taking three arguments and
  // popping the end point back. Number 3 does nothing. A test's own subroutines follow, so their
  // numbers start at 4.
  return {charstring("3 0 callothersubr pop pop setcurrentpoint return"),
          charstring("0 1 callothersubr return"), charstring("0 2 callothersubr return"),
          charstring("return")};
}

// The contours of an outline as text, sorted.
std::vector<std::string> contours(const fonts::GlyphOutline& outline) {
  // Starts with one empty string to collect the first contour; each Close begins the next.
  std::vector<std::string> out(1);
  for (const auto& s : outline.segments) {
    if (s.kind == fonts::OutlineSegment::Kind::Close) {
      out.emplace_back();
      continue;
    }
    out.back() += fmt::format("{}:{},{},{},{},{},{} ", static_cast<int>(s.kind), s.x1, s.y1, s.x2, s.y2, s.x, s.y);
  }
  // Drops the string begun by the last Close. This relies on every contour ending in Close, as
  // freetype_outline() makes sure; an outline without segments gives an empty list.
  out.pop_back();
  // Sorting removes only the order of the contours. The starting point and direction within each
  // contour still have to agree.
  std::sort(out.begin(), out.end());
  return out;
}

struct OutlineCase {
  const char* what;
  std::vector<std::optional<Bytes>> subrs;  // after the four standard ones
  // The glyph named "g" is the one compared; others, such as "A" and "acute", are there for seac
  // to refer to.
  std::vector<std::pair<std::string, std::string>> glyphs;
  std::string private_extra = "";
  bool encrypt = true;
  std::vector<std::optional<Bytes>> second_subrs = {};  // a second Subrs array, all of its own
};

TEST(Type1ToCff, OutlinesMatchFreeTypesReadingOfTheType1Program) {
  // In the flex row the path starts at x = 100 and the seven moves add 50 + 30 + 30 + 40 + 40 + 30
  // + 30 = 250, so the end point handed to subroutine 0 is 350, 100, after the flex height 50. In
  // the seac row the accent moves by 30 + 150 - 93 = 87 across and 20 up, so its first point goes
  // from (93, 650) to (180, 670).
  const OutlineCase cases[] = {
      {"every line and curve operator, two contours",
       {},
       {{"g", "20 600 hsbw 50 0 rmoveto 200 hlineto 100 vlineto 50 50 50 50 0 100 rrcurveto "
              "-50 30 -40 20 vhcurveto -60 -20 -30 -50 hvcurveto closepath 300 hmoveto 50 vlineto "
              "40 0 rlineto closepath 20 vmoveto 10 10 rlineto closepath endchar"}}},
      {"the sidebearing of sbw", {}, {{"g", "70 30 800 0 sbw 10 10 rmoveto 100 0 rlineto 0 100 rlineto closepath endchar"}}},
      {"flex through othersubrs 1, 2 and 0",
       {},
       {{"g", "0 600 hsbw 100 100 rmoveto 1 callsubr 50 0 rmoveto 2 callsubr 30 10 rmoveto 2 callsubr "
              "30 0 rmoveto 2 callsubr 40 0 rmoveto 2 callsubr 40 0 rmoveto 2 callsubr 30 0 rmoveto 2 callsubr "
              "30 -10 rmoveto 2 callsubr 50 350 100 0 callsubr 0 100 rlineto closepath endchar"}}},
      {"hint replacement in the middle of the path",
       {charstring("100 50 vstem 20 30 hstem return"), charstring("300 40 vstem 200 30 hstem return")},
       {{"g", "40 600 hsbw 0 20 hstem 100 60 vstem 100 0 rmoveto 300 0 rlineto 4 1 3 callothersubr pop callsubr "
              "0 300 rlineto 5 1 3 callothersubr pop callsubr -300 0 rlineto closepath endchar"}}},
      {"div and operands a subroutine leaves",
       {charstring("300 0 return")},
       {{"g", "0 500 hsbw 100 0 rmoveto 4 callsubr rlineto 0 700 2 div rlineto -300 0 rlineto closepath endchar"}}},
      {"endchar inside a subroutine ends the glyph",
       {charstring("0 100 rlineto closepath endchar")},
       {{"g", "0 500 hsbw 100 0 rmoveto 300 0 rlineto 4 callsubr 500 500 rlineto closepath endchar"}}},
      {"dotsection draws nothing",
       {},
       {{"g", "0 500 hsbw 100 0 rmoveto dotsection 300 0 rlineto 0 300 rlineto -300 0 rlineto "
              "closepath dotsection endchar"}}},
      {"an accented character: the accent's sidebearing shifts it",
       {},
       {{"A", "30 600 hsbw 0 0 rmoveto 500 0 rlineto -250 600 rlineto closepath endchar"},
        {"acute", "93 300 hsbw 0 650 rmoveto 100 100 rlineto -30 10 rlineto closepath endchar"},
        {"g", "30 600 hsbw 93 150 20 65 194 seac"}}},
      {"unencrypted charstrings (lenIV -1)", {}, {{"g", kSquare}}, "/lenIV -1 def\n", false},
      {"a second Subrs array, of empty subroutines, after the first",
       {charstring("500 hlineto 500 vlineto -500 hlineto closepath return")},
       {{"g", "0 500 hsbw 0 0 rmoveto 4 callsubr endchar"}},
       "",
       true,
       {charstring("return"), charstring("return"), charstring("return"), charstring("return"),
        charstring("return")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Type1Font f;
    f.subrs = standard_subrs();
    f.subrs.insert(f.subrs.end(), c.subrs.begin(), c.subrs.end());
    // Written exactly as given, without the standard four in front, so the row lists five entries
    // to cover number 4. The first array's number 4 draws the contour and the second's is empty,
    // so a reader that let the second array win would lose the drawing.
    f.second_subrs = c.second_subrs;
    f.glyphs = {{".notdef", charstring("0 250 hsbw endchar")}};
    for (const auto& [name, text] : c.glyphs) f.glyphs.push_back({name, charstring(text)});
    f.private_extra = c.private_extra;
    f.encrypt_charstrings = c.encrypt;
    if (!c.encrypt) f.random_bytes = 0;
    const Bytes program = f.build();
    // The reference is read from the very bytes given to the converter, and the same function
    // reads the converted font further down, so a difference comes from the conversion and not
    // from two ways of collecting segments.
    const auto reference = type1_fixtures::freetype_outline(program, "g");
    ASSERT_TRUE(reference.has_value()) << "FreeType reads the fixture";
    // Two empty outlines would compare equal, so a fixture that draws nothing must fail here.
    ASSERT_FALSE(reference->segments.empty());

    auto cff = convert_type1_font(program);
    ASSERT_TRUE(cff.has_value()) << cff.error().message;
    auto wrapped = fonts::wrap_cff_font(*cff);
    ASSERT_TRUE(wrapped.has_value());
    const auto converted = type1_fixtures::freetype_outline(wrapped->data, "g");
    ASSERT_TRUE(converted.has_value());
    // FreeType lays out the contours of an accented character in another
    // order for the two formats; contour order does not change the glyph.
    EXPECT_EQ(contours(*converted), contours(*reference));
  }
}

// ---- Hints ------------------------------------------------------------------

TEST(Type1ToCff, StemHintsComeFirstAndChangeThroughHintMasks) {
  // In the row with replaced hints the four stems are declared in the order hstem, hstem, vstem,
  // vstem, one mask bit each from the top. The first set is stems 1 and 3, 1010 0000 or A0; the
  // second is 2 and 4, 0101 0000 or 50. The sidebearing 40 moves the vertical stems from 100 to
  // 140. In the last row the path starts before any stem is met, hence the mask 00, and 40 after
  // 80 shows that a new set replaces the old one.
  const struct {
    const char* what;
    std::string glyph;
    std::string type2;
  } cases[] = {
      {"stems before the path stay plain stems, moved by the sidebearing",
       "40 600 hsbw 0 20 hstem 100 60 vstem 100 0 rmoveto 300 0 rlineto endchar",
       "0 20 hstem 140 60 vstem 140 0 rmoveto 300 0 rlineto endchar"},
      {"vstem3 gives three stems",
       "0 600 hsbw 10 20 100 20 200 20 vstem3 100 0 rmoveto endchar",
       "10 20 vstem 100 20 vstem 200 20 vstem 100 0 rmoveto endchar"},
      {"replaced hints: all stems declared, each set switched by a hint mask where it was replaced",
       "40 600 hsbw 0 20 hstem 100 60 vstem 100 0 rmoveto 300 0 rlineto 4 1 3 callothersubr pop callsubr "
       "0 300 rlineto closepath endchar",
       "0 20 hstemhm 20 30 hstemhm 140 60 vstemhm 140 50 vstemhm hintmask[A0] 140 0 rmoveto 300 0 rlineto "
       "hintmask[50] 0 300 rlineto endchar"},
      {"stems met after drawing without othersubr 3 also start a new set",
       "0 600 hsbw 100 0 rmoveto 0 20 hstem 300 0 rlineto 50 20 hstem endchar",
       "0 20 hstemhm 50 20 hstemhm hintmask[00] 100 0 rmoveto hintmask[80] 300 0 rlineto hintmask[40] endchar"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Type1Font f;
    f.subrs = standard_subrs();
    // This becomes subroutine 4, after the standard four. "4 1 3 callothersubr pop callsubr" hands
    // the number 4 through othersubr 3 and then runs it; the other rows do not call it.
    f.subrs.push_back(charstring("100 50 vstem 20 30 hstem return"));
    f.glyphs = {{".notdef", charstring("0 250 hsbw endchar")}, {"g", charstring(c.glyph)}};
    auto cff = convert_type1_font(f.build());
    ASSERT_TRUE(cff.has_value()) << cff.error().message;
    // .notdef is written first, so "g" is glyph 1. The whole text is compared, which also shows
    // that closepath leaves no trace: Type 2 has no such operator, and a contour closes by itself.
    EXPECT_EQ(type2_text(glyph_charstring(*cff, 1)), c.type2);
  }
}

// ---- Refusals ---------------------------------------------------------------

struct RefusalCase {
  const char* what;
  std::function<Bytes()> program;
  Type1Refusal kind;
  // Searched for inside the message, so the text around it is free to differ.
  const char* message;  // a part of the message
};

// The standard four subroutines are not added here: the caller's first one is number 0, unlike in
// the outline and hint tests.
Bytes glyph_font(const std::string& glyph, std::vector<std::optional<Bytes>> subrs = {},
                 const std::string& private_extra = "") {
  Type1Font f;
  f.subrs = std::move(subrs);
  f.private_extra = private_extra;
  f.glyphs = {{".notdef", charstring("0 250 hsbw endchar")}, {"g", charstring(glyph)}};
  return f.build();
}

Bytes text_bytes(std::string_view s) { return {s.begin(), s.end()}; }

TEST(Type1ToCff, RefusalsNameTheirReason) {
  // Each row pairs the kind of refusal with a piece of its message, because several causes share
  // the kind CharstringFailed and only the message tells them apart. In the short eexec row, 11
  // bytes follow the word: a line end and ten digits.
  const RefusalCase cases[] = {
      {"empty program", [] { return Bytes{}; }, Type1Refusal::NotType1, "不是 Type 1"},
      {"TrueType", [] { return Bytes{0, 1, 0, 0, 0, 9}; }, Type1Refusal::NotType1, "不是 Type 1"},
      {"OpenType", [] { return text_bytes("OTTO...."); }, Type1Refusal::NotType1, "不是 Type 1"},
      {"bare CFF", [] { return Bytes{1, 0, 4, 2, 0, 0}; }, Type1Refusal::NotType1, "不是 Type 1"},
      {"no eexec", [] { return text_bytes("%!PS-AdobeFont-1.0\n/FontName /X def\n"); }, Type1Refusal::NoEexec,
       "eexec"},
      {"eexec with fewer than 16 bytes after it", [] { return text_bytes("%!PS currentfile eexec\n0123456789"); },
       Type1Refusal::NoEexec, "eexec"},
      {"eexec section cut inside a charstring",
       [] {
         Bytes p = square_font().build();
         const std::string clear = square_font().clear_text();
         // Keep the section up to the middle of glyph "a".
         const Bytes priv = square_font().private_section();
         const std::string_view text(reinterpret_cast<const char*>(priv.data()), priv.size());
         // Encryption keeps the length, so a position in the plain Private section is also one in
         // the encrypted section, after its four leading bytes. The 12 bytes kept from "/a " are
         // the nine of "/a 25 RD " and three of the charstring's 25.
         p.resize(clear.size() + 4 + text.find("/a ") + 12);
         return p;
       },
       Type1Refusal::TruncatedEexec, "字形 a 的数据越过末尾"},
      {"lenIV outside -1..16", [] { return glyph_font(kSquare, {}, "/lenIV 20 def\n"); }, Type1Refusal::BadLenIV,
       "lenIV 20"},
      {"lenIV says 0 but charstrings carry 4 random bytes",
       [] {
         Type1Font f = square_font();
         f.private_extra = "/lenIV 0 def\n";
         // The four bytes go into the plain charstring and nothing drops them, so "a" begins with
         // 14, endchar, instead of its hsbw.
         f.glyphs[1].second.insert(f.glyphs[1].second.begin(), {14, 14, 14, 14});
         f.random_bytes = 0;
         return f.build();
       },
       Type1Refusal::BadLenIV, "不以 hsbw 或 sbw 开始"},
      {"lenIV says 4 but charstrings carry none",
       [] {
         // Without a lenIV entry the value is 4. The four bytes then dropped from "a" are one for
         // 0, two for 500 and one for hsbw, so what is left starts with the rmoveto operands.
         Type1Font f = square_font();
         f.random_bytes = 0;
         return f.build();
       },
       Type1Refusal::BadLenIV, "不以 hsbw 或 sbw 开始"},
      {"a subroutine that calls itself",
       [] { return glyph_font("0 500 hsbw 0 callsubr endchar", {charstring("0 callsubr return")}); },
       Type1Refusal::CharstringFailed, "嵌套超过 64 层"},
      {"subroutines calling each other twice on each of 40 levels",
       [] {
         // The calls nest only about 40 deep, under the limit of 64, but each level doubles them,
         // so number 40 would run 2^40 times. This has to be stopped by the limit on work done,
         // not by the one on nesting.
         std::vector<std::optional<Bytes>> subrs;
         for (int i = 0; i < 40; ++i) {
           subrs.push_back(charstring(fmt::format("{} callsubr {} callsubr 1 0 rlineto return", i + 1, i + 1)));
         }
         // Number 40, which the last subroutine of the loop calls.
         subrs.push_back(charstring("return"));
         return glyph_font("0 500 hsbw 0 0 rmoveto 0 callsubr endchar", subrs);
       },
       Type1Refusal::CharstringFailed, "执行超过"},
      {"a charstring declared longer than 65,535 bytes",
       [] {
         Type1Font f = square_font();
         Bytes big = charstring("0 500 hsbw 0 0 rmoveto");
         // Each line takes three bytes, one for each number and one for the operator, so 22,000 of
         // them make 66,000 bytes, just over the limit.
         for (int i = 0; i < 22000; ++i) {
           for (std::uint8_t b : charstring("1 1 rlineto")) big.push_back(b);
         }
         big.push_back(14);
         f.glyphs.push_back({"big", big});
         return f.build();
       },
       Type1Refusal::StringTooLong, "超过 65535 字节"},
      {"a Type 2 charstring longer than 65,535 bytes after subroutines are expanded",
       [] {
         // The strings in the program are short; only the expansion is too long. One call draws
         // 200 lines of five bytes, and 70 calls make 14,000 lines or 70,000 bytes. That is why
         // the kind is CharstringFailed here and StringTooLong in the row before.
         std::string lines;
         for (int i = 0; i < 200; ++i) lines += "500 500 rlineto ";
         std::string calls = "0 500 hsbw 0 0 rmoveto";
         for (int i = 0; i < 70; ++i) calls += " 0 callsubr";
         return glyph_font(calls + " endchar", {charstring(lines + "return")});
       },
       Type1Refusal::CharstringFailed, "超过 65535 字节"},
      {"a number cut off",
       [] {
         Type1Font f = square_font();
         // 1000 is written in two bytes, and removing the last leaves a first byte that announces
         // another.
         f.glyphs[1].second = charstring("0 500 hsbw 0 0 rmoveto 1000");
         f.glyphs[1].second.pop_back();
         return f.build();
       },
       Type1Refusal::CharstringFailed, "数字被截断"},
      {"an escape cut off",
       [] {
         Type1Font f = square_font();
         f.glyphs[1].second = charstring("0 500 hsbw 0 0 rmoveto");
         // 12 is the first byte of a two-byte operator, here with nothing after it.
         f.glyphs[1].second.push_back(12);
         return f.build();
       },
       Type1Refusal::CharstringFailed, "转义操作符被截断"},
      {"div by 0", [] { return glyph_font("0 500 hsbw 10 0 div endchar"); }, Type1Refusal::CharstringFailed, "div"},
      {"seac with a character code outside 0..255", [] { return glyph_font("0 500 hsbw 0 0 0 65 300 seac"); },
       Type1Refusal::CharstringFailed, "字符码"},
      {"seac with fewer than 5 operands", [] { return glyph_font("0 500 hsbw 0 65 194 seac"); },
       Type1Refusal::CharstringFailed, "seac"},
      {"no CharStrings",
       [] {
         Type1Font f = square_font();
         // The program still has a /CharStrings entry, for a dictionary of 0 glyphs; a dictionary
         // without glyphs is refused in the same way as a missing one.
         f.glyphs.clear();
         return f.build();
       },
       Type1Refusal::NoCharStrings, "CharStrings"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto result = convert_type1_font(c.program());
    // Stops this test on an unexpected success, since the checks below read the error.
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, c.kind) << result.error().message;
    EXPECT_NE(result.error().message.find(c.message), std::string::npos) << result.error().message;
  }
}

}  // namespace
}  // namespace ofd::pdf2ofd::type1_to_cff_test
