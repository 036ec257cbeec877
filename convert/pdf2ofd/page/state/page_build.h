// The page build budget: what the objects a page builds cost, and the
// count that stops the page when they cost too much.
//
// Work and memory part ways on a page: the operation budget counts what
// the content does, but one operation may build an object of thousands of
// path commands. OFD has no shared clip, so every object painted while a
// clip is in force holds its own copy of it: one clip of 2,000 commands
// over 100,000 squares is 2.4 % of the operation budget and gigabytes of
// objects; forms and Type 3 glyphs that fan out multiply the same. So
// every object is charged, where it is added to the page, what it holds
// (the weights are in limits.h, with their reason):
//   kBuildCostPerObject                          the object itself
//   + its own path commands                      PathObject
//   + its glyphs (the characters of each text    TextObject
//     code and the glyphs of its mappings)
//   + kBuildCostPerClip and the path commands    every kind
//     of every clip it carries
//   + the cost of each object of a pattern cell  a pattern fill or stroke
//     its colours carry
//   + the cost of each object it groups          PageBlock
// The figure follows the memory the object takes and the XML it becomes.
//
// The objects are charged at the object sink (push_page_object) and where
// a raster takes the place of objects already charged (a flattened blend
// group, an applied soft mask). An object that does not fit is left out,
// and so is the rest of the page: the first refusal records "页面构建量超
// 过 {} 个单位，其余内容已跳过" (SkippedObject, the page, the
// budget in force) and sets `build_warned`, which every later charge and
// the content loop (no further operation runs) then read. Whatever the
// page built before stays; the page is written.
#pragma once

#include <cstdint>

#include "convert/pdf2ofd/page/state/page_context.h"
#include "core/model/page_object.h"

namespace ofd::pdf2ofd {

// The object's cost as above. Every unit is something held in memory, so
// the sum cannot overflow.
std::uint64_t page_object_build_cost(const PageObject& object);

// Charges the object to the page: true when it fits within what
// `build_budget` leaves (`build_used` grows by its cost and the report's
// peak_page_build follows); false once the page is past its budget, the
// first time with the warning.
bool take_page_build(PageContext& ctx, const PageObject& object);

}  // namespace ofd::pdf2ofd
