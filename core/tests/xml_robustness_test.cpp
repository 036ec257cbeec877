// Damaged parts never crash the reader, and whatever it reads the writer
// writes back in a form it reads again.
//
// Deterministic: every truncation of a sample part, single-byte changes at
// every offset, and a fixed-seed series of multi-byte damage and random
// inputs. Runs in well under a second.
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/xml/xml_reader.h"
#include "core/xml/xml_writer.h"

namespace ofd::xml_robustness_test {
namespace {

const std::string kSample =
    "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
    "<!DOCTYPE ofd:Page [ <!ENTITY e \"v>\"> ]>\n"
    "<!-- page -->\n"
    "<ofd:Page xmlns:ofd=\"http://www.ofdspec.org/2016\" ID='1' Name=\"a &amp; b &#x41;\">\n"
    "  <ofd:Area><ofd:PhysicalBox>0 0 210 297</ofd:PhysicalBox></ofd:Area>\n"
    "  <ofd:Text>\xE4\xB8\xAD\xE6\x96\x87 &lt;&#65;&nbsp;<![CDATA[x < y]]>\r\n</ofd:Text>\n"
    "  <?pi data?>\n"
    "  <ofd:Empty a=\"1\" b='2'/>\n"
    "</ofd:Page>\n";

std::vector<std::uint8_t> bytes_of(std::string_view s) {
  return std::vector<std::uint8_t>(s.begin(), s.end());
}

// Parses; when the part reads, its tree must write, read back, and write
// to the same bytes again.
void check_part(const std::vector<std::uint8_t>& part) {
  auto tree = parse_xml_dom(part);
  if (!tree) {
    EXPECT_FALSE(tree.error().message.empty());
    return;
  }
  const std::vector<std::uint8_t> written = serialize_xml_document(*tree);
  auto again = parse_xml_dom(written);
  ASSERT_TRUE(again.has_value()) << display_ofd_error(again.error()) << "\nwritten:\n"
                                 << std::string(written.begin(), written.end());
  const std::vector<std::uint8_t> rewritten = serialize_xml_document(*again);
  ASSERT_EQ(std::string(rewritten.begin(), rewritten.end()),
            std::string(written.begin(), written.end()))
      << "part: " << testing::PrintToString(std::string(part.begin(), part.end()));
}

TEST(XmlRobustness, SampleReads) {
  auto tree = parse_xml_dom(kSample);
  ASSERT_TRUE(tree.has_value()) << display_ofd_error(tree.error());
  EXPECT_EQ(tree->name, "Page");
  ASSERT_EQ(tree->children.size(), 3u);
  EXPECT_EQ(tree->children[1].text, "\xE4\xB8\xAD\xE6\x96\x87 <Ax < y\n");
}

TEST(XmlRobustness, EveryTruncation) {
  const auto full = bytes_of(kSample);
  for (std::size_t n = 0; n <= full.size(); ++n) {
    check_part(std::vector<std::uint8_t>(full.begin(), full.begin() + static_cast<long>(n)));
  }
}

TEST(XmlRobustness, SingleByteChangesAtEveryOffset) {
  const auto full = bytes_of(kSample);
  const std::uint8_t replacements[] = {'<', '>', '&', ';', '"',  '\'', '/',  '!',  '?',
                                       '-', '[', ']', ' ', 0x00, 0x80, 0xFF, 0xFE, 0xD6};
  for (std::size_t i = 0; i < full.size(); ++i) {
    for (std::uint8_t r : replacements) {
      auto part = full;
      part[i] = r;
      check_part(part);
    }
  }
}

TEST(XmlRobustness, RandomDamageAndNoise) {
  std::mt19937 rng(20240531);
  const auto full = bytes_of(kSample);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int round = 0; round < 2000; ++round) {
    auto part = full;
    const int changes = 1 + round % 8;
    for (int k = 0; k < changes; ++k) {
      std::uniform_int_distribution<std::size_t> at(0, part.size() - 1);
      part[at(rng)] = static_cast<std::uint8_t>(byte(rng));
    }
    if (round % 5 == 0) part.insert(part.begin(), {0xFF, 0xFE});  // now read as UTF-16LE
    check_part(part);
  }
  // Markup-heavy noise.
  const char alphabet[] = "<>/!?-[]&;#x'\"= a:\n\r\xC2\x85";
  std::uniform_int_distribution<std::size_t> pick(0, sizeof alphabet - 2);
  for (int round = 0; round < 2000; ++round) {
    std::string noise;
    const int len = 1 + round % 64;
    for (int k = 0; k < len; ++k) noise += alphabet[pick(rng)];
    check_part(bytes_of(noise));
  }
}

TEST(XmlRobustness, HostileShapesStayBounded) {
  // Very deep nesting fails fast at the limit; very many attributes and a
  // long run of references stay linear.
  std::string deep;
  for (int i = 0; i < 100000; ++i) deep += "<a>";
  EXPECT_FALSE(parse_xml_dom(deep).has_value());

  std::string wide = "<a";
  for (int i = 0; i < 20000; ++i) wide += " k" + std::to_string(i) + "='v'";
  wide += "/>";
  auto w = parse_xml_dom(wide);
  ASSERT_TRUE(w.has_value());
  EXPECT_EQ(w->attributes.size(), 20000u);

  std::string refs = "<a>";
  for (int i = 0; i < 100000; ++i) refs += "&amp;";
  refs += "</a>";
  auto r = parse_xml_dom(refs);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->text.size(), 100000u);
}

}  // namespace
}  // namespace ofd::xml_robustness_test
