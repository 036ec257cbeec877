// The shared UTF-8 and byte-order rules: the places where the libraries'
// former copies differed are pinned here (maximal subparts, a cut sequence
// at the end, surrogates handed to the encoder).
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/ascii.h"
#include "base/byte_order.h"
#include "base/utf8.h"

namespace ofd::base::utf8_bytes_test {
namespace {

TEST(Utf8, FirstFaultAndLossyForm) {
  struct Case {
    std::string bytes;
    std::optional<Utf8Fault> fault;
    std::string lossy;
  };
  const std::string r = "\xEF\xBF\xBD";
  const Case cases[] = {
      {"abc", std::nullopt, "abc"},                                    // ASCII
      {"\xE4\xB8\xAD", std::nullopt, "\xE4\xB8\xAD"},                  // one CJK character
      {"a\xFF" "b", Utf8Fault{1, 1, false}, "a" + r + "b"},            // invalid lead byte
      {"\xF0\x9F\x98", Utf8Fault{0, 3, true}, r},                      // cut at the end: one U+FFFD
      {"\xF0\x9F\x98!", Utf8Fault{0, 3, false}, r + "!"},              // cut before ASCII
      {"\xC0\xAF", Utf8Fault{0, 1, false}, r + r},                     // overlong: two
      {"\xED\xA0\x80", Utf8Fault{0, 1, false}, r + r + r},             // encoded surrogate
      {"\xF4\x90\x80\x80", Utf8Fault{0, 1, false}, r + r + r + r},     // above U+10FFFF
      {"ok\xE4", Utf8Fault{2, 1, true}, "ok" + r},                     // lone lead at the end
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    const auto fault = first_utf8_fault(c.bytes);
    ASSERT_EQ(fault.has_value(), c.fault.has_value());
    if (fault) {
      EXPECT_EQ(fault->valid_up_to, c.fault->valid_up_to);
      EXPECT_EQ(fault->length, c.fault->length);
      EXPECT_EQ(fault->incomplete, c.fault->incomplete);
    }
    EXPECT_EQ(is_valid_utf8(c.bytes), !c.fault.has_value());
    EXPECT_EQ(utf8_lossy(c.bytes), c.lossy);
  }
}

// The validator's fault as the decoder alone finds it, one sequence after
// the other: the oracle for the validator's shortcuts.
std::optional<Utf8Fault> fault_by_decoder(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const DecodedChar d = decode_utf8(text, i);
    if (d.code == kBadSequence) {
      const auto lead = static_cast<unsigned char>(text[i]);
      return Utf8Fault{i, d.size, i + d.size == text.size() && lead >= 0xC2 && lead <= 0xF4};
    }
    i += d.size;
  }
  return std::nullopt;
}

TEST(Utf8, ValidatorShortcutsAgreeWithTheDecoder) {
  // Each sequence after 0..9 ASCII bytes and before 0..9 more, so that it
  // meets the eight-byte ASCII steps at every offset.
  const char* sequences[] = {
      "\xC2\x80",          // smallest two-byte sequence
      "\xDF\xBF",          // largest two-byte sequence
      "\xC1\xBF",          // overlong two-byte form
      "\xC2",              // two-byte lead without its continuation
      "\xC2\xC2\x80",      // a lead where a continuation belongs
      "\xE0\xA0\x80",      // E0 with its smallest second byte
      "\xE0\x9F\xBF",      // overlong three-byte form
      "\xE1\x80\x80",      // plain three-byte sequence
      "\xE4\xB8\xAD\xE6\x96\x87",  // two CJK characters
      "\xED\x9F\xBF",      // last character before the surrogates
      "\xED\xA0\x80",      // an encoded surrogate
      "\xEF\xBF\xBF",      // largest three-byte sequence
      "\xEF\xBF",          // three-byte sequence cut short
      "\xE4\x41\x80",      // ASCII where a continuation belongs
      "\xF0\x9F\x98\x80",  // four-byte sequence
      "\xF4\x90\x80\x80",  // above U+10FFFF
      "\x80",              // lone continuation byte
      "\xFF",              // byte that never appears in UTF-8
  };
  for (const char* seq : sequences) {
    for (std::size_t before = 0; before < 10; ++before) {
      for (std::size_t after = 0; after < 10; ++after) {
        const std::string text = std::string(before, 'a') + seq + std::string(after, 'z');
        const auto got = first_utf8_fault(text);
        const auto want = fault_by_decoder(text);
        SCOPED_TRACE(testing::Message() << "sequence " << testing::PrintToString(std::string(seq))
                                        << " after " << before << " before " << after);
        ASSERT_EQ(got.has_value(), want.has_value());
        if (got) {
          EXPECT_EQ(got->valid_up_to, want->valid_up_to);
          EXPECT_EQ(got->length, want->length);
          EXPECT_EQ(got->incomplete, want->incomplete);
        }
      }
    }
  }
}

TEST(Utf8, AppendWritesReplacementForNonScalars) {
  const struct {
    char32_t code;
    std::string utf8;
  } cases[] = {
      {U'A', "A"},
      {0x7FF, "\xDF\xBF"},
      {0x4E2D, "\xE4\xB8\xAD"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
      {0xD800, "\xEF\xBF\xBD"},    // surrogate: no UTF-8 form
      {0x110000, "\xEF\xBF\xBD"},  // beyond Unicode
  };
  for (const auto& c : cases) {
    std::string out;
    append_utf8(out, c.code);
    EXPECT_EQ(out, c.utf8) << std::hex << static_cast<std::uint32_t>(c.code);
  }
}

TEST(Utf8, TrimsUnicodeSpaceButNotBadBytes) {
  EXPECT_EQ(trim_unicode_space("\xE3\x80\x80 a b\t\xC2\xA0"), "a b");  // ideographic, NBSP
  EXPECT_EQ(trim_unicode_space(" \x80 "), "\x80");                     // a bad byte is kept
  EXPECT_EQ(trim_unicode_space_end("x \n"), "x");
}

TEST(ByteOrder, CheckedAndUncheckedReadsAgree) {
  const std::vector<std::uint8_t> b = {0x12, 0x34, 0x56, 0x78, 0x9A};
  EXPECT_EQ(read_u16(b, 0), 0x1234);
  EXPECT_EQ(read_u24(b, 1), 0x345678u);
  EXPECT_EQ(read_u32(b, 1), 0x3456789Au);
  EXPECT_EQ(load_be32(b, 1), 0x3456789Au);
  EXPECT_EQ(load_be(b, 3, 2), 0x789Au);
  EXPECT_EQ(read_u32(b, 2), std::nullopt);          // one byte short
  EXPECT_EQ(read_u16(b, UINT64_MAX), std::nullopt);  // a position that would wrap
  EXPECT_FALSE(fits(5, 4, UINT64_MAX));
}

TEST(Ascii, FoldsOnlyAToZ) {
  EXPECT_EQ(ascii_lower(std::string_view("JBIG2.Jb2 \xC3\x84")), "jbig2.jb2 \xC3\x84");
  EXPECT_TRUE(equals_ascii_nocase("OFD.XML", "ofd.xml"));
  EXPECT_FALSE(equals_ascii_nocase("OFD.XM", "ofd.xml"));
}

}  // namespace
}  // namespace ofd::base::utf8_bytes_test
