// Type 2 charstring scans that do not interpret the glyph programs.
//
// Both scans walk operand and operator bytes (TN5177, "Charstring Number
// Encoding") without executing anything: subroutine calls are not
// followed, the operand stack is only counted.
#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace ofd::fonts {

// True when the bytes use an operator the CID-keyed rebuild cannot keep:
// hintmask or cntrmask (19, 20), or endchar (14) with more than 3 operands
// (the accented-character form). The scan runs once over all the bytes with
// one operand count, across charstring boundaries.
bool uses_unsupported_ops(std::span<const std::uint8_t> charstrings);

// Replaces every dotsection operator (12 0) found in the given ranges of
// `program` by 01 03 (hstem and vstem with no operands), which readers that
// reject the obsolete operator accept and that draws nothing. Each range is
// scanned on its own from its first byte, counting operands and stems so as
// to skip the mask bytes that follow hintmask and cntrmask; a 12 that is an
// operand byte or a mask byte is never touched. Ranges must lie inside the
// program.
void rewrite_dotsection(std::vector<std::uint8_t>& program,
                        std::span<const std::pair<std::uint64_t, std::uint64_t>> ranges);

}  // namespace ofd::fonts
