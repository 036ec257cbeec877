// The two CMap readers: embedded encoding CMaps (codes to CIDs) and
// ToUnicode CMaps (codes to text).
//
// Neither implements the CMap language: no usecmap, no notdef ranges. Each
// picks out the few sections it needs and tolerates everything else.
// Lookups (which list wins, how code_width or the codespace ranges split a
// string) belong to the fonts' users.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "pdf/core/error.h"

namespace ofd::pdf {

// One cidrange entry: codes lo..hi stand for CIDs first_cid + (code - lo).
struct CidRange {
  std::uint32_t lo = 0;
  std::uint32_t hi = 0;
  std::uint32_t first_cid = 0;
  friend bool operator==(const CidRange&, const CidRange&) = default;
};

// One cidchar entry.
struct CidChar {
  std::uint32_t code = 0;
  std::uint32_t cid = 0;
  friend bool operator==(const CidChar&, const CidChar&) = default;
};

// One codespace range: codes of `bytes` bytes (1 to 4) whose every byte
// lies between the same byte of lo and of hi.
struct CodespaceRange {
  unsigned bytes = 1;
  std::uint32_t lo = 0;
  std::uint32_t hi = 0;
  friend bool operator==(const CodespaceRange&, const CodespaceRange&) = default;
};

// An embedded encoding CMap: the entries in file order.
struct CMap {
  std::vector<CidRange> cid_ranges;
  std::vector<CidChar> cid_chars;
  unsigned code_width = 2;  // bytes per character code, 1 or 2
  // The codespace ranges of 1 to 4 bytes, of every codespace section.
  std::vector<CodespaceRange> codespace;
  // The writing mode is vertical (WMode 1): the program's first
  // "/WMode n def", which the stream dictionary's /WMode overrides
  // (read_encoding); any other number is horizontal.
  bool vertical = false;
};

// A ToUnicode CMap: 16-bit code to UTF-8 text (normally one character,
// possibly several or none). One- and two-byte source codes share the key
// space (<41> and <0041> are the same code); three- and four-byte codes
// (a UTF-8 CMap's) are kept apart in `wide`, by their value.
struct UnicodeMap {
  std::unordered_map<std::uint16_t, std::string> map;
  std::unordered_map<std::uint32_t, std::string> wide;
  // The text of a code, or null.
  const std::string* lookup(std::uint16_t code) const {
    const auto it = map.find(code);
    return it == map.end() ? nullptr : &it->second;
  }
};

// Reads the codespacerange, cidrange and cidchar sections of the text and
// its writing mode. None when it has none of the three sections; otherwise
// never fails: unreadable numbers count as 0, incomplete groups are
// dropped, a missing end keyword takes the rest of the text.
std::optional<CMap> parse_cid_cmap(std::span<const std::uint8_t> bytes);

// Reads the bfchar and bfrange blocks up to "endcmap" or the end of the
// data. Fails with CidDecode for a source code that is not 1 to 4 bytes,
// and with UnexpectedPrimitive {"String", kind} for a non-string element of
// a bfrange array; a target that is not valid UTF-16 costs only its entry.
PdfResult<UnicodeMap> parse_to_unicode_cmap(std::span<const std::uint8_t> bytes);

}  // namespace ofd::pdf
