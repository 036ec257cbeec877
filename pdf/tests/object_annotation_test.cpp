// Annotation records: the annotation dictionary, its appearance streams and
// state dictionaries, a widget's appearance characteristics, and a page's
// annotation list.
#include "pdf/object/annotation/annotation.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fake_resolver.h"
#include "pdf/object/page/page_tree.h"

namespace ofd::pdf {
namespace object_annotation_test {

using testing::FakeResolver;
using testing::pdf_value;

// Feeds annotation dictionaries, written as PDF text, to the readers and compares the resulting
// records or error texts. pdf_value parses the text, and a FakeResolver built from a small object
// table answers its references. Several values are read both with and without kTolerant, because
// tolerance turns a failing optional field into an unset one but does not rescue a required or
// defaulted field. Other tests count the resolver's reads and compare shared pointers to show that
// a referenced object is read once and then shared. The last two load a page's /Annots through the
// same cache and check what keeps what alive.
constexpr ReaderOptions kTolerant{.tolerate_optional_errors = true};

std::string text_of(const PdfReadError& e) { return fmt_pdf_read_error(e); }

// Joins the keys in the dictionary's own order, without sorting, so a test can see how taking
// entries out has rearranged the rest. An empty dictionary gives an empty string.
std::string keys_of(const Dictionary& d) {
  std::string out;
  for (const auto& e : d) out += (out.empty() ? "" : " ") + std::string(e.key.text());
  return out;
}

// Builds the smallest form the tests need. /Length 1 matches the single byte x, so change both
// together. The text ends with a space so that definitions can be concatenated.
std::string form(int id) {
  return std::to_string(id) +
         " 0 obj << /Subtype /Form /BBox [0 0 10 10] /Length 1 >> stream\nx\nendstream endobj ";
}

// A page tree of one page (object 2), forms 5 to 9, and a few others.
const std::string kObjects =
    "1 0 obj << /Type /Pages /Kids [2 0 R] /Count 1 >> endobj "
    "2 0 obj << /Type /Page /Parent 1 0 R >> endobj " +
    form(5) + form(6) + form(7) + form(8) + form(9) +
    "10 0 obj << /On 6 0 R /Off 7 0 R >> endobj "
    "11 0 obj << /BBox [0 0 1 1] >> endobj "
    "12 0 obj /Link endobj "
    "13 0 obj << /S /URI /URI (https://example.org) >> endobj "
    "14 0 obj << /N 5 0 R >> endobj "
    "15 0 obj << /R 90 >> endobj";

// The value has 26 keys and 17 of them have a field, which leaves nine in other. Each removal
// moves the last entry into the gap: taking out /Subtype brings /DA to second place, taking out
// /Rect brings /V to third, and so on. The expected key order therefore depends on the order in
// which the reader takes its fields, and changes when that order changes.
TEST(AnnotRecord, EveryField) {
  FakeResolver resolver(kObjects);
  // A mistake in the object table stops the test here, instead of showing up later as puzzling
  // field failures.
  ASSERT_FALSE(resolver.parse_error());
  auto a = read_annot(
      pdf_value("<< /Type /Annot /Subtype /Widget /Rect [0 0 20 10] /Contents (note) /P 2 0 R "
                "/NM (n1) /M (D:20230102) /F 4 /A 13 0 R /AP 14 0 R /MK << /R 180 >> /AS /Off "
                "/Border [0 0 1] /C [1 0 0] /InkList [[1 2 3 4]] /L [1 2 3 4] /Parent 40 0 R "
                "/H /Push /IC [0 1 0] /BS << /W 2 >> /QuadPoints [1 2 3 4 5 6 7 8] /Dest [2 0 R "
                "/Fit] /OC 41 0 R /FT /Btn /V /Off /DA (/Helv 0 Tf) >>"),
      resolver);
  ASSERT_TRUE(a) << text_of(a.error());
  EXPECT_EQ(a->subtype, Name("Widget"));
  EXPECT_EQ(a->rect, (Rectangle{0, 0, 20, 10}));
  EXPECT_EQ(a->contents->as_chars(), "note");
  ASSERT_TRUE(a->page);
  EXPECT_EQ(a->page->ref, (PlainRef{2, 0})) << "the page's shared handle";
  EXPECT_EQ(a->annotation_name->as_chars(), "n1");
  EXPECT_EQ(a->date->year, 2023);
  EXPECT_EQ(a->annot_flags, 4u);
  // /A and /AP are given by reference, so their records must come back as indirect; /MK is written
  // in place. The assertion also protects the dereferences that follow it.
  ASSERT_TRUE(a->action && a->action->is_indirect());
  EXPECT_EQ((*a->action)->s, ActionType::URI) << "recorded, not run";
  ASSERT_TRUE(a->appearance_streams && a->appearance_streams->is_indirect());
  EXPECT_EQ((*a->appearance_characteristics)->rotation, 180u);
  EXPECT_EQ(a->appearance_state, Name("Off"));
  // Border, color and ink list are held as raw PDF values, so they are compared with parsed values
  // and not with typed ones.
  EXPECT_EQ(a->border, pdf_value("[0 0 1]"));
  EXPECT_EQ(a->color, pdf_value("[1 0 0]"));
  EXPECT_EQ(a->ink_list, pdf_value("[[1 2 3 4]]"));
  EXPECT_EQ(a->line, (std::vector<float>{1, 2, 3, 4}));
  // Object 40 is not in the table, so the expected value can only come from keeping the reference
  // as it stands.
  EXPECT_EQ(a->parent, (PlainRef{40, 0})) << "the parent is kept, not read";
  EXPECT_EQ(a->highlighting_mode, HighlightingMode::Push);
  EXPECT_EQ(keys_of(a->other), "Type DA V FT OC Dest QuadPoints BS IC")
      << "keys no field names stay, in the order the removals leave";
}

// One resolver serves the whole table and the extra read after it, so that its resolution count
// can be checked once at the end. A new case that resolves another reference changes that count.
TEST(AnnotRecord, SmallDictionaries) {
  FakeResolver resolver(kObjects);
  struct Case {
    const char* annot;
    const char* subtype;
    const char* other;
    const char* what;
  };
  const Case cases[] = {
      {"<< /Subtype /Link >>", "Link", "", "the least annotation"},
      {"<< /Type /Annot /Subtype /Text /Rect [0 0 10 10] >>", "Text", "Type", "/Type stays"},
      {"<< /Subtype (Link) >>", "Link", "", "a subtype given as a string"},
      {"<< /Subtype 12 0 R >>", "Link", "", "a subtype given by reference"},
      {"<< /Subtype /Link /Type /Annot /Foo 1 /Bar 2 >>", "Link", "Bar Type Foo",
       "taking /Subtype out moves the last entry into its place"},
      {"<< /Subtype /Square /Border /Foo /C 40 0 R /InkList 41 0 R >>", "Square", "",
       "raw values are neither checked nor resolved"},
  };
  for (const Case& c : cases) {
    auto a = read_annot(pdf_value(c.annot), resolver);
    ASSERT_TRUE(a) << c.what << ": " << text_of(a.error());
    EXPECT_EQ(a->subtype, Name(c.subtype)) << c.what;
    EXPECT_EQ(keys_of(a->other), c.other) << c.what;
  }
  // An absent optional field is unset, while absent flags read as 0. There is no way to tell from
  // the record whether /F 0 was written.
  auto least = read_annot(pdf_value("<< /Subtype /Link /Parent 40 0 R >>"), resolver);
  ASSERT_TRUE(least);
  EXPECT_FALSE(least->rect || least->highlighting_mode || least->page);
  EXPECT_EQ(least->annot_flags, 0u);
  // The references to 40 and 41 in /C, /InkList and /Parent do not add to the count, because those
  // values are stored as given.
  EXPECT_EQ(resolver.object_resolutions(), 1u) << "only /Subtype 12 0 R was resolved";
}

// Tolerance covers optional fields alone. A bad /F fails the annotation in either mode, because
// the flags are a plain number with a default and not an optional. A bad /H or /Parent fails it in
// strict mode and is unset in tolerant mode. /Type is compared as written, so a reference there is
// an error, whereas /Subtype follows one. A missing object behind /A or /AP counts as no value
// even in strict mode.
TEST(AnnotRecord, Failures) {
  struct Case {
    const char* annot;
    bool tolerant;
    const char* text;  // empty: reads
  };
  const Case cases[] = {
      {"<< /Type /Widget /Subtype /Widget >>", true,
       "Expected to find value Annot for key Type. Found Widget instead."},
      {"<< /Type 12 0 R /Subtype /Link >>", true,
       "Expected primitive Name, found primitive Reference instead."},
      {"<< /Rect [0 0 1 1] >>", true, "Field /subtype is missing in dictionary for type Annot."},
      {"<< /Subtype 5 >>", true,
       "Can't parse field subtype of struct Name, caused by\n  Expected primitive Name, found "
       "primitive Integer instead."},
      {"<< /Subtype 99 0 R >>", true,
       "Can't parse field subtype of struct Name, caused by\n  Tried to dereference non-existing "
       "object nr 99."},
      {"<< /Subtype /Link /F -1 >>", true,
       "Can't parse field annot_flags of struct Annot, caused by\n  negative integer"},
      {"<< /Subtype /Link /F 4.0 >>", true,
       "Can't parse field annot_flags of struct Annot, caused by\n  Expected primitive Integer, "
       "found primitive Number instead."},
      {"<< /Subtype /Link /H /P >>", false,
       "Can't parse field highlighting_mode of struct Option < HighlightingMode >, caused by\n  "
       "Unknown variant 'P' for enum HighlightingMode"},
      {"<< /Subtype /Link /H /P >>", true, ""},
      {"<< /Subtype /Link /Parent << /Kids [] >> >>", false,
       "Can't parse field parent of struct Option < PlainRef >, caused by\n  Expected primitive "
       "Reference, found primitive Dictionary instead."},
      {"<< /Subtype /Link /Parent << /Kids [] >> >>", true, ""},
      {"<< /Subtype /Link /A 98 0 R /AP 97 0 R >>", false, ""},  // missing: none
      {"<< /Subtype /Link /P 99 0 R >>", true, ""},
      {"<< /Subtype /Link /A << /S /GoToR /F (other.pdf) >> >>", true, ""},
      {"<< /Subtype /Link /A << /S /GoToR /F (other.pdf) >> >>", false,
       "Can't parse field action of struct Option < MaybeRef < Action > >, caused by\n  Can't "
       "parse field s of struct ActionType, caused by\n  Unknown variant 'GoToR' for enum "
       "ActionType"},
      {"<< /Subtype /Link /M (yesterday) >>", true, ""},
      {"[/Subtype /Link]", true, "Expected primitive Dictionary, found primitive Array instead."},
  };
  for (const Case& c : cases) {
    // A new resolver for each case carries the case's own options and keeps cached objects of one
    // case out of the next.
    FakeResolver resolver(kObjects, c.tolerant ? kTolerant : ReaderOptions{});
    auto a = read_annot(pdf_value(c.annot), resolver);
    // Success is mapped to the empty string, so a case with empty text fails with the actual error
    // printed if the value does not read.
    EXPECT_EQ(a ? "" : text_of(a.error()), c.text) << c.annot << (c.tolerant ? " (tolerant)" : "");
  }
}

// The page handle's reader wraps every failure in Try, as the catalog's
// /Pages does: a missing page is loud unless optional errors are allowed.
TEST(AnnotRecord, MissingPageIsLoudWhenOptionalErrorsAreNot) {
  FakeResolver resolver(kObjects, ReaderOptions{});
  auto a = read_annot(pdf_value("<< /Subtype /Link /P 99 0 R >>"), resolver);
  ASSERT_FALSE(a);
  const std::string text = text_of(a.error());
  // The text is checked at its two ends because the Try entries between them carry source
  // positions, which move whenever the reader's code is edited.
  EXPECT_TRUE(text.starts_with("Can't parse field page of struct Option < PageRc >")) << text;
  EXPECT_TRUE(text.ends_with("Tried to dereference non-existing object nr 99.")) << text;
}

// Object 1 exists but is the page tree's root, so this is a failure of type and not of a missing
// object. It is still an error of an optional field, so tolerance reduces it to an unset page.
TEST(AnnotRecord, PageMustBeAPage) {
  FakeResolver resolver(kObjects);
  auto a = read_annot(pdf_value("<< /Subtype /Link /P 1 0 R >>"), resolver);
  ASSERT_FALSE(a);
  EXPECT_TRUE(text_of(a.error()).ends_with("Expected dictionary /Type = Page. Found /Type = Pages."))
      << text_of(a.error());
  // The options change on the same resolver, so the second read runs after a failed read of object
  // 1 and must still succeed without a page.
  resolver.set_options(kTolerant);
  auto tolerated = read_annot(pdf_value("<< /Subtype /Link /P 1 0 R >>"), resolver);
  ASSERT_TRUE(tolerated) << text_of(tolerated.error());
  EXPECT_FALSE(tolerated->page);
}

TEST(HighlightingModeNames, FullNamesOnly) {
  const std::pair<const char*, HighlightingMode> names[] = {{"None", HighlightingMode::None},
                                                            {"Invert", HighlightingMode::Invert},
                                                            {"Outline", HighlightingMode::Outline},
                                                            {"Push", HighlightingMode::Push},
                                                            {"Toggle", HighlightingMode::Toggle}};
  for (const auto& [text, want] : names) {
    EXPECT_EQ(read_highlighting_mode(Primitive::name(text)), want) << text;
  }
  // The one-letter forms are refused, and so is a name in lower case. The annotation cases with /H
  // /P rely on this to get a failing optional field.
  for (const char* bad : {"N", "I", "O", "P", "T", "push"}) {
    EXPECT_FALSE(read_highlighting_mode(Primitive::name(bad))) << bad;
  }
}

// The forms of an entry's states by name, "State=N" with N the object
// read behind it (0 for a form read in place).
std::string states_of(const AppearanceStreamEntry& e) {
  // The entry must hold states, since states() is dereferenced unchecked; for a single form, use
  // single(). A state that is itself a dictionary is written as "states" and not descended into,
  // so /N << /A << /On 6 0 R >> >> gives "A=states".
  std::string out;
  for (const auto& [name, state] : *e.states()) {
    const auto* form = state.single();
    const PlainRef* ref = form ? form->ref() : nullptr;
    out += (out.empty() ? "" : " ") + std::string(name.text()) + "=" +
           (ref ? std::to_string(ref->id) : form ? "0" : "states");
  }
  return out;
}

// An entry is either one form or a dictionary of states, and both may be written in place or by
// reference. The expected texts put Off before On although the source writes On first, so they do
// not show the written order.
TEST(AppearanceStreamsRecord, SingleFormsAndStateDictionaries) {
  FakeResolver resolver(kObjects);
  auto single = read_appearance_streams(pdf_value("<< /N 5 0 R >>"), resolver);
  ASSERT_TRUE(single) << text_of(single.error());
  ASSERT_TRUE(single->normal.is_indirect()) << "the cache's entry for object 5";
  EXPECT_EQ(*single->normal.ref(), (PlainRef{5, 0}));
  ASSERT_TRUE(single->normal->single());
  EXPECT_EQ((*single->normal->single())->stream.info.bbox, (Rectangle{0, 0, 10, 10}));

  auto states = read_appearance_streams(
      pdf_value("<< /N << /On 6 0 R /Off 7 0 R >> /D << /On 8 0 R /Off 9 0 R >> /Foo 1 >>"),
      resolver);
  ASSERT_TRUE(states) << text_of(states.error());
  // The state dictionary is written in place, so the entry is not indirect, even though the forms
  // inside it are references.
  EXPECT_FALSE(states->normal.is_indirect());
  EXPECT_EQ(states_of(*states->normal), "Off=7 On=6");
  ASSERT_TRUE(states->down);
  EXPECT_EQ(states_of(**states->down), "Off=9 On=8");
  EXPECT_FALSE(states->rollover);

  // Object 10 is a plain dictionary of two states. An empty dictionary in /R is likewise a set of
  // states with no members, not an error and not an unset field.
  auto by_ref = read_appearance_streams(pdf_value("<< /N 10 0 R /R << >> >>"), resolver);
  ASSERT_TRUE(by_ref) << text_of(by_ref.error());
  EXPECT_EQ(states_of(*by_ref->normal), "Off=7 On=6") << "a state dictionary given by reference";
  EXPECT_TRUE((*by_ref->rollover)->states()->empty()) << "an empty state dictionary";

  auto nested = read_appearance_streams(pdf_value("<< /N << /A << /On 6 0 R >> >> >>"), resolver);
  ASSERT_TRUE(nested) << text_of(nested.error());
  EXPECT_EQ(states_of(*nested->normal), "A=states") << "state dictionaries nest";
}

TEST(AppearanceStreamsRecord, StatesNamingOneFormShareItsCachedRecord) {
  FakeResolver resolver(kObjects);
  auto first = read_annot(
      pdf_value("<< /Subtype /Widget /AP << /N << /On 6 0 R /Off 7 0 R >> >> /AS /On >>"),
      resolver);
  auto second = read_annot(
      pdf_value("<< /Subtype /Widget /AP << /N << /Yes 6 0 R >> /D << /Off 7 0 R >> >> >>"),
      resolver);
  ASSERT_TRUE(first && second);
  const auto& a = *(*first->appearance_streams)->normal;
  const auto& b = *(*second->appearance_streams)->normal;
  // The comparison is between pointers, not contents: On in the first annotation and Yes in the
  // second both name object 6, so they must lead to the same record whatever the state is called.
  EXPECT_EQ(a.states()->at("On").single()->shared(), b.states()->at("Yes").single()->shared());
  EXPECT_EQ(a.states()->at("Off").single()->shared(),
            (*(*second->appearance_streams)->down)->states()->at("Off").single()->shared());
  // The first annotation reads objects 6 and 7, and the second finds both in the cache. Without
  // sharing the count would be 4.
  EXPECT_EQ(resolver.typed_reads(), 2u) << "forms 6 and 7 are read once each";
}

TEST(AppearanceStreamsRecord, Failures) {
  struct Case {
    const char* ap;
    bool tolerant;
    const char* text;  // empty: reads
  };
  // What a reference may lead to depends on its depth. /N 10 0 R reads, because a top-level
  // reference may name a state dictionary, but /N << /On 10 0 R >> fails, because a reference
  // inside a state dictionary must name a form. A state dictionary written in place may nest. /N
  // is required, so its errors survive tolerance, while /R and /D become unset.
  const Case cases[] = {
      {"<< /D 5 0 R >>", true, "Field /normal is missing in dictionary for type AppearanceStreams."},
      {"<< /N 5 >>", true,
       "Can't parse field normal of struct MaybeRef < AppearanceStreamEntry >, caused by\n  "
       "Expected primitive Dict or Stream, found primitive Integer instead."},
      {"<< /N << /On 6 0 R /Off 5 >> >>", true,
       "Can't parse field normal of struct MaybeRef < AppearanceStreamEntry >, caused by\n  "
       "Expected primitive Dict or Stream, found primitive Integer instead."},
      {"<< /N << /On 10 0 R >> >>", true,
       "Can't parse field normal of struct MaybeRef < AppearanceStreamEntry >, caused by\n  "
       "Shared, caused by\n  Try at pdf/object/xobject.cpp"},
      {"<< /N << /On << /Off 6 0 R >> >> >>", false, ""},
      {"<< /N 5 0 R /R 5 >>", false,
       "Can't parse field rollover of struct Option < MaybeRef < AppearanceStreamEntry > >, "
       "caused by\n  Expected primitive Dict or Stream, found primitive Integer instead."},
      {"<< /N 5 0 R /R 5 /D [1] >>", true, ""},
      {"<< /N 11 0 R >>", true,  // at the top a reference may lead to states: [0 0 1 1] is one
       "Can't parse field normal of struct MaybeRef < AppearanceStreamEntry >, caused by\n  "
       "Shared, caused by\n  Expected primitive Dict or Stream, found primitive Array instead."},
      {"5 0 R", true, "Expected primitive Dictionary, found primitive Stream instead."},
  };
  for (const Case& c : cases) {
    FakeResolver resolver(kObjects, c.tolerant ? kTolerant : ReaderOptions{});
    auto ap = read_appearance_streams(pdf_value(c.ap), resolver);
    const std::string got = ap ? "" : text_of(ap.error());
    // Prefixes are compared because one text stops before a source position. Every string starts
    // with the empty one, so the second condition is needed: it makes a case that should read fail
    // when there is an error, and the reverse.
    EXPECT_TRUE(got.starts_with(c.text) && (got.empty() == (*c.text == '\0'))) << c.ap << ": " << got;
  }
}

TEST(AppearanceCharacteristicRecord, FieldsAndFailures) {
  FakeResolver resolver(kObjects);
  auto mk = read_appearance_characteristic(pdf_value("<< /R 90 /BG [1] /CA (Yes) >>"), resolver);
  ASSERT_TRUE(mk) << text_of(mk.error());
  EXPECT_EQ(mk->rotation, 90u);
  EXPECT_EQ(mk->background_color, (Color{Color::Gray{1}}));
  EXPECT_EQ(mk->caption->as_chars(), "Yes");
  // None of these keys is in the dictionary, and an absent key has to leave its field unset.
  EXPECT_FALSE(mk->border_color || mk->rollover_caption || mk->alternate_caption ||
               mk->text_position || mk->icon);

  auto all = read_appearance_characteristic(
      pdf_value("<< /BC [0 0 1] /RC (r) /AC (a) /TP 1 /I 10 0 R /IF << /SW /A >> >>"), resolver);
  ASSERT_TRUE(all) << text_of(all.error());
  EXPECT_EQ(all->rotation, 0u);
  EXPECT_EQ(all->border_color, (Color{Color::Rgb{0, 0, 1}}));
  EXPECT_EQ(all->text_position, 1);
  EXPECT_EQ(all->icon->id, (PlainRef{10, 0})) << "the icon is not read";
  // The only reference in the value is the icon, and it is kept as an id, so nothing has been
  // looked up at this point. The check has to come before the next read, which resolves object 15.
  EXPECT_EQ(resolver.object_resolutions(), 0u);

  auto shared = read_annot(pdf_value("<< /Subtype /Widget /MK 15 0 R >>"), resolver);
  ASSERT_TRUE(shared) << text_of(shared.error());
  EXPECT_EQ((*shared->appearance_characteristics)->rotation, 90u);

  struct Case {
    const char* mk;
    bool tolerant;
    const char* text;
  };
  // Rotation is a plain number with a default of 0, so a negative or real value fails the record
  // even under tolerance. The last case has three bad optional values at once, and each of them is
  // dropped.
  for (const Case& c : {
           Case{"<< /R -90 >>", true,
                "Can't parse field rotation of struct AppearanceCharacteristic, caused by\n  "
                "negative integer"},
           Case{"<< /R 90.0 >>", true,
                "Can't parse field rotation of struct AppearanceCharacteristic, caused by\n  "
                "Expected primitive Integer, found primitive Number instead."},
           Case{"<< /BG 1 >>", false,
                "Can't parse field background_color of struct Option < Color >, caused by\n  "
                "Expected primitive Array, found primitive Integer instead."},
           Case{"<< /BG 1 /CA /Yes /I << >> >>", true, ""},
       }) {
    FakeResolver r(kObjects, c.tolerant ? kTolerant : ReaderOptions{});
    auto got = read_appearance_characteristic(pdf_value(c.mk), r);
    EXPECT_EQ(got ? "" : text_of(got.error()), c.text) << c.mk;
  }
}

// Pages 2 (inline /Annots), 3 (/Annots by reference) and 4 (bad entries:
// null, a failing annotation, a missing object, a number, a string), each
// with annotations that name their page.
const std::string kPages =
    "1 0 obj << /Type /Pages /Kids [2 0 R 3 0 R 4 0 R] /Count 3 >> endobj "
    "2 0 obj << /Type /Page /Parent 1 0 R /Annots [20 0 R << /Subtype /Text /P 2 0 R >>] >> endobj "
    "3 0 obj << /Type /Page /Parent 1 0 R /Annots 30 0 R >> endobj "
    "4 0 obj << /Type /Page /Parent 1 0 R /Annots [null 20 0 R 41 0 R 99 0 R 42 0 R (x) 31 0 R] >> "
    "endobj "
    "5 0 obj << /Type /Page /Parent 1 0 R >> endobj "
    "6 0 obj << /Type /Page /Parent 1 0 R /Annots 77 0 R >> endobj "
    "20 0 obj << /Subtype /Link /P 2 0 R >> endobj "
    "30 0 obj [31 0 R 31 0 R] endobj "
    "31 0 obj << /Subtype /Widget /P 3 0 R >> endobj "
    "41 0 obj << /Subtype /Link /F -1 >> endobj "
    "42 0 obj 5 endobj";

// The page records hold /Annots unread, and load_lazy_annots turns it into a list on request. One
// resolver is used throughout, because several checks compare entries loaded for one page with
// those loaded for another.
TEST(PageAnnotations, LoadedThroughTheCache) {
  FakeResolver resolver(kPages);
  ASSERT_FALSE(resolver.parse_error());
  auto page2 = read_page_rc(Primitive(PlainRef{2, 0}), resolver);
  ASSERT_TRUE(page2) << text_of(page2.error());
  auto list = load_lazy_annots((*page2)->annots, resolver);
  ASSERT_TRUE(list) << text_of(list.error());
  EXPECT_FALSE(list->is_indirect()) << "the page's own array";
  ASSERT_EQ((*list)->size(), 2u);
  EXPECT_TRUE((**list)[0].is_indirect());
  EXPECT_EQ((**list)[1]->subtype, Name("Text"));
  // The pointers must be equal, not just the page numbers: /P 2 0 R has to find the page already
  // read above, not make a second copy.
  EXPECT_EQ((**list)[0]->page->value.get(), page2->value.get()) << "/P is this page's handle";
  auto again = load_lazy_annots((*page2)->annots, resolver);
  ASSERT_TRUE(again);
  EXPECT_EQ((**again)[0].shared(), (**list)[0].shared()) << "referenced annotations are shared";

  auto page3 = read_page_rc(Primitive(PlainRef{3, 0}), resolver);
  ASSERT_TRUE(page3);
  auto by_ref = load_lazy_annots((*page3)->annots, resolver);
  ASSERT_TRUE(by_ref) << text_of(by_ref.error());
  EXPECT_TRUE(by_ref->is_indirect()) << "the cached list of object 30";
  ASSERT_EQ((*by_ref)->size(), 2u);
  // Object 30 names object 31 twice. The list keeps both entries, and they share one record.
  EXPECT_EQ((**by_ref)[0].shared(), (**by_ref)[1].shared());

  auto page4 = read_page_rc(Primitive(PlainRef{4, 0}), resolver);
  ASSERT_TRUE(page4);
  auto bad = load_lazy_annots((*page4)->annots, resolver);
  ASSERT_TRUE(bad) << text_of(bad.error());
  // Of the seven entries only 20 0 R and 31 0 R are annotations that read. Positions in the loaded
  // list therefore do not match positions in the file's array.
  ASSERT_EQ((*bad)->size(), 2u) << "each entry that does not read drops itself only";
  EXPECT_EQ((**bad)[0].shared(), (**list)[0].shared());
  EXPECT_EQ((**bad)[1]->subtype, Name("Widget"));

  auto page5 = read_page_rc(Primitive(PlainRef{5, 0}), resolver);
  ASSERT_TRUE(page5);
  auto none = load_lazy_annots((*page5)->annots, resolver);
  ASSERT_TRUE(none) << text_of(none.error());
  EXPECT_TRUE((*none)->empty()) << "a page without /Annots has none";

  auto page6 = read_page_rc(Primitive(PlainRef{6, 0}), resolver);
  ASSERT_TRUE(page6);
  // Object 77 does not exist. The result is a successful empty list, so a caller cannot tell this
  // page from one without /Annots.
  auto missing = load_lazy_annots((*page6)->annots, resolver);
  ASSERT_TRUE(missing) << text_of(missing.error());
  EXPECT_TRUE((*missing)->empty()) << "/Annots naming a missing object is no list";
}

TEST(PageAnnotations, PagesAndTheirAnnotationsAreReleasedWithTheDocument) {
  // An annotation holds its page; the page must not hold its loaded list,
  // or the two would keep each other alive after the document is gone.
  std::weak_ptr<const Page> page;
  // Weak pointers observe the objects without keeping them alive, so they expire once the last
  // real owner is gone.
  std::weak_ptr<const Annot> annot;
  {
    // The inner block ends the life of the resolver with its cache, the page handle and the list
    // before the pointers are examined.
    FakeResolver resolver(kPages);
    auto page2 = read_page_rc(Primitive(PlainRef{2, 0}), resolver);
    ASSERT_TRUE(page2);
    auto list = load_lazy_annots((*page2)->annots, resolver);
    ASSERT_TRUE(list);
    page = page2->value;
    // The second entry is the annotation written in place with /P 2 0 R, so it holds the page it
    // was loaded for.
    annot = (**list)[1].shared();
    // Loading must not store the list in the page. If it did, the page would own the annotation
    // and the annotation the page, and neither count could fall to zero.
    EXPECT_FALSE((*page2)->annots.is_loaded());
  }
  EXPECT_TRUE(page.expired());
  EXPECT_TRUE(annot.expired());
}

}  // namespace object_annotation_test
}  // namespace ofd::pdf
