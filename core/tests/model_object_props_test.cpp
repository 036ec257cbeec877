// Common object properties, clips and actions: the reading order and its
// messages, the tolerated values, the TransFlag and event folding, the
// actions the model does not keep, and writing back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/model/page_object.h"
#include "core/tests/model_xml_fixture.h"
#include "core/xml/xml_reader.h"
#include "core/xml/xml_writer.h"

namespace ofd::model_object_props_test {
namespace {

using testing_fixture::xml;

struct PropsReject {
  const char* xml;
  OfdErrorKind kind;
  const char* message;
};

class PropsRejects : public ::testing::TestWithParam<PropsReject> {};

TEST_P(PropsRejects, FailTheWholeList) {
  auto got = parse_page_objects(xml(GetParam().xml));
  ASSERT_FALSE(got.has_value()) << GetParam().xml;
  EXPECT_EQ(got.error().kind, GetParam().kind);
  EXPECT_EQ(got.error().message, GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Messages, PropsRejects,
    ::testing::Values(
        PropsReject{"<L><PathObject/><PathObject Cap='round'/></L>", OfdErrorKind::Parse,
                    "未知线帽样式: 'round'"},
        PropsReject{"<L><TextObject Join='miter'/></L>", OfdErrorKind::Parse,
                    "未知连接样式: 'miter'"},
        PropsReject{"<L><ImageObject Visible='1'/></L>", OfdErrorKind::Parse,
                    "元素 <ImageObject> 属性 'Visible' 不是布尔值: '1'"},
        PropsReject{"<L><PathObject LineWidth='thin'/></L>", OfdErrorKind::Parse,
                    "元素 <PathObject> 属性 'LineWidth' 不是数字: 'thin'"},
        PropsReject{"<L><PathObject Boundary='0 0 1'/></L>", OfdErrorKind::Parse,
                    "矩形区域应为 4 个数字: '0 0 1'"},
        PropsReject{"<L><PathObject Ctm='1 0 0 1'/></L>", OfdErrorKind::Parse,
                    "变换矩阵应为 6 个数字: '1 0 0 1'"},
        // the first fault in reading order wins: Boundary before Cap
        PropsReject{"<L><PathObject Cap='x' Boundary='1'/></L>", OfdErrorKind::Parse,
                    "矩形区域应为 4 个数字: '1'"},
        PropsReject{"<L><PageBlock><PageBlock><VideoObject Alpha='a'/></PageBlock></PageBlock></L>",
                    OfdErrorKind::Parse, "元素 <VideoObject> 属性 'Alpha' 不是数字: 'a'"},
        PropsReject{"<L><CompositeObject FillColor='1 2'/></L>", OfdErrorKind::Parse,
                    "颜色分量数量非法: '1 2'"},
        PropsReject{"<L><PathObject><Clips><Clip><Gpts>M 1</Gpts></Clip></Clips></PathObject></L>",
                    OfdErrorKind::Parse, "路径指令 M 需要 2 个参数，得到 1 个"},
        PropsReject{"<L><PathObject><Actions><Action/></Actions></PathObject></L>",
                    OfdErrorKind::Xml, "元素 <Action> 缺少动作目标（Goto/URI/Sound/Movie）"},
        PropsReject{"<L><PathObject><Actions><Action><Goto><Dest Type='Fit'/></Goto></Action>"
                    "</Actions></PathObject></L>",
                    OfdErrorKind::Xml, "元素 <Goto> 缺少必填属性 'Dest'"},
        PropsReject{"<L><PathObject><Actions><Action><URI/></Action></Actions></PathObject></L>",
                    OfdErrorKind::Xml, "元素 <URI> 缺少必填属性 'URI'"}));

GraphicProps props_of(std::string_view text) {
  auto objects = parse_page_objects(xml(text));
  EXPECT_TRUE(objects.has_value()) << (objects ? "" : display_ofd_error(objects.error()));
  if (!objects || objects->empty()) return {};
  return std::visit(
      [](const auto& o) -> GraphicProps {
        if constexpr (requires { o.props; }) {
          return o.props;
        } else {
          return {};
        }
      },
      (*objects)[0].variant());
}

TEST(GraphicProps, ToleratedValuesAndAlternativeNames) {
  GraphicProps p = props_of(
      "<L><PathObject ID='x' DrawParam='#5' Ctm='1 0 0 1 3 4' Alpha='300' DashPattern=''/></L>");
  EXPECT_FALSE(p.id.has_value());
  EXPECT_EQ(p.draw_param, 5u);
  EXPECT_EQ(p.ctm, (CtMatrix{1, 0, 0, 1, 3, 4}));
  EXPECT_EQ(p.alpha, 300);
  EXPECT_EQ(p.dash_pattern, std::vector<double>{});

  GraphicProps both = props_of("<L><PathObject CTM='2 0 0 2 0 0' Ctm='1 0 0 1 0 0'/></L>");
  EXPECT_EQ(both.ctm, (CtMatrix{2, 0, 0, 2, 0, 0}));

  GraphicProps loose = props_of("<L><ImageObject DrawParam='five'/></L>");
  EXPECT_FALSE(loose.draw_param.has_value());

  GraphicProps none = props_of("<L><PathObject/></L>");
  EXPECT_EQ(none, GraphicProps{});
}

TEST(GraphicProps, WrittenAttributesReadBackEqual) {
  GraphicProps p;
  p.id = 7;
  p.boundary = StBox{1, 2, 3, 4};
  p.name = "a\"b";
  p.visible = false;
  p.draw_param = 9;
  p.ctm = CtMatrix{1, 0, 0, 1, 0.5, -0.0};
  p.line_width = 0.25;
  p.cap = CapStyle::Square;
  p.join = JoinStyle::Bevel;
  p.miter_limit = 4;
  p.dash_pattern = std::vector<double>{1, 2.5};
  p.dash_offset = 0;
  p.alpha = 300;
  p.fill_color = ColorValue(color::Rgb{1, 2, 3});
  p.stroke_color = AxialColor{{0, 0}, {1, 1}, {ColorSegment{0, color::Gray{4}}}};
  p.clips.push_back(
      Clip{{path_cmd::MoveTo{0, 0}, path_cmd::Close{}}, CtMatrix{}, StBox{0, 0, 1, 1}, false});
  p.clips.push_back(Clip{{path_cmd::LineTo{1, 1}}, std::nullopt, std::nullopt, false});
  p.actions.push_back(Action{ActionEvent::MouseExit, action::Uri{"http://x"}});
  p.actions.push_back(Action{ActionEvent::Click, action::Goto{"#12"}});
  p.actions.push_back(Action{ActionEvent::MouseUp, action::Goto{"named"}});
  p.actions.push_back(Action{ActionEvent::MouseDown, action::Sound{std::nullopt}});
  p.actions.push_back(Action{ActionEvent::MouseEnter, action::Movie{3}});
  PathObject path;
  path.props = p;
  XmlElement written = write_path_object(path);
  EXPECT_EQ(attr_text(written, "CTM"), "1 0 0 1 0.5 -0");
  auto back = parse_path_object(written);
  ASSERT_TRUE(back.has_value()) << display_ofd_error(back.error());
  EXPECT_EQ(back->props, p);
}

struct TransFlagCase {
  const char* flag;  // nullptr: no attribute
  bool expected;
};

class ClipsTransFlag : public ::testing::TestWithParam<TransFlagCase> {};

TEST_P(ClipsTransFlag, IsReadLeniently) {
  std::string text = "<L><PathObject><Clips";
  if (GetParam().flag) text += std::string(" TransFlag='") + GetParam().flag + "'";
  text += "><Clip TransFlag='false'/><Clip/></Clips></PathObject></L>";
  GraphicProps p = props_of(text);
  ASSERT_EQ(p.clips.size(), 2u);
  EXPECT_EQ(p.clips[0].trans_flag, GetParam().expected)
      << (GetParam().flag ? GetParam().flag : "-");
  EXPECT_EQ(p.clips[1].trans_flag, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Texts, ClipsTransFlag,
                         ::testing::Values(TransFlagCase{nullptr, true}, TransFlagCase{"0", false},
                                           TransFlagCase{" 0 ", false},
                                           TransFlagCase{"false", false},
                                           TransFlagCase{"FaLsE", false}, TransFlagCase{"1", true},
                                           TransFlagCase{"x", true}, TransFlagCase{"no", true},
                                           TransFlagCase{"off", true}, TransFlagCase{"", true},
                                           TransFlagCase{"false!", true}));

TEST(Clip, AreaFormKeepsTransformAndBoundaryAndDropsMalformedOnes) {
  auto area =
      parse_clip(xml("<Clip><Area CTM='1 0 0 1 5 5' DrawParam='3'><Path Boundary='0 0 2 2'>"
                     "<AbbreviatedData> M 0 0 L 2 2 </AbbreviatedData></Path></Area></Clip>"));
  ASSERT_TRUE(area.has_value()) << display_ofd_error(area.error());
  EXPECT_EQ(area->ctm, (CtMatrix{1, 0, 0, 1, 5, 5}));
  EXPECT_EQ(area->boundary, (StBox{0, 0, 2, 2}));
  EXPECT_EQ(area->cmds.size(), 2u);
  XmlElement written = write_clip(*area);
  ASSERT_EQ(written.children.size(), 1u);
  EXPECT_EQ(written.children[0].name, "Area");
  auto back = parse_clip(written);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, *area);

  auto bad =
      parse_clip(xml("<Clip><Area CTM='1 0'><Path Boundary='x' AbbreviatedData='M 1 1'/>"
                     "</Area></Clip>"));
  ASSERT_TRUE(bad.has_value()) << display_ofd_error(bad.error());
  EXPECT_FALSE(bad->ctm.has_value());
  EXPECT_FALSE(bad->boundary.has_value());
  EXPECT_EQ(bad->cmds, (std::vector<PathCmd>{path_cmd::MoveTo{1, 1}}));
}

struct ClipFallbackCase {
  const char* xml;
  std::vector<PathCmd> cmds;
};

class ClipFallback : public ::testing::TestWithParam<ClipFallbackCase> {};

TEST_P(ClipFallback, TakesTheShortForms) {
  auto got = parse_clip(xml(GetParam().xml));
  ASSERT_TRUE(got.has_value()) << display_ofd_error(got.error());
  EXPECT_EQ(got->cmds, GetParam().cmds) << GetParam().xml;
  EXPECT_FALSE(got->ctm.has_value());
}

INSTANTIATE_TEST_SUITE_P(
    Forms, ClipFallback,
    ::testing::Values(ClipFallbackCase{"<Clip><Gpts>M 1 2</Gpts></Clip>", {path_cmd::MoveTo{1, 2}}},
                      ClipFallbackCase{"<Clip> L 3 4 </Clip>", {path_cmd::LineTo{3, 4}}},
                      ClipFallbackCase{"<Clip><Area CTM='1 0 0 1 0 0'><Text/></Area></Clip>", {}},
                      ClipFallbackCase{"<Clip><Area CTM='1 0 0 1 0 0'/><Gpts>S</Gpts></Clip>",
                                       {path_cmd::Close{}}},
                      ClipFallbackCase{"<Clip/>", {}}));

struct ClipWriteCase {
  std::optional<CtMatrix> ctm;
  std::optional<StBox> boundary;
  const char* form;  // the one child of the written Clip
};

class ClipWrite : public ::testing::TestWithParam<ClipWriteCase> {};

// Only a clip with neither transform nor boundary takes the short form; a
// boundary without a transform must not be dropped on the way.
TEST_P(ClipWrite, ReadsBackEqualThroughTheBytes) {
  Clip clip{{path_cmd::MoveTo{0, 0}, path_cmd::CubicTo{1, 2, 3, 4, 5, 6}, path_cmd::Close{}},
            GetParam().ctm,
            GetParam().boundary,
            true};
  XmlElement written = write_clip(clip);
  ASSERT_EQ(written.children.size(), 1u);
  EXPECT_EQ(written.children[0].name, GetParam().form);
  if (!GetParam().ctm) {
    EXPECT_FALSE(attr_text(written.children[0], "CTM"));
  }
  auto bytes = serialize_xml_document(written);
  auto tree = parse_xml_dom(std::span<const std::uint8_t>(bytes));
  ASSERT_TRUE(tree.has_value());
  auto back = parse_clip(*tree);
  ASSERT_TRUE(back.has_value()) << display_ofd_error(back.error());
  EXPECT_EQ(*back, clip);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, ClipWrite,
    ::testing::Values(ClipWriteCase{std::nullopt, std::nullopt, "Gpts"},
                      ClipWriteCase{std::nullopt, StBox{0, 0, 1, 1}, "Area"},
                      ClipWriteCase{CtMatrix{2, 0, 0, 2, 1, 1}, std::nullopt, "Area"},
                      ClipWriteCase{CtMatrix{2, 0, 0, 2, 1, 1}, StBox{0, 0, 1, 1}, "Area"}));

TEST(Clips, OneFalseClipMakesTheWholeElementFalse) {
  PathObject path;
  path.props.clips = {Clip{{}, std::nullopt, std::nullopt, true},
                      Clip{{}, std::nullopt, std::nullopt, false}};
  XmlElement written = write_path_object(path);
  const XmlElement* clips = find_child(written, "Clips");
  ASSERT_NE(clips, nullptr);
  EXPECT_EQ(attr_text(*clips, "TransFlag"), "false");
  path.props.clips[1].trans_flag = true;
  EXPECT_FALSE(attr_text(*find_child(write_path_object(path), "Clips"), "TransFlag"));
}

// ---- actions ------------------------------------------------------------------

struct ActionCase {
  const char* xml;
  std::optional<Action> expected;
  const char* written_event;  // for kept actions
};

class ActionReads : public ::testing::TestWithParam<ActionCase> {};

TEST_P(ActionReads, KeepsTheModelledTargets) {
  auto got = parse_action(xml(GetParam().xml));
  ASSERT_TRUE(got.has_value()) << display_ofd_error(got.error());
  EXPECT_EQ(*got, GetParam().expected) << GetParam().xml;
  if (!*got) return;
  XmlElement written = write_action(**got);
  EXPECT_EQ(attr_text(written, "Event"), GetParam().written_event);
  auto back = parse_action(written);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, *got);
}

INSTANTIATE_TEST_SUITE_P(
    Targets, ActionReads,
    ::testing::Values(
        // the events GB/T 33190 defines keep their meaning: opening is no click
        ActionCase{"<Action Event='PO'><URI URI='u'/></Action>",
                   Action{ActionEvent::PageOpen, action::Uri{"u"}}, "PO"},
        ActionCase{"<Action Event='DO'><Goto><Dest Type='XYZ' PageID='2'/></Goto></Action>",
                   Action{ActionEvent::DocumentOpen, action::Goto{"#2"}}, "DO"},
        ActionCase{"<Action Event='CLICK'><URI URI='u'/></Action>",
                   Action{ActionEvent::Click, action::Uri{"u"}}, "CLICK"},
        ActionCase{"<Action Event='OnHover'><URI URI='u'/></Action>",
                   Action{ActionEvent::Click, action::Uri{"u"}}, "CLICK"},
        ActionCase{"<Action Event='MOUSEOUT'><URI URI='u'/></Action>",
                   Action{ActionEvent::MouseExit, action::Uri{"u"}}, "MouseExit"},
        ActionCase{"<Action Event='mouseDown'><Sound/></Action>",
                   Action{ActionEvent::MouseDown, action::Sound{}}, "MouseDown"},
        ActionCase{"<Action><Movie ResourceID='#4'/></Action>",
                   Action{ActionEvent::Click, action::Movie{}}, "CLICK"},
        ActionCase{"<Action Event='MouseEnter'><Sound ResourceID='4'/></Action>",
                   Action{ActionEvent::MouseEnter, action::Sound{4}}, "MouseEnter"},
        ActionCase{"<Action><Goto><Dest Type='Fit' PageID='7' Left='3'/></Goto></Action>",
                   Action{ActionEvent::Click,
                          action::Goto{"#7", Dest{.type = "Fit", .page_id = 7, .left = 3}}},
                   "CLICK"},
        ActionCase{"<Action><Goto><Dest Type='XYZ' PageID='7'/></Goto></Action>",
                   Action{ActionEvent::Click, action::Goto{"#7"}}, "CLICK"},
        ActionCase{"<Action><Goto><Dest PageID='7' Top='x' Zoom='2'/></Goto></Action>",
                   Action{ActionEvent::Click, action::Goto{"#7", Dest{.page_id = 7, .zoom = 2}}},
                   "CLICK"},
        ActionCase{"<Action><Goto Dest='chapter 1'><Dest PageID='2'/></Goto></Action>",
                   Action{ActionEvent::Click, action::Goto{"chapter 1"}}, "CLICK"},
        ActionCase{"<Action Event='MouseUp'><Goto Dest='#3'/></Action>",
                   Action{ActionEvent::MouseUp, action::Goto{"#3"}}, "MouseUp"},
        // the first target in the order Goto, URI, Sound, Movie
        ActionCase{"<Action><Movie/><URI URI='u'/></Action>",
                   Action{ActionEvent::Click, action::Uri{"u"}}, "CLICK"},
        // well-formed actions the model does not keep read as nothing
        ActionCase{"<Action><Goto><Bookmark Name='b'/></Goto></Action>", std::nullopt, ""},
        ActionCase{"<Action><GotoA AttachID='3'/></Action>", std::nullopt, ""}));

TEST(Action, PageDestinationsAreWrittenAsDestChildren) {
  struct Case {
    const char* dest;
    bool page;
  } cases[] = {{"#7", true},
               {"#+7", true},
               {"#", false},
               {"#-1", false},
               {"", false},
               {"name", false},
               {"#18446744073709551616", false}};
  for (const Case& c : cases) {
    XmlElement written = write_action(Action{ActionEvent::Click, action::Goto{c.dest}});
    const XmlElement& go = written.children.at(0);
    if (c.page) {
      ASSERT_EQ(go.children.size(), 1u) << c.dest;
      EXPECT_EQ(attr_text(go.children[0], "Type"), "XYZ");
      EXPECT_EQ(attr_text(go.children[0], "PageID"), "7");
    } else {
      EXPECT_EQ(attr_text(go, "Dest"), c.dest);
      EXPECT_TRUE(go.children.empty()) << c.dest;
    }
  }
}

TEST(Actions, AnActionNotKeptLeavesTheOthersAndTheObject) {
  GraphicProps p = props_of(
      "<L><PathObject><Actions><Action><Goto><Bookmark Name='b'/></Goto></Action>"
      "<Action><URI URI='u'/></Action></Actions></PathObject></L>");
  ASSERT_EQ(p.actions.size(), 1u);
  EXPECT_EQ(p.actions[0].action, ActionKind(action::Uri{"u"}));
}

// ---- object lists and translation ---------------------------------------------------

TEST(PageObjects, SkipsOtherNamesAndKeepsOrder) {
  auto got = parse_page_objects(
      xml("<L>text<pathObject/><Layer><PathObject/></Layer><ImageObject/><Clips/>"
          "<PageBlock ID='3'><VideoObject/></PageBlock><CompositeObject/></L>"));
  ASSERT_TRUE(got.has_value());
  ASSERT_EQ(got->size(), 3u);
  EXPECT_TRUE(std::holds_alternative<ImageObject>((*got)[0]));
  EXPECT_TRUE(std::holds_alternative<PageBlock>((*got)[1]));
  EXPECT_TRUE(std::holds_alternative<CompositeObject>((*got)[2]));
  XmlElement block = write_page_block(PageBlock{*got});
  EXPECT_TRUE(block.attributes.empty());
  EXPECT_EQ(attr_text(block.children[1], "ID"), "3");  // a block's ID is kept
  auto back = parse_page_objects(block);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, *got);
}

TEST(TranslateObjects, MovesBoundariesThroughNestedBlocks) {
  auto objects = parse_page_objects(
      xml("<L><PathObject Boundary='1 2 3 4' CTM='1 0 0 1 5 5'/><ImageObject/>"
          "<PageBlock><PageBlock><TextObject Boundary='0 0 1 1'/></PageBlock></PageBlock></L>"));
  ASSERT_TRUE(objects.has_value());
  translate_objects(*objects, 10, -1);
  const auto& path = std::get<PathObject>((*objects)[0]);
  EXPECT_EQ(path.props.boundary, (StBox{11, 1, 3, 4}));
  EXPECT_EQ(path.props.ctm, (CtMatrix{1, 0, 0, 1, 5, 5}));
  EXPECT_FALSE(std::get<ImageObject>((*objects)[1]).props.boundary.has_value());
  const auto& outer = std::get<PageBlock>((*objects)[2]);
  const auto& inner = std::get<PageBlock>(outer.objects[0]);
  EXPECT_EQ(std::get<TextObject>(inner.objects[0]).props.boundary, (StBox{10, -1, 1, 1}));
}

}  // namespace
}  // namespace ofd::model_object_props_test
