// gs: which ExtGState entries change the graphics state and how (line
// style, dash, alphas, transfer functions), the blend mode with the groups
// it opens and closes, the soft mask with the capture it starts, their
// warnings; and the transfer of colours and pixels.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "convert/pdf2ofd/page/interpret/ext_gstate.h"
#include "convert/pdf2ofd/tests/page_run.h"

namespace ofd::pdf2ofd::ext_gstate_test {
namespace {

using pdf2ofd_fixtures::Obj;
using page_run::PageRun;

// A type 2 function computes C0 + x^N * (C1 - C0), here 1 - x, so every input changes except 0.5.
// As bytes, 51 is 0.2, which becomes 0.8, or 204.
const char* const kInvert = "<< /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 >>";

// One row of a table: the content runs with these resources, then the check looks at the state
// left at its end. A row that names no warnings asserts that the run gives none. The extra objects
// carry the numbers that the entries refer to, such as 5 0 R.
struct StateCase {
  const char* what;
  std::string ext_gstates;  // the entries of /ExtGState
  std::string content;
  std::function<void(const PageRun&)> check;
  std::vector<std::string> warnings = {};
  std::vector<Obj> more = {};
};

// A failed ASSERT leaves only the function or lambda it stands in. So a check that stops early
// still has its warnings compared, and the caller's loop goes on to the next row. Warnings are
// compared as a whole list, so their order and repeats count.
void check_state(const StateCase& c) {
  SCOPED_TRACE(c.what);
  auto run = page_run::run_page("/ExtGState << " + c.ext_gstates + " >>", c.content, c.more);
  ASSERT_TRUE(run->ctx);
  c.check(*run);
  EXPECT_EQ(run->warnings(), c.warnings);
}

// Needs a run whose context exists, which check_state asserts before it calls a check. The
// reference is good only while the run lives.
const GraphicsState& state(const PageRun& run) { return run.ctx->gstate; }

TEST(ExtGState, LineStyleDashAndAlpha) {
  const StateCase cases[] = {
      {"a name the resources lack changes nothing", "/A << /LW 5 >>", "/B gs",
       [](const PageRun& r) { EXPECT_EQ(state(r).line_width, 1); }},
      {"line entries", "/A << /LW 5 /LC 1 /LJ 2 /ML 3 >>", "/A gs",
       [](const PageRun& r) {
         EXPECT_EQ(state(r).line_width, 5);
         EXPECT_EQ(state(r).line_cap, 1);
         EXPECT_EQ(state(r).line_join, 2);
         EXPECT_EQ(state(r).miter_limit, 3);
       }},
      {"alphas", "/A << /ca 0.25 /CA 0.75 >>", "/A gs",
       [](const PageRun& r) {
         EXPECT_EQ(state(r).fill_alpha, 0.25);
         EXPECT_EQ(state(r).stroke_alpha, 0.75);
       }},
      {"D sets the dash and its phase", "/A << /D [[3 2] 1] >>", "/A gs",
       [](const PageRun& r) {
         // The extra parentheses keep the comma inside the braces from splitting the macro's
         // arguments.
         EXPECT_EQ(state(r).dash_array, (std::vector<double>{3, 2}));
         EXPECT_EQ(state(r).dash_phase, 1);
       }},
      {"D without a numeric phase is ignored", "/A << /D [[3 2] /x] >>", "[7] 4 d /A gs",
       [](const PageRun& r) {
         // The content sets dash [7] with phase 4 first. Without it, ignoring the entry would look
         // the same as clearing the dash.
         EXPECT_EQ(state(r).dash_array, std::vector<double>{7});
         EXPECT_EQ(state(r).dash_phase, 4);
       }},
      {"D with no array clears the dash", "/A << /D [5 0] >>", "[7] 4 d /A gs",
       [](const PageRun& r) {
         // The phase must leave 4 as well: this malformed entry resets the dash, while the one
         // with a bad phase leaves it alone.
         EXPECT_TRUE(state(r).dash_array.empty());
         EXPECT_EQ(state(r).dash_phase, 0);
       }},
      {"q saves and Q restores what gs set", "/A << /LW 5 /ca 0.5 /D [[1] 0] >>", "q /A gs Q",
       [](const PageRun& r) {
         // These are the values the page starts with, which q saved before gs ran.
         EXPECT_EQ(state(r).line_width, 1);
         EXPECT_EQ(state(r).fill_alpha, 1);
         EXPECT_TRUE(state(r).dash_array.empty());
       }},
  };
  for (const StateCase& c : cases) check_state(c);
}

TEST(ExtGState, TransferFunctions) {
  // Having no transfer at all is how the identity is held. Four /Identity entries must come to
  // this too, not to a list of four nulls.
  const auto none = [](const PageRun& r) { EXPECT_FALSE(state(r).transfer); };
  // Expects one entry for each of four components, the first ones holding a function and the rest
  // null for the identity. With 1, entry 0 must be set and entries 1 to 3 null.
  const auto per_component = [](std::size_t present) {
    return [present](const PageRun& r) {
      ASSERT_TRUE(state(r).transfer);
      // get_if gives null when the value holds another alternative, so this must be asserted
      // before the size, and the size before the indexing.
      const auto* each = std::get_if<std::vector<std::shared_ptr<const pdf::Function>>>(&state(r).transfer->value);
      ASSERT_TRUE(each);
      ASSERT_EQ(each->size(), 4u);
      for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ((*each)[i] != nullptr, i < present) << i;
    };
  };
  // Rows that begin with /F gs install a function first, so that removing it or keeping it can be
  // told apart.
  const std::string set = std::string("/F << /TR ") + kInvert + " >> ";
  const StateCase cases[] = {
      {"/Identity removes them", set + "/I << /TR /Identity >>", "/F gs /I gs", none},
      {"four /Identity entries remove them", set + "/I << /TR [/Identity /Identity /Identity /Identity] >>",
       "/F gs /I gs", none},
      {"a function then three /Identity", std::string("/P << /TR [") + kInvert + " /Identity /Identity /Identity] >>",
       "/P gs", per_component(1)},
      {"a function that does not read is the identity", "/T << /TR << /FunctionType 7 >> >>", "/T gs", none},
      {"an entry without TR keeps them", set + "/N << /LW 2 >>", "/F gs /N gs",
       [](const PageRun& r) { EXPECT_TRUE(state(r).transfer); }},
      {"a function by reference", "/R << /TR 5 0 R >>", "/R gs",
       [](const PageRun& r) { EXPECT_TRUE(state(r).transfer); }, {}, {{5, kInvert}}},
  };
  for (const StateCase& c : cases) check_state(c);
}

TEST(ExtGState, BlendModes) {
  const std::string unknown = "未知混合模式名，已降级为 Normal（source-over）";
  // Checks the mode and the group separately, because both must follow gs and Q: a start state
  // still held at the end means that the group was left open.
  const auto mode = [](render::BlendMode m, bool group) {
    return [m, group](const PageRun& r) {
      EXPECT_EQ(state(r).blend_mode, m);
      EXPECT_EQ(r.ctx->group_start_state.has_value(), group);
    };
  };
  const StateCase cases[] = {
      {"the first known name of an array", "/A << /BM [/Foo /Multiply] >>", "/A gs",
       mode(render::BlendMode::Multiply, true)},
      {"an unknown name is Normal, with one warning a page", "/A << /BM /Foo >>", "/A gs /A gs",
       mode(render::BlendMode::Normal, false), {unknown}},
      {"Compatible is Normal, silently", "/A << /BM /Compatible >>", "/A gs",
       mode(render::BlendMode::Normal, false)},
      {"Normal after Multiply closes the group", "/M << /BM /Multiply >> /N << /BM /Normal >>",
       "/M gs /M gs /N gs", mode(render::BlendMode::Normal, false)},
      {"Q back to Normal closes the group", "/M << /BM /Multiply >>", "q /M gs Q",
       mode(render::BlendMode::Normal, false)},
  };
  for (const StateCase& c : cases) check_state(c);

  // The same mode again opens no second group: the group keeps its start.
  auto run = page_run::run_page("/ExtGState << /M << /BM /Multiply >> >>",
                                "/M gs 0 0 5 5 re f /M gs");
  ASSERT_TRUE(run->ctx);
  // The first gs comes before anything is drawn, so the group starts at 0. The rectangle lies
  // between the two gs operators so that a group opened afresh would start after it.
  EXPECT_EQ(run->ctx->group_start_index, 0u);

  // Inside a pattern cell or soft-mask content no group opens.
  auto isolated = page_run::run_page("/ExtGState << /M << /BM /Multiply >> >>", "");
  ASSERT_TRUE(isolated->ctx);
  // The empty content only builds the context and resources. The depth is set by hand before gs is
  // applied directly, as the page's own content runs outside any isolation.
  isolated->ctx->isolation_depth = 1;
  apply_ext_gstate(*isolated->ctx, pdf::Name("M"), &**isolated->resources);
  EXPECT_FALSE(isolated->ctx->group_start_state);
  EXPECT_EQ(isolated->warnings(),
            std::vector<std::string>{"混合模式位于图案/软掩码组内，按普通透明度合成"});
}

TEST(ExtGState, SoftMasks) {
  const std::string failed = "ExtGState /SMask 解析失败，按无掩码处理";
  // The flag is true for /S /Alpha and false for /S /Luminosity. The mask refers to its group by
  // object number, so each form used here must be object 5.
  const auto masked = [](bool alpha) {
    return [alpha](const PageRun& r) {
      ASSERT_TRUE(state(r).soft_mask);
      EXPECT_EQ(state(r).soft_mask->alpha, alpha);
      EXPECT_EQ(state(r).soft_mask->group, (pdf::PlainRef{5, 0}));
      EXPECT_TRUE(r.ctx->smask_capture) << "objects from here on are captured";
    };
  };
  // Dropping the mask from the state does not end the capture at once; the next operation does.
  // That is why the rows that remove a mask end with 0 g.
  const auto unmasked = [](const PageRun& r) {
    EXPECT_FALSE(state(r).soft_mask);
    EXPECT_FALSE(r.ctx->smask_capture);
  };
  // The four forms share number 5, so a row passes just one of them. They differ only in their
  // /Group entry, and the same mask dictionary can be tried on each.
  const Obj isolated_group{5, "/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Group << /S /Transparency /I true >>",
                           "0 g"};
  const Obj open_group{5, "/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Group << /S /Transparency >>", "0 g"};
  const Obj blending_group{
      5, "/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Group << /S /Transparency /I true /BM /Multiply >>", "0 g"};
  const Obj plain_form{5, "/Type /XObject /Subtype /Form /BBox [0 0 1 1]", "0 g"};
  const std::string luminosity = "/L << /SMask << /S /Luminosity /G 5 0 R >> >> ";
  // The two kinds of refusal differ in how often they warn: two gs give one warning for a group
  // with a blend mode, but two for a reference that does not resolve to a mask.
  const StateCase cases[] = {
      {"a luminosity mask on an isolated group", luminosity, "/L gs", masked(false), {}, {isolated_group}},
      {"an alpha mask on a form without a group", "/A << /SMask << /S /Alpha /G 5 0 R >> >>", "/A gs",
       masked(true), {}, {plain_form}},
      {"/None removes it", luminosity + "/N << /SMask /None >>", "/L gs /N gs 0 g", unmasked, {}, {isolated_group}},
      {"an entry without SMask keeps it", luminosity + "/W << /LW 2 >>", "/L gs /W gs", masked(false), {},
       {isolated_group}},
      {"Q removes it, and the capture ends before the next operation", luminosity, "q /L gs Q 0 g", unmasked, {}, {isolated_group}},
      {"a group given directly is no mask, silently", "/D << /SMask << /S /Alpha /G << /A 1 >> >> >>", "/D gs",
       unmasked},
      // A mask group is composited over the mask's backdrop, never over
      // the page: whether it is isolated does not matter.
      {"a group that is not isolated is a mask too", luminosity, "/L gs", masked(false), {}, {open_group}},
      // The content then shows unmasked: reported once per page.
      {"a group with a blend mode is no mask", luminosity, "/L gs /L gs", unmasked,
       {"软掩码组带混合模式，按无掩码基线渲染"}, {blending_group}},
      {"a reference to a number warns every time", "/X << /SMask 6 0 R >>", "/X gs /X gs", unmasked,
       {failed, failed}, {{6, "12"}}},
      {"a reference to nothing warns", "/X << /SMask 9 0 R >>", "/X gs", unmasked, {failed}},
  };
  for (const StateCase& c : cases) check_state(c);
}

TEST(ExtGState, TransferOfColoursAndPixels) {
  // The content leaves the inverting function in the state, and the calls below read it from
  // there.
  auto run = page_run::run_page(std::string("/ExtGState << /F << /TR ") + kInvert + " >> >>", "/F gs");
  ASSERT_TRUE(run->ctx);
  // The last row pins the rounding. Red is (255 - 55) * (255 - 54) / 255 = 157.6, cut to 157 and
  // inverted to 98; rounding to 158 would give 97. Green and blue are 201, inverted to 54.
  const struct {
    const char* what;
    ColorValue in;
    ColorValue out;
  } cases[] = {
      {"gray spreads to three channels", color::Gray{0}, color::Rgb{255, 255, 255}},
      {"rgb", color::Rgb{255, 0, 51}, color::Rgb{0, 255, 204}},
      {"cmyk black is black before the functions apply", color::Cmyk{0, 0, 0, 255}, color::Rgb{255, 255, 255}},
      {"cmyk through the truncating byte formula", color::Cmyk{55, 0, 0, 54}, color::Rgb{98, 54, 54}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(transfer_color_value(*run->ctx, c.in), c.out);
  }
  // Two RGBA pixels and one stray byte. The first has alpha 128 and is inverted; the second has
  // alpha 0, so 10, 20, 30 stay as they are.
  std::vector<std::uint8_t> pixels{255, 0, 51, 128, 10, 20, 30, 0, 7};
  apply_transfer_to_rgba(run->ctx->gstate.transfer, pixels);
  EXPECT_EQ(pixels, (std::vector<std::uint8_t>{0, 255, 204, 128, 10, 20, 30, 0, 7}))
      << "alpha kept, a transparent pixel and the bytes past the last whole pixel untouched";
  // Comes last because the checks above need the function. Without one the gray must come back as
  // Gray, not spread to Rgb.
  run->ctx->gstate.transfer.reset();
  EXPECT_EQ(transfer_color_value(*run->ctx, color::Gray{9}), ColorValue(color::Gray{9}));
}

}  // namespace
}  // namespace ofd::pdf2ofd::ext_gstate_test
