// The repair of opening (see open_pdf.h): internal to pdf/file.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "pdf/core/error.h"
#include "pdf/core/primitive.h"
#include "pdf/file/header_scan.h"
#include "pdf/file/object_store.h"
#include "pdf/file/xref_sections.h"

namespace ofd::pdf {

// Rebuilds the store's table from the store's header index, sets up
// decryption when the regular route did not, empties the caches and reads
// the trailer.
PdfResult<Trailer> repair_and_read_trailer(Storage& storage,
                                           std::span<const std::uint8_t> password);

}  // namespace ofd::pdf
