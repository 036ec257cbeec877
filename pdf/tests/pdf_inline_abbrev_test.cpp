// Inline image abbreviations: which table decides, arrays, and names that
// must pass through unchanged.
#include "pdf/core/inline_abbrev.h"

#include <gtest/gtest.h>

#include <vector>

namespace ofd::pdf::pdf_inline_abbrev_test {
namespace {

Primitive name(std::string_view n) {
  return Primitive::name(n);
}

// Each row runs through both entry points, expand_abbreviation on a bare Name and
// expand_abbreviations on a name primitive, so the two cannot drift apart.
TEST(InlineAbbreviations, NamesByTable) {
  const auto keys = inline_image_key_abbreviations();
  const auto filters = inline_image_filter_abbreviations();
  const auto spaces = inline_image_colour_space_abbreviations();
  struct Case {
    AbbreviationTable table;
    std::string_view in;
    std::string_view out;
  };
  // Rows whose two texts are equal pin the pass-through rule: "fl" shows that matching is
  // case-sensitive, since "Fl" does expand, and "FlateDecode" shows that a name already written in
  // full stays as it is. The empty name comes back empty.
  const std::vector<Case> cases = {
      {keys, "BPC", "BitsPerComponent"},
      {keys, "CS", "ColorSpace"},
      {keys, "D", "Decode"},
      {keys, "DP", "DecodeParms"},
      {keys, "F", "Filter"},
      {keys, "H", "Height"},
      {keys, "IM", "ImageMask"},
      {keys, "I", "Interpolate"},
      {keys, "W", "Width"},
      {keys, "Intent", "Intent"},
      {keys, "L", "L"},
      {filters, "AHx", "ASCIIHexDecode"},
      {filters, "A85", "ASCII85Decode"},
      {filters, "LZW", "LZWDecode"},
      {filters, "Fl", "FlateDecode"},
      {filters, "RL", "RunLengthDecode"},
      {filters, "CCF", "CCITTFaxDecode"},
      {filters, "DCT", "DCTDecode"},
      {filters, "fl", "fl"},
      {filters, "FlateDecode", "FlateDecode"},
      {filters, "JBIG2Decode", "JBIG2Decode"},
      {filters, "JPXDecode", "JPXDecode"},
      {spaces, "G", "DeviceGray"},
      {spaces, "RGB", "DeviceRGB"},
      {spaces, "CMYK", "DeviceCMYK"},
      {spaces, "I", "Indexed"},
      {spaces, "CalRGB", "CalRGB"},
      {spaces, "DeviceRGB", "DeviceRGB"},
      {spaces, "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(expand_abbreviation(Name(c.in), c.table), Name(c.out)) << c.in;
    EXPECT_EQ(expand_abbreviations(name(c.in), c.table), name(c.out)) << c.in;
  }
  // The same short name means different things in different tables.
  EXPECT_EQ(expand_abbreviation("I", keys), Name("Interpolate"));
  EXPECT_EQ(expand_abbreviation("I", spaces), Name("Indexed"));
}

TEST(InlineAbbreviations, ArraysAreExpandedElementByElement) {
  const auto filters = inline_image_filter_abbreviations();
  const auto spaces = inline_image_colour_space_abbreviations();

  EXPECT_EQ(expand_abbreviations(Primitive(Array{name("AHx"), name("Fl")}), filters),
            Primitive(Array{name("ASCIIHexDecode"), name("FlateDecode")}));

  // The integer 255 and the lookup string follow the two names in an Indexed array. They must come
  // back untouched while the names before them expand.
  const Primitive lookup = Primitive::string("\x01\x02\x03");
  const Primitive indexed =
      Primitive(Array{name("I"), name("RGB"), Primitive::integer(255), lookup});
  EXPECT_EQ(expand_abbreviations(indexed, spaces),
            Primitive(Array{name("Indexed"), name("DeviceRGB"), Primitive::integer(255), lookup}));

  // Nested arrays too; a name is expanded once, never twice.
  const Primitive nested =
      Primitive(Array{Primitive(Array{name("G"), Primitive(Array{name("I")})})});
  // The "I" sits three arrays deep and still becomes "Indexed", so expansion recurses and the
  // caller's table applies at each depth.
  EXPECT_EQ(
      expand_abbreviations(nested, spaces),
      Primitive(Array{Primitive(Array{name("DeviceGray"), Primitive(Array{name("Indexed")})})}));

  // Values of other kinds pass through, dictionaries included.
  Dictionary d;
  // "Fl" is a filter abbreviation, but as a dictionary value it must survive, and so must the
  // string with the same text below. A caller that wants dictionary entries expanded has to take
  // them out and expand them itself.
  d.insert("F", name("Fl"));
  for (const Primitive& p : {Primitive::integer(1), Primitive::string("Fl"), Primitive(d),
                             Primitive(PlainRef{1, 0}), Primitive()}) {
    EXPECT_EQ(expand_abbreviations(p, filters), p);
  }
}

}  // namespace
}  // namespace ofd::pdf::pdf_inline_abbrev_test
