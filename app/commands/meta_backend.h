// The metadata services the commands call, over the metadata library:
// reading and editing one file, and the per-file workbook export and
// import.
#pragma once

#include <memory>

#include "app/commands/meta_services.h"

namespace ofd::app {

std::shared_ptr<MetaServices> new_meta_services();

}  // namespace ofd::app
