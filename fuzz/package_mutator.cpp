// Part-wise mutation of ZIP archives (see package_mutator.h).
#include "fuzz/package_mutator.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "core/package/part_path.h"
#include "core/package/zip_package.h"
#include "fuzz/fuzz_limits.h"

namespace ofd::fuzz {
namespace {

// Bytes a part or a name may grow by in one mutation.
constexpr std::size_t kGrowth = 64;

// Needs a non-empty map, since the remainder by a size of 0 is undefined; both callers check for
// that first.
PartMap::iterator pick_part(PartMap& parts, std::minstd_rand& rng) {
  auto it = parts.begin();
  std::advance(it, static_cast<std::ptrdiff_t>(rng() % parts.size()));
  return it;
}

// `bytes` mutated into at most `limit` bytes.
std::vector<std::uint8_t> mutated(std::vector<std::uint8_t> bytes, std::size_t limit, std::minstd_rand& rng,
                                  ByteMutator mutate) {
  // An empty part has nothing to mutate, so it becomes one random byte.
  if (bytes.empty()) return {static_cast<std::uint8_t>(rng())};
  const std::size_t size = std::min(bytes.size(), limit);
  // The buffer is enlarged before the mutator runs, because it works in place and may lengthen the
  // data up to `room`. 100 bytes under a large limit get 100 + 25 + 64 = 189; a 250-byte name
  // under the limit of 256 gets 256, not 376.
  const std::size_t room = std::min(size + size / 4 + kGrowth, limit);
  bytes.resize(room);
  bytes.resize(mutate(bytes.data(), size, room));
  return bytes;
}

// Writes `parts` over data[0, max_size); 0 when they do not fit.
std::size_t store(const PartMap& parts, std::uint8_t* data, std::size_t max_size) {
  const auto written = write_zip_parts(parts);
  // Every check comes before the copy, so a return of 0 leaves `data` as it was.
  if (!written || written->empty() || written->size() > max_size) return 0;
  std::memcpy(data, written->data(), written->size());
  return written->size();
}

}  // namespace

std::size_t mutate_package(std::uint8_t* data, std::size_t size, std::size_t max_size, unsigned seed,
                           ByteMutator mutate) {
  // All choices below come from this one generator, so the same seed and input pick the same part
  // and kind of change.
  std::minstd_rand rng(seed);
  auto parts = open_zip_package(std::span<const std::uint8_t>(data, size), kPackageLimits);
  if (!parts || parts->empty() || rng() % 16 == 0) return mutate(data, size, max_size);

  const auto part = pick_part(*parts, rng);
  // Cases 0 to 2 take one draw in sixteen each; the other thirteen mutate the part's bytes.
  switch (rng() % 16) {
    case 0:  // a part goes missing
      if (parts->size() > 1) parts->erase(part);
      break;
    case 1:  // a part holds another part's bytes
      part->second = pick_part(*parts, rng)->second;
      break;
    case 2: {  // a part moves to another name
      const std::string& name = part->first;
      const std::vector<std::uint8_t> bytes = mutated({name.begin(), name.end()}, 256, rng, mutate);
      const std::string renamed(bytes.begin(), bytes.end());
      if (normalize_part_path(renamed).empty()) break;
      // Holds on to the content, as the erase ends the life of `part` and of the `name` reference
      // into it.
      const PartBuffer content = part->second;
      parts->erase(part);
      put_part(*parts, renamed, content);
      break;
    }
    default:
      // Buffers are const and may be shared after case 1, so the part gets a new one instead of an
      // edit in place.
      part->second = std::make_shared<const std::vector<std::uint8_t>>(
          mutated(*part->second, max_size, rng, mutate));
      break;
  }
  if (parts->empty()) return mutate(data, size, max_size);
  const std::size_t written = store(*parts, data, max_size);
  // `data` still holds the input when the store fails, so the raw mutation starts from intact
  // bytes.
  return written != 0 ? written : mutate(data, size, max_size);
}

std::size_t cross_packages(const std::uint8_t* first, std::size_t first_size, const std::uint8_t* second,
                           std::size_t second_size, std::uint8_t* out, std::size_t max_out, unsigned seed) {
  std::minstd_rand rng(seed);
  auto into = open_zip_package(std::span<const std::uint8_t>(first, first_size), kPackageLimits);
  auto from = open_zip_package(std::span<const std::uint8_t>(second, second_size), kPackageLimits);
  if (!into || !from || from->empty()) return 0;
  const auto part = pick_part(*from, rng);
  put_part(*into, part->first, part->second);
  return store(*into, out, max_out);
}

}  // namespace ofd::fuzz
