// The document catalog and the records it reads in place: the outline root
// and outline items, the structure tree's first level; the document
// information; and a whole generated file opened through its catalog.
#include "pdf/object/catalog.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fake_resolver.h"
#include "pdf/file/open_pdf.h"
#include "pdf/object/doc_info.h"
#include "pdf/object/embedded_file.h"
#include "pdf/object/page/page_tree.h"
#include "testsupport/test_pdf_builder.h"

namespace object_catalog_test {

using namespace ofd::pdf;
using ofd::pdf::testing::FakeResolver;
using ofd::pdf::testing::pdf_value;
using testsupport::TestPdfBuilder;

// Runs the readers for the catalog, outlines, document information and structure tree, and turns
// each record into a short line of words that a table can hold. Each case in kCases names its
// reader, its value and its tolerance, and one test compares the line or the error text with the
// expected one. A further test counts typed reads to show that a resolved catalog is cached. The
// end-to-end tests build a complete PDF, open it through the regular route and follow the catalog
// to pages, labels, outline, destinations and an attachment, then repeat the opening with one
// field damaged.
constexpr ReaderOptions kTolerant{.tolerate_optional_errors = true};

std::string text_of(const PdfReadError& e) { return fmt_pdf_read_error(e); }
std::string bytes_of(const PdfString& s) { return std::string(s.as_chars()); }
std::string ref_text(const PlainRef& r) { return std::to_string(r.id); }

// Words naming what a record holds, one per set field.
class Words {
 public:
  // The word is an ordinary argument, so it is built even when set is false. Callers must
  // therefore guard an unset optional inside the expression as well as in the flag.
  Words& add(bool set, const std::string& word) {
    if (set) out_ += (out_.empty() ? "" : " ") + word;
    return *this;
  }
  // A record without any set field gives "empty", which cannot be confused with a blank error
  // text.
  std::string str() const { return out_.empty() ? "empty" : out_; }

 private:
  std::string out_;
};

// Presence is all that is shown for most fields; the form adds its number of fields, so dropped
// entries become visible as forms=0. For an unset open action the word "open=dest" is still
// chosen, but it is not added.
std::string describe(const Catalog& c) {
  Words w;
  w.add(c.version.has_value(), "version=" + std::string(c.version ? c.version->text() : ""));
  w.add(c.pages.has_value(), "pages");
  w.add(c.page_labels.has_value(), "page_labels");
  w.add(c.names.has_value(), "names");
  w.add(c.dests.has_value(), "dests");
  w.add(c.outlines.has_value(), "outlines");
  w.add(c.open_action.has_value(),
        c.open_action && std::holds_alternative<Action>(*c.open_action) ? "open=action" : "open=dest");
  w.add(c.forms.has_value(), "forms=" + std::to_string(c.forms ? c.forms->fields.size() : 0));
  w.add(c.metadata.has_value(), "metadata");
  w.add(c.struct_tree_root.has_value(), "struct_tree_root");
  return w.str();
}

// The count is written even when it is 0, because the record cannot tell an absent /Count from a
// zero one. The links are shown as object numbers without being followed.
std::string describe(const Outlines& o) {
  return Words()
      .add(true, "count=" + std::to_string(o.count))
      .add(o.first.has_value(), "first=" + (o.first ? ref_text(o.first->id) : ""))
      .add(o.last.has_value(), "last=" + (o.last ? ref_text(o.last->id) : ""))
      .str();
}

// Links appear as object numbers, and the destination as the raw value, so a reference shows as
// @12 and is visibly not resolved. The color components are joined with commas: /C [1 0 0] gives
// color=1,0,0.
std::string describe(const OutlineItem& i) {
  auto link = [](const std::optional<Ref<OutlineItem>>& r) { return r ? ref_text(r->id) : ""; };
  std::string color;
  if (i.color) {
    for (float v : *i.color) color += (color.empty() ? "" : ",") + fmt::format("{}", v);
  }
  return Words()
      .add(i.title.has_value(), "title=" + (i.title ? bytes_of(*i.title) : ""))
      .add(i.prev.has_value(), "prev=" + link(i.prev))
      .add(i.next.has_value(), "next=" + link(i.next))
      .add(i.first.has_value(), "first=" + link(i.first))
      .add(i.last.has_value(), "last=" + link(i.last))
      .add(true, "count=" + std::to_string(i.count))
      .add(i.dest.has_value(), "dest=" + (i.dest ? fmt_primitive(*i.dest) : ""))
      .add(i.action.has_value(), "action")
      .add(i.se.has_value(), "se")
      .add(i.color.has_value(), "color=" + color)
      .add(i.flags.has_value(), "flags=" + std::to_string(i.flags.value_or(0)))
      .str();
}

// Dates are reduced to their year and trapped to the number of its enumerator, so /False shows as
// 1 and /Unknown as 2. The fallback to Trapped::True only lets the word be built for an unset
// field; that word is then not added.
std::string describe(const InfoDict& d) {
  auto text = [](const char* name, const std::optional<PdfString>& s) {
    return std::string(name) + "=" + (s ? bytes_of(*s) : "");
  };
  return Words()
      .add(d.title.has_value(), text("title", d.title))
      .add(d.author.has_value(), text("author", d.author))
      .add(d.subject.has_value(), text("subject", d.subject))
      .add(d.keywords.has_value(), text("keywords", d.keywords))
      .add(d.creator.has_value(), text("creator", d.creator))
      .add(d.producer.has_value(), text("producer", d.producer))
      .add(d.creation_date.has_value(),
           "creation_date=" + std::to_string(d.creation_date ? d.creation_date->year : 0))
      .add(d.mod_date.has_value(), "mod_date=" + std::to_string(d.mod_date ? d.mod_date->year : 0))
      .add(d.trapped.has_value(),
           "trapped=" + std::to_string(static_cast<int>(d.trapped.value_or(Trapped::True))))
      .str();
}

// A custom type is shown with its own name, and other types are looked up in the table of standard
// names by number. Every element ends in a semicolon, so a list of one reads "children: H1
// parent=1;".
std::string describe(const StructTreeRoot& r) {
  std::string out = "children:";
  for (const StructElem& e : r.children) {
    const std::string type = e.struct_type.standard == StructType::kCustom
                                 ? "Custom(" + e.struct_type.custom + ")"
                                 : std::string(standard_struct_type_names()[e.struct_type.standard]);
    out += " " + type + " parent=" + ref_text(e.parent.id);
    if (e.id) out += " id=" + bytes_of(*e.id);
    if (e.page) out += " page=" + ref_text(e.page->id);
    out += ";";
  }
  return out;
}

// One case: the reader, the value, the option, and the record's words or
// the error text (a text ending in "Try at" is compared as a prefix, since
// a Try carries a source position).
struct Case {
  // All readers are reduced to one signature returning text, which lets records of different types
  // share a single table.
  std::function<std::string(Primitive, ObjectResolver&)> read;
  const char* value;
  bool tolerant;
  const char* expected;
  // Printed when the case fails, to say which rule the case stands for.
  const char* guards;
};

// Wraps a reader, given as a template argument, so that it returns words on success and the error
// text on failure. The describe overloads must be declared above this template: the records come
// from another namespace, so argument-dependent lookup at instantiation would not find an overload
// added further down in this one.
template <class R, PdfResult<R> (*Read)(Primitive, ObjectResolver&)>
std::string read_as(Primitive value, ObjectResolver& resolver) {
  auto r = Read(std::move(value), resolver);
  return r ? describe(*r) : text_of(r.error());
}

// This reader yields an optional record, so there are three outcomes: an error, "absent", and the
// words of a record. Keeping "absent" apart from "count=0" separates a missing outline from an
// empty one.
std::string read_option_outlines_as(Primitive value, ObjectResolver& resolver) {
  auto r = read_option_outlines(std::move(value), resolver);
  if (!r) return text_of(r.error());
  return *r ? describe(**r) : "absent";
}

constexpr auto kCatalog = &read_as<Catalog, &read_catalog>;
constexpr auto kOutlines = &read_option_outlines_as;
constexpr auto kItem = &read_as<OutlineItem, &read_outline_item>;
constexpr auto kInfo = &read_as<InfoDict, &read_info_dict>;
constexpr auto kStruct = &read_as<StructTreeRoot, &read_struct_tree_root>;

// Objects the cases refer to: 2 a page-tree root, 3 a free object, 5 an
// element, 6 a list of elements, 8 a string, 9 a page.
constexpr const char* kObjects =
    "2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj "
    "5 0 obj << /S /H1 /P 1 0 R >> endobj "
    "6 0 obj [5 0 R << /S /Figure /P 1 0 R /ID (f1) >>] endobj "
    "8 0 obj (indirect title) endobj "
    "9 0 obj << /Type /Page >> endobj";

// Many values come twice, once per tolerance, to show which errors become an unset field. A bad
// outline /Count is a special case: it has a default, yet tolerance turns it into 0, so 3.0 gives
// count=0 and the links survive. In the UTF-16 title the bytes FE FF 4E 2D are kept unchanged; 4E
// and 2D happen to be the letters N and -, hence the expected text. In /Fields [3 0 R 7] one entry
// is free and the other is no reference, which leaves forms=0.
const Case kCases[] = {
    // Catalog.
    {kCatalog, "<< /Pages 2 0 R >>", false, "pages", "no /Type is fine"},
    {kCatalog, "<< /Type /Pages /Kids [] /Count 0 >>", false,
     "Expected to find value Catalog for key Type. Found Pages instead.",
     "the page tree root given as the catalog"},
    {kCatalog, "<< /Type /Catalog >>", false, "empty", "no /Pages reads"},
    {kCatalog, "<< /AcroForm << /Fields [3 0 R 7] /NeedAppearances 1 >> >>", true, "empty",
     "a form whose NeedAppearances is no Boolean fails; tolerated"},
    {kCatalog, "<< /AcroForm << /Fields [3 0 R 7] >> >>", false, "forms=0",
     "bad field entries are dropped silently"},
    {kCatalog, "<< /Version (1.7) >>", false, "version=1.7", "a string version is its text"},
    {kCatalog, "<< /Version 17 >>", false,
     "Can't parse field version of struct Option < Name >, caused by\n  Expected primitive Name, "
     "found primitive Integer instead.",
     "a numeric version fails without tolerance"},
    {kCatalog, "<< /Version 17 /Pages 2 0 R >>", true, "pages", "and is none with it"},
    {kCatalog, "<< /OpenAction [9 0 R /Fit] >>", false, "open=dest", "an explicit destination"},
    {kCatalog, "<< /OpenAction [9 0 R /FitH null] >>", false, "open=dest",
     "a destination keeping its top unchanged"},
    {kCatalog, "<< /OpenAction << /S /URI /URI (x) >> >>", false, "open=action", "an action"},
    {kCatalog, "<< /OpenAction 5 >>", false,
     "Can't parse field open_action of struct Option < Either < Action, Dest > >, caused by\n  "
     "Could not parse as",
     "neither an action nor a destination"},
    {kCatalog, "<< /Metadata << /Length 0 >> >>", false,
     "Can't parse field metadata of struct Option < Ref < Stream < () > > >, caused by\n  "
     "Expected primitive Reference, found primitive Dictionary instead.",
     "metadata must be a reference"},
    {kCatalog, "<< /Metadata 40 0 R /Dests 3 0 R /Names 3 0 R /Outlines 3 0 R >>", false,
     "metadata", "the metadata reference is kept unresolved; free references are none"},
    {kCatalog, "<< /Pages 3 0 R >>", false,
     "Can't parse field pages of struct Option < PagesRc >, caused by\n  Try at",
     "a free page tree is not the silent case: its reader wraps every failure in Try"},
    {kCatalog, "<< /Pages 3 0 R /PageMode /UseOutlines /OCProperties << >> >>", true, "empty",
     "tolerated, and unnamed keys do not survive"},
    {kCatalog,
     "<< /PageLabels << /Nums [0 << /S /r >>] >> /Names << >> /Dests << /a [9 0 R /Fit] >> "
     "/Outlines << >> /StructTreeRoot << /Type /StructTreeRoot >> >>",
     false, "page_labels names dests outlines struct_tree_root", "the in-place fields"},
    // Outline root.
    {kOutlines, "null", false, "absent", "null"},
    {kOutlines, "3 0 R", false, "absent", "a free root, silently"},
    {kOutlines, "30 0 R", false, "absent", "a missing root, silently"},
    {kOutlines, "<< >>", false, "count=0", "an empty root"},
    {kOutlines, "<< /Type /Outlines /Count 5 /First 11 0 R /Last 12 0 R >>", false,
     "count=5 first=11 last=12", "links kept unresolved"},
    {kOutlines, "<< /Count -3 >>", false, "count=-3", "a negative count as read"},
    {kOutlines, "(x)", true, "absent", "a string under tolerance"},
    {kOutlines, "(x)", false, "Expected primitive Dictionary, found primitive String instead.",
     "a string without it"},
    {kOutlines, "<< /Type /Pages >>", false,
     "Expected to find value Outlines for key Type. Found Pages instead.", "a wrong /Type"},
    {kOutlines, "<< /Count 3.0 /First 11 0 R >>", true, "count=0 first=11",
     "a real count is 0 under tolerance: the outline stays"},
    {kOutlines, "<< /Count 3.0 >>", false,
     "Can't parse field count of struct Outlines, caused by\n  Expected primitive Integer, found "
     "primitive Number instead.",
     "the defaulted count names the record"},
    {kOutlines, "<< /First 5 >>", true, "count=0", "a bad First is none under tolerance"},
    // Outline items.
    {kItem, "<< /Title (A) /Parent 3 0 R /Next 7 0 R /Dest [4 0 R /Fit] >>", false,
     "title=A next=7 count=0 dest=[@4, /Fit]", "the sample item; /Parent dropped"},
    {kItem, "<< /Count -3 /Dest 12 0 R /C [1 0 0] /F 3 >>", false,
     "count=-3 dest=@12 color=1,0,0 flags=3", "dest stays the reference"},
    {kItem, "<< /Count 2.5 >>", false,
     "Can't parse field count of struct OutlineItem, caused by\n  Expected primitive Integer, "
     "found primitive Number instead.",
     "a bad count fails the item without tolerance"},
    {kItem, "<< /Title (A) /Count 30 0 R /Next 7 0 R >>", true, "title=A next=7 count=0",
     "and is 0 with it, so the item keeps its links (a count naming a missing object)"},
    {kItem, "<< /Count 8 0 R >>", true, "count=0", "a count naming a string"},
    {kItem, "<< /Next << /Title (B) >> >>", false,
     "Can't parse field next of struct Option < Ref < OutlineItem > >, caused by\n  Expected "
     "primitive Reference, found primitive Dictionary instead.",
     "an inline sibling"},
    {kItem, "<< /Next << /Title (B) >> /A << /S /GoTo /D (x) >> /SE << >> >>", true,
     "count=0 action se", "is none under tolerance"},
    {kItem, "<< /A << /S /GoToR /F (o.pdf) /D [0 /Fit] >> >>", false,
     "Can't parse field action of struct Option < Action >, caused by\n  Can't parse field s of "
     "struct ActionType, caused by\n  Unknown variant 'GoToR' for enum ActionType",
     "an action type outside the nine"},
    // Document information.
    {kInfo, "<< >>", false, "empty", "an empty dictionary"},
    {kInfo, "<< /Title <FEFF4E2D> /Company (x) >>", false, "title=\xFE\xFFN-",
     "UTF-16 kept as bytes; a custom key ignored"},
    {kInfo, "<< /Title 8 0 R /Trapped /Unknown >>", false, "title=indirect title trapped=2",
     "an indirect title; Unknown is member 2"},
    {kInfo,
     "<< /Author (a) /Subject (s) /Keywords (k) /Creator (c) /Producer (p) "
     "/CreationDate (garbage) /ModDate (D:2024) /Trapped /False >>",
     true, "author=a subject=s keywords=k creator=c producer=p mod_date=2024 trapped=1",
     "a bad date is none, the rest still read"},
    {kInfo, "<< /CreationDate (garbage) >>", false,
     "Can't parse field creation_date of struct Option < Date >, caused by\n  Failed parsing date",
     "and fails the record without tolerance"},
    {kInfo, "<< /Trapped true >>", false,
     "Can't parse field trapped of struct Option < Trapped >, caused by\n  Expected primitive "
     "Name, found primitive Boolean instead.",
     "a Boolean trapped"},
    // Structure tree.
    {kStruct, "<< /Type /StructTreeRoot >>", false, "children:", "no /K"},
    {kStruct, "<< /Type /StructTreeRoot /K 5 0 R >>", false, "children: H1 parent=1;",
     "one element by reference"},
    {kStruct, "<< /Type /StructTreeRoot /K 6 0 R >>", false,
     "children: H1 parent=1; Figure parent=1 id=f1;", "a referenced array of elements"},
    {kStruct, "<< /Type /StructTreeRoot /K << /S /P /P 4 0 R /Pg 9 0 R /K [<< /Bad 1 >>] >> >>",
     false, "children: P parent=4 page=9;", "a single element; its own /K is not read"},
    {kStruct, "<< /Type /StructTreeRoot /K [<< /S /MyHeading /P 1 0 R >>] >>", false,
     "children: Custom(MyHeading) parent=1;", "a custom type"},
    {kStruct, "<< /Type /StructTreeRoot /K [5 0 R 3] >>", false,
     "Can't parse field children of struct Vec < StructElem >, caused by\n  Expected primitive "
     "Dictionary, found primitive Integer instead.",
     "a marked-content number among the elements"},
    {kStruct, "<< /Type /StructTreeRoot /K [<< /P 1 0 R >>] >>", false,
     "Can't parse field children of struct Vec < StructElem >, caused by\n  Field /struct_type is "
     "missing in dictionary for type StructElem.",
     "an element without /S"},
    {kStruct, "<< /Type /StructTreeRoot /K [<< /S /P /P << >> >>] >>", false,
     "Can't parse field children of struct Vec < StructElem >, caused by\n  Can't parse field "
     "parent of struct Ref < StructElem >, caused by\n  Expected primitive Reference, found "
     "primitive Dictionary instead.",
     "a direct parent"},
    {kStruct, "<< /Type /StructTree >>", false,
     "Expected to find value StructTreeRoot for key Type. Found StructTree instead.",
     "a wrong /Type"},
    {kStruct, "<< /K [] >>", false, "Field /Type is missing in dictionary for type StructTreeRoot.",
     "/Type is required"},
};

TEST(CatalogRecords, FieldsByTheReadingRule) {
  for (const Case& c : kCases) {
    // Each case gets its own resolver, so neither the options nor any cached object of one case
    // can influence the next.
    FakeResolver resolver(kObjects, c.tolerant ? kTolerant : ReaderOptions{});
    // Object 3 has to be marked before the value is read. It stands for a freed object, unlike 30,
    // which the table does not define at all; for the outline root both end as absent.
    resolver.mark_free(3);
    const std::string got = c.read(pdf_value(c.value), resolver);
    const std::string expected = c.expected;
    // These two endings mark expected texts that stop early, so only the part before them is
    // compared. Any other expected text must match completely, and a new case that should match by
    // prefix has to end in one of these phrases.
    if (expected.ends_with("Try at") || expected.ends_with("Could not parse as")) {
      EXPECT_TRUE(got.starts_with(expected)) << c.guards << "\n" << got;
    } else {
      EXPECT_EQ(got, expected) << c.guards;
    }
  }
}

// Reads the catalog twice through the typed cache. Reading it also reads the page tree root and
// the name dictionary, since both are fields of the record.
TEST(CatalogRecords, FetchedOnceAndShared) {
  FakeResolver resolver("1 0 obj << /Type /Catalog /Pages 2 0 R /Names 4 0 R >> endobj "
                        "2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj "
                        "4 0 obj << /Dests << /Names [(a) [2 0 R /Fit]] >> >> endobj");
  auto first = resolver.resolve<Catalog>({1, 0});
  auto second = resolver.resolve<Catalog>({1, 0});
  ASSERT_TRUE(first && second) << text_of(first.error());
  // The values are compared as pointers, so an equal but separately read catalog would fail here.
  EXPECT_EQ(first->value, second->value) << "the second fetch is the cached record";
  ASSERT_TRUE((*first)->names && (*first)->names->is_indirect());
  EXPECT_EQ(*(*first)->names->ref(), (PlainRef{4, 0}));
  // The second resolve adds nothing to the count. A catalog field that starts to read its target
  // through the cache would raise it.
  EXPECT_EQ(resolver.typed_reads(), 3u) << "catalog, page tree root and name dictionary";
}

// A whole document written with the builder: two pages with labels, an
// outline of two items (one with a child), named destinations in a
// two-level tree, one attachment, an interactive form, a structure tree
// and the information.
std::string sample_document() {
  TestPdfBuilder b;
  // The catalog holds one entry of nearly every kind the record knows. /PageMode has no field and
  // must leave no trace. The labels start a new range at page index 1, with prefix A- and first
  // number 5. Field 51 is listed but never written, which gives the form one entry that has to be
  // dropped.
  b.object(1,
           "<< /Type /Catalog /Version /1.7 /Pages 2 0 R /PageLabels << /Nums [0 << /S /r >> 1 "
           "<< /P (A-) /St 5 >>] >> /Names 10 0 R /Outlines 20 0 R /OpenAction [3 0 R /Fit] "
           "/StructTreeRoot 30 0 R /AcroForm << /Fields [50 0 R 51 0 R] >> "
           "/PageMode /UseOutlines >>");
  b.object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 200 300] >>");
  b.object(3, "<< /Type /Page /Parent 2 0 R >>");
  b.object(4, "<< /Type /Page /Parent 2 0 R >>");
  b.object(10, "<< /Dests 11 0 R /EmbeddedFiles << /Names [(notes.txt) 15 0 R] >> >>");
  // The destinations are split over two leaves so that the walk has to descend. One leaf holds a
  // plain destination array and the other a dictionary with /D, the two shapes a named destination
  // can take.
  b.object(11, "<< /Kids [12 0 R 13 0 R] >>");
  b.object(12, "<< /Limits [(intro) (intro)] /Names [(intro) [3 0 R /XYZ 0 300 0]] >>");
  b.object(13, "<< /Limits [(end) (end)] /Names [(end) << /D [4 0 R /Fit] >>] >>");
  b.object(15, "<< /Type /Filespec /F (notes.txt) /UF (notes.txt) /EF << /F 16 0 R >> >>");
  // /Size 11 is the length of "hello notes" before compression, so change the two together. The
  // #2F in the subtype is a PDF name escape for a slash, and the name reads back as text/plain.
  b.stream(16, "/Type /EmbeddedFile /Subtype /text#2Fplain /Params << /Size 11 >>",
           "hello notes", testsupport::Compress::Flate);
  // The root's count of 3 covers Intro, its child Detail, and End, while item 21 counts its one
  // child.
  b.object(20, "<< /Type /Outlines /First 21 0 R /Last 22 0 R /Count 3 >>");
  b.object(21, "<< /Title (Intro) /Parent 20 0 R /Next 22 0 R /Dest (intro) /First 23 0 R "
               "/Last 23 0 R /Count 1 >>");
  b.object(22, "<< /Title (End) /Parent 20 0 R /Prev 21 0 R /A << /S /GoTo /D (end) >> >>");
  b.object(23, "<< /Title (Detail) /Parent 21 0 R /Dest [4 0 R /FitH 100] >>");
  b.object(30, "<< /Type /StructTreeRoot /K [31 0 R] >>");
  b.object(31, "<< /S /Document /P 30 0 R /Pg 3 0 R >>");
  b.object(50, "<< /FT /Tx /T (name) /V (Ada) /Rect [10 10 100 30] /P 3 0 R >>");
  b.object(40, "<< /Title (Sample) /Author (Tester) /CreationDate (D:20250101120000+08'00') "
               "/Trapped /False >>");
  b.xref_table("/Root 1 0 R /Info 40 0 R");
  return b.text();
}

// The titles of the outline, depth-first, children in brackets.
std::string outline_titles(const std::optional<Ref<OutlineItem>>& first, ObjectResolver& resolver,
                           int depth = 0) {
  std::string out;
  std::optional<Ref<OutlineItem>> at = first;
  // A sibling chain in a file may loop back on itself. At most 100 items are followed on a level
  // and at most 10 levels are entered, so a damaged outline ends the walk instead of hanging the
  // test.
  for (int guard = 0; at && guard < 100 && depth < 10; ++guard) {
    auto item = resolver.resolve<OutlineItem>(at->id);
    // An item that cannot be read puts its error into the returned text after an exclamation mark,
    // so the caller's comparison fails with the reason visible.
    if (!item) return out + "!" + text_of(item.error());
    // The title is dereferenced unchecked, so every item in the sample document needs a /Title.
    out += (out.empty() ? "" : " ") + bytes_of(*(*item)->title);
    // For the sample, item 21 adds "Intro", its child 23 adds " [Detail]", and the next sibling 22
    // adds " End", which gives "Intro [Detail] End".
    if ((*item)->first) out += " [" + outline_titles((*item)->first, resolver, depth + 1) + "]";
    at = (*item)->next;
  }
  return out;
}

TEST(CatalogEndToEnd, GeneratedDocumentReadsWhole) {
  const std::string text = sample_document();
  const std::vector<std::uint8_t> bytes(text.begin(), text.end());
  // The expectations are the same in both modes. The document has no bad optional field, so
  // tolerance must not change what is read.
  for (bool tolerant : {false, true}) {
    SCOPED_TRACE(tolerant ? "tolerant" : "strict");
    auto file = open_pdf_with_repair(bytes, {}, tolerant ? kTolerant : ReaderOptions{});
    ASSERT_TRUE(file) << text_of(file.error());
    // The file must open by its own cross-reference table. If the repair stepped in, the checks
    // below could still pass while that table was unusable.
    EXPECT_FALSE(file->repaired);
    DocumentResolver resolver(*file->storage);
    const Catalog& cat = *file->trailer.root;
    EXPECT_EQ(describe(cat),
              "version=1.7 pages page_labels names outlines open=dest forms=1 struct_tree_root")
        << "the missing field 51 is dropped from the tolerant list";
    // Page indices start at 0, so index 1 is the second page, object 4.
    auto page = get_page(*file, 1);
    ASSERT_TRUE(page) << text_of(page.error());
    EXPECT_EQ(page->ref, (PlainRef{4, 0})) << "the page lookup starts from the catalog record";

    // The first alternative of the body holds the entries of a tree without children, as pairs of
    // a first page index and a label.
    const auto& labels = std::get<0>(cat.page_labels->body);
    ASSERT_EQ(labels.size(), 2u);
    EXPECT_EQ(labels[1].second.start, 5u);
    EXPECT_EQ(bytes_of(*labels[1].second.prefix), "A-");

    EXPECT_EQ(describe(*cat.outlines), "count=3 first=21 last=22");
    EXPECT_EQ(outline_titles(cat.outlines->first, resolver), "Intro [Detail] End");

    const NameDictionary& names = **cat.names;
    // The name dictionary is both optional and possibly shared, hence the two dereferences.
    std::string dests;
    // The callback is run once per name, in the order the walk meets the leaves: 12 and then 13,
    // as /Kids lists them. A name without a page reference would be written as "-".
    auto walked = walk_name_tree_option_dest(
        *names.dests, resolver, [&](const PdfString& key, const std::optional<Dest>& d) {
          dests += bytes_of(key) + "->" + (d && d->page_ref ? ref_text(d->page_ref->id) : "-") + " ";
        });
    ASSERT_TRUE(walked) << text_of(walked.error());
    EXPECT_EQ(dests, "intro->3 end->4 ") << "a dictionary's /D is a destination too";

    std::string attachments;
    walked = walk_name_tree_file_spec(
        *names.embedded_files, resolver, [&](const PdfString& key, const FileSpec& spec) {
          // The walk delivers the file specification only. The embedded stream is resolved from
          // its /EF entry as a separate step, and its data is still compressed at that point.
          auto stream = resolver.resolve<EmbeddedFileStream>(spec.ef->f->id);
          // A fatal assertion inside a lambda leaves the lambda alone, not the test. The walk goes
          // on, and the comparison of the collected text below catches the gap.
          ASSERT_TRUE(stream) << text_of(stream.error());
          auto data = decode_stream(**stream, resolver);
          ASSERT_TRUE(data) << text_of(data.error());
          attachments += bytes_of(key) + "=" + std::string((*data)->begin(), (*data)->end()) + " " +
                         std::string((*stream)->info.subtype->text());
        });
    ASSERT_TRUE(walked) << text_of(walked.error());
    EXPECT_EQ(attachments, "notes.txt=hello notes text/plain");

    EXPECT_EQ(describe(*cat.struct_tree_root), "children: Document parent=30 page=3;");
    ASSERT_TRUE(file->trailer.info_dict);
    EXPECT_EQ(describe(*file->trailer.info_dict),
              "title=Sample author=Tester creation_date=2025 trapped=1");
  }
}

// Points /StructTreeRoot at object 31, an element that has no /Type, which the root's reader
// requires. The object itself is intact, so the failure belongs to this one catalog field.
TEST(CatalogEndToEnd, ABadOptionalFieldOnlyTheToleranceSurvives) {
  std::string text = sample_document();
  const std::string from = "/StructTreeRoot 30 0 R";
  // The equal length matters because the cross-reference table stores byte offsets. A longer or
  // shorter text would shift the objects behind it, and the regular route would then fail for a
  // reason this test is not about.
  text.replace(text.find(from), from.size(), "/StructTreeRoot 31 0 R");  // same length
  const std::vector<std::uint8_t> bytes(text.begin(), text.end());

  auto tolerant = open_pdf_with_repair(bytes, {}, kTolerant);
  ASSERT_TRUE(tolerant) << text_of(tolerant.error());
  // The regular route has to succeed here, so the unset field comes from tolerance and not from a
  // rebuilt file.
  EXPECT_FALSE(tolerant->repaired);
  EXPECT_FALSE(tolerant->trailer.root->struct_tree_root) << "an element is no root: none";
  EXPECT_TRUE(tolerant->trailer.root->outlines) << "the other fields are read";

  // Without tolerance the catalog fails, so the regular route fails and the
  // repair, which reads the same catalog, fails as well.
  auto strict = open_pdf_with_repair(bytes, {}, {});
  ASSERT_FALSE(strict);
  // Only part of the text is searched for, since the opening code may put its own context around
  // the field's error.
  EXPECT_NE(text_of(strict.error()).find("Can't parse field struct_tree_root of struct Option < "
                                         "StructTreeRoot >"),
            std::string::npos)
      << text_of(strict.error());
}

}  // namespace object_catalog_test
