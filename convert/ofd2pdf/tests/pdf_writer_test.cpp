// The file layer of the writer: header, objects in any order, one classic
// cross-reference table with its free list, the trailer, and the sticky
// errors.
#include "convert/ofd2pdf/writer/pdf_writer.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include "convert/ofd2pdf/limits.h"
#include "convert/ofd2pdf/writer/pdf_deflate.h"
#include "convert/ofd2pdf/tests/pdf_readback.h"

namespace ofd::ofd2pdf::pdf_writer_test {
namespace {

using testing::ReadBack;

std::vector<std::uint8_t> finished(PdfWriter& w, std::optional<PdfRef> info = std::nullopt) {
  auto file = w.finish(PdfRef{1}, info);
  EXPECT_TRUE(file.has_value()) << (file ? "" : file.error());
  return file ? std::move(*file) : std::vector<std::uint8_t>{};
}

TEST(PdfWriter, ObjectsInAnyOrderAreListedByNumber) {
  PdfWriter w;
  w.write_stream(11, PdfDict().set("Filter", pdf_name("FlateDecode")), std::string_view("abc"));
  w.write_object(10, PdfDict().set("Type", pdf_name("Page")));
  w.write_object(2, PdfDict().set("Type", pdf_name("Pages")));
  w.write_object(1, PdfDict().set("Type", pdf_name("Catalog")).set("Pages", PdfRef{2}));
  ReadBack file(finished(w));

  std::string text = testing::text_of(file.file());
  EXPECT_EQ(text.substr(0, 16), std::string("%PDF-1.7\n%\x80\x80\x80\x80\n\n"));
  ASSERT_EQ(file.rows().size(), 12u);
  // Entry 0 heads the free list 3 -> 4 -> ... -> 9 -> 0.
  EXPECT_EQ(file.rows()[0].gen, 65535u);
  EXPECT_EQ(file.rows()[0].field1, 3u);
  for (std::uint64_t n = 3; n <= 9; ++n) {
    EXPECT_FALSE(file.rows()[n].in_use) << n;
    EXPECT_EQ(file.rows()[n].field1, n == 9 ? 0 : n + 1) << n;
  }
  EXPECT_EQ(testing::value_text(file.dict(1), "Type"), "/Catalog");
  EXPECT_EQ(testing::value_text(file.dict(2), "Type"), "/Pages");
  EXPECT_EQ(testing::value_text(file.dict(10), "Type"), "/Page");
  // Length comes first and the data is exactly the caller's bytes.
  EXPECT_EQ(testing::key_order(file.dict(11)), "Length Filter");
  EXPECT_EQ(testing::text_of(file.stream_data(11)), "abc");
  // Written in call order: the stream first.
  EXPECT_LT(file.rows()[11].field1, file.rows()[10].field1);
  EXPECT_EQ(file.trailer(),
            "trailer\n<< /Size 12 /Root 1 0 R >>\nstartxref\n" +
                std::to_string(text.find("xref\n")) + "\n%%EOF\n");
}

TEST(PdfWriter, TrailerNamesInfoAndCarriesNoId) {
  PdfWriter w;
  w.write_object(1, PdfDict().set("Type", pdf_name("Catalog")));
  w.write_object(3, PdfDict().set("Producer", text_string("x")));
  ReadBack file(finished(w, PdfRef{3}));
  EXPECT_EQ(file.trailer().substr(0, 45), "trailer\n<< /Size 4 /Root 1 0 R /Info 3 0 R >>");
  EXPECT_EQ(file.trailer().find("/ID"), std::string::npos);
}

TEST(PdfWriter, StreamLengthIsTheWritersOwn) {
  PdfWriter w;
  std::vector<std::uint8_t> data = {0, '\n', 'e', 'n', 'd', 's', 't', 'r', 'e', 'a', 'm', 0xFF};
  w.write_stream(1, PdfDict().set("Length", PdfValue::integer(999)).set("K", PdfValue::integer(1)),
                 data);
  ReadBack file(finished(w));
  EXPECT_EQ(testing::key_order(file.dict(1)), "Length K");
  EXPECT_EQ(testing::value_text(file.dict(1), "Length"), "12");
}

struct BadWrite {
  const char* what;
  std::int32_t number;
  const char* message;
};

const BadWrite kBadWrites[] = {
    {"number 0 is the free list's head", 0, "PDF 对象编号 0 超出范围 1..8388607"},
    {"negative number", -5, "PDF 对象编号 -5 超出范围 1..8388607"},
    {"past the object limit", kMaxObjectNumber + 1, "PDF 对象编号 8388608 超出范围 1..8388607"},
};

TEST(PdfWriter, NumbersOutOfRangeFailTheFile) {
  for (const BadWrite& c : kBadWrites) {
    PdfWriter w;
    w.write_object(1, PdfValue());
    w.write_object(c.number, PdfValue());
    EXPECT_FALSE(w.ok()) << c.what;
    w.write_object(2, PdfValue());  // ignored after the error
    auto file = w.finish(PdfRef{1}, std::nullopt);
    ASSERT_FALSE(file.has_value()) << c.what;
    EXPECT_EQ(file.error(), c.message) << c.what;
  }
}

TEST(PdfWriter, NumberWrittenTwiceIsACallerBug) {
  PdfWriter w;
  w.write_object(1, PdfValue());
  EXPECT_DEBUG_DEATH(w.write_object(1, PdfValue()), "written twice");
#ifdef NDEBUG
  auto file = w.finish(PdfRef{1}, std::nullopt);
  ASSERT_FALSE(file.has_value());
  EXPECT_EQ(file.error(), "PDF 对象 1 重复写出");
#endif
}

TEST(ObjectNumbers, CountUpFromTheFirst) {
  ObjectNumbers n(10);
  EXPECT_EQ(n.take(), 10);
  EXPECT_EQ(n.take(), 11);
  EXPECT_EQ(n.peek(), 12);
  ObjectNumbers last(INT32_MAX);
  EXPECT_EQ(last.take(), INT32_MAX);
  EXPECT_EQ(last.take(), INT32_MAX);  // saturates instead of wrapping to negative numbers
}

}  // namespace
}  // namespace ofd::ofd2pdf::pdf_writer_test

namespace ofd::ofd2pdf::pdf_writer_test {
namespace {

TEST(Deflate, RoundTripsAndRefusesCutStreams) {
  std::vector<std::uint8_t> data(100000);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7 % 251);
  std::vector<std::uint8_t> packed = deflate_zlib(data);
  EXPECT_EQ(packed[0], 0x78) << "zlib header";
  EXPECT_EQ(inflate_zlib(packed), data);
  EXPECT_EQ(inflate_zlib(deflate_zlib(std::string_view())), std::vector<std::uint8_t>{});
  packed.resize(packed.size() / 2);
  EXPECT_FALSE(inflate_zlib(packed).has_value());
}

// What zlib's own inflater (uncompress: header, data and Adler-32 checked)
// makes of a stream; none when it refuses it.
std::optional<std::vector<std::uint8_t>> zlib_inflated(const std::vector<std::uint8_t>& stream,
                                                       std::size_t size) {
  uLongf out_size = static_cast<uLongf>(size + 1);
  std::vector<std::uint8_t> out(out_size);
  if (uncompress(out.data(), &out_size, stream.data(), static_cast<uLong>(stream.size())) != Z_OK)
    return std::nullopt;
  out.resize(out_size);
  return out;
}

TEST(Deflate, StreamIsOneZlibInflatesAndNamesItsLevel) {
  // Another compressor than zlib writes the stream: zlib's inflater must
  // take it whole (header, data, checksum) and give the bytes back, and the
  // header must say deflate, 32 KiB window, and the level: default (78 9C)
  // or, for page content, fastest (78 01). Lengths
  // around the checksum's 16-byte steps and 5552-byte blocks, and all-0xFF
  // runs, the largest sums.
  struct Case {
    const char* what;
    std::size_t size;
    int pattern;  // 0: all 0xFF, 1: text-like, 2: pseudo-random
  };
  const Case cases[] = {
      {"empty", 0, 1},
      {"one byte", 1, 0},
      {"under one step", 15, 2},
      {"one step", 16, 0},
      {"one step and one byte", 17, 2},
      {"one block less one", 5551, 0},
      {"one block", 5552, 0},
      {"one block and one", 5553, 2},
      {"many blocks of 0xFF", 200000, 0},
      {"page-like text", 90000, 1},
      {"noise", 70001, 2},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> data(c.size);
    std::uint32_t seed = 12345;
    for (std::size_t i = 0; i < data.size(); ++i) {
      seed = seed * 1103515245u + 12345u;
      data[i] = c.pattern == 0   ? 0xFF
                : c.pattern == 1 ? static_cast<std::uint8_t>("1 0 0 1 56.7 770.2 Tm\n[<0045>-571.429<0046>] TJ\n"[i % 48])
                                 : static_cast<std::uint8_t>(seed >> 24);
    }
    for (auto [level, header] :
         {std::pair{DeflateLevel::Default, 0x9C}, {DeflateLevel::Content, 0x01}}) {
      const std::vector<std::uint8_t> stream = deflate_zlib(data, level);
      ASSERT_GE(stream.size(), 6u) << c.what;
      EXPECT_EQ(stream[0], 0x78) << c.what;
      EXPECT_EQ(stream[1], header) << c.what;
      EXPECT_EQ(zlib_inflated(stream, data.size()), data) << c.what;
    }
  }
}

}  // namespace
}  // namespace ofd::ofd2pdf::pdf_writer_test
