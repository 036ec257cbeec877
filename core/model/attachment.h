// Attachments: the files a document carries besides its pages.
//
//   <ofd:Attachments>
//     <ofd:Attachment ID="7" Name="a.pdf" Format="pdf" CreationDate="..." IsEmbedded="true">
//       <ofd:FileLoc>a.pdf</ofd:FileLoc>
//     </ofd:Attachment>
//   </ofd:Attachments>
//
// The reader also takes the older forms FileFormat (for Format) and a File
// attribute (for the FileLoc child); the writer emits Format and FileLoc
// only. Nothing here fails: a value that does not read is simply absent.
//
// resolve_attachment_files finds the part behind each attachment, as the
// package checks need it.
//
// Schema: GB/T 33190-2016, Attachments.xsd (CT_Attachment).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/error/ofd_error.h"
#include "core/xml/xml_element.h"

namespace ofd {

struct OfdPackage;

// One Attachment element.
struct Attachment {
  std::optional<std::uint64_t> id;           // ID; none when not an unsigned decimal
  std::string name;                          // Name as stored; empty when missing
  std::optional<std::string> format;         // Format, else FileFormat
  std::optional<std::string> file_loc;       // FileLoc child text, else the File attribute
  std::optional<std::string> creation_date;  // CreationDate, not interpreted
  std::optional<std::string> mod_date;       // ModDate, not interpreted
  std::optional<std::string> check_sum;      // CheckSum as stored
  std::optional<bool> is_embedded;           // IsEmbedded, exactly "true" or "false"
  std::optional<std::string> size;           // Size as stored (kilobytes), not interpreted
  std::optional<bool> visible;               // Visible, exactly "true" or "false"
  std::optional<std::string> usage;          // Usage as stored

  friend bool operator==(const Attachment&, const Attachment&) = default;
};

// Where the file of one attachment is.
struct AttachmentFile {
  std::optional<std::uint64_t> id;    // the attachment's id
  std::string name;                   // the attachment's name
  std::optional<std::string> format;  // the attachment's format
  std::size_t index = 0;              // position in the document's attachment list
  // The rooted package path where the file was found or looked for; the
  // location itself for an external one ("x://y"); none without a location.
  std::optional<std::string> path;
  bool exists = false;                // `path` names a part of the package
  std::optional<std::uint64_t> size;  // that part's byte length when it exists

  friend bool operator==(const AttachmentFile&, const AttachmentFile&) = default;
};

// Every direct Attachment child of the root, in order; the root's name is
// the caller's to check. Never fails.
OfdResult<std::vector<Attachment>> parse_attachments(const XmlElement& root);
OfdResult<Attachment> parse_attachment(const XmlElement& element);

// "Attachments" with one child per record.
XmlElement write_attachments(const std::vector<Attachment>& attachments);

// "Attachment": ID (when set), Name (always), Format, CreationDate, ModDate,
// Size, Visible, CheckSum, Usage, IsEmbedded (each when set), then a
// FileLoc child when set.
XmlElement write_attachment_element(const Attachment& attachment);

// One row per attachment of document `doc_index`; empty when there is no
// such document or it has no attachment list. A location is looked for,
// in order, against the attachment list part, against Document.xml and
// from the package root; the first part that exists wins, and when none
// does the first candidate is reported with `exists` false. A location
// that does not begin with "/" and contains "://" is external and is not
// looked up. Never fails.
std::vector<AttachmentFile> resolve_attachment_files(const OfdPackage& package,
                                                     std::size_t doc_index);

}  // namespace ofd
