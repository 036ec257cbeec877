/*
 * Rethrows the held exception to get at its type; `fault` must not be null.
 */
#include "app/detail/fault_text.h"

namespace ofd::app::detail {

std::string fault_text(std::exception_ptr fault) {
  try {
    std::rethrow_exception(fault);
  } catch (const std::exception& e) {
    if (*e.what()) return e.what();
  } catch (...) {
  }
  return "未知 panic";
}

}  // namespace ofd::app::detail
