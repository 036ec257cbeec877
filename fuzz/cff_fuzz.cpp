// CFF programs: the summary reader, the CID rebuild and the OpenType
// wrapper. What build_cid_font returns always reads back as a CID-keyed
// program, with one glyph more than the source (the empty glyph 0 in
// front) wherever the source reads too. The source need not read: the
// rebuild keeps glyphs by number, so a name-keyed source whose charset is
// damaged (which the summary refuses) still rebuilds.
#include "fonts/cff/cff_cid.h"
#include "fonts/cff/cff_summary.h"
#include "fonts/cff/cff_wrap.h"
#include "fuzz/fuzz_target.h"

namespace fonts = ofd::fonts;

OFD_FUZZ_TARGET(cff) {
  const auto summary = fonts::read_cff_summary(input);
  if (const auto rebuilt = fonts::build_cid_font(input)) {
    const auto again = fonts::read_cff_summary(*rebuilt);
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK(again->glyph_count >= 2);
    FUZZ_CHECK(!summary || again->glyph_count == summary->glyph_count + 1);
    FUZZ_CHECK(again->cid_to_glyph.has_value());
  }
  if (summary) (void)fonts::wrap_cff_font(input);
}
