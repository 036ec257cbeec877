// Compression methods: archives made by other tools, and each decoder's
// limits and failures on entries built here with the reference libraries.
#include <bzlib.h>
#include <gtest/gtest.h>
#include <lzma.h>
#include <zlib.h>
#include <zstd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/package/zip_package.h"
#include "core/package/zip_reader.h"
#include "core/tests/zip_test_archive.h"
#include "testsupport/corpus.h"

namespace ofd::zip_methods_test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The two entries every fixture of data/zip holds (see make_fixtures.py).
const std::string kMain =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<ofd:OFD xmlns:ofd=\"http://www.ofdspec.org/2016\" Version=\"1.0\">"
    "<ofd:DocBody><ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot></ofd:DocBody>"
    "</ofd:OFD>\n";

Bytes fixture_binary() {
  Bytes b(5000);
  for (std::size_t i = 0; i < b.size(); ++i)
    b[i] = static_cast<std::uint8_t>((i * 7 + (i >> 5)) % 251);
  return b;
}

Bytes read_file(const std::string& rel) {
  std::ifstream in(testsupport::source_path(rel), std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

class ForeignArchive : public testing::TestWithParam<const char*> {};

TEST_P(ForeignArchive, OpensWithBothParts) {
  const Bytes archive = read_file(std::string("core/tests/data/zip/") + GetParam());
  ASSERT_FALSE(archive.empty()) << "fixture missing: " << GetParam();
  auto parts = open_zip_package(archive);
  ASSERT_TRUE(parts.has_value()) << display_ofd_error(parts.error());
  ASSERT_EQ(parts->size(), 2u);  // a folder entry, where present, is no part
  const PartBuffer main = find_part(*parts, "OFD.xml");
  const PartBuffer data = find_part(*parts, "Doc_0/data.bin");
  ASSERT_TRUE(main && data);
  EXPECT_EQ(std::string(main->begin(), main->end()), kMain);
  EXPECT_EQ(*data, fixture_binary());
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ForeignArchive,
                         testing::Values("python_lzma.zip", "python_bzip2.zip",
                                         "python_streamed.zip", "infozip_bzip2.zip", "xz.zip",
                                         "zstd.zip"));

// Encoders of the reference libraries, for entries built in the tests.
Bytes bzip2_of(const Bytes& in) {
  unsigned int len = static_cast<unsigned int>(in.size() + in.size() / 100 + 600);
  Bytes out(len);
  char none = 0;  // libbz2 refuses a null source even for empty input
  char* src = in.empty() ? &none : reinterpret_cast<char*>(const_cast<std::uint8_t*>(in.data()));
  EXPECT_EQ(BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(out.data()), &len, src,
                                     static_cast<unsigned int>(in.size()), 9, 0, 0),
            BZ_OK);
  out.resize(len);
  return out;
}

Bytes xz_of(const Bytes& in) {
  Bytes out(lzma_stream_buffer_bound(in.size()));
  std::size_t pos = 0;
  lzma_easy_buffer_encode(6, LZMA_CHECK_CRC64, nullptr, in.data(), in.size(), out.data(), &pos,
                          out.size());
  out.resize(pos);
  return out;
}

// ZIP's LZMA layout: version 2 bytes, properties size 2 bytes, 5 property
// bytes, raw LZMA1. `end_marker` chooses between the two ways a stream ends.
Bytes zip_lzma_of(const Bytes& in, bool end_marker) {
  lzma_options_lzma opt{};
  lzma_lzma_preset(&opt, 6);
  lzma_filter filters[2] = {{end_marker ? LZMA_FILTER_LZMA1 : LZMA_FILTER_LZMA1EXT, &opt},
                            {LZMA_VLI_UNKNOWN, nullptr}};
  opt.ext_flags = 0;  // LZMA1EXT without ALLOW_EOPM: no end marker
  Bytes raw(in.size() + in.size() / 2 + 1024);
  std::size_t pos = 0;
  EXPECT_EQ(
      lzma_raw_buffer_encode(filters, nullptr, in.data(), in.size(), raw.data(), &pos, raw.size()),
      LZMA_OK);
  raw.resize(pos);
  const unsigned props = (opt.pb * 5 + opt.lp) * 9 + opt.lc;
  Bytes out = {9, 20, 5, 0, static_cast<std::uint8_t>(props)};
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(opt.dict_size >> (8 * i)));
  out.insert(out.end(), raw.begin(), raw.end());
  return out;
}

Bytes zstd_of(const Bytes& in) {
  Bytes out(ZSTD_compressBound(in.size()));
  out.resize(ZSTD_compress(out.data(), out.size(), in.data(), in.size(), 3));
  return out;
}

struct Method {
  const char* name;
  std::uint16_t id;
  std::uint16_t flags;
  Bytes (*encode)(const Bytes&);
};

const Method kMethods[] = {
    {"stored", 0, 0, [](const Bytes& b) { return b; }},
    {"deflate", 8, 0, [](const Bytes& b) { return ziptest::raw_deflate(b); }},
    {"bzip2", 12, 0, bzip2_of},
    {"LZMA with end marker", 14, 2, [](const Bytes& b) { return zip_lzma_of(b, true); }},
    {"LZMA without end marker", 14, 0, [](const Bytes& b) { return zip_lzma_of(b, false); }},
    {"Zstandard", 93, 0, zstd_of},
    {"XZ", 95, 0, xz_of},
};

ziptest::RawEntry entry_for(const Method& m, const Bytes& content, Bytes data) {
  ziptest::RawEntry e;
  e.name = "part.bin";
  e.data = std::move(data);
  e.method = m.id;
  e.flags = m.flags;
  e.crc = ziptest::crc_of(content);
  e.usize = content.size();
  return e;
}

std::expected<Bytes, ZipError> read_single(const Bytes& archive, std::uint64_t max_bytes) {
  auto reader = ZipReader::open(archive);
  if (!reader) return std::unexpected(reader.error());
  auto data = reader->open_entry(0);
  if (!data) return std::unexpected(data.error());
  return read_zip_entry(*data, max_bytes, data->entry->uncompressed_size);
}

Bytes sample_content() {
  // Compressible but not trivial, and longer than one output chunk of the
  // reader, so the decoders' chunk loops run more than once.
  Bytes b;
  for (int i = 0; b.size() < 300000; ++i) {
    const std::string line = "<ofd:TextCode X=\"" + std::to_string(i % 977) + "\">" +
                             std::to_string(i * 31 % 10007) + "</ofd:TextCode>\n";
    b.insert(b.end(), line.begin(), line.end());
  }
  return b;
}

class MethodDecoding : public testing::TestWithParam<Method> {};

TEST_P(MethodDecoding, ReadsUpToTheLimitExactly) {
  const Method& m = GetParam();
  const Bytes content = sample_content();
  const Bytes archive = ziptest::build_archive({entry_for(m, content, m.encode(content))});
  auto at_limit = read_single(archive, content.size());
  ASSERT_TRUE(at_limit.has_value()) << m.name << ": " << at_limit.error().message;
  EXPECT_EQ(*at_limit, content);
  auto below = read_single(archive, content.size() - 1);
  ASSERT_FALSE(below.has_value()) << m.name;
  EXPECT_EQ(below.error().code, ZipErrorCode::OutputLimit) << below.error().message;
  EXPECT_EQ(below.error().message,
            "条目 'part.bin' 解压后超过 " + std::to_string(content.size() - 1) + " 字节");
}

TEST_P(MethodDecoding, EmptyContent) {
  const Method& m = GetParam();
  const Bytes archive = ziptest::build_archive({entry_for(m, {}, m.encode({}))});
  auto got = read_single(archive, 0);
  ASSERT_TRUE(got.has_value()) << m.name << ": " << got.error().message;
  EXPECT_TRUE(got->empty());
}

TEST_P(MethodDecoding, CutStreamIsRefused) {
  const Method& m = GetParam();
  const Bytes content = sample_content();
  Bytes data = m.encode(content);
  data.resize(data.size() / 2);
  auto got = read_single(ziptest::build_archive({entry_for(m, content, data)}), 1 << 20);
  ASSERT_FALSE(got.has_value()) << m.name;
  // Stored data has no stream end; only its checksum tells it is short.
  EXPECT_EQ(got.error().code, m.id == 0 ? ZipErrorCode::ChecksumMismatch : ZipErrorCode::Truncated)
      << got.error().message;
}

TEST_P(MethodDecoding, DamagedStreamIsRefused) {
  const Method& m = GetParam();
  const Bytes content = sample_content();
  const Bytes good = m.encode(content);
  // Damage at several places; each must give a decoder or checksum error.
  for (std::size_t at : {good.size() / 3, good.size() / 2, good.size() - 8}) {
    Bytes data = good;
    data[at] ^= 0x5A;
    auto got = read_single(ziptest::build_archive({entry_for(m, content, data)}), 1 << 20);
    ASSERT_FALSE(got.has_value()) << m.name << " damaged at " << at;
    const auto code = got.error().code;
    EXPECT_TRUE(code == ZipErrorCode::CorruptData || code == ZipErrorCode::ChecksumMismatch ||
                code == ZipErrorCode::Truncated)
        << m.name << ": " << got.error().message;
  }
}

TEST_P(MethodDecoding, PartHoldsNoSlackWhateverTheDeclaredSize) {
  // A part lives as long as its package, so its buffer must be exactly its
  // content, however the reservation from the declared size turned out.
  const Method& m = GetParam();
  const Bytes content = sample_content();
  const Bytes archive = ziptest::build_archive({entry_for(m, content, m.encode(content))});
  auto reader = ZipReader::open(archive);
  ASSERT_TRUE(reader.has_value());
  auto data = reader->open_entry(0);
  ASSERT_TRUE(data.has_value()) << data.error().message;
  const struct {
    std::uint64_t reserve;
    const char* what;
  } kReservations[] = {
      {content.size(), "the declared size, exact"},
      {0, "nothing declared: grows from empty"},
      {content.size() / 3, "declared too small: grows past the reservation"},
      {content.size() * 4, "declared far too large: the rest is given back"},
      {content.size() + 1, "one byte too many"},
  };
  for (const auto& r : kReservations) {
    auto got = read_zip_entry(*data, 1 << 24, r.reserve);
    ASSERT_TRUE(got.has_value()) << m.name << ", " << r.what << ": " << got.error().message;
    EXPECT_EQ(*got, content) << m.name << ", " << r.what;
    EXPECT_EQ(got->capacity(), got->size()) << m.name << ", " << r.what;
  }
}

INSTANTIATE_TEST_SUITE_P(AllMethods, MethodDecoding, testing::ValuesIn(kMethods),
                         [](const testing::TestParamInfo<Method>& param_info) {
                           std::string n;
                           for (char c : std::string(param_info.param.name)) {
                             if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                                 (c >= '0' && c <= '9'))
                               n += c;
                           }
                           return n;
                         });

// Headers that demand more decoder memory than allowed are refused before
// the decoder allocates it.
TEST(DecoderMemory, HugeDictionariesAndWindowsAreRefused) {
  struct Case {
    const char* what;
    std::uint16_t method;
    Bytes data;
  };
  std::vector<Case> cases;
  {
    // LZMA properties with a 4 GiB - 1 dictionary.
    Bytes d = zip_lzma_of(ziptest::bytes_of("hello"), true);
    for (int i = 5; i < 9; ++i) d[i] = 0xFF;
    cases.push_back({"LZMA", 14, d});
  }
  {
    // XZ block header with the LZMA2 dictionary byte at its maximum (40:
    // 4 GiB - 1); the header CRC is recomputed so only the size is at fault.
    Bytes d = xz_of(ziptest::bytes_of("hello"));
    const std::size_t block = 12;
    const std::size_t header_size = (d[block] + 1) * 4;
    for (std::size_t i = block + 2; i + 2 < block + header_size; ++i) {
      if (d[i] == 0x21 && d[i + 1] == 0x01) d[i + 2] = 40;
    }
    const auto crc = static_cast<std::uint32_t>(crc32(0, d.data() + block, header_size - 4));
    for (int i = 0; i < 4; ++i)
      d[block + header_size - 4 + i] = static_cast<std::uint8_t>(crc >> (8 * i));
    cases.push_back({"XZ", 95, d});
  }
  // Zstandard frame: no content size, window descriptor 2^30, one empty raw block.
  cases.push_back({"Zstandard", 93, {0x28, 0xB5, 0x2F, 0xFD, 0x00, 0xA0, 0x01, 0x00, 0x00}});
  for (const auto& c : cases) {
    ziptest::RawEntry e;
    e.name = "big.bin";
    e.method = c.method;
    e.flags = c.method == 14 ? 2 : 0;
    e.data = c.data;
    e.usize = 5;
    auto got = read_single(ziptest::build_archive({e}), 1 << 20);
    ASSERT_FALSE(got.has_value()) << c.what;
    EXPECT_EQ(got.error().code, ZipErrorCode::DecoderMemory)
        << c.what << ": " << got.error().message;
    EXPECT_TRUE(
        got.error().message.starts_with("条目 'big.bin' 的解码器所需内存超过上限 256 MiB: "))
        << got.error().message;
  }
}

}  // namespace
}  // namespace ofd::zip_methods_test
