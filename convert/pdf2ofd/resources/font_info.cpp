#include "convert/pdf2ofd/resources/font_info.h"

#include <array>
#include <atomic>

namespace ofd::pdf2ofd {

// Each entry is written once: its state goes from empty to being filled
// (taken by the one thread that fills it) to ready, after which the glyph
// never changes, so a ready entry is read in place without a lock.
struct ByteCodeMemo::Table {
  static constexpr std::uint8_t kEmpty = 0, kFilling = 1, kReady = 2;
  std::array<DecodedGlyph, 256> glyphs;
  std::array<std::atomic<std::uint8_t>, 256> state{};
};

ByteCodeMemo::ByteCodeMemo() : table_(std::make_unique<Table>()) {}
ByteCodeMemo::~ByteCodeMemo() = default;
ByteCodeMemo::ByteCodeMemo(const ByteCodeMemo&) : table_(std::make_unique<Table>()) {}
ByteCodeMemo& ByteCodeMemo::operator=(const ByteCodeMemo&) {
  table_ = std::make_unique<Table>();
  return *this;
}

const DecodedGlyph* ByteCodeMemo::find(std::uint8_t code) const {
  if (table_->state[code].load(std::memory_order_acquire) != Table::kReady) return nullptr;
  return &table_->glyphs[code];
}

void ByteCodeMemo::store(std::uint8_t code, const DecodedGlyph& glyph) const {
  std::uint8_t expected = Table::kEmpty;
  // Another thread filling the same code fills it with the same glyph.
  if (!table_->state[code].compare_exchange_strong(expected, Table::kFilling, std::memory_order_acq_rel)) return;
  table_->glyphs[code] = glyph;
  table_->state[code].store(Table::kReady, std::memory_order_release);
}

}  // namespace ofd::pdf2ofd
