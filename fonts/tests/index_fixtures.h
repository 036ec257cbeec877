// Fixtures of the font index tests: fonts with chosen names and styles,
// collections, temporary folder trees and environment overrides.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "fonts/tests/font_fixtures.h"

namespace index_fixtures {

using fixtures::Buf;
namespace fs = std::filesystem;

struct Name {
  std::uint16_t platform = 3;
  std::uint16_t encoding = 1;
  std::uint16_t name_id = 1;
  std::u16string text;
};

// A name table with the records in the given order, strings stored as
// UTF-16 big-endian code units.
inline Buf name_table(const std::vector<Name>& names) {
  Buf storage;
  Buf b;
  fixtures::u16(b, 0);
  fixtures::u16(b, static_cast<unsigned>(names.size()));
  fixtures::u16(b, static_cast<unsigned>(6 + 12 * names.size()));
  for (const Name& n : names) {
    fixtures::u16(b, n.platform);
    fixtures::u16(b, n.encoding);
    fixtures::u16(b, 0x409);
    fixtures::u16(b, n.name_id);
    fixtures::u16(b, static_cast<unsigned>(2 * n.text.size()));
    fixtures::u16(b, static_cast<unsigned>(storage.size()));
    for (char16_t c : n.text) fixtures::u16(storage, c);
  }
  fixtures::append(b, storage);
  return b;
}

// An OS/2 table of `size` bytes (at least 6) with version, weight and, when
// the table is long enough, fsSelection.
inline Buf os2_table(unsigned version, unsigned weight, unsigned fs_selection,
                     std::size_t size = 96) {
  Buf b(size, 0);
  if (size >= 2)
    b[0] = static_cast<std::uint8_t>(version >> 8), b[1] = static_cast<std::uint8_t>(version);
  if (size >= 6)
    b[4] = static_cast<std::uint8_t>(weight >> 8), b[5] = static_cast<std::uint8_t>(weight);
  if (size >= 64)
    b[62] = static_cast<std::uint8_t>(fs_selection >> 8),
    b[63] = static_cast<std::uint8_t>(fs_selection);
  return b;
}

// A 32-byte post table (version 3) with an italic angle in 16.16.
inline Buf post_table(std::int32_t italic_angle) {
  Buf b;
  fixtures::u32(b, 0x00030000);
  fixtures::u32(b, static_cast<std::uint32_t>(italic_angle));
  while (b.size() < 32) b.push_back(0);
  return b;
}

struct FaceSpec {
  std::vector<Name> names;
  std::optional<Buf> os2;
  std::optional<Buf> post;
};

// A minimal parseable face (head, hhea, maxp) with the given name, OS/2 and
// post tables; tables in tag order.
inline Buf face_font(const FaceSpec& spec) {
  std::vector<fixtures::RawTable> tables;
  if (spec.os2) tables.push_back({"OS/2", *spec.os2});
  tables.push_back({"head", fixtures::head_table()});
  tables.push_back({"hhea", fixtures::hhea_table(1)});
  tables.push_back({"maxp", fixtures::maxp_table(1)});
  if (!spec.names.empty()) tables.push_back({"name", name_table(spec.names)});
  if (spec.post) tables.push_back({"post", *spec.post});
  return fixtures::sfnt(0x00010000, tables);
}

// A face named `family` (platform 3 family and full name), regular by default.
inline Buf named_font(const std::u16string& family, unsigned weight = 400,
                      unsigned fs_selection = 0x40) {
  return face_font(
      {{{3, 1, 1, family}, {3, 1, 4, family}}, os2_table(4, weight, fs_selection), {}});
}

// A TrueType collection of the given sfnt files: the header with
// `declared` faces (defaults to the number given) and one offset per file;
// table offsets inside each face are moved to their new place. A face given
// as empty bytes gets an offset pointing past the end of the data.
inline Buf collection(const std::vector<Buf>& faces, std::optional<std::uint32_t> declared = {}) {
  Buf out;
  fixtures::str(out, "ttcf");
  fixtures::u32(out, 0x00010000);
  fixtures::u32(out, declared.value_or(static_cast<std::uint32_t>(faces.size())));
  const std::size_t header = 12 + 4 * faces.size();
  std::vector<std::uint32_t> offsets;
  Buf body;
  for (const Buf& f : faces) {
    const auto at = static_cast<std::uint32_t>(header + body.size());
    if (f.empty()) {
      offsets.push_back(0x7FFFFFF0);
      continue;
    }
    offsets.push_back(at);
    Buf moved = f;
    const unsigned count = fixtures::be16(f, 4);
    for (unsigned i = 0; i < count; ++i) {
      const std::size_t rec = 12 + 16 * i + 8;
      const std::uint32_t off = fixtures::be32(f, rec) + at;
      for (int k = 0; k < 4; ++k) moved[rec + k] = static_cast<std::uint8_t>(off >> (24 - 8 * k));
    }
    fixtures::append(body, moved);
  }
  for (std::uint32_t o : offsets) fixtures::u32(out, o);
  fixtures::append(out, body);
  return out;
}

inline void write_file(const fs::path& p, const Buf& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

inline void write_text(const fs::path& p, const std::string& text) {
  write_file(p, Buf(text.begin(), text.end()));
}

// A fresh folder under the system temporary folder, removed with its
// content at the end of the test.
class TempDir {
 public:
  TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "ofd-fontidx-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) std::abort();
    path_ = fs::canonical(tmpl);
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& path() const { return path_; }
  fs::path operator/(const fs::path& rel) const { return path_ / rel; }

 private:
  fs::path path_;
};

// Sets (or, with nullopt, unsets) an environment variable for the life of
// the guard, then puts the old value back.
class EnvGuard {
 public:
  EnvGuard(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      ::setenv(name, value->c_str(), 1);
    else
      ::unsetenv(name);
  }
  ~EnvGuard() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }
  EnvGuard(const EnvGuard&) = delete;
  EnvGuard& operator=(const EnvGuard&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

}  // namespace index_fixtures
