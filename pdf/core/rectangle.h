// Rectangle: a PDF rectangle as read from an array of four numbers.
#pragma once

namespace ofd::pdf {

// Four 32-bit floats in array order. Corners are kept as written: a
// rectangle given with its corners swapped is not normalised here.
struct Rectangle {
  float left = 0;
  float bottom = 0;
  float right = 0;
  float top = 0;
  friend bool operator==(const Rectangle&, const Rectangle&) = default;
};

}  // namespace ofd::pdf
