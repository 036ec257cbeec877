// The signature list of a document (Signatures.xml):
//
//   <ofd:Signatures>
//     <ofd:MaxSignId>2</ofd:MaxSignId>
//     <ofd:Signature ID="1" Type="Seal" BaseLoc="Signs/Sign_0/Signature.xml"/>
//   </ofd:Signatures>
//
// The Signature.xml parts it points to are kept in the package as read;
// their records are read on demand with parse_signature_element.
//
// Schema: GB/T 33190-2016, Signatures.xsd.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/model/signature.h"
#include "core/error/ofd_error.h"
#include "core/xml/xml_element.h"

namespace ofd {

struct SignatureList {
  std::optional<std::uint64_t> max_sign_id;  // MaxSignId; none when it does not read
  std::vector<OfdSignature> signatures;      // Signature children in order
  // MaxSignId as read (trimmed) when it is not an unsigned decimal: some
  // producers number their signatures "s1", "s2"... and write "s4" here.
  std::optional<std::string> max_sign_id_text;

  friend bool operator==(const SignatureList&, const SignatureList&) = default;
};

// Every Signature child, then MaxSignId (an unsigned decimal, white space
// around it allowed). The root's name is the caller's to check. A broken
// entry fails the whole list with its error.
OfdResult<SignatureList> parse_signatures_xml(const XmlElement& root);

// "Signatures": MaxSignId when set, then one Signature per entry. A numeric
// MaxSignId is written as at least the largest numeric signature ID in the
// list; a MaxSignId that is not a number is written as read.
XmlElement write_signatures_xml(const SignatureList& list);

}  // namespace ofd
