// The page deflater: every page's content lands compressed in its own slot,
// whatever the number of workers, and a deflater dropped with pages still
// queued stops cleanly.
#include "convert/ofd2pdf/document/page_deflater.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "convert/ofd2pdf/writer/pdf_deflate.h"

namespace ofd::ofd2pdf::page_deflater_test {
namespace {

// Page `i`'s content: lengths and bytes differ from page to page, so a
// result in the wrong slot shows.
std::string page_content(int i) {
  std::string s;
  for (int n = 0; n < 40 + i * 37 % 500; ++n) s += "/F1 9.9 Tf\n1 0 0 1 " + std::to_string(i * 1000 + n) + " 7 Tm\n";
  return s;
}

TEST(PageDeflater, EachPageLandsInItsSlot) {
  constexpr int kPages = 60;  // far more than the workers may have queued
  for (unsigned workers : {0u, 1u, 3u, 7u}) {
    std::vector<std::vector<std::uint8_t>> slots(kPages);
    {
      PageDeflater deflater(workers);
      for (int i = 0; i < kPages; ++i) deflater.add(page_content(i), &slots[i]);
      deflater.finish();
      for (int i = 0; i < kPages; ++i)
        ASSERT_EQ(slots[i], deflate_zlib(page_content(i), DeflateLevel::Content))
            << workers << " workers, page " << i;
      // A second round through the same deflater.
      deflater.add(page_content(1), &slots[0]);
      deflater.finish();
      EXPECT_EQ(slots[0], deflate_zlib(page_content(1), DeflateLevel::Content))
          << workers << " workers";
    }
  }
}

TEST(PageDeflater, DroppedWithPagesQueuedStops) {
  // The conversion failed on a later page: the deflater goes without
  // finish; what was queued may or may not be compressed, but the
  // destructor returns and every slot written holds its page.
  std::vector<std::vector<std::uint8_t>> slots(30);
  {
    PageDeflater deflater(3);
    for (int i = 0; i < 30; ++i) deflater.add(page_content(i), &slots[i]);
  }
  for (int i = 0; i < 30; ++i)
    if (!slots[i].empty()) {
      EXPECT_EQ(slots[i], deflate_zlib(page_content(i), DeflateLevel::Content)) << i;
    }
}

}  // namespace
}  // namespace ofd::ofd2pdf::page_deflater_test
