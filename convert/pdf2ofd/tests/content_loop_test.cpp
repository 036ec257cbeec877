// The content operation loop: path construction, clips, q and Q with the
// whole graphics state (text state included), the implicit save and
// restore around forms, form nesting and the per-page limits. States are
// observed where an image is placed (the recording image port), or in the
// context after a run.
#include <gtest/gtest.h>

#include "convert/pdf2ofd/limits.h"
#include "convert/pdf2ofd/page/state/content_loop.h"
#include "convert/pdf2ofd/tests/pdf2ofd_fixtures.h"
#include "pdf/file/object_store.h"
#include "pdf/file/open_pdf.h"
#include "pdf/object/content_parse.h"

namespace ofd::pdf2ofd::content_loop_test {
namespace {

using pdf2ofd_fixtures::Obj;
using pdf2ofd_fixtures::RecordingServices;
using path_cmd::Close;
using path_cmd::CubicTo;
using path_cmd::LineTo;
using path_cmd::MoveTo;

// A context without a document: enough for the operators that need no
// resources.
struct Bare {
  pdf::NoResolver resolver;
  ResourceRegistry registry;
  ConversionReport report;
  Pdf2OfdOptions options;
  RecordingServices recording;
  // Members are initialised in the order they are declared, and the view is taken from the
  // recorder, so the recorder has to stand above this line.
  PageServices services = recording.view();
  // Built from the members above, so it has to stay below them. They also live as long as the
  // context does, since members are destroyed in reverse order.
  PageContext ctx{resolver, registry, report, options, services};

  // Repeated calls work on the same context, so graphics state, saved levels, path and warnings
  // carry over from one call to the next; several tests rely on this. The resources are null and
  // the depth is 0, the level of a page. A parse failure ends only this function, not the test
  // that called it.
  void run(std::string_view content) {
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(content.data()),
                                              content.size());
    auto ops = pdf::parse_ops(bytes, resolver);
    ASSERT_TRUE(ops.has_value()) << content;
    interpret_content(ctx, *ops, nullptr, 0);
  }
};

// Used by two tests that read different places: the path under construction in one, the first clip
// entry in the other.
struct PathCase {
  const char* what;
  const char* content;
  std::vector<PathCmd> path;
};

// No row paints or ends its path, because that would clear it before it could be read. The
// degenerate rectangles follow from the rule that a line to the current point is dropped: for 1 1
// 0 5 the corners are (1,1) (1,1) (1,6) (1,6), so one line is left. With no size at all no line is
// left, but the Close stays.
TEST(ContentLoop, PathConstruction) {
  const PathCase rows[] = {
      {"l first starts the path", "5 6 l 7 8 l", {MoveTo{5, 6}, LineTo{7, 8}}},
      {"a line to the current point is dropped", "0 0 m 0 0 l", {MoveTo{0, 0}}},
      {"h without a current point does nothing", "h", {}},
      {"after h the current point is the subpath start", "1 1 m 2 2 l h 3 3 l",
       {MoveTo{1, 1}, LineTo{2, 2}, Close{}, LineTo{3, 3}}},
      {"a curve without a current point starts at its first control", "1 2 3 4 5 6 c",
       {MoveTo{1, 2}, CubicTo{1, 2, 3, 4, 5, 6}}},
      {"re starts at its minimum corner", "10 10 -4 -2 re",
       {MoveTo{6, 8}, LineTo{10, 8}, LineTo{10, 10}, LineTo{6, 10}, Close{}}},
      {"a zero-width re", "1 1 0 5 re", {MoveTo{1, 1}, LineTo{1, 6}, Close{}}},
      {"a zero-size re", "1 1 0 0 re", {MoveTo{1, 1}, Close{}}},
  };
  for (const PathCase& row : rows) {
    SCOPED_TRACE(row.what);
    // A new context for each row, since a path left by one row would otherwise run on into the
    // next.
    Bare b;
    b.run(row.content);
    EXPECT_EQ(b.ctx.path, row.path);
  }
}

// W only marks a clip as pending; the operator that ends the path, n or f here, adds it and
// empties the path. Up to that point the path is still an ordinary one that can be painted.
TEST(ContentLoop, ClipsAreTakenAtTheNextEndOfPath) {
  const struct {
    const char* what;
    const char* content;
    std::size_t clips;
  } rows[] = {
      {"W n on an empty path adds nothing", "W n", 0},
      {"W* clips like W", "0 0 5 5 re W* n", 1},
      {"the same rectangle twice is one entry", "0 0 5 5 re W n 0 0 5 5 re W n", 1},
      {"a Q drops the clips made after its q", "q 0 0 5 5 re W n Q", 0},
      {"a painted path clips what follows", "0 0 5 5 re W f", 1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    Bare b;
    b.run(row.content);
    EXPECT_EQ(b.ctx.gstate.clips.size(), row.clips);
    // Holds for the empty path as well: a mark left standing after "W n" would turn the next,
    // unrelated path into a clip.
    EXPECT_FALSE(b.ctx.clip_pending);
    EXPECT_TRUE(b.ctx.path.empty());
  }
}

// A clip without area has to hide everything that follows. Dropping the entry would do the
// opposite and show it all, so a path with no lines gets a line to its own point and a Close. This
// differs from W n with no path at all, which adds no entry.
TEST(ContentLoop, AClipThatEnclosesNothingIsAClosedOutlineOfNoArea) {
  const PathCase rows[] = {
      {"a lone move-to", "3 4 m W n", {MoveTo{3, 4}, LineTo{3, 4}, Close{}}},
      {"move-tos only: the last point", "3 4 m 5 6 m W n", {MoveTo{5, 6}, LineTo{5, 6}, Close{}}},
      {"a zero-size re", "1 1 0 0 re W n", {MoveTo{1, 1}, LineTo{1, 1}, Close{}}},
      {"a zero-width re keeps its outline", "1 1 0 5 re W n", {MoveTo{1, 1}, LineTo{1, 6}, Close{}}},
  };
  for (const PathCase& row : rows) {
    SCOPED_TRACE(row.what);
    Bare b;
    b.run(row.content);
    ASSERT_EQ(b.ctx.gstate.clips.size(), 1u);
    EXPECT_EQ(b.ctx.gstate.clips[0]->cmds, row.path);
  }
}

// The second run continues the text object the first left open: its ET ends that object, and the
// new BT starts from the identity matrix.
TEST(ContentLoop, TextPositioning) {
  Bare b;
  // TJ's number moves by -n / 1000 x size x Tz / 100 in text space.
  b.run("BT /F1 10 Tf 50 Tz [(A) -500 (B)] TJ");
  // 500 / 1000 x 10 x 50 / 100 = 2.5. The strings A and B add no advance of their own in this
  // setup, so the whole shift comes from the number between them.
  EXPECT_DOUBLE_EQ(b.ctx.text_matrix.e, 2.5);
  // Tf asks for the font, and so does each string it shows.
  EXPECT_EQ(b.recording.fonts_asked, (std::vector<std::string>{"F1", "F1", "F1"}));
  b.run("4 Tc 5 TL ET BT 1 2 Td T*");
  // Td moves to (1, 2), then T* goes down by the leading of 5, to (1, -3).
  EXPECT_EQ(b.ctx.text_matrix, (CtMatrix{1, 0, 0, 1, 1, -3})) << "BT resets both matrices";
  EXPECT_EQ(b.ctx.gstate.text.char_spacing, 4) << "the text state survives ET and BT";
}

TEST(ContentLoop, PathsPastTheLimitAreDroppedWithOneWarning) {
  Bare b;
  std::string content;
  // A rectangle is five commands: a move, three lines and a close. Ten rectangles more than a
  // fifth of the limit therefore pass it whatever its value is.
  for (std::size_t i = 0; i < kMaxPathCommands / 5 + 10; ++i) content += "0 0 1 1 re\n";
  b.run(content);
  // An upper bound and not an exact size, because the limit need not fall on the end of a
  // rectangle.
  EXPECT_LE(b.ctx.path.size(), kMaxPathCommands);
  ASSERT_EQ(b.report.warnings.size(), 1u);
  EXPECT_EQ(b.report.warnings[0].message,
            fmt::format("路径命令超过 {} 条，其余路径构造已忽略", kMaxPathCommands));
}

// The first run checks the state at full depth, the second a balanced sequence. Levels past the
// limit are not stored but counted in unsaved_levels, and their Qs use up that count first.
// Without it these Qs would take real saved states, and the outer levels would be restored too
// early.
TEST(ContentLoop, SavedStatesPastTheLimitSaveNothing) {
  Bare b;
  std::string content = "0.5 g ";
  for (std::size_t i = 0; i < kMaxSavedStates + 6; ++i) content += "q ";
  content += "1 g 5 w ";
  // The six Qs that match the unsaved levels restore nothing.
  for (std::size_t i = 0; i < 6; ++i) content += "Q ";
  b.run(content + "/X Do");
  EXPECT_EQ(b.ctx.saved_states.size(), kMaxSavedStates);
  // The width was set after the last q. Had one of the six Qs restored a stored state, it would be
  // back at its earlier value.
  EXPECT_EQ(b.ctx.gstate.line_width, 5);
  // Now there are as many Qs as qs, so a run of the whole text has to end where it began.
  for (std::size_t i = 0; i < kMaxSavedStates; ++i) content += "Q ";
  // The context keeps the levels of the first run; both the stored states and the count have to go
  // for the second to start from none.
  b.ctx.saved_states.clear();
  b.ctx.unsaved_levels = 0;
  b.run(content);
  EXPECT_TRUE(b.ctx.saved_states.empty());
  EXPECT_EQ(b.ctx.unsaved_levels, 0u);
  // This is the colour set before the first q, so the outermost saved state was among those kept.
  EXPECT_EQ(pdf2ofd_fixtures::color_text(b.ctx.gstate.fill_color), "g 0.5");
  // Both runs went past the limit with the same context, and still only the first time is
  // reported.
  ASSERT_EQ(b.report.warnings.size(), 1u) << "one warning for the page";
  EXPECT_EQ(b.report.warnings[0].message,
            fmt::format("图形状态嵌套超过 {} 层，更深的 q 已忽略", kMaxSavedStates));
}

// The first run leaves one level open. The second has no q of its own, so its Qs find nothing they
// may restore: the level stays and the fill remains 1 instead of going back to 0.5.
TEST(ContentLoop, ContentNeverRestoresItsCallersLevels) {
  Bare b;
  b.run("0.5 g q 1 g");
  b.run("Q Q");
  EXPECT_EQ(b.ctx.saved_states.size(), 1u);
  EXPECT_EQ(pdf2ofd_fixtures::color_text(b.ctx.gstate.fill_color), "g 1");
}

// A page whose resources name an image /Im (object 10) and the forms the
// test gives, each with its own content and entries.
struct Form {
  // Has to differ from 10, which the image uses, and from the numbers of the page's own objects;
  // the tests start at 20.
  std::uint64_t id;
  std::string entries;  // /Matrix, /Group, /Resources ...
  std::string content;
};

// The names in xobjects are visible to the page only. A form that draws the image or another form
// lists it in its own /Resources entry.
std::vector<std::uint8_t> page_with_forms(const std::string& content, const std::vector<Form>& forms,
                                          const std::string& xobjects) {
  std::vector<Obj> objects = pdf2ofd_fixtures::one_page(
      "/Resources << /XObject << /Im 10 0 R " + xobjects + " >> >>", content);
  objects.push_back({10, "/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
                         "/BitsPerComponent 8",
                     std::string(1, '\x80')});
  // All forms get the same bounding box, and running one adds that box as a clip. The number of
  // clips at an image therefore shows how many forms surround it.
  for (const Form& f : forms) {
    objects.push_back({f.id, "/Type /XObject /Subtype /Form /BBox [0 0 100 100] " + f.entries, f.content});
  }
  return pdf2ofd_fixtures::build_pdf(objects);
}

struct Run {
  RecordingServices services;
  ConversionReport report;
};

// Uses EXPECT and not ASSERT because the function returns a value, and the ASSERT macros need a
// void function. When the conversion fails the report stays empty and the caller still gets a
// valid pointer. The result lives on the heap, so the recorder keeps its address when it is
// returned.
std::unique_ptr<Run> run_page(const std::vector<std::uint8_t>& pdf) {
  auto run = std::make_unique<Run>();
  auto converted = pdf2ofd_fixtures::convert_with(pdf, {}, &run->services);
  EXPECT_TRUE(converted.output.has_value());
  if (converted.output) run->report = converted.output->report;
  return run;
}

TEST(ContentLoop, QRestoresTheWholeGraphicsStateTextStateIncluded) {
  // The image is placed three times: inside q, after the matching Q, and after two more Qs with no
  // q left to match. Everything set inside q differs from the values before it, so a field missing
  // from the restore shows up in the second placement.
  auto run = run_page(page_with_forms(
      "0.5 g 2 w 3 Tc /F1 8 Tf q 1 0 0 rg 5 w 7 Tc /F1 9 Tf 2 0 0 2 0 0 cm 0 0 10 10 re W n /Im Do Q "
      "/Im Do Q Q /Im Do",
      {}, ""));
  ASSERT_EQ(run->services.placements.size(), 3u);
  const auto& inside = run->services.placements[0];
  EXPECT_EQ(inside.fill, "rgb 1 0 0");
  EXPECT_EQ(inside.line_width, 5);
  EXPECT_EQ(inside.char_spacing, 7);
  EXPECT_EQ(inside.font_size, 9);
  EXPECT_EQ(inside.ctm, (CtMatrix{2, 0, 0, 2, 0, 0}));
  EXPECT_EQ(inside.clips, 1u);
  for (std::size_t i : {1u, 2u}) {
    SCOPED_TRACE(i == 1 ? "after Q" : "after unbalanced Qs, which change nothing");
    const auto& after = run->services.placements[i];
    EXPECT_EQ(after.fill, "g 0.5");
    EXPECT_EQ(after.line_width, 2);
    EXPECT_EQ(after.char_spacing, 3);
    EXPECT_EQ(after.font_size, 8);
    EXPECT_EQ(after.ctm, CtMatrix{});
    EXPECT_EQ(after.clips, 0u);
  }
}

// The three placements are the image inside the form, the one after the form on the page, and the
// one after the page's Q.
TEST(ContentLoop, FormsRunInsideAnImplicitSaveAndRestore) {
  // The form sets colour, line width, character spacing and a clip without
  // q ... Q, leaves a q open and tries to restore its caller's level.
  auto run = run_page(page_with_forms(
      "q 0.25 g /Fm Do /Im Do Q /Im Do",
      {{20, "/Matrix [1 0 0 1 10 20] /Resources << /XObject << /Im 10 0 R >> >>",
        "Q Q 1 0 0 rg 4 w 9 Tc 0 0 1 1 re W n q 0 0 1 rg /Im Do"}},
      "/Fm 20 0 R"));
  ASSERT_EQ(run->services.placements.size(), 3u);
  const auto& inside = run->services.placements[0];
  EXPECT_EQ(inside.fill, "rgb 0 0 1");
  EXPECT_EQ(inside.ctm, (CtMatrix{1, 0, 0, 1, 10, 20}));
  EXPECT_EQ(inside.clips, 2u) << "the form's bounding box, then its own clip";
  // One level is the page's q and the other the q the form opens just before the image. The
  // implicit save around the form is not counted here, and the two Qs at the start of the form
  // removed nothing.
  EXPECT_EQ(inside.saved_states, 2u) << "the form's Q cannot restore its caller's q";
  const auto& after = run->services.placements[1];
  EXPECT_EQ(after.fill, "g 0.25");
  EXPECT_EQ(after.line_width, 1);
  EXPECT_EQ(after.char_spacing, 0);
  EXPECT_EQ(after.ctm, CtMatrix{});
  EXPECT_EQ(after.clips, 0u);
  EXPECT_EQ(after.saved_states, 1u) << "the q the form left open is gone";
  EXPECT_EQ(run->services.placements[2].fill, "g 0") << "the page's own Q still restores";
  EXPECT_TRUE(run->report.warnings.empty());
}

// Forms inside forms: one that paints itself again, directly or through
// another, draws once and stops where it would start again inside itself
// (as pdftoppm and MuPDF draw it); a chain of distinct forms stops at the
// hundredth level.
TEST(ContentLoop, FormsThatPaintThemselvesDrawOnceAndChainsStopAtTheHundredthLevel) {
  struct Case {
    const char* what;
    std::vector<Form> forms;
    std::string xobjects;
    std::size_t placements;  // one per form run, and the page's own after them
    std::size_t deepest_clips;
    std::string warning;
  };
  std::vector<Form> chain;
  // Builds 101 forms, objects 20 to 120. All but the last place the image and then draw the next.
  // The last names object 121, which does not exist, but never draws it. It lies at depth 101 and
  // is refused, so forms 20 to 119 place 100 images and the page adds one.
  for (std::uint64_t i = 0; i <= 100; ++i) {
    chain.push_back({20 + i,
                     fmt::format("/Resources << /XObject << /Fm {} 0 R /Im 10 0 R >> >>", 21 + i),
                     i == 100 ? "/Im Do" : "/Im Do /Fm Do"});
  }
  const std::vector<Case> cases = {
      {"a form that paints itself",
       {{20, "/Resources << /XObject << /Fm 20 0 R /Im 10 0 R >> >>", "/Im Do /Fm Do"}},
       "/Fm 20 0 R", 2, 1, "Form XObject /Fm 在自身内容中再次引用自身，已跳过"},
      {"two forms that paint each other",
       {{20, "/Resources << /XObject << /X0 21 0 R /Im 10 0 R >> >>", "/Im Do /X0 Do"},
        {21, "/Resources << /XObject << /X1 20 0 R /Im 10 0 R >> >>", "/Im Do /X1 Do"}},
       "/Fm 20 0 R", 3, 2, "Form XObject /X1 在自身内容中再次引用自身，已跳过"},
      // Forms run at depths 1 to 100, each placing one image.
      {"a chain of 101 forms", chain, "/Fm 20 0 R", 101, 100, "Form XObject /Fm 嵌套超限，已跳过"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto run = run_page(page_with_forms("/Fm Do /Im Do", c.forms, c.xobjects));
    ASSERT_EQ(run->services.placements.size(), c.placements);
    // A form places its image before it draws the next, so images are recorded from the outside
    // in. The last belongs to the page and the one before it to the deepest form that ran.
    EXPECT_EQ(run->services.placements[c.placements - 2].clips, c.deepest_clips) << "one bounding box per level";
    EXPECT_EQ(run->services.placements.back().clips, 0u);
    ASSERT_EQ(run->report.warnings.size(), 1u);
    EXPECT_EQ(run->report.warnings[0].message, c.warning);
    EXPECT_EQ(run->report.warnings[0].page, 1u);
  }
}

// None of the three stops the page: the second and third are still tried after the one before has
// failed, and the conversion succeeds.
TEST(ContentLoop, XObjectFailuresAreWarnedByName) {
  // /Missing is no resource (nothing to say), object 99 does not exist, the
  // form's data is no Flate data.
  auto run = run_page(page_with_forms("/Missing Do /Gone Do /Broken Do",
                                      {{20, "/Filter /FlateDecode", "not deflated"}},
                                      "/Gone 99 0 R /Broken 20 0 R"));
  // Two warnings for three operators, in content order. The third is compared by its start only,
  // because the rest is the decoder's own message.
  ASSERT_EQ(run->report.warnings.size(), 2u);
  EXPECT_EQ(run->report.warnings[0].message, "XObject /Gone 解析失败，已跳过");
  EXPECT_TRUE(run->report.warnings[1].message.starts_with("Form XObject /Broken 内容流解码失败: "))
      << run->report.warnings[1].message;
}

TEST(ContentLoop, PostScriptXObjectsAreSkipped) {
  std::vector<Obj> objects = pdf2ofd_fixtures::one_page(
      "/Resources << /XObject << /PS 10 0 R >> >>", "/PS Do");
  // Object 10 is the PostScript XObject here and not the usual image, so the page is put together
  // without page_with_forms.
  objects.push_back({10, "/Type /XObject /Subtype /PS", "0 0 moveto"});
  auto run = run_page(pdf2ofd_fixtures::build_pdf(objects));
  ASSERT_EQ(run->report.warnings.size(), 1u);
  EXPECT_EQ(run->report.warnings[0].message, "PostScript XObject /PS 不支持，已跳过");
}

// Does by hand what run_page does elsewhere, because the budget has to be lowered before the run
// and the context examined after it.
TEST(ContentLoop, TheOperationBudgetEndsThePageAndStillRestoresEveryRun) {
  // Each level draws the next twice: 2^20 runs, far past a small budget.
  std::vector<Form> forms;
  std::string chain;
  // Objects 20 to 39 draw the next one twice, so form 21 would run twice, 22 four times and the
  // leaf, object 40, 2^20 times. No form contains itself and the depth stays at 21, so neither of
  // the two nesting checks ends this page.
  for (std::uint64_t i = 0; i < 20; ++i) {
    const std::uint64_t id = 20 + i;
    forms.push_back({id, fmt::format("/Resources << /XObject << /N {} 0 R >> >>", id + 1),
                     "0.5 g /N Do /N Do"});
  }
  forms.push_back({40, "", "1 g"});
  const std::vector<std::uint8_t> pdf = page_with_forms("/F Do /Im Do", forms, "/F 20 0 R");

  auto opened = pdf::open_pdf_with_repair(pdf, {}, {});
  ASSERT_TRUE(opened.has_value());
  // The resolver reads from the opened document's storage, so the document has to outlive it.
  pdf::DocumentResolver resolver(*opened->storage);
  auto page = pdf::get_page(*opened, 0);
  ASSERT_TRUE(page.has_value());
  ResourceRegistry registry;
  ConversionReport report;
  Pdf2OfdOptions options;
  RecordingServices recording;
  const PageServices services = recording.view();
  PageContext ctx(resolver, registry, report, options, services);
  // Replaces the page's normal budget. One counter is shared by the page and all forms below it,
  // so nested runs cannot each start with a full one.
  ctx.operations_left = 5000;
  auto content = pdf::collect_content_operations((*page)->contents->streams, resolver);
  const pdf::Resources& resources = **(*page)->resources;
  interpret_content(ctx, content.ops, &resources, 0);

  EXPECT_EQ(ctx.operations_left, 0u);
  // The image is the page's second operation, right after the form. An empty list shows that the
  // page does not resume once the forms have unwound.
  EXPECT_TRUE(recording.placements.empty()) << "the page's last operation was never reached";
  // Every form that ran set the fill to 0.5 and added a clip for its box. Both are back at their
  // initial values, so the implicit restore also happens when a run is cut short.
  EXPECT_EQ(pdf2ofd_fixtures::color_text(ctx.gstate.fill_color), "g 0") << "every form restored";
  EXPECT_TRUE(ctx.gstate.clips.empty());
  ASSERT_EQ(report.warnings.size(), 1u);
  // The message quotes the constant, not the 5000 this test put into the context. It is given
  // once, although many nested runs stop on the same empty budget.
  EXPECT_EQ(report.warnings[0].message,
            fmt::format("页面内容操作超过 {} 个，其余内容已跳过", kPageOperationBudget));
}

}  // namespace
}  // namespace ofd::pdf2ofd::content_loop_test
