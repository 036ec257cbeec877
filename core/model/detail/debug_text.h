// Building blocks of the debug texts of model records.
//
// A debug text names the record, then every field with its value:
//
//   PathObject { props: GraphicProps { id: Some(3), ... }, cmds: [MoveTo { x: 1, y: 2 }], ... }
//
// Other libraries use these texts as content keys, so the form is fixed and
// injective: texts are quoted with their quote and backslash escaped, numbers
// are the shortest text that reads back to the same double (so -0, inf and
// nan stay apart from 0), optional values are None or Some(v), lists are
// [a, b]. Nothing here depends on the locale.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/model/boxed.h"
#include "core/model/path_data.h"
#include "core/model/value_types.h"

namespace ofd::detail {

// The text under construction. Being a type of this namespace, it lets the
// list and optional templates below find, by argument-dependent lookup, the
// overloads that record headers declare after them.
class DebugOut {
 public:
  DebugOut& operator+=(char c) {
    text_ += c;
    return *this;
  }
  DebugOut& operator+=(std::string_view s) {
    text_ += s;
    return *this;
  }
  void append(const char* begin, const char* end) { text_.append(begin, end); }
  std::string take() { return std::move(text_); }

 private:
  std::string text_;
};

// The debug text of any record with a debug_append overload.
template <typename T>
std::string debug_text_of(const T& value);

void debug_append(DebugOut& out, double value);
void debug_append(DebugOut& out, std::uint64_t value);
void debug_append(DebugOut& out, std::uint32_t value);
void debug_append(DebugOut& out, std::int32_t value);
void debug_append(DebugOut& out, std::uint8_t value);
void debug_append(DebugOut& out, bool value);
void debug_append(DebugOut& out, std::string_view text);  // quoted
void debug_append(DebugOut& out, const std::string& text);
// A bare literal would pick the bool overload; spell texts as string_view.
void debug_append(DebugOut& out, const char* text) = delete;
void debug_append(DebugOut& out, const StBox& box);
void debug_append(DebugOut& out, const CtMatrix& m);
void debug_append(DebugOut& out, const StPos& pos);
void debug_append(DebugOut& out, const PathCmd& cmd);

// "None" or "Some(value)": the same text whether the field holds its value
// inline (std::optional) or boxed.
template <typename Maybe>
void debug_append_maybe(DebugOut& out, const Maybe& value) {
  if (!value) {
    out += "None";
    return;
  }
  out += "Some(";
  debug_append(out, *value);
  out += ')';
}

template <typename T>
void debug_append(DebugOut& out, const std::optional<T>& value) {
  debug_append_maybe(out, value);
}

template <typename T>
void debug_append(DebugOut& out, const Boxed<T>& value) {
  debug_append_maybe(out, value);
}

template <typename T>
void debug_append(DebugOut& out, const std::vector<T>& list) {
  out += '[';
  bool first = true;
  for (const T& item : list) {
    if (!first) out += ", ";
    first = false;
    debug_append(out, item);
  }
  out += ']';
}

// Writes "Name { a: 1, b: 2 }" field by field:
//   DebugRecord r(out, "Clip"); r.field("cmds", clip.cmds); r.field(...); r.close();
class DebugRecord {
 public:
  DebugRecord(DebugOut& out, std::string_view name) : out_(out) {
    out_ += name;
    out_ += " {";
  }

  template <typename T>
  DebugRecord& field(std::string_view name, const T& value) {
    out_ += first_ ? " " : ", ";
    first_ = false;
    out_ += name;
    out_ += ": ";
    debug_append(out_, value);
    return *this;
  }

  void close() { out_ += first_ ? "}" : " }"; }

 private:
  DebugOut& out_;
  bool first_ = true;
};

template <typename T>
std::string debug_text_of(const T& value) {
  DebugOut out;
  debug_append(out, value);
  return out.take();
}

}  // namespace ofd::detail
