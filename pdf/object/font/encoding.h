// FontEncoding: a font's /Encoding as a base encoding, the /Differences
// renamings and, for an encoding given as a stream, its embedded CMap.
//
// Three shapes are read: a Name (a standard encoding, or a predefined CMap
// such as Identity-H or UniGB-UCS2-H, kept as Other with its text), an
// encoding dictionary (/BaseEncoding, None when absent, plus
// /Differences), and a stream (an embedded CMap: a stream that cannot be
// read or decoded leaves cmap none; its dictionary is read as an encoding
// dictionary, and an Integer /WMode in it sets the CMap's writing mode
// over the program's own). A reference is followed, a chain of them within
// kMaxReferenceChain hops.
//
// /Differences walks a running code: an Integer sets it, a Name stores the
// code's renaming and steps it by one. The code is kept in 64 bits and only
// codes 0..0xFFFF are stored, so a huge or negative start never wraps
// around onto real codes; names at other codes are skipped.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "pdf/cmap/cmap_parser.h"
#include "pdf/core/error.h"
#include "pdf/core/primitive.h"
#include "pdf/object/resolver.h"

namespace ofd::pdf {

struct BaseEncoding {
  enum class Kind : std::uint8_t {
    StandardEncoding = 0,
    SymbolEncoding = 1,
    MacRomanEncoding = 2,
    WinAnsiEncoding = 3,
    MacExpertEncoding = 4,
    IdentityH = 5,
    None = 6,
    Other = 7,
  };
  Kind kind = Kind::None;
  std::string other;  // the name's text for Other
  friend bool operator==(const BaseEncoding&, const BaseEncoding&) = default;
};

struct FontEncoding {
  BaseEncoding base;
  std::map<std::uint32_t, std::string> differences;
  std::optional<CMap> cmap;
};

// Any Name (an unknown one is Other); a reference is not followed.
PdfResult<BaseEncoding> read_base_encoding(Primitive value);
PdfResult<FontEncoding> read_encoding(Primitive value, ObjectResolver& resolver);

}  // namespace ofd::pdf
