// Dictionary: insertion-ordered entries with a lazily built hash index.
//
// Entries live in one vector in insertion order; that vector is the
// iteration order. Replacing a value keeps the entry where it is; removing
// moves the last entry into the hole (swap-remove), which is O(1) and is the
// order the record readers' rest fields observe.
//
// Most dictionaries hold a handful of keys and are looked up a few times
// before being torn down, so up to kDirectScanMax entries we compare keys
// directly (one entry is a single comparison, no hashing). Past that an
// open-addressing table of entry positions (linear probing, deletion by
// backward shift) is built. Its hash is keyed per dictionary from a
// process-random seed: keys come from the file, and a fixed hash would let
// a crafted file put every key of a large dictionary into one probe run.
#include <atomic>
#include <bit>
#include <cstring>

#include "base/random_bytes.h"
#include "pdf/core/primitive.h"

namespace ofd::pdf {

namespace {

constexpr std::size_t kDirectScanMax = 8;

std::uint64_t mix64(std::uint64_t x) {
  x ^= x >> 30;
  x *= 0xbf58476d1ce4e5b9ULL;
  x ^= x >> 27;
  x *= 0x94d049bb133111ebULL;
  x ^= x >> 31;
  return x;
}

std::uint64_t fresh_hash_key() {
  static const std::uint64_t process_seed = [] {
    // Without random bytes the seed stays zero: lookups stay correct, only
    // the guard against crafted collisions is lost.
    std::uint8_t bytes[8] = {};
    (void)base::random_bytes(bytes);
    std::uint64_t seed = 0;
    std::memcpy(&seed, bytes, sizeof seed);
    return seed;
  }();
  static std::atomic<std::uint64_t> counter{0};
  return mix64(process_seed + 0x9E3779B97F4A7C15ULL * (counter.fetch_add(1) + 1));
}

std::uint64_t keyed_hash(std::string_view s, std::uint64_t key) {
  std::uint64_t h = key ^ (s.size() * 0x9E3779B97F4A7C15ULL);
  std::size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    std::uint64_t chunk;
    std::memcpy(&chunk, s.data() + i, 8);
    h = mix64(h ^ chunk);
  }
  if (i < s.size()) {
    std::uint64_t chunk = 0;
    std::memcpy(&chunk, s.data() + i, s.size() - i);
    h = mix64(h ^ chunk ^ 0xFF);
  }
  return mix64(h ^ key);
}

}  // namespace

Dictionary::Dictionary() : hash_key_(fresh_hash_key()) {}
Dictionary::~Dictionary() = default;
Dictionary::Dictionary(const Dictionary& o)
    : entries_(o.entries_), slots_(o.slots_), hash_key_(o.hash_key_) {}
Dictionary::Dictionary(Dictionary&& o) noexcept
    : entries_(std::move(o.entries_)), slots_(std::move(o.slots_)), hash_key_(o.hash_key_) {
  o.entries_.clear();
  o.slots_.clear();
}
Dictionary& Dictionary::operator=(const Dictionary& o) {
  if (this != &o) {
    entries_ = o.entries_;
    slots_ = o.slots_;
    hash_key_ = o.hash_key_;
  }
  return *this;
}
Dictionary& Dictionary::operator=(Dictionary&& o) noexcept {
  if (this != &o) {
    entries_ = std::move(o.entries_);
    slots_ = std::move(o.slots_);
    hash_key_ = o.hash_key_;
    o.entries_.clear();
    o.slots_.clear();
  }
  return *this;
}

std::size_t Dictionary::size() const {
  return entries_.size();
}
bool Dictionary::empty() const {
  return entries_.empty();
}
Dictionary::const_iterator Dictionary::begin() const {
  return entries_.begin();
}
Dictionary::const_iterator Dictionary::end() const {
  return entries_.end();
}
Dictionary::iterator Dictionary::begin() {
  return entries_.begin();
}
Dictionary::iterator Dictionary::end() {
  return entries_.end();
}
const DictEntry& Dictionary::entry(std::size_t i) const {
  return entries_.at(i);
}

bool operator==(const Dictionary& a, const Dictionary& b) {
  return a.entries_ == b.entries_;
}

std::size_t Dictionary::slot_of(std::string_view key) const {
  return static_cast<std::size_t>(keyed_hash(key, hash_key_)) & (slots_.size() - 1);
}

std::size_t Dictionary::find_index(std::string_view key) const {
  if (slots_.empty()) {
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      if (entries_[i].key.text() == key) return i;
    }
    return entries_.size();
  }
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t s = slot_of(key);; s = (s + 1) & mask) {
    const std::uint32_t v = slots_[s];
    if (v == 0) return entries_.size();
    if (entries_[v - 1].key.text() == key) return v - 1;
  }
}

void Dictionary::rebuild_index() {
  // Keep the load factor at or below one half.
  const std::size_t want = std::bit_ceil(std::max<std::size_t>(16, entries_.size() * 2));
  slots_.assign(want, 0);
  for (std::size_t i = 0; i < entries_.size(); ++i) index_insert(i);
}

void Dictionary::index_insert(std::size_t entry_pos) {
  const std::size_t mask = slots_.size() - 1;
  std::size_t s = slot_of(entries_[entry_pos].key.text());
  while (slots_[s] != 0) s = (s + 1) & mask;
  slots_[s] = static_cast<std::uint32_t>(entry_pos + 1);
}

void Dictionary::index_erase(std::size_t entry_pos) {
  const std::size_t mask = slots_.size() - 1;
  std::size_t s = slot_of(entries_[entry_pos].key.text());
  while (slots_[s] != entry_pos + 1) s = (s + 1) & mask;
  // Backward-shift deletion: pull later members of the probe run into the
  // hole when their home slot does not lie between the hole and them.
  std::size_t hole = s;
  for (std::size_t next = (hole + 1) & mask; slots_[next] != 0; next = (next + 1) & mask) {
    const std::size_t home = slot_of(entries_[slots_[next] - 1].key.text());
    const bool home_in_gap =
        hole <= next ? (home > hole && home <= next) : (home > hole || home <= next);
    if (!home_in_gap) {
      slots_[hole] = slots_[next];
      hole = next;
    }
  }
  slots_[hole] = 0;
}

std::optional<Primitive> Dictionary::insert(Name key, Primitive value) {
  const std::size_t at = find_index(key.text());
  if (at < entries_.size()) {
    std::optional<Primitive> old(std::move(entries_[at].value));
    entries_[at].value = std::move(value);
    return old;
  }
  entries_.push_back(DictEntry{std::move(key), std::move(value)});
  if (!slots_.empty()) {
    if (entries_.size() * 2 > slots_.size()) {
      rebuild_index();
    } else {
      index_insert(entries_.size() - 1);
    }
  } else if (entries_.size() > kDirectScanMax) {
    rebuild_index();
  }
  return std::nullopt;
}

const Primitive* Dictionary::get(std::string_view key) const {
  if (entries_.size() == 1) {
    return entries_[0].key.text() == key ? &entries_[0].value : nullptr;
  }
  const std::size_t at = find_index(key);
  return at < entries_.size() ? &entries_[at].value : nullptr;
}

Primitive* Dictionary::get(std::string_view key) {
  return const_cast<Primitive*>(std::as_const(*this).get(key));
}

std::optional<Primitive> Dictionary::remove(std::string_view key) {
  const std::size_t at = find_index(key);
  if (at >= entries_.size()) return std::nullopt;
  std::optional<Primitive> out(std::move(entries_[at].value));
  const std::size_t last = entries_.size() - 1;
  if (!slots_.empty()) {
    index_erase(at);
    if (at != last) {
      // The last entry moves to `at`: repoint its slot.
      index_erase(last);
      entries_[at] = std::move(entries_[last]);
      entries_.pop_back();
      index_insert(at);
    } else {
      entries_.pop_back();
    }
    if (entries_.size() <= kDirectScanMax) slots_.clear();
  } else {
    if (at != last) entries_[at] = std::move(entries_[last]);
    entries_.pop_back();
  }
  return out;
}

}  // namespace ofd::pdf
