// Each converted page written to its page file as soon as it is converted,
// so that a long document is held as the bytes of its written pages rather
// than as the records of every page at once.
//
// write_page_file stores the page's file (the page's XML without the ID and
// BaseLoc of its Document.xml entry, at "{document folder}/{BaseLoc}") in
// `files`, deflated at once: what a long document holds of its written
// pages is their compressed bytes, about a sixth of their XML. It returns
// what stays in the model for the package writer: the entry (ID and
// BaseLoc) marked as a page whose file is kept as it is, so the writer
// lists it in Document.xml; the files join the archive through
// write_zip_parts(parts, source, files.deflated).
// Before it is written, the page's neighbouring text objects of one kind
// are joined (text_runs.h), the clips that hold the whole page dropped
// (page_clips.h) and its numbers rounded (page_numbers.h). A page
// without BaseLoc is returned whole, for the writer to place.
#pragma once

#include <string_view>

#include "core/error/ofd_error.h"
#include "core/model/page.h"
#include "core/package/zip_package.h"
#include "core/package/zip_writer.h"

namespace ofd::pdf2ofd {

// The page files written so far, and the compressor they share.
struct PageFiles {
  PartDeflater deflater;
  DeflatedParts deflated;  // by normal part path
};

// Fails (kind Io) only when the file cannot be compressed: out of memory.
OfdResult<OfdPage> write_page_file(OfdPage page, std::string_view document_folder, PageFiles& files);

}  // namespace ofd::pdf2ofd
