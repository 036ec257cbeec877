// A fuzz harness: one parser, fed arbitrary bytes, with the properties that
// must hold for every input checked by FUZZ_CHECK.
//
//   OFD_FUZZ_TARGET(xml) {
//     auto tree = ofd::parse_xml_dom(input);
//     ...
//   }
//
// In the fuzz build (clang, OFD_FUZZ=ON) each harness file is its own
// libFuzzer program and the body is its LLVMFuzzerTestOneInput. In every
// other build the harnesses are linked into one replay program
// (replay_main.cpp), where the macro registers the body under its name so
// the saved inputs of fuzz/inputs/<name>/ run as ordinary ctest cases.
//
// A harness never stops on an error value: errors are what most inputs
// give. It stops (FUZZ_CHECK, then abort) only when a property fails that
// holds for every input, such as "what the writer writes, the reader reads
// back the same".
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/utf8.h"

namespace ofd::fuzz {

using Input = std::span<const std::uint8_t>;
using TargetFn = void (*)(Input);

// Adds a harness to the replay program's table; returns true so that it can
// initialise a static.
bool register_target(const char* name, TargetFn run);

// Prints the failed property and where it is checked, then aborts.
[[noreturn]] void fail(const char* what, const char* file, int line);

// Splits an input into a few leading parameter bytes and the rest, so a
// harness can take its options from the input: a byte past the end reads
// as 0.
class InputSplit {
 public:
  explicit InputSplit(Input input) : input_(input) {}
  std::uint8_t u8() {
    if (input_.empty()) return 0;
    const std::uint8_t b = input_.front();
    input_ = input_.subspan(1);
    return b;
  }
  std::uint16_t u16() { return static_cast<std::uint16_t>((u8() << 8) | u8()); }
  // The next `n` bytes (fewer at the end).
  Input take(std::size_t n) {
    const Input head = input_.first(n < input_.size() ? n : input_.size());
    input_ = input_.subspan(head.size());
    return head;
  }
  Input rest() const { return input_; }

 private:
  Input input_;
};

inline std::string_view as_text(Input input) {
  return {reinterpret_cast<const char*>(input.data()), input.size()};
}

// True when a text the parser gave is absent or valid UTF-8.
inline bool valid_optional_text(const std::optional<std::string>& text) {
  return !text || base::is_valid_utf8(*text);
}

}  // namespace ofd::fuzz

#define FUZZ_CHECK(cond) ((cond) ? void() : ::ofd::fuzz::fail(#cond, __FILE__, __LINE__))

#ifdef OFD_FUZZ_LIBFUZZER
#define OFD_FUZZ_TARGET(name)                                                           \
  static void fuzz_one_input(::ofd::fuzz::Input input);                                 \
  extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {   \
    fuzz_one_input(::ofd::fuzz::Input(data, size));                                     \
    return 0;                                                                           \
  }                                                                                     \
  static void fuzz_one_input(::ofd::fuzz::Input input)
#else
// The replay program compiles every harness into one translation unit, so
// each harness's function takes the target's name.
#define OFD_FUZZ_TARGET(name)                                                           \
  static void fuzz_one_input_##name(::ofd::fuzz::Input input);                          \
  [[maybe_unused]] static const bool fuzz_registered_##name =                           \
      ::ofd::fuzz::register_target(#name, fuzz_one_input_##name);                       \
  static void fuzz_one_input_##name(::ofd::fuzz::Input input)
#endif
