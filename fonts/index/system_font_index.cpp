// Building the system font index: the folder walk and the faces of a file.
//
// The walk lists a whole folder before it descends, sorts the names, and
// only then looks at each entry, so the order of the index does not depend
// on the order in which the file system happens to list a folder. Both
// canonical-path sets are filled before a file is read, which keeps a file
// that fails to read from being tried again under another name.
//
// A scan does not read font files whole: installed CJK collections run to
// tens of megabytes, and copying them was nearly all of a scan's time. It
// reads the first block of a file (the collection header and its offsets,
// or a plain font's table directory), each face's table directory, and the
// six tables the index looks at, then hands the face parser a small font
// made of just those tables. Every table range of the face is still checked
// against the file's size first, so a face is accepted exactly when the
// parser accepts it in the whole file, and the keys and style come from the
// same bytes: the index equals the one index_font_file builds from the
// whole file.
#include "fonts/index/system_font_index.h"

#include <algorithm>
#include <array>
#include <map>
#include <system_error>

#include "base/ascii.h"
#include "base/byte_order.h"
#include "base/read_file.h"
#include "fonts/index/font_dirs.h"
#include "fonts/index/font_lookup.h"
#include "fonts/index/name_key.h"
#include "fonts/limits.h"
#include "fonts/sfnt/sfnt_face.h"

namespace ofd::fonts {
namespace fs = std::filesystem;
namespace {

// Name IDs that name a face: family, full name, PostScript name,
// typographic family, WWS family.
bool is_indexed_name_id(std::uint16_t id) {
  return id == 1 || id == 4 || id == 6 || id == 16 || id == 21;
}

bool is_unicode_record(const NameRecord& r) {
  return r.platform_id == 0 || (r.platform_id == 3 && (r.encoding_id == 0 || r.encoding_id == 1));
}

void push_unique(std::vector<std::string>& keys, std::string key) {
  if (std::ranges::find(keys, key) == keys.end()) keys.push_back(std::move(key));
}

std::vector<std::string> face_keys(const Face& face) {
  std::vector<std::string> keys;
  for (const NameRecord& r : face.name_records()) {
    if (!is_indexed_name_id(r.name_id) || !is_unicode_record(r)) continue;
    const auto text = decode_name_utf16(r);
    if (!text) continue;
    for (auto& key : normalize_font_name(*text)) push_unique(keys, std::move(key));
  }
  return keys;
}

// Files the faces of one font file: the file takes its number when its
// first face with a key is added.
class FaceFiler {
 public:
  FaceFiler(SystemFontIndex& index, const fs::path& path)
      : index_(index), path_(path), file_number_(static_cast<std::uint32_t>(index.files.size())) {}

  void add(std::uint32_t face_number, const Face& face) {
    const std::vector<std::string> keys = face_keys(face);
    if (keys.empty()) return;
    if (!added_) {
      index_.files.push_back(path_);
      added_ = true;
    }
    const FaceRef ref{file_number_, face_number,
                      face_style_code(face.lookup_table(make_tag("OS/2")),
                                      face.lookup_table(make_tag("post")))};
    for (const std::string& key : keys) {
      auto it = index_.entries.find(key);
      if (it == index_.entries.end()) it = index_.entries.emplace(key, std::vector<FaceRef>{}).first;
      it->second.push_back(ref);
    }
  }

 private:
  SystemFontIndex& index_;
  const fs::path& path_;
  const std::uint32_t file_number_;
  bool added_ = false;
};

// The tables FaceFiler reads: the three without which a face does not
// parse, the names and the two style tables.
constexpr std::array<Tag, 6> kFiledTables = {make_tag("head"), make_tag("hhea"), make_tag("maxp"),
                                             make_tag("name"), make_tag("OS/2"), make_tag("post")};

// Of post the style needs the italic angle alone, in its first 8 bytes;
// the glyph names of a version 2 table run to hundreds of kilobytes in a
// CJK font and are left unread.
constexpr std::uint64_t kPostBytesRead = 8;

// The first block of a file: a collection header with the offsets of up to
// (kHeadBlock - 12) / 4 - 1 faces, or a plain font's table directory.
constexpr std::uint64_t kHeadBlock = 4096;

// A face's filed tables as a font of their own, or word that the face is
// to be parsed in the whole file.
struct FiledTables {
  bool whole = false;
  std::vector<std::uint8_t> font;
};

// `out` filled from `offset`: false when the range does not lie within the
// size the file had when it was opened, or reading fails or comes up short
// (the file shrank since).
bool read_exactly(const base::RegularFile& file, std::span<std::uint8_t> out, std::uint64_t offset) {
  if (!base::fits(file.size(), offset, out.size())) return false;
  const auto got = file.read_at(out, offset);
  return got && *got == out.size();
}

// A font file read by offset, its first block kept.
class FaceReader {
 public:
  FaceReader(const base::RegularFile& file, std::vector<std::uint8_t> head)
      : file_(file), head_(std::move(head)) {}

  std::span<const std::uint8_t> head() const { return head_; }

  // The bytes at `offset` into `out`, from the first block when they lie in it.
  bool read_into(std::span<std::uint8_t> out, std::uint64_t offset) const {
    if (!base::fits(head_.size(), offset, out.size())) return read_exactly(file_, out, offset);
    std::copy_n(head_.begin() + static_cast<std::ptrdiff_t>(offset), out.size(), out.begin());
    return true;
  }

  // The face whose offset table is at `at`, as a font of the filed tables
  // alone; nullopt when the face's directory or one of its table ranges
  // does not lie in the file (the parser refuses such a face), or a read
  // fails.
  std::optional<FiledTables> filed_tables(std::uint64_t at) const {
    std::array<std::uint8_t, 12> offset_table;
    if (!read_into(offset_table, at)) return std::nullopt;
    const std::uint32_t version = base::load_be32(offset_table, 0);
    const std::uint32_t num_tables = base::load_be16(offset_table, 4);
    std::vector<std::uint8_t> records(16 * std::size_t{num_tables});
    if (!read_into(records, at + 12)) return std::nullopt;
    std::map<Tag, TableRange> wanted;
    for (std::size_t rec = 0; rec < records.size(); rec += 16) {
      const Tag tag{records[rec], records[rec + 1], records[rec + 2], records[rec + 3]};
      const std::uint64_t offset = base::load_be32(records, rec + 8);
      const std::uint64_t length = base::load_be32(records, rec + 12);
      if (!base::fits(file_.size(), offset, length)) return std::nullopt;
      // A tag listed twice keeps its later record, as in the parser.
      if (std::ranges::find(kFiledTables, tag) == kFiledTables.end()) continue;
      wanted[tag] = TableRange{static_cast<std::size_t>(offset),
                               static_cast<std::size_t>(tag == make_tag("post")
                                                            ? std::min(length, kPostBytesRead)
                                                            : length)};
    }
    std::uint64_t total = 0;
    for (const auto& [tag, range] : wanted) total += range.length;
    // Tables that overlap one another could add up to several times the
    // file; copied apart they would take more memory than the file itself.
    if (total > file_.size()) return FiledTables{true, {}};

    FiledTables out;
    std::vector<std::uint8_t>& font = out.font;
    const std::size_t directory = 12 + 16 * wanted.size();
    font.reserve(directory + total);
    base::put_u32(font, version);
    base::put_u16(font, static_cast<std::uint16_t>(wanted.size()));
    // The search fields are never read. Zero, they are also the face count
    // of a collection header, so a face whose signature reads "ttcf" does
    // not parse here either.
    for (int i = 0; i < 3; ++i) base::put_u16(font, 0);
    std::uint64_t next = directory;
    for (const auto& [tag, range] : wanted) {
      base::put_bytes(font, tag);
      base::put_u32(font, 0);  // checksum, never read
      base::put_u32(font, static_cast<std::uint32_t>(next));
      base::put_u32(font, static_cast<std::uint32_t>(range.length));
      next += range.length;
    }
    font.resize(static_cast<std::size_t>(next));
    std::size_t at_table = directory;
    for (const auto& [tag, range] : wanted) {
      if (!read_into(std::span(font).subspan(at_table, range.length), range.offset))
        return std::nullopt;
      at_table += range.length;
    }
    return out;
  }

 private:
  const base::RegularFile& file_;
  std::vector<std::uint8_t> head_;
};

// index_font_file over the file at `path`, read by offset. A collection
// whose face offsets do not fit in the first block is read whole: each of
// its faces would need reads of its own.
void index_font_file_by_offset(SystemFontIndex& index, const fs::path& path) {
  const auto file = base::RegularFile::open(path, limits::kMaxFontFileBytes);
  if (!file) return;
  std::vector<std::uint8_t> head(static_cast<std::size_t>(std::min(file->size(), kHeadBlock)));
  if (!read_exactly(*file, head, 0)) return;
  // Exact while below the number of offsets the block can hold (see
  // face_count: the count is bounded by the entries present).
  const std::uint32_t count = face_count(head);
  if (count > (kHeadBlock - 12) / 4 - 1) {
    index_font_file(index, path, read_font_file(path));
    return;
  }
  const FaceReader reader(*file, std::move(head));
  const bool collection = count > 0 && base::read_u32(reader.head(), 0) == kCollectionSignature;
  FaceFiler filer(index, path);
  FontBytes whole;
  for (std::uint32_t face_number = 0; face_number < count; ++face_number) {
    const std::uint64_t at = collection ? base::load_be32(reader.head(), 12 + 4 * face_number) : 0;
    const auto tables = reader.filed_tables(at);
    if (!tables) continue;
    if (!tables->whole) {
      if (const auto face = Face::borrow(tables->font, 0)) filer.add(face_number, *face);
      continue;
    }
    if (!whole) whole = read_font_file(path);
    if (!whole) continue;
    if (const auto face = Face::load(whole, face_number)) filer.add(face_number, *face);
  }
}

}  // namespace

std::uint8_t face_style_code(std::optional<std::span<const std::uint8_t>> os2,
                             std::optional<std::span<const std::uint8_t>> post) {
  if (os2) {
    const auto version = base::read_u16(*os2, 0);
    const auto weight = base::read_u16(*os2, 4);
    // A table too short for the weight says nothing reliable: not regular.
    if (!version || !weight) return 1;
    const std::uint16_t flags = os2->size() >= 64 ? *base::read_u16(*os2, 62) : 0;
    if ((flags & 0x0001) != 0 || (flags & 0x0020) != 0) return 1;
    if ((flags & 0x0200) != 0 && *version >= 4) return 1;
    if (*weight < 400 || *weight >= 700) return 1;
  }
  if (post) {
    const auto angle = base::read_i32(*post, 4);
    if (angle && *angle != 0) return 1;
  }
  return 0;
}

bool has_font_extension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  const std::string_view ext = name.substr(dot + 1);
  return base::equals_ascii_nocase(ext, "ttf") || base::equals_ascii_nocase(ext, "ttc") ||
         base::equals_ascii_nocase(ext, "otf");
}

void index_font_file(SystemFontIndex& index, const fs::path& path,
                     base::SharedBuffer bytes) {
  if (!bytes) return;
  const std::uint32_t count = face_count(*bytes);
  FaceFiler filer(index, path);
  for (std::uint32_t face_number = 0; face_number < count; ++face_number) {
    if (const auto face = Face::load(bytes, face_number)) filer.add(face_number, *face);
  }
}

void walk_font_dir(const fs::path& folder, int depth, ScanSeen& seen,
                   const std::function<void(const fs::path&)>& visit) {
  if (depth >= kFontDirMaxDepth) return;
  std::error_code ec;
  const fs::path canonical = fs::canonical(folder, ec);
  if (ec || !seen.folders.insert(canonical).second) return;

  std::vector<fs::path> entries;
  fs::directory_iterator it(folder, ec);
  if (ec) return;
  // An entry that cannot be read ends the listing; the ones before it stay.
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) entries.push_back(it->path());
  std::ranges::sort(entries, {}, [](const fs::path& p) { return p.filename().native(); });

  for (const fs::path& entry : entries) {
    const fs::file_status st = fs::symlink_status(entry, ec);
    if (ec || fs::is_symlink(st)) continue;
    if (fs::is_directory(st)) {
      walk_font_dir(entry, depth + 1, seen, visit);
      continue;
    }
    const std::string name = entry.filename().native();
    if (!has_font_extension(name)) continue;
    fs::path file = fs::canonical(entry, ec);
    if (ec || !seen.files.insert(file).second) continue;
    visit(file);
  }
}

void scan_font_dir(SystemFontIndex& index, const fs::path& folder, int depth, ScanSeen& seen) {
  walk_font_dir(folder, depth, seen, [&](const fs::path& file) {
    index_font_file_by_offset(index, file);
  });
}

std::vector<fs::path> list_font_files(std::span<const fs::path> folders) {
  std::vector<fs::path> files;
  ScanSeen seen;
  for (const fs::path& folder : folders)
    walk_font_dir(folder, 0, seen, [&](const fs::path& file) { files.push_back(file); });
  return files;
}

SystemFontIndex build_system_font_index(std::span<const fs::path> folders) {
  SystemFontIndex index;
  ScanSeen seen;
  for (const fs::path& folder : folders) scan_font_dir(index, folder, 0, seen);
  return index;
}

std::shared_ptr<const SystemFontIndex> system_font_index() {
  // A function-local static is built once under the language's own guard;
  // threads that arrive meanwhile wait for it.
  static const std::shared_ptr<const SystemFontIndex> index = [] {
    const auto dirs = system_font_dirs();
    return std::make_shared<const SystemFontIndex>(build_system_font_index(dirs));
  }();
  return index;
}

}  // namespace ofd::fonts
