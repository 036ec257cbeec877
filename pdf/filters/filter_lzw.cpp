// LZWDecode.
//
// The table stores each string as (prefix code, last byte), with the
// string's first byte and length cached, so adding an entry costs O(1) and
// a string is written by walking its prefix chain backwards into the
// output. Codes are at most 12 bits wide, so the table stops growing at
// 4096 entries (kLzwMaxTableEntries): no later entry could ever be
// addressed, and a code below 4096 still finds the same entry as if the
// table had kept growing.
//
// Damage never fails the decode: a code that is neither in the table nor
// the next one to be assigned, or data ending without the end code, ends
// the output there. Only the output cap fails.
#include <array>

#include "pdf/filters/decode_output.h"
#include "pdf/filters/filters_impl.h"
#include "pdf/limits.h"

namespace ofd::pdf {
namespace {

using detail::DecodeOutput;

constexpr std::uint32_t kClear = 256;
constexpr std::uint32_t kEnd = 257;
constexpr std::uint32_t kFirstFree = 258;

struct Entry {
  std::uint16_t prefix;  // code of the string without its last byte
  std::uint8_t last;     // the string's last byte
  std::uint8_t first;    // the string's first byte
  std::uint32_t length;  // bytes in the string
};

}  // namespace

PdfResult<Bytes> detail::decode_lzw_capped(std::span<const std::uint8_t> data,
                                           const LZWFlateParams& params, std::size_t max_output,
                                           std::size_t expected_size) {
  if (params.predictor >= 2) {
    if (auto checked = detail::check_predictor_params(params); !checked) {
      return pdf_fail(checked.error());
    }
  }
  const std::uint32_t early = params.early_change != 0 ? 1 : 0;
  std::array<Entry, kLzwMaxTableEntries> table;
  for (std::uint32_t i = 0; i < 256; ++i) {
    table[i] = Entry{0, static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i), 1};
  }
  std::uint32_t next = kFirstFree;
  std::uint32_t width = 9;
  std::int32_t previous = -1;  // code of the previous string, -1 when none

  DecodeOutput out(detail::first_block_size(data.size(), expected_size), max_output);
  std::uint32_t bitbuf = 0;
  std::uint32_t bitcount = 0;
  std::size_t in = 0;
  bool too_large = false;

  for (;;) {
    while (bitcount < width && in < data.size()) {
      bitbuf = (bitbuf << 8) | data[in++];
      bitcount += 8;
    }
    if (bitcount < width) break;  // data ends inside a code
    const std::uint32_t code = (bitbuf >> (bitcount - width)) & ((1u << width) - 1);
    bitcount -= width;

    if (code == kClear) {
      next = kFirstFree;
      width = 9;
      previous = -1;
      continue;
    }
    if (code == kEnd) break;

    std::uint32_t length;
    std::uint8_t first;
    if (code < next) {
      length = table[code].length;
      out.note_input(in, data.size());
      const std::span<std::uint8_t> room = out.room(length);
      if (room.empty()) {
        too_large = true;
        break;
      }
      std::uint8_t* dst = room.data() + length;
      for (std::uint32_t c = code;;) {
        *--dst = table[c].last;
        if (table[c].length == 1) break;
        c = table[c].prefix;
      }
      first = table[code].first;
    } else {
      if (previous < 0) break;
      // The string about to be defined: previous + its own first byte.
      const Entry& p = table[static_cast<std::uint32_t>(previous)];
      length = p.length + 1;
      out.note_input(in, data.size());
      const std::span<std::uint8_t> room = out.room(length);
      if (room.empty()) {
        too_large = true;
        break;
      }
      std::uint8_t* dst = room.data() + length;
      *--dst = p.first;
      for (std::uint32_t c = static_cast<std::uint32_t>(previous);;) {
        *--dst = table[c].last;
        if (table[c].length == 1) break;
        c = table[c].prefix;
      }
      first = p.first;
    }
    out.commit(length);

    // The entry that holds the current string: its own code, or, for a
    // code beyond the table, the entry about to be added (the next code; a
    // 12-bit code can only be beyond the table while the table has room).
    const std::uint32_t current = code < next ? code : next;
    if (previous >= 0 && next < kLzwMaxTableEntries) {
      const Entry& p = table[static_cast<std::uint32_t>(previous)];
      table[next] = Entry{static_cast<std::uint16_t>(previous), first, p.first, p.length + 1};
      if (width < 12 && next + 1 + early >= (1u << width)) ++width;
      ++next;
    }
    previous = static_cast<std::int32_t>(current);
  }
  if (too_large) return pdf_fail(detail::output_limit_error("LZWDecode"));

  Bytes result = out.finish();
  if (auto undone = detail::undo_predictor(result, params); !undone)
    return pdf_fail(undone.error());
  return result;
}

PdfResult<Bytes> decode_lzw_filter(std::span<const std::uint8_t> data,
                                   const LZWFlateParams& params, std::size_t expected_size) {
  return detail::decode_lzw_capped(data, params, kMaxDecodedBytes, expected_size);
}

}  // namespace ofd::pdf
