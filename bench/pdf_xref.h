// PDFs written in a benchmark. finish_pdf is the end of one: the
// cross-reference table of the objects at `offsets` (numbered 1, 2, ... in
// that order), the trailer with /Root 1 0 R, startxref and %%EOF.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace ofd::bench {

inline std::vector<std::uint8_t> finish_pdf(std::string s, const std::vector<std::size_t>& offsets) {
  const std::size_t xref = s.size();
  s += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
  for (std::size_t off : offsets) {
    const std::string n = std::to_string(off);
    s += std::string(10 - n.size(), '0') + n + " 00000 n \n";
  }
  s += "trailer << /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
       std::to_string(xref) + "\n%%EOF\n";
  return std::vector<std::uint8_t>(s.begin(), s.end());
}

// A PDF written object by object after its header, numbered 1, 2, ... in
// the order added, finished by finish_pdf.
class PdfObjects {
 public:
  explicit PdfObjects(std::string header) : s_(std::move(header)) {}
  void add(const std::string& body) {
    offsets_.push_back(s_.size());
    s_ += std::to_string(offsets_.size()) + " 0 obj " + body + " endobj\n";
  }
  // A stream object: the dictionary's `entries` (may be empty) and its
  // /Length, then `data`.
  void add_stream(const std::string& entries, const std::string& data) {
    add("<< " + entries + (entries.empty() ? "" : " ") + "/Length " + std::to_string(data.size()) +
        " >> stream\n" + data + "\nendstream");
  }
  // Objects 1 to 4 of a one-page document: the catalog, the page tree,
  // the page of `media_box` ("0 0 595 842") with the `resources` entries
  // ("/Font << /F1 5 0 R >>"), and its content stream. Call it first.
  void add_one_page(const std::string& media_box, const std::string& resources, const std::string& content) {
    add("<< /Type /Catalog /Pages 2 0 R >>");
    add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    add("<< /Type /Page /Parent 2 0 R /MediaBox [" + media_box + "] /Contents 4 0 R /Resources << " +
        resources + " >> >>");
    add_stream("", content);
  }
  std::vector<std::uint8_t> finish() && { return finish_pdf(std::move(s_), offsets_); }

 private:
  std::string s_;
  std::vector<std::size_t> offsets_;
};

}  // namespace ofd::bench
