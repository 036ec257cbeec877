// The two paint sides of the colour state: non-stroking (fill; cs, sc,
// scn, g, rg, k) and stroking (stroke; CS, SC, SCN, G, RG, K).
#pragma once

#include <cstdint>

namespace ofd::pdf2ofd {

enum class PaintSide : std::uint8_t { Fill, Stroke };

}  // namespace ofd::pdf2ofd
