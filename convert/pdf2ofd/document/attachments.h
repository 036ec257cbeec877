// The embedded files of a converted document, as OFD attachments.
//
// Every leaf of the catalog's /Names /EmbeddedFiles tree, in tree order,
// whose file specification has an embedded stream (/EF /F, else /UF) that
// resolves and decodes becomes one attachment:
//   ID          a new id from the registry's counter
//   Name        the safe name of the tree key (safe_attachment_name)
//   Format      the safe name's extension, ASCII lower-cased; "bin" without
//               a "." (a name ending in "." gives the empty Format)
//   FileLoc     "Attach_{id}/{name}", relative to the attachment list
//   IsEmbedded  true
// and its decoded bytes the package file "Doc_0/Attachs/Attach_{id}/{name}".
// A leaf without a usable stream is skipped and takes no id; a tree walk
// error keeps what was collected. Nothing is reported.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "convert/pdf2ofd/resources/resource_registry.h"
#include "core/model/attachment.h"
#include "pdf/file/open_pdf.h"
#include "pdf/object/resolver.h"

namespace ofd::pdf2ofd {

struct ConvertedAttachments {
  std::optional<std::vector<Attachment>> attachments;  // none when empty
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> files;
};

ConvertedAttachments convert_attachments(const pdf::PdfFile& pdf, pdf::ObjectResolver& resolver,
                                         ResourceRegistry& registry);

// The file name an attachment is stored under. The key comes from the PDF
// and ends up in a package path, so nothing in it may reach outside the
// attachment's own folder: "/", "\" and ":" and every control character
// (U+0000-U+001F, U+007F) become "_", and a name that is then empty, "." or
// ".." becomes "attachment".
std::string safe_attachment_name(std::string_view name);

// The Format of a safe name (see above).
std::string attachment_format(std::string_view safe_name);

}  // namespace ofd::pdf2ofd
