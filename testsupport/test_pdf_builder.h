// TestPdfBuilder: small PDF files written in code, for every test that
// needs a PDF fixture (the reader's file layer, the PDF to OFD conversion).
//
//   TestPdfBuilder b;
//   b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
//   b.stream(4, "", "BT ET", Compress::Flate);
//   b.object_stream(5, {{6, "42"}, {7, "(text)"}});
//   b.xref_table("/Root 1 0 R");           // or xref_stream(9, "/Root 1 0 R"),
//                                          // or xref_hybrid(9, "/Root 1 0 R")
//   b.object(1, "...");                     // an incremental update ...
//   b.xref_table("/Root 1 0 R");           // ... with /Prev to the last section
//   std::string pdf = b.text();
//
// Each xref_* call writes one section for the objects added since the last
// one, with /Size the largest number + 1 and /Prev the previous section,
// then "startxref" and "%%EOF". Damage is done on the text afterwards
// (replace, cut), or by writing no section at all.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

enum class Compress { None, Flate };

inline std::string deflate_text(const std::string& data) {
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::string out(size, '\0');
  compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
           static_cast<uLong>(data.size()));
  out.resize(size);
  return out;
}

class TestPdfBuilder {
 public:
  explicit TestPdfBuilder(std::string before_header = {})
      : header_at_(before_header.size()), out_(std::move(before_header)) {
    out_ += "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
  }

  TestPdfBuilder& object(std::uint64_t id, const std::string& body, std::uint64_t gen = 0) {
    note(id, Entry{1, offset(), gen});
    out_ += std::to_string(id) + " " + std::to_string(gen) + " obj\n" + body + "\nendobj\n";
    return *this;
  }

  // A stream with its /Length (and /Filter when compressed); `dict` holds
  // the other entries.
  TestPdfBuilder& stream(std::uint64_t id, const std::string& dict, const std::string& data,
                         Compress c = Compress::None) {
    const std::string bytes = c == Compress::Flate ? deflate_text(data) : data;
    std::string filter = c == Compress::Flate ? " /Filter /FlateDecode" : "";
    return object(id, "<< " + dict + filter + " /Length " + std::to_string(bytes.size()) +
                          " >>\nstream\n" + bytes + "\nendstream");
  }

  // An object stream holding the members (number, body), deflated or not.
  TestPdfBuilder& object_stream(std::uint64_t id,
                                const std::vector<std::pair<std::uint64_t, std::string>>& members,
                                Compress c = Compress::Flate) {
    std::string head, bodies;
    for (std::size_t i = 0; i < members.size(); ++i) {
      head += std::to_string(members[i].first) + " " + std::to_string(bodies.size()) + " ";
      bodies += members[i].second + "\n";
    }
    stream(id,
           "/Type /ObjStm /N " + std::to_string(members.size()) + " /First " +
               std::to_string(head.size()),
           head + bodies, c);
    for (std::size_t i = 0; i < members.size(); ++i) note(members[i].first, Entry{2, id, i});
    return *this;
  }

  TestPdfBuilder& xref_table(const std::string& trailer_entries) {
    const std::uint64_t at = offset();
    out_ += "xref\n0 1\n0000000000 65535 f \n" + table_rows(pending_);
    out_ += "trailer\n<< " + size_and_prev() + trailer_entries + " >>\n";
    end_section(at);
    return *this;
  }

  // A cross-reference stream as object `id` (W [1 4 2]), deflated or not.
  TestPdfBuilder& xref_stream(std::uint64_t id, const std::string& trailer_entries,
                              Compress c = Compress::Flate) {
    const std::uint64_t at = offset();
    note(id, Entry{1, at, 0});
    std::string size_prev = size_and_prev();
    auto rows = std::move(pending_);
    pending_.clear();  // written into the stream
    write_xref_stream(id, rows, size_prev + trailer_entries, c);
    pending_.clear();
    end_section(at);
    return *this;
  }

  // How a hybrid section's table shows the objects that only its
  // cross-reference stream places: not at all, or as free rows (as Word
  // writes them).
  enum class Hidden { Omitted, MarkedFree };

  // A hybrid section: the objects in object streams get rows only in a
  // cross-reference stream, object `id` (not deflated, so its rows can be
  // damaged on the text); the table lists the objects in the file (the
  // stream among them) and names the stream in its trailer's /XRefStm.
  TestPdfBuilder& xref_hybrid(std::uint64_t id, const std::string& trailer_entries,
                              Hidden hidden = Hidden::Omitted) {
    std::map<std::uint64_t, Entry> members;
    for (auto it = pending_.begin(); it != pending_.end();) {
      if (it->second.type == 2) {
        members.insert(*it);
        it = pending_.erase(it);
      } else {
        ++it;
      }
    }
    const std::uint64_t stream_at = offset();
    write_xref_stream(id, members, "/Size " + std::to_string(size_) + " ", Compress::None);
    const std::uint64_t at = offset();
    out_ += "xref\n0 1\n0000000000 65535 f \n" + table_rows(pending_);
    if (hidden == Hidden::MarkedFree) {
      for (const auto& [n, e] : members) out_ += std::to_string(n) + " 1\n0000000000 65535 f \n";
    }
    out_ += "trailer\n<< " + size_and_prev() + "/XRefStm " + std::to_string(stream_at) + " " +
            trailer_entries + " >>\n";
    end_section(at);
    return *this;
  }

  const std::string& text() const { return out_; }
  std::vector<std::uint8_t> bytes() const { return {out_.begin(), out_.end()}; }

 private:
  struct Entry {
    int type;         // 1 in the file, 2 in an object stream
    std::uint64_t a;  // offset from the header, or the object stream
    std::uint64_t b;  // generation, or the index
  };

  std::uint64_t offset() const { return out_.size() - header_at_; }
  // One subsection per entry, each in use at its offset.
  static std::string table_rows(const std::map<std::uint64_t, Entry>& entries) {
    std::string out;
    for (const auto& [id, e] : entries) {
      char row[32];
      std::snprintf(row, sizeof row, "%010llu %05llu n \n", static_cast<unsigned long long>(e.a),
                    static_cast<unsigned long long>(e.b));
      out += std::to_string(id) + " 1\n" + row;
    }
    return out;
  }
  // Object `id`: a cross-reference stream of the entries (W [1 4 2]).
  void write_xref_stream(std::uint64_t id, const std::map<std::uint64_t, Entry>& entries,
                         const std::string& dict_entries, Compress c) {
    std::string rows, index;
    for (const auto& [n, e] : entries) {
      index += std::to_string(n) + " 1 ";
      rows += static_cast<char>(e.type);
      for (int shift = 24; shift >= 0; shift -= 8) rows += static_cast<char>((e.a >> shift) & 0xff);
      rows += static_cast<char>((e.b >> 8) & 0xff);
      rows += static_cast<char>(e.b & 0xff);
    }
    stream(id, "/Type /XRef /W [1 4 2] /Index [" + index + "] " + dict_entries, rows, c);
  }
  void note(std::uint64_t id, Entry e) {
    pending_[id] = e;
    if (id + 1 > size_) size_ = id + 1;
  }
  std::string size_and_prev() const {
    std::string s = "/Size " + std::to_string(size_) + " ";
    if (last_section_) s += "/Prev " + std::to_string(*last_section_) + " ";
    return s;
  }
  void end_section(std::uint64_t at) {
    out_ += "startxref\n" + std::to_string(at) + "\n%%EOF\n";
    last_section_ = at;
    pending_.clear();
  }

  std::size_t header_at_ = 0;
  std::string out_;
  std::map<std::uint64_t, Entry> pending_;
  std::uint64_t size_ = 1;
  std::optional<std::uint64_t> last_section_;
};

// A classic cross-reference section written by hand after `text`, for
// tables whose damage lies in how they are numbered: "xref", then each
// subsection's first number as given and its rows, "trailer" with
// `trailer_entries` (and /Prev the section the text's last "startxref"
// names, when there is one), "startxref" and "%%EOF". A row is "f" (free,
// generation 65535), "f<g>" (free, generation g), "@<offset>" (in use at
// that offset) or an object number: in use at that object's last header
// "<n> 0 obj" in the text, with generation 0, or with generation g when
// ":<g>" follows the number. The text's header must stand at its first
// byte.
struct TableSubsection {
  std::uint64_t first;
  std::vector<std::string> rows;
};
inline std::string with_classic_table(std::string text,
                                      const std::vector<TableSubsection>& subsections,
                                      const std::string& trailer_entries) {
  std::string prev;
  if (const std::size_t last = text.rfind("startxref\n"); last != std::string::npos) {
    const std::size_t digits = last + 10;
    prev = "/Prev " + text.substr(digits, text.find('\n', digits) - digits) + " ";
  }
  const std::size_t at = text.size();
  text += "xref\n";
  for (const TableSubsection& s : subsections) {
    text += std::to_string(s.first) + " " + std::to_string(s.rows.size()) + "\n";
    for (const std::string& row : s.rows) {
      unsigned long long a = 0, b = 0;
      char kind = 'n';
      if (row[0] == 'f') {
        kind = 'f';
        b = row.size() == 1 ? 65535 : std::stoull(row.substr(1));
      } else if (row[0] == '@') {
        a = std::stoull(row.substr(1));
      } else {
        const std::size_t colon = row.find(':');
        a = text.rfind("\n" + row.substr(0, colon) + " 0 obj") + 1;
        if (colon != std::string::npos) b = std::stoull(row.substr(colon + 1));
      }
      char line[32];
      std::snprintf(line, sizeof line, "%010llu %05llu %c \n", a, b, kind);
      text += line;
    }
  }
  return text + "trailer\n<< " + prev + trailer_entries + " >>\nstartxref\n" + std::to_string(at) +
         "\n%%EOF\n";
}

}  // namespace testsupport
