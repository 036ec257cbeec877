// Internals of write_package, for its tests.
#pragma once

#include <string>
#include <vector>

#include "core/model/ofd_package.h"
#include "core/error/ofd_error.h"
#include "core/package/part_map.h"

namespace ofd {

// What write_package packs before unchanged parts get their original bytes
// back.
struct RegeneratedParts {
  // Every part the model describes regenerated from the records, every
  // other part as the model's map holds it.
  PartMap parts;
  // Parts whose written form moved a location or filled in a default (the
  // OFD.xml that names a list Document.xml's Signs named, a Document.xml
  // given a default CommonData): they
  // differ from what was read even when the model did not change.
  std::vector<std::string> relocated;
};

OfdResult<RegeneratedParts> regenerate_package_parts(const OfdPackage& package);

// Puts back the bytes of the part map as read for every regenerated part
// (its buffer is not the one read, and it is not relocated) that equals
// the part the writers make from that map read again. Nothing changes
// when the map does not read as a package.
void keep_unchanged_parts(const PartMap& read, RegeneratedParts& regenerated);

}  // namespace ofd
