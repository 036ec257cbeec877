// Display texts of font errors and face parse kinds.
#include "fonts/font_error.h"

#include <fmt/format.h>

namespace ofd::fonts {

// Turns font failures into text: a face error becomes its name, that name the message of a
// FontError, and the error's kind picks the frame around it.
std::string format_font_error(const FontError& error) {
  switch (error.kind) {
    case FontError::Kind::Parse:
      return fmt::format("字体解析失败: {}", error.message);
    case FontError::Kind::Table:
      return fmt::format("字体表缺失或损坏: {}", error.message);
  }
  return error.message;
}

std::string_view face_error_name(FaceError kind) {
  switch (kind) {
    case FaceError::MalformedFont:
      return "MalformedFont";
    case FaceError::UnknownMagic:
      return "UnknownMagic";
    case FaceError::FaceIndexOutOfBounds:
      return "FaceIndexOutOfBounds";
    case FaceError::NoHeadTable:
      return "NoHeadTable";
    case FaceError::NoHheaTable:
      return "NoHheaTable";
    case FaceError::NoMaxpTable:
      return "NoMaxpTable";
  }
  // Reached only by a value outside the six enumerators.
  return "MalformedFont";
}

// Even a missing table becomes Parse, not Table: NoHeadTable displays as "字体解析失败: NoHeadTable".
FontError font_error_from_face(FaceError kind) {
  return FontError::parse(std::string(face_error_name(kind)));
}

}  // namespace ofd::fonts
