// The text of a fault caught at a job boundary.
#pragma once

#include <exception>
#include <string>

namespace ofd::app::detail {

// The exception's message, or "未知 panic" when it carries none.
std::string fault_text(std::exception_ptr fault);

}  // namespace ofd::app::detail
