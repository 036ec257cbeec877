// CIDFont: the descendant of a Type0 font (/CIDFontType0 or
// /CIDFontType2): its character collection, descriptor, widths and the CID
// to glyph id map.
//
// Read by the record rule with the name "CIDFont" and no type check, from
// the dictionary read_font hands over (/Subtype, /Encoding and /ToUnicode
// already taken out). /W is kept as its raw elements; parse_cid_widths
// interprets them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "pdf/core/error.h"
#include "pdf/core/primitive.h"
#include "pdf/object/font/font_descriptor.h"
#include "pdf/object/resolver.h"

namespace ofd::pdf {

struct CidToGidMap {
  struct Identity {
    friend bool operator==(const Identity&, const Identity&) = default;
  };
  // Element i is the glyph id of CID i.
  std::variant<Identity, std::vector<std::uint16_t>> value;
};

struct CIDFont {
  Dictionary system_info;
  std::optional<FontDescriptor> font_descriptor;
  float default_width = 1000;
  std::vector<Primitive> widths;
  std::optional<CidToGidMap> cid_to_gid_map;
  Dictionary other;
};

PdfResult<CIDFont> read_cid_font(Dictionary dict, ObjectResolver& resolver);
// A stream (or a reference to one): its decoded data as a table; the Name
// Identity: the identity map; anything else UnexpectedPrimitive
// "/Identity or Stream".
PdfResult<CidToGidMap> read_cid_to_gid_map(Primitive value, ObjectResolver& resolver);
// Big-endian pairs of bytes; an odd last byte is ignored.
std::vector<std::uint16_t> read_cid_to_gid_table(std::span<const std::uint8_t> data);

}  // namespace ofd::pdf
