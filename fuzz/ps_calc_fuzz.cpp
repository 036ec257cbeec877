// The PostScript calculator of type 4 functions: parsing, then running
// the program on inputs taken from the input's first bytes. A run that
// succeeds leaves no more values than the stack may hold.
#include "fuzz/fuzz_target.h"
#include "pdf/function/postscript_calc.h"
#include "pdf/limits.h"

namespace pdf = ofd::pdf;

OFD_FUZZ_TARGET(ps_calc) {
  ofd::fuzz::InputSplit split(input);
  const std::size_t n_inputs = split.u8() % 5;
  std::vector<float> stack;
  for (std::size_t i = 0; i < n_inputs; ++i) stack.push_back(static_cast<float>(split.u8()) / 255.0f);
  const auto func = pdf::parse_ps_function(ofd::fuzz::as_text(split.rest()));
  if (!func) return;
  const std::vector<float> inputs = stack;
  if (pdf::ps_execute(func->ops, stack)) FUZZ_CHECK(stack.size() <= pdf::kPsMaxStackDepth);
  std::vector<float> outputs(stack.size() <= 8 ? stack.size() : 1);
  (void)pdf::ps_function_apply(*func, inputs, outputs);
}
