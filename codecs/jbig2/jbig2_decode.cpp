// decode_jbig2: input forms and the segment walk.
//
// The input is either a JBIG2 file (identification string, then a header of
// 13 bytes with a page count or 9 without; the flags are not trusted, both
// lengths are tried) or an embedded segment stream. A trailing end-of-page
// plus short end-of-file marker, which the PDF side appends, is cut off
// first: its second half is not a well-formed header.
//
// The segments are walked once, in stream order. Each type has a handler and
// a minimum data length; a shorter segment, and every type without a
// handler, is passed over. No segment stops the walk; only the work budget
// does, and then the page is returned as it stands.
#include <algorithm>
#include <array>

#include "codecs/jbig2/detail/debug_log.h"
#include "codecs/jbig2/detail/decoder_context.h"
#include "codecs/jbig2/detail/generic_region_segment.h"
#include "codecs/jbig2/detail/halftone.h"
#include "codecs/jbig2/detail/huffman_table.h"
#include "codecs/jbig2/detail/jbig2_decode_impl.h"
#include "codecs/jbig2/detail/page.h"
#include "codecs/jbig2/detail/pattern_dict.h"
#include "codecs/jbig2/detail/refinement_region_segment.h"
#include "codecs/jbig2/detail/symbol_dict.h"
#include "codecs/jbig2/detail/text_region_segment.h"
#include "codecs/jbig2/jbig2.h"

namespace ofd::codecs::jbig2 {

namespace {

constexpr std::array<std::uint8_t, 8> kFileId = {0x97, 0x4A, 0x42, 0x32, 0x0D, 0x0A, 0x1A, 0x0A};

// End of page (segment 3, page 1) and the short end-of-file marker.
constexpr std::array<std::uint8_t, 21> kPdfTrailer = {0x00, 0x00, 0x00, 0x03, 0x31, 0x00, 0x01,
                                                      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                                      0x04, 0x33, 0x01, 0x00, 0x00, 0x00, 0x00};

using SegmentList = std::vector<Jbig2Segment>;

struct SegmentHandler {
  std::uint8_t type;
  std::size_t min_length;  // shorter segments are passed over
  void (*handle)(Jbig2Context&, const Jbig2Segment&);
};

// Tables segment (type 53): the table replaces any earlier one under the
// same number.
void handle_tables_segment(Jbig2Context& ctx, const Jbig2Segment& seg) {
  auto table = load_tables_segment(seg.data);
  if (table) ctx.code_tables[seg.number] = std::move(*table);
}

// An intermediate text region is not decoded. Only a later segment's
// reference can bring its region onto the page, so it matters only when
// some segment refers to it.
void handle_intermediate_text_region(Jbig2Context& ctx, const Jbig2Segment& seg) {
  if (ctx.is_referred(seg.number)) ctx.leave_out(LeftOutCoding::kIntermediateTextRegion);
}

// Halftone regions need a referred-to segment and some pattern dictionary.
void handle_halftone_if_patterns(Jbig2Context& ctx, const Jbig2Segment& seg) {
  if (seg.referred.empty() || ctx.pattern_dicts.empty()) return;
  handle_halftone_segment(ctx, seg);
}

// Handled segment types. Types 49 (end of page), 51 (end of file), 52
// (profiles) and 62 (extension) have no effect on the page.
constexpr SegmentHandler kHandlers[] = {
    {0, 12, handle_symbol_dict_segment},
    {4, 23, handle_intermediate_text_region},
    {6, 23, handle_text_region_segment},
    {7, 23, handle_text_region_segment},
    {16, 7, handle_pattern_dict_segment},
    {20, 38, handle_halftone_if_patterns},
    {22, 38, handle_halftone_if_patterns},
    {23, 38, handle_halftone_if_patterns},
    {36, 18, handle_generic_region_segment},
    {38, 18, handle_generic_region_segment},
    {39, 18, handle_generic_region_segment},
    {40, 19, handle_refinement_region_segment},
    {42, 19, handle_refinement_region_segment},
    {43, 19, handle_refinement_region_segment},
    {48, 19, handle_page_info},
    {50, 4, handle_end_of_stripe},
    {53, 9, handle_tables_segment},
};

const SegmentHandler* lookup_handler(std::uint8_t type) {
  for (const SegmentHandler& h : kHandlers) {
    if (h.type == type) return &h;
  }
  return nullptr;
}

void dispatch_segment(Jbig2Context& ctx, const Jbig2Segment& seg) {
  switch (seg.seg_type) {
    case 36:
    case 38:
    case 39:
      log_generic_segment(seg);
      break;
    case 40:
    case 42:
    case 43:
      log_refinement_segment(seg);
      break;
    default:
      break;
  }
  const SegmentHandler* h = lookup_handler(seg.seg_type);
  if (h == nullptr || seg.data.size() < h->min_length) return;
  h->handle(ctx, seg);
}

bool starts_with(std::span<const std::uint8_t> bytes, std::span<const std::uint8_t> prefix) {
  return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

bool ends_with(std::span<const std::uint8_t> bytes, std::span<const std::uint8_t> suffix) {
  return bytes.size() >= suffix.size() &&
         std::equal(suffix.begin(), suffix.end(), bytes.end() - suffix.size());
}

// A parse of the segments after a file header of `header` bytes.
struct FileAttempt {
  std::optional<SegmentList> segments;  // absent when the parse failed or found none
  bool good = false;  // at most 4 bytes left over, and a region or page segment seen
};

FileAttempt attempt_file_header(std::span<const std::uint8_t> bytes, std::size_t header) {
  FileAttempt a;
  auto parsed = parse_jbig2_segments(bytes.subspan(header));
  if (!parsed || parsed->first.empty()) return a;
  const std::size_t left = bytes.size() - header - parsed->second;
  a.good = left <= 4 &&
           std::any_of(parsed->first.begin(), parsed->first.end(),
                       [](const Jbig2Segment& s) { return s.seg_type == 38 || s.seg_type == 48; });
  a.segments = std::move(parsed->first);
  return a;
}

std::optional<SegmentList> segments_of_file(std::span<const std::uint8_t> bytes) {
  FileAttempt with_count;
  FileAttempt without_count;
  if (bytes.size() >= 14) {
    with_count = attempt_file_header(bytes, 13);
    if (with_count.good) return std::move(with_count.segments);
  }
  if (bytes.size() >= 10) {
    without_count = attempt_file_header(bytes, 9);
    if (without_count.good) return std::move(without_count.segments);
  }
  if (with_count.segments) return std::move(with_count.segments);
  return std::move(without_count.segments);
}

}  // namespace

const char* left_out_coding_name(LeftOutCoding coding) {
  switch (coding) {
    case LeftOutCoding::kNone:
      return "none";
    case LeftOutCoding::kHalftoneSkipping:
      return "halftone skipping";
    case LeftOutCoding::kHuffmanTextRefinement:
      return "Huffman text region with refinement";
    case LeftOutCoding::kHuffmanSymbolRefinement:
      return "Huffman symbol dictionary with refinement";
    case LeftOutCoding::kIntermediateTextRegion:
      return "intermediate text region as a reference";
  }
  return "?";
}

std::uint64_t work_budget_for(std::size_t input_bytes) {
  const std::uint64_t most_bytes = (kWorkBudgetCeiling - kWorkBudgetBase) / kWorkPerInputByte;
  if (input_bytes >= most_bytes) return kWorkBudgetCeiling;
  return kWorkBudgetBase + kWorkPerInputByte * input_bytes;
}

std::optional<Jbig2Bitmap> decode_jbig2(std::span<const std::uint8_t> bytes) {
  return decode_jbig2_within(bytes, work_budget_for(bytes.size()));
}

std::optional<Jbig2Bitmap> decode_jbig2(std::span<const std::uint8_t> bytes,
                                        const Jbig2DecodeOptions& options) {
  return decode_jbig2_within(bytes, std::min(work_budget_for(bytes.size()), options.max_work));
}

std::optional<Jbig2Bitmap> decode_jbig2_within(std::span<const std::uint8_t> bytes,
                                               std::uint64_t budget, Jbig2DecodeTrace* trace) {
  const bool file_form = bytes.size() > 8 && starts_with(bytes, kFileId);
  if (ends_with(bytes, kPdfTrailer)) bytes = bytes.first(bytes.size() - kPdfTrailer.size());

  std::optional<SegmentList> segments;
  if (file_form) {
    segments = segments_of_file(bytes);
  } else if (auto parsed = parse_jbig2_segments(bytes)) {
    segments = std::move(parsed->first);
  }
  if (!segments) return std::nullopt;

  Jbig2Context ctx;
  ctx.budget.remaining = budget;
  for (const Jbig2Segment& seg : *segments) {
    ctx.referred.insert(ctx.referred.end(), seg.referred.begin(), seg.referred.end());
  }
  std::sort(ctx.referred.begin(), ctx.referred.end());
  ctx.referred.erase(std::unique(ctx.referred.begin(), ctx.referred.end()), ctx.referred.end());
  for (const Jbig2Segment& seg : *segments) {
    dispatch_segment(ctx, seg);
    if (ctx.budget.exhausted || ctx.left_out != LeftOutCoding::kNone) break;
  }
  if (trace != nullptr) *trace = {budget - ctx.budget.remaining, ctx.left_out};
  // A page that lacks what a left-out segment would have drawn is no
  // picture of the image; a damaged segment, by contrast, leaves the page
  // as the segments before it drew it.
  if (ctx.left_out != LeftOutCoding::kNone) return std::nullopt;
  // A page without pixels (no columns, or an open height that no stripe or
  // region ever reached) is no image to give: callers would size an image
  // of zero pixels from it.
  if (ctx.page && (ctx.page->width == 0 || ctx.page->height == 0)) return std::nullopt;
  return std::move(ctx.page);
}

}  // namespace ofd::codecs::jbig2
