// Symbol dictionary decoding.
//
// Nothing is sized from the declared counts: SDNUMNEWSYMS and the export
// total are 32-bit fields, so the new symbols grow one at a time as they
// are decoded (in a deque, whose elements stay put, so the pointer list
// handed to aggregate symbols stays valid) and the export flags are kept
// as runs. Export decoding stops as soon as its position passes the last
// symbol that exists: later flags could export nothing.
//
// Every symbol made or exported is charged its area (a pixel the
// arithmetic decoder decodes at kArithmeticPixelWork, which is what it
// costs) plus a fixed overhead to the work budget, which bounds the number
// of symbol records a call can hold as well as the pixels; a bitmap
// decoded is charged its rows as well (kRowWork), which cost their set-up
// however narrow they are. Each height class and each width a Huffman
// class reads are charged as they are read: a Huffman class's symbols are
// made only after all of its widths, and an arithmetic class may make no
// symbol at all.
//
// An arithmetic dictionary may keep its generic and refinement contexts
// for later dictionaries (retain flag) and may start from those of the
// last dictionary it refers to (used flag); an encoder that sets the used
// flag codes the new symbols on those statistics, so fresh contexts would
// decode different symbols.
#include "codecs/jbig2/detail/symbol_dict.h"

#include <algorithm>
#include <cstring>
#include <deque>

#include "base/byte_order.h"
#include "codecs/jbig2/detail/bitmap_ops.h"
#include "codecs/jbig2/detail/decoder_context.h"
#include "codecs/jbig2/detail/generic_region.h"
#include "codecs/jbig2/detail/huffman_decoder.h"
#include "codecs/jbig2/detail/huffman_table.h"
#include "codecs/jbig2/detail/integer_decoder.h"
#include "codecs/jbig2/detail/mmr.h"
#include "codecs/jbig2/detail/refinement_region.h"
#include "codecs/jbig2/detail/text_region.h"
#include "codecs/limits.h"

namespace ofd::codecs::jbig2 {

namespace {

struct DictHeader {
  bool huffman = false;           // SDHUFF
  bool refagg = false;            // SDREFAGG
  bool context_used = false;      // bitmap coding context used
  bool context_retained = false;  // bitmap coding context retained
  unsigned sel_dh = 0;            // SDHUFFDH
  unsigned sel_dw = 0;            // SDHUFFDW
  unsigned sel_bmsize = 0;        // SDHUFFBMSIZE
  unsigned gb_template = 0;       // SDTEMPLATE
  unsigned r_template = 0;        // SDRTEMPLATE
  std::vector<AtPixel> at;        // SDAT
  std::vector<AtPixel> r_at;      // SDRAT
  std::uint32_t num_new = 0;      // SDNUMNEWSYMS
  std::uint64_t coded_offset = 0;
};

std::optional<DictHeader> read_header(std::span<const std::uint8_t> data) {
  if (!base::fits(data.size(), 0, 2)) return std::nullopt;
  const std::uint32_t flags = base::load_be16(data, 0);
  DictHeader h;
  h.huffman = (flags & 1) != 0;
  h.refagg = (flags & 2) != 0;
  h.sel_dh = (flags >> 2) & 3;
  h.sel_dw = (flags >> 4) & 3;
  h.sel_bmsize = (flags >> 6) & 1;
  h.context_used = (flags & 0x100) != 0;
  h.context_retained = (flags & 0x200) != 0;
  h.gb_template = (flags >> 10) & 3;
  h.r_template = (flags >> 12) & 1;
  std::uint64_t off = 2;
  const auto read_pairs = [&](std::vector<AtPixel>& out, unsigned n) {
    if (!base::fits(data.size(), off, 2 * n)) return false;
    for (unsigned i = 0; i < n; ++i) {
      out.push_back({static_cast<std::int8_t>(data[off]), static_cast<std::int8_t>(data[off + 1])});
      off += 2;
    }
    return true;
  };
  if (!h.huffman && !read_pairs(h.at, h.gb_template == 0 ? 4 : 1)) return std::nullopt;
  if (h.refagg && h.r_template == 0 && !read_pairs(h.r_at, 2)) return std::nullopt;
  if (!base::fits(data.size(), off, 8)) return std::nullopt;
  h.num_new = base::load_be32(data, off + 4);  // SDNUMEXSYMS at off is not used
  h.coded_offset = off + 8;
  return h;
}

// The symbols decoded so far: the bitmaps, and pointers to the inputs
// followed by them, as aggregate symbols and exports index them.
struct NewSymbols {
  std::deque<Jbig2Bitmap> bitmaps;
  std::vector<const Jbig2Bitmap*> all;  // inputs, then bitmaps
  std::size_t num_inputs = 0;

  std::uint64_t decoded() const { return bitmaps.size(); }
  void add(Jbig2Bitmap b) {
    bitmaps.push_back(std::move(b));
    all.push_back(&bitmaps.back());
  }
};

// Appends a run of export flags, cut at `total`; merges runs of one kind.
void add_run(std::vector<ExportRun>& runs, bool exported, std::int64_t length, std::uint64_t& pos,
             std::uint64_t total) {
  if (length <= 0) return;
  const std::uint64_t n = std::min<std::uint64_t>(static_cast<std::uint64_t>(length), total - pos);
  if (n == 0) return;
  if (!runs.empty() && runs.back().exported == exported) {
    runs.back().length += n;
  } else {
    runs.push_back({exported, n});
  }
  pos += n;
}

// Decodes the export runs; `next` gives one run length, or nothing to stop.
template <typename Next>
std::vector<ExportRun> decode_export_runs(std::uint64_t total, std::uint64_t available,
                                          WorkBudget& budget, Next next) {
  std::vector<ExportRun> runs;
  std::uint64_t pos = 0;
  bool exported = false;
  // Each run is charged: runs of length 0 move nothing on, and past the end
  // of the data the arithmetic decoder gives them for ever.
  for (std::uint64_t i = 0; i < kMaxExportRuns && pos < total && pos < available; ++i) {
    if (!budget.charge(kExportRunWork)) break;
    const std::optional<std::int64_t> length = next();
    if (!length) break;
    add_run(runs, exported, *length, pos, total);
    exported = !exported;
  }
  return runs;
}

// Huffman path: height classes of symbols cut from collective bitmaps.
void decode_huffman_symbols(const DictHeader& h, std::span<const std::uint8_t> coded,
                            const HuffmanTable& dh, const HuffmanTable& dw,
                            const HuffmanTable& bmsize, HuffmanBitReader& reader, NewSymbols& syms,
                            WorkBudget& budget) {
  std::int64_t height = 0;
  for (std::uint64_t cls = 0; cls < kMaxHeightClasses && syms.decoded() < h.num_new; ++cls) {
    if (!budget.charge(kHeightClassWork)) return;
    const HuffmanResult hcdh = huffman_decode(dh, reader);
    if (!hcdh.is_value()) return;
    height += hcdh.value;
    if (height > kMaxSymbolSide || height < 0) return;

    std::vector<std::uint32_t> widths;
    std::int64_t sym_width = 0;
    std::int64_t tot_width = 0;
    while (widths.size() < kMaxClassSymbolsHuffman) {
      if (!budget.charge(kSymbolWidthWork)) return;
      const HuffmanResult d = huffman_decode(dw, reader);
      if (!d.is_value()) break;
      sym_width += d.value;
      tot_width += sym_width;
      if (sym_width > kMaxSymbolSide || sym_width < 0 || tot_width > kMaxTotalWidth ||
          tot_width < 0) {
        break;
      }
      widths.push_back(static_cast<std::uint32_t>(sym_width));
    }
    tot_width = std::clamp<std::int64_t>(tot_width, 0, kMaxTotalWidth);
    const HuffmanResult size = huffman_decode(bmsize, reader);
    const std::uint64_t bm_size =
        size.is_value() && size.value > 0 ? static_cast<std::uint64_t>(size.value) : 0;
    reader.align();

    const std::uint64_t w = static_cast<std::uint64_t>(tot_width);
    const std::uint64_t hh = static_cast<std::uint64_t>(height);
    const bool fits_caps = bitmap_fits_caps(w, hh);
    if (fits_caps && !budget.charge(decoding_work(1, w, hh) + kSymbolWork)) return;
    Jbig2Bitmap collective = make_bitmap(fits_caps ? static_cast<std::uint32_t>(w) : 1,
                                         fits_caps ? static_cast<std::uint32_t>(hh) : 1, 0);
    const std::uint64_t start = reader.byte_position();
    if (bm_size != 0) {
      const std::uint64_t avail = start < coded.size() ? coded.size() - start : 0;
      if (fits_caps) {
        MmrBitReader mmr{
            coded.subspan(static_cast<std::size_t>(std::min(start, std::uint64_t{coded.size()})),
                          static_cast<std::size_t>(std::min(bm_size, avail)))};
        collective = mmr_decode_region(mmr, collective.width, collective.height);
      }
      reader.skip_bytes(bm_size);
    } else {
      const std::uint64_t row_bytes = (w + 7) / 8;
      // A class of zero-width symbols has no row bytes to copy, and its
      // collective bitmap no storage to copy them to.
      if (fits_caps && row_bytes != 0) {
        for (std::uint64_t y = 0; y < hh; ++y) {
          const std::uint64_t from = start + y * row_bytes;
          if (from >= coded.size()) break;
          const std::uint64_t n = std::min<std::uint64_t>(row_bytes, coded.size() - from);
          std::memcpy(collective.data.data() + y * collective.stride, coded.data() + from, n);
        }
        // Bits past the class's width are not part of any symbol.
        const unsigned spare = static_cast<unsigned>((8 - (w & 7)) & 7);
        if (spare != 0) {
          for (std::uint64_t y = 0; y < hh; ++y) {
            collective.data[y * collective.stride + collective.stride - 1] &=
                static_cast<std::uint8_t>(0xFFu << spare);
          }
        }
      }
      reader.skip_bytes(row_bytes * hh);
    }

    if (widths.size() == 1) {
      if (!budget.charge(kSymbolWork)) return;
      syms.add(std::move(collective));
      continue;
    }
    std::uint64_t x = 0;
    for (std::uint32_t sw : widths) {
      if (!budget.charge(std::uint64_t{sw} * hh + kSymbolWork)) return;
      syms.add(extract_bitmap_columns(collective, x, x + sw));
      x += sw;
    }
  }
}

// Arithmetic path state shared by all symbols of the dictionary.
struct ArithState {
  MqDecoder decoder;
  IntegerContext iadh, iadw, iaex, iaai;
  MqContexts generic;
  TextArithContexts text;
};

// One refined symbol (REFAGGNINST 1).
std::optional<Jbig2Bitmap> decode_refined_symbol(const DictHeader& h, ArithState& st,
                                                 const NewSymbols& syms, unsigned code_length,
                                                 std::uint32_t width, std::uint32_t height,
                                                 WorkBudget& budget) {
  const std::uint32_t id =
      mq_decode_iaid(st.decoder, st.text.iaid.ensure(iaid_context_count(code_length)), code_length);
  const auto rdx = mq_decode_int(st.decoder, st.text.iardx.ensure(kIaxContexts));
  const auto rdy = mq_decode_int(st.decoder, st.text.iardy.ensure(kIaxContexts));
  const Jbig2Bitmap* ref = id < syms.all.size() ? syms.all[id] : nullptr;
  if (!budget.charge(decoding_work(kArithmeticPixelWork, width, height) + kSymbolWork +
                     take_integer_work(st.decoder))) {
    return std::nullopt;
  }
  if (ref == nullptr) return make_bitmap(width, height, 0);
  if (!bitmap_fits_caps(width, height)) return *ref;
  RefinementParams rp;
  rp.width = width;
  rp.height = height;
  rp.gr_template = h.r_template;
  rp.at = h.r_at;
  rp.ox = -std::int64_t{rdx.value_or(0)};
  rp.oy = -std::int64_t{rdy.value_or(0)};
  return decode_refinement_region(st.decoder, st.text.refinement, rp, *ref, &budget);
}

// Number of context entries in a retained set, as charged to the budget.
std::uint64_t context_entries(const MqContexts& generic, const RefinementContexts& refinement) {
  return std::uint64_t{generic.size()} + refinement.template0.size() + refinement.template1.size();
}

// T.88 7.4.2.2: a dictionary whose "context used" flag is set starts its
// generic and refinement coding from the contexts retained by the last
// dictionary it refers to; without a retained set it starts fresh. The
// integer contexts always start fresh.
void adopt_retained_contexts(std::span<const std::uint32_t> referred, Jbig2Context& ctx,
                             ArithState& st) {
  for (auto it = referred.rbegin(); it != referred.rend(); ++it) {
    if (!ctx.symbol_dicts.contains(*it)) continue;
    const auto kept = ctx.dict_contexts.find(*it);
    if (kept == ctx.dict_contexts.end()) return;
    if (!ctx.budget.charge(context_entries(kept->second.generic, kept->second.refinement))) return;
    st.generic = kept->second.generic;
    st.text.refinement = kept->second.refinement;
    return;
  }
}

// Keeps the dictionary's generic and refinement contexts under its number.
void retain_contexts(std::uint32_t number, Jbig2Context& ctx, ArithState& st) {
  if (!ctx.dict_contexts.contains(number) && ctx.dict_contexts.size() >= kMaxRetainedDictContexts) {
    return;
  }
  if (!ctx.budget.charge(context_entries(st.generic, st.text.refinement))) return;
  ctx.dict_contexts[number] =
      RetainedDictContexts{std::move(st.generic), std::move(st.text.refinement)};
}

void decode_arith_symbols(const DictHeader& h, ArithState& st, NewSymbols& syms,
                          unsigned code_length, WorkBudget& budget) {
  std::int64_t height = 0;
  for (std::uint64_t cls = 0; cls < kMaxHeightClasses && syms.decoded() < h.num_new; ++cls) {
    if (!budget.charge(kHeightClassWork + take_integer_work(st.decoder))) return;
    const auto hcdh = mq_decode_int(st.decoder, st.iadh.ensure(kIaxContexts));
    if (!hcdh) return;
    height += *hcdh;
    if (height > kMaxSymbolSide || height < 0) return;
    std::int64_t sym_width = 0;
    std::int64_t tot_width = 0;
    for (std::uint64_t n = 0; n < kMaxClassSymbolsArith; ++n) {
      const auto dw = mq_decode_int(st.decoder, st.iadw.ensure(kIaxContexts));
      if (!dw) break;
      sym_width += *dw;
      if (sym_width > kMaxSymbolSide || sym_width < 0) break;
      tot_width += sym_width;
      if (tot_width > kMaxTotalWidth) break;
      const auto w = static_cast<std::uint32_t>(sym_width);
      const auto hh = static_cast<std::uint32_t>(height);
      if (!h.refagg) {
        if (w > kMaxGenericSymbolSide || hh > kMaxGenericSymbolSide ||
            std::uint64_t{w} * hh > kMaxGenericSymbolPixels) {
          return;
        }
        if (!budget.charge(decoding_work(kArithmeticPixelWork, w, hh) + kSymbolWork +
                           take_integer_work(st.decoder))) {
          return;
        }
        if (st.generic.empty()) st.generic.assign(65536, MqContext{});
        GenericRegionParams gp;
        gp.width = w;
        gp.height = hh;
        gp.gb_template = h.gb_template;
        gp.at = h.at;
        syms.add(decode_generic_mq(st.decoder, st.generic, gp, {}, &budget));
        continue;
      }
      const auto instances = mq_decode_int(st.decoder, st.iaai.ensure(kIaxContexts));
      if (!instances || *instances < 1 || *instances > kMaxAggregateInstances) return;
      if (*instances == 1) {
        auto symbol = decode_refined_symbol(h, st, syms, code_length, w, hh, budget);
        if (!symbol) return;
        syms.add(std::move(*symbol));
        continue;
      }
      if (!bitmap_fits_caps(w, hh)) return;
      TextRegionParams tp;
      tp.refine = true;
      tp.width = w;
      tp.height = hh;
      tp.num_instances = static_cast<std::uint64_t>(*instances);
      tp.symbol_code_length = code_length;
      tp.ref_corner = kTopLeft;
      tp.r_template = h.r_template;
      tp.r_at = h.r_at;
      TextCoding coding{&st.decoder, &st.text};
      auto symbol = decode_text_region(tp, coding, syms.all, budget);
      if (!symbol || !budget.charge(kSymbolWork + take_integer_work(st.decoder))) return;
      syms.add(std::move(*symbol));
    }
  }
}

}  // namespace

std::vector<const Jbig2Bitmap*> collect_referred_symbols(std::span<const std::uint32_t> referred,
                                                         const Jbig2Context& ctx) {
  std::vector<const Jbig2Bitmap*> out;
  for (std::uint32_t number : referred) {
    const auto it = ctx.symbol_dicts.find(number);
    if (it == ctx.symbol_dicts.end()) continue;
    for (const Jbig2Bitmap& b : it->second) out.push_back(&b);
  }
  return out;
}

Jbig2Bitmap extract_bitmap_columns(const Jbig2Bitmap& bitmap, std::uint64_t first,
                                   std::uint64_t end) {
  end = std::min<std::uint64_t>(end, bitmap.width);
  const std::uint64_t width = end > first ? end - first : 0;
  if (!bitmap_fits_caps(width, bitmap.height)) return make_bitmap(1, 1, 0);
  Jbig2Bitmap out = make_bitmap(static_cast<std::uint32_t>(width), bitmap.height, 0);
  // The source moved left by `first` columns onto the white result: the
  // region placement clips to the result's width and keeps its spare bits
  // clear. first < bitmap.width <= kMaxBitmapSide here, so it fits the
  // offset.
  if (width != 0) or_bitmap_at(out, bitmap, -static_cast<std::int32_t>(first), 0);
  return out;
}

std::vector<Jbig2Bitmap> select_exported_symbols(std::span<const Jbig2Bitmap* const> inputs,
                                                 std::span<const Jbig2Bitmap* const> new_symbols,
                                                 std::span<const ExportRun> runs,
                                                 std::uint64_t total, WorkBudget& budget) {
  std::vector<Jbig2Bitmap> out;
  const std::uint64_t available =
      std::min<std::uint64_t>(total, std::uint64_t{inputs.size()} + new_symbols.size());
  std::uint64_t pos = 0;
  for (const ExportRun& run : runs) {
    if (pos >= available) break;
    const std::uint64_t end = std::min(available, pos + std::min(run.length, available));
    if (run.exported) {
      for (std::uint64_t j = pos; j < end; ++j) {
        const Jbig2Bitmap* b = j < inputs.size() ? inputs[j] : new_symbols[j - inputs.size()];
        if (!budget.charge(std::uint64_t{b->width} * b->height + kSymbolWork)) return out;
        out.push_back(*b);
      }
    }
    pos = end;
  }
  return out;
}

std::optional<std::vector<Jbig2Bitmap>> decode_symbol_dictionary(const Jbig2Segment& seg,
                                                                 Jbig2Context& ctx) {
  const std::optional<DictHeader> h = read_header(seg.data);
  if (!h) return std::nullopt;
  if (h->huffman && h->refagg) {
    // Its symbols matter only to the segments that refer to it.
    if (ctx.is_referred(seg.number)) ctx.leave_out(LeftOutCoding::kHuffmanSymbolRefinement);
    return std::nullopt;
  }
  NewSymbols syms;
  syms.all = collect_referred_symbols(seg.referred, ctx);
  syms.num_inputs = syms.all.size();
  const std::uint64_t total = std::uint64_t{syms.num_inputs} + h->num_new;
  const unsigned code_length = symbol_code_length(total);
  const std::span<const std::uint8_t> coded = seg.data.subspan(h->coded_offset);

  std::vector<ExportRun> runs;
  const auto available = [&] { return std::uint64_t{syms.all.size()}; };
  if (h->huffman) {
    if (h->sel_dh == 2 || h->sel_dw == 2) return std::nullopt;
    unsigned custom = 0;
    const auto pick = [&](unsigned sel, bool is_custom, unsigned standard) -> const HuffmanTable* {
      if (is_custom) return find_referred_table(custom++, seg.referred, ctx.code_tables);
      return &standard_huffman_table(standard + sel);
    };
    const HuffmanTable* dh = pick(h->sel_dh, h->sel_dh == 3, 4);
    const HuffmanTable* dw = pick(h->sel_dw, h->sel_dw == 3, 2);
    const HuffmanTable* bmsize = pick(0, h->sel_bmsize == 1, 1);
    if (!dh || !dw || !bmsize) return std::nullopt;
    HuffmanBitReader reader{coded};
    decode_huffman_symbols(*h, coded, *dh, *dw, *bmsize, reader, syms, ctx.budget);
    const HuffmanTable& b1 = standard_huffman_table(1);
    runs = decode_export_runs(total, available(), ctx.budget, [&]() -> std::optional<std::int64_t> {
      const HuffmanResult r = huffman_decode(b1, reader);
      return r.is_value() ? r.value : 0;
    });
  } else {
    ArithState st{mq_init(coded)};
    if (h->context_used) adopt_retained_contexts(seg.referred, ctx, st);
    decode_arith_symbols(*h, st, syms, code_length, ctx.budget);
    runs = decode_export_runs(total, available(), ctx.budget, [&]() -> std::optional<std::int64_t> {
      const auto v = mq_decode_int(st.decoder, st.iaex.ensure(kIaxContexts));
      if (!v || !ctx.budget.charge(take_integer_work(st.decoder))) return std::nullopt;
      return *v;
    });
    if (h->context_retained) retain_contexts(seg.number, ctx, st);
  }
  const std::span<const Jbig2Bitmap* const> all(syms.all);
  return select_exported_symbols(all.first(syms.num_inputs), all.subspan(syms.num_inputs), runs,
                                 total, ctx.budget);
}

void handle_symbol_dict_segment(Jbig2Context& ctx, const Jbig2Segment& seg) {
  auto symbols = decode_symbol_dictionary(seg, ctx);
  if (symbols) ctx.symbol_dicts[seg.number] = std::move(*symbols);
}

}  // namespace ofd::codecs::jbig2
