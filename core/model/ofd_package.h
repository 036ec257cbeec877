// OfdPackage and OfdDocument: one opened OFD package in memory.
//
// A package is its entry-file header (version, doc type, one DocBody per
// document), one OfdDocument per DocBody, and the map of every part of the
// archive as read. The records own their data; part bytes are shared with
// the map and never copied. A package belongs to the call that opened or
// created it (read_package, new_package in core/package/package_reader.h);
// write_package writes it back.
//
// What a document holds: its Document.xml record and where that part lives,
// its public and document resources, its annotation, attachment, custom-tag
// and signature lists and its area holder blocks.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/model/annotation.h"
#include "core/model/area_holder.h"
#include "core/model/attachment.h"
#include "core/model/custom_tag.h"
#include "core/model/document_root.h"
#include "core/model/entry_file.h"
#include "core/model/resource.h"
#include "core/model/signature_list.h"
#include "core/package/part_map.h"
#include "core/package/zip_package.h"

namespace ofd {

// The special members (and the comparison) of both records are compiled
// once, in ofd_package.cpp: inline, every file that copies or destroys a
// document would instantiate them for the whole model beneath it.
struct OfdDocument {
  OfdDocument();
  OfdDocument(const OfdDocument&);
  OfdDocument(OfdDocument&&) noexcept;
  OfdDocument& operator=(const OfdDocument&);
  OfdDocument& operator=(OfdDocument&&) noexcept;
  ~OfdDocument();

  // Document.xml as parsed; its pages are the Document.xml entries as read.
  DocumentRoot root;
  // The signature list (the DocBody's Signatures part, else Document's Signs).
  std::optional<SignatureList> signatures;
  // The last segment of the folder holding Document.xml ("Doc_0"); empty
  // when Document.xml lies at the package root.
  std::string folder;
  // That folder as a rooted path ("/Doc_0"); empty at the package root.
  std::string folder_path;
  // The rooted package path of the Document.xml that was read
  // ("/Doc_0/Document.xml", or "/Doc_0/Main.xml" when the DocRoot names
  // such a file). Locations written in Document.xml resolve against it, and
  // a written package stores Document.xml back under it, so that the
  // DocRoot of OFD.xml keeps naming the right part.
  std::string doc_root_path;
  // From AreaHolderBlocks.xml beside Document.xml; empty when there is none.
  std::vector<AreaHolderBlock> area_holder_blocks;
  // The resource files CommonData names as PublicRes and DocumentRes; none
  // when unnamed, missing, not well-formed or refused by parse_resources.
  std::optional<ResourceSet> public_res;
  std::optional<ResourceSet> document_res;
  // Reference paths for the file locations inside public_res and
  // document_res: "{folder}/Res.xml", the folder being the resource file's
  // own, joined with its BaseLoc ("/Doc_0/Res/Res.xml"), or a BaseLoc that
  // begins with "/" alone (resource_file_base). resolve_loc of a
  // font or image location against it gives the part. No part has this
  // path itself.
  std::optional<std::string> public_res_base;
  std::optional<std::string> document_res_base;
  // From the Annotations part Document.xml names; none when it names none
  // or the part is missing or not well-formed.
  std::optional<std::vector<OfdAnnot>> annotations;
  // From the Attachments part Document.xml names; none when it names none
  // or the part is missing or not well-formed.
  std::optional<std::vector<Attachment>> attachments;
  // From the CustomTags part Document.xml names, else from Tags/CustomTags.xml
  // or CustomTags.xml beside Document.xml.
  std::optional<std::vector<CustomTag>> custom_tags;
  // Where the custom-tag list was named (rooted, "/Doc_0/Tags.xml") or found
  // (a candidate path without the leading "/").
  std::optional<std::string> custom_tags_loc;

  friend bool operator==(const OfdDocument&, const OfdDocument&);
};

// The rooted path of a document's Document.xml: the one it was read from,
// else (a document built in memory) "{folder_path}/Document.xml".
inline std::string document_xml_path(const OfdDocument& doc) {
  if (!doc.doc_root_path.empty()) return doc.doc_root_path;
  return doc.folder_path + "/Document.xml";
}

struct OfdPackage {
  OfdPackage();
  OfdPackage(const OfdPackage&);
  OfdPackage(OfdPackage&&) noexcept;
  OfdPackage& operator=(const OfdPackage&);
  OfdPackage& operator=(OfdPackage&&) noexcept;
  ~OfdPackage();

  std::string version;                 // OFD.xml Version ("1.0" when absent)
  std::string doc_type;                // OFD.xml DocType ("OFD" when absent)
  std::vector<DocBody> bodies;         // the DocBody entries in document order
  std::vector<OfdDocument> documents;  // the i-th belongs to the i-th DocBody
  PartMap parts;                       // every part of the archive as read
  // The archive entries the parts were read from (none for a package built
  // in memory): a write copies the entry of every part still unchanged
  // instead of compressing it again. Shared by copies of the package.
  std::shared_ptr<const ZipSource> zip_source;
};

}  // namespace ofd
