// Internals of write_package, for its tests.
#pragma once

#include <string>
#include <vector>

#include "core/model/ofd_package.h"
#include "core/error/ofd_error.h"
#include "core/package/part_map.h"

namespace ofd {

// What write_package packs.
struct RegeneratedParts {
  // Every part the model describes and that differs from `baseline`
  // regenerated from the records, every other part as the model's map
  // holds it.
  PartMap parts;
  // Parts whose written form moved a location or filled in a default (the
  // OFD.xml that names a list Document.xml's Signs named, a Document.xml
  // given a default CommonData): they differ from what was read even when
  // the model did not change.
  std::vector<std::string> relocated;
};

// The parts of `package` as write_package makes them: a part is
// regenerated when the records it is made from differ from those of the
// same part in `baseline` (the package its part map reads as), or when
// there is no baseline, in which case every part the model describes is.
OfdResult<RegeneratedParts> regenerate_package_parts(const OfdPackage& package,
                                                     const OfdPackage* baseline = nullptr);

}  // namespace ofd
