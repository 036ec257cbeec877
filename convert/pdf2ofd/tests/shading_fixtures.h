// What the shading and pattern tests share: a small PDF of numbered
// objects opened with the reader (so references and stream filters go the
// way they go in a real file), and a bit writer for mesh and sample data.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "convert/pdf2ofd/tests/pdf2ofd_fixtures.h"
#include "pdf/file/object_store.h"
#include "pdf/file/open_pdf.h"

namespace shading_fixtures {

// Objects 1 (catalog), 2 (pages) and 3 (a page) are written for the file
// to open; the test's own objects follow.
class ObjectFile {
 public:
  explicit ObjectFile(const std::vector<pdf2ofd_fixtures::Obj>& objects) {
    std::vector<pdf2ofd_fixtures::Obj> all{
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 200 100] >>"},
        {3, "<< /Type /Page /Parent 2 0 R >>"}};
    all.insert(all.end(), objects.begin(), objects.end());
    bytes_ = pdf2ofd_fixtures::build_pdf(all);
    auto opened = ofd::pdf::open_pdf_with_repair(bytes_, {}, {});
    EXPECT_TRUE(opened.has_value());
    if (opened) {
      file_.emplace(std::move(*opened));
      resolver_.emplace(*file_->storage);
    }
  }

  ofd::pdf::ObjectResolver& resolver() { return *resolver_; }
  bool ok() const { return resolver_.has_value(); }

  // Object `id` as parsed (a stream keeps its data in the file).
  ofd::pdf::Primitive object(std::uint64_t id) {
    auto value = resolver_->resolve_object(ofd::pdf::PlainRef{id, 0}, ofd::pdf::ParseFlags::ANY);
    EXPECT_TRUE(value.has_value()) << "object " << id;
    return value ? std::move(*value) : ofd::pdf::Primitive{};
  }

 private:
  std::vector<std::uint8_t> bytes_;
  std::optional<ofd::pdf::PdfFile> file_;
  std::optional<ofd::pdf::DocumentResolver> resolver_;
};

// Fields written most significant bit first, with no alignment.
class BitWriter {
 public:
  BitWriter& put(std::uint64_t value, unsigned bits) {
    for (unsigned i = bits; i-- > 0;) {
      if (used_ % 8 == 0) bytes_.push_back('\0');
      if ((value >> i) & 1) bytes_.back() = static_cast<char>(bytes_.back() | (0x80 >> (used_ % 8)));
      ++used_;
    }
    return *this;
  }
  const std::string& bytes() const { return bytes_; }
  std::uint64_t bit_count() const { return used_; }

 private:
  std::string bytes_;
  std::uint64_t used_ = 0;
};

// The bytes as hex digits, for ASCIIHex stream data.
inline std::string hex_of(const std::string& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out + ">";
}

}  // namespace shading_fixtures
