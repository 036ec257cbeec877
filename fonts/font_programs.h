// The font-program layer: what the rest of the system includes.
//
// Reading faces (any thread):
//   Face::load / load_face (sfnt/sfnt_face.h): one face of a TrueType,
//     OpenType or collection file, checked once; FaceError names why not.
//     Glyph count, units per em, head/hhea fields, tables by tag, cmap
//     subtables with lookup and walk (sfnt/cmap.h), the Unicode character
//     lookup, name records (sfnt/name.h), advances, OS/2 and post fields
//     (sfnt/sfnt_tables.h).
// Outlines (per thread):
//   OutlineFace::open (outline.h): glyph outlines and control boxes of a
//     parsed face, through this thread's FreeType library.
// Rewriting TrueType files (pure functions):
//   sfnt/sfnt_directory.h: face offsets in collections, require_truetype,
//     find_table, table_checksum, assemble_font; font_error.h: FontError and
//     format_font_error.
//   subset/truetype_subset.h: subset_truetype (by text, with the new ids of
//     its characters), subset_truetype_glyphs (by glyph id, with the old to
//     new glyph map). sfnt/cmap_build.h: build_cmap_subtable,
//     build_cmap_table.
// Repairs (pure functions; "no result" means keep the font as it was):
//   subset/composite_repair.h: repair_composite_glyphs.
//   subset/program_fit.h: fit_program (advances set to a document's
//     widths, scaling a TrueType program to whole units where needed, and
//     characters mapped where the program has no Unicode cmap).
//   sfnt/cmap_repair.h: add_unicode_cmap (nothing to change, repaired
//     bytes, or a FontError).
// CFF programs (pure functions; failures are "no result"):
//   cff/cff_summary.h: read_cff_summary (glyph count, units per em, names,
//     CIDs); cff/cff_wrap.h: wrap_cff_font (bare CFF -> OpenType);
//     cff/cff_cid.h: build_cid_font, put_cff_int32; cff/cff_index.h:
//     read_cff_index, write_cff_index; cff/cff_charstring.h:
//     uses_unsupported_ops. The lower readers (DICT, strings, charsets)
//     are in cff/ for callers that need them.
#pragma once

#include "fonts/cff/cff_charstring.h"
#include "fonts/cff/cff_cid.h"
#include "fonts/cff/cff_index.h"
#include "fonts/cff/cff_summary.h"
#include "fonts/cff/cff_wrap.h"
#include "fonts/font_error.h"
#include "fonts/outline.h"
#include "fonts/sfnt/cmap.h"
#include "fonts/sfnt/cmap_build.h"
#include "fonts/sfnt/cmap_repair.h"
#include "fonts/sfnt/name.h"
#include "fonts/sfnt/sfnt_directory.h"
#include "fonts/sfnt/sfnt_face.h"
#include "fonts/sfnt/sfnt_tables.h"
#include "fonts/subset/composite_repair.h"
#include "fonts/subset/program_fit.h"
#include "fonts/subset/truetype_subset.h"
