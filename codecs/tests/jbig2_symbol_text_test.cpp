// Symbol dictionaries and text regions, arithmetic and Huffman coded, with
// streams built here: symbols are coded, exported, and drawn by text
// regions in every reference corner, plain and transposed.
#include <gtest/gtest.h>


#include "codecs/jbig2/detail/bitmap_ops.h"
#include "codecs/jbig2/detail/integer_decoder.h"
#include "codecs/jbig2/detail/jbig2_decode_impl.h"
#include "codecs/jbig2/detail/symbol_dict.h"
#include "codecs/jbig2/detail/text_region.h"
#include "codecs/jbig2/jbig2.h"
#include "jbig2_test_streams.h"

namespace jbig2_symbol_text_test {
namespace {

using namespace ofd::codecs::jbig2;
using jbig2_test::BitWriter;
using jbig2_test::concat;
using jbig2_test::huffman_dictionary;
using jbig2_test::huffman_text;
using jbig2_test::MqEncoder;
using jbig2_test::put_u32;
using jbig2_test::text_header;
using Bytes = std::vector<std::uint8_t>;

// Symbol A is 3 x 2, symbol B 2 x 4; both distinct from any shift of the
// other.
Jbig2Bitmap symbol_a() {
  Jbig2Bitmap b = make_bitmap(3, 2, 0);
  set_pixel(b, 0, 0, 1);
  set_pixel(b, 2, 0, 1);
  set_pixel(b, 1, 1, 1);
  return b;
}
Jbig2Bitmap symbol_b() {
  Jbig2Bitmap b = make_bitmap(2, 4, 0);
  set_pixel(b, 0, 0, 1);
  set_pixel(b, 1, 1, 1);
  set_pixel(b, 0, 2, 1);
  set_pixel(b, 1, 3, 1);
  return b;
}

std::optional<std::int64_t> none() {
  return std::nullopt;
}

// Arithmetic dictionary data (template 0, nominal AT pixels) of A and B in
// height order (A in class 2, B in class 4), exporting both.
Bytes arith_dictionary() {
  Bytes d = {0x00, 0x00};
  for (const AtPixel& p : nominal_at_pixels(0)) {
    d.push_back(static_cast<std::uint8_t>(p.x));
    d.push_back(static_cast<std::uint8_t>(p.y));
  }
  put_u32(d, 2);  // exported
  put_u32(d, 2);  // new
  MqEncoder enc;
  std::vector<MqContext> iadh(kIaxContexts), iadw(kIaxContexts), iaex(kIaxContexts);
  std::vector<MqContext> generic(65536);
  const auto at = nominal_at_pixels(0);
  jbig2_test::encode_int(enc, iadh, 2);
  jbig2_test::encode_int(enc, iadw, 3);
  jbig2_test::encode_generic_into(enc, generic, symbol_a(), 0, false, at);
  jbig2_test::encode_int(enc, iadw, none());
  jbig2_test::encode_int(enc, iadh, 2);
  jbig2_test::encode_int(enc, iadw, 2);
  jbig2_test::encode_generic_into(enc, generic, symbol_b(), 0, false, at);
  jbig2_test::encode_int(enc, iadw, none());
  jbig2_test::encode_int(enc, iaex, 0);
  jbig2_test::encode_int(enc, iaex, 2);
  const Bytes coded = enc.finish();
  d.insert(d.end(), coded.begin(), coded.end());
  return d;
}

// Arithmetic text region: one strip at STRIPT 10 with A at FIRSTS 5, then
// B after IDS 1.
Bytes arith_text(unsigned ref_corner, bool transposed) {
  const std::uint16_t flags =
      static_cast<std::uint16_t>((ref_corner << 4) | (transposed ? 0x40 : 0));
  Bytes d = text_header(24, 24, flags, std::nullopt, 2);
  MqEncoder enc;
  std::vector<MqContext> iadt(kIaxContexts), iafs(kIaxContexts), iads(kIaxContexts);
  std::vector<MqContext> iaid(kIaidContexts);
  jbig2_test::encode_int(enc, iadt, 0);
  jbig2_test::encode_int(enc, iadt, 10);
  jbig2_test::encode_int(enc, iafs, 5);
  jbig2_test::encode_iaid(enc, iaid, 1, 0);
  jbig2_test::encode_int(enc, iads, 1);
  jbig2_test::encode_iaid(enc, iaid, 1, 1);
  jbig2_test::encode_int(enc, iads, none());
  const Bytes coded = enc.finish();
  d.insert(d.end(), coded.begin(), coded.end());
  return d;
}

struct Placement {
  const char* name;
  unsigned ref_corner;
  bool transposed;
  int ax, ay;  // top-left of A
  int bx, by;  // top-left of B
};

// Worked out by hand from the reference corner rules: plain regions run S
// to the right, transposed ones down; right corners place by the right
// column, bottom corners by the bottom row.
const Placement kPlacements[] = {
    {"topleft", 1, false, 5, 10, 8, 10},
    {"bottomleft", 0, false, 5, 9, 8, 7},
    {"topright", 3, false, 5, 10, 8, 10},
    {"bottomright", 2, false, 5, 9, 8, 7},
    {"topleft transposed", 1, true, 10, 5, 10, 7},
    {"topright transposed", 3, true, 8, 5, 9, 7},
    {"bottomleft transposed", 0, true, 10, 5, 10, 7},
    {"bottomright transposed", 2, true, 8, 5, 9, 7},
};

Jbig2Bitmap expected_page(int ax, int ay, int bx, int by) {
  Jbig2Bitmap page = make_bitmap(24, 24, 0);
  compose_region(page, symbol_a(), ax, ay, 0);
  compose_region(page, symbol_b(), bx, by, 0);
  return page;
}

TEST(Jbig2Text, ArithmeticInstancesInEveryCorner) {
  for (const Placement& c : kPlacements) {
    SCOPED_TRACE(c.name);
    const Bytes stream =
        concat({jbig2_test::segment(0, 48, jbig2_test::page_info_data(24, 24)),
                jbig2_test::segment(1, 0, arith_dictionary()),
                jbig2_test::segment_referring(2, 6, {1}, arith_text(c.ref_corner, c.transposed))});
    const auto page = decode_jbig2(stream);
    ASSERT_TRUE(page);
    EXPECT_TRUE(jbig2_test::same_pixels(*page, expected_page(c.ax, c.ay, c.bx, c.by)));
  }
}

// The integers of a text region are charged their decisions: the same two
// instances placed with longer integers cost the decisions those take
// (IAx: 4 for magnitudes up to 3, 7 up to 19, 10 up to 83, 13 up to 339,
// 18 up to 4435, 38 beyond), all else being equal.
TEST(Jbig2Text, IntegersAreChargedTheirDecisions) {
  const auto work_of = [](std::int64_t first_s, std::int64_t ds) {
    Bytes d = text_header(24, 24, 0x0010, std::nullopt, 2);
    MqEncoder enc;
    std::vector<MqContext> iadt(kIaxContexts), iafs(kIaxContexts), iads(kIaxContexts);
    std::vector<MqContext> iaid(kIaidContexts);
    jbig2_test::encode_int(enc, iadt, 0);
    jbig2_test::encode_int(enc, iadt, 10);
    jbig2_test::encode_int(enc, iafs, first_s);
    jbig2_test::encode_iaid(enc, iaid, 1, 0);
    jbig2_test::encode_int(enc, iads, ds);
    jbig2_test::encode_iaid(enc, iaid, 1, 1);
    jbig2_test::encode_int(enc, iads, none());
    const Bytes coded = enc.finish();
    d.insert(d.end(), coded.begin(), coded.end());
    const Bytes stream = concat({jbig2_test::segment(0, 48, jbig2_test::page_info_data(24, 24)),
                                 jbig2_test::segment(1, 0, arith_dictionary()),
                                 jbig2_test::segment_referring(2, 6, {1}, d)});
    Jbig2DecodeTrace trace;
    EXPECT_TRUE(decode_jbig2_within(stream, kWorkBudgetCeiling, &trace).has_value());
    return trace.work;
  };
  const std::uint64_t base = work_of(5, 1);  // FIRSTS 7 decisions, IDS 4
  const struct {
    std::int64_t first_s, ds;
    std::uint64_t more_decisions;
  } cases[] = {
      {5, 1, 0},
      {20, 1, 10 - 7},
      {5, -300, 13 - 4},
      {5000, 5000, (38 - 7) + (38 - 4)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(work_of(c.first_s, c.ds) - base, kIntegerDecisionWork * c.more_decisions)
        << c.first_s << ", " << c.ds;
  }
}

TEST(Jbig2Text, HuffmanDictionaryAndRegion) {
  // Collective rows: columns 0-2 are symbol 0 (a 3-wide box outline),
  // columns 3-7 symbol 1.
  const Bytes dict = huffman_dictionary(0b10110001, 0b01001110);
  Jbig2Context ctx;
  const Jbig2Segment dict_seg{1, 0, {}, dict};
  const auto symbols = decode_symbol_dictionary(dict_seg, ctx);
  ASSERT_TRUE(symbols);
  ASSERT_EQ(symbols->size(), 2u);
  EXPECT_EQ((*symbols)[0].width, 3u);
  EXPECT_EQ((*symbols)[1].width, 5u);
  EXPECT_EQ((*symbols)[0].data, (Bytes{0b10100000, 0b01000000}));
  EXPECT_EQ((*symbols)[1].data, (Bytes{0b10001000, 0b01110000}));

  const Bytes stream = concat({jbig2_test::segment(0, 48, jbig2_test::page_info_data(24, 24)),
                               jbig2_test::segment(1, 0, dict),
                               jbig2_test::segment_referring(2, 6, {1}, huffman_text())});
  const auto page = decode_jbig2(stream);
  ASSERT_TRUE(page);
  Jbig2Bitmap expected = make_bitmap(24, 24, 0);
  compose_region(expected, (*symbols)[0], 5, 10, 0);
  compose_region(expected, (*symbols)[1], 8, 10, 0);
  EXPECT_TRUE(jbig2_test::same_pixels(*page, expected));
}

TEST(Jbig2Text, RegionWithoutSymbolsIsItsDefaultPixel) {
  // SBDEFPIXEL 1, no dictionary referred to: an all-black region.
  const Bytes stream = concat({jbig2_test::segment(0, 48, jbig2_test::page_info_data(8, 4)),
                               jbig2_test::segment(2, 6, text_header(8, 4, 0x0210, {}, 5))});
  const auto page = decode_jbig2(stream);
  ASSERT_TRUE(page);
  EXPECT_EQ(count_black_bits(*page), 32u);
}

TEST(Jbig2Symbols, ExportsInputsAndOnlyDecodedSymbols) {
  Jbig2Context ctx;
  ctx.symbol_dicts[1] = {symbol_a(), symbol_b(), symbol_a()};
  // No new symbols; export runs 0 then 3 exports the three inputs.
  Bytes d = {0x00, 0x01};
  put_u32(d, 3);
  put_u32(d, 0);
  const Bytes runs = BitWriter().bits("0 0000 0 0011").bytes();
  d.insert(d.end(), runs.begin(), runs.end());
  auto out = decode_symbol_dictionary(Jbig2Segment{2, 0, {1}, d}, ctx);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->size(), 3u);

  // Flags that ask for 5 new symbols, none coded: only the inputs go out.
  Bytes e = {0x00, 0x01};
  put_u32(e, 8);
  put_u32(e, 5);
  // HCDH from the upper range of B.4, far beyond any height: decoding ends.
  const Bytes more = BitWriter().bits("11111").value(0xFFFFFFFF, 32).bits("0 0000 0 1000").bytes();
  e.insert(e.end(), more.begin(), more.end());
  out = decode_symbol_dictionary(Jbig2Segment{3, 0, {1}, e}, ctx);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->size(), 3u);

  // Huffman with refinement is passed over.
  Bytes f = {0x00, 0x03};
  put_u32(f, 0);
  put_u32(f, 0);
  EXPECT_FALSE(decode_symbol_dictionary(Jbig2Segment{4, 0, {1}, f}, ctx));
}

// Two aggregate symbols in one class, each two instances of the input
// symbols: the second decodes only if the first one's strip-ending OOB was
// read off the shared decoder.
TEST(Jbig2Symbols, AggregateSymbolsShareTheDecoder) {
  Jbig2Context ctx;
  ctx.symbol_dicts[1] = {symbol_a(), symbol_b()};
  Bytes d = {0x00, 0x02};  // SDREFAGG, templates 0
  for (const AtPixel& p : nominal_at_pixels(0)) {
    d.push_back(static_cast<std::uint8_t>(p.x));
    d.push_back(static_cast<std::uint8_t>(p.y));
  }
  for (std::uint8_t b : {0x00, 0xFF, 0xFF, 0xFF}) d.push_back(b);  // SDRAT (0,-1), (-1,-1)
  put_u32(d, 2);
  put_u32(d, 2);
  MqEncoder enc;
  const auto iax = [] { return std::vector<MqContext>(kIaxContexts); };
  auto iadh = iax(), iadw = iax(), iaai = iax(), iaex = iax();
  auto iadt = iax(), iafs = iax(), iads = iax(), iari = iax();
  std::vector<MqContext> iaid(kIaidContexts);
  // SBSYMCODELEN: 2 inputs + 2 new symbols need 2 bits.
  const auto aggregate = [&](std::uint32_t first, std::uint32_t second, std::int64_t ids) {
    jbig2_test::encode_int(enc, iaai, 2);
    jbig2_test::encode_int(enc, iadt, 0);
    jbig2_test::encode_int(enc, iadt, 0);
    jbig2_test::encode_int(enc, iafs, 0);
    jbig2_test::encode_iaid(enc, iaid, 2, first);
    jbig2_test::encode_int(enc, iari, 0);
    jbig2_test::encode_int(enc, iads, ids);
    jbig2_test::encode_iaid(enc, iaid, 2, second);
    jbig2_test::encode_int(enc, iari, 0);
    jbig2_test::encode_int(enc, iads, none());
  };
  jbig2_test::encode_int(enc, iadh, 4);
  jbig2_test::encode_int(enc, iadw, 5);
  aggregate(0, 1, 1);  // A at S 0, B at S 3
  jbig2_test::encode_int(enc, iadw, 0);
  aggregate(1, 0, 1);  // B at S 0, A at S 2
  jbig2_test::encode_int(enc, iadw, none());
  jbig2_test::encode_int(enc, iaex, 2);
  jbig2_test::encode_int(enc, iaex, 2);
  const Bytes coded = enc.finish();
  d.insert(d.end(), coded.begin(), coded.end());

  const auto out = decode_symbol_dictionary(Jbig2Segment{2, 0, {1}, d}, ctx);
  ASSERT_TRUE(out);
  ASSERT_EQ(out->size(), 2u);
  Jbig2Bitmap first = make_bitmap(5, 4, 0);
  compose_region(first, symbol_a(), 0, 0, 0);
  compose_region(first, symbol_b(), 3, 0, 0);
  Jbig2Bitmap second = make_bitmap(5, 4, 0);
  compose_region(second, symbol_b(), 0, 0, 0);
  compose_region(second, symbol_a(), 2, 0, 0);
  EXPECT_TRUE(jbig2_test::same_pixels((*out)[0], first));
  EXPECT_TRUE(jbig2_test::same_pixels((*out)[1], second));
}

// An arithmetic dictionary of one height class: new symbols of one height,
// each coded as a generic region or (with `refine`) as a refinement of
// input symbol i, on the caller's bitmap contexts, so that a test can
// carry them from one dictionary to the next as an encoder that retains
// them does. Exports the new symbols only.
struct DictionaryCoding {
  std::uint16_t flags;  // bits 8 and 9: contexts used, retained
  bool refine;
  std::vector<Jbig2Bitmap> inputs;  // the referred-to dictionary's symbols
  std::vector<Jbig2Bitmap> symbols;
};

Bytes coded_dictionary(const DictionaryCoding& c, std::vector<MqContext>& generic,
                       std::vector<MqContext>& refinement) {
  Bytes d = {static_cast<std::uint8_t>(c.flags >> 8),
             static_cast<std::uint8_t>(c.flags | (c.refine ? 0x02 : 0x00))};
  const auto at = nominal_at_pixels(0);
  for (const AtPixel& p : at) {
    d.push_back(static_cast<std::uint8_t>(p.x));
    d.push_back(static_cast<std::uint8_t>(p.y));
  }
  const std::vector<AtPixel> r_at = {{-1, -1}, {-1, -1}};
  if (c.refine) {
    for (const AtPixel& p : r_at) {
      d.push_back(static_cast<std::uint8_t>(p.x));
      d.push_back(static_cast<std::uint8_t>(p.y));
    }
  }
  put_u32(d, static_cast<std::uint32_t>(c.symbols.size()));
  put_u32(d, static_cast<std::uint32_t>(c.symbols.size()));
  MqEncoder enc;
  const auto iax = [] { return std::vector<MqContext>(kIaxContexts); };
  auto iadh = iax(), iadw = iax(), iaex = iax(), iaai = iax(), iardx = iax(), iardy = iax();
  std::vector<MqContext> iaid(kIaidContexts);
  const unsigned code_length = symbol_code_length(c.inputs.size() + c.symbols.size());
  jbig2_test::encode_int(enc, iadh, c.symbols.front().height);
  std::int64_t width = 0;
  for (std::size_t i = 0; i < c.symbols.size(); ++i) {
    const Jbig2Bitmap& sym = c.symbols[i];
    jbig2_test::encode_int(enc, iadw, std::int64_t{sym.width} - width);
    width = sym.width;
    if (!c.refine) {
      jbig2_test::encode_generic_into(enc, generic, sym, 0, false, at);
      continue;
    }
    jbig2_test::encode_int(enc, iaai, 1);
    jbig2_test::encode_iaid(enc, iaid, code_length, static_cast<std::uint32_t>(i));
    jbig2_test::encode_int(enc, iardx, 0);
    jbig2_test::encode_int(enc, iardy, 0);
    jbig2_test::encode_refinement(enc, refinement, sym, c.inputs[i], 0, 0, 0, r_at);
  }
  jbig2_test::encode_int(enc, iadw, none());
  jbig2_test::encode_int(enc, iaex, static_cast<std::int64_t>(c.inputs.size()));
  jbig2_test::encode_int(enc, iaex, static_cast<std::int64_t>(c.symbols.size()));
  const Bytes coded = enc.finish();
  d.insert(d.end(), coded.begin(), coded.end());
  return d;
}

TEST(Jbig2Symbols, DictionaryStartsFromTheContextsItsReferenceRetained) {
  // Dictionary 2 retains its bitmap contexts, dictionary 3 refers to it and
  // uses them: its symbols are coded on the statistics that 2 left. With
  // refinement, 2 refines the symbols of a plain dictionary 1 and 3 refines
  // those of 2.
  std::vector<Jbig2Bitmap> base, first, second;
  for (unsigned i = 0; i < 3; ++i) {
    base.push_back(jbig2_test::random_bitmap(9 + i, 11, 10 + i));
    first.push_back(jbig2_test::random_bitmap(9 + i, 11, 20 + i));
    second.push_back(jbig2_test::random_bitmap(9 + i, 11, 30 + i));
  }
  struct Case {
    const char* what;
    bool refine;
  };
  for (const Case& c : {Case{"generic symbols", false}, Case{"refined symbols", true}}) {
    SCOPED_TRACE(c.what);
    Jbig2Context ctx;
    std::vector<std::uint32_t> refers_to_1;
    if (c.refine) {
      std::vector<MqContext> g(65536), r(8192);
      const Bytes plain = coded_dictionary({0x0000, false, {}, base}, g, r);
      const auto out1 = decode_symbol_dictionary(Jbig2Segment{1, 0, {}, plain}, ctx);
      ASSERT_TRUE(out1);
      ctx.symbol_dicts[1] = *out1;
      refers_to_1 = {1};
    }
    std::vector<MqContext> generic(65536), refinement(8192);
    const Bytes retaining =
        coded_dictionary({0x0200, c.refine, c.refine ? base : std::vector<Jbig2Bitmap>{}, first},
                         generic, refinement);
    const auto out2 = decode_symbol_dictionary(Jbig2Segment{2, 0, refers_to_1, retaining}, ctx);
    ASSERT_TRUE(out2);
    ctx.symbol_dicts[2] = *out2;
    const Bytes using_them =
        coded_dictionary({0x0100, c.refine, first, second}, generic, refinement);
    const auto out3 = decode_symbol_dictionary(Jbig2Segment{3, 0, {2}, using_them}, ctx);
    ASSERT_TRUE(out3);
    EXPECT_EQ(out3->size(), second.size());
    for (std::size_t i = 0; i < std::min(second.size(), out3->size()); ++i) {
      EXPECT_TRUE(jbig2_test::same_pixels((*out3)[i], second[i])) << "symbol " << i;
    }
  }
}

TEST(Jbig2Symbols, ReferredDictionariesConcatenateInHeaderOrder) {
  Jbig2Context ctx;
  ctx.symbol_dicts[7] = {symbol_a()};
  ctx.symbol_dicts[3] = {symbol_b()};
  const std::vector<std::uint32_t> referred = {7, 9, 3};
  const auto syms = collect_referred_symbols(referred, ctx);
  ASSERT_EQ(syms.size(), 2u);
  EXPECT_EQ(syms[0]->width, 3u);
  EXPECT_EQ(syms[1]->width, 2u);
}

TEST(Jbig2Symbols, ColumnsAreClippedToTheSource) {
  const Jbig2Bitmap src = jbig2_test::random_bitmap(10, 3, 4);
  const Jbig2Bitmap part = extract_bitmap_columns(src, 8, 14);
  EXPECT_EQ(part.width, 2u);
  EXPECT_EQ(part.height, 3u);
  for (std::uint32_t y = 0; y < 3; ++y) {
    EXPECT_EQ(pixel_at(part, 0, y), pixel_at(src, 8, y));
    EXPECT_EQ(pixel_at(part, 1, y), pixel_at(src, 9, y));
  }
  EXPECT_EQ(extract_bitmap_columns(src, 12, 14).width, 0u);

  // Every start column and width over a wide source: the pixels, and
  // clear bits past the result's width.
  const Jbig2Bitmap wide = jbig2_test::random_bitmap(29, 4, 5, 0.6);
  for (std::uint32_t first = 0; first < 29; ++first) {
    for (std::uint32_t width = 1; first + width <= 29; width += 3) {
      const Jbig2Bitmap cut = extract_bitmap_columns(wide, first, first + width);
      ASSERT_EQ(cut.width, width);
      Jbig2Bitmap expected = make_bitmap(width, 4, 0);
      for (std::uint32_t y = 0; y < 4; ++y) {
        for (std::uint32_t x = 0; x < width; ++x)
          set_pixel(expected, x, y, pixel_at(wide, first + x, y));
      }
      EXPECT_EQ(cut.data, expected.data) << "columns " << first << " + " << width;
    }
  }
}

// The widths of a Huffman height class are all read before any of its
// symbols is made, and past the end of the data the bit reader gives zero
// widths for ever, so each width read is charged as it is read; otherwise
// a class could read a million widths before its first charge. The cost of
// the two-symbol dictionary, term by term.
TEST(Jbig2Symbols, HuffmanWidthsAreChargedAsTheyAreRead) {
  const Bytes dict = huffman_dictionary(0b10110001, 0b01001110);
  Jbig2Context ctx;
  const std::uint64_t budget = std::uint64_t{1} << 20;
  ctx.budget.remaining = budget;
  ASSERT_TRUE(decode_symbol_dictionary(Jbig2Segment{1, 0, {}, dict}, ctx));
  // One height class; widths 3 and 2, then the OOB.
  const std::uint64_t reads = kHeightClassWork + 3 * kSymbolWidthWork;
  const std::uint64_t collective = 8 * 2 + 2 * kRowWork + kSymbolWork;  // 2 rows decoded
  const std::uint64_t made = (3 * 2 + kSymbolWork) + (5 * 2 + kSymbolWork);
  const std::uint64_t exported = 2 * kExportRunWork + made;
  EXPECT_EQ(budget - ctx.budget.remaining, reads + collective + made + exported);
}

// A height class of zero-width symbols stored uncompressed (BMSIZE 0):
// there are no rows to copy, and a symbol of no columns is made and
// exported as it stands. Its collective bitmap has no storage at all, so
// copying the (empty) rows used to hand memcpy a null destination.
TEST(Jbig2Symbols, ZeroWidthClassStoredUncompressed) {
  Bytes dict = {0x00, 0x01};  // SDHUFF; DH B.4, DW B.2, BMSIZE B.1
  put_u32(dict, 1);
  put_u32(dict, 1);
  BitWriter w;
  w.bits("10");      // HCDH 2 (B.4)
  w.bits("0");       // DW 0 (B.2): width 0
  w.bits("111111");  // OOB
  w.bits("0 0000");  // BMSIZE 0 (B.1): uncompressed, no row bytes
  w.align();
  w.bits("0 0000 0 0001");  // export runs 0 and 1 (B.1)
  const Bytes coded = w.bytes();
  dict.insert(dict.end(), coded.begin(), coded.end());
  Jbig2Context ctx;
  const auto symbols = decode_symbol_dictionary(Jbig2Segment{1, 0, {}, dict}, ctx);
  ASSERT_TRUE(symbols);
  ASSERT_EQ(symbols->size(), 1u);
  EXPECT_EQ((*symbols)[0].width, 0u);
  EXPECT_EQ((*symbols)[0].height, 2u);
  EXPECT_TRUE((*symbols)[0].data.empty());
}

// Declared counts of four billion over a few bytes of data: decoding is
// bounded by the data and the work budget, not by the counts.
TEST(Jbig2Symbols, HugeDeclaredCountsStayBounded) {
  const Bytes junk = {0x12, 0x34, 0x56, 0x78, 0x9A};
  Bytes dict = {0x00, 0x00, 3, 0xFF, 0xFD, 0xFF, 2, 0xFE, 0xFE, 0xFE};
  put_u32(dict, 0xFFFFFFFF);
  put_u32(dict, 0xFFFFFFFF);
  dict.insert(dict.end(), junk.begin(), junk.end());
  Bytes text = text_header(64, 64, 0x0010, std::nullopt, 0xFFFFFFFF);
  text.insert(text.end(), junk.begin(), junk.end());
  const Bytes stream =
      concat({jbig2_test::segment(0, 48, jbig2_test::page_info_data(64, 64)),
              jbig2_test::segment(1, 0, dict), jbig2_test::segment_referring(2, 6, {1}, text)});
  const std::uint64_t budget = work_budget_for(stream.size());
  Jbig2DecodeTrace trace;
  const auto page = decode_jbig2_within(stream, budget, &trace);
  EXPECT_TRUE(page);
  // The counts promise billions of symbols and instances; the work done
  // follows the few bytes of data instead, far inside the budget.
  EXPECT_LT(trace.work, budget / 16) << trace.work << " of " << budget;
}

}  // namespace
}  // namespace jbig2_symbol_text_test
