// Colour spaces (ISO 32000-1 8.6): one PDF colour-space value (a name, an
// array, or a reference to either) read into a typed ColorSpace.
//
// Nothing is interpreted: no component counts, no white points, no lookup
// of Named names in a resource map. A name that is no device family (a
// resource key such as CS0, an unexpanded inline abbreviation such as G)
// becomes Named, an array of an unknown family (Lab among them) OtherArray
// with the array as it stood; neither is an error.
//
// Nesting budget: every array colour space nested inside another (the base
// of Indexed, the alternate of Separation and DeviceN) costs one unit; at
// budget 0 any array fails with "ColorSpace base recursion" while names
// still read. Callers pass 5, so a space whose base refers back to itself
// fails after five levels instead of recursing without end. An ICC
// profile's Alternate starts a fresh budget of 5 inside the profile's
// typed fetch, whose cache refuses a profile that is being read.
//
// Failures of one step are positioned: Try {the reader's source position,
// no context, the cause}; a nested failure reads as a chain of "caused by".
// Returned unchanged (not positioned): resolving the value or its family
// name, the calibrated families' dictionary, the Indexed lookup's
// resolution, stream read and "String or Stream" refusal, the DeviceN
// attributes, and "ColorSpace base recursion" itself.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "pdf/core/error.h"
#include "pdf/core/primitive.h"
#include "pdf/function/function.h"
#include "pdf/object/read_name_map.h"
#include "pdf/object/resolver.h"
#include "pdf/object/typed_stream.h"

namespace ofd::pdf {

struct ColorSpace;

// The dictionary of an ICC profile stream.
struct IccInfo {
  std::uint32_t components = 0;                  // N, required
  std::shared_ptr<const ColorSpace> alternate;   // Alternate (null when absent)
  std::optional<std::vector<float>> range;       // Range
  std::optional<Primitive> metadata;             // Metadata, kept unresolved
};

struct ColorSpace {
  struct DeviceGray {};
  struct DeviceRGB {};
  struct DeviceCMYK {};
  struct DeviceN {
    std::vector<Name> colorants;
    std::shared_ptr<const ColorSpace> alternate;
    Function tint_transform;
    std::optional<Dictionary> attributes;
  };
  struct CalGray {
    Dictionary params;
  };
  struct CalRGB {
    Dictionary params;
  };
  struct CalCMYK {
    Dictionary params;
  };
  struct Indexed {
    std::shared_ptr<const ColorSpace> base_space;
    std::uint8_t hival = 0;
    // The table as found (string bytes or decoded stream data); its length
    // is not checked against hival, so users bound their index.
    SharedBytes lookup;
  };
  struct Separation {
    Name colorant;
    std::shared_ptr<const ColorSpace> alternate;
    Function tint_transform;
  };
  struct IccBased {
    RcRef<Stream<IccInfo>> stream;
  };
  struct PatternSpace {};  // a base space given in the array is not kept
  struct Named {
    Name name;
  };
  struct OtherArray {
    Array elements;  // every element unchanged, the family name included
  };
  // Declaration order is the numbering, 0 to 12.
  using Value = std::variant<DeviceGray, DeviceRGB, DeviceCMYK, DeviceN, CalGray, CalRGB, CalCMYK,
                             Indexed, Separation, IccBased, PatternSpace, Named, OtherArray>;
  Value value;

  template <class K>
  const K* get_if() const {
    return std::get_if<K>(&value);
  }
};

// The nesting budget every caller passes.
inline constexpr unsigned kColorSpaceNesting = 5;

// Other "ColorSpace base recursion".
PdfReadError color_space_recursion_error();

PdfResult<ColorSpace> read_color_space(Primitive value, ObjectResolver& resolver,
                                       unsigned budget);
// read_color_space with the budget of 5, in the shape of a value reader.
PdfResult<ColorSpace> read_color_space_default(Primitive value, ObjectResolver& resolver);
// The same behind a shared handle (nested and optional colour spaces).
PdfResult<std::shared_ptr<const ColorSpace>> read_box_color_space(Primitive value,
                                                                  ObjectResolver& resolver);
PdfResult<std::optional<ColorSpace>> read_option_color_space(Primitive value,
                                                             ObjectResolver& resolver);
PdfResult<std::optional<std::shared_ptr<const ColorSpace>>> read_option_box_color_space(
    Primitive value, ObjectResolver& resolver);

// The resource dictionary's ColorSpace map (name-map rule, budget 5).
PdfResult<NameMap<ColorSpace>> read_name_map_color_space(Primitive value,
                                                         ObjectResolver& resolver);

PdfResult<IccInfo> read_icc_info(Primitive value, ObjectResolver& resolver);
PdfResult<Stream<IccInfo>> read_stream_icc_info(Primitive value, ObjectResolver& resolver);
// A reference fetched through the typed fetch; an inline stream read in
// place under kDirectObjectRef; a Dictionary is UnexpectedPrimitive
// "Stream"; anything else UnexpectedPrimitive "Reference".
PdfResult<RcRef<Stream<IccInfo>>> read_rc_ref_stream_icc_info(Primitive value,
                                                              ObjectResolver& resolver);

template <>
struct CachedType<Stream<IccInfo>> {
  static constexpr std::string_view type_name = "pdf::object::stream::Stream<IccInfo>";
  static PdfResult<Stream<IccInfo>> read(Primitive value, ObjectResolver& resolver) {
    return read_stream_icc_info(std::move(value), resolver);
  }
  static std::size_t heap_size(const Stream<IccInfo>& s);
};

// Size estimate of a colour space: 200 for each nested space plus what the
// variants own.
std::size_t heap_size_color_space(const ColorSpace& cs);

}  // namespace ofd::pdf
