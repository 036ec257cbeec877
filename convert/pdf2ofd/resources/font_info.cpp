#include "convert/pdf2ofd/resources/font_info.h"

#include <array>
#include <mutex>

namespace ofd::pdf2ofd {

struct ByteCodeMemo::Table {
  std::mutex lock;
  std::array<std::optional<DecodedGlyph>, 256> glyphs;
};

ByteCodeMemo::ByteCodeMemo() : table_(std::make_unique<Table>()) {}
ByteCodeMemo::~ByteCodeMemo() = default;
ByteCodeMemo::ByteCodeMemo(const ByteCodeMemo&) : table_(std::make_unique<Table>()) {}
ByteCodeMemo& ByteCodeMemo::operator=(const ByteCodeMemo&) {
  table_ = std::make_unique<Table>();
  return *this;
}

std::optional<DecodedGlyph> ByteCodeMemo::find(std::uint8_t code) const {
  const std::lock_guard hold(table_->lock);
  return table_->glyphs[code];
}

void ByteCodeMemo::store(std::uint8_t code, const DecodedGlyph& glyph) const {
  const std::lock_guard hold(table_->lock);
  table_->glyphs[code] = glyph;
}

}  // namespace ofd::pdf2ofd
