// Overloaded: a visitor built from lambdas, one per variant alternative.
//   std::visit(Overloaded{[](const A&) {...}, [](const B&) {...}}, v);
#pragma once

namespace ofd::base {

template <typename... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};

// Spelled out for compilers without aggregate deduction from a braced list
// (clang before 17); C++20 deduces the same.
template <typename... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

}  // namespace ofd::base
