// Name trees (ISO 32000-1 7.9.6): string keys mapped to values through a
// tree of dictionaries, read one node at a time and walked depth-first.
//
// Reading a node (read_name_tree_<t>):
//   1. a reference is resolved once; the result must be a dictionary (else
//      Try around UnexpectedPrimitive "Dictionary");
//   2. /Limits, when present: resolved once, an Array (else
//      UnexpectedPrimitive "Array") of exactly two (else Other "Error
//      reading NameTree: 'Limits' is not of length 2") Strings, themselves
//      not resolved (else UnexpectedPrimitive "String"); kept as stated,
//      never checked against the keys below;
//   3. /Kids wins over /Names, which is then discarded unread: the kids
//      stay unresolved references (read_tree_kids);
//   4. /Names without /Kids: resolved once, an Array taken two items at a
//      time (an unpaired last item is ignored); a key is resolved once and
//      must be a String (else UnexpectedPrimitive "String"); the value goes
//      to the member's value reader, whose failure fails the node inside
//      Try; keys are bytes as stored, unsorted and possibly repeated;
//   5. neither: a node without kids.
// The open option that tolerates errors in optional fields relaxes none of
// this; it acts only in the Dests tree's values, which are themselves
// optional (a value that is no destination becomes none).
//
// Walking (walk_name_tree_<t>) hands every pair to the visitor in the order
// the keys stand in the file: a node's pairs in order, or its kids in order,
// each fetched through the typed fetch (so each node is read once per
// document) and walked in turn. The first fetch error ends the walk and is
// returned; the pairs visited before it stay visited. The kids come from the
// file, so the walk bounds itself:
//   - a kid that is one of its own ancestors fails with Other "name tree
//     node {} {} R is its own ancestor";
//   - a path deeper than kMaxNameTreeDepth fails with Other "name tree
//     deeper than {} levels (kMaxNameTreeDepth)";
//   - a node reached again by another path (kids shared between nodes) is
//     not walked again: its pairs were visited once, and a tree whose levels
//     all share one kid would otherwise cost 2^depth visits.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "pdf/core/error.h"
#include "pdf/core/primitive.h"
#include "pdf/object/action.h"
#include "pdf/object/destination.h"
#include "pdf/object/file_spec.h"
#include "pdf/object/record.h"
#include "pdf/object/resolver.h"

namespace ofd::pdf {

template <class T>
struct NameTree {
  // /Kids: the child nodes, unresolved, in file order.
  struct Kids {
    std::vector<Ref<NameTree>> refs;
  };
  // /Names: (key, value) pairs in file order.
  struct Names {
    std::vector<std::pair<PdfString, T>> pairs;
  };
  std::optional<std::pair<PdfString, PdfString>> limits;  // least, greatest
  std::variant<Kids, Names> content;
};

using NameTreePrimitive = NameTree<Primitive>;
using NameTreeOptionDest = NameTree<std::optional<Dest>>;
using NameTreeFileSpec = NameTree<FileSpec>;
using NameTreeMaybeRefAction = NameTree<MaybeRef<Action>>;

// Values as found, references unresolved; a value cannot fail.
PdfResult<NameTreePrimitive> read_name_tree_primitive(Primitive value, ObjectResolver& resolver);
// Values by the Option rule over read_dest: null, a free or missing
// destination, and (tolerant) a value that is no destination give none.
PdfResult<NameTreeOptionDest> read_name_tree_option_dest(Primitive value,
                                                         ObjectResolver& resolver);
// Values by read_file_spec: null or anything but a dictionary fails.
PdfResult<NameTreeFileSpec> read_name_tree_file_spec(Primitive value, ObjectResolver& resolver);
// Values by read_maybe_ref_action (a reference through the typed fetch).
PdfResult<NameTreeMaybeRefAction> read_name_tree_maybe_ref_action(Primitive value,
                                                                  ObjectResolver& resolver);
// The JavaScript tree: a reference through the typed fetch, else in place.
PdfResult<MaybeRef<NameTreeMaybeRefAction>> read_maybe_ref_name_tree(Primitive value,
                                                                     ObjectResolver& resolver);

inline constexpr ValueReader<std::optional<NameTreePrimitive>> read_option_name_tree_primitive =
    &read_option<NameTreePrimitive, &read_name_tree_primitive>;
inline constexpr ValueReader<std::optional<NameTreeOptionDest>>
    read_option_name_tree_option_dest =
        &read_option<NameTreeOptionDest, &read_name_tree_option_dest>;
inline constexpr ValueReader<std::optional<NameTreeFileSpec>> read_option_name_tree_file_spec =
    &read_option<NameTreeFileSpec, &read_name_tree_file_spec>;
inline constexpr ValueReader<std::optional<MaybeRef<NameTreeMaybeRefAction>>>
    read_option_maybe_ref_name_tree_maybe_ref_action =
        &read_option<MaybeRef<NameTreeMaybeRefAction>, &read_maybe_ref_name_tree>;

template <class T>
using NameTreeVisitor = std::function<void(const PdfString& key, const T& value)>;

PdfResult<void> walk_name_tree_option_dest(const NameTreeOptionDest& root,
                                           ObjectResolver& resolver,
                                           const NameTreeVisitor<std::optional<Dest>>& visit);
PdfResult<void> walk_name_tree_file_spec(const NameTreeFileSpec& root, ObjectResolver& resolver,
                                         const NameTreeVisitor<FileSpec>& visit);

// The object cache's estimates: the limit keys, and the kid list or the
// pairs with their keys and the values' owned data.
std::size_t heap_size_name_tree(const NameTreePrimitive& t);
std::size_t heap_size_name_tree(const NameTreeOptionDest& t);
std::size_t heap_size_name_tree(const NameTreeFileSpec& t);
std::size_t heap_size_name_tree(const NameTreeMaybeRefAction& t);

template <>
struct CachedType<NameTreeOptionDest> {
  static constexpr std::string_view type_name =
      "pdf::object::types::nametree::NameTree<Option<Dest>>";
  static PdfResult<NameTreeOptionDest> read(Primitive value, ObjectResolver& resolver) {
    return read_name_tree_option_dest(std::move(value), resolver);
  }
  static std::size_t heap_size(const NameTreeOptionDest& t) { return heap_size_name_tree(t); }
};

template <>
struct CachedType<NameTreeFileSpec> {
  static constexpr std::string_view type_name =
      "pdf::object::types::nametree::NameTree<FileSpec>";
  static PdfResult<NameTreeFileSpec> read(Primitive value, ObjectResolver& resolver) {
    return read_name_tree_file_spec(std::move(value), resolver);
  }
  static std::size_t heap_size(const NameTreeFileSpec& t) { return heap_size_name_tree(t); }
};

template <>
struct CachedType<NameTreeMaybeRefAction> {
  static constexpr std::string_view type_name =
      "pdf::object::types::nametree::NameTree<MaybeRef<Action>>";
  static PdfResult<NameTreeMaybeRefAction> read(Primitive value, ObjectResolver& resolver) {
    return read_name_tree_maybe_ref_action(std::move(value), resolver);
  }
  static std::size_t heap_size(const NameTreeMaybeRefAction& t) {
    return heap_size_name_tree(t);
  }
};

}  // namespace ofd::pdf
