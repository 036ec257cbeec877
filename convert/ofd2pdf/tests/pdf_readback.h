// Reading back a file the writer made, for the tests: the cross-reference
// table found through startxref, objects parsed by the project's PDF reader
// at the offsets the table gives, and stream data inflated with zlib.
#pragma once

#include <zlib.h>

#include <charconv>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/core/lexer.h"
#include "pdf/core/object_parser.h"
#include "pdf/core/primitive.h"
#include "pdf/limits.h"

namespace ofd::ofd2pdf::testing {

// Drains the zlib stream in 4096-byte chunks, so 5000 bytes come out as 4096 and then 904. A
// stream that fails part way still returns what was decoded, beside the recorded test failure.
inline std::vector<std::uint8_t> inflate_bytes(std::span<const std::uint8_t> data) {
  std::vector<std::uint8_t> out;
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) return out;
  zs.next_in = const_cast<Bytef*>(data.data());
  zs.avail_in = static_cast<uInt>(data.size());
  std::uint8_t buf[4096];
  int rc = Z_OK;
  // A stream cut short ends the loop too: with no input left, inflate makes no progress and
  // returns Z_BUF_ERROR rather than Z_OK.
  while (rc == Z_OK) {
    zs.next_out = buf;
    zs.avail_out = sizeof buf;
    rc = inflate(&zs, Z_NO_FLUSH);
    out.insert(out.end(), buf, buf + (sizeof buf - zs.avail_out));
  }
  inflateEnd(&zs);
  EXPECT_EQ(rc, Z_STREAM_END) << "stream does not inflate to its end";
  return out;
}

inline std::string text_of(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Reads digits from pos up to the first other character, so the padded "0000000015 00000 n" gives
// 15. With no digit at pos, or on overflow, the result stays 0.
inline std::uint64_t number_at(std::string_view text, std::size_t pos) {
  std::uint64_t v = 0;
  std::from_chars(text.data() + pos, text.data() + text.size(), v);
  return v;
}

struct XrefRow {
  std::uint64_t field1 = 0;  // offset, or the next free number
  std::uint64_t gen = 0;
  bool in_use = false;
};

class ReadBack {
 public:
  // Leaves rows_ empty when startxref or the table is not found, so later lookups fail as objects
  // not in the table. The view is taken from file_ because the parameter has been moved from.
  explicit ReadBack(std::vector<std::uint8_t> file) : file_(std::move(file)) {
    std::string_view t(reinterpret_cast<const char*>(file_.data()), file_.size());
    // The last match is the one used. "startxref\n" is ten characters long, hence the + 10 below.
    std::size_t sx = t.rfind("startxref\n");
    if (sx == std::string_view::npos) return;
    xref_offset_ = number_at(t, sx + 10);
    std::size_t p = xref_offset_;
    if (t.substr(p, 5) != "xref\n") return;
    p += 5;
    // From a header such as "0 5" just the count after the space is read. Rows are looked up by
    // object number, so the table has to be one section starting at 0.
    std::size_t count = number_at(t, t.find(' ', p) + 1);
    p = t.find('\n', p) + 1;
    // A row is a fixed 20 bytes: "0000000015 00000 n \n" has the offset at column 0, the
    // generation at 11 and the type at 17, which gives {15, 0, true}.
    for (std::size_t i = 0; i < count; ++i, p += 20) {
      std::string_view row = t.substr(p, 20);
      rows_.push_back({number_at(row, 0), number_at(row, 11), row[17] == 'n'});
    }
    trailer_ = std::string(t.substr(p));
  }

  const std::vector<std::uint8_t>& file() const { return file_; }
  const std::vector<XrefRow>& rows() const { return rows_; }
  const std::string& trailer() const { return trailer_; }

  // The object's value (a stream's dictionary for a stream) or none.
  std::optional<pdf::Primitive> object(std::int32_t number) const {
    auto body = parse(number);
    if (!body) return std::nullopt;
    if (auto* s = body->get_if<pdf::PdfStream>()) return pdf::Primitive(s->info);
    return body;
  }
  // The dictionary of a plain object or stream; empty when there is none.
  pdf::Dictionary dict(std::int32_t number) const {
    auto o = object(number);
    if (o) {
      if (auto* d = o->get_if<pdf::Dictionary>()) return *d;
    }
    ADD_FAILURE() << "object " << number << " is no dictionary";
    return {};
  }
  // The raw data of a stream object.
  std::vector<std::uint8_t> stream_data(std::int32_t number) const {
    auto body = parse(number);
    const pdf::PdfStream* s = body ? body->get_if<pdf::PdfStream>() : nullptr;
    if (!s) {
      ADD_FAILURE() << "object " << number << " is no stream";
      return {};
    }
    // The bytes are copied as they lie in the file, still encoded; inflated() is the step that
    // undoes Flate.
    const auto& range = std::get<pdf::StreamInFile>(s->inner).file_range;
    return {file_.begin() + static_cast<std::ptrdiff_t>(range.start),
            file_.begin() + static_cast<std::ptrdiff_t>(range.end)};
  }
  std::vector<std::uint8_t> inflated(std::int32_t number) const {
    return inflate_bytes(stream_data(number));
  }

 private:
  std::optional<pdf::Primitive> parse(std::int32_t number) const {
    // Object 0 is refused along with negative numbers, and a free row counts as absent.
    if (number <= 0 || static_cast<std::size_t>(number) >= rows_.size() ||
        !rows_[number].in_use) {
      ADD_FAILURE() << "object " << number << " is not in the table";
      return std::nullopt;
    }
    // The lexer covers the whole file rather than a slice, so the stream ranges it yields index
    // file_ directly in stream_data.
    pdf::Lexer lexer{std::span<const std::uint8_t>(file_)};
    pdf::lexer_set_pos(lexer, rows_[number].field1);
    std::string head = fmt::format("{} 0 obj", number);
    std::string_view rest(reinterpret_cast<const char*>(lexer.remaining().data()),
                          lexer.remaining().size());
    // For object 12 at offset 15, the header "12 0 obj" must start exactly there, with generation
    // 0; parsing then goes on at 15 + 8 = 23.
    if (!rest.starts_with(head)) {
      ADD_FAILURE() << "offset of object " << number << " does not hold its header";
      return std::nullopt;
    }
    pdf::lexer_set_pos(lexer, rows_[number].field1 + head.size());
    pdf::ParseContext ctx{pdf::PlainRef{static_cast<std::uint64_t>(number), 0}, nullptr};
    auto v = pdf::parse_primitive_plain(lexer, {}, &ctx, pdf::ParseFlags::ANY, pdf::kParseDepth);
    if (!v) {
      ADD_FAILURE() << "object " << number << " does not parse";
      return std::nullopt;
    }
    return std::move(*v);
  }

  std::vector<std::uint8_t> file_;
  std::uint64_t xref_offset_ = 0;
  std::vector<XrefRow> rows_;
  std::string trailer_;
};

// The value of `key` in the reader's display form: "/DeviceGray", "8",
// "[0, 1]", "@12" for a reference.
inline std::string value_text(const pdf::Dictionary& d, std::string_view key) {
  // An absent key gets a text of its own, so a test can compare for absence just as it compares
  // for a value.
  const pdf::Primitive* p = d.get(key);
  return p ? pdf::fmt_primitive(*p) : std::string("<absent>");
}

// The keys of a dictionary in file order, space-separated.
inline std::string key_order(const pdf::Dictionary& d) {
  std::string out;
  for (const auto& e : d) {
    if (!out.empty()) out += ' ';
    out += e.key.text();
  }
  return out;
}

}  // namespace ofd::ofd2pdf::testing
