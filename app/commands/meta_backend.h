// The metadata services the commands call, over the metadata library:
// reading and editing one file. The workbook export and import are not
// there yet and answer kMetaUnavailable.
#pragma once

#include <memory>

#include "app/commands/meta_services.h"

namespace ofd::app {

std::shared_ptr<MetaServices> new_meta_services();

}  // namespace ofd::app
