// Name and PdfString: the two text-like PDF values.
//
// A Name is text (UTF-8) without its leading "/"; it is compared and looked
// up by that text. Bytes that were not valid UTF-8 were replaced by U+FFFD
// when the name was made (name_from_bytes in the lexer), so a Name always
// holds valid UTF-8. Up to 15 bytes live inside the value (the library
// string's small-buffer), which covers nearly every key and name in real
// files.
//
// A PdfString is raw bytes with no encoding implied; text comes only from
// pdf_string_to_text or primitive_into_text. Up to 23 bytes live inside the
// value without an allocation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ofd::pdf {

class Name {
 public:
  Name() = default;
  Name(std::string text) : text_(std::move(text)) {}  // NOLINT: names convert from text
  Name(std::string_view text) : text_(text) {}        // NOLINT
  Name(const char* text) : text_(text) {}             // NOLINT

  // The name's text, without the leading "/".
  std::string_view text() const { return text_; }
  const std::string& str() const { return text_; }
  std::size_t size() const { return text_.size(); }
  bool empty() const { return text_.empty(); }
  // True when the text lives inside the value (no allocation).
  bool is_inline() const {
    const char* p = text_.data();
    const char* self = reinterpret_cast<const char*>(this);
    return p >= self && p < self + sizeof(*this);
  }

  friend bool operator==(const Name& a, const Name& b) { return a.text_ == b.text_; }
  friend bool operator==(const Name& a, std::string_view b) { return a.text_ == b; }
  friend auto operator<=>(const Name& a, const Name& b) { return a.text_ <=> b.text_; }

 private:
  std::string text_;
};

class PdfString {
 public:
  static constexpr std::size_t kInlineCapacity = 23;

  PdfString() = default;
  explicit PdfString(std::span<const std::uint8_t> bytes) { assign(bytes.data(), bytes.size()); }
  explicit PdfString(std::string_view bytes) {
    assign(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  }
  explicit PdfString(std::vector<std::uint8_t>&& bytes);

  PdfString(const PdfString& o) { assign(o.data(), o.size()); }
  PdfString(PdfString&& o) noexcept;
  PdfString& operator=(const PdfString& o);
  PdfString& operator=(PdfString&& o) noexcept;
  ~PdfString() = default;

  const std::uint8_t* data() const { return heap_mode() ? heap_.data() : inline_; }
  std::size_t size() const { return heap_mode() ? heap_.size() : inline_len_; }
  bool empty() const { return size() == 0; }
  std::span<const std::uint8_t> bytes() const { return {data(), size()}; }
  // The bytes viewed as chars (no decoding).
  std::string_view as_chars() const { return {reinterpret_cast<const char*>(data()), size()}; }
  std::vector<std::uint8_t> to_vec() const { return {data(), data() + size()}; }
  // True when the bytes live inside the value (no allocation).
  bool is_inline() const { return !heap_mode(); }

  friend bool operator==(const PdfString& a, const PdfString& b) {
    return a.size() == b.size() &&
           (a.size() == 0 || std::memcmp(a.data(), b.data(), a.size()) == 0);
  }

 private:
  static constexpr std::uint8_t kHeap = 0xFF;
  bool heap_mode() const { return inline_len_ == kHeap; }
  void assign(const std::uint8_t* p, std::size_t n);

  std::uint8_t inline_[kInlineCapacity] = {};
  std::uint8_t inline_len_ = 0;  // byte count when inline, kHeap when in heap_
  std::vector<std::uint8_t> heap_;
};

}  // namespace ofd::pdf

template <>
struct std::hash<ofd::pdf::Name> {
  std::size_t operator()(const ofd::pdf::Name& n) const noexcept {
    return std::hash<std::string_view>{}(n.text());
  }
};
