#include "convert/ofd2pdf/writer/pdf_writer.h"

#include <cassert>
#include <utility>

#include <fmt/format.h>

#include "convert/ofd2pdf/limits.h"

namespace ofd::ofd2pdf {

namespace {

// The header: the version line, then a comment of four bytes above 0x7F
// that tells transfer programs the file is binary.
constexpr std::string_view kHeader = "%PDF-1.7\n%\x80\x80\x80\x80\n\n";
static_assert(kHeader.size() == 16);

// Initial capacity of the file buffer.
constexpr std::size_t kInitialCapacity = 8192;

}  // namespace

PdfWriter::PdfWriter() {
  out_.reserve(kInitialCapacity);
  append(kHeader);
}

void PdfWriter::append(std::string_view text) {
  out_.insert(out_.end(), text.begin(), text.end());
}

void PdfWriter::fail(std::string message) {
  if (error_.empty()) error_ = std::move(message);
}

bool PdfWriter::begin(std::int32_t number) {
  if (!ok()) return false;
  if (number < 1 || number > kMaxObjectNumber) {
    fail(fmt::format("PDF 对象编号 {} 超出范围 1..{}", number, kMaxObjectNumber));
    return false;
  }
  auto index = static_cast<std::size_t>(number);
  if (index >= offsets_.size()) offsets_.resize(index + 1, 0);
  if (offsets_[index] != 0) {
    assert(!"PDF object written twice");
    fail(fmt::format("PDF 对象 {} 重复写出", number));
    return false;
  }
  offsets_[index] = out_.size();
  return true;
}

void PdfWriter::write_object(std::int32_t number, const PdfValue& value) {
  if (!begin(number)) return;
  scratch_.clear();
  scratch_ += fmt::format("{} 0 obj\n", number);
  append_pdf_value(scratch_, value);
  scratch_ += "\nendobj\n";
  append(scratch_);
}

void PdfWriter::write_stream(std::int32_t number, const PdfDict& dict,
                             std::span<const std::uint8_t> data) {
  if (!begin(number)) return;
  scratch_.clear();
  scratch_ += fmt::format("{} 0 obj\n<< /Length {}", number, data.size());
  for (const PdfDictEntry& e : dict.entries()) {
    if (e.key == "Length") continue;
    scratch_.push_back(' ');
    append_pdf_name(scratch_, e.key);
    scratch_.push_back(' ');
    append_pdf_value(scratch_, e.value);
  }
  scratch_ += " >>\nstream\n";
  append(scratch_);
  out_.insert(out_.end(), data.begin(), data.end());
  append("\nendstream\nendobj\n");
}

void PdfWriter::write_stream(std::int32_t number, const PdfDict& dict, std::string_view data) {
  write_stream(number, dict,
               std::span(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()));
}

std::expected<std::vector<std::uint8_t>, std::string> PdfWriter::finish(
    PdfRef root, std::optional<PdfRef> info) {
  std::size_t size = std::max<std::size_t>(offsets_.size(), 1);
  offsets_.resize(size, 0);
  // The table must fit within the offsets it can express, too.
  if (ok() && out_.size() + size * 20 + 200 > kMaxFileBytes)
    fail(fmt::format("PDF 文件超过 {} 字节的上限", kMaxFileBytes));
  if (!ok()) {
    out_ = {};
    offsets_ = {};
    return std::unexpected(error_);
  }

  std::uint64_t xref_offset = out_.size();
  std::string table;
  table.reserve(size * 20 + 200);
  table += fmt::format("xref\n0 {}\n", size);
  // Free entries: each names the next free number, the last names 0.
  auto next_free = [&](std::size_t from) {
    for (std::size_t n = from + 1; n < size; ++n)
      if (offsets_[n] == 0) return n;
    return std::size_t{0};
  };
  std::size_t free_link = next_free(0);
  table += fmt::format("{:010} 65535 f \n", free_link);
  for (std::size_t n = 1; n < size; ++n) {
    if (offsets_[n] != 0) {
      table += fmt::format("{:010} 00000 n \n", offsets_[n]);
    } else {
      table += fmt::format("{:010} 00000 f \n", next_free(n));
    }
  }
  PdfDict trailer;
  trailer.set("Size", PdfValue::integer(static_cast<std::int64_t>(size)));
  trailer.set("Root", root);
  if (info) trailer.set("Info", *info);
  table += "trailer\n";
  append_pdf_value(table, trailer);
  table += fmt::format("\nstartxref\n{}\n%%EOF\n", xref_offset);
  append(table);

  offsets_ = {};
  return std::exchange(out_, {});
}

}  // namespace ofd::ofd2pdf
