#include "convert/pdf2ofd/page/ext_gstate.h"

namespace ofd::pdf2ofd {

void apply_ext_gstate(PageContext& /*ctx*/, const pdf::Name& /*name*/,
                      const pdf::Resources* /*resources*/) {}

}  // namespace ofd::pdf2ofd
