// The PDF lexer and object parser over one buffer. Every token read moves
// the lexer forward and lies inside the buffer; every object parsed moves
// it forward too, so no caller loop over objects can spin. References
// resolve to nothing (the file layer is not here).
#include "fuzz/fuzz_target.h"
#include "pdf/core/lexer.h"
#include "pdf/core/object_parser.h"

namespace pdf = ofd::pdf;

OFD_FUZZ_TARGET(pdf_object) {
  pdf::Lexer tokens(input);
  for (std::size_t before = tokens.pos(); ; before = tokens.pos()) {
    const auto token = pdf::lexer_next(tokens);
    if (!token) break;
    FUZZ_CHECK(tokens.pos() > before && tokens.pos() <= input.size());
    FUZZ_CHECK(token->size() <= tokens.pos() - before);
    (void)pdf::lexeme_to_string(*token);
  }

  const pdf::ResolveObjectFn resolve = [](pdf::PlainRef, pdf::ParseFlags) {
    return pdf::PdfResult<pdf::Primitive>(pdf::pdf_fail(pdf::PdfReadError::Other{"no file"}));
  };
  pdf::Lexer objects(input);
  for (std::size_t before = objects.pos(); ; before = objects.pos()) {
    const auto object = pdf::parse_primitive_plain(objects, resolve, nullptr, pdf::ParseFlags::ANY, 0);
    if (!object) break;
    FUZZ_CHECK(objects.pos() > before && objects.pos() <= input.size());
  }
}
