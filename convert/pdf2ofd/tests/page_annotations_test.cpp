// The annotations of a page: which are skipped, the type table, the
// records, link targets and borders, appearance streams drawn inside the
// rectangle apart from the page, the warnings, and the written package
// read back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "convert/pdf2ofd/document/annotations/link_annotations.h"
#include "convert/pdf2ofd/document/annotations/page_annotations.h"
#include "convert/pdf2ofd/page/interpret/optional_content.h"
#include "convert/pdf2ofd/page/state/page_geometry.h"
#include "convert/pdf2ofd/tests/page_run.h"
#include "convert/pdf2ofd/tests/pdf2ofd_fixtures.h"
#include "core/model/annotation.h"
#include "core/package/part_map.h"
#include "core/xml/xml_reader.h"

namespace ofd::pdf2ofd {
namespace page_annotations_test {

using pdf2ofd_fixtures::Obj;

constexpr double kK = 25.4 / 72.0;  // millimetres per point
constexpr std::uint64_t kPageId = 77;

// A page of 200 x 100 points holding the annotations `annots` (the inside
// of the /Annots array), `more` objects from 5 on, run through the
// interpreter and then through the annotation conversion.
struct Annotated {
  std::unique_ptr<page_run::PageRun> run;
  std::optional<pdf::PageRc> page;

  ResourceRegistry& registry() { return run->registry; }
  std::vector<std::string> warnings() const { return run->warnings(); }
  void convert() { PageAnnotations{}.convert_page_annotations(*run->ctx, *page, kPageId); }
};

Annotated annotated_page(const std::string& annots, const std::vector<Obj>& more = {},
                         const std::string& catalog = "", const std::string& content = "",
                         bool convert = true, const std::string& page_entries = "") {
  std::vector<Obj> objects =
      pdf2ofd_fixtures::one_page(page_entries + " /Annots [" + annots + "]", content, catalog);
  objects.insert(objects.end(), more.begin(), more.end());
  Annotated a;
  a.run = page_run::make_page_run(objects);
  if (!a.run->ctx) return a;
  a.run->ctx->root_ref = pdf::PlainRef{1, 0};
  auto page = pdf::get_page(*a.run->opened, 0);
  EXPECT_TRUE(page.has_value());
  if (!page) return a;
  a.page = *page;
  build_off_groups(*a.run->ctx, a.page->ref);
  if (convert) a.convert();
  return a;
}

// A form drawing a filled square over its box [0 0 10 10], in `fill`.
Obj square_form(std::uint64_t id, const std::string& fill = "0 g") {
  return {id, "/Type /XObject /Subtype /Form /BBox [0 0 10 10]", fill + " 0 0 10 10 re f"};
}

std::string link(const std::string& entries, const std::string& rect = "[10 20 110 70]") {
  return "<< /Type /Annot /Subtype /Link /Rect " + rect + " " + entries + " >>";
}

std::vector<std::uint64_t> record_ids(const ResourceRegistry& r) {
  std::vector<std::uint64_t> ids;
  for (const OfdAnnot& a : r.annotation_pages) ids.push_back(a.id.value_or(0));
  return ids;
}

// The objects of an annotation part, every group in order.
std::vector<std::vector<PageObject>> part_groups(const ResourceRegistry& r, const std::string& path) {
  for (const auto& [name, bytes] : r.annotation_files) {
    if (name != path) continue;
    auto root = parse_xml_dom(*bytes);
    EXPECT_TRUE(root.has_value());
    if (!root) return {};
    auto groups = collect_annot_appearance(*root);
    EXPECT_TRUE(groups.has_value());
    return groups ? *groups : std::vector<std::vector<PageObject>>{};
  }
  ADD_FAILURE() << "no part " << path;
  return {};
}

std::vector<PathObject> paths_of(const std::vector<std::vector<PageObject>>& groups) {
  std::vector<PathObject> out;
  for (const auto& g : groups)
    for (const PageObject& o : g)
      if (const auto* p = std::get_if<PathObject>(&o.variant())) out.push_back(*p);
  return out;
}

// The one path object of a link part, read back; none when the part holds
// anything else.
std::optional<PathObject> link_part_path(const std::vector<std::uint8_t>& part) {
  auto root = parse_xml_dom(part);
  if (!root) return std::nullopt;
  auto groups = collect_annot_appearance(*root);
  if (!groups || groups->size() != 1 || (*groups)[0].size() != 1) return std::nullopt;
  const auto* path = std::get_if<PathObject>(&(*groups)[0][0].variant());
  if (path == nullptr) return std::nullopt;
  return *path;
}

bool has_warning(const std::vector<std::string>& warnings, const std::string& text) {
  return std::ranges::find(warnings, text) != warnings.end();
}

void expect_box_pt(const StBox& got, double x1, double y1, double x2, double y2,
                   const std::string& what) {
  // (x1, y1)-(x2, y2) in PDF points on the 100-point-high page.
  EXPECT_NEAR(got.x, x1 * kK, 1e-6) << what;
  EXPECT_NEAR(got.y, (100 - y2) * kK, 1e-6) << what;
  EXPECT_NEAR(got.w, (x2 - x1) * kK, 1e-6) << what;
  EXPECT_NEAR(got.h, (y2 - y1) * kK, 1e-6) << what;
}

TEST(PageAnnotations, HiddenNoViewInvisibleAndRectlessAnnotationsLeaveNoTrace) {
  // Each case: the entries of a link with a URI; whether it is converted.
  struct Case {
    const char* entries;
    bool converted;
  } const cases[] = {
      {"/F 4", true},
      {"/F 2", false},
      {"/F 32", false},
      {"/F 34", false},
      {"/OC 9 0 R", false},  // switched off by the default configuration
      {"/OC 10 0 R", true},  // on
      {"/OC << /Type /OCMD /OCGs [9 0 R] /P /AllOff >>", true},
  };
  const std::vector<Obj> groups = {{9, "<< /Type /OCG /Name (off) >>"}, {10, "<< /Type /OCG /Name (on) >>"}};
  const std::string catalog = "/OCProperties << /OCGs [9 0 R 10 0 R] /D << /OFF [9 0 R] >> >>";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entries);
    Annotated a = annotated_page(link(std::string(c.entries) + " /A << /S /URI /URI (http://a.example/) >>"),
                                 groups, catalog);
    EXPECT_EQ(a.registry().annotation_pages.size(), c.converted ? 1u : 0u);
    EXPECT_EQ(a.registry().max_unit_id, c.converted ? 1001u : 1000u);
    EXPECT_TRUE(a.warnings().empty());
  }
  // Without /Rect, or with a coordinate that is no finite number, no id
  // is spent: the next annotation gets the first one.
  const std::string huge(400, '9');
  Annotated a = annotated_page(
      "<< /Type /Annot /Subtype /Link /A << /S /URI /URI (x:) >> >> " +
      link("/A << /S /URI /URI (x:) >>", "[0 0 " + huge + " 10]") + " " +
      link("/A << /S /URI /URI (y:) >>"));
  EXPECT_EQ(record_ids(a.registry()), std::vector<std::uint64_t>{1001});
  ASSERT_EQ(a.registry().link_annotations.size(), 1u);
  EXPECT_EQ(std::get<LinkTarget::Uri>(a.registry().link_annotations[0].target->value).uri, "y:");
}

TEST(PageAnnotations, SubtypesMapByteForByteAndOthersAreDroppedWithAnIdSpent) {
  struct Case {
    const char* subtype;
    std::optional<AnnotType> type;
  } const cases[] = {
      {"Link", AnnotType::Link},         {"Stamp", AnnotType::Stamp},
      {"Watermark", AnnotType::Watermark}, {"Highlight", AnnotType::Highlight},
      {"Underline", AnnotType::Highlight}, {"StrikeOut", AnnotType::Highlight},
      {"Squiggly", AnnotType::Highlight}, {"Text", AnnotType::Other},
      {"FreeText", AnnotType::Other},     {"Ink", AnnotType::Path},
      {"Line", AnnotType::Path},          {"Caret", AnnotType::Path},
      {"Square", AnnotType::Path},        {"Circle", AnnotType::Path},
      {"Widget", AnnotType::Path},        {"Polygon", AnnotType::Path},
      {"PolyLine", AnnotType::Path},      {"FreeHand", AnnotType::Path},
      {"FileAttachment", AnnotType::Path}, {"Popup", std::nullopt},
      {"link", std::nullopt},             {"Sound", std::nullopt},
      {"Screen", std::nullopt},           {"3D", std::nullopt},
      {"Redact", std::nullopt},
  };
  std::string annots;
  for (const Case& c : cases) {
    EXPECT_EQ(annotation_type_for_subtype(c.subtype), c.type) << c.subtype;
    annots += fmt::format("<< /Subtype /{} /Rect [0 0 10 10] /AP << /N 5 0 R >> >> ", c.subtype);
  }
  Annotated a = annotated_page(annots, {square_form(5)});
  std::vector<AnnotType> kinds;
  for (const OfdAnnot& r : a.registry().annotation_pages) {
    kinds.push_back(r.kind);
    EXPECT_EQ(r.page_ref, kPageId);
    EXPECT_FALSE(r.type_text.has_value());
  }
  std::vector<AnnotType> expected;
  std::vector<std::string> dropped;
  for (const Case& c : cases) {
    if (c.type) expected.push_back(*c.type);
    else dropped.push_back(fmt::format("注释类型 {} 无法映射，已忽略", c.subtype));
  }
  EXPECT_EQ(kinds, expected);
  // Every annotation took an id, the dropped ones too; the links' parts
  // are the driver's (and a link without a target warns).
  const std::vector<std::string> w = a.warnings();
  for (const std::string& d : dropped) EXPECT_TRUE(has_warning(w, d)) << d;
  for (const auto& warning : a.run->report.warnings) EXPECT_EQ(warning.kind, WarningKind::AnnotDropped);
  const std::vector<std::uint64_t> ids = record_ids(a.registry());
  ASSERT_FALSE(ids.empty());
  EXPECT_EQ(ids.front(), 1001u);
  EXPECT_EQ(ids[1], 1002u) << "the Link's part takes its object's id later, in the driver";
  EXPECT_EQ(ids[2], 1004u) << "after the Stamp's id and its square's";

  // A name holds any bytes; the warning's text stays UTF-8.
  Annotated odd = annotated_page("<< /Subtype /Bad#FFName /Rect [0 0 10 10] >>");
  EXPECT_EQ(odd.warnings(), std::vector<std::string>{"注释类型 Bad\uFFFDName 无法映射，已忽略"});
}

TEST(PageAnnotations, RecordCarriesRemarkAuthorDateAndItsPart) {
  Annotated a = annotated_page(
      "<< /Subtype /Stamp /Rect [0 0 10 10] /Contents (Approved) /T (Ann) /M (D:20210307090500+08'00') "
      "/AP << /N 5 0 R >> >> "
      "<< /Subtype /Stamp /Rect [0 0 10 10] /T /NotAString /AP << /N 5 0 R >> >>",
      {square_form(5)});
  ASSERT_EQ(a.registry().annotation_pages.size(), 2u);
  const OfdAnnot& first = a.registry().annotation_pages[0];
  EXPECT_EQ(first.id, 1001u);
  EXPECT_EQ(first.kind, AnnotType::Stamp);
  EXPECT_EQ(first.page_ref, kPageId);
  EXPECT_EQ(first.remark, "Approved");
  EXPECT_EQ(first.author, "Ann");
  EXPECT_EQ(first.creat_time, "2021-03-07T09:05:00");
  EXPECT_EQ(first.file, "Annot_1001/Annot.xml");
  const OfdAnnot& second = a.registry().annotation_pages[1];
  EXPECT_FALSE(second.author.has_value());
  EXPECT_FALSE(second.remark.has_value());
  EXPECT_FALSE(second.creat_time.has_value());
  ASSERT_EQ(a.registry().annotation_files.size(), 2u);
  EXPECT_EQ(a.registry().annotation_files[0].first, "Doc_0/Annots/Annot_1001/Annot.xml");
  EXPECT_EQ(a.registry().annotation_files[1].first, "Doc_0/Annots/" + *second.file);
}

TEST(PageAnnotations, LinkTargetsFromActionsAndDestinations) {
  // Page 3 is the page; 12 and 13 are pages of no tree, which only the
  // references name.
  struct Case {
    const char* name;
    std::string entries;
    std::optional<pdf::PlainRef> page;
    std::optional<std::string> uri;
  } const cases[] = {
      {"GoTo by name", "/A << /S /GoTo /D (Chapter) >>", pdf::PlainRef{12, 0}, {}},
      {"GoTo by name object", "/A << /S /GoTo /D /Chapter >>", pdf::PlainRef{12, 0}, {}},
      {"GoTo explicit", "/A << /S /GoTo /D [13 0 R /Fit] >>", pdf::PlainRef{13, 0}, {}},
      {"GoTo to a missing name, then /Dest", "/A << /S /GoTo /D (Nowhere) >> /Dest [3 0 R /XYZ 0 0 0]",
       pdf::PlainRef{3, 0}, {}},
      {"URI", "/A << /S /URI /URI (https://example.com/a?b=1&c=<2>) >>", {},
       "https://example.com/a?b=1&c=<2>"},
      {"URI first, /Dest unused", "/A << /S /URI /URI (mailto:x@y) >> /Dest [3 0 R /Fit]", {}, "mailto:x@y"},
      {"empty URI falls to /Dest", "/A << /S /URI /URI () >> /Dest [3 0 R /Fit]", pdf::PlainRef{3, 0}, {}},
      {"other action type falls to /Dest", "/A << /S /Named /N /NextPage >> /Dest [13 0 R /Fit]",
       pdf::PlainRef{13, 0}, {}},
      {"/Dest by name", "/Dest /Chapter", pdf::PlainRef{12, 0}, {}},
      {"/Dest by string, the later of two leaves", "/Dest (Twice)", pdf::PlainRef{13, 0}, {}},
      {"/Dest by reference to an array", "/Dest 14 0 R", pdf::PlainRef{3, 0}, {}},
      {"/Dest only in the old dictionary", "/Dest /Old", pdf::PlainRef{13, 0}, {}},
      {"/Dest array beginning with a number", "/Dest [0 /Fit]", {}, {}},
      {"/Dest empty array", "/Dest []", {}, {}},
      {"empty URI and no /Dest", "/A << /S /URI /URI () >>", {}, {}},
      {"no action, no /Dest", "", {}, {}},
  };
  const std::vector<Obj> more = {
      {12, "<< /Type /Page /Parent 2 0 R >>"},
      {13, "<< /Type /Page /Parent 2 0 R >>"},
      {14, "[3 0 R /Fit]"},
      {15, "<< /Names [(Chapter) [12 0 R /Fit] (Twice) [3 0 R /Fit] (Twice) [13 0 R /Fit]] >>"},
  };
  const std::string catalog = "/Names << /Dests 15 0 R >> /Dests << /Old [13 0 R /Fit] /Chapter [3 0 R /Fit] >>";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Annotated a = annotated_page(link(c.entries), more, catalog);
    ASSERT_EQ(a.registry().annotation_pages.size(), 1u);
    const OfdAnnot& record = a.registry().annotation_pages[0];
    EXPECT_EQ(record.kind, AnnotType::Link);
    const auto& links = a.registry().link_annotations;
    if (!c.page && !c.uri) {
      // Without a target the link's (default) border is all it shows.
      ASSERT_EQ(links.size(), 1u);
      EXPECT_FALSE(links[0].target.has_value());
      EXPECT_TRUE(links[0].border.has_value());
      EXPECT_EQ(record.file, "Annot_1001/Annot.xml");
      EXPECT_EQ(a.warnings(), std::vector<std::string>{
                                  "链接注释目标无法解析（无 /A 动作或 /Dest 目标），仅保留注释记录"});
      continue;
    }
    EXPECT_TRUE(a.warnings().empty());
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(record.file, "Annot_1001/Annot.xml");
    EXPECT_EQ(links[0].part_name, "Annot_1001/Annot.xml");
    if (c.page) {
      const auto* page = std::get_if<LinkTarget::Page>(&links[0].target->value);
      ASSERT_NE(page, nullptr);
      EXPECT_EQ(page->page, *c.page);
    } else {
      const auto* uri = std::get_if<LinkTarget::Uri>(&links[0].target->value);
      ASSERT_NE(uri, nullptr);
      EXPECT_EQ(uri->uri, *c.uri);
    }
    // A link's own appearance is never drawn here.
    EXPECT_TRUE(a.registry().annotation_files.empty());
  }
}

TEST(PageAnnotations, LinksWithoutTargetShowTheirBorderAlone) {
  // A launch action is no target: the border is drawn without an action;
  // without a border the record is all that stays.
  struct Case {
    const char* entries;
    bool drawn;
  } const cases[] = {
      {"/A << /S /Launch /F (x.pdf) >> /Border [0 0 2] /C [1 1 0]", true},
      {"/A << /S /Launch /F (x.pdf) >> /Border [0 0 0]", false},
      {"/A << /S /Launch /F (x.pdf) >> /C []", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entries);
    Annotated a = annotated_page(link(c.entries));
    ASSERT_EQ(a.registry().annotation_pages.size(), 1u);
    EXPECT_EQ(a.registry().annotation_pages[0].file.has_value(), c.drawn);
    ASSERT_EQ(a.registry().link_annotations.size(), c.drawn ? 1u : 0u);
    EXPECT_EQ(a.warnings().size(), 1u);
    if (!c.drawn) continue;
    const LinkAnnotation& l = a.registry().link_annotations[0];
    const std::optional<PathObject> drawn =
        link_part_path(link_annotation_part(9, l.rect, std::nullopt, l.border));
    ASSERT_TRUE(drawn.has_value());
    const PathObject& path = *drawn;
    EXPECT_TRUE(path.stroke.value_or(false));
    EXPECT_EQ(path.props.stroke_color, ColorFill(ColorValue(color::Rgb{255, 255, 0})));
    EXPECT_TRUE(path.props.actions.empty());
  }
}

TEST(PageAnnotations, NamedDestinationsAreCollectedOnceAndLoopingTreesEnd) {
  // The tree's second kid is the tree itself: the walk stops there and
  // keeps what it found before.
  const std::vector<Obj> more = {
      {12, "<< /Kids [13 0 R 12 0 R] >>"},
      {13, "<< /Names [(A) [3 0 R /Fit]] >>"},
  };
  // (Borderless, so that the link without a target queues nothing.)
  Annotated a =
      annotated_page(link("/Dest (A) /Border [0 0 0]") + link("/Dest (B) /Border [0 0 0]"), more,
                     "/Names << /Dests 12 0 R >>");
  ASSERT_TRUE(a.registry().named_dests.has_value());
  EXPECT_EQ(a.registry().named_dests->size(), 1u);
  ASSERT_EQ(a.registry().link_annotations.size(), 1u);
  EXPECT_EQ(std::get<LinkTarget::Page>(a.registry().link_annotations[0].target->value).page,
            (pdf::PlainRef{3, 0}));
  // Kept for the conversion: a name added to the map later is found
  // without another walk.
  a.registry().named_dests->emplace("Late", pdf::PlainRef{40, 0});
  EXPECT_EQ(lookup_named_destination(*a.run->ctx, "Late"), (pdf::PlainRef{40, 0}));
  EXPECT_EQ(lookup_named_destination(*a.run->ctx, "a"), std::nullopt) << "names match exactly";
  // No catalog reference: an empty map, stored.
  page_run::Bare bare;
  EXPECT_EQ(lookup_named_destination(bare.ctx, "A"), std::nullopt);
  EXPECT_TRUE(bare.registry.named_dests.has_value());
}

TEST(PageAnnotations, LinkBordersAndBoundary) {
  struct Case {
    const char* entries;
    std::optional<ColorValue> color;
    double width = 0;
    std::vector<double> dash = {};  // points
    bool underline = false;
  } const cases[] = {
      {"/Border [0 0 1] /C [1 0 0]", ColorValue(color::Rgb{255, 0, 0}), 1},
      {"/Border [0 0 1] /C [0.5]", ColorValue(color::Gray{127}), 1},
      {"/Border [0 0 2.5] /C [0 0 0 1]", ColorValue(color::Cmyk{0, 0, 0, 255}), 2.5},
      {"/Border [0 0 1] /C [2 -1 (x) 0.5]", ColorValue(color::Rgb{255, 0, 127}), 1},
      {"/Border [0 0 1] /C []", std::nullopt},
      {"/Border [0 0 1] /C [1 0]", std::nullopt},
      // Without /C viewers draw the border black; without /Border it is
      // [0 0 1].
      {"/Border [0 0 1]", ColorValue(color::Gray{0}), 1},
      {"/C 7", ColorValue(color::Gray{0}), 1},
      {"/C [0 0 1]", ColorValue(color::Rgb{0, 0, 255}), 1},
      {"/BS << /S /S >>", ColorValue(color::Gray{0}), 1},
      {"/C []", std::nullopt},
      {"/Border 5 /C [1 0 0]", std::nullopt},
      {"/Border [0 0 0] /C [1 0 0]", std::nullopt},
      {"/Border [0 0 /W] /C [1 0 0]", std::nullopt},
      {"/Border [0 0] /C [1 0 0]", std::nullopt},
      {"/BS << /W 0 >> /Border [0 0 2] /C [1 0 0]", std::nullopt},
      {"/BS << /W 3 >> /Border [0 0 2] /C [1 0 0]", ColorValue(color::Rgb{255, 0, 0}), 3},
      {"/BS << /S /D >> /Border [0 0 2] /C [1 0 0]", ColorValue(color::Rgb{255, 0, 0}), 2, {3, 3}},
      {"/BS 9 0 R /C [0 1 0]", ColorValue(color::Rgb{0, 255, 0}), 4},
      {"/BS /Thick /Border [0 0 2] /C [1 0 0]", ColorValue(color::Rgb{255, 0, 0}), 2},
      // The style: dashed by /BS /D (3 on, 3 off without one that draws),
      // an odd dash repeated; underlined; or dashed by a fourth /Border
      // entry when there is no /BS.
      {"/BS << /S /D /D [2 1] >>", ColorValue(color::Gray{0}), 1, {2, 1}},
      {"/BS << /S /D /D [2] >>", ColorValue(color::Gray{0}), 1, {2, 2}},
      {"/BS << /S /D >>", ColorValue(color::Gray{0}), 1, {3, 3}},
      {"/BS << /S /D /D [0] >>", ColorValue(color::Gray{0}), 1, {3, 3}},
      {"/BS << /D [2 1] >>", ColorValue(color::Gray{0}), 1},
      {"/BS << /S /U /W 2 >>", ColorValue(color::Gray{0}), 2, {}, true},
      {"/Border [0 0 1 [2 1]] /C [1 0 0]", ColorValue(color::Rgb{255, 0, 0}), 1, {2, 1}},
      {"/Border [0 0 1 [-2 1]]", ColorValue(color::Gray{0}), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entries);
    Annotated a = annotated_page(link(std::string(c.entries) + " /A << /S /URI /URI (u:) >>"),
                                 {{9, "<< /W 4 >>"}});
    ASSERT_EQ(a.registry().link_annotations.size(), 1u);
    const LinkAnnotation& l = a.registry().link_annotations[0];
    EXPECT_EQ(l.border.has_value(), c.color.has_value());
    if (l.border && c.color) {
      EXPECT_EQ(l.border->color, *c.color);
      EXPECT_DOUBLE_EQ(l.border->width_pt, c.width);
      EXPECT_EQ(l.border->dash_pt, c.dash);
      EXPECT_EQ(l.border->underline, c.underline);
    }
    expect_box_pt(l.rect, 10, 20, 110, 70, "boundary");
  }
  // The corners as stored, either way round, give the same boundary.
  Annotated reversed = annotated_page(link("/A << /S /URI /URI (u:) >>", "[110 70 10 20]"));
  ASSERT_EQ(reversed.registry().link_annotations.size(), 1u);
  expect_box_pt(reversed.registry().link_annotations[0].rect, 10, 20, 110, 70, "reversed");
}

TEST(PageAnnotations, LinkPartsDrawTheirBorderStyle) {
  // A link 20 x 10 mm: a plain border goes round it, an underline is its
  // bottom edge alone; a dash is written in millimetres.
  const StBox rect{5, 5, 20, 10};
  const ActionKind target = action::Uri{"u:"};
  struct Case {
    const char* what;
    std::optional<LinkAnnotation::Border> border;
    std::size_t commands;
    std::optional<std::vector<double>> dash;
  } const cases[] = {
      {"no border", std::nullopt, 5, std::nullopt},
      {"solid", LinkAnnotation::Border{ColorValue(color::Gray{0}), 1, {}, false}, 5, std::nullopt},
      {"dashed", LinkAnnotation::Border{ColorValue(color::Gray{0}), 1, {3, 3}, false}, 5,
       std::vector<double>{3 * kK, 3 * kK}},
      {"underline", LinkAnnotation::Border{ColorValue(color::Gray{0}), 1, {}, true}, 2,
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<PathObject> drawn =
        link_part_path(link_annotation_part(9, rect, target, c.border));
    ASSERT_TRUE(drawn.has_value());
    const PathObject& path = *drawn;
    EXPECT_EQ(path.stroke, c.border.has_value());
    ASSERT_EQ(path.cmds.size(), c.commands);
    // A border's Boundary holds its stroke: half the width (1 point, in
    // whole micrometres up) past the edges it runs on, the commands moved
    // with the origin.
    const double h = c.border ? std::ceil(kK / 2 * 1000) / 1000 : 0;
    ASSERT_TRUE(path.props.boundary);
    EXPECT_NEAR(path.props.boundary->x, rect.x - h, 1e-9);
    EXPECT_NEAR(path.props.boundary->w, rect.w + 2 * h, 1e-9);
    if (c.commands == 2) {
      EXPECT_NEAR(path.props.boundary->y, rect.y, 1e-9);
      EXPECT_NEAR(path.props.boundary->h, rect.h + h, 1e-9);
      EXPECT_EQ(path.cmds[0], PathCmd(path_cmd::MoveTo{h, 10}));
      EXPECT_EQ(path.cmds[1], PathCmd(path_cmd::LineTo{20 + h, 10}));
    } else {
      EXPECT_NEAR(path.props.boundary->y, rect.y - h, 1e-9);
      EXPECT_EQ(path.cmds[0], PathCmd(path_cmd::MoveTo{h, h}));
    }
    ASSERT_EQ(path.props.dash_pattern.has_value(), c.dash.has_value());
    if (c.dash) {
      ASSERT_EQ(path.props.dash_pattern->size(), c.dash->size());
      for (std::size_t i = 0; i < c.dash->size(); ++i)
        EXPECT_NEAR((*path.props.dash_pattern)[i], (*c.dash)[i], 1e-9);
    }
  }
}

TEST(PageAnnotations, AppearanceStatesChooseTheStreamAndOffIsTheDefault) {
  struct Case {
    const char* as;
    std::optional<ColorValue> fill;  // none: nothing drawn
  } const cases[] = {
      {"", ColorValue(color::Rgb{255, 0, 0})},
      {"/AS /Off", ColorValue(color::Rgb{255, 0, 0})},
      {"/AS /Yes", ColorValue(color::Rgb{0, 255, 0})},
      {"/AS /Maybe", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.as);
    Annotated a = annotated_page(
        fmt::format("<< /Subtype /Square /Rect [0 0 10 10] {} /AP << /N << /Yes 5 0 R /Off 6 0 R >> >> >>",
                    c.as),
        {square_form(5, "0 1 0 rg"), square_form(6, "1 0 0 rg")});
    ASSERT_EQ(a.registry().annotation_pages.size(), 1u);
    if (!c.fill) {
      EXPECT_TRUE(a.registry().annotation_files.empty() ||
                  a.registry().annotation_pages[0].file.has_value())
          << "only a substitute appearance may give a part";
      continue;
    }
    const auto paths = paths_of(part_groups(a.registry(), "Doc_0/Annots/Annot_1001/Annot.xml"));
    ASSERT_EQ(paths.size(), 1u);
    ASSERT_TRUE(paths[0].props.fill_color.has_value());
    EXPECT_EQ(*paths[0].props.fill_color, ColorFill(*c.fill));
  }
}

TEST(PageAnnotations, ButtonsWhoseStateHasNoStreamShowNothing) {
  // An unchecked box (or radio button) whose writer gave only the "on"
  // look shows nothing in a viewer; without any appearance dictionary the
  // substitute box is drawn.
  struct Case {
    const char* what;
    std::string entries;
    bool drawn;
  } const cases[] = {
      {"check box, Off without stream", "/AS /Off /AP << /N << /Yes 5 0 R >> >>", false},
      {"check box, no AS, no Off stream", "/AP << /N << /Yes 5 0 R >> >>", false},
      {"radio button, Off without stream", "/Ff 32768 /AS /Off /AP << /N << /1 5 0 R >> >>", false},
      {"check box, Yes with its stream", "/AS /Yes /AP << /N << /Yes 5 0 R >> >>", true},
      {"check box without appearances", "/AS /Off", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Annotated a = annotated_page(
        fmt::format("<< /Subtype /Widget /FT /Btn /Rect [0 0 10 10] {} >>", c.entries), {square_form(5)});
    ASSERT_EQ(a.registry().annotation_pages.size(), 1u) << "the record stays";
    EXPECT_EQ(a.registry().annotation_pages[0].file.has_value(), c.drawn);
    EXPECT_EQ(a.registry().annotation_files.size(), c.drawn ? 1u : 0u);
  }
}

TEST(PageAnnotations, FormsAskingForNewAppearancesGetThemRebuilt) {
  // With /NeedAppearances true a viewer builds the look of a text or
  // choice field anew from its value (its stream may show an older one),
  // and a button whose state has no look gets its box; a button with the
  // look of its state keeps it. The stream paints a red square, the
  // substitute a black border.
  struct Case {
    const char* form;    // the catalog's /AcroForm
    const char* widget;  // entries of the widget
    const char* drawn;   // "stream", "substitute" or "nothing"
  } const cases[] = {
      {"<< /NeedAppearances true >>", "/FT /Tx /V (x) /AP << /N 5 0 R >>", "substitute"},
      {"9 0 R", "/FT /Tx /V (x) /AP << /N 5 0 R >>", "substitute"},
      {"<< /NeedAppearances true >>", "/Parent 8 0 R /AP << /N 5 0 R >>",
       "substitute"},  // /FT /Ch inherited
      {"<< /NeedAppearances true >>", "/FT /Btn /AS /Off /AP << /N << /Yes 5 0 R >> >>",
       "substitute"},
      {"<< /NeedAppearances true >>", "/FT /Btn /AS /Yes /AP << /N << /Yes 5 0 R >> >>", "stream"},
      {"<< /NeedAppearances true >>", "/FT /Sig /AP << /N 5 0 R >>", "stream"},
      {"<< /NeedAppearances false >>", "/FT /Tx /V (x) /AP << /N 5 0 R >>", "stream"},
      {"<< /NeedAppearances 10 0 R >>", "/FT /Tx /V (x) /AP << /N 5 0 R >>", "substitute"},
      {"<< >>", "/FT /Btn /AS /Off /AP << /N << /Yes 5 0 R >> >>", "nothing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("{} {}", c.form, c.widget));
    Annotated a = annotated_page(
        fmt::format("<< /Subtype /Widget /Rect [0 0 10 10] /MK << /BC [0] >> {} >>", c.widget),
        {square_form(5, "1 0 0 rg"),
         {8, "<< /FT /Ch /Opt [(a)] >>"},
         {9, "<< /NeedAppearances true >>"},
         {10, "true"}},
        fmt::format("/AcroForm {}", c.form));
    ASSERT_EQ(a.registry().annotation_pages.size(), 1u);
    const std::string drawn = c.drawn;
    ASSERT_EQ(a.registry().annotation_pages[0].file.has_value(), drawn != "nothing");
    if (drawn == "nothing") continue;
    const auto paths = paths_of(
        part_groups(a.registry(), "Doc_0/Annots/" + *a.registry().annotation_pages[0].file));
    // The border first; a value drawn in outlines (where a face for the
    // default font is installed) may follow it.
    ASSERT_FALSE(paths.empty());
    if (drawn == "stream") {
      ASSERT_EQ(paths.size(), 1u);
      EXPECT_EQ(paths[0].props.fill_color, ColorFill(ColorValue(color::Rgb{255, 0, 0})));
    } else {
      EXPECT_TRUE(paths[0].stroke.value_or(false));
      EXPECT_FALSE(paths[0].fill.value_or(false));
    }
  }
}

TEST(PageAnnotations, TheBoundingBoxIsScaledOntoTheRectangle) {
  // The rectangle [20 20 120 70]; the drawn square in points. The case's
  // text is the /BBox and what follows it in the stream's dictionary.
  struct Case {
    const char* bbox;
    const char* content;
    double x1, y1, x2, y2;
  } const cases[] = {
      {"[0 0 10 10]", "0 0 10 10 re f", 20, 20, 120, 70},
      {"[5 5 15 15]", "5 5 10 10 re f", 20, 20, 120, 70},
      {"[0 0 20 5]", "0 0 10 5 re f", 20, 20, 70, 70},
      // Sides of 1 or less count as 1: the stream is scaled by the
      // rectangle's own size.
      {"[0 0 0.5 0.5]", "0 0 0.5 0.5 re f", 20, 20, 70, 45},
      {"[0 0 0 0]", "0 0 0.5 0.5 re f", 20, 20, 70, 45},
      // An inverted box counts as 1 on both sides, shifted by its origin.
      {"[1 1 0 0]", "1 1 0.5 0.5 re f", 20, 20, 70, 45},
      // A /Matrix that moves or scales places the stream as none does.
      {"[5 5 15 15] /Matrix [1 0 0 1 -5 -5]", "5 5 10 10 re f", 20, 20, 120, 70},
      {"[0 0 20 5] /Matrix [2 0 0 2 0 0]", "0 0 10 5 re f", 20, 20, 70, 70},
      // One that turns it: the turned box [-10 0 0 20] goes onto the
      // rectangle, so the square 10 wide, 10 high becomes 100 wide, 25 high.
      {"[0 0 20 10] /Matrix [0 1 -1 0 0 0]", "0 0 10 10 re f", 20, 20, 120, 45},
      // What lies wholly outside the box is not drawn (a viewer clips to
      // it); what reaches into it stays whole.
      {"[0 0 10 10]", "400 500 10 10 re f 5 5 10 10 re f", 70, 45, 170, 95},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bbox);
    Annotated a = annotated_page("<< /Subtype /Square /Rect [20 20 120 70] /AP << /N 5 0 R >> >>",
                                 {{5, std::string("/Type /XObject /Subtype /Form /BBox ") + c.bbox, c.content}});
    const auto paths = paths_of(part_groups(a.registry(), "Doc_0/Annots/Annot_1001/Annot.xml"));
    ASSERT_EQ(paths.size(), 1u);
    expect_box_pt(paths[0].props.boundary.value_or(StBox{}), c.x1, c.y1, c.x2, c.y2, c.bbox);
  }
}

TEST(PageAnnotations, AnnotationsThatDoNotTurnWithThePageStandUpright) {
  // A 30 x 20 point rectangle whose upper-left corner is (20, 60), on the
  // 200 x 100 page turned by /Rotate; NoRotate (F 16) keeps the appearance
  // upright with that corner where the turned page puts it. Drawn from an
  // appearance stream and by the substitute alike.
  struct Case {
    int rotate;
    int flags;
    // The appearance's box on the OFD page, in points from its top-left
    // corner: x, y, width, height.
    double x, y, w, h;
  } const cases[] = {
      {0, 16, 20, 40, 30, 20},   // an unturned page: as without the flag
      {90, 0, 40, 20, 20, 30},   // turned with the page
      {90, 16, 60, 20, 30, 20},  // the corner (20, 60) lies at (60, 20)
      {180, 16, 180, 60, 30, 20},
      {270, 16, 40, 180, 30, 20},
      {270, 8 | 16, 40, 180, 30, 20},  // NoZoom changes nothing on a page drawn once
  };
  for (const Case& c : cases) {
    for (const bool stream : {true, false}) {
      SCOPED_TRACE(fmt::format("/Rotate {} /F {} {}", c.rotate, c.flags, stream ? "stream" : "substitute"));
      Annotated a = annotated_page(
          fmt::format("<< /Subtype /{} /F {} /Rect [20 40 50 60] {} >>", stream ? "Text" : "Square", c.flags,
                      stream ? "/AP << /N 5 0 R >>" : "/IC [0] /Border [0 0 0]"),
          {square_form(5)}, "", "", true, fmt::format("/Rotate {}", c.rotate));
      ASSERT_EQ(a.registry().annotation_pages.size(), 1u);
      ASSERT_TRUE(a.registry().annotation_pages[0].file.has_value());
      const auto paths = paths_of(part_groups(a.registry(), "Doc_0/Annots/" + *a.registry().annotation_pages[0].file));
      ASSERT_EQ(paths.size(), 1u);
      const StBox& box = *paths[0].props.boundary;
      EXPECT_NEAR(box.x, c.x * kK, 1e-6);
      EXPECT_NEAR(box.y, c.y * kK, 1e-6);
      EXPECT_NEAR(box.w, c.w * kK, 1e-6);
      EXPECT_NEAR(box.h, c.h * kK, 1e-6);
    }
  }
}

TEST(PageAnnotations, FillsMultipliedOntoThePageBecomeTranslucent) {
  // OFD has no blend modes: a fill the appearance multiplies (or darkens)
  // onto the page would hide the words beneath it; it is drawn half
  // transparent instead (times its own opacity). Other blend modes, strokes
  // and fills that also stroke keep their opacity.
  struct Case {
    const char* blend;
    const char* paint;
    std::optional<double> alpha;
  } const cases[] = {
      {"/Multiply", "0 0 10 10 re f", 0.5},
      {"[/Darken]", "0 0 10 10 re f", 0.5},
      {"/Multiply", "/R1 gs 0 0 10 10 re f", 0.25},  // R1 sets ca 0.5
      {"/Normal", "0 0 10 10 re f", std::nullopt},
      {"/Screen", "0 0 10 10 re f", std::nullopt},
      {"/Multiply", "0 0 10 10 re S", std::nullopt},
      {"/Multiply", "0 0 10 10 re B", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("{} {}", c.blend, c.paint));
    Annotated a = annotated_page(
        "<< /Subtype /Highlight /Rect [0 0 10 10] /AP << /N 5 0 R >> >>",
        {{5,
          fmt::format("/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources << /ExtGState << "
                      "/R0 << /BM {} >> /R1 << /ca 0.5 >> >> >>",
                      c.blend),
          fmt::format("1 1 0 rg /R0 gs {}", c.paint)}});
    ASSERT_EQ(a.registry().annotation_pages.size(), 1u);
    ASSERT_TRUE(a.registry().annotation_pages[0].file.has_value());
    const auto paths = paths_of(part_groups(a.registry(), "Doc_0/Annots/" + *a.registry().annotation_pages[0].file));
    ASSERT_EQ(paths.size(), 1u);
    if (c.alpha) {
      ASSERT_TRUE(paths[0].props.alpha.has_value());
      // Written as a level of 255.
      EXPECT_NEAR(*paths[0].props.alpha / 255, *c.alpha, 0.5 / 255);
    } else {
      EXPECT_FALSE(paths[0].props.alpha.has_value());
    }
  }
}

TEST(PageAnnotations, MarkupOpacityIsTheSubstitutesAlone) {
  // An appearance stream carries its own opacity: /CA is not painted over
  // it a second time. A substitute carries it; one whose /CA is 0 draws
  // nothing by intent, so the record stays without part or warning.
  struct Case {
    const char* entries;
    bool drawn;
    std::optional<double> alpha;
  } const cases[] = {
      {"/CA 0.5 /AP << /N 5 0 R >>", true, std::nullopt},
      {"/CA 0.5 /IC [1 0 0]", true, 0.5},
      {"/CA 0 /IC [1 0 0]", false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entries);
    Annotated a = annotated_page(
        fmt::format("<< /Subtype /Square /Rect [0 0 10 10] {} >>", c.entries), {square_form(5)});
    ASSERT_EQ(a.registry().annotation_pages.size(), 1u);
    EXPECT_TRUE(a.warnings().empty());
    ASSERT_EQ(a.registry().annotation_pages[0].file.has_value(), c.drawn);
    if (!c.drawn) continue;
    const auto paths = paths_of(
        part_groups(a.registry(), "Doc_0/Annots/" + *a.registry().annotation_pages[0].file));
    ASSERT_EQ(paths.size(), 1u);
    ASSERT_EQ(paths[0].props.alpha.has_value(), c.alpha.has_value());
    if (c.alpha) {
      EXPECT_NEAR(*paths[0].props.alpha / 255, *c.alpha, 0.5 / 255);  // written as a level
    }
  }
}

TEST(PageAnnotations, AppearancesRunApartFromThePageAndLeaveItAsItWas) {
  // The page leaves a clip, a scaling, a colour and a hidden marked-content
  // sequence open; the appearance sees none of them. The first appearance
  // opens a hidden sequence of its own and leaves it open: the second is
  // still drawn.
  const std::string page_content = "0 0 5 5 re W n 2 0 0 2 0 0 cm 1 0 0 rg /OC /Off BDC 0 0 50 50 re f";
  Annotated a = annotated_page(
      "<< /Subtype /Square /Rect [0 0 10 10] /AP << /N 5 0 R >> >> "
      "<< /Subtype /Square /Rect [20 20 120 70] /AP << /N 6 0 R >> >>",
      {{5, "/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources << /Properties << /Off 9 0 R >> >>",
        "/OC /Off BDC 1 0 0 rg 0 0 10 10 re f"},
       square_form(6),
       {9, "<< /Type /OCG /Name (hidden) >>"}},
      "/OCProperties << /OCGs [9 0 R] /D << /OFF [9 0 R] >> >>", page_content, false);
  a.run->ctx->hidden_stack = {true};  // as if the page's own BDC were hidden
  const std::size_t page_objects = a.run->ctx->objects.size();
  const CtMatrix ctm = a.run->ctx->gstate.ctm;
  const std::size_t clips = a.run->ctx->gstate.clips.size();
  a.convert();
  EXPECT_EQ(a.run->ctx->objects.size(), page_objects);
  EXPECT_EQ(a.run->ctx->gstate.ctm, ctm);
  EXPECT_EQ(a.run->ctx->gstate.clips.size(), clips);
  EXPECT_EQ(a.run->ctx->hidden_stack, std::vector<bool>{true});
  ASSERT_EQ(a.registry().annotation_pages.size(), 2u);
  // The first one's square is hidden: what it shows is the substitute
  // appearance of a Square, never the red square of its stream.
  ASSERT_TRUE(a.registry().annotation_pages[0].file.has_value());
  const auto hidden =
      paths_of(part_groups(a.registry(), "Doc_0/Annots/" + *a.registry().annotation_pages[0].file));
  ASSERT_EQ(hidden.size(), 1u);
  EXPECT_NE(hidden[0].props.fill_color, std::optional<ColorFill>(ColorValue(color::Rgb{255, 0, 0})));
  ASSERT_TRUE(a.registry().annotation_pages[1].file.has_value());
  const auto paths =
      paths_of(part_groups(a.registry(), "Doc_0/Annots/" + *a.registry().annotation_pages[1].file));
  ASSERT_EQ(paths.size(), 1u);
  expect_box_pt(paths[0].props.boundary.value_or(StBox{}), 20, 20, 120, 70, "no page scaling");
  EXPECT_TRUE(paths[0].props.clips.empty());
  ASSERT_TRUE(paths[0].props.fill_color.has_value());
  // Black, written in the default RGB space.
  EXPECT_EQ(*paths[0].props.fill_color, ColorFill(ColorValue(color::Rgb{0, 0, 0})));
}

TEST(PageAnnotations, AppearancesThatDrawThemselvesStopInsideThemselves) {
  // Object 5 paints itself after its square, 6 twice before it. As in
  // pdftoppm, the appearance runs once as the annotation's and once as the
  // form it paints, in which its own form is skipped with a warning: two
  // squares of 5 (one warning), three of 6 (four).
  Annotated a = annotated_page(
      "<< /Subtype /Square /Rect [0 0 10 10] /AP << /N 5 0 R >> >> "
      "<< /Subtype /Circle /Rect [0 0 10 10] /AP << /N 6 0 R >> >>",
      {{5, "/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources << /XObject << /Me 5 0 R >> >>",
        "0 0 1 1 re f /Me Do"},
       {6, "/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources << /XObject << /Me 6 0 R >> >>",
        "/Me Do /Me Do 0 0 1 1 re f"}},
      "", "", false);
  // A budget that ends a run of 2^100 forms soon.
  a.run->ctx->operations_left = 1000;
  a.convert();
  ASSERT_EQ(a.registry().annotation_pages.size(), 2u);
  EXPECT_EQ(paths_of(part_groups(a.registry(), "Doc_0/Annots/Annot_1001/Annot.xml")).size(), 2u);
  EXPECT_EQ(paths_of(part_groups(a.registry(), "Doc_0/Annots/Annot_1004/Annot.xml")).size(), 3u);
  const std::vector<std::string> w = a.warnings();
  EXPECT_EQ(std::ranges::count_if(w, [](const std::string& s) { return s.find("再次引用自身") != std::string::npos; }),
            5);
  EXPECT_FALSE(std::ranges::any_of(w, [](const std::string& s) { return s.find("嵌套超限") != std::string::npos; }));
}

TEST(PageAnnotations, NothingDrawnWarnsButNotForWidgets) {
  // A stream that does not decode, no /AP at all: the substitute draws
  // nothing for a FreeHand. The record stays without a part, and only the
  // non-widgets warn. A stream without painting operators is the look
  // itself: nothing drawn, and no warning for any subtype.
  struct Case {
    const char* subtype;
    const char* ap;
    bool warns;
  } const cases[] = {
      {"FreeHand", "/AP << /N 5 0 R >>", false},
      {"Widget", "/AP << /N 5 0 R >>", false},
      {"FreeHand", "/AP << /N 6 0 R >>", true},
      {"FreeHand", "", true},
      {"Widget", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("{} {}", c.subtype, c.ap));
    Annotated a = annotated_page(
        fmt::format("<< /Subtype /{} /Rect [0 0 10 10] {} >>", c.subtype, c.ap),
        {{5, "/Type /XObject /Subtype /Form /BBox [0 0 10 10]", "q 1 0 0 rg Q"},
         {6, "/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Filter /FlateDecode", "not deflated"}});
    ASSERT_EQ(a.registry().annotation_pages.size(), 1u);
    EXPECT_FALSE(a.registry().annotation_pages[0].file.has_value());
    EXPECT_TRUE(a.registry().annotation_files.empty());
    const std::vector<std::string> expected =
        c.warns ? std::vector<std::string>{fmt::format("{} 注释外观生成失败，仅保留记录", c.subtype)}
                : std::vector<std::string>{};
    EXPECT_EQ(a.warnings(), expected);
  }
}

TEST(PageAnnotations, AStreamThatShowsNothingIsTheLook) {
  // The appearance stream is the annotation's look whenever it reads and
  // runs: one without a painting operator, or whose painting lies wholly
  // outside its box, shows nothing (no part, no warning), whatever the
  // subtype. The substitute (a stroked frame for these) stands in only
  // where a painting operator's font, image or form does not load, so that
  // the run emits nothing. The box is [0 0 20 40] on the rectangle
  // [50 50 70 90].
  struct Case {
    const char* what;
    const char* subtype;  // with its entries
    const char* content;  // of the stream
    bool substitute;
  } const cases[] = {
      {"a clip and an empty text object", "FreeText /DA (/Helv 9 Tf)", "q 0 0 20 40 re W n BT ET Q", false},
      {"an empty stream", "FreeText /DA (/Helv 9 Tf)", "", false},
      {"a fill outside the box", "FreeText /DA (/Helv 9 Tf)", "0 g 300 300 50 50 re f", false},
      {"marked content alone on a text field", "Widget /FT /Tx /V (HELLO) /DA (/Helv 9 Tf 0 g) /MK << /BC [0] >>",
       "/Tx BMC EMC", false},
      {"a path ended without painting", "Square /C [1 0 0]", "0 0 20 40 re n", false},
      {"a font that does not load", "FreeText /DA (/Helv 9 Tf)", "BT /Broken 9 Tf 2 2 Td (x) Tj ET", true},
      {"a form that does not resolve", "Square /C [1 0 0]", "/Gone Do", true},
      {"a form that does not decode", "Square /C [1 0 0]", "/Undecodable Do", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Annotated a = annotated_page(
        fmt::format("<< /Subtype /{} /Rect [50 50 70 90] /AP << /N 5 0 R >> >>", c.subtype),
        {{5,
          "/Type /XObject /Subtype /Form /BBox [0 0 20 40] /Resources << /Font << /Broken 6 0 R >> "
          "/XObject << /Gone 99 0 R /Undecodable 7 0 R >> >>",
          c.content},
         {6, "<< /Type /Font /Subtype /Type0 /BaseFont /Nothing /Encoding /Identity-H >>"},
         {7, "/Type /XObject /Subtype /Form /BBox [0 0 20 40] /Filter /FlateDecode", "not deflated"}});
    ASSERT_EQ(a.registry().annotation_pages.size(), 1u);
    const OfdAnnot& record = a.registry().annotation_pages[0];
    ASSERT_EQ(record.file.has_value(), c.substitute);
    if (!c.substitute) {
      EXPECT_TRUE(a.registry().annotation_files.empty());
      EXPECT_EQ(a.warnings(), std::vector<std::string>{});
      continue;
    }
    const auto paths = paths_of(part_groups(a.registry(), "Doc_0/Annots/" + *record.file));
    ASSERT_FALSE(paths.empty());
    EXPECT_TRUE(paths[0].stroke.value_or(false)) << "the substitute's frame";
  }
}

TEST(PageAnnotations, SubstituteAppearancesAndListSelectionsJoinTheDrawnOnes) {
  // A square whose stream's form does not load gets the substitute drawn
  // from its entries; a list box whose stream shows only its option texts (no
  // filled path) gets its selected row highlighted as a second group; one
  // whose stream fills a background does not.
  const std::string list_box = "/FT /Ch /Opt [(a) (b) (c)] /I [1] /Rect [0 0 100 60]";
  Annotated a = annotated_page(
      "<< /Subtype /Square /Rect [0 0 100 50] /C [1 0 0] /Border [0 0 2] /AP << /N 5 0 R >> >> "
      "<< /Subtype /Widget " + list_box + " /AP << /N 6 0 R >> >> "
      "<< /Subtype /Widget " + list_box + " /AP << /N 7 0 R >> >>",
      {{5, "/Type /XObject /Subtype /Form /BBox [0 0 100 50] /Resources << /XObject << /Gone 99 0 R >> >>",
        "q /Gone Do Q"},
       {6, "/Type /XObject /Subtype /Form /BBox [0 0 100 60]", "0 0 100 60 re S"},
       {7, "/Type /XObject /Subtype /Form /BBox [0 0 100 60]", "1 g 0 0 100 60 re f"}});
  ASSERT_EQ(a.registry().annotation_pages.size(), 3u);
  for (const OfdAnnot& r : a.registry().annotation_pages) ASSERT_TRUE(r.file.has_value());
  const auto& records = a.registry().annotation_pages;
  const auto square = paths_of(part_groups(a.registry(), "Doc_0/Annots/" + *records[0].file));
  ASSERT_FALSE(square.empty());
  EXPECT_EQ(square[0].props.stroke_color, std::optional<ColorFill>(ColorValue(color::Rgb{255, 0, 0})));
  const auto outlined = part_groups(a.registry(), "Doc_0/Annots/" + *records[1].file);
  ASSERT_EQ(outlined.size(), 2u);
  const auto highlight = paths_of({outlined[1]});
  ASSERT_EQ(highlight.size(), 1u);
  EXPECT_EQ(highlight[0].fill, true);
  EXPECT_EQ(part_groups(a.registry(), "Doc_0/Annots/" + *records[2].file).size(), 1u);
  EXPECT_EQ(a.warnings(), std::vector<std::string>{"XObject /Gone 解析失败，已跳过"});
}

TEST(PageAnnotations, DebugLinesWhenAsked) {
  ::setenv("OFD_DEBUG_ANNOT", "", 1);
  std::ostringstream captured;
  std::streambuf* old = std::cerr.rdbuf(captured.rdbuf());
  Annotated a = annotated_page("<< /Subtype /Square /Rect [0 0 10 10] /AS /On /AP << /N << /On 5 0 R >> >> >> " +
                                   link("/A << /S /URI /URI (u:) >>"),
                               {square_form(5)});
  std::cerr.rdbuf(old);
  ::unsetenv("OFD_DEBUG_ANNOT");
  EXPECT_EQ(captured.str(),
            "[annot-debug] Square has_ap=true has_mk=false as=Some(\"On\")\n"
            "[annot-debug] AP ops=3 条\n"
            "[annot-debug] AP objects=1 个\n");
}

TEST(PageAnnotations, TheWrittenPackageHoldsTheRecordsAndTheLinkParts) {
  // Page 1 links to page 2 by name and to a URI; page 2 has a stamp.
  const std::vector<Obj> objects = {
      {1, "<< /Type /Catalog /Pages 2 0 R /Names << /Dests << /Names [(P2) [5 0 R /Fit]] >> >> >>"},
      {2, "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 /MediaBox [0 0 200 100] >>"},
      {3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Annots [" +
              link("/A << /S /GoTo /D (P2) >> /Border [0 0 1] /C [0 0 1]") + " " +
              link("/A << /S /URI /URI (https://example.com/?q=1&r=2) >>", "[0 0 10 10]") + "] >>"},
      {4, "", ""},
      {5, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Annots [<< /Subtype /Stamp /Rect [0 0 10 10] "
          "/Contents (ok) /AP << /N 6 0 R >> >>] >>"},
      square_form(6),
  };
  const auto pdf = pdf2ofd_fixtures::build_pdf(objects);
  Pdf2OfdOptions options;
  auto converted = pdf2ofd_fixtures::convert_with(pdf, options);
  ASSERT_TRUE(converted.output.has_value());
  EXPECT_EQ(pdf2ofd_fixtures::outside_check(converted.output->ofd), "");
  const OfdPackage package = pdf2ofd_fixtures::read_back(*converted.output);
  ASSERT_EQ(package.documents.size(), 1u);
  const OfdDocument& doc = package.documents[0];
  ASSERT_EQ(doc.root.pages.size(), 2u);
  const std::uint64_t page1 = *doc.root.pages[0].id, page2 = *doc.root.pages[1].id;
  // The standard layout: one Page entry per page, each naming the page's
  // PageAnnot part, whose Annot elements carry the annotations.
  ASSERT_TRUE(doc.annotations.has_value());
  ASSERT_EQ(doc.annotations->size(), 2u);
  EXPECT_EQ((*doc.annotations)[0], (OfdAnnot{.page_ref = page1, .file = "Page_0/Annotation.xml"}));
  EXPECT_EQ((*doc.annotations)[1], (OfdAnnot{.page_ref = page2, .file = "Page_1/Annotation.xml"}));
  std::vector<PageAnnotEntry> annots;
  for (const OfdAnnot& page : *doc.annotations) {
    PartBuffer part = find_part(package.parts, "Doc_0/Annots/" + page.file.value_or("?"));
    ASSERT_TRUE(part) << page.file.value_or("no file");
    auto root = parse_xml_dom(*part);
    ASSERT_TRUE(root.has_value());
    EXPECT_EQ(root->name, "PageAnnot");
    auto entries = parse_page_annot(*root);
    ASSERT_TRUE(entries.has_value());
    annots.insert(annots.end(), entries->begin(), entries->end());
  }
  EXPECT_FALSE(has_part(package.parts, "Doc_0/Annots/Annot_" + std::to_string(*annots[0].annot.id) + "/Annot.xml"))
      << "no part of the older layout is left";
  ASSERT_EQ(annots.size(), 3u);
  EXPECT_EQ(annots[0].annot.kind, AnnotType::Link);
  EXPECT_EQ(annots[1].annot.kind, AnnotType::Link);
  EXPECT_EQ(annots[2].annot.kind, AnnotType::Stamp);
  EXPECT_EQ(annots[2].annot.remark, "ok");
  auto objects_of = [&](const PageAnnotEntry& annot) {
    EXPECT_EQ(annot.groups.size(), 1u);
    return annot.groups.empty() ? std::vector<PageObject>{} : annot.groups.front();
  };
  const auto goto_link = objects_of(annots[0]);
  ASSERT_EQ(goto_link.size(), 1u);
  const auto* path = std::get_if<PathObject>(&goto_link[0].variant());
  ASSERT_NE(path, nullptr);
  ASSERT_EQ(path->props.actions.size(), 1u);
  const auto* go = std::get_if<action::Goto>(&path->props.actions[0].action);
  ASSERT_NE(go, nullptr);
  EXPECT_EQ(go->dest, fmt::format("#{}", page2));
  EXPECT_EQ(path->stroke, true);
  const auto uri_link = objects_of(annots[1]);
  ASSERT_EQ(uri_link.size(), 1u);
  const auto& uri_actions = std::get<PathObject>(uri_link[0].variant()).props.actions;
  ASSERT_EQ(uri_actions.size(), 1u);
  const auto* uri = std::get_if<action::Uri>(&uri_actions[0].action);
  ASSERT_NE(uri, nullptr);
  EXPECT_EQ(uri->uri, "https://example.com/?q=1&r=2");
  EXPECT_EQ(objects_of(annots[2]).size(), 1u);

  // Without annotations asked for, nothing of them is written and no id
  // is spent on them.
  options.include_annotations = false;
  auto plain = pdf2ofd_fixtures::convert_with(pdf, options);
  ASSERT_TRUE(plain.output.has_value());
  const OfdPackage without = pdf2ofd_fixtures::read_back(*plain.output);
  EXPECT_FALSE(without.documents[0].annotations.has_value());
  ASSERT_TRUE(without.documents[0].root.common_data.has_value());
  EXPECT_EQ(without.documents[0].root.common_data->max_unit_id, 1004u) << "two pages, two layers";
}

}  // namespace page_annotations_test
}  // namespace ofd::pdf2ofd
