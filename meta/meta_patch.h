// Metadata patches: what the front end, the batch configuration and the
// workbook send, the three-state patch the engine applies, and applying it
// to the first document of an opened package.
//
// Members are handled in one fixed order (kMetaMembers): Title, Author,
// Subject, Abstract, Keywords, Creator, Producer, DocUsage, Cover,
// CreationDate, ModDate; then the custom list. DocID is never patched.
//
// Two records arrive as JSON. MetaPatchSpec (batch, templates, workbook):
// null is the same as missing and a blank text leaves a member alone, so a
// batch never removes a member. MetaEditPatch (the single-file edit): null
// removes a member, a blank text removes it too, a missing key keeps it.
//
// Applying only changes the package in memory; a caller whose patch failed
// drops the package instead of writing it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/error/ofd_error.h"
#include "core/model/ofd_package.h"

namespace ofd::meta {

using CustomPairs = std::vector<std::pair<std::string, std::string>>;

// One patchable DocInfo member: its JSON key, its member name (the text
// changed_members records) and where the model keeps it.
struct MetaMember {
  std::string_view key;
  std::string_view name;
  std::optional<std::string> DocInfo::*field;
};

inline constexpr std::size_t kMetaMemberCount = 11;
inline constexpr std::size_t kKeywordsIndex = 4;
inline constexpr std::size_t kCreationDateIndex = 9;
inline constexpr std::size_t kModDateIndex = 10;

inline constexpr std::array<MetaMember, kMetaMemberCount> kMetaMembers = {{
    {"title", "Title", &DocInfo::title},
    {"author", "Author", &DocInfo::author},
    {"subject", "Subject", &DocInfo::subject},
    {"abstract", "Abstract", &DocInfo::abstract_text},
    {"keywords", "Keywords", &DocInfo::keywords},
    {"creator", "Creator", &DocInfo::creator},
    {"producer", "Producer", &DocInfo::producer},
    {"docUsage", "DocUsage", &DocInfo::doc_usage},
    {"cover", "Cover", &DocInfo::cover},
    {"creationDate", "CreationDate", &DocInfo::creation_date},
    {"modDate", "ModDate", &DocInfo::mod_date},
}};

static_assert(kMetaMembers[kKeywordsIndex].key == "keywords");

// The batch and workbook patch. members[i] belongs to kMetaMembers[i].
struct MetaPatchSpec {
  std::array<std::optional<std::string>, kMetaMemberCount> members;
  std::optional<CustomPairs> custom_datas;
  bool auto_mod_date = true;

  friend bool operator==(const MetaPatchSpec&, const MetaPatchSpec&) = default;
};

// One file's patch of the per-file workbook exchange: the listed path it
// belongs to, exactly as listed, and its patch.
struct MetaFilePatch {
  std::string file;
  MetaPatchSpec patch;

  friend bool operator==(const MetaFilePatch&, const MetaFilePatch&) = default;
};

// The single-file edit patch: the custom list and the switch decoded, every
// other key kept as sent (an object).
struct MetaEditPatch {
  std::optional<CustomPairs> custom_datas;
  bool auto_mod_date = true;
  nlohmann::json kept = nlohmann::json::object();
};

// The edit of one member.
struct FieldEdit {
  enum class Kind { Keep, Clear, Set };
  Kind kind = Kind::Keep;
  std::string text;  // for Set

  static FieldEdit keep() { return {}; }
  static FieldEdit clear() { return {Kind::Clear, {}}; }
  static FieldEdit set(std::string text) { return {Kind::Set, std::move(text)}; }
  friend bool operator==(const FieldEdit&, const FieldEdit&) = default;
};

// What apply_metadata_patch applies. fields[i] belongs to kMetaMembers[i].
struct DocInfoPatch {
  std::optional<CustomPairs> custom_datas;  // none: the custom list stays
  std::array<FieldEdit, kMetaMemberCount> fields;
  bool auto_mod_date = true;
};

struct MetaPatchOutcome {
  std::vector<std::string> changed_members;  // in the order of the work, each once
  std::size_t doc_count = 0;                 // DocBody entries of the package
  std::size_t custom_added = 0;              // distinct new keys not among the old
  std::size_t custom_removed = 0;            // distinct old keys not among the new
  bool had_signature = false;
};

// Decoders. Errors are the JSON reader's texts ("invalid type: ..."):
//   MetaPatchSpec from an object (keys as in kMetaMembers, "customDatas",
//   "autoModDate"; others ignored) or from an array by position (at most 13).
//   MetaEditPatch from an object only.
std::expected<MetaPatchSpec, std::string> meta_patch_spec_from_json(const nlohmann::json& value);
std::expected<MetaEditPatch, std::string> meta_edit_patch_from_json(const nlohmann::json& value);

//   MetaFilePatch from an object ("file" required, a string; "patch" a
//   MetaPatchSpec, the empty patch when missing; others ignored) or from
//   an array [file, patch] ("invalid length 0, expected struct
//   MetaFilePatch with 2 elements"; more than two: "fewer elements in
//   array").
std::expected<MetaFilePatch, std::string> meta_file_patch_from_json(const nlohmann::json& value);

// The JSON object of a MetaPatchSpec that decodes back to it: its present
// members, "customDatas" when present, "autoModDate" only when false.
nlohmann::ordered_json meta_patch_spec_json(const MetaPatchSpec& spec);
// {"file": ..., "patch": meta_patch_spec_json(patch)}.
nlohmann::ordered_json meta_file_patch_json(const MetaFilePatch& file_patch);

MetaPatchSpec clone_meta_patch(const MetaPatchSpec& spec);

// The batch rule: none or blank keeps a member, a text sets it trimmed.
DocInfoPatch patch_from_spec(const MetaPatchSpec& spec);
// The edit rule: each member by edit_field_from_map.
DocInfoPatch patch_from_edit(const MetaEditPatch& edit);
// Missing: Keep; null: Clear; a text: Set trimmed, Clear when blank; any
// other value: Keep.
FieldEdit edit_field_from_map(const nlohmann::json& kept, std::string_view key);

// A package counts as signed when a DocBody names a Signatures part or, failing
// that, a document carries a signature list (an empty one counts).
bool package_has_signatures(const OfdPackage& package);

// Applies `patch` to the first DocBody's DocInfo (created empty when
// missing). A date is stored in the form the file already uses for it (the
// member's own, else the other date's): a date-time given for a file of
// plain dates keeps its date, a plain date given for a file of date-times
// becomes midnight; the automatic ModDate follows the same rule (a file
// without dates: the form of a CreationDate just set, else a date-time).
// Fails with InvalidPackage "OFD.xml 中没有 DocBody"; with InvalidOperation
// "{field}含控制字符 U+{:04X}，..." when a text to store holds a C0 control
// other than tab, LF and CR, which an XML file cannot carry (members by
// name, "第 {} 项自定义元数据的键名", "自定义元数据「{key}」的值"); with the
// date error of parse_meta_time (CreationDate before ModDate); all these
// before any change; or with InvalidOperation "自定义元数据键名不能为空".
OfdResult<MetaPatchOutcome> apply_metadata_patch(OfdPackage& package, const DocInfoPatch& patch);

// One step of the member loop: Clear removes, Set stores the trimmed text
// (a blank one clears); the name is recorded when the member changed.
void set_doc_info_field(std::vector<std::string>& changed_members, std::string_view name,
                        std::optional<std::string>& member, const FieldEdit& edit);

// The same for Keywords: Set gives the keywords of the text (split at ";",
// "；", "," and "，", set_keywords of the model), written as Keyword
// children; a text without a keyword clears. Keywords that stay the same
// list (however the text separates them) are left in the form read, and
// "Keywords" is recorded only when the list changed.
void set_keywords_field(std::vector<std::string>& changed_members, DocInfo& info, const FieldEdit& edit);

// A date-time, "YYYY-MM-DDThh:mm:ss" (or a blank for "T") in the first 19
// bytes, anything after byte 19 passing; or a plain date "YYYY-MM-DD",
// alone or with a zone ("Z", "+hh:mm", "-hh:mm"), the form the standard's
// schema gives CreationDate and ModDate. Valid Gregorian ranges.
// InvalidOperation "时间格式应为 YYYY-MM-DD 或 YYYY-MM-DDThh:mm:ss（{形状|范围}）: {text}".
OfdResult<void> parse_meta_time(std::string_view text);

enum class MetaTimeForm { Date, DateTime };
// The form of a text parse_meta_time accepts; none for any other.
std::optional<MetaTimeForm> meta_time_form(std::string_view text);

// The system clock in UTC as "YYYY-MM-DDThh:mm:ss".
std::string now_meta_time();
// The same text for seconds since 1970-01-01T00:00:00 UTC (negative gives
// the epoch).
std::string meta_time_from_seconds(std::int64_t seconds);

}  // namespace ofd::meta
