// Value texts of the writer, and the same values read back by the
// project's PDF reader, which follows the standard's syntax independently.
#include "convert/ofd2pdf/writer/pdf_value.h"

#include <gtest/gtest.h>

#include <bit>
#include <limits>
#include <string>
#include <vector>

#include "pdf/core/lexer.h"
#include "pdf/core/object_parser.h"
#include "pdf/limits.h"

namespace ofd::ofd2pdf::pdf_value_test {
namespace {

// One row of the table below: a value built with the writer's helpers and the exact text it must
// produce. `what` is printed only when the comparison fails.
struct ValueCase {
  const char* what;
  PdfValue value;
  const char* text;
};

// Setting Zeta a second time replaces 1 with 2 without moving the key behind Alpha, so the text is
// "<< /Zeta 2 /Alpha /B >>".
PdfDict two_keys() {
  PdfDict d;
  d.set("Zeta", PdfValue::integer(1));
  d.set("Alpha", pdf_name("B"));
  d.set("Zeta", PdfValue::integer(2));  // keeps its first place
  return d;
}

// Texts are compared character by character. Reals carry float precision: 128/255 = 0.50196078...
// gives 0.5019608. For the surrogate pair, F0 9F 98 80 is U+1F600; less 0x10000 that leaves
// 0xF600, whose upper ten bits (0x3D) give D83D and lower ten (0x200) give DE00. The binary string
// passes its length 4 because its leading zero byte would otherwise end it.
const ValueCase kValues[] = {
    {"null", PdfValue(), "null"},
    {"booleans", PdfArray{PdfValue::boolean(true), PdfValue::boolean(false)}, "[true false]"},
    {"negative integer", PdfValue::integer(-42), "-42"},
    {"large integer stays exact", PdfValue::integer(9'999'999'999), "9999999999"},
    {"integral real has no point", PdfValue::real(16.0), "16"},
    {"real of a quantised alpha", PdfValue::real(128.0 / 255.0), "0.5019608"},
    {"2 mm in points, float precision", PdfValue::real(2 * 72.0 / 25.4), "5.6692915"},
    {"small real without exponent", PdfValue::real(0.00001), "0.00001"},
    {"large real without exponent", PdfValue::real(1e9), "1000000000"},
    {"integral real past 32-bit integers keeps a point", PdfValue::real(1e10),
     "10000000000.0"},
    {"negative zero", PdfValue::real(-0.0), "0"},
    {"NaN has no PDF form", PdfValue::real(std::nan("")), "0"},
    {"infinity has no PDF form", PdfValue::real(-INFINITY), "0"},
    {"plain name", pdf_name("DeviceRGB"), "/DeviceRGB"},
    {"name with space, hash and delimiters", pdf_name("A B#(/)"), "/A#20B#23#28#2F#29"},
    {"name with non-ASCII bytes", pdf_name("\xE5\xAE\x8B"), "/#E5#AE#8B"},
    {"empty name", pdf_name(""), "/"},
    {"literal string escapes", literal_string("a(b)c\\d"), "(a\\(b\\)c\\\\d)"},
    {"literal string control bytes", literal_string("\n\r\t\b\f"), "(\\n\\r\\t\\b\\f)"},
    {"literal string binary bytes as octal", literal_string(std::string("\x00\x03\x7F\xFF", 4)),
     "(\\000\\003\\177\\377)"},
    {"hex string", hex_string("\x01\xAB"), "<01AB>"},
    {"ASCII text string stays literal", text_string("Report (v2)"), "(Report \\(v2\\))"},
    {"CJK text string is UTF-16BE with BOM", text_string("\xE6\xA0\x87\xE9\xA2\x98"),
     "<FEFF68079898>"},
    {"text string beyond U+FFFF uses a surrogate pair", text_string("\xF0\x9F\x98\x80"),
     "<FEFFD83DDE00>"},
    {"text string with a tab is not printable ASCII", text_string("a\tb"), "<FEFF006100090062>"},
    {"ill-formed UTF-8 becomes U+FFFD", text_string("a\xFF"), "<FEFF0061FFFD>"},
    {"reference", PdfRef{12}, "12 0 R"},
    {"empty array", PdfArray{}, "[]"},
    {"empty dictionary", PdfDict{}, "<< >>"},
    {"dictionary in call order, repeated key in place", two_keys(), "<< /Zeta 2 /Alpha /B >>"},
    {"nested containers",
     PdfArray{PdfDict().set("K", PdfArray{PdfRef{3}, PdfValue::real(0.5)}), PdfValue::integer(7)},
     "[<< /K [3 0 R 0.5] >> 7]"},
};

TEST(PdfValue, Texts) {
  for (const ValueCase& c : kValues) EXPECT_EQ(pdf_value_text(c.value), c.text) << c.what;
}

// Parses the text of one value with the PDF reader.
pdf::Primitive read_back(const std::string& text) {
  pdf::Lexer lexer(text);
  auto v = pdf::parse_primitive_plain(lexer, {}, nullptr, pdf::ParseFlags::ANY, pdf::kParseDepth);
  EXPECT_TRUE(v.has_value()) << text;
  // A failed parse is already recorded by the expectation above; the default value keeps the empty
  // result from being dereferenced.
  return v ? std::move(*v) : pdf::Primitive();
}

TEST(PdfValue, NamesAndStringsReadBackAsWritten) {
  std::string every_byte;
  // The counter is an int because an 8-bit one could never reach 256 and the loop would not end.
  // Each byte's index equals its value, which the substr above relies on to take 0x01 to 0x7F.
  for (int b = 0; b < 256; ++b) every_byte.push_back(static_cast<char>(b));
  // The reader keeps names as UTF-8 text, so the name cases stay below 0x80.
  const std::string names[] = {"A B", "#", "()<>[]{}/%", every_byte.substr(1, 127)};
  for (const std::string& n : names) {
    pdf::Primitive p = read_back(pdf_value_text(pdf_name(n)));
    const pdf::Name* got = p.get_if<pdf::Name>();
    // A null pointer means the text was read as another kind of object; the assertion leaves the
    // test before the pointer is used.
    ASSERT_NE(got, nullptr) << n;
    EXPECT_EQ(got->text(), n);
  }
  // Line ends are included because PDF readers take an unescaped CR or CR LF inside a literal
  // string as a single LF, so these bytes survive only when escaped.
  const std::string strings[] = {every_byte, "line\r\nend\r", "((nested)", "\\"};
  for (const std::string& s : strings) {
    for (bool hex : {false, true}) {
      pdf::Primitive p = read_back(pdf_value_text(PdfString{s, hex}));
      const pdf::PdfString* got = p.get_if<pdf::PdfString>();
      ASSERT_NE(got, nullptr);
      EXPECT_EQ(got->as_chars(), s) << (hex ? "hex" : "literal");
    }
  }
}

TEST(PdfValue, RealsReadBackAsTheSameFloat) {
  // The values run from the smallest normal float to near the largest. A small whole number such
  // as 16 has no place here, since its text has no point and looks like an integer.
  const float values[] = {0.1f, 1.0f / 3, 595.2756f, -841.8898f, 1e-7f, 3.0e38f, 1.17549435e-38f};
  for (float v : values) {
    pdf::Primitive p = read_back(pdf_value_text(PdfValue::real(v)));
    const float* got = p.get_if<float>();
    ASSERT_NE(got, nullptr) << v;
    // Exact equality is intended: the text must hold enough digits to give back the same float.
    EXPECT_EQ(*got, v);
  }
}

TEST(PdfValue, RealWriterWritesWhatAppendPdfRealWrites) {
  // Repeats (hits), values whose bits fill the same slot in turn, texts too
  // long to be remembered, and the values written as "0".
  std::vector<float> values = {1, 0, 1, 9.921259f, 9.921259f, 595.2756f, -1, 1e20f, 1e20f,
                               -0.0f, std::numeric_limits<float>::quiet_NaN(), 0.1f, 1.0f / 3, 3.0e38f};
  // The 700 multiples come round again in the same order, so a repeat arrives only after 699 other
  // values.
  for (int i = 0; i < 2000; ++i) values.push_back(static_cast<float>(i % 700) * 0.35277778f);
  // The shifts keep the low eight bits of i and put them in bits 16 to 23: i = 0 gives 128, i = 1
  // gives 129, i = 255 gives 510, and i = 256 is back at 128. The cast to unsigned stops the right
  // shift from spreading a sign bit.
  for (int i = 0; i < 600; ++i) values.push_back(std::bit_cast<float>(0x43000000u + (static_cast<unsigned>(i) << 24 >> 8)));
  // One writer serves the whole list, so what it remembers from earlier values can affect later
  // ones.
  PdfRealWriter writer;
  std::string cached, plain;
  for (float v : values) {
    writer.append(cached, v);
    // The space keeps number boundaries visible; without it "1" then "0" would equal "10".
    cached.push_back(' ');
    append_pdf_real(plain, v);
    plain.push_back(' ');
  }
  EXPECT_EQ(cached, plain);
}

}  // namespace
}  // namespace ofd::ofd2pdf::pdf_value_test
