/*
 * Turns a file's raw bytes into a sorted list of object headers plus one trailer dictionary, and
 * answers lookups from them. The first lookup of either kind runs the token scan and the sort
 * under a once flag; later ones read the kept result. The binary search in find_last depends on
 * that sort, so both must use header_order.
 */
#include "pdf/file/header_scan.h"

#include <algorithm>
#include <iterator>
#include <tuple>

#include "pdf/core/lexer.h"
#include "pdf/object/parse_object.h"

namespace ofd::pdf {

namespace {

std::optional<std::uint64_t> scanned_decimal(const Substr& token) {
  auto n = parse_usize(token);
  if (!n) return std::nullopt;
  return *n;
}

// Offset comes last, so repeated definitions of one object sit together in file order.
bool header_order(const ScannedObject& a, const ScannedObject& b) {
  return std::tie(a.object_number, a.generation, a.offset) <
         std::tie(b.object_number, b.generation, b.offset);
}

}  // namespace

RepairScan scan_for_objects(std::span<const std::uint8_t> source) {
  RepairScan scan;
  Lexer lexer(source);
  for (;;) {
    auto token = lexer_next(lexer);
    if (!token) break;
    if (token->equals("trailer")) {
      auto value = parse_primitive_no_resolve(lexer, nullptr, ParseFlags::DICT, kParseDepth);
      if (!value) continue;
      if (auto* dict = value->get_if<Dictionary>()) {
        // The first dictionary is taken even without Root; after that only one with Root replaces
        // it.
        if (!scan.trailer || dict->contains("Root")) scan.trailer = std::move(*dict);
      }
      continue;
    }
    const auto number = scanned_decimal(*token);
    if (!number) continue;
    const std::uint64_t offset = token->file_offset;
    const std::size_t after_number = lexer.pos();
    auto generation_token = lexer_next(lexer);
    if (!generation_token) break;
    const auto generation = scanned_decimal(*generation_token);
    if (!generation) continue;
    if (lexer_expect(lexer, "obj")) {
      scan.objects.push_back({*number, *generation, offset});
    } else {
      // The second number may itself start the next header ("startxref
      // 33 %%EOF 5 0 obj"), so the scan goes on from it.
      lexer_set_pos(lexer, after_number);
    }
  }
  return scan;
}

const RepairScan& HeaderIndex::scanned(std::span<const std::uint8_t> source) const {
  // Concurrent first callers wait here until the sort is done. Nothing changes scan_ afterwards,
  // so the references handed out stay valid without a lock.
  std::call_once(once_, [&] {
    scan_ = scan_for_objects(source);
    std::sort(scan_.objects.begin(), scan_.objects.end(), header_order);
  });
  return scan_;
}

const std::vector<ScannedObject>& HeaderIndex::objects(std::span<const std::uint8_t> source) const {
  return scanned(source).objects;
}

const std::optional<Dictionary>& HeaderIndex::trailer(std::span<const std::uint8_t> source) const {
  return scanned(source).trailer;
}

std::optional<std::uint64_t> HeaderIndex::find_last(std::span<const std::uint8_t> source,
                                                    std::uint64_t id, std::uint64_t gen,
                                                    std::uint64_t from) const {
  const std::vector<ScannedObject>& all = objects(source);
  // The first header past every "id gen obj": the one before it is the
  // last of them.
  const auto past = std::upper_bound(all.begin(), all.end(), ScannedObject{id, gen, UINT64_MAX},
                                     header_order);
  if (past == all.begin()) return std::nullopt;
  const ScannedObject& last = *std::prev(past);
  // With 5 0 at offsets 100 and 900, last is 900; if from is 1000 the answer is none, since every
  // earlier duplicate lies lower still.
  if (last.object_number != id || last.generation != gen || last.offset < from) {
    return std::nullopt;
  }
  return last.offset;
}

}  // namespace ofd::pdf
