// The errors of the font-program operations.
//
// Two families of failure reach callers of this library:
//   * FontError: the error of the TrueType rewriting operations (subsetting,
//     cmap repair, directory reading). Its two kinds carry a message that is
//     shown to the user inside a fixed frame by format_font_error.
//   * FaceError: why the sfnt face parser refused a face. Its names are part
//     of user-visible texts: an operation whose face does not parse fails with
//     FontError{Parse, face_error_name(kind)}.
// Both are plain values; nothing here allocates beyond the message string.
#pragma once

#include <string>
#include <string_view>

namespace ofd::fonts {

struct FontError {
  enum class Kind {
    Parse,  // the font cannot be parsed, its header is damaged, or it has no TrueType outlines
    Table,  // a table is missing, lies outside the file, or is damaged
  };
  Kind kind;
  std::string message;

  static FontError parse(std::string msg) { return {Kind::Parse, std::move(msg)}; }
  static FontError table(std::string msg) { return {Kind::Table, std::move(msg)}; }
  friend bool operator==(const FontError&, const FontError&) = default;
};

// The display text: "字体解析失败: {}" for Parse, "字体表缺失或损坏: {}" for
// Table, the message in place of "{}".
std::string format_font_error(const FontError& error);

// Why a face could not be parsed. Exactly these six kinds exist.
enum class FaceError {
  MalformedFont,         // truncated or damaged data
  UnknownMagic,          // not a font or collection signature
  FaceIndexOutOfBounds,  // face index beyond the faces of the file
  NoHeadTable,           // head missing or malformed
  NoHheaTable,           // hhea missing or malformed
  NoMaxpTable,           // maxp missing or malformed
};

// "MalformedFont", "UnknownMagic", "FaceIndexOutOfBounds", "NoHeadTable",
// "NoHheaTable" or "NoMaxpTable".
std::string_view face_error_name(FaceError kind);

// FontError::Parse carrying the kind's name, as every operation reports a
// face that the parser rejects.
FontError font_error_from_face(FaceError kind);

}  // namespace ofd::fonts
