// PartMap <-> ZIP archive.
//
// Reading keeps a running total of the bytes decompressed so far and hands
// the reader, for each entry, the smallest of four limits: the entry limit,
// what the package limit has left, the expansion limit of the entry's
// compressed size and what the expansion limit of the whole archive has
// left; when that stops an entry, the message names the limit that was the
// smallest. The declared size is only the reader's hint for what to keep on
// its first pass (zip_reader.h), so a lying header costs no memory. When
// the package-wide bounds allow more than a read holds unchecked, the
// entries are first decoded and counted, so that a refusal costs decoding
// time and no more memory than that: the entries that fit in it are kept
// and not decoded again, the others only counted; the decoders are
// deterministic, so the reading pass that follows stays within the same
// bounds.
#include "core/package/zip_package.h"

#include <algorithm>
#include <array>
#include <new>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "base/ascii.h"
#include "base/parallel_for.h"
#include "core/limits.h"
#include "core/package/part_path.h"
#include "core/package/zip_reader.h"
#include "core/package/zip_records_impl.h"
#include "core/package/zip_writer.h"

namespace ofd {
namespace {

// Fewer entries than this are inflated on the calling thread alone, as
// they are counted: threads would cost more than they save.
constexpr std::size_t kMinEntriesInflatedAhead = 16;

bool is_directory_name(std::string_view name) {
  return !name.empty() && (name.back() == '/' || name.back() == '\\');
}

// Formats that are compressed already; deflating them again only costs time.
bool is_stored_extension(std::string_view key) {
  static constexpr std::array<std::string_view, 16> kStored = {
      "gz",  "jpg", "png", "jb2", "jp2", "jpx",  "j2k",   "zip",
      "mp4", "mp3", "avi", "wmv", "wav", "jpeg", "jbig2", "j2000"};
  const std::size_t dot = key.rfind('.');
  const std::string ext =
      base::ascii_lower(dot == std::string_view::npos ? key : key.substr(dot + 1));
  return std::find(kStored.begin(), kStored.end(), ext) != kStored.end();
}

// The limits one entry is read under, smallest first decides the message.
struct EntryLimit {
  std::uint64_t bytes;
  OfdError (*refusal)(const std::string& entry, const PackageReadLimits& limits,
                      std::uint64_t figure);
  std::uint64_t figure;
};

OfdError entry_size_refusal(const std::string& entry, const PackageReadLimits&,
                            std::uint64_t figure) {
  return ofd_error(OfdErrorKind::Io, "条目 '{}' 解压后超过单个条目的大小上限 {}", entry,
                   limit_text(figure));
}

OfdError package_size_refusal(const std::string& entry, const PackageReadLimits&,
                              std::uint64_t figure) {
  return ofd_error(OfdErrorKind::Io, "解压后的包内容总量超过上限 {} (读到条目 '{}' 时)",
                   limit_text(figure), entry);
}

OfdError entry_ratio_refusal(const std::string& entry, const PackageReadLimits& limits,
                             std::uint64_t) {
  return ofd_error(OfdErrorKind::Io, "条目 '{}' 解压后超过其压缩数据的 {} 倍, 疑为 ZIP 炸弹", entry,
                   limits.max_expansion_ratio);
}

OfdError package_ratio_refusal(const std::string& entry, const PackageReadLimits& limits,
                               std::uint64_t) {
  return ofd_error(OfdErrorKind::Io,
                   "解压后的包内容总量超过包文件大小的 {} 倍 (读到条目 '{}' 时), 疑为 ZIP 炸弹",
                   limits.max_package_expansion_ratio, entry);
}

// The running total against the four limits of one read.
class ReadBudget {
 public:
  ReadBudget(const PackageReadLimits& limits, std::uint64_t archive_bytes)
      : limits_(limits), package_expansion_(package_expansion_limit(limits, archive_bytes)) {}

  // The most the package lets its bytes grow to without a refusal.
  std::uint64_t package_bound() const {
    return std::min(limits_.max_package_bytes, package_expansion_);
  }

  // The tightest of the four limits on the next entry, which names itself
  // when it stops the entry.
  EntryLimit next(const ZipEntry& entry) const {
    auto left = [this](std::uint64_t limit) { return limit > total_ ? limit - total_ : 0; };
    const EntryLimit candidates[] = {
        {limits_.max_entry_bytes, entry_size_refusal, limits_.max_entry_bytes},
        {left(limits_.max_package_bytes), package_size_refusal, limits_.max_package_bytes},
        {expansion_limit(limits_, entry.compressed_size), entry_ratio_refusal, 0},
        {left(package_expansion_), package_ratio_refusal, 0},
    };
    const EntryLimit* bound = &candidates[0];
    for (const EntryLimit& c : candidates) {
      if (c.bytes < bound->bytes) bound = &c;
    }
    return *bound;
  }

  void add(std::uint64_t bytes) { total_ += bytes; }

 private:
  const PackageReadLimits& limits_;
  std::uint64_t package_expansion_;
  std::uint64_t total_ = 0;
};

// An entry's content decoded while counting, kept for the reading pass.
struct KeptEntry {
  std::vector<std::uint8_t> content;
  bool used_all_input = false;
};

// Decodes every entry once to learn whether the whole package stays within
// its bounds before more than it holds unchecked is held: a refusal is
// returned as the reading pass would return it. The entries that fit in
// what may be held unchecked are kept in `kept` (by entry index), so that
// the reading pass takes them instead of decoding them again; the others
// are only counted. Other faults end the count with no answer; the reading
// pass then meets them where they are and reports them in their order.
// The deflate entries the count below will keep at their declared sizes
// if every entry before comes to no more than its declared size, inflated
// ahead on a few threads. The plan reckons every entry at its declared
// size: an entry kept that way comes to no more, so the count, which
// reckons what really came out, keeps at least these (when some entry
// exceeds its declared size, the count meets it and decides the rest
// itself, and an entry inflated ahead in vain is dropped). What is
// inflated ahead is within what the count may keep, so the read holds no
// more at once than the count alone would.
std::vector<InflatedAhead> inflate_kept_entries_ahead(const ZipReader& reader, const PackageReadLimits& limits,
                                                      std::uint64_t archive_bytes) {
  std::vector<InflatedAhead> ahead(reader.entries().size());
  ReadBudget budget(limits, archive_bytes);
  std::uint64_t may_hold = limits.max_held_unchecked_bytes;
  std::vector<std::pair<std::size_t, ZipEntryData>> planned;
  for (std::size_t i = 0; i < reader.entries().size(); ++i) {
    auto data = reader.open_entry(i);
    if (!data) break;  // the count stops here too
    const ZipEntry& entry = *data->entry;
    if (is_directory_name(entry.name)) continue;
    const std::uint64_t declared = entry.uncompressed_size;
    const EntryLimit bound = budget.next(entry);
    budget.add(declared);
    // The count keeps an entry of any method at its declared size.
    if (declared == 0 || declared > std::min({may_hold, bound.bytes, kMaxKeptBeforeSizeKnown})) continue;
    may_hold -= declared;
    if (entry.method == detail::kMethodDeflate && !data->truncated) planned.emplace_back(i, *data);
  }
  if (planned.size() < kMinEntriesInflatedAhead) return ahead;
  base::parallel_for(planned.size(), base::loop_threads(planned.size(), kMinEntriesInflatedAhead),
                     [&](std::size_t k) { ahead[planned[k].first] = inflate_ahead(planned[k].second); });
  return ahead;
}

std::optional<OfdError> refusal_by_count(const ZipReader& reader, const PackageReadLimits& limits,
                                         std::uint64_t archive_bytes,
                                         std::vector<std::optional<KeptEntry>>& kept) {
  ReadBudget budget(limits, archive_bytes);
  std::uint64_t may_hold = limits.max_held_unchecked_bytes;
  kept.resize(reader.entries().size());
  std::vector<InflatedAhead> ahead = inflate_kept_entries_ahead(reader, limits, archive_bytes);
  for (std::size_t i = 0; i < reader.entries().size(); ++i) {
    auto data = reader.open_entry(i);
    if (!data) return std::nullopt;
    const ZipEntry& entry = *data->entry;
    if (is_directory_name(entry.name)) continue;
    const EntryLimit bound = budget.next(entry);
    auto counted = count_zip_entry(*data, bound.bytes, may_hold, &ahead[i]);
    ahead[i].content.reset();
    if (!counted) {
      if (counted.error().code == ZipErrorCode::OutputLimit) {
        return bound.refusal(entry.name, limits, bound.figure);
      }
      return std::nullopt;
    }
    // A checksum fault is reported by the reading pass, in its order.
    if (!counted->crc_matches) return std::nullopt;
    budget.add(counted->size);
    if (counted->content) {
      may_hold -= counted->content->size();
      kept[i] = KeptEntry{std::move(*counted->content), counted->used_all_input};
    }
  }
  return std::nullopt;
}

}  // namespace

OfdResult<PartMap> open_zip_package(std::span<const std::uint8_t> bytes) {
  return open_zip_package(bytes, PackageReadLimits{});
}

OfdResult<void> check_declared_sizes(std::span<const std::uint8_t> bytes, const PackageReadLimits& limits) {
  auto reader = ZipReader::open(bytes);
  if (!reader) return ofd_fail(ofd_error(OfdErrorKind::Zip, std::move(reader.error().message)));
  ReadBudget budget(limits, bytes.size());
  for (const ZipEntry& entry : reader->entries()) {
    if (is_directory_name(entry.name)) continue;
    const EntryLimit bound = budget.next(entry);
    if (entry.uncompressed_size > bound.bytes) return ofd_fail(bound.refusal(entry.name, limits, bound.figure));
    budget.add(entry.uncompressed_size);
  }
  return {};
}

OfdResult<PartMap> open_zip_package(std::span<const std::uint8_t> bytes,
                                    const PackageReadLimits& limits, ZipSource* source) {
  auto reader = ZipReader::open(bytes);
  if (!reader) return ofd_fail(ofd_error(OfdErrorKind::Zip, std::move(reader.error().message)));
  try {
    // Only a package that could hold more than is held unchecked is
    // counted first: a small one is refused by the reading pass itself
    // before it has held that much.
    ReadBudget budget(limits, bytes.size());
    std::vector<std::optional<KeptEntry>> kept;
    if (budget.package_bound() > limits.max_held_unchecked_bytes) {
      if (auto refusal = refusal_by_count(*reader, limits, bytes.size(), kept)) {
        return ofd_fail(std::move(*refusal));
      }
    }
    PartMap parts;
    for (std::size_t i = 0; i < reader->entries().size(); ++i) {
      auto data = reader->open_entry(i);
      if (!data) return ofd_fail(ofd_error(OfdErrorKind::Zip, std::move(data.error().message)));
      const ZipEntry& entry = *data->entry;
      if (is_directory_name(entry.name)) continue;
      const EntryLimit bound = budget.next(entry);
      bool used_all_input = false;
      std::expected<std::vector<std::uint8_t>, ZipError> content;
      if (i < kept.size() && kept[i]) {
        // The decoders are deterministic and the bound the same as when
        // counting: what was kept is what reading gives.
        content = std::move(kept[i]->content);
        used_all_input = kept[i]->used_all_input;
        kept[i].reset();
      } else {
        content = read_zip_entry(*data, bound.bytes, entry.uncompressed_size, &used_all_input);
      }
      if (!content) {
        if (content.error().code == ZipErrorCode::OutputLimit) {
          return ofd_fail(bound.refusal(entry.name, limits, bound.figure));
        }
        return ofd_fail(ofd_error(OfdErrorKind::Io, std::move(content.error().message)));
      }
      budget.add(content->size());
      std::string key = normalize_part_path(entry.name);
      auto part = std::make_shared<const std::vector<std::uint8_t>>(std::move(*content));
      if (source) {
        const bool copyable =
            used_all_input && (entry.method == 0 || entry.method == 8);  // stored, deflate
        if (copyable) {
          ZipSourceEntry copy{part, entry.method == 8, entry.crc32, {}};
          if (copy.deflated)
            copy.compressed.assign(data->compressed.begin(), data->compressed.end());
          source->insert_or_assign(key, std::move(copy));
        } else {
          source->erase(key);  // an earlier entry of this key no longer holds
        }
      }
      parts.insert_or_assign(std::move(key), std::move(part));
    }
    return parts;
  } catch (const std::bad_alloc&) {
    return ofd_fail(ofd_error(OfdErrorKind::Io, "读取包内容时内存不足"));
  }
}

bool is_encrypted_package(std::span<const std::uint8_t> bytes) {
  auto parts = open_zip_package(bytes);
  if (!parts) return false;
  return std::any_of(parts->begin(), parts->end(),
                     [](const auto& part) { return part.first.ends_with("Encryption.xml"); });
}

OfdResult<std::vector<std::uint8_t>> write_zip_parts(const PartMap& parts,
                                                     const ZipSource* source) {
  return write_zip_parts(parts, source, DeflatedParts{});
}

OfdResult<std::vector<std::uint8_t>> write_zip_parts(const PartMap& parts, const ZipSource* source,
                                                     const DeflatedParts& deflated) {
  // The archive's size is estimated up front and the buffer reserved once:
  // growing it by doubling would hold the archive twice, and leave it with
  // up to twice the room it needs. Stored parts are copied whole, deflated
  // text shrinks to about a third, parts deflated ahead take their stream;
  // a local header takes 50 bytes and the name, a directory record 74 and
  // the name (with a ZIP64 field), the end records 128.
  const auto entry_estimate = [](const std::string& key, const PartBuffer& buffer) -> std::uint64_t {
    return 50 + key.size() + (is_stored_extension(key) ? buffer->size() : buffer->size() / 3);
  };
  std::uint64_t left = 0;  // what the entries not yet written are expected to take
  std::uint64_t directory = 128;
  for (const auto& [key, buffer] : parts) {
    left += entry_estimate(key, buffer);
    directory += 74 + key.size();
  }
  for (const auto& [key, part] : deflated) {
    left += 50 + key.size() + part.data.size();
    directory += 74 + key.size();
  }
  std::vector<std::uint8_t> out;
  const auto make_room = [&out](std::uint64_t needed, std::uint64_t more) {
    if (out.capacity() - out.size() >= needed) return;
    try {
      out.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(out.size() + needed + more, SIZE_MAX / 2)));
    } catch (const std::bad_alloc&) {
      // Only a capacity hint; the writer grows the buffer as it goes.
    }
  };
  make_room(left + directory, 0);
  ZipWriter writer(out);
  auto write_part = [&](const std::string& key,
                        const PartBuffer& buffer) -> std::expected<void, ZipError> {
    const ZipSourceEntry* from = nullptr;
    if (source) {
      if (auto it = source->find(key); it != source->end() && it->second.content.lock() == buffer) {
        from = &it->second;
      }
    }
    if (from && from->deflated) {
      return writer.add_compressed(key, ZipMethod::Deflate, from->crc32, buffer->size(),
                                   from->compressed);
    }
    if (from) return writer.add_compressed(key, ZipMethod::Stored, from->crc32, buffer->size(), *buffer);
    const ZipMethod method = is_stored_extension(key) ? ZipMethod::Stored : ZipMethod::Deflate;
    return writer.add(key, *buffer, method);
  };
  auto next_part = parts.begin();
  auto next_deflated = deflated.begin();
  while (next_part != parts.end() || next_deflated != deflated.end()) {
    // The smaller key of the two walks goes first; on a tie the part map's.
    const bool from_parts = next_deflated == deflated.end() ||
                            (next_part != parts.end() && next_part->first <= next_deflated->first);
    const std::string& key = from_parts ? next_part->first : next_deflated->first;
    if (auto started = ZipWriter::check_entry_name(key); !started) {
      return ofd_fail(ofd_error(OfdErrorKind::Zip, std::move(started.error().message)));
    }
    // An entry that would not fit the room left grows the buffer, once, by
    // its most (a deflate stream is at most a little longer than its
    // content) and the estimate of the rest.
    std::expected<void, ZipError> written;
    if (from_parts) {
      if (next_deflated != deflated.end() && next_deflated->first == key) {
        left -= std::min(left, 50 + key.size() + next_deflated->second.data.size());
        ++next_deflated;
      }
      const PartBuffer& buffer = next_part->second;
      left -= std::min(left, entry_estimate(key, buffer));
      make_room(50 + key.size() + buffer->size() + buffer->size() / 128 + 1024, left + directory);
      written = write_part(key, buffer);
      ++next_part;
    } else {
      const DeflatedPart& part = next_deflated->second;
      left -= std::min(left, 50 + key.size() + part.data.size());
      make_room(50 + key.size() + part.data.size(), left + directory);
      written = writer.add_compressed(key, ZipMethod::Deflate, part.crc32, part.size, part.data);
      ++next_deflated;
    }
    if (!written) return ofd_fail(ofd_error(OfdErrorKind::Io, std::move(written.error().message)));
  }
  make_room(directory, 0);
  if (auto finished = writer.finish(); !finished) {
    return ofd_fail(ofd_error(OfdErrorKind::Zip, std::move(finished.error().message)));
  }
  return out;
}

}  // namespace ofd
