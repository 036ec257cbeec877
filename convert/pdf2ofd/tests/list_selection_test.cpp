// The selection highlight added over the run appearance of a list box: which
// fields get one, which rows, and the rows' place on a 200 x 100 point page
// (y flipped into page millimetres).
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "convert/pdf2ofd/document/annotations/field_appearance.h"
#include "convert/pdf2ofd/tests/annotation_fixtures.h"

namespace ofd::pdf2ofd {
namespace list_selection_test {
namespace {

// A point is 1/72 inch and an inch 25.4 mm, so the page's 100 points are about 35.28 mm. Expected
// values are written in points and multiplied by this, or read back by dividing by it.
constexpr double kMm = 25.4 / 72;

struct Widget : annotation_fixtures::AnnotPage {
  // The objects are further indirect objects of the page, which the entries of a later highlight()
  // call can name, as the parents' test does with 2 0 R to 6 0 R.
  explicit Widget(std::string objects = {}) : AnnotPage(std::move(objects)) { real_frame(); }
  std::optional<PageObjectGroup> highlight(std::string_view entries) {
    // The entries are pasted into the widget's dictionary as they are, so a case controls every
    // key except /Subtype. Each call makes its own annotation, which lets one Widget serve several
    // calls in a test.
    const pdf::Annot a = annot(fmt::format("<< /Subtype /Widget {} >>", entries));
    return highlight_list_selection(ctx, a, annotation_fixtures::rect_of(a));
  }
};

// The highlighted rows as "top..bottom" in PDF units (y up), read back from
// the path in page millimetres; "none" without a highlight.
std::string rows_text(const std::optional<PageObjectGroup>& group) {
  // Unexpected shapes come back as words instead of failing here, so the caller's comparison
  // prints them beside the expected rows.
  if (!group) return "none";
  if (group->size() != 1) return "not one object";
  const auto* p = std::get_if<PathObject>(&(*group)[0].variant());
  if (p == nullptr || !p->props.boundary) return "not a path";
  std::string out;
  // Path coordinates count from the boundary's corner, not from the page's. For the middle row of
  // three the boundary starts 60 points down and the path at 0, so the top reads 100 - (0 + 60) =
  // 40.
  const double oy = p->props.boundary->y;
  std::optional<double> top;
  for (const PathCmd& cmd : p->cmds) {
    // A move starts a rectangle at its upper edge. With several selected rows there is one move
    // for each, all in the same path.
    if (const auto* m = std::get_if<path_cmd::MoveTo>(&cmd)) top = 100 - (m->y + oy) / kMm;
    if (const auto* l = std::get_if<path_cmd::LineTo>(&cmd); l && top) {
      const double y = 100 - (l->y + oy) / kMm;
      // The side along the top keeps the same y and is passed over; the first line that changes y
      // gives the other edge. Clearing top then keeps the remaining sides from being reported
      // again before the next move.
      if (std::abs(y - *top) > 1e-6) {
        if (!out.empty()) out += " ";
        // Without this a lower edge at the page's zero could print as -0 or as a rounding residue
        // such as 1.4e-14, and the text comparison would fail.
        const auto clean = [](double v) { return std::abs(v) < 1e-9 ? 0.0 : v; };
        out += fmt::format("{:.4g}..{:.4g}", clean(*top), clean(y));
        top.reset();
      }
    }
  }
  return out;
}

struct Case {
  const char* what;
  // Where /DA gives a size, or the default 12 applies, a row is 1.25 times that size: 12 gives 15
  // and 10 gives 12.5. On a field 20 high, option 1 at size 10 thus runs from 7.5 to -5 and is cut
  // at 0.
  const char* entries;
  const char* rows;
};

// Three options on [0 0 100 60] unless the case says otherwise.
const Case kCases[] = {
    {"size 0: rows of 60 / 3 = 20; /I [1] is y 40 down to 20",
     "/Rect [0 0 100 60] /FT /Ch /DA (/Helv 0 Tf 0 g) /Opt [(a) (b) (c)] /I [1]", "40..20"},
    {"no /DA: the default size 12 gives rows of 15",
     "/Rect [0 0 100 60] /FT /Ch /Opt [(a) (b) (c)] /I [0]", "60..45"},
    {"/I [0 2]: two rectangles",
     "/Rect [0 0 100 60] /FT /Ch /DA (/Helv 0 Tf 0 g) /Opt [(a) (b) (c)] /I [0 2]", "60..40 20..0"},
    {"an index past the options",
     "/Rect [0 0 100 60] /FT /Ch /Opt [(a) (b) (c)] /I [5]", "none"},
    {"/FT as the string (/Ch) counts",
     "/Rect [0 0 100 60] /FT (/Ch) /DA (/Helv 0 Tf 0 g) /Opt [(a) (b) (c)] /I [1]", "40..20"},
    {"/FT as the string (Ch) counts",
     "/Rect [0 0 100 60] /FT (Ch) /DA (/Helv 0 Tf 0 g) /Opt [(a) (b) (c)] /I [1]", "40..20"},
    {"a text field gets nothing", "/Rect [0 0 100 60] /FT /Tx /Opt [(a) (b) (c)] /I [1]", "none"},
    {"a button gets nothing", "/Rect [0 0 100 60] /FT /Btn /Opt [(a) (b) (c)] /I [1]", "none"},
    {"no /FT gets nothing", "/Rect [0 0 100 60] /Opt [(a) (b) (c)] /I [1]", "none"},
    {"a combo box gets nothing",
     "/Rect [0 0 100 60] /FT /Ch /Ff 131072 /Opt [(a) (b) (c)] /I [1]", "none"},
    {"multiple selection is still a list box",
     "/Rect [0 0 100 60] /FT /Ch /Ff 2097152 /DA (/Helv 0 Tf 0 g) /Opt [(a) (b) (c)] /I [1]", "40..20"},
    {"no options", "/Rect [0 0 100 60] /FT /Ch /Opt [] /I [0]", "none"},
    {"options that are no array", "/Rect [0 0 100 60] /FT /Ch /Opt (a) /I [0]", "none"},
    {"no selection", "/Rect [0 0 100 60] /FT /Ch /Opt [(a) (b) (c)]", "none"},
    {"the value selects by text",
     "/Rect [0 0 100 30] /FT /Ch /V (Paris) /Opt [(Berlin) (Paris)]", "15..0"},
    {"the value is compared with the display text, not the export value",
     "/Rect [0 0 100 30] /FT /Ch /V (p) /Opt [[(p) (Paris)]]", "none"},
    {"the display text selects",
     "/Rect [0 0 100 30] /FT /Ch /V (Paris) /Opt [[(p) (Paris)]]", "30..15"},
    {"an /I that is no array falls back to the value",
     "/Rect [0 0 100 30] /FT /Ch /I 1 /V (Paris) /Opt [(Berlin) (Paris)]", "15..0"},
    {"a row reaching below the field is cut at its lower edge",
     "/Rect [0 0 100 20] /FT /Ch /DA (/Helv 10 Tf 0 g) /Opt [(a) (b) (c)] /I [1]", "7.5..0"},
    {"a row wholly below the field is skipped",
     "/Rect [0 0 100 20] /FT /Ch /DA (/Helv 10 Tf 0 g) /Opt [(a) (b) (c)] /I [2]", "none"},
    {"a list scrolled by /TI 1: option 2 is shown in the second place, option 0 not at all",
     "/Rect [0 0 100 60] /FT /Ch /DA (/Helv 0 Tf 0 g) /Opt [(a) (b) (c)] /I [0 2] /TI 1", "40..20"},
    {"a /TI that is no number counts as 0",
     "/Rect [0 0 100 60] /FT /Ch /DA (/Helv 0 Tf 0 g) /Opt [(a) (b) (c)] /I [2] /TI /x", "20..0"},
    {"a field placed higher on the page",
     "/Rect [50 40 150 100] /FT /Ch /DA (/Helv 0 Tf 0 g) /Opt [(a) (b) (c)] /I [2]", "60..40"},
};

TEST(ListSelection, WhichRowsAreHighlighted) {
  for (const Case& c : kCases) {
    // All cases fail at the same expectation, so the trace is what tells which one it was.
    SCOPED_TRACE(c.what);
    // A new page for each case keeps ids and warnings of one case out of the next.
    Widget w;
    EXPECT_EQ(rows_text(w.highlight(c.entries)), c.rows);
  }
}

// rows_text() looks only at vertical positions; this test fixes the rest of the object for one
// row: id, box, commands and paint.
TEST(ListSelection, TheHighlightObject) {
  Widget w;
  w.registry.max_unit_id = 2000;  // the appearance run took its ids before
  const auto group = w.highlight("/Rect [0 0 100 60] /FT /Ch /DA (/Helv 0 Tf 0 g) /Opt [(a) (b) (c)] /I [1]");
  ASSERT_TRUE(group);
  const PathObject& p = std::get<PathObject>((*group)[0].variant());
  // The highlight takes the next id after the registry's highest, so it cannot clash with objects
  // made earlier for the same page.
  EXPECT_EQ(p.props.id, 2001u);
  ASSERT_TRUE(p.props.boundary);
  EXPECT_NEAR(p.props.boundary->x, 0, 1e-9);
  // The row spans y 40 to 20 in PDF units, so its upper edge is 100 - 40 = 60 points below the top
  // of the page.
  EXPECT_NEAR(p.props.boundary->y, 60 * kMm, 1e-9);
  EXPECT_NEAR(p.props.boundary->w, 100 * kMm, 1e-9);
  EXPECT_NEAR(p.props.boundary->h, 20 * kMm, 1e-9);
  EXPECT_EQ(p.cmds.size(), 5u);
  EXPECT_TRUE(std::holds_alternative<path_cmd::Close>(p.cmds.back()));
  // 191 of 255 is a gray of about 0.75.
  EXPECT_EQ(p.props.fill_color, ColorFill(ColorValue(color::Gray{191})));
  EXPECT_EQ(p.props.alpha, 1.0);
  EXPECT_EQ(p.fill, true);
  EXPECT_EQ(p.stroke, false);
  // The object is filled only, and the optional fields stay unset rather than being given default
  // values.
  EXPECT_FALSE(p.rule || p.props.stroke_color || p.props.line_width);
  EXPECT_TRUE(w.report.warnings.empty());
}

TEST(ListSelection, FieldEntriesComeFromTheParents) {
  // The widget holds only its rectangle; its parent 2 holds /FT and /I, the
  // grandparent 3 /Opt and /DA, and 4 a combo flag that 2's own /Ff hides;
  // parent 5 also scrolls the list by one row.
  Widget w(
      "2 0 obj << /Parent 3 0 R /FT /Ch /I [0] /Ff 0 >> endobj "
      "3 0 obj << /Parent 4 0 R /Opt [(a) (b) (c)] /DA (/Helv 0 Tf 0 g) >> endobj "
      "4 0 obj << /Ff 131072 >> endobj "
      "5 0 obj << /Parent 3 0 R /FT /Ch /I [2] /Ff 0 /TI 6 0 R >> endobj 6 0 obj 1 endobj");
  // The nearest holder of a key wins: /Ff 0 in object 2 is found before the combo flag in object
  // 4, so this stays a list box and option 0 takes the first row.
  EXPECT_EQ(rows_text(w.highlight("/Rect [0 0 100 60] /Parent 2 0 R")), "60..40");
  // Object 6 is the number 1, so option 2 moves up to the second place, 40 down to 20.
  EXPECT_EQ(rows_text(w.highlight("/Rect [0 0 100 60] /Parent 5 0 R")), "40..20")
      << "the top index inherited, given by reference";
  // Object 3 has no /Ff, so the search goes on to object 4 and finds 131072, the combo bit.
  EXPECT_EQ(rows_text(w.highlight("/Rect [0 0 100 60] /Parent 3 0 R /FT /Ch /I [0]")), "none")
      << "the inherited combo flag";
}

TEST(ListSelection, TheDebugLine) {
  // With OFD_DEBUG_ANNOT present (any value) each call writes one line; the
  // texts from the file are quoted with escapes.
  Widget w;
  ::setenv("OFD_DEBUG_ANNOT", "", 1);
  ::testing::internal::CaptureStderr();
  // Only the line on stderr matters in these three calls, so the results are dropped. None of them
  // has options, yet the line is still written.
  w.highlight("/Rect [0 0 100 60] /FT /Ch");
  w.highlight("/Rect [0 0 100 60] /I [0] /Parent 9 0 R");
  // The quote is part of the key's name and has to come out escaped in the list of keys.
  w.highlight("/Rect [0 0 100 60] /A\"b 1");
  const std::string lines = ::testing::internal::GetCapturedStderr();
  ::unsetenv("OFD_DEBUG_ANNOT");
  // The array is reported by its kind and not its contents, and the key lists leave out /Subtype,
  // /Rect and /Parent.
  EXPECT_EQ(lines,
            "[annot-debug] highlight: ft=Some(\"Ch\") raw_I=None keys=[\"FT\"]\n"
            "[annot-debug] highlight: ft=None raw_I=Some(\"Array\") keys=[\"I\"]\n"
            "[annot-debug] highlight: ft=None raw_I=None keys=[\"A\\\"b\"]\n");
  ::testing::internal::CaptureStderr();
  w.highlight("/Rect [0 0 100 60] /FT /Ch /Opt [(a)] /I [0]");
  // The variable belongs to the whole process, so it is removed before this second capture starts;
  // left set, it would also make later tests print.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "silent without the variable";
}

}  // namespace
}  // namespace list_selection_test
}  // namespace ofd::pdf2ofd
