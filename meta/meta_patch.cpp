/*
 * Converts metadata patches between JSON and structs and applies them to the first DocBody of a
 * package in memory. A MetaPatchSpec, where a blank text means no edit, and a MetaEditPatch, where
 * it means removal, both become a DocInfoPatch of keep, set and clear edits, and
 * apply_metadata_patch takes only that form. Texts and dates are checked before members are
 * written. The outcome lists what really changed, which lets the caller skip saving when nothing
 * did.
 */
#include "meta/meta_patch.h"

#include <chrono>
#include <set>

#include <fmt/format.h>

#include "base/civil_time.h"
#include "base/utf8.h"

namespace ofd::meta {
namespace {

using Json = nlohmann::json;
// JSON decoding reports plain text errors, while the functions that work on the package use
// OfdResult.
template <typename T>
using Decoded = std::expected<T, std::string>;

// The wording for error texts: 3.5 is "floating point", while 3 and -3, being unsigned and signed
// integers, both reach the default.
std::string_view json_kind(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return "boolean";
    case Json::value_t::string: return "string";
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    case Json::value_t::number_float: return "floating point";
    default: return "integer";
  }
}

std::string invalid_type(const Json& v, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", json_kind(v), expected);
}

// null counts as not given, the same as a missing key. An empty string is kept as a text here, and
// patch_from_spec later decides what a blank one means.
Decoded<std::optional<std::string>> decode_optional_text(const Json& v) {
  if (v.is_null()) return std::optional<std::string>();
  if (!v.is_string()) return std::unexpected(invalid_type(v, "a string"));
  return std::optional<std::string>(v.get<std::string>());
}

// null and [] differ: null gives no list and leaves the document's custom data alone, while []
// gives an empty list, which removes all of it when applied.
Decoded<std::optional<CustomPairs>> decode_custom_datas(const Json& v) {
  if (v.is_null()) return std::optional<CustomPairs>();
  if (!v.is_array()) return std::unexpected(invalid_type(v, "a sequence"));
  CustomPairs pairs;
  for (const Json& pair : v) {
    if (!pair.is_array()) return std::unexpected(invalid_type(pair, "a tuple of size 2"));
    // Element types are checked before the length, so [1] is reported as an integer where a string
    // was expected, and ["a"] as invalid length 1.
    for (std::size_t i = 0; i < pair.size() && i < 2; ++i) {
      if (!pair[i].is_string()) return std::unexpected(invalid_type(pair[i], "a string"));
    }
    if (pair.size() != 2)
      return std::unexpected(
          fmt::format("invalid length {}, expected a tuple of size 2", pair.size()));
    pairs.emplace_back(pair[0].get<std::string>(), pair[1].get<std::string>());
  }
  return std::optional<CustomPairs>(std::move(pairs));
}

// Unlike the texts and the pair list, the flag does not accept null.
Decoded<bool> decode_flag(const Json& v) {
  if (!v.is_boolean()) return std::unexpected(invalid_type(v, "a boolean"));
  return v.get<bool>();
}

// Position i of the array form and key kMetaMembers[i] / "customDatas" /
// "autoModDate" of the object form.
Decoded<void> decode_spec_slot(MetaPatchSpec& spec, std::size_t position, const Json& v) {
  // Everything past the customDatas slot is decoded as the flag, so callers must keep `position`
  // below kSpecSlots.
  if (position < kMetaMemberCount) {
    auto text = decode_optional_text(v);
    if (!text) return std::unexpected(text.error());
    spec.members[position] = std::move(*text);
  } else if (position == kMetaMemberCount) {
    auto pairs = decode_custom_datas(v);
    if (!pairs) return std::unexpected(pairs.error());
    spec.custom_datas = std::move(*pairs);
  } else {
    auto flag = decode_flag(v);
    if (!flag) return std::unexpected(flag.error());
    spec.auto_mod_date = *flag;
  }
  return {};
}

// The members, then customDatas, then autoModDate; this must agree with the order in
// meta_patch_spec_field and decode_spec_slot.
constexpr std::size_t kSpecSlots = kMetaMemberCount + 2;

std::optional<std::size_t> meta_patch_spec_field(std::string_view key) {
  for (std::size_t i = 0; i < kMetaMemberCount; ++i) {
    if (kMetaMembers[i].key == key) return i;
  }
  if (key == "customDatas") return kMetaMemberCount;
  if (key == "autoModDate") return kMetaMemberCount + 1;
  return std::nullopt;
}

// Unknown keys are skipped, so a misspelled key changes nothing and raises no error. Slots without
// a key keep the struct's defaults.
Decoded<MetaPatchSpec> meta_patch_spec_visit_map(const Json& value) {
  MetaPatchSpec spec;
  for (const auto& [key, v] : value.items()) {
    const auto slot = meta_patch_spec_field(key);
    if (!slot) continue;
    if (auto done = decode_spec_slot(spec, *slot, v); !done) return std::unexpected(done.error());
  }
  return spec;
}

// A shorter array is accepted and leaves the remaining slots at their defaults; only a longer one
// is refused.
Decoded<MetaPatchSpec> meta_patch_spec_visit_seq(const Json& value) {
  if (value.size() > kSpecSlots)
    return std::unexpected(fmt::format(
        "invalid length {}, expected fewer elements in array", value.size()));
  MetaPatchSpec spec;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (auto done = decode_spec_slot(spec, i, value[i]); !done)
      return std::unexpected(done.error());
  }
  return spec;
}

std::string trimmed(std::string_view text) { return std::string(base::trim_unicode_space(text)); }

bool is_blank(std::string_view text) { return base::trim_unicode_space(text).empty(); }

// The set holds views into the strings of `pairs`, which must stay alive and unmodified while the
// set is in use.
std::set<std::string_view> distinct_keys(const CustomPairs& pairs) {
  std::set<std::string_view> keys;
  for (const auto& [key, value] : pairs) keys.insert(key);
  return keys;
}

// From {a, b} in {b, c} gives 1, for a. Swapping the arguments turns a count of added keys into
// one of removed keys.
std::size_t count_missing(const std::set<std::string_view>& from,
                          const std::set<std::string_view>& in) {
  std::size_t n = 0;
  for (std::string_view key : from) n += in.contains(key) ? 0 : 1;
  return n;
}

// The patch's pairs with trimmed keys, a repeated key taking the last value
// at the place of its first use.
OfdResult<CustomPairs> new_custom_list(const CustomPairs& patch_pairs) {
  // The pairs (" a ", 1), ("b", 2), ("a", 3) become ("a", 3), ("b", 2). Values are stored as
  // given, without trimming.
  CustomPairs out;
  for (const auto& [raw_key, value] : patch_pairs) {
    std::string key = trimmed(raw_key);
    if (key.empty())
      return ofd_fail(ofd_error(OfdErrorKind::InvalidOperation, "自定义元数据键名不能为空"));
    auto same = std::find_if(out.begin(), out.end(), [&](const auto& p) { return p.first == key; });
    if (same != out.end())
      same->second = value;
    else
      out.emplace_back(std::move(key), value);
  }
  return out;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Checks neither bounds nor characters, so fits_shape must have accepted the range first. From
// "2024-02-29", position 5 and count 2 give 2.
int digits_at(std::string_view text, std::size_t pos, std::size_t count) {
  int n = 0;
  for (std::size_t i = 0; i < count; ++i) n = n * 10 + (text[pos + i] - '0');
  return n;
}

OfdError time_error(std::string_view reason, std::string_view text) {
  return ofd_error(OfdErrorKind::InvalidOperation,
                   "时间格式应为 YYYY-MM-DD 或 YYYY-MM-DDThh:mm:ss（{}）: {}", reason, text);
}

// In a shape, 'd' stands for a digit, 'T' for a T or a space, and other characters for themselves.
// Only the start of the text is compared, so a caller that cares about the length must test it as
// well.
bool fits_shape(std::string_view text, std::string_view shape) {
  if (text.size() < shape.size()) return false;
  for (std::size_t i = 0; i < shape.size(); ++i) {
    const char want = shape[i];
    const char got = text[i];
    const bool fits = want == 'd' ? is_digit(got) : want == 'T' ? (got == 'T' || got == ' ') : got == want;
    if (!fits) return false;
  }
  return true;
}

// A plain date may carry a zone as the schema's date type has it: "Z" or
// "+hh:mm" / "-hh:mm".
bool is_zone(std::string_view rest) {
  // The test for an empty rest must come before rest[0]. The length of 6 is needed because
  // fits_shape ignores what follows: "+08:00" passes and "+08:00x" does not.
  return rest.empty() || rest == "Z" || ((rest[0] == '+' || rest[0] == '-') && rest.size() == 6 &&
                                         fits_shape(rest.substr(1), "dd:dd"));
}

// The form of a date text, or the reason it is none: "形状" or "范围".
std::expected<MetaTimeForm, std::string_view> classify_meta_time(std::string_view text) {
  // Must run first: it guarantees at least ten characters, which substr(10) and the digit reads
  // below depend on.
  if (!fits_shape(text, "dddd-dd-dd")) return std::unexpected("形状");
  const bool with_time = text.size() > 10 && (text[10] == 'T' || text[10] == ' ');
  if (with_time ? !fits_shape(text, "dddd-dd-ddTdd:dd:dd") : !is_zone(text.substr(10))) {
    return std::unexpected("形状");
  }
  const int year = digits_at(text, 0, 4);
  const int month = digits_at(text, 5, 2);
  const int day = digits_at(text, 8, 2);
  // The month is tested before days_in_month is called, so that function only sees 1 to 12.
  // "2023-02-29" has a good shape but fails here, since that February has 28 days.
  bool in_range = month >= 1 && month <= 12 && day >= 1 && day <= base::days_in_month(year, month);
  if (with_time) {
    in_range = in_range && digits_at(text, 11, 2) <= 23 && digits_at(text, 14, 2) <= 59 &&
               digits_at(text, 17, 2) <= 59;
  }
  if (!in_range) return std::unexpected("范围");
  return with_time ? MetaTimeForm::DateTime : MetaTimeForm::Date;
}

// A valid date text in `form`: a date-time's date alone, or a date at
// midnight (its zone kept).
std::string in_meta_time_form(std::string_view text, MetaTimeForm form) {
  // An invalid text comes back unchanged. "2024-05-01T08:30:00" as a Date becomes "2024-05-01",
  // and "2024-05-01+08:00" as a DateTime becomes "2024-05-01T00:00:00+08:00".
  const auto given = classify_meta_time(text);
  if (!given || *given == form) return std::string(text);
  if (form == MetaTimeForm::Date) return std::string(text.substr(0, 10));
  return fmt::format("{}T00:00:00{}", text.substr(0, 10), text.substr(10));
}

// Both a missing member and one whose text is no valid date give nullopt, so neither decides the
// form of new dates.
std::optional<MetaTimeForm> form_of(const std::optional<std::string>& member) {
  return member ? meta_time_form(*member) : std::nullopt;
}

// A character that XML 1.0 cannot carry, not even as a reference: a C0
// control other than tab, LF and CR. The first one, if any.
std::optional<unsigned> control_character(std::string_view text) {
  for (char c : text) {
    // Without the cast, the bytes of multi-byte UTF-8 characters would be negative where char is
    // signed and would pass for control characters.
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 && b != '\t' && b != '\n' && b != '\r') return b;
  }
  return std::nullopt;
}

OfdError control_error(std::string_view field, unsigned code) {
  return ofd_error(OfdErrorKind::InvalidOperation,
                   "{}含控制字符 U+{:04X}，XML 文件无法保存它（只允许制表符、换行和回车），请删除后重试",
                   field, code);
}

// Every text the patch would store, before anything changes.
OfdResult<void> check_control_characters(const DocInfoPatch& patch) {
  for (std::size_t i = 0; i < kMetaMemberCount; ++i) {
    const FieldEdit& edit = patch.fields[i];
    if (edit.kind != FieldEdit::Kind::Set) continue;
    // Tests the trimmed text because that is what gets stored; a character that trimming removes
    // does no harm.
    if (auto code = control_character(trimmed(edit.text))) {
      return ofd_fail(control_error(fmt::format("{} ", kMetaMembers[i].name), *code));
    }
  }
  if (!patch.custom_datas) return {};
  for (std::size_t i = 0; i < patch.custom_datas->size(); ++i) {
    const auto& [key, value] = (*patch.custom_datas)[i];
    if (auto code = control_character(trimmed(key))) {
      return ofd_fail(control_error(fmt::format("第 {} 项自定义元数据的键名", i + 1), *code));
    }
    // The value is tested untrimmed, since new_custom_list stores it that way.
    if (auto code = control_character(value)) {
      return ofd_fail(control_error(fmt::format("自定义元数据「{}」的值", trimmed(key)), *code));
    }
  }
  return {};
}

}  // namespace

// Accepts an object with named keys or an array in slot order, so both spellings of a patch decode
// to the same struct.
std::expected<MetaPatchSpec, std::string> meta_patch_spec_from_json(const Json& value) {
  if (value.is_object()) return meta_patch_spec_visit_map(value);
  if (value.is_array()) return meta_patch_spec_visit_seq(value);
  return std::unexpected(invalid_type(value, "struct MetaPatchSpec"));
}

std::expected<MetaFilePatch, std::string> meta_file_patch_from_json(const Json& value) {
  constexpr std::string_view kExpected = "struct MetaFilePatch";
  const Json* file = nullptr;
  const Json* patch = nullptr;
  if (value.is_object()) {
    if (auto it = value.find("file"); it != value.end()) file = &*it;
    // A missing patch leaves the default spec, but an explicit null is passed to
    // meta_patch_spec_from_json and refused as an invalid type.
    if (auto it = value.find("patch"); it != value.end()) patch = &*it;
    if (!file) return std::unexpected(std::string("missing field `file`"));
  } else if (value.is_array()) {
    if (value.empty())
      return std::unexpected(fmt::format("invalid length 0, expected {} with 2 elements", kExpected));
    if (value.size() > 2)
      return std::unexpected(
          fmt::format("invalid length {}, expected fewer elements in array", value.size()));
    file = &value[0];
    if (value.size() == 2) patch = &value[1];
  } else {
    return std::unexpected(invalid_type(value, kExpected));
  }
  if (!file->is_string()) return std::unexpected(invalid_type(*file, "a string"));
  MetaFilePatch out{file->get<std::string>(), {}};
  if (patch) {
    auto spec = meta_patch_spec_from_json(*patch);
    if (!spec) return std::unexpected(spec.error());
    out.patch = std::move(*spec);
  }
  return out;
}

// Writes only what is set: an absent member means no text, and an absent autoModDate stands for
// true. An empty custom list is written as [], which keeps it distinct from no list.
nlohmann::ordered_json meta_patch_spec_json(const MetaPatchSpec& spec) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  for (std::size_t i = 0; i < kMetaMemberCount; ++i) {
    if (spec.members[i]) out[std::string(kMetaMembers[i].key)] = *spec.members[i];
  }
  if (spec.custom_datas) {
    nlohmann::ordered_json pairs = nlohmann::ordered_json::array();
    // `pairs` is already an array, so the braces append one two-element array and not an object
    // member.
    for (const auto& [key, value] : *spec.custom_datas) pairs.push_back({key, value});
    out["customDatas"] = std::move(pairs);
  }
  if (!spec.auto_mod_date) out["autoModDate"] = false;
  return out;
}

nlohmann::ordered_json meta_file_patch_json(const MetaFilePatch& file_patch) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["file"] = file_patch.file;
  out["patch"] = meta_patch_spec_json(file_patch.patch);
  return out;
}

// Only customDatas and autoModDate are decoded here. Other values are kept raw, because
// edit_field_from_map must still tell an absent key from a null one, and a wrong type among them
// is no error.
std::expected<MetaEditPatch, std::string> meta_edit_patch_from_json(const Json& value) {
  if (!value.is_object()) return std::unexpected(invalid_type(value, "struct MetaEditPatch"));
  MetaEditPatch edit;
  for (const auto& [key, v] : value.items()) {
    if (key == "customDatas") {
      auto pairs = decode_custom_datas(v);
      if (!pairs) return std::unexpected(pairs.error());
      edit.custom_datas = std::move(*pairs);
    } else if (key == "autoModDate") {
      auto flag = decode_flag(v);
      if (!flag) return std::unexpected(flag.error());
      edit.auto_mod_date = *flag;
    } else {
      edit.kept[key] = v;
    }
  }
  return edit;
}

MetaPatchSpec clone_meta_patch(const MetaPatchSpec& spec) { return spec; }

// Blank texts are treated like unset ones, so a spec cannot clear a member; patch_from_edit is the
// route that can.
DocInfoPatch patch_from_spec(const MetaPatchSpec& spec) {
  DocInfoPatch patch;
  for (std::size_t i = 0; i < kMetaMemberCount; ++i) {
    const auto& text = spec.members[i];
    if (text && !is_blank(*text)) patch.fields[i] = FieldEdit::set(trimmed(*text));
  }
  patch.custom_datas = spec.custom_datas;
  patch.auto_mod_date = spec.auto_mod_date;
  return patch;
}

// An absent key or a value such as 5 keeps the member, null or "  " clears it, and " a " sets it
// to "a".
FieldEdit edit_field_from_map(const Json& kept, std::string_view key) {
  const auto it = kept.find(key);
  if (it == kept.end()) return FieldEdit::keep();
  if (it->is_null()) return FieldEdit::clear();
  if (!it->is_string()) return FieldEdit::keep();
  std::string text = trimmed(it->get_ref<const std::string&>());
  return text.empty() ? FieldEdit::clear() : FieldEdit::set(std::move(text));
}

DocInfoPatch patch_from_edit(const MetaEditPatch& edit) {
  DocInfoPatch patch;
  for (std::size_t i = 0; i < kMetaMemberCount; ++i)
    patch.fields[i] = edit_field_from_map(edit.kept, kMetaMembers[i].key);
  patch.custom_datas = edit.custom_datas;
  patch.auto_mod_date = edit.auto_mod_date;
  return patch;
}

// A signature reference on a body or on a parsed document is enough, and every document of the
// package counts, not just the one being edited.
bool package_has_signatures(const OfdPackage& package) {
  for (const DocBody& body : package.bodies) {
    if (body.signatures) return true;
  }
  for (const OfdDocument& doc : package.documents) {
    if (doc.signatures) return true;
  }
  return false;
}

// Records the name only when the stored value will differ: setting an equal text or clearing an
// absent member is no change, which is how a caller learns that nothing needs saving.
void set_doc_info_field(std::vector<std::string>& changed_members, std::string_view name,
                        std::optional<std::string>& member, const FieldEdit& edit) {
  auto note = [&] { changed_members.emplace_back(name); };
  std::string text = edit.kind == FieldEdit::Kind::Set ? trimmed(edit.text) : std::string();
  switch (edit.kind) {
    case FieldEdit::Kind::Keep: return;
    case FieldEdit::Kind::Set:
      if (!text.empty()) {
        if (!member || *member != text) note();
        member = std::move(text);
        return;
      }
      [[fallthrough]];  // a blank text removes the member
    case FieldEdit::Kind::Clear:
      if (member) note();
      member.reset();
      return;
  }
}

// Compares the split keywords and not the text, so an input that splits into the same list leaves
// the stored element as it was.
void set_keywords_field(std::vector<std::string>& changed_members, DocInfo& info, const FieldEdit& edit) {
  const std::string_view name = kMetaMembers[kKeywordsIndex].name;
  std::vector<std::string> fresh;
  switch (edit.kind) {
    case FieldEdit::Kind::Keep: return;
    case FieldEdit::Kind::Set:
      fresh = split_keywords(edit.text);
      if (!fresh.empty()) {
        if (info.keywords && keywords_of(info) == fresh) return;  // the same keywords: as read
        changed_members.emplace_back(name);
        set_keywords(info, edit.text);
        return;
      }
      [[fallthrough]];  // a text without a keyword removes them
    case FieldEdit::Kind::Clear:
      if (info.keywords) changed_members.emplace_back(name);
      set_keywords(info, "");
      return;
  }
}

// The order matters: the date forms are read from the file's own values, then the dates are
// checked and converted, then members are written, and the automatic ModDate comes last because it
// may follow a CreationDate just set.
OfdResult<MetaPatchOutcome> apply_metadata_patch(OfdPackage& package, const DocInfoPatch& patch) {
  if (package.bodies.empty())
    return ofd_fail(ofd_error(OfdErrorKind::InvalidPackage, "OFD.xml 中没有 DocBody"));
  MetaPatchOutcome outcome;
  outcome.doc_count = package.bodies.size();
  outcome.had_signature = package_has_signatures(package);

  DocBody& body = package.bodies.front();
  // Creating the empty DocInfo is not recorded as a change by itself.
  if (!body.doc_info) body.doc_info.emplace();
  DocInfo& info = *body.doc_info;

  if (auto ok = check_control_characters(patch); !ok) return std::unexpected(ok.error());
  // Dates keep the form the file already uses for them (the member's own,
  // else the other date's): a file of plain dates gets plain dates.
  const std::optional<MetaTimeForm> creation_form = form_of(info.creation_date) ? form_of(info.creation_date)
                                                                                 : form_of(info.mod_date);
  // Both forms are taken before a date is overwritten. With a stored CreationDate of "2024-05-01"
  // and no ModDate, both are Date, so a ModDate given with a time is cut to its day.
  const std::optional<MetaTimeForm> mod_form = form_of(info.mod_date) ? form_of(info.mod_date)
                                                                      : form_of(info.creation_date);
  // A copy, since the patch is const and its dates may be rewritten to the file's form.
  std::array<FieldEdit, kMetaMemberCount> fields = patch.fields;
  for (const auto& [i, form] : {std::pair{kCreationDateIndex, creation_form}, std::pair{kModDateIndex, mod_form}}) {
    FieldEdit& edit = fields[i];
    if (edit.kind != FieldEdit::Kind::Set) continue;
    std::string text = trimmed(edit.text);
    // A Set edit with blank text is refused here for dates, whereas set_doc_info_field would take
    // it as a removal for other members.
    if (auto ok = parse_meta_time(text); !ok) return std::unexpected(ok.error());
    // When the file has no usable date, the text stays in the form the user gave.
    if (form) edit.text = in_meta_time_form(text, *form);
  }

  for (std::size_t i = 0; i < kMetaMemberCount; ++i) {
    if (i == kKeywordsIndex) {
      set_keywords_field(outcome.changed_members, info, fields[i]);
      continue;
    }
    set_doc_info_field(outcome.changed_members, kMetaMembers[i].name, info.*kMetaMembers[i].field, fields[i]);
  }

  // An explicit set or clear of ModDate wins over the automatic one. The stamp does not depend on
  // other changes: with the DateTime form a later second already counts as a change, with the Date
  // form only another day does.
  if (patch.fields[kModDateIndex].kind == FieldEdit::Kind::Keep && patch.auto_mod_date) {
    // A file without dates takes the form of a CreationDate just set.
    const MetaTimeForm form = mod_form.value_or(form_of(info.creation_date).value_or(MetaTimeForm::DateTime));
    std::string now = in_meta_time_form(now_meta_time(), form);
    if (!info.mod_date || *info.mod_date != now) outcome.changed_members.emplace_back("ModDate");
    info.mod_date = std::move(now);
  }

  // A list that is present replaces the document's whole list; pairs it does not name are dropped.
  if (patch.custom_datas) {
    auto fresh = new_custom_list(*patch.custom_datas);
    if (!fresh) return std::unexpected(fresh.error());
    const auto old_keys = distinct_keys(info.custom_datas);
    const auto new_keys = distinct_keys(*fresh);
    // Old keys {a, b} and new keys {b, c} give one added and one removed. A new value under an old
    // key counts in neither, and only the comparison below records it. The counts must be taken
    // before the lists are moved, because the key sets view their strings.
    outcome.custom_added = count_missing(new_keys, old_keys);
    outcome.custom_removed = count_missing(old_keys, new_keys);
    if (*fresh != info.custom_datas) outcome.changed_members.emplace_back("CustomDatas");
    info.custom_datas = std::move(*fresh);
  }
  return outcome;
}

OfdResult<void> parse_meta_time(std::string_view text) {
  if (auto form = classify_meta_time(text); !form) return ofd_fail(time_error(form.error(), text));
  return {};
}

// The same check as parse_meta_time, for callers that need the form and not the reason for a
// refusal.
std::optional<MetaTimeForm> meta_time_form(std::string_view text) {
  auto form = classify_meta_time(text);
  return form ? std::optional<MetaTimeForm>(*form) : std::nullopt;
}

// Negative values, which lie before 1970, are clamped to 0.
std::string meta_time_from_seconds(std::int64_t seconds) {
  return base::iso_date_time_text(seconds < 0 ? 0 : seconds);
}

std::string now_meta_time() {
  // The clock is finer than a second, so the count is rounded down to the whole second that the
  // text can show.
  const auto now = std::chrono::system_clock::now();
  return meta_time_from_seconds(
      std::chrono::floor<std::chrono::seconds>(now.time_since_epoch()).count());
}

}  // namespace ofd::meta
