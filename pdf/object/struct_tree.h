// The top of the logical structure (ISO 32000-1 14.7.2): the structure
// tree root and the elements directly below it. One level only: an
// element's own /K (children and marked content), attributes and texts are
// not read.
//
// StructTreeRoot ("StructTreeRoot"): /Type /StructTreeRoot is required.
// /K is a list by the list rule (absent or null: empty; a reference is
// resolved and read again; one dictionary: a list of one); the first
// element that fails fails the root.
//
// StructElem ("StructElem"): no type check. /S is required (a standard
// type or Custom); /P is required and must be an indirect reference, kept
// unresolved and unchecked (below the root it names the root itself).
// /ID and /Pg are optional; every other key is dropped.
#pragma once

#include <optional>
#include <vector>

#include "pdf/core/error.h"
#include "pdf/core/primitive.h"
#include "pdf/object/record.h"
#include "pdf/object/resolver.h"
#include "pdf/object/small_values.h"

namespace ofd::pdf {

struct Page;

struct StructElem {
  StructType struct_type;             // /S
  Ref<StructElem> parent;             // /P
  std::optional<PdfString> id;        // /ID
  std::optional<Ref<Page>> page;      // /Pg
};

struct StructTreeRoot {
  std::vector<StructElem> children;  // /K
};

PdfResult<StructElem> read_struct_elem(Primitive value, ObjectResolver& resolver);
PdfResult<std::vector<StructElem>> read_vec_struct_elem(Primitive value, ObjectResolver& resolver);
PdfResult<StructTreeRoot> read_struct_tree_root(Primitive value, ObjectResolver& resolver);
inline constexpr ValueReader<std::optional<StructTreeRoot>> read_option_struct_tree_root =
    &read_option<StructTreeRoot, &read_struct_tree_root>;

std::size_t heap_size_struct_tree_root(const StructTreeRoot& root);

}  // namespace ofd::pdf
