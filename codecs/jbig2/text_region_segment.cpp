// Text region segment data, big-endian:
//   0..16  region segment information
//   17..18 flags: bit 0 SBHUFF, 1 SBREFINE, 2-3 LOGSBSTRIPS, 4-5 REFCORNER,
//          6 TRANSPOSED, 7-8 SBCOMBOP, 9 SBDEFPIXEL, 10-14 SBDSOFFSET
//          (signed), 15 SBRTEMPLATE
//   +2     Huffman only: table selectors (bits 0-1 FS, 2-3 DS, 4-5 DT)
//   +4     SBREFINE with SBRTEMPLATE 0 only: SBRAT, two X/Y byte pairs
//   +4     SBNUMINSTANCES
//   then   Huffman only: the symbol ID code lengths; then the coded data
//
// Huffman coding with refinement is not decoded: such segments, like
// refused table selectors and missing custom tables, are passed over.
#include "codecs/jbig2/detail/text_region_segment.h"

#include "base/byte_order.h"
#include "codecs/jbig2/detail/bitmap_ops.h"
#include "codecs/jbig2/detail/page.h"
#include "codecs/jbig2/detail/region_info.h"
#include "codecs/jbig2/detail/symbol_dict.h"
#include "codecs/jbig2/detail/text_region.h"
#include "codecs/limits.h"

namespace ofd::codecs::jbig2 {

namespace {

// Code lengths read past the symbol count by an overshooting run.
constexpr std::uint64_t kLengthSlack = 136;

}  // namespace

std::optional<HuffmanTable> load_symbol_id_table(HuffmanBitReader& reader,
                                                 std::uint64_t symbol_count) {
  std::vector<TableLine> run_lines(35);
  for (std::uint32_t i = 0; i < 35; ++i) {
    run_lines[i].range_low = i;
    run_lines[i].pref_len = reader.read_bits(4);
  }
  const HuffmanTable runs = assign_prefix_codes(std::move(run_lines));

  std::vector<std::uint32_t> lengths;
  const std::uint64_t limit = symbol_count + kLengthSlack;
  while (lengths.size() < symbol_count) {
    const HuffmanResult r = huffman_decode(runs, reader);
    if (!r.is_value()) return std::nullopt;
    std::uint64_t repeat = 1;
    std::uint32_t length = 0;
    if (r.value < 32) {
      length = static_cast<std::uint32_t>(r.value);
    } else if (r.value == 32) {
      if (lengths.empty()) return std::nullopt;
      length = lengths.back();
      repeat = 3 + reader.read_bits(2);
    } else if (r.value == 33) {
      repeat = 3 + reader.read_bits(3);
    } else {
      repeat = 11 + reader.read_bits(7);
    }
    for (std::uint64_t i = 0; i < repeat && lengths.size() < limit; ++i) lengths.push_back(length);
  }
  reader.align();

  std::vector<TableLine> lines(lengths.size());
  for (std::size_t i = 0; i < lengths.size(); ++i) {
    lines[i].range_low = static_cast<std::int64_t>(i);
    lines[i].pref_len = lengths[i];
  }
  return assign_prefix_codes(std::move(lines));
}

void handle_text_region_segment(Jbig2Context& ctx, const Jbig2Segment& seg) {
  const std::span<const std::uint8_t> data = seg.data;
  const std::optional<RegionInfo> info = read_region_info(data);
  if (!info || !base::fits(data.size(), 17, 2)) return;
  const std::uint32_t flags = base::load_be16(data, 17);
  TextRegionParams p;
  p.huffman = (flags & 1) != 0;
  p.refine = (flags & 2) != 0;
  p.log_strips = (flags >> 2) & 3;
  p.ref_corner = (flags >> 4) & 3;
  p.transposed = (flags & 0x40) != 0;
  p.combination_op = static_cast<std::uint8_t>((flags >> 7) & 3);
  p.default_pixel = (flags >> 9) & 1;
  const int ds = static_cast<int>((flags >> 10) & 0x1F);
  p.ds_offset = ds >= 16 ? ds - 32 : ds;
  p.r_template = (flags >> 15) & 1;
  p.width = info->width;
  p.height = info->height;

  std::uint64_t offset = 19;
  std::uint32_t huffman_flags = 0;
  if (p.huffman) {
    if (!base::fits(data.size(), offset, 2)) return;
    huffman_flags = base::load_be16(data, offset);
    offset += 2;
  }
  if (p.refine && p.r_template == 0) {
    if (!base::fits(data.size(), offset, 4)) return;
    for (int i = 0; i < 2; ++i) {
      p.r_at.push_back({static_cast<std::int8_t>(data[offset + 2 * i]),
                        static_cast<std::int8_t>(data[offset + 2 * i + 1])});
    }
    offset += 4;
  }
  if (!base::fits(data.size(), offset, 4)) return;
  p.num_instances = base::load_be32(data, offset);
  offset += 4;
  if (p.huffman && p.refine) {
    ctx.leave_out(LeftOutCoding::kHuffmanTextRefinement);
    return;
  }
  if (!bitmap_fits_caps(p.width, p.height)) return;

  const std::vector<const Jbig2Bitmap*> symbols = collect_referred_symbols(seg.referred, ctx);
  if (symbols.empty() || p.num_instances == 0) {
    if (!ctx.budget.charge(std::uint64_t{p.width} * p.height)) return;
    place_region(ctx, new_region_bitmap(p.width, p.height, p.default_pixel), *info);
    return;
  }
  p.symbol_code_length = symbol_code_length(symbols.size());
  const std::span<const std::uint8_t> coded = data.subspan(offset);

  std::optional<Jbig2Bitmap> region;
  if (!p.huffman) {
    MqDecoder decoder = mq_init(coded);
    TextArithContexts contexts;
    TextCoding coding{&decoder, &contexts};
    region = decode_text_region(p, coding, symbols, ctx.budget);
  } else {
    if (symbols.size() > kMaxHuffmanSymbols) return;
    HuffmanBitReader reader{coded};
    const std::optional<HuffmanTable> ids = load_symbol_id_table(reader, symbols.size());
    if (!ids) return;
    // Selectors: FS B.6, B.7, refused, custom; DS B.8, B.9, B.10, custom;
    // DT B.11, B.12, B.13, custom. Custom tables are taken in that order.
    const unsigned sel_fs = huffman_flags & 3;
    const unsigned sel_ds = (huffman_flags >> 2) & 3;
    const unsigned sel_dt = (huffman_flags >> 4) & 3;
    if (sel_fs == 2) return;
    unsigned custom = 0;
    const auto pick = [&](unsigned sel, unsigned first_standard) -> const HuffmanTable* {
      if (sel == 3) return find_referred_table(custom++, seg.referred, ctx.code_tables);
      return &standard_huffman_table(first_standard + sel);
    };
    TextCoding coding;
    coding.reader = &reader;
    coding.fs = pick(sel_fs, 6);
    coding.ds = pick(sel_ds, 8);
    coding.dt = pick(sel_dt, 11);
    coding.symbol_ids = &*ids;
    if (!coding.fs || !coding.ds || !coding.dt) return;
    region = decode_text_region(p, coding, symbols, ctx.budget);
  }
  if (region) place_region(ctx, *region, *info);
}

}  // namespace ofd::codecs::jbig2
