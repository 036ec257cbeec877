// The system's text for an error number ("No such file or directory"),
// the reason the file and random helpers give.
#pragma once

#include <cerrno>
#include <string>
#include <system_error>

namespace ofd::base {

inline std::string errno_text(int code = errno) { return std::generic_category().message(code); }

}  // namespace ofd::base
