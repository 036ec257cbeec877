// The scan of a file's bytes for object headers and trailer dictionaries,
// which the repair rebuilds a table from, and the index of what it found,
// which the object store also asks when a row of the table does not lead
// to its object's header.
//
// The scan reads the whole file as tokens once: every "N G obj" is
// collected, those written inside strings and streams too (a reference
// "N G R" is not), and the "trailer" dictionaries give the trailer
// candidate (the last one with /Root, else the first). The index keeps the
// headers by object number and the candidate for the life of the store,
// made the first time either is wanted: a file with a million wrong rows
// is still scanned once.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "pdf/core/primitive.h"

namespace ofd::pdf {

// One "N G obj" header found by the scan; `offset` counts from the start of
// the data (not from the header).
struct ScannedObject {
  std::uint64_t object_number = 0;
  std::uint64_t generation = 0;
  std::uint64_t offset = 0;
};

struct RepairScan {
  std::vector<ScannedObject> objects;  // in the order found
  std::optional<Dictionary> trailer;   // the trailer candidate
};

// One pass over the file as tokens.
RepairScan scan_for_objects(std::span<const std::uint8_t> source);

// What the scan of one file found, kept once made. Every call must name
// the same bytes: the first one decides what is scanned.
class HeaderIndex {
 public:
  // The headers sorted by object number, generation and offset.
  const std::vector<ScannedObject>& objects(std::span<const std::uint8_t> source) const;
  const std::optional<Dictionary>& trailer(std::span<const std::uint8_t> source) const;
  // The offset of the last header "id gen obj" in the data at or after
  // `from` (the last, as the repair takes an object's last definition);
  // none when the scan found no such header.
  std::optional<std::uint64_t> find_last(std::span<const std::uint8_t> source, std::uint64_t id,
                                         std::uint64_t gen, std::uint64_t from) const;

 private:
  const RepairScan& scanned(std::span<const std::uint8_t> source) const;

  mutable std::once_flag once_;
  // `objects` sorted as objects() gives them.
  mutable RepairScan scan_;
};

}  // namespace ofd::pdf
