// The entry file OFD.xml: the package header and one DocBody per document.
//
//   <ofd:OFD Version="1.1" DocType="OFD">
//     <ofd:DocBody>
//       <ofd:DocInfo>...</ofd:DocInfo>      title, author, dates, custom data
//       <ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot>
//       <ofd:Versions>...</ofd:Versions>
//       <ofd:Signatures>Doc_0/Signs/Signatures.xml</ofd:Signatures>
//     </ofd:DocBody>
//   </ofd:OFD>
//
// Readers take the first child of a name, compare names exactly, ignore what
// they do not name and leave absent values absent; texts of child elements
// are trimmed (child_text). Locations stay text: package reading resolves
// DocRoot and Signatures, while Annotations and Encryptions are only carried
// and written back. Writers emit one fixed child order, which the readers
// read back to the same record. What DocBody and DocInfo hold beyond their
// fields is kept as read (kept_xml.h).
//
// Keywords: the standard's form is one Keyword child per keyword,
//   <ofd:Keywords><ofd:Keyword>甲</ofd:Keyword><ofd:Keyword>乙</ofd:Keyword></ofd:Keywords>
// which reads as the list and as one text, the keywords joined with "; "
// (`keywords`, what the metadata editor shows and sets). Older files hold
// the keywords as the element's own text, which reads as that text and is
// written back so until set_keywords gives new ones. Keywords set through
// set_keywords, and a `keywords` text that is not the joined text of the
// children read, are written as Keyword children, the text split at ";",
// "；", "," and "，"; no Keywords element is made without a keyword (an
// empty one read is written back as read).
//
// Schema: GB/T 33190-2016, OFD.xsd (the OFD root, DocBody, CT_DocInfo).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/error/ofd_error.h"
#include "core/model/kept_xml.h"
#include "core/xml/xml_element.h"

namespace ofd {

// One entry of Versions.
struct DocVersion {
  std::optional<std::uint64_t> id;     // attribute ID; none when absent or not a number
  std::optional<bool> current;         // attribute Current, "true" or "false"
  std::optional<std::string> time;     // child Time
  std::optional<std::string> remarks;  // child Remarks

  friend bool operator==(const DocVersion&, const DocVersion&) = default;
};

// The document information. Every text distinguishes absent from empty.
struct DocInfo {
  std::optional<std::string> doc_id;         // DocID
  std::optional<std::string> title;          // Title
  std::optional<std::string> author;         // Author
  std::optional<std::string> subject;        // Subject
  std::optional<std::string> abstract_text;  // Abstract
  std::optional<std::string> creation_date;  // CreationDate, text as found
  std::optional<std::string> mod_date;       // ModDate, text as found
  std::optional<std::string> doc_usage;      // DocUsage
  std::optional<std::string> cover;          // Cover (a location)
  std::optional<std::string> keywords;       // Keywords: keyword_list joined with "; ", else its own text
  std::optional<std::string> creator;        // Creator
  std::optional<std::string> creator_version;  // CreatorVersion
  std::optional<std::string> producer;       // CustomData "Producer" (Producer in older files)
  // CustomDatas/CustomData as (Name, text) in document order; duplicates kept,
  // values untrimmed.
  std::vector<std::pair<std::string, std::string>> custom_datas;
  KeptXml kept;           // what else the DocInfo element held
  // The Keyword children as read (each trimmed, empty ones left out),
  // written back while `keywords` is still their joined text.
  std::vector<std::string> keyword_list;
  // Keywords was read with text of its own (or with nothing in it): it is
  // written back as that text, with keywords_kept, what else it held, as
  // read (also when empty).
  bool keywords_as_text = false;
  KeptXml keywords_kept;  // what else Keywords held (beside Keyword children, unless read as text)

  friend bool operator==(const DocInfo&, const DocInfo&) = default;
};

// One document of the package.
struct DocBody {
  std::vector<DocVersion> versions;        // Versions/Version
  std::optional<DocInfo> doc_info;         // DocInfo
  std::optional<std::string> doc_root;     // DocRoot: Document.xml or its folder
  std::optional<std::string> annotations;  // Annotations (outside the standard's DocBody)
  std::optional<std::string> signatures;   // Signatures: the signature list
  std::optional<std::string> encryptions;  // Encryptions
  KeptXml kept;                            // what else the element held

  friend bool operator==(const DocBody&, const DocBody&) = default;
};

// What the OFD element says about the package.
struct OfdHeader {
  std::string version;          // Version (else version), "1.0" when neither
  std::string doc_type;         // DocType, "OFD" when absent
  std::vector<DocBody> bodies;  // never empty after parse_ofd_xml

  friend bool operator==(const OfdHeader&, const OfdHeader&) = default;
};

// Reads the root element of OFD.xml (its name is the caller's to check).
// Without any DocBody child the list holds one empty DocBody, which package
// reading then refuses for its missing DocRoot. Errors of the DocBody
// readers are returned unchanged.
OfdResult<OfdHeader> parse_ofd_xml(const XmlElement& ofd);

// The element "OFD": Version and DocType always (also when empty), then one
// DocBody per body.
XmlElement write_ofd_xml(std::string_view version, std::string_view doc_type,
                         const std::vector<DocBody>& bodies);

// Reads versions, then DocInfo, then the four locations. A missing DocRoot
// is not an error here.
OfdResult<DocBody> parse_doc_body(const XmlElement& body);

// Children DocInfo, DocRoot, Annotations, Versions, Signatures, Encryptions,
// each only when present (Versions only when not empty).
XmlElement write_doc_body(const DocBody& body);

// The custom datum that carries the producer: the standard's DocInfo has
// no Producer child.
inline constexpr std::string_view kProducerDatum = "Producer";

// Fails with Xml "元素 <CustomData> 缺少必填属性 'Name'" for a CustomData
// without Name. `producer` is the Producer child as older files wrote it,
// else the first CustomData named kProducerDatum, which then leaves
// `custom_datas`.
OfdResult<DocInfo> parse_doc_info(const XmlElement& info);

// The standard text children in field order, each when present (Keywords
// as above), then CustomDatas when there is a producer or custom data: the producer
// first, as CustomData Name="Producer", then `custom_datas`. An all-absent
// record gives an empty DocInfo element.
XmlElement write_doc_info(const DocInfo& info);

// Fails with Parse "元素 <Version> 属性 'Current' 不是布尔值: '{}'" for a
// Current other than "true" or "false".
OfdResult<DocVersion> parse_doc_version(const XmlElement& version);

// Attributes ID and Current, then children Time and Remarks, each when set.
XmlElement write_doc_version(const DocVersion& version);

// The keywords of a text: split at ";", "；", "," and "，", each trimmed of
// white space, the empty ones dropped.
std::vector<std::string> split_keywords(std::string_view text);
// The one text of a list: the keywords joined with "; ".
std::string join_keywords(std::span<const std::string> keywords);
// The keywords `info` stands for: the Keyword children it writes, or, for
// keywords read as text, that text split; empty without keywords.
std::vector<std::string> keywords_of(const DocInfo& info);
// Sets the keywords to those of `text` (split_keywords), to be written as
// Keyword children, `keywords` becoming their joined text; a text without
// any keyword removes them.
void set_keywords(DocInfo& info, std::string_view text);

// Appends a child `name` whose text is `text`, when `text` is present.
void write_text_child(XmlElement& parent, std::string_view name,
                      const std::optional<std::string>& text);

}  // namespace ofd
