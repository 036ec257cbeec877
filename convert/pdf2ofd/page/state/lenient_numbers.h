// The numbers of a PDF array or operand list, read leniently: an Integer
// goes through single precision to double (so 16777217 reads as 16777216,
// as the content parser's own numbers do), a real is widened, and any
// other element is skipped without a message. The result may be shorter
// than the list: callers that need every element to be a number compare
// the two lengths.
//
// Used for the operands of sc, scn, SC and SCN, the Gamma, Matrix and
// WhitePoint of CalGray and CalRGB spaces, the Domain of a tint transform
// and the dash array of an ExtGState /D.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "pdf/core/primitive.h"

namespace ofd::pdf2ofd {

// The number an Integer or a real primitive holds, none for any other kind.
std::optional<double> lenient_number(const pdf::Primitive& value);

std::vector<double> lenient_numbers(std::span<const pdf::Primitive> values);

}  // namespace ofd::pdf2ofd
