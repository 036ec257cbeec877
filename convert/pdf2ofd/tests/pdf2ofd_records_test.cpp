// The records the application exchanges with the conversion: the font mode
// word of the front end and the warning kind names it prints.
#include <gtest/gtest.h>

#include "convert/pdf2ofd/records/conversion_report.h"
#include "convert/pdf2ofd/records/pdf2ofd_options.h"

namespace ofd::pdf2ofd::pdf2ofd_records_test {
namespace {

TEST(Pdf2OfdOptions, FontModeWords) {
  const struct {
    const char* text;
    std::optional<FontMode> mode;
  } rows[] = {
      {" Embed-Only ", FontMode::EmbedOnly},
      {"embed", FontMode::EmbedOnly},
      {"OUTLINE", FontMode::OutlineOnly},
      {"outline-only", FontMode::OutlineOnly},
      {"auto", FontMode::Auto},
      {"\u3000auto\u3000", FontMode::Auto},  // ideographic spaces are white space too
      {"outlines", std::nullopt},
      {"", std::nullopt},
      {"real", std::nullopt},  // the OFD to PDF word
  };
  for (const auto& row : rows) EXPECT_EQ(parse_pdf2ofd_font_mode(row.text), row.mode) << row.text;
}

TEST(ConversionReport, WarningKindNamesInNumberOrder) {
  const char* names[] = {"FontOutlineFallback", "NoToUnicode",   "ImageUnsupported",
                         "BlendApprox",         "SkippedObject", "AnnotDropped"};
  for (std::uint8_t k = 0; k < 6; ++k)
    EXPECT_EQ(warning_kind_name(static_cast<WarningKind>(k)), names[k]);
}

}  // namespace
}  // namespace ofd::pdf2ofd::pdf2ofd_records_test
