// Ranking the faces of a name list and reading the first usable one.
#include "fonts/index/font_lookup.h"

#include <algorithm>
#include <limits>
#include <set>
#include <tuple>
#include <utility>

#include "base/read_file.h"
#include "fonts/limits.h"
#include "fonts/index/name_key.h"
#include "fonts/sfnt/sfnt_face.h"

namespace ofd::fonts {
namespace {

// Collects the faces filed under the keys of the requested names, sorts them, then opens files in
// that order until one loads. Reading is left to the end, so files ranked behind the winner are
// never touched.
struct Candidate {
  std::uint32_t rank;
  std::uint8_t style;
  std::uint32_t file;
  std::uint32_t face;
  // A tuple of references compares member by member, so a later member decides only when all
  // earlier ones are equal.
  auto order() const { return std::tie(rank, style, file, face); }
};

}  // namespace

std::optional<FoundFont> find_system_font(const SystemFontIndex& index,
                                          std::span<const std::string> names) {
  std::vector<Candidate> candidates;
  std::set<std::pair<std::uint32_t, std::uint32_t>> taken;
  std::uint32_t rank = 0;
  for (const std::string& name : names) {
    for (const std::string& key : normalize_font_name(name)) {
      if (const auto it = index.entries.find(key); it != index.entries.end()) {
        for (const FaceRef& ref : it->second) {
          // Ranks only grow, so the first key to reach a face gives it its best rank; later hits
          // are ignored.
          if (taken.emplace(ref.file, ref.face_index).second) {
            candidates.push_back({rank, ref.style, ref.file, ref.face_index});
          }
        }
      }
      // Advances even for a key without entries, and stops at the maximum because wrapping to 0
      // would put late keys first.
      if (rank != std::numeric_limits<std::uint32_t>::max()) ++rank;
    }
  }
  std::ranges::sort(candidates, {}, &Candidate::order);

  for (const Candidate& c : candidates) {
    if (c.file >= index.files.size()) continue;
    auto bytes = read_font_file(index.files[c.file]);
    if (!bytes) continue;
    // The parsed face serves only as a test; the caller gets the bytes and the face number.
    if (Face::load(bytes, c.face)) return FoundFont{std::move(bytes), c.face};
  }
  return std::nullopt;
}

base::SharedBuffer read_font_file(const std::filesystem::path& path) {
  auto bytes = base::read_file(path, limits::kMaxFontFileBytes);
  return bytes ? base::share_bytes(std::move(*bytes)) : nullptr;
}

}  // namespace ofd::fonts
