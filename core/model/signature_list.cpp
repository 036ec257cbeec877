// Signature list reader and writer.
#include "core/model/signature_list.h"

#include "core/model/child_records.h"
#include "core/model/detail/element_util.h"
#include "core/model/detail/value_tokens.h"
#include "core/xml/number_format.h"

namespace ofd {

OfdResult<SignatureList> parse_signatures_xml(const XmlElement& root) {
  SignatureList list;
  if (auto r = append_child_records(root, "Signature", parse_signature_element, list.signatures);
      !r) {
    return ofd_fail(std::move(r.error()));
  }
  // child_text has trimmed the white space already; what is left must be
  // one unsigned decimal.
  if (auto text = child_text(root, "MaxSignId"))
    list.max_sign_id = detail::unsigned_from_token(*text);
  return list;
}

XmlElement write_signatures_xml(const SignatureList& list) {
  XmlElement root = detail::element_named("Signatures");
  if (list.max_sign_id) {
    XmlElement max = detail::element_named("MaxSignId");
    max.text = format_u64(*list.max_sign_id);
    root.children.push_back(std::move(max));
  }
  root.children.reserve(root.children.size() + list.signatures.size());
  for (const OfdSignature& s : list.signatures) root.children.push_back(write_signature_element(s));
  return root;
}

}  // namespace ofd
