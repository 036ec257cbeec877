// PdfWriter: one PDF file assembled in memory (ISO 32000-1, 7.5).
//
// The caller chooses the object numbers (1 .. kMaxObjectNumber, generation
// 0) and writes the objects in any order; the writer records where each
// one starts and, at the end, writes one classic cross-reference table and
// the trailer. The file is:
//
//   %PDF-1.7 LF % 80 80 80 80 LF LF        the header, 16 bytes
//   n 0 obj LF value LF endobj LF           per object, in call order
//   n 0 obj LF << /Length L ... >> LF stream LF bytes LF endstream LF endobj LF
//   xref LF 0 S LF entries                  every number 0 .. S-1, 20 bytes each
//   trailer LF << /Size S /Root r [/Info i] >> LF startxref LF offset LF %%EOF LF
//
// S is the highest number written plus one; numbers that hold no object
// are free entries linked in ascending order from entry 0. The trailer
// carries no file identifier; nothing is compressed into object streams
// and nothing is encrypted.
//
// Errors are sticky, like a serializer's error flag: a number out of range,
// a number written twice, or a file past kMaxFileBytes marks the writer
// failed, later writes do nothing, and finish reports the first error.
// Writing the same number twice is a bug of the caller and also asserts.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "convert/ofd2pdf/writer/pdf_value.h"

namespace ofd::ofd2pdf {

class PdfWriter {
 public:
  // The buffer starts with the header.
  PdfWriter();

  void write_object(std::int32_t number, const PdfValue& value);
  // A stream: /Length (the byte count of `data`) first, then the entries of
  // `dict` in order (a Length among them is left out), then `data` as is.
  void write_stream(std::int32_t number, const PdfDict& dict, std::span<const std::uint8_t> data);
  void write_stream(std::int32_t number, const PdfDict& dict, std::string_view data);

  // Room for `bytes` in all (an estimate of the file's size): the content
  // streams of a long document are then copied into the file once, not
  // again at each growth of the buffer.
  void reserve(std::size_t bytes) { out_.reserve(bytes); }

  // True until an error was recorded.
  bool ok() const { return error_.empty(); }

  // The cross-reference table and the trailer; the whole file, or the first
  // error recorded. The writer is left empty.
  std::expected<std::vector<std::uint8_t>, std::string> finish(PdfRef root,
                                                               std::optional<PdfRef> info);

 private:
  bool begin(std::int32_t number);
  void append(std::string_view text);
  void fail(std::string message);

  std::vector<std::uint8_t> out_;
  std::vector<std::uint64_t> offsets_;  // by object number; 0 = no object (0 is never an offset)
  std::string scratch_;
  std::string error_;
};

// Hands out object numbers in ascending order, from a first number the
// document chooses.
class ObjectNumbers {
 public:
  explicit ObjectNumbers(std::int32_t first) : next_(first) {}
  // The next number. Past the largest 32-bit number it keeps answering
  // that number, which the writer then refuses as written twice or out of
  // range.
  std::int32_t take() {
    std::int32_t n = next_;
    if (next_ < INT32_MAX) ++next_;
    return n;
  }
  std::int32_t peek() const { return next_; }

 private:
  std::int32_t next_;
};

}  // namespace ofd::ofd2pdf
