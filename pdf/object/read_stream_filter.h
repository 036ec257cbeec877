// Filter parameters: one name of a stream's /Filter with its /DecodeParms
// dictionary to a DecodeFilter (ISO 32000-1 7.4).
//
// Only the ten full filter names are known; the inline-image abbreviations
// (AHx, Fl, ...) are mapped by the inline-image reader before it calls here.
// Nothing is range-checked: a Predictor of 99 or Columns 0 is stored and the
// decoder judges it. Keys are taken out of the parameter dictionary as they
// are read; whatever is left is dropped.
//
// Errors: an unknown name is Other "Unrecognized filter type " and the name
// quoted; a present key that does not read is FromPrimitive {the record's
// name for a defaulted field, the declared type for an optional one, the
// field name, the reader's error}.
#pragma once

#include <string_view>

#include "pdf/core/error.h"
#include "pdf/core/primitive.h"
#include "pdf/filters/filter_apply.h"
#include "pdf/object/resolver.h"

namespace ofd::pdf {

PdfResult<DecodeFilter> read_stream_filter(std::string_view name, Dictionary params,
                                           ObjectResolver& resolver);

// Predictor, Colors, BitsPerComponent, Columns, EarlyChange by read_i32,
// defaults 1, 1, 8, 1, 1; a reference is resolved first.
PdfResult<LZWFlateParams> read_lzw_flate_params(Primitive value, ObjectResolver& resolver);
PdfResult<DCTDecodeParams> read_dct_decode_params(Primitive value, ObjectResolver& resolver);
PdfResult<CCITTFaxDecodeParams> read_ccitt_fax_decode_params(Primitive value,
                                                             ObjectResolver& resolver);
PdfResult<JBIG2DecodeParams> read_jbig2_decode_params(Primitive value, ObjectResolver& resolver);

}  // namespace ofd::pdf
