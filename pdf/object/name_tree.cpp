/*
 * Turns one name tree dictionary at a time into a typed NameTree and walks whole trees through the
 * resolver. The templates in the unnamed namespace hold the logic, and the named functions further
 * down bind them to a leaf type and its value reader. Reading a node stores its kids as references
 * only, so a malformed kid comes to light when a walk fetches it, not when its parent is read. The
 * size functions follow the same split between kids and pairs and count one node, not its subtree.
 */
#include "pdf/object/name_tree.h"

#include <algorithm>
#include <set>
#include <string>

#include <fmt/format.h>

#include "pdf/limits.h"
#include "pdf/object/read_list.h"
#include "pdf/object/read_scalar.h"
#include "pdf/object/read_value.h"

namespace ofd::pdf {

namespace {

using E = PdfReadError;

PdfResult<PdfString> key_string(Primitive value, ObjectResolver& resolver) {
  auto v = resolve_once(std::move(value), resolver);
  if (!v) return pdf_fail(std::move(v.error()));
  auto* s = v->get_if<PdfString>();
  if (s == nullptr) return pdf_fail(unexpected_primitive("String", *v));
  return std::move(*s);
}

// The keys of /Limits are taken as they stand: a reference among them is
// not a string.
PdfResult<std::pair<PdfString, PdfString>> read_name_limits(Primitive value, ObjectResolver& resolver) {
  auto v = resolve_once(std::move(value), resolver);
  if (!v) return pdf_fail(std::move(v.error()));
  auto* list = v->get_if<Array>();
  if (list == nullptr) return pdf_fail(unexpected_primitive("Array", *v));
  if (list->size() != 2) {
    return pdf_fail(E::Other{"Error reading NameTree: 'Limits' is not of length 2"});
  }
  // Both elements are checked before either is moved, so the two unchecked dereferences in the
  // return cannot meet a null pointer.
  for (const Primitive& key : *list) {
    if (key.get_if<PdfString>() == nullptr) return pdf_fail(unexpected_primitive("String", key));
  }
  return std::pair{std::move(*(*list)[0].get_if<PdfString>()),
                   std::move(*(*list)[1].get_if<PdfString>())};
}

// Takes the array apart by moving each element out once. The first bad key or value fails the
// whole node, and the pairs collected before it are dropped with it.
template <class T, ValueReader<T> ReadValue>
PdfResult<std::vector<std::pair<PdfString, T>>> read_names(Primitive value,
                                                           ObjectResolver& resolver) {
  auto v = resolve_once(std::move(value), resolver);
  if (!v) return pdf_fail(std::move(v.error()));
  auto list = primitive_into_array(std::move(*v));
  if (!list) return pdf_fail(std::move(list.error()));
  std::vector<std::pair<PdfString, T>> out;
  out.reserve(list->size() / 2);
  // Testing i + 1 against the size also covers the empty list, where size() - 1 would wrap around.
  // With 5 items the loop runs for i = 0 and i = 2, giving two pairs, and item 4 is not read.
  for (std::size_t i = 0; i + 1 < list->size(); i += 2) {
    auto key = key_string(std::move((*list)[i]), resolver);
    if (!key) return pdf_fail(std::move(key.error()));
    auto read = ReadValue(std::move((*list)[i + 1]), resolver);
    // The value's error gets the Try wrapper while a key's error above passes unchanged, so the
    // two can be told apart by the shape of the error.
    if (!read) return pdf_fail(pdf_try(std::move(read.error())));
    out.emplace_back(std::move(*key), std::move(*read));
  }
  return out;
}

template <class T, ValueReader<T> ReadValue>
PdfResult<NameTree<T>> read_name_tree(Primitive value, ObjectResolver& resolver) {
  auto v = resolve_once(std::move(value), resolver);
  if (!v) return pdf_fail(std::move(v.error()));
  auto* dict = v->get_if<Dictionary>();
  if (dict == nullptr) return pdf_fail(pdf_try(unexpected_primitive("Dictionary", *v)));
  NameTree<T> out;
  // Limits are read before the content, so a malformed /Limits fails the node even when its pairs
  // or kids are good.
  if (auto limits = dictionary_remove(*dict, "Limits")) {
    auto read = read_name_limits(std::move(*limits), resolver);
    if (!read) return pdf_fail(std::move(read.error()));
    out.limits = std::move(*read);
  }
  auto kids = dictionary_remove(*dict, "Kids");
  auto names = dictionary_remove(*dict, "Names");
  if (kids) {
    auto read = read_tree_kids(std::move(*kids), resolver);
    if (!read) return pdf_fail(std::move(read.error()));
    typename NameTree<T>::Kids k;
    k.refs.reserve(read->size());
    for (const PlainRef& r : *read) k.refs.push_back({r});
    out.content = std::move(k);
  } else if (names) {
    auto read = read_names<T, ReadValue>(std::move(*names), resolver);
    if (!read) return pdf_fail(std::move(read.error()));
    out.content = typename NameTree<T>::Names{std::move(*read)};
  }
  // With neither key present, content still holds the variant's first alternative, a Kids with no
  // references. A walk of such a node visits nothing and succeeds.
  return out;
}

// What one walk has seen: the references from the root to the node being
// walked, and every node entered so far.
struct WalkState {
  // Used as a stack whose length is the current depth. The root is not on it, since it arrives
  // without its reference. If root 1 has kid 2 and 2 names 1 as its kid, node 1 is entered once
  // more, and the cycle is reported when 2 turns up again below it.
  std::vector<PlainRef> path;
  // Grows throughout the walk and is not undone on the way back up, unlike path.
  std::set<PlainRef> entered;
};

// Recursive, depth first. The visitor returns nothing, so it cannot end the walk early; only an
// error does.
template <class T>
PdfResult<void> walk_node(const NameTree<T>& node, ObjectResolver& resolver,
                          const NameTreeVisitor<T>& visit, WalkState& state) {
  if (const auto* names = std::get_if<typename NameTree<T>::Names>(&node.content)) {
    for (const auto& [key, value] : names->pairs) visit(key, value);
    return {};
  }
  for (const Ref<NameTree<T>>& kid : std::get<typename NameTree<T>::Kids>(node.content).refs) {
    // This test has to come before the one on entered: each ancestor is in that set too, so in the
    // other order a cycle would be skipped silently instead of reported.
    if (std::find(state.path.begin(), state.path.end(), kid.id) != state.path.end()) {
      return pdf_fail(
          E::Other{fmt::format("name tree node {} {} R is its own ancestor", kid.id.id, kid.id.gen)});
    }
    if (!state.entered.insert(kid.id).second) continue;
    // Checked before the fetch, so a node that lies too deep is not read at all. Kids of the root
    // are tested with a path of size 0; were the limit 3, sizes 0, 1 and 2 would pass and a kid on
    // the fourth level would fail.
    if (state.path.size() >= kMaxNameTreeDepth) {
      return pdf_fail(E::Other{
          fmt::format("name tree deeper than {} levels (kMaxNameTreeDepth)", kMaxNameTreeDepth)});
    }
    // child stays in scope during the recursive call, which works on a reference to the node
    // behind it.
    auto child = resolver.resolve<NameTree<T>>(kid.id);
    if (!child) return pdf_fail(std::move(child.error()));
    state.path.push_back(kid.id);
    auto walked = walk_node(**child, resolver, visit, state);
    state.path.pop_back();
    if (!walked) return walked;
  }
  return {};
}

template <class T>
PdfResult<void> walk_name_tree(const NameTree<T>& root, ObjectResolver& resolver,
                               const NameTreeVisitor<T>& visit) {
  // Each walk starts with fresh state, so walking the same tree a second time visits its pairs
  // again.
  WalkState state;
  return walk_node(root, resolver, visit, state);
}

// These overloads must stay above heap_size_tree. Its call depends on T, and a later declaration
// would be sought only by argument-dependent lookup, which does not search the unnamed namespace.
std::size_t heap_size_value(const Primitive& p) { return heap_size_primitive(p); }
// A destination owns no heap data; neither does a file specification.
std::size_t heap_size_value(const std::optional<Dest>&) { return 0; }
std::size_t heap_size_value(const FileSpec&) { return 0; }
// A fetched action is shared through the cache; one written in place is
// the tree's own.
std::size_t heap_size_value(const MaybeRef<Action>& a) {
  return a.is_indirect() ? 0 : heap_size_action(*a);
}

template <class T>
std::size_t heap_size_tree(const NameTree<T>& t) {
  std::size_t size = 0;
  if (t.limits) size += heap_size_pdf_string(t.limits->first) + heap_size_pdf_string(t.limits->second);
  if (const auto* names = std::get_if<typename NameTree<T>::Names>(&t.content)) {
    // Capacity rather than size, because unused slots occupy memory as well.
    size += names->pairs.capacity() * sizeof(std::pair<PdfString, T>);
    for (const auto& [key, value] : names->pairs) {
      // The key object itself is already part of the capacity term, so its sizeof is taken off
      // here.
      size += heap_size_pdf_string(key) - sizeof(PdfString) + heap_size_value(value);
    }
  } else {
    // Only the list of references is counted; the nodes they name are not held by this one.
    size += std::get<typename NameTree<T>::Kids>(t.content).refs.capacity() *
            sizeof(Ref<NameTree<T>>);
  }
  return size;
}

// A leaf that reads as none keeps its pair, so a walk still hands its key to the visitor, with an
// empty optional as the value.
PdfResult<std::optional<Dest>> read_option_dest_value(Primitive value, ObjectResolver& resolver) {
  return read_option<Dest, &read_dest>(std::move(value), resolver);
}

}  // namespace

PdfResult<NameTreePrimitive> read_name_tree_primitive(Primitive value, ObjectResolver& resolver) {
  return read_name_tree<Primitive, &read_primitive>(std::move(value), resolver);
}

PdfResult<NameTreeOptionDest> read_name_tree_option_dest(Primitive value,
                                                         ObjectResolver& resolver) {
  return read_name_tree<std::optional<Dest>, &read_option_dest_value>(std::move(value), resolver);
}

PdfResult<NameTreeFileSpec> read_name_tree_file_spec(Primitive value, ObjectResolver& resolver) {
  return read_name_tree<FileSpec, &read_file_spec>(std::move(value), resolver);
}

PdfResult<NameTreeMaybeRefAction> read_name_tree_maybe_ref_action(Primitive value,
                                                                  ObjectResolver& resolver) {
  return read_name_tree<MaybeRef<Action>, &read_maybe_ref_action>(std::move(value), resolver);
}

PdfResult<MaybeRef<NameTreeMaybeRefAction>> read_maybe_ref_name_tree(Primitive value,
                                                                     ObjectResolver& resolver) {
  return read_maybe_ref<NameTreeMaybeRefAction, &read_name_tree_maybe_ref_action>(
      std::move(value), resolver);
}

// The visitor receives references into the nodes, so one that needs a key or value after its call
// should copy it.
PdfResult<void> walk_name_tree_option_dest(const NameTreeOptionDest& root,
                                           ObjectResolver& resolver,
                                           const NameTreeVisitor<std::optional<Dest>>& visit) {
  return walk_name_tree(root, resolver, visit);
}

PdfResult<void> walk_name_tree_file_spec(const NameTreeFileSpec& root, ObjectResolver& resolver,
                                         const NameTreeVisitor<FileSpec>& visit) {
  return walk_name_tree(root, resolver, visit);
}

std::size_t heap_size_name_tree(const NameTreePrimitive& t) { return heap_size_tree(t); }
std::size_t heap_size_name_tree(const NameTreeOptionDest& t) { return heap_size_tree(t); }
std::size_t heap_size_name_tree(const NameTreeFileSpec& t) { return heap_size_tree(t); }
std::size_t heap_size_name_tree(const NameTreeMaybeRefAction& t) { return heap_size_tree(t); }

}  // namespace ofd::pdf
