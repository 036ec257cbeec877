// The state of one decode_jbig2 call, owned by the call and dropped at its
// end: the page being built, the results that later segments may refer to by
// segment number, and the work budget.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "codecs/jbig2/detail/huffman_table.h"
#include "codecs/jbig2/detail/jbig2_decode_impl.h"
#include "codecs/jbig2/detail/mq_decoder.h"
#include "codecs/jbig2/detail/refinement_region.h"
#include "codecs/jbig2/jbig2.h"
#include "codecs/limits.h"

namespace ofd::codecs::jbig2 {

// The work of decoding a width x height bitmap at `pixel_work` units a
// pixel: its pixels and its rows (kRowWork).
inline std::uint64_t decoding_work(std::uint64_t pixel_work, std::uint64_t width,
                                   std::uint64_t height) {
  return pixel_work * width * height + kRowWork * height;
}

// The work of the integer decisions made on `decoder` since the last call
// (kIntegerDecisionWork each), which the caller now charges.
inline std::uint64_t take_integer_work(MqDecoder& decoder) {
  const std::uint64_t n = decoder.integer_decisions;
  decoder.integer_decisions = 0;
  return kIntegerDecisionWork * n;
}

// A decoded region kept for later segments, with its placement.
struct StoredRegion {
  Jbig2Bitmap bitmap;
  std::int32_t x = 0;
  std::int32_t y = 0;
};

// Counts down the pixel operations one call may still do.
struct WorkBudget {
  std::uint64_t remaining = kWorkBudgetCeiling;
  bool exhausted = false;

  // Takes n operations; false (and exhausted from then on) when fewer remain.
  bool charge(std::uint64_t n) {
    if (exhausted || n > remaining) {
      exhausted = true;
      remaining = 0;
      return false;
    }
    remaining -= n;
    return true;
  }
};

// The bitmap coding contexts (generic and refinement) that a symbol
// dictionary with its retain flag set leaves for later dictionaries.
struct RetainedDictContexts {
  MqContexts generic;
  RefinementContexts refinement;
};

struct Jbig2Context {
  // The page being built; absent until a page information segment is
  // accepted or a region must be placed.
  std::optional<Jbig2Bitmap> page;
  // The page information left its height open (0xFFFFFFFF, a striped page):
  // the page grows with its stripes and regions.
  bool page_height_open = false;
  // Default pixel of the page, used for rows added to an open-height page.
  int page_default_pixel = 0;
  // Exported symbols of each symbol dictionary segment.
  std::map<std::uint32_t, std::vector<Jbig2Bitmap>> symbol_dicts;
  // Patterns of each pattern dictionary segment.
  std::map<std::uint32_t, std::vector<Jbig2Bitmap>> pattern_dicts;
  // The page is as its page information made it, all white: no region
  // has been placed on it, and its height is fixed.
  bool page_blank = false;
  // Every segment number that some segment of the stream refers to,
  // ascending: only those results can ever be looked up again.
  std::vector<std::uint32_t> referred;
  // Every decoded generic (and refinement) region that a segment refers
  // to, by segment number; a later segment with the same number replaces
  // the entry.
  std::map<std::uint32_t, StoredRegion> region_results;
  // Retained coding contexts of arithmetic symbol dictionaries, by segment
  // number (at most kMaxRetainedDictContexts entries).
  std::map<std::uint32_t, RetainedDictContexts> dict_contexts;
  // Each decoded tables segment, by segment number.
  std::map<std::uint32_t, HuffmanTable> code_tables;
  WorkBudget budget;
  // The first segment the page needs whose coding this decoder leaves out
  // sets this; the call then stops and gives no page.
  LeftOutCoding left_out = LeftOutCoding::kNone;

  // Marks the page as not decodable because a needed segment uses `coding`.
  void leave_out(LeftOutCoding coding) {
    if (left_out == LeftOutCoding::kNone) left_out = coding;
  }

  // True when some segment refers to segment `number`.
  bool is_referred(std::uint32_t number) const {
    return std::binary_search(referred.begin(), referred.end(), number);
  }
};

}  // namespace ofd::codecs::jbig2
