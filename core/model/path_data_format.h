// format_path_data: a list of PathCmd as the text of an AbbreviatedData.
//
//   M x y | L x y | Q x1 y1 x2 y2 | B x1 y1 x2 y2 x3 y3 |
//   A rx ry angle large sweep x y | C (close)
//
// Commands are separated by one space, as are a letter and its operands.
// Numbers use format_number (a non-finite value is "0"); the arc flags are
// signed decimal integers. parse_path_data reads the text back to the same
// list.
//
// Schema: GB/T 33190-2016, Page.xsd (AbbreviatedData of CT_Path).
#pragma once

#include <span>
#include <string>

#include "core/model/path_data.h"

namespace ofd {

std::string format_path_data(std::span<const PathCmd> cmds);

}  // namespace ofd
