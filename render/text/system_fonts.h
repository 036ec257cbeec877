// Installed fonts for text: by name, and by the characters they cover.
//
// Both lookups go through per-thread caches that are never emptied, and
// remember misses as well as hits:
//   * by name: the key of a name list (font_cache_key of each name, joined
//     by U+0001) -> the font the process-wide system font index finds for
//     those names (fonts/index/font_lookup.h), loaded once per thread;
//     where no installed face carries them, the key and the asked style ->
//     the installed face of their kind that stands in for them
//     (fonts/index/font_substitutes.h: the Chinese family's collection, the
//     metric-compatible twin of Times, Arial or Courier);
//   * by character: a character -> the first installed face that maps it
//     to a glyph other than 0 and loads. The search asks the candidate
//     files' character maps, in walk order, until one maps the character;
//     of each file it reads the table directories and cmap tables alone,
//     by offset, once per thread, and the whole file once more when one of
//     its faces is first chosen, however many characters of a page (2,000
//     distinct ideographs, say) go through the search.
// The covering search walks the system font folders exactly like the system
// font index (subfolders down to the same depth, entries in byte order of
// their names, no symbolic links), because installed fonts sit two or three
// folders deep (/usr/share/fonts/truetype/wqy/...). Nothing reports an error:
// unreadable or unparsable files are passed over.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "fonts/index/font_substitutes.h"
#include "render/font/loaded_font.h"

namespace ofd::render {

// The name without its White_Space characters, in Unicode lower case:
// "Microsoft YaHei" and "microsoftyahei" share one key.
std::string font_cache_key(std::string_view name);

// The installed font for the names (best first), else the one that stands
// in for them in the style asked (regular unless the names or the style
// ask for bold or italic); none when every key is empty (then the cache is
// not touched) or nothing is found.
SharedFont system_font_for_names(std::span<const std::string> names, fonts::RequestedStyle style = {});

// The cached lookup behind system_font_for_names, under `key`.
SharedFont lookup_system_font_cached(const std::string& key, std::span<const std::string> names,
                                     fonts::RequestedStyle style = {});

// The first installed face that maps `ch`, from this thread's cache.
SharedFont covering_system_font(std::uint32_t ch);

// The search over the system font folders (listed once per thread), with
// the thread's remembered file coverage.
SharedFont find_covering_system_font(std::uint32_t ch);

// The same search over given folders, from scratch.
SharedFont find_covering_font_in(std::span<const std::filesystem::path> folders, std::uint32_t ch);

}  // namespace ofd::render
