// Attachment list reader and writer, and the lookup of attachment files.
//
// The lookup tries three bases because producers disagree on what an
// attachment location is relative to: the standard says the attachment
// list part, many files write it relative to Document.xml, and some from
// the package root. The Document.xml path is the one the document was
// read from, so a document whose Document.xml has another name or sits
// deeper in the package still finds its files.
#include "core/model/attachment.h"

#include "core/model/child_records.h"
#include "core/model/detail/element_util.h"
#include "core/model/detail/file_loc.h"
#include "core/model/ofd_package.h"
#include "core/package/part_path.h"

namespace ofd {

OfdResult<std::vector<Attachment>> parse_attachments(const XmlElement& root) {
  return read_child_records(root, "Attachment", parse_attachment);
}

OfdResult<Attachment> parse_attachment(const XmlElement& element) {
  using detail::owned_text;
  Attachment a;
  a.id = attr_u64(element, "ID");
  a.name = std::string(attr_text(element, "Name").value_or(""));
  // An empty Format still counts as given: FileFormat is only the fallback
  // for a missing attribute.
  a.format = owned_text(attr_text(element, "Format"));
  if (!a.format) a.format = owned_text(attr_text(element, "FileFormat"));
  a.file_loc = detail::file_loc_of(element);
  a.creation_date = owned_text(attr_text(element, "CreationDate"));
  a.mod_date = owned_text(attr_text(element, "ModDate"));
  a.check_sum = owned_text(attr_text(element, "CheckSum"));
  a.is_embedded = detail::exact_bool(attr_text(element, "IsEmbedded"));
  a.size = owned_text(attr_text(element, "Size"));
  a.visible = detail::exact_bool(attr_text(element, "Visible"));
  a.usage = owned_text(attr_text(element, "Usage"));
  return a;
}

XmlElement write_attachments(const std::vector<Attachment>& attachments) {
  return write_child_records("Attachments", attachments, write_attachment_element);
}

XmlElement write_attachment_element(const Attachment& a) {
  XmlElement e = detail::element_named("Attachment");
  if (a.id) set_attr_u64(e, "ID", *a.id);
  set_attr(e, "Name", a.name);
  if (a.format) set_attr(e, "Format", *a.format);
  if (a.creation_date) set_attr(e, "CreationDate", *a.creation_date);
  if (a.mod_date) set_attr(e, "ModDate", *a.mod_date);
  if (a.size) set_attr(e, "Size", *a.size);
  if (a.visible) set_attr_bool(e, "Visible", *a.visible);
  if (a.check_sum) set_attr(e, "CheckSum", *a.check_sum);
  if (a.usage) set_attr(e, "Usage", *a.usage);
  if (a.is_embedded) set_attr_bool(e, "IsEmbedded", *a.is_embedded);
  detail::write_file_loc(e, a.file_loc);
  return e;
}

std::vector<AttachmentFile> resolve_attachment_files(const OfdPackage& package,
                                                     std::size_t doc_index) {
  std::vector<AttachmentFile> out;
  if (doc_index >= package.documents.size()) return out;
  const OfdDocument& doc = package.documents[doc_index];
  if (!doc.attachments) return out;

  const std::string doc_path = document_xml_path(doc);
  const std::string list_path =
      resolve_loc(doc.root.attachments_loc.value_or("Attachments.xml"), doc_path);

  out.reserve(doc.attachments->size());
  for (std::size_t i = 0; i < doc.attachments->size(); ++i) {
    const Attachment& a = (*doc.attachments)[i];
    AttachmentFile row;
    row.id = a.id;
    row.name = a.name;
    row.format = a.format;
    row.index = i;
    if (a.file_loc) {
      const std::string& loc = *a.file_loc;
      if (!loc.empty() && !loc.starts_with('/') && loc.find("://") != std::string::npos) {
        row.path = loc;  // external: nothing to look up in the package
      } else {
        const std::string candidates[] = {resolve_loc(loc, list_path), resolve_loc(loc, doc_path),
                                          resolve_loc(loc, "/OFD.xml")};
        row.path = candidates[0];
        for (const std::string& candidate : candidates) {
          if (!has_part(package.parts, candidate)) continue;
          row.path = candidate;
          row.exists = true;
          row.size = find_part(package.parts, candidate)->size();
          break;
        }
      }
    }
    out.push_back(std::move(row));
  }
  return out;
}

}  // namespace ofd
