// Destinations: a page of the document and the view to show it with.
//
//   read_dest_array        the explicit array [page view args...];
//   read_dest              a destination value: a reference is resolved
//                          once, a dictionary gives its /D, the result must
//                          be an array;
//   read_maybe_named_dest  as read_dest, but a Name or String names a
//                          destination to be looked up later.
//
// The page stays an unresolved reference (null: no page). The seven views
// are matched exactly; FitBV is not among them. Numbers are 32-bit floats,
// integers converted. A null coordinate of XYZ, FitH, FitBH or FitV is
// absent: the viewer keeps that coordinate unchanged.
#pragma once

#include <optional>
#include <span>
#include <variant>

#include "pdf/core/error.h"
#include "pdf/core/primitive.h"
#include "pdf/core/rectangle.h"
#include "pdf/object/resolver.h"

namespace ofd::pdf {

struct Page;

struct DestFit {
  struct XYZ {
    std::optional<float> left;
    std::optional<float> top;
    float zoom = 0;
    friend bool operator==(const XYZ&, const XYZ&) = default;
  };
  struct Fit {
    friend bool operator==(const Fit&, const Fit&) = default;
  };
  struct FitH {
    std::optional<float> top;  // none: unchanged
    friend bool operator==(const FitH&, const FitH&) = default;
  };
  struct FitV {
    std::optional<float> left;  // none: unchanged
    friend bool operator==(const FitV&, const FitV&) = default;
  };
  struct FitR {
    Rectangle rect{};
    friend bool operator==(const FitR&, const FitR&) = default;
  };
  struct FitB {
    friend bool operator==(const FitB&, const FitB&) = default;
  };
  struct FitBH {
    std::optional<float> top;  // none: unchanged
    friend bool operator==(const FitBH&, const FitBH&) = default;
  };
  std::variant<XYZ, Fit, FitH, FitV, FitR, FitB, FitBH> value;
  friend bool operator==(const DestFit&, const DestFit&) = default;
};

struct Dest {
  std::optional<Ref<Page>> page_ref;
  DestFit view;
  friend bool operator==(const Dest&, const Dest&) = default;
};

struct MaybeNamedDest {
  // ByName: the destination's name as bytes (a Name's text or a String).
  std::variant<PdfString, Dest> value;
};

PdfResult<Dest> read_dest_array(std::span<const Primitive> elements, ObjectResolver& resolver);
PdfResult<Dest> read_dest(Primitive value, ObjectResolver& resolver);
PdfResult<MaybeNamedDest> read_maybe_named_dest(Primitive value, ObjectResolver& resolver);

}  // namespace ofd::pdf
