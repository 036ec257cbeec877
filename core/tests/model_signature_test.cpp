// Signature lists and signature descriptions: reading, the faults that end
// a read, and the written form.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/model/signature_list.h"
#include "core/tests/model_xml_fixture.h"
#include "core/xml/xml_reader.h"
#include "core/xml/xml_writer.h"

namespace ofd::model_signature_test {
namespace {

using testing_fixture::xml;

// Written element -> bytes -> element again.
XmlElement through_bytes(const XmlElement& e) {
  // Going through bytes checks what survives as text, not the tree the writer built in memory, so
  // a change that only serialising or parsing brings in shows up too.
  auto bytes = serialize_xml_document(e);
  return xml(std::string(bytes.begin(), bytes.end()));
}

TEST(SignatureList, EntriesAndWrittenForm) {
  XmlElement root = xml(
      R"(<ofd:Signatures xmlns:ofd="http://www.ofdspec.org/2016"><ofd:MaxSignId> 3 </ofd:MaxSignId>)"
      R"(<ofd:Signature BaseLoc="Signs/Sign_0/Signature.xml" Type="Seal" ID="1"/>)"
      R"(<ofd:Signature ID="2" Type="Seal" BaseLoc="Signs/Sign_1/Signature.xml"/></ofd:Signatures>)");
  auto list = parse_signatures_xml(root);
  ASSERT_TRUE(list.has_value());
  EXPECT_EQ(list->max_sign_id, 3u);
  ASSERT_EQ(list->signatures.size(), 2u);
  // Whole-record comparison: fields not named in the initialiser must still hold their defaults,
  // so a value the reader sets by mistake fails here as well.
  EXPECT_EQ(list->signatures[0], (OfdSignature{.id = "1",
                                               .sign_type = SignatureType::Seal,
                                               .base_loc = "Signs/Sign_0/Signature.xml"}));

  XmlElement written = through_bytes(write_signatures_xml(*list));
  ASSERT_EQ(written.children.size(), 3u);
  EXPECT_EQ(written.children[0].name, "MaxSignId");
  EXPECT_EQ(written.children[0].text, "3");
  // Vector equality checks order too. The first entry was read as BaseLoc, Type, ID and goes out
  // as ID, BaseLoc, Type, so the writer sets its own order rather than echoing the source.
  EXPECT_EQ(written.children[1].attributes,
            (std::vector<XmlAttribute>{
                {"ID", "1"}, {"BaseLoc", "Signs/Sign_0/Signature.xml"}, {"Type", "Seal"}}));
  EXPECT_EQ(parse_signatures_xml(written).value(), *list);
}

// A bad MaxSignId or Type does not fail the list: the numeric value stays empty, and an unknown
// type becomes Other. 18446744073709551616 is 2^64, one past the largest uint64_t, and must read
// as absent rather than wrap to 0. Type is matched whole and by case, so "seal" and "Seals" both
// give Other.
TEST(SignatureList, MaxSignIdAndTypeForms) {
  struct Case {
    const char* max_sign_id;
    std::optional<std::uint64_t> want_max;
    const char* type;
    SignatureType want_type;
  } cases[] = {
      {"+7", 7, "Sign", SignatureType::Sign},
      {"-1", std::nullopt, "Seal", SignatureType::Seal},
      {"1.5", std::nullopt, "seal", SignatureType::Other},
      {"", std::nullopt, "Seals", SignatureType::Other},
      {"18446744073709551616", std::nullopt, "", SignatureType::Other},
  };
  for (const auto& c : cases) {
    auto list = parse_signatures_xml(xml(std::string("<Signatures><MaxSignId>") + c.max_sign_id +
                                           "</MaxSignId><Signature Type=\"" + c.type +
                                           "\"/></Signatures>"));
    ASSERT_TRUE(list.has_value());
    EXPECT_EQ(list->max_sign_id, c.want_max) << c.max_sign_id;
    EXPECT_EQ(list->signatures.at(0).sign_type, c.want_type) << c.type;
    // Only the two known types are written back.
    XmlElement written = write_signature_element(list->signatures[0]);
    EXPECT_EQ(attr_text(written, "Type").has_value(), c.want_type != SignatureType::Other);
  }
}

// A numeric MaxSignId never goes out below a numeric signature ID of the
// list (the next signature would take an ID in use); one that is not a
// number goes out as read.
TEST(SignatureList, MaxSignIdWrittenNotBelowTheIdsInUse) {
  // Trace of the second row: the value is 1, " 5 " counts as 5 after trimming, "s9" is skipped, so
  // the highest ID is 5 and 5 goes out. In the first row 3 already covers IDs up to 2 and is left
  // alone. In the last row no element is invented, although an ID is in use.
  struct Case {
    const char* max_sign_id;  // nullptr: no MaxSignId child
    std::vector<const char*> ids;
    std::optional<std::string> written;
  } cases[] = {
      {"3", {"1", "2"}, "3"},    {"1", {"1", " 5 ", "s9", "2"}, "5"}, {"0", {}, "0"},
      {"s4", {"s1", "7"}, "s4"}, {nullptr, {"1"}, std::nullopt},
  };
  for (const auto& c : cases) {
    std::string source = "<Signatures>";
    // The null check must come first: appending a null const char* to a std::string is undefined.
    if (c.max_sign_id) source += std::string("<MaxSignId>") + c.max_sign_id + "</MaxSignId>";
    for (const char* id : c.ids) source += std::string("<Signature ID=\"") + id + "\"/>";
    source += "</Signatures>";
    auto list = parse_signatures_xml(xml(source));
    ASSERT_TRUE(list.has_value()) << source;
    const XmlElement written = write_signatures_xml(*list);
    EXPECT_EQ(child_text(written, "MaxSignId"), c.written) << source;
  }
}

// Shared by the two tests below. It packs awkward forms into one source: values padded with
// spaces, a PageRef with a leading #, Parameters whose order is not alphabetical, StampAnnot both
// inside SignedInfo and directly under Signature. A changed value here can affect the expectations
// of both tests.
const char* const kSignatureXml = R"(<ofd:Signature xmlns:ofd="http://www.ofdspec.org/2016">
  <ofd:SignedInfo>
    <ofd:Provider ProviderName="P" Version="1.0" Company="C"/>
    <ofd:SignatureMethod> 1.2.156.10197.1.501 </ofd:SignatureMethod>
    <ofd:SignatureDateTime>20240101120000Z</ofd:SignatureDateTime>
    <ofd:References CheckMethod="1.2.156.10197.1.401">
      <ofd:Reference FileRef="/Doc_0/Document.xml"><ofd:CheckValue> q83v </ofd:CheckValue></ofd:Reference>
    </ofd:References>
    <ofd:StampAnnot ID="1" PageRef="#5" Boundary="10 10 40 40" KelvarinRot=" 90 "/>
    <ofd:StampAnnot ID="2" PageRef="6" Boundary="0 0 1 1" Clip="0 0 .5 .5"/>
    <ofd:Seal><ofd:BaseLoc>Seal.esl</ofd:BaseLoc></ofd:Seal>
    <ofd:Parameters b="2" a="1"/>
  </ofd:SignedInfo>
  <ofd:StampAnnot ID="9"/>
  <ofd:StampAnnot ID="10"/>
  <ofd:SignedValue> SignedValue.dat </ofd:SignedValue>
</ofd:Signature>)";

TEST(Signature, DescriptionReadsEveryField) {
  auto s = parse_signature_element(xml(kSignatureXml));
  ASSERT_TRUE(s.has_value()) << s.error().message;
  ASSERT_TRUE(s->signed_info.has_value());
  const SignedInfo& info = *s->signed_info;
  EXPECT_EQ(info.provider, (Provider{"P", "1.0", "C"}));
  EXPECT_EQ(info.signature_method, "1.2.156.10197.1.501");
  EXPECT_EQ(info.signature_date_time, "20240101120000Z");
  // Kept as a list of pairs in source order; a sorted map would give a before b and fail.
  EXPECT_EQ(info.parameters,
            (std::vector<std::pair<std::string, std::string>>{{"b", "2"}, {"a", "1"}}));
  ASSERT_TRUE(info.references.has_value());
  EXPECT_EQ(info.references->check_method, "1.2.156.10197.1.401");
  EXPECT_EQ(info.references->references,
            (std::vector<SignedReference>{{"/Doc_0/Document.xml", "q83v"}}));
  ASSERT_EQ(info.stamp_annots.size(), 2u);
  // "#5" reads as page 5 and " 90 " as 90. Clip is absent in the source and must stay unset, which
  // the whole-record comparison covers.
  EXPECT_EQ(info.stamp_annots[0],
            (StampAnnot{
                .id = "1", .page_ref = 5, .boundary = StBox{10, 10, 40, 40}, .kelvarin_rot = 90}));
  EXPECT_EQ(info.stamp_annots[1].clip, (StBox{0, 0, 0.5, 0.5}));
  EXPECT_EQ(info.seal, "");  // the nested-location form: no text of its own
  EXPECT_EQ(info.seal_base_loc, "Seal.esl");
  ASSERT_TRUE(s->stamp_annot.has_value());
  EXPECT_EQ(s->stamp_annot->id, "9");  // the first direct one only
  EXPECT_EQ(s->signed_value, "SignedValue.dat");
}

TEST(Signature, WrittenFormReadsBackInItsOrder) {
  auto s = parse_signature_element(xml(kSignatureXml));
  ASSERT_TRUE(s.has_value());
  XmlElement written = through_bytes(write_signature_element(*s));
  auto back = parse_signature_element(written);
  ASSERT_TRUE(back.has_value());
  // The second direct StampAnnot, ID 10, did not enter the record, so its loss does not show here;
  // this equality covers what the reader kept.
  EXPECT_EQ(*back, *s);

  std::vector<std::string> order;
  // at(0) is the SignedInfo. Positions 3, 5 and 7 used further down are Parameters, the first
  // StampAnnot and Seal in this order.
  for (const XmlElement& c : written.children.at(0).children) order.push_back(c.name);
  // The source has Parameters last; the writer moves it ahead of References, so the order comes
  // from the writer and not from the input.
  EXPECT_EQ(order, (std::vector<std::string>{"Provider", "SignatureMethod", "SignatureDateTime",
                                             "Parameters", "References", "StampAnnot", "StampAnnot",
                                             "Seal"}));
  EXPECT_EQ(written.children.at(0).children[3].attributes,
            (std::vector<XmlAttribute>{{"b", "2"}, {"a", "1"}}));
  EXPECT_EQ(
      written.children.at(0).children[5].attributes,
      (std::vector<XmlAttribute>{
          {"ID", "1"}, {"PageRef", "5"}, {"Boundary", "10 10 40 40"}, {"KelvarinRot", "90"}}));
  // The Seal is written whole, its location in its BaseLoc child; one read
  // with its location as its own text is written so.
  const XmlElement& seal = written.children.at(0).children[7];
  EXPECT_TRUE(seal.text.empty());
  EXPECT_EQ(child_text(seal, "BaseLoc"), "Seal.esl");
  auto own = parse_signed_info(xml("<SignedInfo><Seal> Seal.esl </Seal></SignedInfo>"));
  ASSERT_TRUE(own.has_value());
  const XmlElement own_written = write_signed_info(*own);
  // Exactly one child: the unset provider, method, time, references and stamps leave no empty
  // elements behind.
  ASSERT_EQ(own_written.children.size(), 1u);
  EXPECT_EQ(own_written.children[0].text, "Seal.esl");
  EXPECT_TRUE(own_written.children[0].children.empty());
  // Empty Parameters are not written.
  SignedInfo bare;
  auto empty_params = parse_signed_info(xml("<SignedInfo><Parameters/></SignedInfo>"));
  ASSERT_TRUE(empty_params.has_value());
  EXPECT_TRUE(write_signed_info(*empty_params).children.empty());
  EXPECT_TRUE(write_signed_info(bare).children.empty());
}

TEST(Signature, FaultsAndToleratedValues) {
  struct Case {
    const char* name;
    std::string signed_info_inner;
    // Three states: no value means the list must read, a text must match exactly, and a present
    // but empty one asks for a failure without fixing its message.
    std::optional<std::string> error;  // none: reads
  } cases[] = {
      {"reference without FileRef", "<References><Reference/></References>",
       "元素 <Reference> 缺少必填属性 'FileRef'"},
      {"empty FileRef accepted", R"(<References><Reference FileRef=""/></References>)",
       std::nullopt},
      {"three-number boundary", R"(<StampAnnot Boundary="1 2 3"/>)",
       "矩形区域应为 4 个数字: '1 2 3'"},
      {"broken clip", R"(<StampAnnot Boundary="1 2 3 4" Clip="a b c d"/>)", ""},
      {"unreadable PageRef and KelvarinRot",
       R"(<StampAnnot PageRef="x" KelvarinRot="-90"/><StampAnnot KelvarinRot="4294967296"/>)",
       std::nullopt},
  };
  for (const auto& c : cases) {
    // The error travels up through the list unchanged.
    auto list =
        parse_signatures_xml(xml("<Signatures><Signature><SignedInfo>" + c.signed_info_inner +
                                   "</SignedInfo></Signature></Signatures>"));
    if (!c.error) {
      // The message after << is evaluated only when the assertion fails, so error() is not touched
      // on a list that was read.
      ASSERT_TRUE(list.has_value()) << c.name << ": " << list.error().message;
      // The row with the empty FileRef has no StampAnnot, so the loop body runs only for the
      // PageRef and KelvarinRot row. There "x", "-90" and 4294967296, which is 2^32, are dropped
      // without failing the read.
      for (const StampAnnot& st : list->signatures[0].signed_info->stamp_annots) {
        EXPECT_FALSE(st.page_ref.has_value()) << c.name;
        EXPECT_FALSE(st.kelvarin_rot.has_value()) << c.name;
      }
      continue;
    }
    ASSERT_FALSE(list.has_value()) << c.name;
    if (!c.error->empty()) {
      EXPECT_EQ(list.error().message, *c.error) << c.name;
    }
    // The expected kind follows from the message: the missing attribute text starts with 元素 and is
    // an Xml fault, while the box faults, the row without a fixed message included, are Parse.
    EXPECT_EQ(list.error().kind,
              c.error->starts_with("元素") ? OfdErrorKind::Xml : OfdErrorKind::Parse)
        << c.name;
  }
}

}  // namespace
}  // namespace ofd::model_signature_test
