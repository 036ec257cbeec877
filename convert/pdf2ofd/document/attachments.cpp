/*
 * Turns the leaves of the embedded-file name tree into attachment records and the package files
 * they point to. Both sides of a pair are built from the same id and the same cleaned name, so a
 * record's location always matches its file's path. The caller stores the records in the document
 * and the bytes in the package.
 */
#include "convert/pdf2ofd/document/attachments.h"

#include <fmt/format.h>

#include "base/ascii.h"
#include "pdf/object/catalog.h"
#include "pdf/object/embedded_file.h"
#include "pdf/object/name_tree.h"

namespace ofd::pdf2ofd {

std::string safe_attachment_name(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (const char c : name) {
    // Where char is signed, UTF-8 bytes above 0x7F are negative and would pass the `< 0x20` test,
    // turning non-ASCII names into underscores.
    const auto u = static_cast<unsigned char>(c);
    const bool unsafe = c == '/' || c == '\\' || c == ':' || u < 0x20 || u == 0x7F;
    out.push_back(unsafe ? '_' : c);
  }
  // Checked after replacement, when no separator is left: "../a" has become ".._a" and passes,
  // while a bare ".." would still name the parent folder.
  if (out.empty() || out == "." || out == "..") return "attachment";
  return out;
}

std::string attachment_format(std::string_view safe_name) {
  // The last dot counts, so "a.tar.GZ" gives "gz".
  const std::size_t dot = safe_name.rfind('.');
  if (dot == std::string_view::npos) return "bin";
  return base::ascii_lower(safe_name.substr(dot + 1));
}

ConvertedAttachments convert_attachments(const pdf::PdfFile& pdf, pdf::ObjectResolver& resolver,
                                         ResourceRegistry& registry) {
  ConvertedAttachments out;
  std::vector<Attachment> list;
  const pdf::Catalog& catalog = *pdf.trailer.root;
  if (catalog.names && (*catalog.names)->embedded_files) {
    (void)pdf::walk_name_tree_file_spec(
        *(*catalog.names)->embedded_files, resolver,
        [&](const pdf::PdfString& key, const pdf::FileSpec& spec) {
          if (!spec.ef) return;
          const auto& ref = pdf::embedded_file_ref(*spec.ef);
          if (!ref) return;
          auto stream = resolver.resolve<pdf::EmbeddedFileStream>(ref->id);
          if (!stream) return;
          auto data = pdf::decode_stream(**stream, resolver);
          if (!data || !*data) return;
          // Taken only once the bytes are decoded, so skipped leaves use no id. The id in the
          // folder name also keeps attachments with equal names apart.
          const std::uint64_t id = next_id(registry);
          const std::string name = safe_attachment_name(pdf::pdf_string_to_text(key));
          Attachment attachment;
          attachment.id = id;
          attachment.name = name;
          attachment.format = attachment_format(name);
          attachment.file_loc = fmt::format("Attach_{}/{}", id, name);
          // Embedded is the standard's only kind of attachment: it has no
          // IsEmbedded attribute to say so.
          list.push_back(std::move(attachment));
          out.files.emplace_back(fmt::format("Doc_0/Attachs/Attach_{}/{}", id, name),
                                 std::vector<std::uint8_t>((*data)->begin(), (*data)->end()));
        });
  }
  if (!list.empty()) out.attachments = std::move(list);
  return out;
}

}  // namespace ofd::pdf2ofd
