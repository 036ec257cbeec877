#include "convert/ofd2pdf/writer/pdf_value.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <system_error>

#include "base/overloaded.h"
#include "base/utf16.h"
#include "base/utf8.h"

namespace ofd::ofd2pdf {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

void append_hex_byte(std::string& out, unsigned char b) {
  out.push_back(kHexDigits[b >> 4]);
  out.push_back(kHexDigits[b & 0x0F]);
}

// The delimiters of ISO 32000-1, 7.2.2, which end a name unless escaped.
bool is_delimiter(unsigned char c) {
  switch (c) {
    case '(': case ')': case '<': case '>': case '[': case ']':
    case '{': case '}': case '/': case '%':
      return true;
    default:
      return false;
  }
}

}  // namespace

PdfDict& PdfDict::set(std::string_view key, PdfValue value) {
  for (PdfDictEntry& e : entries_) {
    if (e.key == key) {
      e.value = std::move(value);
      return *this;
    }
  }
  entries_.push_back(PdfDictEntry{std::string(key), std::move(value)});
  return *this;
}

PdfString text_string(std::string_view utf8) {
  bool plain = true;
  for (unsigned char c : utf8) plain = plain && c >= 0x20 && c <= 0x7E;
  if (plain) return literal_string(utf8);
  std::string bytes = "\xFE\xFF";
  for (std::size_t pos = 0; pos < utf8.size();) {
    base::DecodedChar d = base::decode_utf8(utf8, pos);
    base::append_utf16be(bytes, d.code == base::kBadSequence ? base::kReplacementChar : d.code);
    pos += d.size;
  }
  return hex_string(bytes);
}

PdfArray real_array(std::initializer_list<double> values) {
  PdfArray out;
  out.reserve(values.size());
  for (double v : values) out.push_back(PdfValue::real(v));
  return out;
}

PdfArray real_array(std::span<const float> values) {
  PdfArray out;
  out.reserve(values.size());
  for (float v : values) out.push_back(PdfValue::real(v));
  return out;
}

char* write_pdf_real(char* out, float value) {
  if (!std::isfinite(value) || value == 0) {
    *out = '0';
    return out + 1;
  }
  // The fixed form without a precision is the shortest text in that form
  // that reads back as the same float; an integral value gets no point.
  auto [end, ec] = std::to_chars(out, out + kMaxPdfRealText - 2, value, std::chars_format::fixed);
  if (ec != std::errc()) {
    *out = '0';  // cannot happen: the widest float takes 48 characters
    return out + 1;
  }
  // Readers hold integers in 32 bits (ISO 32000-1, Annex C): an integral
  // value beyond that is marked as a real so that it is not read as an
  // integer that overflows.
  if (std::fabs(value) >= 2147483648.0f && std::memchr(out, '.', end - out) == nullptr) {
    *end++ = '.';
    *end++ = '0';
  }
  return end;
}

char* write_pdf_thousandths(char* out, std::int64_t thousandths) {
  // The magnitude as unsigned, so that the most negative value has one.
  std::uint64_t magnitude = static_cast<std::uint64_t>(thousandths);
  if (thousandths < 0) {
    *out++ = '-';
    magnitude = ~magnitude + 1;
  }
  auto [end, ec] = std::to_chars(out, out + 21, magnitude / 1000);
  (void)ec;  // 21 characters hold every 64-bit integer
  auto fraction = static_cast<unsigned>(magnitude % 1000);
  if (fraction == 0) return end;
  *end++ = '.';
  for (unsigned unit = 100; fraction != 0; unit /= 10) {
    *end++ = static_cast<char>('0' + fraction / unit);
    fraction %= unit;
  }
  return end;
}

char* write_hex_code(char* out, std::uint16_t code) {
  out[0] = kHexDigits[code >> 12];
  out[1] = kHexDigits[(code >> 8) & 0x0F];
  out[2] = kHexDigits[(code >> 4) & 0x0F];
  out[3] = kHexDigits[code & 0x0F];
  return out + 4;
}

void append_pdf_real(std::string& out, float value) {
  char buf[kMaxPdfRealText];
  out.append(buf, write_pdf_real(buf, value));
}

char* PdfRealWriter::write(char* out, float value) {
  const auto bits = std::bit_cast<std::uint32_t>(value);
  // Fibonacci hashing spreads the values that differ in their low
  // mantissa bits only.
  Set& set = sets_[(bits * 2654435769u) >> 25];
  for (std::uint8_t w = 0; w < 2; ++w) {
    const Slot& hit = set.way[w];
    if (hit.size != 0 && hit.bits == bits) {
      set.older = static_cast<std::uint8_t>(1 - w);
      std::memcpy(out, hit.text, hit.size);
      return out + hit.size;
    }
  }
  char* end = write_pdf_real(out, value);
  const auto size = static_cast<std::size_t>(end - out);
  if (size > kMaxText) return end;
  Slot& slot = set.way[set.older];
  set.older = static_cast<std::uint8_t>(1 - set.older);
  slot.bits = bits;
  slot.size = static_cast<std::uint8_t>(size);
  std::memcpy(slot.text, out, size);
  return end;
}

void PdfRealWriter::append(std::string& out, float value) {
  char buf[kMaxPdfRealText];
  out.append(buf, write(buf, value));
}

char* write_pdf_name(char* out, std::string_view name) {
  *out++ = '/';
  for (unsigned char c : name) {
    if (c < '!' || c > '~' || c == '#' || is_delimiter(c)) {
      *out++ = '#';
      *out++ = kHexDigits[c >> 4];
      *out++ = kHexDigits[c & 0x0F];
    } else {
      *out++ = static_cast<char>(c);
    }
  }
  return out;
}

void append_pdf_name(std::string& out, std::string_view name) {
  const std::size_t at = out.size();
  out.resize(at + 1 + 3 * name.size());
  out.resize(static_cast<std::size_t>(write_pdf_name(out.data() + at, name) - out.data()));
}

char* write_literal_byte(char* out, unsigned char c) {
  auto escaped = [out](char e) {
    out[0] = '\\';
    out[1] = e;
    return out + 2;
  };
  switch (c) {
    case '(': return escaped('(');
    case ')': return escaped(')');
    case '\\': return escaped('\\');
    case '\n': return escaped('n');
    case '\r': return escaped('r');
    case '\t': return escaped('t');
    case '\b': return escaped('b');
    case '\f': return escaped('f');
    default:
      if (c < 0x20 || c >= 0x7F) {
        out[0] = '\\';
        out[1] = static_cast<char>('0' + (c >> 6));
        out[2] = static_cast<char>('0' + ((c >> 3) & 7));
        out[3] = static_cast<char>('0' + (c & 7));
        return out + 4;
      }
      *out = static_cast<char>(c);
      return out + 1;
  }
}

void append_pdf_string(std::string& out, const PdfString& value) {
  if (value.hex) {
    out.push_back('<');
    for (unsigned char c : value.bytes) append_hex_byte(out, c);
    out.push_back('>');
    return;
  }
  out.push_back('(');
  char buf[4];
  for (unsigned char c : value.bytes) out.append(buf, write_literal_byte(buf, c));
  out.push_back(')');
}

void append_pdf_value(std::string& out, const PdfValue& value) {
  std::visit(base::Overloaded{
                 [&](const PdfNull&) { out += "null"; },
                 [&](bool b) { out += b ? "true" : "false"; },
                 [&](std::int64_t i) {
                   char buf[24];
                   auto [end, ec] = std::to_chars(buf, buf + sizeof buf, i);
                   (void)ec;  // 24 characters hold every 64-bit integer
                   out.append(buf, end);
                 },
                 [&](float f) { append_pdf_real(out, f); },
                 [&](const PdfName& n) { append_pdf_name(out, n.text); },
                 [&](const PdfString& s) { append_pdf_string(out, s); },
                 [&](const PdfArray& a) {
                   out.push_back('[');
                   for (std::size_t i = 0; i < a.size(); ++i) {
                     if (i) out.push_back(' ');
                     append_pdf_value(out, a[i]);
                   }
                   out.push_back(']');
                 },
                 [&](const PdfDict& d) {
                   out += "<<";
                   for (const PdfDictEntry& e : d.entries()) {
                     out.push_back(' ');
                     append_pdf_name(out, e.key);
                     out.push_back(' ');
                     append_pdf_value(out, e.value);
                   }
                   out += " >>";
                 },
                 [&](const PdfRef& r) {
                   out += std::to_string(r.number);
                   out += " 0 R";
                 },
             },
             value.storage());
}

std::string pdf_value_text(const PdfValue& value) {
  std::string out;
  append_pdf_value(out, value);
  return out;
}

}  // namespace ofd::ofd2pdf
