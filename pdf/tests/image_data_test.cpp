// Image XObjects: the dictionary record, the split of the filter list
// between raw and decoded data, the image filters with their checks, the
// one Decode inversion, and prediction undone exactly once.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "pdf/object/content_parse.h"
#include "pdf/object/image_dict.h"
#include "pdf/tests/fake_resolver.h"
#include "testsupport/test_pdf_builder.h"

namespace ofd::pdf::image_data_test {
namespace {

using testsupport::deflate_text;
using testing::FakeResolver;

// Length is taken from the data, so callers leave it out of dict and may pass bytes that include
// zeros. The line break before endstream is not counted in it.
std::string image_object(int id, std::string_view dict, std::string_view data) {
  return std::to_string(id) + " 0 obj << /Subtype /Image " + std::string(dict) + " /Length " +
         std::to_string(data.size()) + " >> stream\n" + std::string(data) + "\nendstream endobj\n";
}

// Copies the shared bytes into a string for comparison; b must not be null, as it is dereferenced
// unchecked.
std::string text_of(const SharedBytes& b) {
  return std::string(b->begin(), b->end());
}

// Cuts the debug text at its first parenthesis, so FlateDecode(LZWFlateParams ...) becomes
// FlateDecode. A name without parameters has none, and substr then keeps it whole. A null filter,
// meaning that nothing is left to decode, becomes "none".
std::string filter_name(const DecodeFilter* f) {
  if (f == nullptr) return "none";
  const std::string debug = fmt_decode_filter_debug(*f);
  return debug.substr(0, debug.find('('));
}

struct SplitCase {
  const char* what;
  const char* filters;  // the /Filter value
  std::string data;     // the stored bytes
  const char* kept;     // the kept filter's name, or the error's start
  std::string raw;      // the raw data when it succeeds
  std::string decoded;  // the decoded data when it succeeds
};

TEST(ImageData, FilterSplit) {
  const std::string z = deflate_text("pixels");
  // Some payloads are valid only up to the kept filter: 9jqo^~> decodes to "Man ", which is no
  // Flate stream, and "jpeg" is no JPEG, so those rows leave the decoded data unchecked. In the
  // RunLength row, byte 02 copies the next three bytes and 80 ends the data; its literal is split
  // because the hex escape would otherwise swallow the letters abc as further digits.
  const SplitCase cases[] = {
      {"Flate alone: stored bytes, Flate kept", "/FlateDecode", z, "FlateDecode", z, "pixels"},
      {"ASCII85 then Flate", "[/ASCII85Decode /FlateDecode]", "9jqo^~>", "FlateDecode", "Man ",
       ""},
      {"Flate then DCT: inflated JPEG, DCT kept", "[/FlateDecode /DCTDecode]",
       deflate_text("jpeg"), "DCTDecode", "jpeg", ""},
      {"LZW leading, Flate kept", "[/LZWDecode /FlateDecode]", std::string("\x80\x0b\x60\x50\x22\x0c\x0c\x85\x01", 9),
       "FlateDecode", "", ""},
      {"Flate then ASCIIHex: two image filters", "[/FlateDecode /ASCIIHexDecode]", "x",
       "??? filters=[FlateDecode(LZWFlateParams { predictor: 1, n_components: 1, "
       "bits_per_component: 8, columns: 1, early_change: 1 }), ASCIIHexDecode]",
       "", ""},
      {"Crypt alone", "/Crypt", "x", "??? filters=[Crypt]", "", ""},
      {"RunLength only: fully decoded", "/RunLengthDecode", "\x02" "abc\x80", "none", "abc",
       "abc"},
      {"no filter", "[]", "raw", "none", "raw", "raw"},
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(c.what);
    FakeResolver resolver(
        image_object(1, std::string("/Width 1 /Height 1 /Filter ") + c.filters, c.data));
    ASSERT_FALSE(resolver.parse_error());
    auto image = read_image_xobject(Primitive(PlainRef{1, 0}), resolver);
    ASSERT_TRUE(image) << fmt_pdf_read_error(image.error());
    // raw_image_data undoes the filters in front of the image filter and reports that one as kept;
    // decode_image_data goes on through it to the pixels.
    auto raw = raw_image_data(*image, resolver);
    const std::string_view kept = c.kept;
    if (kept.starts_with("???")) {
      // For these rows kept holds the whole error text, and both functions must report it: a chain
      // that cannot be split has neither raw nor decoded data.
      ASSERT_FALSE(raw);
      EXPECT_EQ(fmt_pdf_read_error(raw.error()), kept);
      EXPECT_EQ(fmt_pdf_read_error(decode_image_data(*image, resolver).error()), kept);
      continue;
    }
    ASSERT_TRUE(raw) << fmt_pdf_read_error(raw.error());
    EXPECT_EQ(filter_name(raw->kept_filter), kept);
    if (!c.raw.empty()) {
      EXPECT_EQ(text_of(raw->data), c.raw);
    }
    if (!c.decoded.empty()) {
      auto decoded = decode_image_data(*image, resolver);
      ASSERT_TRUE(decoded) << fmt_pdf_read_error(decoded.error());
      EXPECT_EQ(text_of(*decoded), c.decoded);
    }
  }
}

// A 4-pixel row 0A 14 1E 28 stored with TIFF prediction (differences
// 0A 0A 0A 0A): the Flate decoder undoes the prediction, and nothing
// undoes it a second time (which would give 0A 1E 3C 64).
TEST(ImageData, PredictionIsUndoneOnce) {
  const std::string z = deflate_text(std::string("\x0a\x0a\x0a\x0a", 4));
  // Columns 4 makes the four samples one row. With the default of one column, which the parameters
  // printed in FilterSplit show, each sample would be a row of its own with nothing to its left to
  // add, and the bytes would stay 0A 0A 0A 0A.
  FakeResolver resolver(image_object(
      1,
      "/Width 4 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray /Filter /FlateDecode "
      "/DecodeParms << /Predictor 2 /Columns 4 >>",
      z));
  auto image = read_image_xobject(Primitive(PlainRef{1, 0}), resolver);
  ASSERT_TRUE(image) << fmt_pdf_read_error(image.error());
  auto decoded = decode_image_data(*image, resolver);
  ASSERT_TRUE(decoded) << fmt_pdf_read_error(decoded.error());
  // The first dereference opens the result and the second the shared bytes inside it.
  EXPECT_EQ(**decoded, (Bytes{0x0a, 0x14, 0x1e, 0x28}));
}

// One image dictionary and whether its pixels must come back inverted. The entries are added to a
// fixed width of 16 and height of 1.
struct InversionCase {
  const char* what;
  const char* entries;
  bool flate;       // stored deflated (a kept filter) or plain (none kept)
  bool inverted;
};

// Decode [1 0] on a 1-bit image is applied here on every path, so the
// image conversion never applies it to decode_image_data's bytes.
TEST(ImageData, DecodeInversion) {
  // Inversion takes one bit per component, stated in the dictionary, and a Decode of exactly the
  // two numbers 1 and 0, written as integers or reals. The remaining rows each miss one of these
  // conditions and must return their pixels unchanged.
  const InversionCase cases[] = {
      {"1-bit Flate, Decode [1 0]", "/BitsPerComponent 1 /Decode [1 0]", true, true},
      {"1-bit Flate, Decode [1.0 0.0]", "/BitsPerComponent 1 /Decode [1.0 0.0]", true, true},
      {"1-bit unfiltered, Decode [1 0]", "/BitsPerComponent 1 /Decode [1 0]", false, true},
      {"Decode [0 1]", "/BitsPerComponent 1 /Decode [0 1]", true, false},
      {"Decode [1 0 0 1]", "/BitsPerComponent 1 /Decode [1 0 0 1]", true, false},
      {"8-bit, Decode [1 0]", "/BitsPerComponent 8 /Decode [1 0]", true, false},
      {"image mask without BitsPerComponent", "/ImageMask true /Decode [1 0]", true, false},
  };
  // Sixteen one-bit pixels fill two bytes; inverted, 0F F0 becomes F0 0F. The 8-bit row has too
  // few bytes for its size, but the test asks only that they come back as they were.
  const std::string pixels("\x0f\xf0", 2);
  for (const InversionCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Leaving out the Filter entry sends the plain pixels down the path without a kept filter,
    // where the inversion must still happen.
    const std::string dict = std::string("/Width 16 /Height 1 ") + c.entries +
                             (c.flate ? " /Filter /FlateDecode" : "");
    FakeResolver resolver(image_object(1, dict, c.flate ? deflate_text(pixels) : pixels));
    auto image = read_image_xobject(Primitive(PlainRef{1, 0}), resolver);
    ASSERT_TRUE(image) << fmt_pdf_read_error(image.error());
    auto decoded = decode_image_data(*image, resolver);
    ASSERT_TRUE(decoded) << fmt_pdf_read_error(decoded.error());
    EXPECT_EQ(text_of(*decoded), c.inverted ? std::string("\xf0\x0f", 2) : pixels);
  }
}

// Twelve all-white Group 4 rows of 100 pixels (twelve V0 codes), then
// EOFB.
const std::string kTwelveWhiteRows("\xff\xf0\x01\x00\x10", 5);
// Ten white rows (V0 each), then the invalid code 0000001.
const std::string kTenRowsThenDamage("\xff\xc0\x40", 3);

TEST(ImageData, CcittChecksAndCut) {
  struct Case {
    const char* what;
    const char* entries;
    const char* error;
    std::size_t size;
    // Rows that name no data use the intact stream. A V0 code is a single 1 bit, so its first
    // bytes, FF F0, hold the twelve rows.
    std::string data = kTwelveWhiteRows;
  };
  // At 13 bytes a row, Height 10 cuts the twelve rows to 130 bytes, while Height 20 gets the 156
  // bytes that exist, without padding. The damaged stream shows that the height limits the
  // decoding itself and not just its result: ten rows succeed, and asking for an eleventh runs
  // into the bad code. Without Columns the filter assumes 1728, which must equal the width.
  const Case cases[] = {
      {"Columns missing", "/Width 2480 /Height 1 /DecodeParms << /K -1 >>",
       "image width mismatch 2480 != 1728", 0},
      // Rows of 100 pixels packed: 13 bytes each.
      {"Rows 0 cuts to Height rows", "/Width 100 /Height 10 /DecodeParms << /K -1 /Columns 100 >>",
       "", 130},
      {"a shorter result is kept whole", "/Width 100 /Height 20 /DecodeParms << /K -1 /Columns 100 >>",
       "", 156},
      // The data's last two rows are followed by an invalid code: the
      // image's height ends the decoding before it.
      {"damage past the height is never read",
       "/Width 100 /Height 10 /DecodeParms << /K -1 /Columns 100 >>", "", 130, kTenRowsThenDamage},
      {"damage within the height fails",
       "/Width 100 /Height 11 /DecodeParms << /K -1 /Columns 100 >>", "faxdecode failed", 0,
       kTenRowsThenDamage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeResolver resolver(image_object(
        1, std::string(c.entries) + " /BitsPerComponent 1 /Filter /CCITTFaxDecode", c.data));
    auto image = read_image_xobject(Primitive(PlainRef{1, 0}), resolver);
    ASSERT_TRUE(image) << fmt_pdf_read_error(image.error());
    auto decoded = decode_image_data(*image, resolver);
    // An empty error text stands for a row that must decode; size is then checked, and it is
    // ignored in rows that fail.
    if (*c.error) {
      ASSERT_FALSE(decoded);
      EXPECT_EQ(fmt_pdf_read_error(decoded.error()), c.error);
      continue;
    }
    ASSERT_TRUE(decoded) << fmt_pdf_read_error(decoded.error());
    EXPECT_EQ((*decoded)->size(), c.size);
  }
}

// An inline CCITT image (held in memory) keeps its CCITT filter for the
// image step like an XObject, instead of failing in the plain chain
// (evidence: the inline images of bug1795263.pdf in the corpus).
TEST(ImageData, InlineCcittImageDecodes) {
  // The resolver holds no objects, as everything the inline image needs is in the content text.
  FakeResolver resolver;
  // The text begins after the BI operator, at the first key, and uses the short inline names, such
  // as CCF for CCITTFaxDecode. One white-space character separates ID from the data, and EI ends
  // it.
  const std::string content = " /W 100 /H 10 /BPC 1 /F /CCF /DP << /K -1 /Columns 100 >> ID " +
                              kTwelveWhiteRows + "\nEI";
  Lexer lexer(content);
  auto image = read_inline_image(lexer, resolver);
  ASSERT_TRUE(image) << fmt_pdf_read_error(image.error());
  // The result holds a handle to the image here, not the image itself, hence the second
  // dereference that the XObject tests do without.
  auto raw = raw_image_data(**image, resolver);
  ASSERT_TRUE(raw) << fmt_pdf_read_error(raw.error());
  EXPECT_EQ(filter_name(raw->kept_filter), "CCITTFaxDecode");
  auto decoded = decode_image_data(**image, resolver);
  ASSERT_TRUE(decoded) << fmt_pdf_read_error(decoded.error());
  // Ten rows of 13 bytes: the height cuts the twelve stored rows here just as it does for an
  // XObject.
  EXPECT_EQ((*decoded)->size(), 130u);
}

TEST(ImageData, Jbig2AndJpxGoThroughTheirDecoders) {
  // Object 1 refers to the globals stream in object 2, object 3 is JBIG2 without globals, and
  // object 4 is JPX. The payloads are plain words, so the input of the decoder can be read off
  // directly.
  FakeResolver resolver(
      image_object(1, "/Width 8 /Height 1 /BitsPerComponent 1 /Filter /JBIG2Decode "
                      "/DecodeParms << /JBIG2Globals 2 0 R >>", "page") +
      "2 0 obj << /Length 7 >> stream\nglobals\nendstream endobj\n" +
      image_object(3, "/Width 8 /Height 1 /BitsPerComponent 1 /Filter /JBIG2Decode", "solo") +
      image_object(4, "/Width 8 /Height 1 /Filter /JPXDecode", "jp2"));
  ASSERT_FALSE(resolver.parse_error());
  std::vector<std::string> seen;
  // Stands in for a real decoder: it records the bytes it is given and returns one fixed byte,
  // which shows that its output is passed on unchanged. The decoder set holds a pointer to it, and
  // it refers to seen, so both must outlive the calls below.
  const DecoderHook fake = [&seen](std::span<const std::uint8_t> in) -> PdfResult<Bytes> {
    seen.emplace_back(in.begin(), in.end());
    return Bytes{0x80};
  };
  const ImageDecoders with_jbig2{&fake, nullptr};
  // The explicit length is needed because the text contains zero bytes, the very first one
  // included; without it the string would be empty.
  const std::string trailer("\x00\x00\x00\x03\x31\x00\x01\x00\x00\x00\x00"
                            "\x00\x00\x00\x04\x33\x01\x00\x00\x00\x00", 21);
  for (const std::uint64_t id : {1u, 3u}) {
    auto image = read_image_xobject(Primitive(PlainRef{id, 0}), resolver);
    ASSERT_TRUE(image) << fmt_pdf_read_error(image.error());
    auto decoded = decode_image_data(*image, resolver, with_jbig2);
    ASSERT_TRUE(decoded) << fmt_pdf_read_error(decoded.error());
    EXPECT_EQ(**decoded, Bytes{0x80});
    // Without a decoder the image is an error, and its stored bytes are not handed out as pixels.
    EXPECT_EQ(fmt_pdf_read_error(decode_image_data(*image, resolver, ImageDecoders{}).error()),
              "jbig2 decoder not set");
  }
  // Two images, one call of the hook for each: the calls without a decoder add nothing. The
  // decoder gets the globals, if there are any, then the page data and then the trailer, with
  // nothing in between.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], "globalspage" + trailer);
  EXPECT_EQ(seen[1], "solo" + trailer);

  auto jpx = read_image_xobject(Primitive(PlainRef{4, 0}), resolver);
  ASSERT_TRUE(jpx);
  // Splitting off the raw data needs no decoder, so this succeeds although decoding the same image
  // fails below.
  auto raw = raw_image_data(*jpx, resolver);
  ASSERT_TRUE(raw);
  EXPECT_EQ(filter_name(raw->kept_filter), "JPXDecode");
  EXPECT_EQ(fmt_pdf_read_error(decode_image_data(*jpx, resolver).error()),
            "jp2k decoder not set");
}

TEST(ImageDict, Fields) {
  struct Case {
    const char* what;
    const char* dict;
    bool tolerant;
    const char* error;  // empty: reads
  };
  // Tolerance covers the optional SMask, which is dropped when it has the wrong type, but not
  // ImageMask, whose wrong type is an error even in a tolerant reader. The same /None entry
  // appears under both settings to show the difference. Width and Height are checked strictly: a
  // negative or a real width is refused.
  const Case cases[] = {
      {"no Type", "<< /Subtype /Image /Width 1 /Height 1 >>", false, ""},
      {"Type Form", "<< /Type /Form /Subtype /Image /Width 1 /Height 1 >>", false,
       "Expected to find value XObject for key Type. Found Form instead."},
      {"Subtype Form", "<< /Subtype /Form /Width 1 /Height 1 >>", false,
       "Expected to find value Image for key Subtype. Found Form instead."},
      {"no Height", "<< /Subtype /Image /Width 1 >>", false,
       "Field /height is missing in dictionary for type ImageDict."},
      {"Width -1", "<< /Subtype /Image /Width -1 /Height 1 >>", false,
       "Can't parse field width of struct u32, caused by\n  negative integer"},
      {"a real Width", "<< /Subtype /Image /Width 1.5 /Height 1 >>", false,
       "Can't parse field width of struct u32, caused by\n  Expected primitive Integer, found "
       "primitive Number instead."},
      {"ImageMask not a boolean", "<< /Subtype /Image /Width 1 /Height 1 /ImageMask 1 >>", true,
       "Can't parse field image_mask of struct ImageDict, caused by\n  Expected primitive "
       "Boolean, found primitive Integer instead."},
      {"SMask a reference to a free object", "<< /Subtype /Image /Width 1 /Height 1 /SMask 9 0 R >>",
       false, ""},
      {"SMask a name, tolerated", "<< /Subtype /Image /Width 1 /Height 1 /SMask /None >>", true, ""},
      {"SMask a name", "<< /Subtype /Image /Width 1 /Height 1 /SMask /None >>", false,
       "Can't parse field smask of struct Option < Ref < Stream < ImageDict > > >, caused by\n  "
       "Expected primitive Reference, found primitive Name instead."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ReaderOptions options;
    options.tolerate_optional_errors = c.tolerant;
    FakeResolver resolver({}, options);
    // Object 9 is marked as free, so the row that refers to it shows that reading the dictionary
    // stores the reference without loading its target.
    resolver.mark_free(9);
    auto dict = read_image_dict(testing::pdf_value(c.dict), resolver);
    if (*c.error) {
      ASSERT_FALSE(dict);
      EXPECT_EQ(fmt_pdf_read_error(dict.error()), c.error);
      continue;
    }
    ASSERT_TRUE(dict) << fmt_pdf_read_error(dict.error());
    // The row is picked out by the start of its description, so rewording that text would silently
    // drop this check.
    if (std::string_view(c.what).starts_with("SMask a reference")) {
      ASSERT_TRUE(dict->smask);
      EXPECT_EQ(dict->smask->id, (PlainRef{9, 0}));
    }
    // The other tolerant row has already left through its error, so this concerns the /None mask,
    // which must read as absent.
    if (c.tolerant) {
      EXPECT_FALSE(dict->smask);
    }
    // Subtype is checked while reading and still stays among the other entries.
    EXPECT_TRUE(dictionary_get(dict->other_entries, "Subtype"));
  }
}

}  // namespace
}  // namespace ofd::pdf::image_data_test
