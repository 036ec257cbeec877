/*
 * Writes a pair of constant alphas as one dictionary object and returns the number by which it can
 * be referenced.
 */
#include "convert/ofd2pdf/resources/ext_gstate.h"

namespace ofd::ofd2pdf {

std::int32_t write_ext_gstate(PdfWriter& writer, ObjectNumbers& numbers, const AlphaState& state) {
  std::int32_t number = numbers.take();
  PdfDict d;
  d.set("Type", pdf_name("ExtGState"));
  d.set("ca", PdfValue::real(state.fill));
  d.set("CA", PdfValue::real(state.stroke));
  writer.write_object(number, d);
  return number;
}

}  // namespace ofd::ofd2pdf
