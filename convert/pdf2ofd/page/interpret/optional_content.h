// Optional content: what the document's default configuration switches
// off.
//
// Only the catalog's /OCProperties /D is honoured: the groups it lists as
// OFF are hidden, everything else is shown; /BaseState, /Intent and /AS
// are not read, and there is no viewer state.
// Three places ask: marked-content sequences tagged /OC, XObjects with an
// /OC entry, and annotations with an /OC entry. The answers of a page come
// from two sets built when the page starts (build_off_groups):
//   off_groups       the object numbers of the groups /D /OFF lists by
//                    reference (/Off when there is no /OFF);
//   off_group_names  the /Name texts of those groups that no group of
//                    /D /ON shares, filled only when /D has an /ON array.
// Nothing here reports: unreadable references, wrong types, missing keys
// and broken /OCProperties all mean "visible" (or sets with fewer entries).
//
// oc_visible(value), value a group, a membership dictionary or a
// reference to one:
//   1. a reference whose object number is in off_groups: hidden;
//   2. resolved; not a dictionary: visible;
//   3. /Type /OCG: hidden when its /Name string is in off_group_names;
//   4. /Type /OCMD: its visibility expression /VE where it has a usable
//      one (arrays of /And, /Or and /Not over groups, each group ON unless
//      OFF as below; nested at most kMaxVisibilityDepth deep), else its
//      /OCGs (an array, or a single reference as a list
//      of one; anything else: visible) judged by /P: AnyOn (the default,
//      also for an unknown name) visible when one is ON, AllOn when the list
//      is not empty and all are ON, AnyOff when one is OFF, AllOff when all
//      are OFF (an empty list: visible). An element is OFF when it is a
//      reference in off_groups or to a dictionary whose /Name is in
//      off_group_names; any other element (a direct dictionary too) is ON;
//   5. anything else: visible.
//
// Marked content (BMC, BDC): inside hidden content everything is hidden;
// otherwise a sequence tagged exactly OC is hidden by its properties: none
// is visible; a name is looked up in the resources' /Properties (an entry
// given by a reference in off_groups is hidden at once, else oc_visible of
// its dictionary; a name not found, or no resources, is visible); an
// inline dictionary goes to oc_visible. Every other tag is visible.
#pragma once

#include <string_view>

#include "convert/pdf2ofd/page/state/page_context.h"
#include "pdf/core/primitive.h"
#include "pdf/object/content_op.h"
#include "pdf/object/resources.h"

namespace ofd::pdf2ofd {

// Fills the context's two sets from the catalog: the reference `root_ref`
// of the context, or, when that gives no dictionary, the first dictionary
// with /Type /Catalog among the page object `page` and its /Parent chain
// (40 dictionaries at most).
void build_off_groups(PageContext& ctx, pdf::PlainRef page);

bool oc_visible(PageContext& ctx, const pdf::Primitive& value);

// The string's text is in off_group_names.
bool ocg_name_is_off(const PageContext& ctx, const pdf::PdfString& name);

// "AnyOn": the policy of a membership dictionary without a usable /P.
std::string_view ocmd_default_policy();

// The flag BMC or BDC pushes on the hidden stack: true when the sequence's
// content is hidden.
bool marked_content_hidden(PageContext& ctx, const pdf::op::BeginMarkedContent& op,
                           const pdf::Resources* resources);

}  // namespace ofd::pdf2ofd
