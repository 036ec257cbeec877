// The big-endian readers and writers of the font parsers, by their short
// names inside the fonts library.
#pragma once

#include "base/byte_order.h"

namespace ofd::fonts::detail {

using base::Bytes;
using base::fits;
using base::patch_u16;
using base::patch_u32;
using base::put_bytes;
using base::put_u16;
using base::put_u32;
using base::put_u8;
using base::read_i16;
using base::read_i32;
using base::read_u16;
using base::read_u24;
using base::read_u32;
using base::read_u8;
using base::read_uint_n;
using base::slice;

}  // namespace ofd::fonts::detail
