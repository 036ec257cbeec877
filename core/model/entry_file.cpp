// OFD.xml readers and writers.
//
// The reading order inside a DocBody (versions, then DocInfo, then the
// locations) decides which error is reported when several children are bad;
// it is kept as is for that reason. Writers build the one fixed child order
// whatever order the file had.
#include "core/model/entry_file.h"

#include <algorithm>

#include "base/utf8.h"
#include "core/model/child_records.h"
#include "core/model/detail/element_util.h"

namespace ofd {

using detail::element_named;
using detail::owned_text;

// Cuts at whichever separator comes first, trims the piece before it, stores a copy and goes on
// behind the separator. "a；b, c" gives a, b and c; ";; a;" gives just a, as empty pieces are
// dropped, and an empty text gives an empty list. keyword_children, keywords_of and set_keywords
// share this split, so the keywords listed, set and written follow one rule.
std::vector<std::string> split_keywords(std::string_view text) {
  std::vector<std::string> out;
  static constexpr std::string_view kSeparators[] = {";", "；", ",", "，"};
  while (true) {
    // The end of the text stands for "no separator found". A missing separator makes find return
    // npos, which is never below cut, so it cannot win the comparison.
    std::size_t cut = text.size(), width = 0;
    for (std::string_view sep : kSeparators) {
      const std::size_t at = text.find(sep);
      // The width is kept with the position because the separators differ in length: in UTF-8 the
      // full-width ones take three bytes, the ASCII ones one. Skipping a fixed single byte would
      // leave part of a character in front of the next keyword.
      if (at < cut) cut = at, width = sep.size();
    }
    const std::string_view keyword = base::trim_unicode_space(text.substr(0, cut));
    if (!keyword.empty()) out.emplace_back(keyword);
    // A separator that was found starts before the end, so this holds for the last piece alone.
    // With "a;" the cut is at 1 of 2, the rest is empty, and the next round returns here.
    if (cut == text.size()) return out;
    text.remove_prefix(cut + width);
  }
}

// Nothing is escaped, so the text can lose the borders of the list: {"a,b", "c"} becomes "a,b; c",
// which split_keywords cuts into three. That is why DocInfo carries keyword_list beside the joined
// text.
std::string join_keywords(std::span<const std::string> keywords) {
  std::string out;
  for (const std::string& k : keywords) {
    if (!out.empty()) out += "; ";
    out += k;
  }
  return out;
}

namespace {

// The Keyword children a record writes: the ones read while its text is
// still theirs, else its text split.
std::vector<std::string> keyword_children(const DocInfo& info) {
  if (!info.keywords) return {};
  // Comparing the texts shows whether `keywords` was changed after reading. While it is still
  // "a,b; c", the two children go back as they were; once it reads "a,b; d", the list is stale and
  // the text is split into a, b and d.
  if (!info.keyword_list.empty() && join_keywords(info.keyword_list) == *info.keywords) return info.keyword_list;
  return split_keywords(*info.keywords);
}

// Collects the Keyword children first, then decides between the two forms. `info` is expected to
// be freshly made: the text form sets no keyword_list and the list form leaves keywords_as_text at
// its default of false.
void read_keywords(const XmlElement& keywords, DocInfo& info) {
  std::vector<std::string> list;
  for (const XmlElement& child : keywords.children) {
    if (child.name != "Keyword") continue;
    const std::string_view text = base::trim_unicode_space(child.text);
    if (!text.empty()) list.emplace_back(text);
  }
  const std::string_view own = base::trim_unicode_space(keywords.text);
  // Own text wins over Keyword children when an element has both, and the collected list is then
  // dropped. An element with nothing but blank Keyword children also lands here, with `keywords`
  // set to an empty string rather than left absent.
  if (!own.empty() || list.empty()) {
    // The older form (or nothing): the own text, the children kept as read.
    info.keywords = std::string(own);
    info.keywords_as_text = true;
    info.keywords_kept = keep_unknown_xml(keywords, {});
    return;
  }
  // The joined text has to be built before the list is moved away on the next line.
  info.keywords = join_keywords(list);
  info.keyword_list = std::move(list);
  static constexpr std::string_view kChildren[] = {"Keyword"};
  info.keywords_kept = keep_unknown_xml(keywords, {{{}, kChildren}});
}

void write_keywords(XmlElement& parent, const DocInfo& info) {
  if (!info.keywords) return;
  if (info.keywords_as_text) {  // as read, an empty element too
    write_text_child(parent, "Keywords", info.keywords);
    // back() is the Keywords element just added: `keywords` was checked to be present above, so
    // write_text_child did append a child.
    restore_kept_xml(parent.children.back(), info.keywords_kept, 4);
    return;
  }
  const std::vector<std::string> list = keyword_children(info);
  // A text made of separators and blanks, such as "; ,", yields no keyword. The element is then
  // left out, and keywords_kept with it.
  if (list.empty()) return;
  XmlElement keywords = element_named("Keywords");
  for (const std::string& k : list) write_text_child(keywords, "Keyword", k);
  restore_kept_xml(keywords, info.keywords_kept, 4);
  parent.children.push_back(std::move(keywords));
}

}  // namespace

std::vector<std::string> keywords_of(const DocInfo& info) {
  // Text read in the older form has no keyword_list behind it, so the list is worked out afresh at
  // each call and the record itself stays as read.
  if (info.keywords && info.keywords_as_text) return split_keywords(*info.keywords);
  return keyword_children(info);
}

// Replaces all four keyword fields together, so nothing from the earlier reading steers
// write_keywords afterwards. " a ;; b" gives the list a, b and the text "a; b". The split is
// finished before `info` changes, so `text` may be a view of info.keywords.
void set_keywords(DocInfo& info, std::string_view text) {
  info.keyword_list = split_keywords(text);
  // Left true, this flag would send write_keywords down the text path and the new keywords would
  // be written as plain text.
  info.keywords_as_text = false;
  info.keywords_kept = KeptXml();
  if (info.keyword_list.empty()) {
    info.keywords.reset();
  } else {
    info.keywords = join_keywords(info.keyword_list);
  }
}

void write_text_child(XmlElement& parent, std::string_view name,
                      const std::optional<std::string>& text) {
  // Presence decides, not content: an empty string still makes an empty child, which keeps "empty"
  // apart from "absent" in the written file.
  if (!text) return;
  XmlElement child = element_named(name);
  child.text = *text;
  parent.children.push_back(std::move(child));
}

OfdResult<OfdHeader> parse_ofd_xml(const XmlElement& ofd) {
  OfdHeader header;
  // parse_doc_body is handed over as the reader for each record. Its first failure ends the whole
  // parse, and the header built so far is discarded.
  if (auto r = append_child_records(ofd, "DocBody", parse_doc_body, header.bodies); !r) {
    return ofd_fail(std::move(r.error()));
  }
  if (header.bodies.empty()) header.bodies.emplace_back();
  // The capitalised spelling wins when both are there. An attribute that is present but empty may
  // stay empty, since "1.0" stands in for a missing one.
  if (auto v = attr_text(ofd, "Version")) {
    header.version = std::string(*v);
  } else if (auto lower = attr_text(ofd, "version")) {
    header.version = std::string(*lower);
  } else {
    header.version = "1.0";
  }
  auto doc_type = attr_text(ofd, "DocType");
  header.doc_type = doc_type ? std::string(*doc_type) : std::string("OFD");
  return header;
}

XmlElement write_ofd_xml(std::string_view version, std::string_view doc_type,
                         const std::vector<DocBody>& bodies) {
  XmlElement ofd =
      with_attr(with_attr(element_named("OFD"), "Version", version), "DocType", doc_type);
  for (const DocBody& body : bodies) ofd.children.push_back(write_doc_body(body));
  return ofd;
}

OfdResult<DocBody> parse_doc_body(const XmlElement& element) {
  DocBody body;
  // A missing Versions element and one without Version children both leave the list empty, and
  // write_doc_body then writes no Versions.
  if (const XmlElement* versions = find_child(element, "Versions")) {
    if (auto r = append_child_records(*versions, "Version", parse_doc_version, body.versions); !r) {
      return ofd_fail(std::move(r.error()));
    }
  }
  if (const XmlElement* info = find_child(element, "DocInfo")) {
    auto parsed = parse_doc_info(*info);
    if (!parsed) return ofd_fail(std::move(parsed.error()));
    body.doc_info = std::move(*parsed);
  }
  body.doc_root = owned_text(child_text(element, "DocRoot"));
  body.annotations = owned_text(child_text(element, "Annotations"));
  body.signatures = owned_text(child_text(element, "Signatures"));
  body.encryptions = owned_text(child_text(element, "Encryptions"));
  // This list must name each child read above. One that went into a field but was missing here
  // would also count as unknown, be stored in `kept`, and come out twice when written.
  static constexpr std::string_view kChildren[] = {"Versions",    "DocInfo",    "DocRoot",
                                                   "Annotations", "Signatures", "Encryptions"};
  body.kept = keep_unknown_xml(element, {{{}, kChildren}});
  return body;
}

XmlElement write_doc_body(const DocBody& body) {
  XmlElement element = element_named("DocBody");
  if (body.doc_info) element.children.push_back(write_doc_info(*body.doc_info));
  write_text_child(element, "DocRoot", body.doc_root);
  write_text_child(element, "Annotations", body.annotations);
  if (!body.versions.empty()) {
    XmlElement versions = element_named("Versions");
    for (const DocVersion& v : body.versions) versions.children.push_back(write_doc_version(v));
    element.children.push_back(std::move(versions));
  }
  write_text_child(element, "Signatures", body.signatures);
  write_text_child(element, "Encryptions", body.encryptions);
  // The kept parts go in last, once the children made from fields are in place.
  restore_kept_xml(element, body.kept, 2);
  return element;
}

OfdResult<DocInfo> parse_doc_info(const XmlElement& element) {
  DocInfo info;
  if (const XmlElement* datas = find_child(element, "CustomDatas")) {
    for (const XmlElement& data : datas->children) {
      if (data.name != "CustomData") continue;
      auto name = attr_text(data, "Name");
      if (!name) {
        return ofd_fail(
            ofd_error(OfdErrorKind::Xml, "元素 <{}> 缺少必填属性 '{}'", data.name, "Name"));
      }
      // Pairs are appended without a look at earlier names, so two entries of the same name both
      // survive in their order.
      info.custom_datas.emplace_back(std::string(*name), data.text);
    }
  }
  info.doc_id = owned_text(child_text(element, "DocID"));
  info.title = owned_text(child_text(element, "Title"));
  info.author = owned_text(child_text(element, "Author"));
  info.subject = owned_text(child_text(element, "Subject"));
  info.abstract_text = owned_text(child_text(element, "Abstract"));
  info.creation_date = owned_text(child_text(element, "CreationDate"));
  info.mod_date = owned_text(child_text(element, "ModDate"));
  info.doc_usage = owned_text(child_text(element, "DocUsage"));
  info.cover = owned_text(child_text(element, "Cover"));
  info.creator = owned_text(child_text(element, "Creator"));
  info.creator_version = owned_text(child_text(element, "CreatorVersion"));
  info.producer = owned_text(child_text(element, "Producer"));
  // A Producer child takes precedence. If there is one, a custom datum named "Producer" stays in
  // custom_datas as an ordinary entry.
  if (!info.producer) {
    // Written as the custom datum of that name, the standard's DocInfo
    // having no Producer: the first one is the member again.
    auto& datas = info.custom_datas;
    const auto it = std::ranges::find(datas, kProducerDatum, &std::pair<std::string, std::string>::first);
    if (it != datas.end()) {
      // The value is moved out before the entry is erased, as erasing invalidates `it`. Just the
      // first match goes; later ones of that name remain. Leaving the first in the list would make
      // write_doc_info write the producer twice.
      info.producer = std::move(it->second);
      datas.erase(it);
    }
  }
  // Producer and Keywords belong in this list although they are handled apart: the producer is
  // written as a custom datum, and read_keywords stores what is left over in Keywords by itself.
  static constexpr std::string_view kChildren[] = {
      "CustomDatas", "DocID",    "Title",   "Author",  "Subject",        "Abstract", "CreationDate",
      "ModDate",     "DocUsage", "Cover",   "Keywords", "Creator",       "CreatorVersion",
      "Producer"};
  info.kept = keep_unknown_xml(element, {{{}, kChildren}});
  if (const XmlElement* keywords = find_child(element, "Keywords")) read_keywords(*keywords, info);
  return info;
}

XmlElement write_doc_info(const DocInfo& info) {
  XmlElement element = element_named("DocInfo");
  write_text_child(element, "DocID", info.doc_id);
  write_text_child(element, "Title", info.title);
  write_text_child(element, "Author", info.author);
  write_text_child(element, "Subject", info.subject);
  write_text_child(element, "Abstract", info.abstract_text);
  write_text_child(element, "CreationDate", info.creation_date);
  write_text_child(element, "ModDate", info.mod_date);
  write_text_child(element, "DocUsage", info.doc_usage);
  write_text_child(element, "Cover", info.cover);
  write_keywords(element, info);
  write_text_child(element, "Creator", info.creator);
  write_text_child(element, "CreatorVersion", info.creator_version);
  if (info.producer || !info.custom_datas.empty()) {
    XmlElement datas = element_named("CustomDatas");
    // The producer has to precede the other data because parse_doc_info takes the first entry of
    // that name. With producer "A" and a custom datum "Producer" of "B", the file holds A, then B,
    // and reading gives the same split again.
    if (info.producer) {
      XmlElement data = with_attr(element_named("CustomData"), "Name", kProducerDatum);
      data.text = *info.producer;
      datas.children.push_back(std::move(data));
    }
    for (const auto& [name, value] : info.custom_datas) {
      XmlElement data = with_attr(element_named("CustomData"), "Name", name);
      data.text = value;
      datas.children.push_back(std::move(data));
    }
    element.children.push_back(std::move(datas));
  }
  restore_kept_xml(element, info.kept, 3);
  return element;
}

OfdResult<DocVersion> parse_doc_version(const XmlElement& element) {
  DocVersion version;
  version.id = attr_u64(element, "ID");
  auto current = attr_bool(element, "Current");
  // This tests whether reading failed, not the flag's value: "false" and a missing attribute both
  // pass, the latter leaving `current` unset.
  if (!current) return ofd_fail(std::move(current.error()));
  version.current = *current;
  version.time = owned_text(child_text(element, "Time"));
  version.remarks = owned_text(child_text(element, "Remarks"));
  return version;
}

// DocVersion has no `kept` member, unlike DocBody and DocInfo, so these four fields are all that
// is written for a version.
XmlElement write_doc_version(const DocVersion& version) {
  XmlElement element = element_named("Version");
  if (version.id) set_attr_u64(element, "ID", *version.id);
  // The condition asks whether a value is set. A version with `current` set to false still gets
  // the attribute.
  if (version.current) set_attr_bool(element, "Current", *version.current);
  write_text_child(element, "Time", version.time);
  write_text_child(element, "Remarks", version.remarks);
  return element;
}

}  // namespace ofd
