// The repair of opening (see open_pdf.h): internal to pdf/file.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "pdf/core/error.h"
#include "pdf/core/primitive.h"
#include "pdf/file/object_store.h"
#include "pdf/file/xref_sections.h"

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

// Rebuilds the store's table, sets up decryption when the regular route did
// not, empties the caches and reads the trailer.
PdfResult<Trailer> repair_and_read_trailer(Storage& storage,
                                           std::span<const std::uint8_t> password);

}  // namespace ofd::pdf
