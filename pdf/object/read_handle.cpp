/*
 * Gives the plain-dictionary case of read_maybe_ref a non-template name that other readers can
 * take as their value reader.
 */
#include "pdf/object/read_handle.h"

namespace ofd::pdf {

PdfResult<MaybeRef<Dictionary>> read_maybe_ref_dictionary(Primitive value,
                                                          ObjectResolver& resolver) {
  return read_maybe_ref<Dictionary, &read_dictionary>(std::move(value), resolver);
}

}  // namespace ofd::pdf
