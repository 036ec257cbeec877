// The page build budget: what an object costs, the page whole at its
// budget and cut one unit below it, the small files that build without
// bound within the operation budget (one clip over many squares, forms and
// Type 3 glyphs that fan out) cut with one warning into a package our
// reader opens, and the sample cases of those mechanisms at the budget
// that ships.
#include <gtest/gtest.h>

#include <limits>
#include <sstream>

#include "convert/pdf2ofd/convert_pdf2ofd.h"
#include "convert/pdf2ofd/limits.h"
#include "convert/pdf2ofd/page/state/page_build.h"
#include "convert/pdf2ofd/tests/page_run.h"
#include "convert/pdf2ofd/tests/pdf2ofd_fixtures.h"
#include "core/document/package_reader.h"
#include "fonts/index/fallback_font.h"
#include "testsupport/corpus.h"
#include "testsupport/corpus_sample.h"

namespace ofd::pdf2ofd::page_build_test {
namespace {

using pdf2ofd_fixtures::Obj;

std::string build_warning(std::uint64_t budget) {
  return fmt::format("页面构建量超过 {} 个单位，其余内容已跳过", budget);
}

PathObject path_of(std::size_t commands) {
  PathObject path;
  path.cmds.assign(commands, PathCmd{path_cmd::LineTo{1, 1}});
  return path;
}

Clip clip_of(std::size_t commands) {
  Clip clip;
  clip.cmds.assign(commands, PathCmd{path_cmd::LineTo{1, 1}});
  return clip;
}

TEST(PageBuild, AnObjectCostsItselfItsCommandsGlyphsClipsAndWhatItCarries) {
  PathObject clipped = path_of(5);
  clipped.props.clips = {clip_of(2000), clip_of(7)};
  TextObject text;
  text.text_codes.push_back(TextCode{.text = "中文ab"});
  text.text_codes.push_back(TextCode{.text = "c", .transforms = {CgTransform{.glyphs = {4, 5}}}});
  text.props.clips = {clip_of(3)};
  ImageObject image;
  image.props.clips = {clip_of(4)};
  PageBlock block;
  block.objects = {PageObject(path_of(5)), PageObject(image)};
  PatternColor pattern;
  pattern.cell = {PageObject(path_of(5)), PageObject(path_of(5))};
  PathObject patterned = path_of(5);
  patterned.props.fill_color = ColorFill(pattern);
  constexpr std::uint64_t object = kBuildCostPerObject;
  constexpr std::uint64_t clip = kBuildCostPerClip;
  const struct {
    const char* what;
    PageObject object;
    std::uint64_t cost;
  } rows[] = {
      {"a path of 5 commands", PageObject(path_of(5)), object + 5},
      {"the same under two clips of 2,000 and 7 commands", PageObject(clipped),
       object + 5 + clip + 2000 + clip + 7},
      {"text: characters, not bytes, and the glyphs of its mappings, with its clip",
       PageObject(text), object + 4 + 1 + 2 + clip + 3},
      {"an image under a clip", PageObject(image), object + clip + 4},
      {"a block and each object it groups", PageObject(block),
       object + (object + 5) + (object + clip + 4)},
      {"a path filled with a pattern carries its cell", PageObject(patterned), 3 * (object + 5)},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(page_object_build_cost(row.object), row.cost);
  }
}

// A clip of 4 commands (M L L C), then three squares of 5 (M L L L C),
// each carrying the clip; then a colour the cut page never sets.
constexpr std::string_view kClippedSquares =
    "0 0 m 100 0 l 100 100 l h W n 0 0 1 1 re f 2 2 1 1 re f 4 4 1 1 re f 0.5 g";

TEST(PageBuild, ThePageIsWholeAtItsBudgetAndCutOneUnitBelow) {
  constexpr std::uint64_t square = kBuildCostPerObject + 5 + kBuildCostPerClip + 4;
  constexpr std::uint64_t page = 3 * square;
  const struct {
    const char* what;
    std::uint64_t budget;
    std::size_t objects;
    bool cut;
  } rows[] = {
      {"the page costs the budget less one", page + 1, 3, false},
      {"the page costs the budget", page, 3, false},
      {"the page costs the budget plus one: the last square is left out", page - 1, 2, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    page_run::Bare b;
    b.ctx.build_budget = row.budget;
    b.run(kClippedSquares);
    EXPECT_EQ(b.ctx.objects.size(), row.objects);
    EXPECT_EQ(b.ctx.build_used, row.objects * square);
    EXPECT_EQ(b.report.peak_page_build, row.objects * square);
    if (row.cut) {
      EXPECT_EQ(b.warnings(), std::vector<std::string>{build_warning(row.budget)});
      EXPECT_EQ(pdf2ofd_fixtures::color_text(b.ctx.gstate.fill_color), "g 0")
          << "nothing after the cut runs";
      EXPECT_GT(b.ctx.operations_left, 0u) << "the operation budget is not what stopped it";
    } else {
      EXPECT_TRUE(b.warnings().empty());
      EXPECT_EQ(pdf2ofd_fixtures::color_text(b.ctx.gstate.fill_color), "g 0.5");
    }
  }
}

TEST(PageBuild, ThePageShipsWithTheMeasuredBudget) {
  page_run::Bare b;
  EXPECT_EQ(b.ctx.build_budget, kPageBuildBudget);
  EXPECT_EQ(ConversionHooks{}.page_build_budget, kPageBuildBudget);
  EXPECT_EQ(kPageBuildBudget, 3 * kHeaviestCorpusPageBuild);
}

// One clip of 200 commands, then 1,000 unit squares (each carries the
// clip).
std::vector<std::uint8_t> clip_over_squares() {
  std::string content = "0 0 m";
  for (int i = 1; i < 200; ++i) content += fmt::format(" {} {} l", i % 2 == 0 ? 200 : 0, i / 2);
  content += " h W n";
  for (int i = 0; i < 1000; ++i)
    content += fmt::format(" {} {} 1 1 re f", i % 100 * 2, i / 100 * 2);
  return pdf2ofd_fixtures::build_pdf(pdf2ofd_fixtures::one_page("", content));
}

// Forms 10 to 13, each drawing the next four times (the last a square):
// 256 squares, each with the bounding-box clips of the forms around it.
std::vector<std::uint8_t> form_fanout() {
  std::vector<Obj> objects =
      pdf2ofd_fixtures::one_page("/Resources << /XObject << /N 10 0 R >> >>", "/N Do");
  for (std::uint64_t id = 10; id <= 13; ++id) {
    const std::string draw =
        "q 0.5 0 0 0.5 0 0 cm /N Do Q q 0.5 0 0 0.5 100 0 cm /N Do Q "
        "q 0.5 0 0 0.5 0 50 cm /N Do Q q 0.5 0 0 0.5 100 50 cm /N Do Q";
    objects.push_back({id,
                       fmt::format("/Type /XObject /Subtype /Form /BBox [0 0 200 100] "
                                   "/Resources << /XObject << /N {} 0 R >> >>",
                                   id + 1),
                       draw});
  }
  objects.push_back({14, "/Type /XObject /Subtype /Form /BBox [0 0 200 100]", "10 10 180 80 re f"});
  return pdf2ofd_fixtures::build_pdf(objects);
}

// Type 3 fonts 10, 13, 16 whose glyph "a" shows "aaaaaaaa" in the next
// (the last fills a square): each level multiplies the squares.
std::vector<std::uint8_t> type3_fanout() {
  std::vector<Obj> objects = pdf2ofd_fixtures::one_page("/Resources << /Font << /F 10 0 R >> >>",
                                                        "BT /F 20 Tf 10 10 Td (aaaaaaaa) Tj ET");
  for (std::uint64_t level = 0; level < 3; ++level) {
    const std::uint64_t font = 10 + 3 * level;
    const bool last = level == 2;
    objects.push_back(
        {font, fmt::format("<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] "
                           "/FontMatrix [0.001 0 0 0.001 0 0] /CharProcs {} 0 R "
                           "/Encoding << /Type /Encoding /Differences [97 /a] >> /FirstChar 97 "
                           "/LastChar 97 /Widths [1000] {} >>",
                           font + 1,
                           last ? ""
                                : fmt::format("/Resources << /Font << /N{} {} 0 R >> >>", level,
                                              font + 3))});
    objects.push_back({font + 1, fmt::format("<< /a {} 0 R >>", font + 2)});
    objects.push_back(
        {font + 2, "",
         last ? "1000 0 d0 100 100 800 800 re f"
              : fmt::format("1000 0 d0 BT /N{} 125 Tf 0 0 Td (aaaaaaaa) Tj ET", level)});
  }
  return pdf2ofd_fixtures::build_pdf(objects);
}

struct Outcome {
  std::optional<OfdPackage> package;  // read back by our reader
  ConversionReport report;
  std::size_t objects = 0;  // of the first page, read back
  std::string error;
};

Outcome convert_and_read(const std::vector<std::uint8_t>& pdf, const Pdf2OfdOptions& options,
                         std::uint64_t budget) {
  std::ostringstream quiet;
  ConversionHooks hooks{nullptr, &quiet};
  hooks.page_build_budget = budget;
  auto converted = convert_pdf_to_ofd(pdf, options, hooks);
  Outcome out;
  if (!converted) {
    out.error = convert::display_convert_error(converted.error());
    return out;
  }
  out.report = converted->report;
  auto package = read_package(converted->ofd);
  if (!package) {
    out.error = display_ofd_error(package.error());
    return out;
  }
  out.package = std::move(*package);
  if (!out.package->documents.empty() && !out.package->documents[0].root.pages.empty())
    for (const Layer& layer : out.package->documents[0].root.pages[0].layers)
      for (const PageBlock& block : layer.blocks) out.objects += block.objects.size();
  return out;
}

std::vector<std::string> messages(const ConversionReport& report) {
  std::vector<std::string> out;
  for (const ConversionWarning& w : report.warnings) out.push_back(w.message);
  return out;
}

TEST(PageBuild, FilesThatBuildWithoutBoundAreCutIntoAPackageOurReaderOpens) {
  const struct {
    const char* what;
    std::vector<std::uint8_t> pdf;
  } rows[] = {
      {"one clip over many squares", clip_over_squares()},
      {"forms that draw the next four times", form_fanout()},
      {"Type 3 glyphs that show eight glyphs of the next font", type3_fanout()},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const Outcome whole = convert_and_read(row.pdf, {}, std::numeric_limits<std::uint64_t>::max());
    ASSERT_TRUE(whole.package) << whole.error;
    EXPECT_GE(whole.objects, 64u);
    // Half of what the page builds whole.
    const std::uint64_t budget = whole.report.peak_page_build / 2;
    const Outcome cut = convert_and_read(row.pdf, {}, budget);
    ASSERT_TRUE(cut.package) << cut.error;
    EXPECT_EQ(messages(cut.report), std::vector<std::string>{build_warning(budget)});
    EXPECT_EQ(cut.report.warnings[0].page, 1u);
    EXPECT_LE(cut.report.peak_page_build, budget);
    EXPECT_GT(cut.objects, 0u) << "what the page built before the cut stays";
    EXPECT_LT(cut.objects, whole.objects);
  }
}

// The sample cases of the same mechanisms, converted as the application
// converts them, at the budget that ships: each built gigabytes before.
TEST(PageBuildCases, EachIsCutWithTheWarningIntoAPackageOurReaderOpens) {
  OFD_REQUIRE_CORPUS();
  install_pdf_image_decoders();
  Pdf2OfdOptions options;
  options.fallback_font = fonts::load_fallback_font();
  constexpr const char* kCases[] = {"clip-100000-squares.pdf", "type3-fanout-24.pdf",
                                    "form-fanout-12.pdf", "form-fanout-16.pdf"};
  // Each takes some seconds and a few hundred megabytes: under the
  // sanitizers the first only.
  const std::size_t step = testsupport::corpus_sample_step(std::size(kCases));
  for (std::size_t index = 0; index < std::size(kCases); ++index) {
    if (!testsupport::in_corpus_sample(index, step)) continue;
    const char* name = kCases[index];
    SCOPED_TRACE(name);
    const auto path = *testsupport::corpus_dir() / "cases" / name;
    if (!std::filesystem::exists(path)) GTEST_SKIP() << path << " is not in this corpus";
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> pdf{std::istreambuf_iterator<char>(in), {}};
    const Outcome cut = convert_and_read(pdf, options, kPageBuildBudget);
    ASSERT_TRUE(cut.package) << cut.error;
    EXPECT_EQ(std::ranges::count(messages(cut.report), build_warning(kPageBuildBudget)), 1);
    EXPECT_GT(cut.objects, 0u);
  }
}

}  // namespace
}  // namespace ofd::pdf2ofd::page_build_test
