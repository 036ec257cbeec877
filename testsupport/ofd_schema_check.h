// The census's second half: every XML part of a package validated with
// libxml2 against the XML schemas published with GB/T 33190-2016, where
// the census (ofd_census.h) counts names, this checks what only a
// validating reader sees: the order of children, required attributes,
// text where the schema has elements.
//
// The schemas are not in the repository (they stay beside the corpus):
// OFD_SCHEMA_DIR names their folder, else the build's default
// (../shared/ofd-schema beside the source tree). A test that needs them
// starts with OFD_REQUIRE_SCHEMAS() and skips without them. The part's
// root name picks its schema (Page.xsd for a page and a template page,
// Res.xsd for every resource file, ...); a part whose root no schema
// declares (custom tag data, older annotation parts) is not validated.
//
// Each error libxml2 reports is sorted into one kind:
//   graphic unit order   children of a page object (or of a clip's Path or
//                        Text) out of the order CT_GraphicUnit and the
//                        object's type give: Actions, Clips, then the
//                        object's own (a TextObject's FillColor before its
//                        StrokeColor, a PathObject's StrokeColor first)
//   Res without BaseLoc  a resource file without its required BaseLoc
//   Document order       children of Document out of the schema's order
//   Keywords             Keywords not made of Keyword children, or empty
//   Seal, CustomTag      a Signature.xml Seal without its BaseLoc child, a
//                        CustomTag without NameSpace or with TypeID
//   strict point         where the 2016 schemas are stricter than every
//                        producer (their README): numeric xs:ID values of
//                        Signature, StampAnnot, Attachment and MaxSignId,
//                        the fixed Version and DocType of OFD, CheckMethod,
//                        DocInfo dates with a time of day
//   other                the rest
// Like the census, a package checked against the one it came from counts
// only what its writer added: a part kept byte for byte is not checked,
// and an error the same part of the input already had is the producer's.
// Libxml2 reports one error per element whose children it rejects (the
// first child out of place), so a count is of elements, and the figures
// kept are parts per kind.
#pragma once

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlschemas.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/package/part_map.h"
#include "testsupport/corpus.h"
#include "testsupport/ofd_census.h"

namespace testsupport::schema {

enum class Kind : std::uint8_t {
  GraphicUnitOrder,
  ResWithoutBaseLoc,
  DocumentOrder,
  Keywords,
  SealOrCustomTag,
  StrictPoint,
  Other,
};

inline constexpr Kind kKinds[] = {Kind::GraphicUnitOrder, Kind::ResWithoutBaseLoc, Kind::DocumentOrder,
                                  Kind::Keywords,         Kind::SealOrCustomTag,   Kind::StrictPoint,
                                  Kind::Other};

inline std::string_view kind_name(Kind kind) {
  switch (kind) {
    case Kind::GraphicUnitOrder: return "1 graphic unit order";
    case Kind::ResWithoutBaseLoc: return "2 Res without BaseLoc";
    case Kind::DocumentOrder: return "3 Document order";
    case Kind::Keywords: return "4 Keywords";
    case Kind::SealOrCustomTag: return "5 Seal, CustomTag";
    case Kind::StrictPoint: return "strict point of the schemas";
    case Kind::Other: return "other";
  }
  return "other";
}

// One of the five kinds the writers must not make.
inline bool is_writer_kind(Kind kind) { return kind != Kind::StrictPoint && kind != Kind::Other; }

struct SchemaError {
  Kind kind = Kind::Other;
  std::string message;  // libxml2's text, without its line
  long line = 0;
};

// The schema folder, when it holds the schemas.
inline std::optional<std::filesystem::path> schema_dir() {
#ifdef OFD_DEFAULT_SCHEMA_DIR
  auto dir = shared_folder("OFD_SCHEMA_DIR", OFD_DEFAULT_SCHEMA_DIR);
#else
  auto dir = shared_folder("OFD_SCHEMA_DIR", nullptr);
#endif
  std::error_code ec;
  if (!dir || !std::filesystem::is_regular_file(*dir / "Definitions.xsd", ec)) return std::nullopt;
  return dir;
}

// The schema file of each root the census knows.
inline const std::map<std::string, std::string, std::less<>>& schema_files() {
  static const std::map<std::string, std::string, std::less<>> files = {
      {"OFD", "OFD.xsd"},
      {"Document", "Document.xsd"},
      {"Page", "Page.xsd"},
      {"Res", "Res.xsd"},
      {"Annotations", "Annotations.xsd"},
      {"PageAnnot", "Annotation.xsd"},
      {"Attachments", "Attachments.xsd"},
      {"CustomTags", "CustomTags.xsd"},
      {"Extensions", "Extensions.xsd"},
      {"Signatures", "Signatures.xsd"},
      {"Signature", "Signature.xsd"},
      {"DocVersion", "Version.xsd"},
  };
  return files;
}

// The kind of one error: `element` is the element the error is about,
// `parent` its parent's name, `attribute` the attribute it names (empty
// when none), `message` libxml2's text.
inline Kind classify(std::string_view element, std::string_view parent, std::string_view attribute,
                     std::string_view message) {
  const auto in = [](std::string_view name, std::initializer_list<std::string_view> names) {
    for (std::string_view n : names)
      if (n == name) return true;
    return false;
  };
  const bool misplaced = message.find("This element is not expected") != std::string_view::npos;
  if (element == "Keywords" || element == "Keyword" || parent == "Keywords") return Kind::Keywords;
  if (element == "Seal" || parent == "Seal") return Kind::SealOrCustomTag;
  if (element == "CustomTag" && in(attribute, {"NameSpace", "TypeID"})) return Kind::SealOrCustomTag;
  if (element == "Res" && attribute == "BaseLoc") return Kind::ResWithoutBaseLoc;
  if (misplaced && in(parent, {"TextObject", "PathObject", "ImageObject", "CompositeObject", "Path", "Text"}) &&
      in(element, {"Actions", "Clips", "FillColor", "StrokeColor", "CGTransform", "TextCode", "AbbreviatedData",
                   "Border"}))
    return Kind::GraphicUnitOrder;
  if (misplaced && parent == "Document" &&
      in(element, {"CommonData", "Pages", "Outlines", "Permissions", "Actions", "VPreferences", "Bookmarks",
                   "Annotations", "CustomTags", "Attachments", "Extensions"}))
    return Kind::DocumentOrder;
  const bool id_type = message.find("'xs:ID'") != std::string_view::npos;
  if (id_type && attribute == "ID" && in(element, {"Signature", "StampAnnot", "Attachment"})) return Kind::StrictPoint;
  if (id_type && element == "MaxSignId") return Kind::StrictPoint;
  if (element == "OFD" && in(attribute, {"Version", "DocType"})) return Kind::StrictPoint;
  if (element == "References" && attribute == "CheckMethod") return Kind::StrictPoint;
  if (parent == "DocInfo" && in(element, {"CreationDate", "ModDate"}) &&
      message.find("'xs:date'") != std::string_view::npos)
    return Kind::StrictPoint;
  return Kind::Other;
}

namespace detail {

inline std::string_view text_of(const xmlChar* s) {
  return s ? std::string_view(reinterpret_cast<const char*>(s)) : std::string_view();
}

// The quoted name after `key` in a libxml2 message ("attribute 'ID'" ->
// "ID"), its "{namespace}" cut off.
inline std::string_view quoted_after(std::string_view message, std::string_view key) {
  const std::size_t at = message.find(key);
  if (at == std::string_view::npos) return {};
  std::string_view rest = message.substr(at + key.size());
  const std::size_t end = rest.find('\'');
  if (end == std::string_view::npos) return {};
  rest = rest.substr(0, end);
  if (const std::size_t brace = rest.rfind('}'); brace != std::string_view::npos) rest = rest.substr(brace + 1);
  return rest;
}

struct Collected {
  std::vector<SchemaError> errors;
};

inline void collect(Collected& out, const xmlError& error) {
  std::string message = error.message ? error.message : "";
  while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
  std::string_view element = quoted_after(message, "Element '");
  const std::string_view attribute = quoted_after(message, "attribute '");
  std::string_view parent;
  if (const auto* node = static_cast<const xmlNode*>(error.node)) {
    if (node->type == XML_ATTRIBUTE_NODE) node = node->parent;
    if (node) {
      element = text_of(node->name);
      if (node->parent && node->parent->type == XML_ELEMENT_NODE) parent = text_of(node->parent->name);
    }
  }
  const Kind kind = classify(element, parent, attribute, message);
  out.errors.push_back({kind, std::move(message), error.line});
}

struct SchemaDeleter {
  void operator()(xmlSchema* s) const { xmlSchemaFree(s); }
};

}  // namespace detail

// The schemas, each parsed once, on first use. Not thread-safe: one test
// thread validates.
class Validator {
 public:
  explicit Validator(std::filesystem::path dir) : dir_(std::move(dir)) { xmlInitParser(); }

  // The errors of one part; none when its root has no schema, or for a
  // part that is no XML ("not well-formed", one Other error, for a part
  // named .xml that does not parse).
  std::optional<std::vector<SchemaError>> validate(std::span<const std::uint8_t> bytes) {
    constexpr int kOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_HUGE;
    std::unique_ptr<xmlDoc, void (*)(xmlDoc*)> doc(
        xmlReadMemory(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()), "part.xml",
                      nullptr, kOptions),
        xmlFreeDoc);
    if (!doc) return std::vector<SchemaError>{{Kind::Other, "not well-formed", 0}};
    const xmlNode* root = xmlDocGetRootElement(doc.get());
    if (!root) return std::nullopt;
    xmlSchema* schema = schema_for(detail::text_of(root->name));
    if (!schema) return std::nullopt;
    std::unique_ptr<xmlSchemaValidCtxt, void (*)(xmlSchemaValidCtxt*)> ctxt(xmlSchemaNewValidCtxt(schema),
                                                                           xmlSchemaFreeValidCtxt);
    detail::Collected collected;
    // The handler's error parameter changed constness between libxml2
    // versions; the generic lambda fits either.
    xmlStructuredErrorFunc on_error = [](void* user, auto* error) {
      if (error) detail::collect(*static_cast<detail::Collected*>(user), *error);
    };
    xmlSchemaSetValidStructuredErrors(ctxt.get(), on_error, &collected);
    xmlSchemaValidateDoc(ctxt.get(), doc.get());
    return std::move(collected.errors);
  }

 private:
  xmlSchema* schema_for(std::string_view root) {
    const auto file = schema_files().find(root);
    if (file == schema_files().end()) return nullptr;
    auto [it, fresh] = schemas_.try_emplace(file->second);
    if (fresh) {
      const std::string path = (dir_ / file->second).string();
      xmlSchemaParserCtxt* parser = xmlSchemaNewParserCtxt(path.c_str());
      if (parser) {
        it->second.reset(xmlSchemaParse(parser));
        xmlSchemaFreeParserCtxt(parser);
      }
    }
    return it->second.get();
  }

  std::filesystem::path dir_;
  std::map<std::string, std::unique_ptr<xmlSchema, detail::SchemaDeleter>, std::less<>> schemas_;
};

// The validator over the schema folder; null without the schemas.
inline Validator* validator() {
  static std::optional<Validator> v = [] {
    std::optional<Validator> made;
    if (auto dir = schema_dir()) made.emplace(std::move(*dir));
    return made;
  }();
  return v ? &*v : nullptr;
}

// One part's errors.
struct PartErrors {
  std::string path;
  std::vector<SchemaError> errors;
};

// The XML parts of `parts` that are new or changed beside `before` (null:
// all), validated; with `before`, an error the same part of `before` has
// (the same text) is left out. Parts without errors are listed too.
inline std::vector<PartErrors> validate_package(const ofd::PartMap& parts, const ofd::PartMap* before = nullptr) {
  std::vector<PartErrors> out;
  Validator* v = validator();
  if (!v) return out;
  for (const auto& [path, bytes] : parts) {
    if (!census::xml_part(path)) continue;
    std::optional<std::vector<SchemaError>> errors;
    const auto was = before ? before->find(path) : parts.end();
    if (before && was != before->end() && *was->second == *bytes) continue;  // kept as read
    errors = v->validate(*bytes);
    if (!errors) continue;
    if (before && was != before->end()) {
      if (auto earlier = v->validate(*was->second)) {
        std::set<std::string> had;
        for (const SchemaError& e : *earlier) had.insert(e.message);
        std::erase_if(*errors, [&](const SchemaError& e) { return had.contains(e.message); });
      }
    }
    out.push_back({path, std::move(*errors)});
  }
  return out;
}

// Parts per kind, as a census tally: `outside` counts the parts with an
// error of each kind (an example part with its first such error beside
// it), `standard` the parts validated under "parts" and those with no
// error under "valid parts".
inline census::Tally schema_tally(const std::vector<PartErrors>& parts) {
  census::Tally tally;
  for (const PartErrors& part : parts) {
    ++tally.standard["parts"];
    if (part.errors.empty()) ++tally.standard["valid parts"];
    std::set<Kind> seen;
    for (const SchemaError& e : part.errors) {
      if (!seen.insert(e.kind).second) continue;
      tally.note_outside(std::string(kind_name(e.kind)), part.path + ":" + std::to_string(e.line) + " " + e.message);
    }
  }
  return tally;
}

// The errors of the five kinds, one line each ("part:line message").
inline std::string writer_kind_lines(const std::vector<PartErrors>& parts) {
  std::string out;
  for (const PartErrors& part : parts)
    for (const SchemaError& e : part.errors)
      if (is_writer_kind(e.kind))
        out += "  [" + std::string(kind_name(e.kind)) + "] " + part.path + ":" + std::to_string(e.line) + " " +
               e.message + "\n";
  return out;
}

// Every error of another kind than a strict point, one line each.
inline std::string non_strict_lines(const std::vector<PartErrors>& parts) {
  std::string out;
  for (const PartErrors& part : parts)
    for (const SchemaError& e : part.errors)
      if (e.kind != Kind::StrictPoint)
        out += "  [" + std::string(kind_name(e.kind)) + "] " + part.path + ":" + std::to_string(e.line) + " " +
               e.message + "\n";
  return out;
}

}  // namespace testsupport::schema

// Skips the current test with a clear message when the schemas are absent.
#define OFD_REQUIRE_SCHEMAS()                                                                    \
  do {                                                                                           \
    if (!::testsupport::schema::validator())                                                     \
      GTEST_SKIP() << "OFD schemas not found (set OFD_SCHEMA_DIR to the folder of OFD.xsd ...)"; \
  } while (0)
