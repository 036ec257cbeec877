// Colour-space reading (see the header for the rules and the budget).
#include "pdf/object/color_space.h"

#include <tuple>

#include "pdf/object/function_dict.h"
#include "pdf/object/read_list.h"
#include "pdf/object/read_option.h"
#include "pdf/object/read_scalar.h"

namespace ofd::pdf {

template <>
struct RecordSpec<IccInfo> {
  using R = IccInfo;
  static constexpr std::string_view name = "IccInfo";
  // An empty check list: the profile dictionary is accepted whatever /Type it carries.
  static constexpr std::array<TypeCheck, 0> checks{};
  static const auto& fields() {
    // Alternate is a plain field although it may be absent, because its member is a bare handle
    // and not an optional; read_alternate folds the missing case into null.
    static const auto f = std::tuple{
        plain_field("N", "components", "u32", &R::components, &read_u32),
        plain_field("Alternate", "alternate", "Option < Box < ColorSpace > >", &R::alternate,
                    &read_alternate),
        optional_field("Range", "range", "Option < Vec < f32 > >", &R::range,
                       read_option_vec_f32),
        optional_field("Metadata", "metadata", "Option < Primitive >", &R::metadata,
                       read_option_primitive)};
    return f;
  }
  // Absent or unreadable under the Option rule: a null handle.
  static PdfResult<std::shared_ptr<const ColorSpace>> read_alternate(Primitive value,
                                                                     ObjectResolver& resolver) {
    // This goes through the default reader, so the alternate does not inherit what is left of the
    // budget of the space that led to the profile.
    auto cs = read_option_box_color_space(std::move(value), resolver);
    if (!cs) return pdf_fail(std::move(cs.error()));
    return cs->value_or(nullptr);
  }
};

namespace {

using CS = ColorSpace;

// Element i of the array, or the positioned Bounds error.
PdfResult<Primitive> element(Array& a, std::size_t i,
                             std::source_location site = std::source_location::current()) {
  // The default argument for site is evaluated at the call, so the error points at the step that
  // asked for the element. For [/CalGray] the request for element 1 gives Bounds{1, 1}.
  if (i >= a.size()) return pdf_fail(pdf_try(PdfReadError::Bounds{i, a.size()}, {}, site));
  // The element is moved out and its slot is left hollow, so a reader must take each index once
  // and must not keep the array afterwards.
  return std::move(a[i]);
}

// A nested space read with one unit less, positioned at the caller's step.
PdfResult<std::shared_ptr<const ColorSpace>> nested(
    Array& a, std::size_t i, ObjectResolver& resolver, unsigned budget,
    std::source_location site = std::source_location::current()) {
  // The error from element already carries this site, so it is passed on without a second
  // wrapping.
  auto e = element(a, i, site);
  if (!e) return pdf_fail(std::move(e.error()));
  // The subtraction cannot wrap, because read_color_space returns at budget 0 before it calls a
  // family reader. With 5 at the top, a self-referring Indexed space is entered at 5, 4, 3, 2 and
  // 1, and the sixth array is refused.
  auto cs = read_color_space(std::move(*e), resolver, budget - 1);
  if (!cs) return pdf_fail(pdf_try(std::move(cs.error()), {}, site));
  // A ColorSpace cannot contain itself by value, so nested spaces are held through a shared
  // handle.
  return std::make_shared<const ColorSpace>(std::move(*cs));
}

// Same error scheme as nested, but functions take no share of the colour-space budget.
PdfResult<Function> tint_transform(Array& a, std::size_t i, ObjectResolver& resolver,
                                   std::source_location site = std::source_location::current()) {
  auto e = element(a, i, site);
  if (!e) return pdf_fail(std::move(e.error()));
  auto f = read_function(std::move(*e), resolver);
  if (!f) return pdf_fail(pdf_try(std::move(f.error()), {}, site));
  return f;
}

// The three calibrated families differ just in the variant they fill. The family number comes from
// the dispatch in read_color_space: 0 gray, 1 RGB, and anything else falls through to CMYK.
PdfResult<ColorSpace> read_calibrated(Array& a, ObjectResolver& resolver, std::size_t family) {
  auto e = element(a, 1);
  if (!e) return pdf_fail(std::move(e.error()));
  auto d = read_dictionary(std::move(*e), resolver);
  if (!d) return pdf_fail(std::move(d.error()));
  if (family == 0) return CS{CS::CalGray{std::move(*d)}};
  if (family == 1) return CS{CS::CalRGB{std::move(*d)}};
  return CS{CS::CalCMYK{std::move(*d)}};
}

// Layout: family, base, hival, lookup. The steps run in array order, so the first bad element
// decides which error is reported.
PdfResult<ColorSpace> read_indexed(Array& a, ObjectResolver& resolver, unsigned budget) {
  auto base = nested(a, 1, resolver, budget);
  if (!base) return pdf_fail(std::move(base.error()));
  auto hival_value = element(a, 2);
  if (!hival_value) return pdf_fail(std::move(hival_value.error()));
  auto hival = primitive_as_u8(*hival_value);
  if (!hival) return pdf_fail(pdf_try(std::move(hival.error())));
  auto lookup_value = element(a, 3);
  if (!lookup_value) return pdf_fail(std::move(lookup_value.error()));
  // The lookup may be a reference, so it is resolved before its kind is tested; the string or
  // stream choice is made on the object found.
  auto lookup = resolve_once(std::move(*lookup_value), resolver);
  if (!lookup) return pdf_fail(std::move(lookup.error()));
  SharedBytes table;
  if (const auto* s = lookup->get_if<PdfString>()) {
    // The string's bytes are copied into a table of their own, which outlives the primitive they
    // came from.
    table = std::make_shared<const std::vector<std::uint8_t>>(s->bytes().begin(), s->bytes().end());
  } else if (lookup->get_if<PdfStream>() != nullptr) {
    // Decoding here means users see plain table bytes and need not know whether the file held a
    // string or a filtered stream.
    auto stream = read_stream_plain(std::move(*lookup), resolver);
    if (!stream) return pdf_fail(std::move(stream.error()));
    auto data = decode_stream_plain(*stream, resolver);
    if (!data) return pdf_fail(pdf_try(std::move(data.error())));
    table = std::move(*data);
  } else {
    return pdf_fail(unexpected_primitive("String or Stream", *lookup));
  }
  return CS{CS::Indexed{std::move(*base), *hival, std::move(table)}};
}

// Layout: family, colorant name, alternate space, tint transform. All three elements after the
// family are required; a short array fails with Bounds at the first one missing.
PdfResult<ColorSpace> read_separation(Array& a, ObjectResolver& resolver, unsigned budget) {
  auto colorant_value = element(a, 1);
  if (!colorant_value) return pdf_fail(std::move(colorant_value.error()));
  auto colorant = primitive_into_text(std::move(*colorant_value));
  if (!colorant) return pdf_fail(pdf_try(std::move(colorant.error())));
  auto alternate = nested(a, 2, resolver, budget);
  if (!alternate) return pdf_fail(std::move(alternate.error()));
  auto tint = tint_transform(a, 3, resolver);
  if (!tint) return pdf_fail(std::move(tint.error()));
  return CS{CS::Separation{Name(std::move(*colorant)), std::move(*alternate), std::move(*tint)}};
}

// Layout as in Separation, but with a list of names at index 1 and an optional attributes
// dictionary at index 4.
PdfResult<ColorSpace> read_device_n(Array& a, ObjectResolver& resolver, unsigned budget) {
  auto names_value = element(a, 1);
  if (!names_value) return pdf_fail(std::move(names_value.error()));
  auto names = read_vec_name(std::move(*names_value), resolver);
  if (!names) return pdf_fail(pdf_try(std::move(names.error())));
  auto alternate = nested(a, 2, resolver, budget);
  if (!alternate) return pdf_fail(std::move(alternate.error()));
  auto tint = tint_transform(a, 3, resolver);
  if (!tint) return pdf_fail(std::move(tint.error()));
  std::optional<Dictionary> attributes;
  // Four elements are a complete DeviceN and leave attributes empty. Once a fifth is present it
  // must read as a dictionary, or the whole space fails.
  if (a.size() >= 5) {
    auto d = read_dictionary(Primitive(a[4]), resolver);
    if (!d) return pdf_fail(std::move(d.error()));
    attributes = std::move(*d);
  }
  return CS{CS::DeviceN{std::move(*names), std::move(*alternate), std::move(*tint),
                        std::move(attributes)}};
}

// Needs no budget parameter, since it does not call nested; elements after the stream are ignored.
PdfResult<ColorSpace> read_icc_based(Array& a, ObjectResolver& resolver) {
  auto e = element(a, 1);
  if (!e) return pdf_fail(std::move(e.error()));
  auto stream = read_rc_ref_stream_icc_info(std::move(*e), resolver);
  if (!stream) return pdf_fail(pdf_try(std::move(stream.error())));
  return CS{CS::IccBased{std::move(*stream)}};
}

}  // namespace

PdfReadError color_space_recursion_error() {
  return PdfReadError::Other{"ColorSpace base recursion"};
}

// Resolves the value, answers names at once, and sends arrays to a reader chosen by their first
// element. The readers for Indexed, Separation and DeviceN come back here through nested with a
// smaller budget, which is what bounds the recursion.
PdfResult<ColorSpace> read_color_space(Primitive value, ObjectResolver& resolver,
                                       unsigned budget) {
  auto v = resolve_once(std::move(value), resolver);
  if (!v) return pdf_fail(std::move(v.error()));
  // Names are settled before the budget is looked at, so a chain of five nested arrays may still
  // end in a name such as DeviceRGB read at budget 0.
  if (const auto* n = v->get_if<Name>()) {
    const std::string_view t = n->text();
    if (t == "DeviceGray") return CS{CS::DeviceGray{}};
    if (t == "DeviceRGB") return CS{CS::DeviceRGB{}};
    if (t == "DeviceCMYK") return CS{CS::DeviceCMYK{}};
    if (t == "Pattern") return CS{CS::PatternSpace{}};
    return CS{CS::Named{*n}};
  }
  auto* array = v->get_if<Array>();
  if (array == nullptr) return pdf_fail(pdf_try(unexpected_primitive("Array", *v)));
  // Guards the access to element 0 below.
  if (array->empty()) return pdf_fail(pdf_try(PdfReadError::Bounds{0, 0}));
  // The family name is copied, not moved, because OtherArray must hand back the array with its
  // first element intact. If that element is a reference, the copy is resolved and the array keeps
  // the reference.
  auto family_value = resolve_once(Primitive((*array)[0]), resolver);
  if (!family_value) return pdf_fail(std::move(family_value.error()));
  const auto* family = family_value->get_if<Name>();
  if (family == nullptr) return pdf_fail(pdf_try(unexpected_primitive("Name", *family_value)));
  // Checked after the array's shape, so at budget 0 an empty array or one without a family name
  // still reports its own error. It covers families that nest nothing too, such as [/Pattern].
  if (budget == 0) return pdf_fail(color_space_recursion_error());
  // This view points into family_value, not into the array, so moving the array away does not
  // disturb it.
  const std::string_view f = family->text();
  if (f == "CalGray") return read_calibrated(*array, resolver, 0);
  if (f == "CalRGB") return read_calibrated(*array, resolver, 1);
  if (f == "CalCMYK") return read_calibrated(*array, resolver, 2);
  if (f == "ICCBased") return read_icc_based(*array, resolver);
  if (f == "Indexed") return read_indexed(*array, resolver, budget);
  if (f == "Separation") return read_separation(*array, resolver, budget);
  if (f == "DeviceN") return read_device_n(*array, resolver, budget);
  if (f == "Pattern") return CS{CS::PatternSpace{}};
  // No family reader has run on this path, so no element has been moved out and the array is still
  // whole.
  return CS{CS::OtherArray{std::move(*array)}};
}

// Fixes the budget so that the function has the two parameters that the read_option and name-map
// templates below expect.
PdfResult<ColorSpace> read_color_space_default(Primitive value, ObjectResolver& resolver) {
  return read_color_space(std::move(value), resolver, kColorSpaceNesting);
}

PdfResult<std::shared_ptr<const ColorSpace>> read_box_color_space(Primitive value,
                                                                  ObjectResolver& resolver) {
  auto cs = read_color_space_default(std::move(value), resolver);
  if (!cs) return pdf_fail(std::move(cs.error()));
  return std::make_shared<const ColorSpace>(std::move(*cs));
}

PdfResult<std::optional<ColorSpace>> read_option_color_space(Primitive value,
                                                             ObjectResolver& resolver) {
  return read_option<ColorSpace, &read_color_space_default>(std::move(value), resolver);
}

// When the optional is filled, its handle is not null, since read_box_color_space makes a new
// object on success.
PdfResult<std::optional<std::shared_ptr<const ColorSpace>>> read_option_box_color_space(
    Primitive value, ObjectResolver& resolver) {
  return read_option<std::shared_ptr<const ColorSpace>, &read_box_color_space>(std::move(value),
                                                                               resolver);
}

PdfResult<NameMap<ColorSpace>> read_name_map_color_space(Primitive value,
                                                         ObjectResolver& resolver) {
  return read_name_map_dropping_bad_if_tolerant<ColorSpace, &read_color_space_default>(std::move(value),
                                                                                 resolver);
}

PdfResult<IccInfo> read_icc_info(Primitive value, ObjectResolver& resolver) {
  return read_record<IccInfo>(std::move(value), resolver);
}

PdfResult<Stream<IccInfo>> read_stream_icc_info(Primitive value, ObjectResolver& resolver) {
  return read_stream<IccInfo, &read_icc_info>(std::move(value), resolver);
}

PdfResult<RcRef<Stream<IccInfo>>> read_rc_ref_stream_icc_info(Primitive value,
                                                              ObjectResolver& resolver) {
  // The reference is tested before anything resolves it, so that the typed fetch can return its
  // shared handle; resolving first would lose the object's identity.
  if (const auto* r = value.get_if<PlainRef>()) return resolver.resolve<Stream<IccInfo>>(*r);
  if (value.get_if<PdfStream>() == nullptr) {
    return pdf_fail(unexpected_primitive(value.get_if<Dictionary>() ? "Stream" : "Reference",
                                         value));
  }
  auto stream = read_stream_icc_info(std::move(value), resolver);
  if (!stream) return pdf_fail(std::move(stream.error()));
  // An inline stream gets a new handle on each read, so two inline copies of one profile are not
  // shared.
  return RcRef<Stream<IccInfo>>{std::make_shared<const Stream<IccInfo>>(std::move(*stream)),
                                kDirectObjectRef};
}

// An estimate that does not recurse: a nested space counts as a flat 200 whatever it holds. An
// Indexed space over a DeviceN base is therefore 200, not 200 plus the base's names.
std::size_t heap_size_color_space(const ColorSpace& cs) {
  constexpr std::size_t kNested = 200;
  return std::visit(
      [](const auto& v) -> std::size_t {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, CS::DeviceN>) {
          // Capacity, not size, is used because the spare slots are allocated as well; the loop
          // then adds what each name owns outside its slot.
          std::size_t n = kNested + v.colorants.capacity() * sizeof(Name);
          for (const Name& c : v.colorants) n += heap_size_name(c);
          if (v.attributes) n += heap_size_dictionary(*v.attributes);
          return n;
        } else if constexpr (std::is_same_v<V, CS::CalGray> || std::is_same_v<V, CS::CalRGB> ||
                             std::is_same_v<V, CS::CalCMYK>) {
          return heap_size_dictionary(v.params);
        } else if constexpr (std::is_same_v<V, CS::Indexed>) {
          return kNested;
        } else if constexpr (std::is_same_v<V, CS::Separation>) {
          return kNested + heap_size_name(v.colorant);
        } else if constexpr (std::is_same_v<V, CS::Named>) {
          return heap_size_name(v.name);
        } else if constexpr (std::is_same_v<V, CS::OtherArray>) {
          std::size_t n = v.elements.capacity() * sizeof(Primitive);
          for (const Primitive& p : v.elements) n += heap_size_primitive(p);
          return n;
        } else {
          // The device spaces, Pattern and IccBased land here. A new variant that owns memory
          // would also fall in silently as 0, so it needs a branch above.
          return 0;
        }
      },
      cs.value);
}

std::size_t CachedType<Stream<IccInfo>>::heap_size(const Stream<IccInfo>& s) {
  std::size_t n = heap_size_stream_plain(s);
  // The 200 stands for the alternate object itself, matching kNested, and the call adds what it
  // owns. An Indexed alternate comes to 200 + 200 = 400, a DeviceRGB one to 200.
  if (s.info.alternate) n += 200 + heap_size_color_space(*s.info.alternate);
  if (s.info.range) n += s.info.range->capacity() * sizeof(float);
  return n;
}

}  // namespace ofd::pdf
