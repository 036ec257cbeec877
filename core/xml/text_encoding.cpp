// Legacy text decoding through ICU converters.
//
// ICU does the decoding; we own the error policy. A to-Unicode callback
// replaces every illegal, unassigned or truncated sequence by one U+FFFD
// (ICU's default would write U+001A for some single-byte gaps), except the
// lone byte 0x80 in GBK, which the WHATWG decoder maps to U+20AC and ICU's
// gb18030 table leaves unassigned. ICU 72's table is that of GB18030-2005;
// the WHATWG index follows GB18030-2022, which gives 18 two-byte codes
// (vertical punctuation A6D9..A6F3 and eight FExx ideograph components)
// their standard characters instead of private-use ones, so those are mapped
// over after decoding. No other GB sequence decodes to those private-use
// values, so the remapping cannot hit anything else. The UTF-16 that ICU
// produces is turned into UTF-8 here, in one pass, without a second
// converter.
#include "core/xml/text_encoding.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/ucnv_err.h>

#include <memory>

#include "base/utf16.h"
#include "base/utf8.h"

namespace ofd {

namespace {

struct ConverterCloser {
  void operator()(UConverter* c) const { ucnv_close(c); }
};
using ConverterPtr = std::unique_ptr<UConverter, ConverterCloser>;

struct CallbackContext {
  bool gbk = false;
  bool replaced = false;  // some sequence did not decode
};

void replace_bad_sequence(const void* context, UConverterToUnicodeArgs* args,
                          const char* code_units, int32_t length, UConverterCallbackReason reason,
                          UErrorCode* err) {
  if (reason > UCNV_IRREGULAR) return;  // reset, close, clone: nothing to write
  auto* ctx = static_cast<CallbackContext*>(const_cast<void*>(context));
  UChar replacement = 0xFFFD;
  if (ctx->gbk && length == 1 && static_cast<unsigned char>(code_units[0]) == 0x80) {
    replacement = 0x20AC;
  } else {
    ctx->replaced = true;
  }
  *err = U_ZERO_ERROR;
  ucnv_cbToUWriteUChars(args, &replacement, 1, 0, err);
}

const char* icu_name(TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::Utf8:
      return "UTF-8";
    case TextEncoding::Utf16Le:
      return "UTF-16LE";
    case TextEncoding::Utf16Be:
      return "UTF-16BE";
    case TextEncoding::Gbk:
      return "gb18030";
    case TextEncoding::ShiftJis:
      return "windows-31j";
    case TextEncoding::EucJp:
      return "EUC-JP";
  }
  return "UTF-8";
}

// Private-use values of GB18030-2005 and the characters GB18030-2022 (and
// with it the WHATWG index) assigns to the same two-byte codes.
struct PuaRemap {
  char16_t pua;
  char16_t standard;
};
constexpr PuaRemap kGb2022Remap[] = {
    {0xE78D, 0xFE10}, {0xE78E, 0xFE12}, {0xE78F, 0xFE11}, {0xE790, 0xFE13}, {0xE791, 0xFE14},
    {0xE792, 0xFE15}, {0xE793, 0xFE16}, {0xE794, 0xFE17}, {0xE795, 0xFE18}, {0xE796, 0xFE19},
    {0xE81E, 0x9FB4}, {0xE826, 0x9FB5}, {0xE82B, 0x9FB6}, {0xE82C, 0x9FB7}, {0xE832, 0x9FB8},
    {0xE843, 0x9FB9}, {0xE854, 0x9FBA}, {0xE864, 0x9FBB},
};

char32_t remap_gb_pua(char32_t u) {
  if (u < 0xE78D || u > 0xE864) return u;
  for (const auto& r : kGb2022Remap) {
    if (r.pua == u) return r.standard;
  }
  return u;
}

// Appends UTF-16 code units as UTF-8. ICU's output is well formed, but a
// stray surrogate is still turned into U+FFFD rather than trusted.
void append_utf16(std::string& out, const UChar* units, std::size_t count, base::Utf16Decoder& decoder,
                  bool gbk) {
  for (std::size_t i = 0; i < count; ++i) {
    decoder.put(out, static_cast<std::uint16_t>(gbk ? remap_gb_pua(units[i]) : units[i]));
  }
}

// Used only if ICU cannot open a converter (a broken ICU data library):
// keep the ASCII bytes, replace the rest, so callers still get text.
std::string ascii_fallback(std::span<const std::uint8_t> bytes) {
  std::string out;
  for (std::uint8_t b : bytes) {
    if (b < 0x80) {
      out += static_cast<char>(b);
    } else {
      base::append_utf8(out, 0xFFFD);
    }
  }
  return out;
}

// The decoded text, and whether anything in it had to be replaced.
std::string decode_with_icu(std::span<const std::uint8_t> bytes, TextEncoding encoding,
                            bool& replaced) {
  replaced = false;
  UErrorCode err = U_ZERO_ERROR;
  ConverterPtr conv(ucnv_open(icu_name(encoding), &err));
  if (U_FAILURE(err) || !conv) {
    replaced = true;
    return ascii_fallback(bytes);
  }

  CallbackContext ctx{encoding == TextEncoding::Gbk};
  ucnv_setToUCallBack(conv.get(), replace_bad_sequence, &ctx, nullptr, nullptr, &err);
  if (U_FAILURE(err)) {
    replaced = true;
    return ascii_fallback(bytes);
  }

  std::string out;
  out.reserve(bytes.size() + bytes.size() / 2);
  UChar chunk[4096];
  base::Utf16Decoder decoder;
  const char* source = reinterpret_cast<const char*>(bytes.data());
  const char* const source_end = source + bytes.size();
  for (;;) {
    UChar* target = chunk;
    err = U_ZERO_ERROR;
    ucnv_toUnicode(conv.get(), &target, chunk + std::size(chunk), &source, source_end, nullptr,
                   /*flush=*/true, &err);
    append_utf16(out, chunk, static_cast<std::size_t>(target - chunk), decoder, ctx.gbk);
    if (err == U_BUFFER_OVERFLOW_ERROR) continue;
    break;  // done; any other failure ends the text where ICU stopped
  }
  decoder.finish(out);
  replaced = ctx.replaced || decoder.unpaired() > 0;
  return out;
}

}  // namespace

std::string utf8_from_encoded(std::span<const std::uint8_t> bytes, TextEncoding encoding) {
  bool replaced = false;
  return decode_with_icu(bytes, encoding, replaced);
}

std::optional<std::string> utf8_from_encoded_exactly(std::span<const std::uint8_t> bytes,
                                                     TextEncoding encoding) {
  bool replaced = false;
  std::string text = decode_with_icu(bytes, encoding, replaced);
  if (replaced) return std::nullopt;
  return text;
}

}  // namespace ofd
