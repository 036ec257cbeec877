// Encoding choice of the XML reader and the legacy decoder under it.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/xml/text_encoding.h"
#include "core/xml/xml_reader.h"

namespace ofd::xml_encoding_test {
namespace {

std::vector<std::uint8_t> bytes_of(std::string_view s) {
  return std::vector<std::uint8_t>(s.begin(), s.end());
}

// UTF-16 code units of an ASCII-and-BMP text given as char16_t.
std::vector<std::uint8_t> utf16(std::u16string_view s, bool little_endian, bool bom) {
  std::vector<std::uint8_t> out;
  auto unit = [&](char16_t u) {
    const auto hi = static_cast<std::uint8_t>(u >> 8), lo = static_cast<std::uint8_t>(u & 0xFF);
    if (little_endian) {
      out.push_back(lo);
      out.push_back(hi);
    } else {
      out.push_back(hi);
      out.push_back(lo);
    }
  };
  if (bom) unit(0xFEFF);
  for (char16_t u : s) unit(u);
  return out;
}

std::string text_of(const std::vector<std::uint8_t>& part) {
  auto r = parse_xml_dom(part);
  EXPECT_TRUE(r.has_value()) << (r ? "" : display_ofd_error(r.error()));
  return r ? r->text : std::string("<failed>");
}

const std::string kZhongWen = "\xE4\xB8\xAD\xE6\x96\x87";  // 中文 in UTF-8

TEST(XmlEncoding, ChosenFromTheBytesAlone) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> part;
    std::string text;
  };
  const Case cases[] = {
      {"UTF-8 declaring GBK is still UTF-8",
       bytes_of("<?xml version=\"1.0\" encoding=\"GBK\"?><a>" + kZhongWen + "</a>"), kZhongWen},
      {"GBK without a byte order mark",
       bytes_of("<?xml version=\"1.0\" encoding=\"GBK\"?><a>\xD6\xD0\xCE\xC4</a>"), kZhongWen},
      {"GBK declared as UTF-8 is still GBK", bytes_of("<?xml encoding='UTF-8'?><a>\xD6\xD0</a>"),
       "\xE4\xB8\xAD"},
      {"GB18030 four-byte sequences", bytes_of("<a>\x81\x30\x84\x36\x94\x39\xFC\x36</a>"),
       "\xC2\xA5\xF0\x9F\x98\x80"},
      {"UTF-16LE with byte order mark", utf16(u"<a>\u4E2D\u6587</a>", true, true), kZhongWen},
      {"UTF-16BE with byte order mark", utf16(u"<a>\u4E2D\u6587</a>", false, true), kZhongWen},
      {"UTF-8 byte order mark with a bad byte",
       bytes_of("\xEF\xBB\xBF<a>" + kZhongWen + "\xFF</a>"), kZhongWen + "\xEF\xBF\xBD"},
      // Not UTF-8 and not clean GBK: the declaration says GBK, so GBK it is.
      {"undecodable byte in declared GBK",
       bytes_of("<?xml version=\"1.0\" encoding=\"GBK\"?><a>\xD6\xD0\xFF</a>"),
       "\xE4\xB8\xAD\xEF\xBF\xBD"},
      {"declared gb2312, single quotes, other case",
       bytes_of("<?xml version='1.0' encoding = 'gb2312'?><a>\xD6\xD0\xFF</a>"),
       "\xE4\xB8\xAD\xEF\xBF\xBD"},
      {"declared GB18030", bytes_of("<?xml encoding=\"GB18030\"?><a>\xD6\xD0\xFF</a>"),
       "\xE4\xB8\xAD\xEF\xBF\xBD"},
      // One stray byte in a UTF-8 part costs one character, not the part.
      {"UTF-8 with one stray byte", bytes_of("<a>" + kZhongWen + "\xFF" + kZhongWen + "</a>"),
       kZhongWen + "\xEF\xBF\xBD" + kZhongWen},
      {"UTF-8 declared, stray byte",
       bytes_of("<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>" + kZhongWen + "\xFF</a>"),
       kZhongWen + "\xEF\xBF\xBD"},
      {"undeclared, neither UTF-8 nor GBK", bytes_of("<a>\xD6\xD0\xFF</a>"),
       "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      // An encoding name elsewhere in the part is no declaration.
      {"GBK named outside the declaration",
       bytes_of("<a v=\"encoding='GBK'\">" + kZhongWen + "\xFF</a>"), kZhongWen + "\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text_of(c.part), c.text) << c.what;
  }
}

TEST(XmlEncoding, Utf16WithoutByteOrderMarkIsNotUtf16) {
  // The bytes are valid UTF-8 (ASCII and NULs), so they are read as such:
  // "<\0/\0a\0>" is then a start tag, and the root never closes.
  const auto part = utf16(u"<a>x</a>", true, false);
  auto r = parse_xml_dom(part);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message, "XML 文档为空或缺少根元素");
}

TEST(XmlEncoding, Utf16BadUnitsBecomeReplacementCharacters) {
  auto part = utf16(u"<a>x", true, true);
  part.push_back(0x00);  // a lone high surrogate D800 (little-endian)
  part.push_back(0xD8);
  const auto tail = utf16(u"y</a>", true, false);
  part.insert(part.end(), tail.begin(), tail.end());
  EXPECT_EQ(text_of(part), "x\xEF\xBF\xBDy");

  auto odd = utf16(u"<a/>", false, true);
  odd.push_back(0x41);  // odd trailing byte after the root
  auto r = parse_xml_dom(odd);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->name, "a");
}

TEST(XmlEncoding, ExactDecodingRefusesWhatItWouldReplace) {
  struct Case {
    std::string in;
    std::optional<std::string> out;
  };
  const Case cases[] = {
      {"\xD6\xD0"
       "a",
       "\xE4\xB8\xAD"
       "a"},
      {"\x80", "\xE2\x82\xAC"},  // the euro sign is no replacement
      {"a\xFF", std::nullopt},
      {"\xD6", std::nullopt},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8_from_encoded_exactly(bytes_of(c.in), TextEncoding::Gbk), c.out) << c.in;
  }
  EXPECT_EQ(utf8_from_encoded_exactly(bytes_of("a\xC3"), TextEncoding::Utf8), std::nullopt);
}

TEST(XmlEncoding, DecoderTable) {
  struct Case {
    TextEncoding encoding;
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {TextEncoding::Gbk, "\xD2\xB3\xC3\xE6", "\xE9\xA1\xB5\xE9\x9D\xA2"},  // 页面
      {TextEncoding::Gbk, "\x80", "\xE2\x82\xAC"},  // lone 0x80 is the euro sign
      {TextEncoding::Gbk, "\xA2\xE3", "\xE2\x82\xAC"},
      {TextEncoding::Gbk,
       "a\xFF"
       "b",
       "a\xEF\xBF\xBD"
       "b"},
      {TextEncoding::Gbk, "\xD6", "\xEF\xBF\xBD"},  // truncated two-byte sequence
      // A broken lead byte does not swallow the ASCII byte after it (markup).
      {TextEncoding::Gbk, "\xD6<", "\xEF\xBF\xBD<"},
      {TextEncoding::Gbk,
       "\x81\x30"
       "a",
       "\xEF\xBF\xBD"
       "0a"},
      {TextEncoding::Utf8, "a\xC3\x28", "a\xEF\xBF\xBD("},
      {TextEncoding::Utf8, "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
      {TextEncoding::Utf16Be, std::string("\xD8\x3D\xDE\x00", 4), "\xF0\x9F\x98\x80"},
      {TextEncoding::Utf16Le, std::string("A\0B", 3), "A\xEF\xBF\xBD"},
      {TextEncoding::Utf16Le, "", ""},
      // Shift-JIS with the code page 932 extensions: あ, the NEC circled 1,
      // a half-width katakana, a lead byte without trail.
      {TextEncoding::ShiftJis, "a\x82\xA0\x87\x40\xB1", "a\xE3\x81\x82\xE2\x91\xA0\xEF\xBD\xB1"},
      {TextEncoding::ShiftJis, "\x82", "\xEF\xBF\xBD"},
      // EUC-JP: あ, a half-width katakana after 0x8E, a JIS X 0212 kanji.
      {TextEncoding::EucJp, "\xA4\xA2\x8E\xB1\x8F\xB0\xA1", "\xE3\x81\x82\xEF\xBD\xB1\xE4\xB8\x82"},
  };
  for (const auto& c : cases) {
    const auto in = bytes_of(c.in);
    EXPECT_EQ(utf8_from_encoded(in, c.encoding), c.out) << static_cast<int>(c.encoding);
  }
}

TEST(XmlEncoding, LongGbkInputCrossesConverterChunks) {
  std::string in;
  std::string expected;
  for (int i = 0; i < 10000; ++i) {
    in +=
        "\xD6\xD0"
        "a";
    expected +=
        "\xE4\xB8\xAD"
        "a";
  }
  EXPECT_EQ(utf8_from_encoded(bytes_of(in), TextEncoding::Gbk), expected);
}

}  // namespace
}  // namespace ofd::xml_encoding_test
