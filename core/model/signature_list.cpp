// Signature list reader and writer.
#include "core/model/signature_list.h"

#include <algorithm>

#include "base/utf8.h"
#include "core/model/child_records.h"
#include "core/model/detail/element_util.h"
#include "core/model/detail/value_tokens.h"
#include "core/model/entry_file.h"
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
  if (auto text = child_text(root, "MaxSignId")) {
    list.max_sign_id = detail::unsigned_from_token(*text);
    if (!list.max_sign_id) list.max_sign_id_text = std::string(*text);
  }
  return list;
}

XmlElement write_signatures_xml(const SignatureList& list) {
  XmlElement root = detail::element_named("Signatures");
  if (list.max_sign_id) {
    // A new signature takes the next ID after MaxSignId: one below an ID in
    // use would have it taken twice.
    std::uint64_t max = *list.max_sign_id;
    for (const OfdSignature& s : list.signatures) {
      if (!s.id) continue;
      if (auto id = detail::unsigned_from_token(base::trim_unicode_space(*s.id)))
        max = std::max(max, *id);
    }
    write_text_child(root, "MaxSignId", format_u64(max));
  } else if (list.max_sign_id_text) {
    write_text_child(root, "MaxSignId", *list.max_sign_id_text);
  }
  root.children.reserve(root.children.size() + list.signatures.size());
  for (const OfdSignature& s : list.signatures) root.children.push_back(write_signature_element(s));
  return root;
}

}  // namespace ofd
