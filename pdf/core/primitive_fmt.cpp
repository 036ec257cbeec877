// Display forms of values. They appear inside error messages and
// diagnostics, so they are fixed texts.
//
// Numbers: the shortest decimal that reads back as the same 32-bit float
// (std::to_chars gives that digit string, locale-free), then rewritten in
// plain notation: PDF has no exponent syntax, and a message should show the
// number as a PDF file would spell it.
#include <charconv>
#include <cmath>
#include <system_error>

#include "pdf/core/primitive.h"

namespace ofd::pdf {

std::string fmt_pdf_number(float v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
  char buf[64];
  // Scientific form gives the shortest round-trip digits and the exponent
  // separately, which makes the plain rewrite simple.
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<std::size_t>(r.ptr - buf));
  bool negative = false;
  if (!sci.empty() && sci.front() == '-') {
    negative = true;
    sci.remove_prefix(1);
  }
  const std::size_t e_pos = sci.find('e');
  std::string_view mantissa = sci.substr(0, e_pos);
  int exponent = 0;
  std::from_chars(sci.data() + e_pos + 1 + (sci[e_pos + 1] == '+' ? 1 : 0), sci.data() + sci.size(),
                  exponent);
  std::string digits;
  for (char c : mantissa) {
    if (c != '.') digits += c;
  }
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  // The value is 0.d1d2d3... * 10^(exponent + 1).
  const int point = exponent + 1;  // digits before the decimal point
  std::string out = negative ? "-" : "";
  if (digits == "0") return out + "0";
  if (point <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-point), '0');
    out += digits;
  } else if (static_cast<std::size_t>(point) >= digits.size()) {
    out += digits;
    out.append(static_cast<std::size_t>(point) - digits.size(), '0');
  } else {
    out += digits.substr(0, static_cast<std::size_t>(point));
    out += '.';
    out += digits.substr(static_cast<std::size_t>(point));
  }
  return out;
}

std::string fmt_name(const Name& n) {
  return "/" + n.str();
}

std::string fmt_pdf_string(const PdfString& s) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (const std::uint8_t b : s.bytes()) {
    if (b == '"') {
      out += "\\\"";
    } else if (b >= 32 && b <= 126) {
      out += static_cast<char>(b);
    } else if (b <= 7) {
      out += '\\';
      out += static_cast<char>('0' + b);
    } else {
      out += "\\x";
      out += kHex[b >> 4];
      out += kHex[b & 0xF];
    }
  }
  out += '"';
  return out;
}

namespace {

void append_primitive(std::string& out, const Primitive& p);

struct AppendVisitor {
  std::string& out;
  void operator()(const Null&) const { out += "null"; }
  void operator()(std::int32_t i) const { out += std::to_string(i); }
  void operator()(float f) const { out += fmt_pdf_number(f); }
  void operator()(bool b) const { out += b ? "true" : "false"; }
  void operator()(const PdfString& s) const { out += fmt_pdf_string(s); }
  void operator()(const PdfStream&) const { out += "stream"; }
  void operator()(const Dictionary& d) const {
    out += '<';
    bool first = true;
    for (const auto& e : d) {
      if (!first) out += ", ";
      first = false;
      out += fmt_name(e.key);
      out += '=';
      append_primitive(out, e.value);
    }
    out += '>';
  }
  void operator()(const Array& a) const {
    out += '[';
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (i != 0) out += ", ";
      append_primitive(out, a[i]);
    }
    out += ']';
  }
  void operator()(const PlainRef& r) const {
    out += '@';
    out += std::to_string(r.id);
  }
  void operator()(const Name& n) const { out += fmt_name(n); }
};

void append_primitive(std::string& out, const Primitive& p) {
  std::visit(AppendVisitor{out}, p.value());
}

}  // namespace

std::string fmt_primitive(const Primitive& p) {
  std::string out;
  append_primitive(out, p);
  return out;
}

std::string fmt_dictionary(const Dictionary& d) {
  std::string out = "{\n";
  for (const auto& e : d) {
    out += fmt_name(e.key);
    out += ": ";
    append_primitive(out, e.value);
    out += '\n';
  }
  out += '}';
  return out;
}

std::string fmt_plain_ref_debug(const PlainRef& r) {
  return "PlainRef { id: " + std::to_string(r.id) + ", gen: " + std::to_string(r.gen) + " }";
}

}  // namespace ofd::pdf
