// Interactive form records: the form dictionary with its tolerant field
// lists, and form fields (plain, kids of a parent, merged with a widget).
#include "pdf/object/form/interactive_form.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "fake_resolver.h"

namespace ofd::pdf {
namespace object_form_test {

using testing::FakeResolver;
using testing::pdf_value;

// With this option, an optional entry that doesn't read becomes empty instead of failing the whole
// record. It doesn't excuse plain entries such as the flags, which the failure tables below show
// by setting it on rows that still expect an error.
constexpr ReaderOptions kTolerant{.tolerate_optional_errors = true};

std::string text_of(const PdfReadError& e) { return fmt_pdf_read_error(e); }

std::string bytes_of(const PdfString& s) { return std::string(s.as_chars()); }

// The object numbers of a list of shared fields, "d" for a field read in
// place, with each field's /T.
std::string field_list(const TolerantRefs<RcRef<FieldDictionary>>& fields) {
  // Entries are joined with single spaces in list order, so one string checks count, order, origin
  // and name together. A field without /T prints no colon, and the generation is left out: object
  // 1 named "one" gives "1:one", an inline field named "a" gives "d:a".
  std::string out;
  for (const auto& f : fields) {
    if (!out.empty()) out += ' ';
    out += f.ref == kDirectObjectRef ? "d" : std::to_string(f.ref.id);
    if (f->name) out += ":" + bytes_of(*f->name);
  }
  return out;
}

// Kids are bare references, so this prints only what the reference holds and needs no resolver.
// The generation is included so that 5 0 R and 5 1 R come out differently, as "5_0" and "5_1".
std::string kid_list(const TolerantRefs<Ref<Merged<FieldDictionary, Annot>>>& kids) {
  std::string out;
  for (const auto& k : kids) {
    if (!out.empty()) out += ' ';
    out += std::to_string(k.id.id) + "_" + std::to_string(k.id.gen);
  }
  return out;
}

// The gaps in the numbering matter: 2 and 99 must stay undefined because cases below use them as
// missing objects. Object 3 is present but unreadable as a field, since /Ff can't be negative.
// Object 11 has a reference as its whole body, and object 9 is an array that can be reached by
// reference.
constexpr const char* kObjects =
    "1 0 obj << /FT /Tx /T (one) >> endobj "
    "3 0 obj << /FT /Btn /T (three) /Ff -1 >> endobj "
    "4 0 obj << /T (four) >> endobj "
    "9 0 obj [1 0 R 4 0 R] endobj "
    "10 0 obj << /T (ten) >> endobj "
    "11 0 obj 1 0 R endobj "
    "12 0 obj [5 0 R 6 0 R] endobj";

// These cases run without the tolerant option, so dropping bad entries is how the list itself
// reads and not an effect of the reader's settings.
TEST(InteractiveForm, FieldListsDropWhatDoesNotRead) {
  struct Case {
    const char* fields;  // the value of /Fields
    const char* found;
    const char* what;
  };
  // The value of /Fields is resolved one step before it is read as a list, which decides between a
  // number and "d". For 1 0 R that step yields the dictionary itself, so its number is lost and
  // the result is "d:one". For 11 0 R it yields the reference 1 0 R, which is then loaded as a
  // shared field and gives "1:one". References inside an array keep their numbers in the same way.
  const Case cases[] = {
      {"[1 0 R 2 0 R 3 0 R]", "1:one", "a missing object and a field with a bad /Ff are dropped"},
      {"[1 0 R 1 0 R]", "1:one 1:one", "a field listed twice appears twice"},
      {"[<< /T (a) >>]", "d:a", "an inline field is read in place"},
      {"[5 (x) /N]", "", "a number, a string and a name are dropped"},
      {"9 0 R", "1:one 4:four", "a reference to an array of fields"},
      {"10 0 R", "d:ten", "a reference to one field dictionary reads it in place"},
      {"2 0 R", "", "a reference to a missing object is the empty list"},
      {"11 0 R", "1:one", "an object that is a reference to a field"},
      {"1 0 R", "d:one", "a lone reference is resolved first, so its field is read in place"},
      {"null", "", "null is the empty list"},
      {"[]", "", "an empty array"},
      {"[4 0 R 99 0 R 1 0 R]", "4:four 1:one", "order stays the array's"},
  };
  for (const Case& c : cases) {
    // A new resolver for each case keeps fields cached by one case from affecting the next.
    FakeResolver resolver(kObjects);
    // A mistake in the object text would otherwise look like missing objects, which the list drops
    // without an error.
    ASSERT_FALSE(resolver.parse_error());
    auto form = read_interactive_form_dictionary(
        pdf_value(std::string("<< /Fields ") + c.fields + " >>"), resolver);
    ASSERT_TRUE(form) << c.what << ": " << text_of(form.error());
    EXPECT_EQ(field_list(form->fields), c.found) << c.what;
  }
}

// Object 1 is named three times, twice in /Fields and once in /CO, and must still be read once.
TEST(InteractiveForm, RepeatedFieldSharesOneRecord) {
  FakeResolver resolver(kObjects);
  auto form = read_interactive_form_dictionary(
      pdf_value("<< /Fields [1 0 R 1 0 R] /CO [1 0 R] >>"), resolver);
  ASSERT_TRUE(form) << text_of(form.error());
  ASSERT_EQ(form->fields.size(), 2u);
  // The pointers are compared, not the contents: two equal copies would fail here. Sharing means
  // that a field reached through /CO is the same record as the one in the field list.
  EXPECT_EQ(form->fields[0].value.get(), form->fields[1].value.get());
  ASSERT_TRUE(form->co && form->co->size() == 1);
  EXPECT_EQ((*form->co)[0].value.get(), form->fields[0].value.get())
      << "the calculation order names the same cached field";
  EXPECT_EQ(resolver.typed_reads(), 1u) << "object 1 is read once";
}

TEST(InteractiveForm, DefaultsAndOptionalFields) {
  // Object 21 is left undefined, yet the font entry is still counted below, so reading the
  // resources doesn't need the font itself to exist.
  FakeResolver resolver("20 0 obj << /Font << /Helv 21 0 R >> >> endobj");
  auto empty = read_interactive_form_dictionary(pdf_value("<< >>"), resolver);
  ASSERT_TRUE(empty) << text_of(empty.error());
  EXPECT_TRUE(empty->fields.empty());
  EXPECT_FALSE(empty->need_appearences);
  EXPECT_EQ(empty->sig_flags, 0u);
  // Absent optional entries must be empty, not filled with a default. For /CO this differs from a
  // present but empty array, which is checked further down.
  EXPECT_FALSE(empty->co || empty->dr || empty->da || empty->q || empty->xfa);

  auto full = read_interactive_form_dictionary(
      pdf_value("<< /NeedAppearances true /SigFlags 3 /CO [] /DR 20 0 R /DA (/Helv 0 Tf 0 g) "
                "/Q 1 /XFA [(preamble) 10 0 R] /Foo 1 >>"),
      resolver);
  ASSERT_TRUE(full) << text_of(full.error());
  EXPECT_TRUE(full->need_appearences);
  EXPECT_EQ(full->sig_flags, 3u);
  ASSERT_TRUE(full->co) << "/CO [] is an empty list, not none";
  EXPECT_TRUE(full->co->empty());
  ASSERT_TRUE(full->dr);
  // The record remembers that /DR came through a reference. The field test below checks the
  // opposite for an inline /DR.
  EXPECT_TRUE(full->dr->is_indirect());
  EXPECT_EQ((*full->dr)->fonts.size(), 1u);
  EXPECT_EQ(bytes_of(*full->da), "/Helv 0 Tf 0 g");
  EXPECT_EQ(full->q, 1);
  EXPECT_EQ(full->xfa, pdf_value("[(preamble) 10 0 R]")) << "XFA is kept raw";
}

TEST(InteractiveForm, Failures) {
  struct Case {
    const char* form;
    bool tolerant;
    const char* text;  // empty: reads
  };
  // Plain entries fail even in tolerant mode, and their message names the form dictionary.
  // Optional entries fail only in strict mode, and their message names the Option type instead:
  // /DA /Helv is an error in strict mode but reads as none in tolerant mode. An integer entry also
  // refuses a real number with a whole value, such as 2.0.
  const Case cases[] = {
      {"<< /NeedAppearances 1 >>", true,
       "Can't parse field need_appearences of struct InteractiveFormDictionary, caused by\n  "
       "Expected primitive Boolean, found primitive Integer instead."},
      {"<< /SigFlags -1 >>", true,
       "Can't parse field sig_flags of struct InteractiveFormDictionary, caused by\n  negative "
       "integer"},
      {"<< /SigFlags 2.0 >>", false,
       "Can't parse field sig_flags of struct InteractiveFormDictionary, caused by\n  Expected "
       "primitive Integer, found primitive Number instead."},
      {"<< /DA /Helv >>", false,
       "Can't parse field da of struct Option < PdfString >, caused by\n  Expected primitive "
       "String, found primitive Name instead."},
      {"<< /DA /Helv /Q (x) /DR 5 >>", true, ""},
      {"<< /Q 1 0 R >>", false, ""},  // a missing object: none, silently
      {"[/Fields]", true,
       "Expected primitive Dictionary, found primitive Array instead."},
  };
  for (const Case& c : cases) {
    FakeResolver resolver("", c.tolerant ? kTolerant : ReaderOptions{});
    auto form = read_interactive_form_dictionary(pdf_value(c.form), resolver);
    // A successful read contributes no text, so one comparison checks both outcomes, and an
    // unexpected error shows its full message.
    EXPECT_EQ(form ? "" : text_of(form.error()), c.text) << c.form;
  }
}

TEST(FormField, RecordFields) {
  // Object 12 exists so that following /V would succeed. The reference surviving in the record
  // therefore shows that the reader leaves it alone, not that the lookup failed.
  FakeResolver resolver("12 0 obj (John) endobj");
  auto f = read_field_dictionary(pdf_value("<< /FT /Tx /T (Name) /V (John) >>"), resolver);
  ASSERT_TRUE(f) << text_of(f.error());
  EXPECT_EQ(f->typ, FieldType::Tx);
  EXPECT_EQ(bytes_of(*f->name), "Name");
  EXPECT_EQ(f->value, pdf_value("(John)"));
  EXPECT_TRUE(f->kids.empty());
  EXPECT_EQ(f->flags, 0u);
  // A missing /DV is a null primitive, not an empty optional, so it is tested with is_null.
  EXPECT_TRUE(f->default_value.is_null());
  EXPECT_TRUE(f->other.empty());

  auto all = read_field_dictionary(
      pdf_value("<< /FT /Ch /Parent 7 0 R /T (t) /TU (tu) /TM (tm) /Ff 4096 /SigFlags 2 "
                "/V 12 0 R /DA (/Helv 12 Tf) /DV [(a) (b)] /DR << >> /AA << /K 3 0 R >> "
                "/MaxLen 10 /Opt [(a) (b)] >>"),
      resolver);
  ASSERT_TRUE(all) << text_of(all.error());
  EXPECT_EQ(all->typ, FieldType::Ch);
  EXPECT_EQ(all->parent->id, (PlainRef{7, 0})) << "the parent is not read";
  EXPECT_EQ(bytes_of(*all->alt_name), "tu");
  EXPECT_EQ(bytes_of(*all->mapping_name), "tm");
  EXPECT_EQ(all->flags, 4096u);
  EXPECT_EQ(all->sig_flags, 2u);
  EXPECT_EQ(all->value, Primitive(PlainRef{12, 0})) << "V stays a reference";
  EXPECT_EQ(bytes_of(*all->default_appearance), "/Helv 12 Tf");
  EXPECT_EQ(all->default_value, pdf_value("[(a) (b)]"));
  EXPECT_TRUE(all->default_resources && !all->default_resources->is_indirect());
  EXPECT_TRUE(all->actions && dictionary_get(*all->actions, "K"));
  EXPECT_EQ(all->max_len, 10u);
  EXPECT_TRUE(dictionary_get(all->other, "Opt")) << "keys no field names stay in other";
  // The count covers both reads made with this resolver so far. Loading a field therefore can't
  // pull in its parent, its value or the targets of its actions.
  EXPECT_EQ(resolver.object_resolutions(), 0u) << "nothing is resolved";

  // The field type may be set on a parent only, so a caller that needs the inherited type has to
  // follow the parent reference itself.
  auto kid = read_field_dictionary(pdf_value("<< /Parent 7 0 R /T (kid) >>"), resolver);
  ASSERT_TRUE(kid) << text_of(kid.error());
  EXPECT_FALSE(kid->typ) << "nothing is inherited from the parent";
}

// One dictionary serves as both field and annotation here. The keys the field record takes, such
// as /Subtype and /Rect, leave the remainder, and everything else must survive in it.
TEST(FormField, MergedWithItsWidget) {
  FakeResolver resolver;
  auto f = read_field_dictionary(
      pdf_value("<< /Type /Annot /FT /Btn /Subtype /Widget /Rect [0 0 10 10] "
                "/AP << /N << /On 5 0 R /Off 6 0 R >> >> /AS /Off /F 4 /P 2 0 R /T (cb) >>"),
      resolver);
  ASSERT_TRUE(f) << text_of(f.error());
  EXPECT_EQ(f->typ, FieldType::Btn);
  EXPECT_EQ(f->subtype, Name("Widget"));
  EXPECT_EQ(f->rect, (Rectangle{0, 0, 10, 10}));
  std::vector<std::string> rest;
  for (const auto& e : f->other) rest.emplace_back(e.key.text());
  // Sorting makes the check independent of the order in which the dictionary yields its keys.
  std::sort(rest.begin(), rest.end());
  EXPECT_EQ(rest, (std::vector<std::string>{"AP", "AS", "F", "P", "Type"}))
      << "the widget's own keys stay for the annotation reader";
}

// Unlike /Fields, which reads an inline dictionary in place, /Kids drops it, both inside an array
// and as the lone value. The list may thus be shorter than the array in the file, so positions in
// the two need not match.
TEST(FormField, KidsAreReferencesOnly) {
  // Objects 4 and 5 are not defined, yet both are listed as kids: only the array is resolved,
  // never its elements.
  FakeResolver resolver("8 0 obj [4 0 R 5 1 R] endobj");
  struct Case {
    const char* kids;
    const char* found;
  };
  for (const Case& c : {
           // The type is spelled out in each row because a loop over a braced list can't deduce it
           // from nested braces alone.
           Case{"[4 0 R << /T (b) >> 5 0 R]", "4_0 5_0"},  // the inline kid is dropped
           Case{"[5 0 R << /T (x) >> 6 0 R]", "5_0 6_0"},
           Case{"8 0 R", "4_0 5_1"},  // a reference to the array
           Case{"9 0 R", ""},         // to a missing object
           Case{"null", ""},
           Case{"<< /T (x) >>", ""},  // one inline kid
           Case{"42", ""},
       }) {
    auto f = read_field_dictionary(pdf_value(std::string("<< /Kids ") + c.kids + " >>"), resolver);
    ASSERT_TRUE(f) << c.kids << ": " << text_of(f.error());
    EXPECT_EQ(kid_list(f->kids), c.found) << c.kids;
  }
}

TEST(FormField, Failures) {
  struct Case {
    const char* field;
    bool tolerant;
    const char* text;  // empty: reads
  };
  // The type is read without following references, so /FT 3 0 R is a type mismatch and not a
  // lookup. /Ff and /SigFlags fail even in tolerant mode, while a bad /Rect, /MaxLen or /T is
  // given up and the rest of the field still reads. A value that isn't a dictionary has no field
  // to blame, so its message has no "caused by" part.
  const Case cases[] = {
      {"<< /FT /Text >>", false,
       "Can't parse field typ of struct Option < FieldType >, caused by\n  Unknown variant 'Text' "
       "for enum FieldType"},
      {"<< /FT /Text >>", true, ""},
      {"<< /FT 3 0 R >>", false,
       "Can't parse field typ of struct Option < FieldType >, caused by\n  Expected primitive "
       "Name, found primitive Reference instead."},
      {"<< /FT /tx >>", false,
       "Can't parse field typ of struct Option < FieldType >, caused by\n  Unknown variant 'tx' "
       "for enum FieldType"},
      {"<< /Ff -1 >>", true,
       "Can't parse field flags of struct FieldDictionary, caused by\n  negative integer"},
      {"<< /Ff 1.5 >>", true,
       "Can't parse field flags of struct FieldDictionary, caused by\n  Expected primitive "
       "Integer, found primitive Number instead."},
      {"<< /SigFlags -3 >>", true,
       "Can't parse field sig_flags of struct FieldDictionary, caused by\n  negative integer"},
      {"<< /Parent << /T (p) >> >>", false,
       "Can't parse field parent of struct Option < Ref < FieldDictionary > >, caused by\n  "
       "Expected primitive Reference, found primitive Dictionary instead."},
      {"<< /Rect [0 0 1] /MaxLen -1 /T 5 >>", true, ""},
      {"(field)", false, "Expected primitive Dictionary, found primitive String instead."},
  };
  for (const Case& c : cases) {
    FakeResolver resolver("", c.tolerant ? kTolerant : ReaderOptions{});
    auto f = read_field_dictionary(pdf_value(c.field), resolver);
    EXPECT_EQ(f ? "" : text_of(f.error()), c.text) << c.field;
  }
}

TEST(FormField, FieldTypeNames) {
  // "Sig" is the start of "SigRef", so both are needed to show that the whole name is compared.
  // Case counts too: the failure table above rejects "tx".
  const std::pair<const char*, FieldType> names[] = {{"Btn", FieldType::Btn},
                                                     {"Tx", FieldType::Tx},
                                                     {"Ch", FieldType::Ch},
                                                     {"Sig", FieldType::Sig},
                                                     {"SigRef", FieldType::SigRef}};
  for (const auto& [text, want] : names) {
    EXPECT_EQ(read_field_type(Primitive::name(text)), want) << text;
  }
  EXPECT_FALSE(read_field_type(Primitive::name("Si"))) << "no prefixes";
}

}  // namespace object_form_test
}  // namespace ofd::pdf
