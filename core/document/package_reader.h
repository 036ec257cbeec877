// read_package: the bytes of an OFD file to an OfdPackage.
//
// Reading is strict about the skeleton and tolerant about the leaves. The
// skeleton is the archive, the main entry OFD.xml, every DocBody's DocRoot,
// each Document.xml, and the root element of every part that is loaded: a
// fault there ends the read with the first error met, and nothing partial
// is returned. A leaf part that is missing or not well-formed XML counts as
// absent; a leaf that is present and well-formed but has another root
// element fails the read.
//
//   fault                                       error
//   archive refused, entry unreadable           Zip or Io
//   no OFD.xml (any ASCII case) at the root     InvalidPackage "缺少主入口文件 OFD.xml"
//   OFD.xml or Document.xml not well-formed     the Xml error of the XML reader
//   OFD.xml root not OFD                        InvalidPackage "主入口根元素应为 <OFD>，实际为 <{}>"
//   a DocBody without DocRoot, or no DocBody    InvalidPackage "DocBody 缺少 DocRoot"
//   Document.xml missing                        NotFound, the resolved path ("/Doc_0/Document.xml")
//   Document.xml root not Document              InvalidPackage "文档根元素应为 <Document>，实际为 <{}>"
//   more than kMaxPackagePages page entries     InvalidPackage "列出的页面超过上限 {} 页（读到 {} 时共 {} 页）"
//     in all documents (limits.h), counted        (the limit, the Document.xml path, the count so far)
//     before Document.xml is built into a tree
//   page files named again by later entries,    InvalidPackage "重复列出的页面文件超过上限 {}（读到 {} 时共 {}）"
//     past kMaxRepeatedPageBytes in all           (the limit, the Document.xml path, the bytes so far);
//     documents (each repeat its file's size)     not checked when the page files are left apart
//   the same, counting too the page resource    the same text, after the page files are parsed and
//     files parsed again for later pages          before any page resource file is
//   a page file whose root is not Page          InvalidPackage "{path} 根元素应为 <Page>，实际为 <{}>"
//   Annotations, Attachments, CustomTags or     InvalidPackage "{path} 根元素应为 <{}>，实际为 <{}>"
//     Signatures part with another root
//   an element reader's error                   that error, unchanged
//
// Tolerated: a page file, an annotation, attachment, custom-tag or
// signature list that is missing or not well-formed.
//
// Locations are resolved against the real path of the part that holds them:
// DocRoot and a DocBody's Signatures against /OFD.xml, the locations of a
// Document.xml against the path of that Document.xml as read.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/model/ofd_package.h"
#include "core/error/ofd_error.h"
#include "core/package/part_map.h"
#include "core/xml/xml_element.h"

namespace ofd {

// Reads a whole OFD file held in memory.
OfdResult<OfdPackage> read_package(std::span<const std::uint8_t> bytes);

// read_package for a package that is only read and never written back (a
// conversion from it): the same reading and failures, but no zip_source,
// so the compressed bytes of its entries are not copied and held beside
// their content.
OfdResult<OfdPackage> read_package_to_convert(std::span<const std::uint8_t> bytes);

// read_package over the parts of an archive that is already open: the same
// reading, the same failures but those of the container itself.
OfdResult<OfdPackage> read_package_parts(PartMap parts);

// read_package_to_convert with the page files left apart: every page of
// the model is its Document.xml entry (no page file or page resource file
// read), and read_page_file reads one when it is needed, so that a
// conversion or a preview holds the content of the pages it is drawing
// only. Page files and page resource files named by many pages cost
// nothing here, so the bound on those read again is not applied. It fails
// where read_package_to_convert fails for anything but a page; when it
// fails, read_package_to_convert would fail too, though perhaps with a
// page's error first (pages are read before the rest of their document).
// A page's own errors come from read_page_file.
OfdResult<OfdPackage> read_package_pages_apart(std::span<const std::uint8_t> bytes);

// The page of Document.xml entry `entry` with its page file and its page
// resource files read, as read_package reads every page: the entry as it
// is when it names no file or a missing one; marked unread (with no
// resources) when the file is not well-formed; failing with the page
// file's or a page resource file's error. `document_xml` is the path of
// the Document.xml holding the entry (OfdDocument::doc_root_path).
OfdResult<OfdPage> read_page_file(const PartMap& parts, const OfdPage& entry,
                                  std::string_view document_xml);

// read_page_file's first step, for a caller that reads the page's resource
// files its own way: the page with its page file read and none of its
// resource files, and in `resources_due` whether read_page_file would go
// on to read them (with load_page_resources, each location of page_res in
// order, failing with the first that fails).
OfdResult<OfdPage> read_page_file_only(const PartMap& parts, const OfdPage& entry, std::string_view document_xml,
                                       bool& resources_due);

// For each of `entries` (Document.xml entries of one document, at
// `document_xml`), the locations of the resource files read_page_file
// would read for it, in its order, learned from a scan of the page file's
// markup (scan_root_texts) rather than a parse, each page file scanned
// once however many entries name it. For a caller that plans which
// resource files several pages share: a page file that would not parse
// may give locations read_page_file never reads (it fails, or marks the
// page unread, first), and one that would fail where the scan does not
// look may give fewer.
std::vector<std::vector<std::string>> page_resource_locs(const PartMap& parts,
                                                         const std::vector<const OfdPage*>& entries,
                                                         std::string_view document_xml);

// The error read_page_file would give for the first of `entries` (Document.xml
// entries of one document, at `document_xml`) that fails, or none: the
// same errors in the same order, but every page file and page resource
// file is parsed once however many entries name it (a part gives the same
// error whichever page names it), on a few threads. For a conversion that
// reads the pages it did not draw only for their errors, so that a package
// whose pages share one large file costs that file once.
std::optional<OfdError> first_page_file_error(const PartMap& parts, const std::vector<const OfdPage*>& entries,
                                              std::string_view document_xml);

// The model of an empty one-document package: version "1.0", doc type
// "OFD"; one DocBody with DocRoot "Doc_0/Document.xml" and an empty DocInfo;
// one document in /Doc_0 whose CommonData has MaxUnitID 1 and a PhysicalBox
// of 0 0 210 297 (A4 portrait, millimetres), and nothing else; no parts.
OfdPackage new_package();

// The first document, to change in place. A package without documents is
// first replaced as a whole (header, bodies and parts too) by new_package().
OfdDocument& first_document_mut(OfdPackage& package);

// A public or document resource file: the set at `loc` resolved against
// `document_xml` (the rooted Document.xml path), with the reference path for
// the locations inside it: "{folder}/Res.xml", where folder is the resource
// file's own folder joined with the set's BaseLoc (trailing "/" removed), or
// that BaseLoc alone when it begins with "/" (resource_file_base).
// None when there is no location, no such part, or the part is not
// well-formed or refused by parse_resources: these files are leaves, and a
// bad one leaves the document without its resources, never unreadable.
std::optional<std::pair<ResourceSet, std::string>> load_resource_file(
    std::string_view document_xml, const PartMap& parts, const std::optional<std::string>& loc);

// A page's resource file: none when the part is missing; its XML error or
// the parse_resources error fails the read, since the page's content
// depends on it.
OfdResult<std::optional<ResourceSet>> load_page_resources(const PartMap& parts,
                                                          std::string_view document_xml,
                                                          std::string_view loc);

// The root element of the part at `path` (a resolved location):
//   - none when there is no path, no such part, or the part is not
//     well-formed XML (that error is dropped);
//   - InvalidPackage "{path} 根元素应为 <{expected}>，实际为 <{name}>" when the
//     root has another name;
//   - otherwise the root.
OfdResult<std::optional<XmlElement>> load_part_root(const PartMap& parts,
                                                    std::optional<std::string_view> path,
                                                    std::string_view expected_root);

}  // namespace ofd
