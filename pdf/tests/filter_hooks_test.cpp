// The decoder slots: empty until installed, first installation wins (also
// under concurrent installs), later decoders released unused, and the
// segment stream handed to the JBIG2 decoder.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "pdf/filters/decoder_hooks.h"

namespace ofd::pdf::filter_hooks_test {
namespace {

const Bytes kTrailer = {0x00, 0x00, 0x00, 0x03, 0x31, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00,
                        0x00, 0x00, 0x00, 0x04, 0x33, 0x01, 0x00, 0x00, 0x00, 0x00};

// The process-wide JBIG2 slot can be filled only once per process, so the
// whole sequence runs in one test.
TEST(Jbig2Slot, LifeOfTheProcess) {
  const PdfResult<Bytes> before = decode_jbig2_filter(Bytes{1}, {});
  ASSERT_FALSE(before.has_value());
  EXPECT_EQ(before.error(), PdfReadError(PdfReadError::Other{"jbig2 decoder not set"}));

  auto seen = std::make_shared<std::vector<Bytes>>();
  set_jbig2_decoder([seen](std::span<const std::uint8_t> in) -> PdfResult<Bytes> {
    seen->emplace_back(in.begin(), in.end());
    if (in.size() > 1 && in[0] == 0xEE) return pdf_fail(PdfReadError::Other{"JBIG2 解码失败"});
    return Bytes{0x80};
  });

  // A second decoder is released at once and never called.
  auto second_state = std::make_shared<int>(0);
  std::weak_ptr<int> second_alive = second_state;
  set_jbig2_decoder(
      [state = std::move(second_state)](std::span<const std::uint8_t>) -> PdfResult<Bytes> {
        return pdf_fail(PdfReadError::Invalid{});
      });
  EXPECT_TRUE(second_alive.expired());

  EXPECT_EQ(*decode_jbig2_filter(Bytes{1, 2}, {}), Bytes{0x80});
  EXPECT_EQ(*decode_jbig2_filter(Bytes{3}, Bytes{9, 9}), Bytes{0x80});
  // The decoder's own failure comes back unchanged.
  EXPECT_EQ(decode_jbig2_filter(Bytes{0xEE, 0}, {}).error(),
            PdfReadError(PdfReadError::Other{"JBIG2 解码失败"}));

  ASSERT_EQ(seen->size(), 3u);
  Bytes no_globals = {1, 2};
  no_globals.insert(no_globals.end(), kTrailer.begin(), kTrailer.end());
  EXPECT_EQ((*seen)[0], no_globals);
  Bytes with_globals = {9, 9, 3};
  with_globals.insert(with_globals.end(), kTrailer.begin(), kTrailer.end());
  EXPECT_EQ((*seen)[1], with_globals);
}

TEST(JpxSlot, NothingInstallsIt) {
  EXPECT_EQ(decode_jpx_filter(Bytes{0, 0, 0, 12}).error(),
            PdfReadError(PdfReadError::Other{"jp2k decoder not set"}));
}

TEST(DecoderSlot, ConcurrentInstallsStoreOne) {
  for (int round = 0; round < 20; ++round) {
    DecoderSlot slot;
    std::atomic<int> winners{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
      threads.emplace_back([&, t] {
        while (!go.load()) {
        }
        if (slot.set([t](std::span<const std::uint8_t>) -> PdfResult<Bytes> {
              return Bytes{static_cast<std::uint8_t>(t)};
            })) {
          ++winners;
        }
      });
    }
    go = true;
    for (auto& th : threads) th.join();
    EXPECT_EQ(winners.load(), 1);
    ASSERT_NE(slot.lookup(), nullptr);
    // Every later read sees the same decoder.
    const Bytes first = *(*slot.lookup())({});
    EXPECT_EQ(*(*slot.lookup())({}), first);
  }
}

}  // namespace
}  // namespace ofd::pdf::filter_hooks_test
