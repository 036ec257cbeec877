/*
 * Selects a colour space for one paint side and prepares what the colour operators later read from
 * it: a tree of tint transforms, CIE parameters or an Indexed copy. set_color_space first checks
 * the unparsed form of the space, because a malformed tint Domain makes the side refused and ends
 * the work there. Otherwise it takes the parsed space from the resources, stores the derived
 * fields and finally sets the initial colour through run_color_operator. That call reads the
 * fields just stored, so it has to come last.
 */
#include "convert/pdf2ofd/page/color/color_space.h"

#include <cmath>
#include <memory>

#include "base/overloaded.h"
#include "convert/pdf2ofd/limits.h"
#include "convert/pdf2ofd/page/color/color_ops.h"
#include "convert/pdf2ofd/page/state/lenient_numbers.h"

namespace ofd::pdf2ofd {
namespace {

// A direct value is returned as a copy; a reference goes through the resolver, whose error is
// dropped, so a caller sees only none.
std::optional<pdf::Primitive> resolved_value(pdf::ObjectResolver& resolver,
                                             const pdf::Primitive& value) {
  const auto* ref = value.get_if<pdf::PlainRef>();
  if (ref == nullptr) return value;
  auto object = resolver.resolve_object(*ref, pdf::ParseFlags::ANY);
  if (!object) return std::nullopt;
  return std::move(*object);
}

// Walks down the chain of alternates until it meets a Gray, Rgb or Cmyk family, pairing each level
// with the transform that leads into it. A Separation over a DeviceN of 2 colorants over
// DeviceCMYK becomes Nested{2, Cmyk}: the Separation's function must give 2 values, and the
// DeviceN's function turns those into 4.
std::optional<TintSpace> clone_nested(const pdf::ColorSpace& alternate, const pdf::Function& function,
                                      std::size_t nesting) {
  // Bounds the recursion. A chain that is too deep fails at its innermost level, and that none
  // passes up through every level, so no partial tree results.
  if (nesting > kMaxColorSpaceNesting) return std::nullopt;
  using Alternate = decltype(TintSpace::alternate);
  const auto nested = [&](const std::shared_ptr<const pdf::ColorSpace>& inner,
                          const pdf::Function& inner_function,
                          std::uint32_t components) -> std::optional<Alternate> {
    if (!inner) return std::nullopt;
    std::optional<TintSpace> t = clone_nested(*inner, inner_function, nesting + 1);
    if (!t) return std::nullopt;
    return TintSpace::Nested{components, std::make_shared<const TintSpace>(std::move(*t))};
  };
  const std::optional<Alternate> family = std::visit(
      base::Overloaded{
          [](const pdf::ColorSpace::DeviceGray&) -> std::optional<Alternate> { return TintSpace::Gray{}; },
          [](const pdf::ColorSpace::CalGray&) -> std::optional<Alternate> { return TintSpace::Gray{}; },
          [](const pdf::ColorSpace::DeviceRGB&) -> std::optional<Alternate> { return TintSpace::Rgb{}; },
          [](const pdf::ColorSpace::CalRGB&) -> std::optional<Alternate> { return TintSpace::Rgb{}; },
          [](const pdf::ColorSpace::DeviceCMYK&) -> std::optional<Alternate> { return TintSpace::Cmyk{}; },
          [](const pdf::ColorSpace::CalCMYK&) -> std::optional<Alternate> { return TintSpace::Cmyk{}; },
          // An ICC profile's space by its number of components, as the
          // colour conversion reads ICC colours elsewhere.
          [](const pdf::ColorSpace::IccBased& icc) -> std::optional<Alternate> {
            // The stream is tested before it is read; without one the count is 0, which matches no
            // family and gives none, as a count of 2 does.
            const std::uint32_t n = icc.stream.value ? icc.stream->info.components : 0;
            if (n == 1) return TintSpace::Gray{};
            if (n == 3) return TintSpace::Rgb{};
            if (n == 4) return TintSpace::Cmyk{};
            return std::nullopt;
          },
          [&](const pdf::ColorSpace::Separation& s) { return nested(s.alternate, s.tint_transform, 1); },
          [&](const pdf::ColorSpace::DeviceN& d) {
            // The count is capped before the narrowing cast so that it cannot wrap, and an empty
            // colorant list still counts as one component.
            const auto names = static_cast<std::uint32_t>(std::min<std::size_t>(d.colorants.size(), UINT32_MAX));
            return nested(d.alternate, d.tint_transform, std::max<std::uint32_t>(names, 1));
          },
          [](const auto&) -> std::optional<Alternate> { return std::nullopt; },
      },
      alternate.value);
  if (!family) return std::nullopt;
  // The tint space holds its own copy of the function object, prepared once here and then used for
  // each colour converted through the space.
  return TintSpace{*family, std::make_shared<const pdf::PreparedFunction>(
                                std::make_shared<const pdf::Function>(function))};
}

bool is_device_name(std::string_view name) {
  return name == "G" || name == "RGB" || name == "CMYK" || name == "DeviceGray" ||
         name == "DeviceRGB" || name == "DeviceCMYK";
}

// The result points into the resources' own map, so it is valid only as long as the resources are.
const pdf::ColorSpace* resource_space(const pdf::Resources* resources, std::string_view name) {
  if (resources == nullptr || resources->color_spaces.empty()) return nullptr;
  const auto it = resources->color_spaces.find(pdf::Name(name));
  return it == resources->color_spaces.end() ? nullptr : &it->second;
}

// Null means that sc and scn operands are not read through a tint transform or as a pattern. That
// holds for the device, CIE and Indexed spaces, and also for a Separation or DeviceN whose
// alternate is absent or cannot be cloned. Device names are tested first, so a resource stored
// under such a name does not yield a special space.
std::shared_ptr<const SpecialColorSpace> special_space(std::string_view name,
                                                       const pdf::ColorSpace* space) {
  if (is_device_name(name)) return nullptr;
  if (name == "Pattern") return std::make_shared<const SpecialColorSpace>(SpecialColorSpace{SpecialColorSpace::Pattern{}});
  if (space == nullptr) return nullptr;
  if (space->get_if<pdf::ColorSpace::PatternSpace>() != nullptr) {
    return std::make_shared<const SpecialColorSpace>(SpecialColorSpace{SpecialColorSpace::Pattern{}});
  }
  std::optional<TintSpace> tint;
  if (const auto* s = space->get_if<pdf::ColorSpace::Separation>()) {
    if (s->alternate) tint = clone_color_space(*s->alternate, s->tint_transform);
  } else if (const auto* d = space->get_if<pdf::ColorSpace::DeviceN>()) {
    if (d->alternate) tint = clone_color_space(*d->alternate, d->tint_transform);
  }
  if (!tint) return nullptr;
  return std::make_shared<const SpecialColorSpace>(SpecialColorSpace{std::move(*tint)});
}

// The fields of one paint side.
struct SideState {
  // These are references, so assigning through them changes the graphics state itself, and the
  // struct must not outlive that state.
  std::shared_ptr<const SpecialColorSpace>& space;
  std::optional<CieParams>& cie;
  std::optional<pdf::ColorSpace::Indexed>& indexed;
  std::optional<ColorValue>& value;
  std::optional<PatternPaint>& pattern;
  bool& refused;
};

SideState side_state(GraphicsState& g, PaintSide side) {
  if (side == PaintSide::Fill) {
    // The values are matched to the fields by position. Their six types differ, so a wrong order
    // does not compile, but a stroke field placed in this row would.
    return {g.fill_space, g.fill_cie, g.fill_indexed, g.fill_value, g.fill_pattern, g.fill_space_refused};
  }
  return {g.stroke_space, g.stroke_cie, g.stroke_indexed, g.stroke_value, g.stroke_pattern,
          g.stroke_space_refused};
}

// The initial colour of a space (ISO 32000-1 8.6.8) as the operands of an
// sc that would set it: black in the device and CIE-based families (0 in
// every component, K 1 in CMYK), index 0 of an Indexed space, tint 1.0 in
// every component of a Separation or DeviceN space. None for a pattern
// space (whose initial colour paints nothing; the side keeps its
// components) and for a space that is not known.
std::optional<std::vector<double>> initial_components(std::string_view name,
                                                      const pdf::ColorSpace* space) {
  using Components = std::optional<std::vector<double>>;
  if (name == "G" || name == "DeviceGray") return std::vector<double>{0};
  if (name == "RGB" || name == "DeviceRGB") return std::vector<double>{0, 0, 0};
  if (name == "CMYK" || name == "DeviceCMYK") return std::vector<double>{0, 0, 0, 1};
  if (space == nullptr) return std::nullopt;
  return std::visit(
      base::Overloaded{
          [](const pdf::ColorSpace::DeviceGray&) -> Components { return std::vector<double>{0}; },
          [](const pdf::ColorSpace::CalGray&) -> Components { return std::vector<double>{0}; },
          [](const pdf::ColorSpace::DeviceRGB&) -> Components { return std::vector<double>{0, 0, 0}; },
          [](const pdf::ColorSpace::CalRGB&) -> Components { return std::vector<double>{0, 0, 0}; },
          [](const pdf::ColorSpace::DeviceCMYK&) -> Components { return std::vector<double>{0, 0, 0, 1}; },
          [](const pdf::ColorSpace::CalCMYK&) -> Components { return std::vector<double>{0, 0, 0, 1}; },
          [](const pdf::ColorSpace::IccBased& icc) -> Components {
            // Any count other than 3 or 4, including 0 for an absent stream, starts as a single
            // gray 0; clone_nested is stricter and gives none there.
            const std::uint32_t n = icc.stream.value ? icc.stream->info.components : 0;
            if (n == 4) return std::vector<double>{0, 0, 0, 1};
            if (n == 3) return std::vector<double>{0, 0, 0};
            return std::vector<double>{0};
          },
          [](const pdf::ColorSpace::Indexed&) -> Components { return std::vector<double>{0}; },
          [](const pdf::ColorSpace::Separation&) -> Components { return std::vector<double>{1}; },
          [](const pdf::ColorSpace::DeviceN& d) -> Components {
            return std::vector<double>(std::max<std::size_t>(d.colorants.size(), 1), 1.0);
          },
          [](const pdf::ColorSpace::OtherArray& a) -> Components {
            // Lab: L* 0 is black whatever a* and b*.
            const auto* family = a.elements.empty() ? nullptr : a.elements[0].get_if<pdf::Name>();
            if (family != nullptr && family->text() == "Lab") return std::vector<double>{0, 0, 0};
            return std::nullopt;
          },
          [](const auto&) -> Components { return std::nullopt; },
      },
      space->value);
}

// Sets the side's initial colour after a change of space, through the
// colour operator so that CIE parameters, transfer functions, the Indexed
// lookup and the tint transform apply as they do to any colour. Where the
// tint space or the lookup cannot give a colour, the initial colour is
// black (the full colourant), not the operands read as device colours (a
// tint of 1.0 would read as white).
void set_initial_color(PageContext& ctx, std::string_view name, const pdf::ColorSpace* space,
                       PaintSide side) {
  const std::optional<std::vector<double>> components = initial_components(name, space);
  if (!components) return;
  // The operands take the form sc and scn use. A device form such as Color::Gray would make
  // set_color skip the Indexed lookup and the tint transform.
  pdf::Color::Other operands;
  operands.elements.reserve(components->size());
  for (double v : *components) operands.elements.push_back(pdf::Primitive::number(static_cast<float>(v)));
  run_color_operator(ctx, pdf::ContentColor{std::move(operands)}, side);
  // The test looks at the parsed space and not at the stored special space, which is null when
  // cloning failed: just the case that needs black.
  const bool converted_space = space != nullptr && (space->get_if<pdf::ColorSpace::Separation>() != nullptr ||
                                                    space->get_if<pdf::ColorSpace::DeviceN>() != nullptr ||
                                                    space->get_if<pdf::ColorSpace::Indexed>() != nullptr);
  GraphicsState& g = ctx.gstate;
  if (converted_space && !(side == PaintSide::Fill ? g.fill_value : g.stroke_value)) {
    (side == PaintSide::Fill ? g.fill_color : g.stroke_color) = DeviceColor{DeviceColor::Kind::Gray, {0, 0, 0, 0}};
  }
}

}  // namespace

std::optional<TintSpace> clone_color_space(const pdf::ColorSpace& alternate,
                                           const pdf::Function& function) {
  return clone_nested(alternate, function, 0);
}

// Entries that are missing or have an unusable shape leave the defaults of CieParams in place.
CieParams parse_cie_params(const pdf::Dictionary& dict, bool is_gray) {
  CieParams p;
  p.is_gray = is_gray;
  if (const pdf::Primitive* gamma = pdf::dictionary_get(dict, "Gamma")) {
    if (std::optional<double> g = lenient_number(*gamma)) {
      p.gamma = {*g, *g, *g};
    } else if (const auto* array = gamma->get_if<pdf::Array>()) {
      const std::vector<double> n = lenient_numbers(*array);
      // One value serves all three components, as a plain number does. An array of two values
      // matches neither size and changes nothing.
      if (n.size() == 1) p.gamma = {n[0], n[0], n[0]};
      if (n.size() == 3) p.gamma = {n[0], n[1], n[2]};
    }
  }
  if (const pdf::Primitive* matrix = pdf::dictionary_get(dict, "Matrix")) {
    if (const auto* array = matrix->get_if<pdf::Array>()) {
      const std::vector<double> n = lenient_numbers(*array);
      if (n.size() == 9) std::copy(n.begin(), n.end(), p.matrix.begin());
    }
  }
  if (const pdf::Primitive* white = pdf::dictionary_get(dict, "WhitePoint")) {
    if (const auto* array = white->get_if<pdf::Array>()) {
      const std::vector<double> n = lenient_numbers(*array);
      // Scales the white point so that its middle value is 1: 0.475 0.5 0.5445 becomes 0.95 1
      // 1.089. The test for a positive n[1] keeps the division from meeting zero.
      if (n.size() == 3 && n[1] > 0) p.white_point = {n[0] / n[1], 1, n[2] / n[1]};
    }
  }
  return p;
}

// True only when a Domain array was found and is bad. Whatever cannot be resolved, has another
// shape or lacks a Domain gives false, and set_color_space then goes on with the parsed space.
bool tint_domain_malformed(pdf::ObjectResolver& resolver, const pdf::Primitive& space) {
  const std::optional<pdf::Primitive> object = resolved_value(resolver, space);
  if (!object) return false;
  const auto* array = object->get_if<pdf::Array>();
  if (array == nullptr || array->empty()) return false;
  const auto* family = (*array)[0].get_if<pdf::Name>();
  if (family == nullptr || (family->text() != "Separation" && family->text() != "DeviceN")) return false;
  if (array->size() < 4) return false;
  // The array reads family, names, alternate, tint transform, so index 3 is the function.
  const std::optional<pdf::Primitive> function = resolved_value(resolver, (*array)[3]);
  if (!function) return false;
  const pdf::Dictionary* dict = function->get_if<pdf::Dictionary>();
  // A function may be a plain dictionary or a stream; for a stream the entries are in its info
  // dictionary. The pointer refers into the local `function`, which must stay alive while it is
  // used.
  if (const auto* stream = function->get_if<pdf::PdfStream>()) dict = &stream->info;
  if (dict == nullptr) return false;
  const pdf::Primitive* domain = pdf::dictionary_get(*dict, "Domain");
  const auto* values = domain ? domain->get_if<pdf::Array>() : nullptr;
  if (values == nullptr) return false;
  const std::vector<double> n = lenient_numbers(*values);
  if (n.empty() || n.size() % 2 != 0 || n.size() != values->size()) return true;
  for (std::size_t i = 0; i < n.size(); i += 2) {
    // Each pair needs a finite lower bound below a finite upper one: 0 1 passes, while 1 1 and 1 0
    // do not. NaN needs the isfinite test because it would slip through the comparison.
    if (!std::isfinite(n[i]) || !std::isfinite(n[i + 1]) || n[i] >= n[i + 1]) return true;
  }
  return false;
}

void set_color_space(PageContext& ctx, std::string_view name, const pdf::Resources* resources,
                     PaintSide side) {
  SideState s = side_state(ctx.gstate, side);
  // Both are cleared before either path below. A value left from the previous space would win over
  // the new DeviceColor, and numbers alone could recolour an old pattern.
  s.value.reset();
  s.pattern.reset();
  if (!ctx.color_spaces.empty()) {
    const auto raw = ctx.color_spaces.find(std::string(name));
    if (raw != ctx.color_spaces.end() && tint_domain_malformed(ctx.resolver, raw->second)) {
      // The refused flag affects only sc and scn. CIE parameters left here would still alter the
      // colours of g and rg.
      s.space.reset();
      s.cie.reset();
      s.indexed.reset();
      s.refused = true;
      // Its colour cannot be known; sc and scn paint black, and so does
      // the initial colour.
      (side == PaintSide::Fill ? ctx.gstate.fill_color : ctx.gstate.stroke_color) =
          DeviceColor{DeviceColor::Kind::Gray, {0, 0, 0, 0}};
      return;
    }
  }
  // An unknown name gives null: the side then has no derived fields and no initial colour, and
  // keeps its previous DeviceColor.
  const pdf::ColorSpace* space = resource_space(resources, name);
  s.space = special_space(name, space);
  s.cie.reset();
  s.indexed.reset();
  if (space != nullptr) {
    if (const auto* cal = space->get_if<pdf::ColorSpace::CalRGB>()) s.cie = parse_cie_params(cal->params, false);
    if (const auto* cal = space->get_if<pdf::ColorSpace::CalGray>()) s.cie = parse_cie_params(cal->params, true);
    if (const auto* indexed = space->get_if<pdf::ColorSpace::Indexed>()) s.indexed = *indexed;
  }
  // Must be cleared before the initial colour is set, or set_color would still treat the side as
  // refused and paint it black.
  s.refused = false;
  set_initial_color(ctx, name, space, side);
}

}  // namespace ofd::pdf2ofd
