// Signature descriptions: one entry of a signature list, and the root of a
// Signature.xml part, share one record.
//
//   <ofd:Signature ID="1" Type="Seal" BaseLoc="Signs/Sign_0/Signature.xml">
//     <ofd:SignedInfo>
//       <ofd:Provider ProviderName="..." Version="..." Company="..."/>
//       <ofd:SignatureMethod>1.2.156.10197.1.501</ofd:SignatureMethod>
//       <ofd:SignatureDateTime>20240101120000Z</ofd:SignatureDateTime>
//       <ofd:References CheckMethod="1.2.156.10197.1.401">
//         <ofd:Reference
//         FileRef="/Doc_0/Document.xml"><ofd:CheckValue>...</ofd:CheckValue></ofd:Reference>
//       </ofd:References>
//       <ofd:StampAnnot ID="1" PageRef="1" Boundary="10 10 40 40"/>
//       <ofd:Seal><ofd:BaseLoc>Seal.esl</ofd:BaseLoc></ofd:Seal>
//     </ofd:SignedInfo>
//     <ofd:SignedValue>SignedValue.dat</ofd:SignedValue>
//   </ofd:Signature>
//
// Digests and signature values are not checked here: this is only the
// record and its XML form. Texts are attribute values as stored or child
// texts trimmed of white space; absent values are not written back, nor is
// a Type other than Sign or Seal. The Seal's location is kept in the form
// read: the standard's nested BaseLoc child, or the Seal's own text.
//
// Schema: GB/T 33190-2016, Signature.xsd (SignedInfo, References, StampAnnot).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/model/value_types.h"
#include "core/error/ofd_error.h"
#include "core/xml/xml_element.h"

namespace ofd {

enum class SignatureType {
  Sign,   // Type "Sign"
  Seal,   // Type "Seal"
  Other,  // no Type, or any other text ("seal" included)
};

// Who made the signature.
struct Provider {
  std::optional<std::string> provider_name;  // ProviderName
  std::optional<std::string> version;        // Version
  std::optional<std::string> company;        // Company

  friend bool operator==(const Provider&, const Provider&) = default;
};

// One protected part with its digest.
struct SignedReference {
  std::string file_ref;                    // FileRef, required: the protected part
  std::optional<std::string> check_value;  // CheckValue text as written (not decoded)

  friend bool operator==(const SignedReference&, const SignedReference&) = default;
};

struct References {
  std::optional<std::string> check_method;  // CheckMethod: the digest method
  std::vector<SignedReference> references;  // Reference children in order

  friend bool operator==(const References&, const References&) = default;
};

// Where a stamp appearance is drawn.
struct StampAnnot {
  std::optional<std::string> id;              // ID
  std::optional<std::uint64_t> page_ref;      // PageRef, an ST_RefID; none when it does not read
  std::optional<StBox> boundary;              // Boundary
  std::optional<StBox> clip;                  // Clip
  std::optional<std::uint32_t> kelvarin_rot;  // KelvarinRot in degrees; none when it does not read

  friend bool operator==(const StampAnnot&, const StampAnnot&) = default;
};

struct SignedInfo {
  std::optional<Provider> provider;                             // first Provider
  std::optional<std::string> signature_method;                  // SignatureMethod
  std::optional<std::string> signature_date_time;               // SignatureDateTime, as written
  std::vector<std::pair<std::string, std::string>> parameters;  // Parameters' attributes, in order
  std::optional<References> references;                         // first References
  std::vector<StampAnnot> stamp_annots;                         // StampAnnot children in order
  std::optional<std::string> seal;                              // Seal's own trimmed text
  std::optional<std::string> seal_base_loc;                     // Seal's BaseLoc child, trimmed

  friend bool operator==(const SignedInfo&, const SignedInfo&) = default;
};

// A Signature element, in a signature list or as a Signature.xml root.
struct OfdSignature {
  std::optional<std::string> id;                   // ID
  SignatureType sign_type = SignatureType::Other;  // Type
  std::optional<std::string> base_loc;             // BaseLoc: in a list, the Signature.xml part
  std::optional<std::string> base;                 // Base
  std::optional<std::string> signer;               // Signer
  std::optional<std::string> version;              // Version
  std::optional<SignedInfo> signed_info;           // first SignedInfo
  std::optional<StampAnnot> stamp_annot;           // first direct StampAnnot
  std::optional<std::string> signed_value;         // SignedValue: the part with the signature value

  friend bool operator==(const OfdSignature&, const OfdSignature&) = default;
};

// Readers. The errors, each travelling up unchanged: a Reference without
// FileRef (Xml "元素 <Reference> 缺少必填属性 'FileRef'") and a StampAnnot
// Boundary or Clip that is not a box (the parse_box error). A PageRef or
// KelvarinRot that does not read is absent.
OfdResult<OfdSignature> parse_signature_element(const XmlElement& element);
OfdResult<SignedInfo> parse_signed_info(const XmlElement& element);
Provider parse_provider(const XmlElement& element);
OfdResult<References> parse_references(const XmlElement& element);
OfdResult<SignedReference> parse_reference(const XmlElement& element);
OfdResult<StampAnnot> parse_stamp_annot(const XmlElement& element);

// Writers, each item only when present. Signature: ID, BaseLoc, Type, Base,
// Signer, Version, then SignedInfo, StampAnnot, SignedValue. SignedInfo:
// Provider, SignatureMethod, SignatureDateTime, Parameters (when not empty),
// References, the StampAnnot list, Seal (when it has a text or a BaseLoc:
// its own text, when not empty, then its BaseLoc child).
XmlElement write_signature_element(const OfdSignature& signature);
XmlElement write_signed_info(const SignedInfo& info);
XmlElement write_provider(const Provider& provider);
XmlElement write_references(const References& references);
XmlElement write_reference(const SignedReference& reference);
XmlElement write_stamp_annot(const StampAnnot& stamp);

}  // namespace ofd
