// The cache file's text: a writer of its exact bytes and a strict reader.
//
// The writer is our own rather than a JSON library's dump: the bytes of the
// file are fixed (member order, no spaces, UTF-8 kept as it is, lower-case
// \u escapes for control characters), and a path that is not valid UTF-8
// must make the write fail rather than be escaped or replaced.
//
// The reader parses with nlohmann-json, whose DOM keeps only the last of
// repeated members; a parser callback records every key per object so that
// a repeated member refuses the file instead.
#include <charconv>
#include <set>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/utf8.h"
#include "fonts/index/font_cache.h"

namespace ofd::fonts {
namespace {

using Json = nlohmann::json;

// Turns an IndexCache into compact JSON text and back. On the way out, font_cache_text drives one
// Writer that appends to a single string; text that fails the UTF-8 check only clears a flag,
// which is read once at the end, before the string is moved out. On the way in, parse_font_cache
// builds a DOM while a callback tracks keys, then small helpers take it apart from the root down.
// A helper answers nullopt for a missing or mistyped member and its caller passes that on, so a
// cache comes back whole or not at all.
class Writer {
 public:
  bool ok() const { return ok_; }
  // Moves the text out, so call it once, last, and only after ok() has returned true.
  std::string take() { return std::move(out_); }

  void raw(std::string_view s) { out_.append(s); }

  void number(std::uint64_t v) {
    // The largest 64-bit value, 18446744073709551615, has 20 digits, so to_chars always has room
    // and its error code needs no check.
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out_.append(buf, r.ptr);
  }

  // The check comes before the opening quote, so a refused string appends nothing at all. Writing
  // may go on afterwards, but the text then has a hole where the value belongs, and ok_ stays
  // false for good.
  void string(std::string_view s) {
    if (!base::is_valid_utf8(s)) {
      ok_ = false;
      return;
    }
    out_.push_back('"');
    for (char ch : s) {
      // Where char is signed, a UTF-8 byte such as 0xC3 is negative and would pass the c < 0x20
      // test below; the unsigned value keeps it out of the escapes.
      const auto c = static_cast<unsigned char>(ch);
      switch (c) {
        case '"':
          out_.append("\\\"");
          break;
        case '\\':
          out_.append("\\\\");
          break;
        case '\b':
          out_.append("\\b");
          break;
        case '\f':
          out_.append("\\f");
          break;
        case '\n':
          out_.append("\\n");
          break;
        case '\r':
          out_.append("\\r");
          break;
        case '\t':
          out_.append("\\t");
          break;
        default:
          if (c < 0x20) {
            static constexpr char kHex[] = "0123456789abcdef";
            out_.append("\\u00");
            out_.push_back(kHex[c >> 4]);
            out_.push_back(kHex[c & 0xF]);
          } else {
            out_.push_back(ch);
          }
      }
    }
    out_.push_back('"');
  }

  template <typename T, typename F>
  void array(const std::vector<T>& items, F&& each) {
    out_.push_back('[');
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (i) out_.push_back(',');
      each(items[i]);
    }
    out_.push_back(']');
  }

 private:
  std::string out_;
  bool ok_ = true;
};

// --- reading -------------------------------------------------------------

// A member that must appear exactly once (repeats are refused earlier).
const Json* member(const Json& object, const char* name) {
  // The pointer leads into the DOM, so it is good only while the parsed root lives.
  const auto it = object.find(name);
  return it == object.end() ? nullptr : &*it;
}

std::optional<std::uint64_t> unsigned_member(const Json& object, const char* name,
                                             std::uint64_t max) {
  const Json* v = member(object, name);
  // The library marks only non-negative integers that fit 64 bits as unsigned, so -1, 1.0, "1" and
  // larger integers are all refused here.
  if (!v || !v->is_number_unsigned()) return std::nullopt;
  const auto n = v->get<std::uint64_t>();
  // This bound is what makes the narrowing casts in the callers lossless: with a maximum of 255, a
  // style of 256 is refused instead of becoming 0.
  if (n > max) return std::nullopt;
  return n;
}

std::optional<std::vector<std::string>> string_array(const Json* v) {
  // Accepting null lets callers pass the result of member() straight in, so a missing member and
  // one of the wrong type fail alike.
  if (!v || !v->is_array()) return std::nullopt;
  std::vector<std::string> out;
  out.reserve(v->size());
  for (const Json& item : *v) {
    if (!item.is_string()) return std::nullopt;
    out.push_back(item.get<std::string>());
  }
  return out;
}

std::optional<std::vector<FileFingerprint>> fingerprints(const Json* v) {
  if (!v || !v->is_array()) return std::nullopt;
  std::vector<FileFingerprint> out;
  out.reserve(v->size());
  for (const Json& item : *v) {
    if (!item.is_object()) return std::nullopt;
    const Json* path = member(item, "path");
    const auto size = unsigned_member(item, "size", UINT64_MAX);
    const auto mtime = unsigned_member(item, "mtimeMs", UINT64_MAX);
    // One bad entry refuses the whole list rather than being dropped.
    if (!path || !path->is_string() || !size || !mtime) return std::nullopt;
    out.push_back({path->get<std::string>(), *size, *mtime});
  }
  return out;
}

std::optional<SystemFontIndex> font_index(const Json* v) {
  if (!v || !v->is_object()) return std::nullopt;
  auto files = string_array(member(*v, "files"));
  const Json* entries = member(*v, "entries");
  if (!files || !entries || !entries->is_object()) return std::nullopt;
  SystemFontIndex index;
  // The order must be kept: the "file" numbers in the entries are positions in this list.
  index.files.assign(files->begin(), files->end());
  for (const auto& [key, refs] : entries->items()) {
    if (!refs.is_array()) return std::nullopt;
    std::vector<FaceRef> list;
    list.reserve(refs.size());
    for (const Json& r : refs) {
      if (!r.is_object()) return std::nullopt;
      // Checked against the width of its type only, not against the length of the file list;
      // find_system_font passes over numbers beyond it.
      const auto file = unsigned_member(r, "file", UINT32_MAX);
      const auto face = unsigned_member(r, "face_index", UINT32_MAX);
      const auto style = unsigned_member(r, "style", UINT8_MAX);
      if (!file || !face || !style) return std::nullopt;
      list.push_back({static_cast<std::uint32_t>(*file), static_cast<std::uint32_t>(*face),
                      static_cast<std::uint8_t>(*style)});
    }
    index.entries.emplace(key, std::move(list));
  }
  return index;
}

}  // namespace

// The member names are spelled out in these literals and again in the parsing helpers; a name
// changed on one side alone makes the reader refuse what the writer produced.
std::optional<std::string> font_cache_text(const IndexCache& cache) {
  Writer w;
  w.raw("{\"version\":");
  w.number(cache.version);
  w.raw(",\"dirs\":");
  w.array(cache.dirs, [&](const std::string& d) { w.string(d); });
  w.raw(",\"files\":");
  w.array(cache.files, [&](const FileFingerprint& f) {
    w.raw("{\"path\":");
    w.string(f.path);
    w.raw(",\"size\":");
    w.number(f.size);
    w.raw(",\"mtimeMs\":");
    w.number(f.mtime_ms);
    w.raw("}");
  });
  w.raw(",\"index\":{\"files\":");
  w.array(cache.index.files, [&](const std::filesystem::path& p) { w.string(p.native()); });
  w.raw(",\"entries\":{");
  bool first = true;
  // Entries form an object, not a list, so the commas are placed here by hand instead of by
  // array(); no entries gives {}.
  for (const auto& [key, refs] : cache.index.entries) {
    if (!first) w.raw(",");
    first = false;
    w.string(key);
    w.raw(":");
    w.array(refs, [&](const FaceRef& r) {
      w.raw("{\"file\":");
      w.number(r.file);
      w.raw(",\"face_index\":");
      w.number(r.face_index);
      w.raw(",\"style\":");
      w.number(r.style);
      w.raw("}");
    });
  }
  w.raw("}}}");
  // One test covers every string written above, since a single failure leaves the flag cleared.
  if (!w.ok()) return std::nullopt;
  return w.take();
}

std::optional<IndexCache> parse_font_cache(std::string_view text) {
  // Keys seen in each object still open, innermost last.
  std::vector<std::set<std::string>> open_objects;
  bool repeated = false;
  const Json::parser_callback_t track = [&](int, Json::parse_event_t event, Json& parsed) {
    switch (event) {
      case Json::parse_event_t::object_start:
        // Each object gets its own key set, dropped when the object ends, so only repeats within
        // one object count: {"a":{"a":1}} passes, {"a":1,"a":2} does not.
        open_objects.emplace_back();
        break;
      case Json::parse_event_t::object_end:
        if (!open_objects.empty()) open_objects.pop_back();
        break;
      case Json::parse_event_t::key:
        // insert reports false in second when the key was already in the set. Parsing carries on,
        // and the flag is tested once it is done.
        if (!open_objects.empty() && !open_objects.back().insert(parsed.get<std::string>()).second)
          repeated = true;
        break;
      default:
        break;
    }
    return true;
  };
  Json root;
  try {
    // With exceptions off, a syntax error, empty text included, yields a discarded value that the
    // test below catches.
    root = Json::parse(text.begin(), text.end(), track, /*allow_exceptions=*/false,
                       /*ignore_comments=*/false);
  } catch (const std::exception&) {
    return std::nullopt;  // bad_alloc, or a type error inside the callback
  }
  if (root.is_discarded() || repeated || !root.is_object()) return std::nullopt;

  try {
    IndexCache cache;
    // Only the type and range are checked; the number is handed back for the caller to judge.
    const auto version = unsigned_member(root, "version", UINT32_MAX);
    auto dirs = string_array(member(root, "dirs"));
    auto files = fingerprints(member(root, "files"));
    auto index = font_index(member(root, "index"));
    if (!version || !dirs || !files || !index) return std::nullopt;
    cache.version = static_cast<std::uint32_t>(*version);
    cache.dirs = std::move(*dirs);
    cache.files = std::move(*files);
    cache.index = std::move(*index);
    return cache;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace ofd::fonts
