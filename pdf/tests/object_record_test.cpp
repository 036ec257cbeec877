// The typed record mechanism: the reading rule over all five field kinds,
// the Option rule with tolerate_optional_errors on and off, the list and
// name-map rules, shared handles and typed fetches, Lazy values, and the
// bounds on reference chains and nested fetches.
#include "pdf/object/record.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_resolver.h"
#include "pdf/object/lazy.h"
#include "pdf/object/read_handle.h"
#include "pdf/object/read_list.h"
#include "pdf/object/read_name_map.h"
#include "pdf/object/read_option.h"

namespace ofd::pdf {

// A record with every field kind.
struct TestRecord {
  std::int32_t count = 0;
  std::optional<Name> version;
  // Zero here, while the spec below gives 1 as the default; a record that reads 1 shows that the
  // spec's default was applied.
  std::int32_t columns = 0;
  Primitive raw;
  std::vector<Name> filters;
  Dictionary other;
};

// Names the record and lists its fields for read_record. The tuple's order decides which of two
// bad fields is reported, and the rest field stands last because it receives what the others left.
// An explicit specialisation has to be declared in the template's namespace, so it cannot move
// into the anonymous namespace below.
template <>
struct RecordSpec<TestRecord> {
  static constexpr std::string_view name = "TestRecord";
  // The third value says whether the key is required: with false, a dictionary without Type still
  // reads, but a Type that is present must be exactly Test.
  static constexpr std::array<TypeCheck, 1> checks{{{"Type", "Test", false}}};
  static const auto& fields() {
    static const auto f = std::tuple{
        plain_field("Count", "count", "i32", &TestRecord::count, &read_i32),
        optional_field("Version", "version", "Option < Name >", &TestRecord::version,
                       read_option_name),
        defaulted_field("Columns", "columns", &TestRecord::columns, &read_i32, 1),
        raw_field("Raw", "raw", &TestRecord::raw),
        plain_field("Filter", "filters", "Vec < Name >", &TestRecord::filters, &read_vec_name),
        rest_field("other", &TestRecord::other)};
    return f;
  }
};

// A record whose first field is not the first key: the removal order shows
// in its rest field.
struct SubtypeRecord {
  Name subtype;
  Dictionary other;
};

template <>
struct RecordSpec<SubtypeRecord> {
  static constexpr std::string_view name = "SubtypeRecord";
  // Type is required here, so a dictionary without it fails even when Subtype is right. Subtype is
  // checked for its value and also read as a field.
  static constexpr std::array<TypeCheck, 2> checks{{{"Type", "Annot", true}, {"Subtype", "Link", false}}};
  static const auto& fields() {
    static const auto f = std::tuple{
        plain_field("Subtype", "subtype", "Name", &SubtypeRecord::subtype, &read_name),
        rest_field("other", &SubtypeRecord::other)};
    return f;
  }
};

// A node that names its parent: nested typed fetches.
struct Node {
  std::optional<RcRef<Node>> parent;
  std::int32_t depth = 0;
};

// Declared early because CachedType<Node> and the spec both name read_node, while its body uses
// read_record<Node> and so has to follow the spec.
PdfResult<Node> read_node(Primitive value, ObjectResolver& resolver);

template <>
struct CachedType<Node> {
  static constexpr std::string_view type_name = "test::Node";
  static PdfResult<Node> read(Primitive value, ObjectResolver& resolver) {
    return read_node(std::move(value), resolver);
  }
  static std::size_t heap_size(const Node&) { return 0; }
};

// Parent is followed as soon as a node is read, so reading one node opens a fetch of its parent
// inside its own, and so on up the chain. The bounds tests at the end depend on this. Both fields
// may be absent, so an empty dictionary is a valid Node.
template <>
struct RecordSpec<Node> {
  static constexpr std::string_view name = "Node";
  static constexpr std::array<TypeCheck, 0> checks{};
  static const auto& fields() {
    static const auto f = std::tuple{
        optional_field("Parent", "parent", "Option < RcRef < Node > >", &Node::parent,
                       &read_option<RcRef<Node>, &read_rc_ref<Node, &read_node>>),
        defaulted_field("Depth", "depth", &Node::depth, &read_i32, 0)};
    return f;
  }
};

PdfResult<Node> read_node(Primitive value, ObjectResolver& resolver) {
  return read_record<Node>(std::move(value), resolver);
}

namespace object_record_test {
namespace {

using E = PdfReadError;
using testing::FakeResolver;
using testing::pdf_value;

// Each call has its own resolver, so nothing cached by one read reaches the next. objects is the
// text of the indirect objects the value may refer to.
PdfResult<TestRecord> read_test(std::string_view pdf, ReaderOptions options = {},
                                std::string objects = {}) {
  FakeResolver resolver(std::move(objects), options);
  return read_record<TestRecord>(pdf_value(pdf), resolver);
}

// Gives "read" on success, so a table can expect success and failure through the same text column.
std::string error_text(std::string_view pdf, ReaderOptions options = {}, std::string objects = {}) {
  auto r = read_test(pdf, options, std::move(objects));
  return r ? "read" : fmt_pdf_read_error(r.error());
}

constexpr ReaderOptions kTolerant{.tolerate_optional_errors = true};

TEST(RecordLabels, EveryDeclaredLabel) {
  using L = std::vector<std::pair<std::string_view, std::string_view>>;
  EXPECT_EQ(record_field_labels<TestRecord>(),
            (L{{"count", "i32"},
               {"version", "Option < Name >"},
               {"columns", ""},  // defaulted fields report the record's name instead
               {"raw", "Primitive"},
               {"filters", "Vec < Name >"},
               {"other", "Dictionary"}}));
  EXPECT_EQ(record_field_labels<Node>(), (L{{"parent", "Option < RcRef < Node > >"}, {"depth", ""}}));
}

TEST(RecordRule, ReadsEveryFieldKind) {
  auto r = read_test("<< /Type /Test /Count 3 /Version /1.7 /Raw [1 2 0 R] /Filter /FlateDecode "
                     "/Extra 9 >>");
  ASSERT_TRUE(r) << fmt_pdf_read_error(r.error());
  EXPECT_EQ(r->count, 3);
  EXPECT_EQ(r->version, Name("1.7"));
  EXPECT_EQ(r->columns, 1) << "absent defaulted field takes its default";
  EXPECT_EQ(r->raw, pdf_value("[1 2 0 R]")) << "raw value kept unresolved";
  EXPECT_EQ(r->filters, std::vector<Name>{Name("FlateDecode")});
  // get_if returns a pointer, so [0] is the whole dictionary, not its first entry. Type stays in
  // the rest although it was checked. With swap removal, taking out Count moves Extra into its
  // place, then Filter replaces Version, and Raw and Filter drop off the end, leaving Type and
  // Extra as written here.
  EXPECT_EQ(r->other, pdf_value("<< /Type /Test /Extra 9 >>").get_if<Dictionary>()[0]);
}

struct ErrorCase {
  const char* pdf;
  ReaderOptions options;
  const char* text;  // "read" when the record reads
  const char* what;
};

class RecordErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(RecordErrors, ExactTexts) {
  const ErrorCase& c = GetParam();
  EXPECT_EQ(error_text(c.pdf, c.options), c.text) << c.what;
}

// The first line of a field error names the field and its label, the indented one the cause. A
// defaulted field has an empty label, so the record's name stands in its place. Failures of the
// Type check and of the outer value carry no field line. Count null fails because null is handed
// to read_i32, which refuses it; only a key that is not there counts as missing.
const ErrorCase kErrors[] = {
    {"<< /Count 1 /Version 5 >>", {},
     "Can't parse field version of struct Option < Name >, caused by\n"
     "  Expected primitive Name, found primitive Integer instead.",
     "optional field of the wrong kind, option clear"},
    {"<< /Count 1 /Version 5 >>", kTolerant, "read", "optional field of the wrong kind, option set"},
    {"<< /Version /1.4 >>", {}, "Field /count is missing in dictionary for type TestRecord.",
     "required field absent"},
    {"<< /Count null >>", {},
     "Can't parse field count of struct i32, caused by\n"
     "  Expected primitive Integer, found primitive Null instead.",
     "a present null is not absent"},
    {"<< /Count 1 /Columns 2.5 >>", {},
     "Can't parse field columns of struct TestRecord, caused by\n"
     "  Expected primitive Integer, found primitive Number instead.",
     "defaulted field names the record"},
    {"<< /Count 1 /Filter [/A 5] >>", {},
     "Can't parse field filters of struct Vec < Name >, caused by\n"
     "  Expected primitive Name, found primitive Integer instead.",
     "no partial lists"},
    {"<< /Count 1.5 /Version 5 >>", {},
     "Can't parse field count of struct i32, caused by\n"
     "  Expected primitive Integer, found primitive Number instead.",
     "only the first failing field is reported"},
    {"<< /Type /test /Count 1 >>", {}, "Expected to find value Test for key Type. Found test instead.",
     "type check is case-sensitive"},
    {"<< /Type (Test) /Count 1 >>", {}, "Expected primitive Name, found primitive String instead.",
     "type of another kind"},
    {"[1]", {}, "Expected primitive Dictionary, found primitive Array instead.", "not a dictionary"},
};

INSTANTIATE_TEST_SUITE_P(Record, RecordErrors, ::testing::ValuesIn(kErrors));

// Holds for the optional, raw and list fields, whose readers accept null. Count must be given in
// both, as a null there is an error.
TEST(RecordRule, NullAndAbsentReadTheSame) {
  auto with_null = read_test("<< /Count 1 /Version null /Raw null /Filter null >>");
  auto without = read_test("<< /Count 1 >>");
  ASSERT_TRUE(with_null && without);
  EXPECT_EQ(with_null->version, without->version);
  EXPECT_EQ(with_null->raw, without->raw);
  EXPECT_EQ(with_null->filters, without->filters);
}

TEST(RecordRule, RequiredTypeKeyAndRestOrderAfterSwapRemove) {
  FakeResolver resolver;
  auto missing = read_record<SubtypeRecord>(pdf_value("<< /Subtype /Link >>"), resolver);
  ASSERT_FALSE(missing);
  EXPECT_EQ(fmt_pdf_read_error(missing.error()),
            "Field /Type is missing in dictionary for type SubtypeRecord.");

  // Removing Subtype from Subtype, Type, Foo, Bar moves the last entry into the gap, which gives
  // Bar, Type, Foo. An order-preserving removal would give Type, Foo, Bar.
  auto r = read_record<SubtypeRecord>(
      pdf_value("<< /Subtype /Link /Type /Annot /Foo 1 /Bar 2 >>"), resolver);
  ASSERT_TRUE(r) << fmt_pdf_read_error(r.error());
  std::vector<std::string_view> keys;
  for (const DictEntry& e : r->other) keys.push_back(e.key.text());
  EXPECT_EQ(keys, (std::vector<std::string_view>{"Bar", "Type", "Foo"}));
}

struct OptionCase {
  const char* value;     // Version's value
  const char* objects;   // the file's objects
  bool tolerate;
  // Compared as a prefix, so an error row needs only the start of its text.
  const char* result;    // "none", the name, or the error text's start
  const char* what;
};

TEST(OptionRule, AbsentForNullMissingAndFreeObjects) {
  // Following 9 0 R ends in a missing object, which counts as no value and needs no tolerance.
  // Object 7 exists but holds null: the name reader gets a null and fails, and only the tolerant
  // option turns that into absence.
  const OptionCase cases[] = {
      {"null", "", false, "none", "null"},
      {"9 0 R", "", false, "none", "reference to a missing object"},
      {"8 0 R", "8 0 obj /X endobj", false, "X", "reference followed"},
      {"(text)", "", false, "text", "a string is taken as a name"},
      {"7 0 R", "7 0 obj null endobj", false, "Can't parse field version",
       "reference to a null object is not Null"},
      {"7 0 R", "7 0 obj null endobj", true, "none", "dropped with the option"},
  };
  for (const OptionCase& c : cases) {
    FakeResolver resolver(c.objects, ReaderOptions{.tolerate_optional_errors = c.tolerate});
    resolver.mark_free(6);
    const std::string pdf = std::string("<< /Count 1 /Version ") + c.value + " >>";
    auto r = read_record<TestRecord>(pdf_value(pdf), resolver);
    const std::string got = !r           ? fmt_pdf_read_error(r.error())
                            : r->version ? std::string(r->version->text())
                                         : "none";
    EXPECT_TRUE(got.starts_with(c.result)) << c.what << ": " << got;
  }
  FakeResolver resolver;
  resolver.mark_free(6);
  auto free_ref = read_record<TestRecord>(pdf_value("<< /Count 1 /Version 6 0 R >>"), resolver);
  ASSERT_TRUE(free_ref);
  EXPECT_FALSE(free_ref->version) << "a free object is absent with the option clear";
}

TEST(OptionRule, RefIsKeptUnresolvedAndRefusesOtherKinds) {
  FakeResolver strict;
  // Nothing is fetched for a Ref, so the reader does not notice that object 9 is missing. In the
  // test above, Version 9 0 R is followed and becomes absent.
  EXPECT_EQ(read_option_ref<Node>(pdf_value("9 0 R"), strict).value(), (Ref<Node>{PlainRef{9, 0}}))
      << "a reference to a missing object stays present";
  auto refused = read_option_ref<Node>(pdf_value("5 x"), strict);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), PdfReadError(E::UnexpectedPrimitive{"Reference", "Integer"}));
  FakeResolver tolerant("", kTolerant);
  EXPECT_EQ(read_option_ref<Node>(pdf_value("5 x"), tolerant).value(), std::nullopt);

  // The primitive form keeps what it is given: an empty array is not absent, and a reference is
  // not followed.
  EXPECT_EQ(read_option_primitive(pdf_value("[]"), strict).value(), pdf_value("[]"));
  EXPECT_EQ(read_option_primitive(pdf_value("3 0 R"), strict).value(), pdf_value("3 0 R"));
}

TEST(OptionRule, WrappedNullRefIsNotAbsent) {
  // The inner reader wraps the NullRef: only the error's own kind counts.
  FakeResolver resolver;
  // Object 1 is missing, so reading Depth fails with a NullRef, which read_record wraps with the
  // field's name. read_option sees the wrapper, not a bare NullRef, and passes the error on;
  // otherwise a broken node would look like a missing one.
  auto r = read_option<Node, &read_node>(pdf_value("<< /Depth 1 0 R >>"), resolver);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().is<E::FromPrimitive>());
}

struct ListCase {
  const char* value;
  const char* objects;
  const char* result;  // the names joined by "," or the error text
  const char* what;
};

TEST(ListRule, NullArrayReferenceAndSingleValue) {
  // A reference to the list is followed before its kind is decided, through more than one step if
  // needed: 7 leads to 8, which holds /C, and the result is one element. Unlike under the option
  // rule, a reference to a missing object is an error, and one bad element fails the whole list.
  const ListCase cases[] = {
      {"null", "", "", "null: empty"},
      {"[]", "", "", "empty array"},
      {"/FlateDecode", "", "FlateDecode", "a single value: one element"},
      {"[/ASCII85Decode /FlateDecode]", "", "ASCII85Decode,FlateDecode", "array order"},
      {"[/FlateDecode (DCTDecode)]", "", "FlateDecode,DCTDecode", "string element as a name"},
      {"[7 0 R]", "7 0 obj /FlateDecode endobj", "FlateDecode", "element reference resolved"},
      {"7 0 R", "7 0 obj [/A /B] endobj", "A,B", "referenced array"},
      {"7 0 R", "7 0 obj null endobj", "", "referenced null"},
      {"7 0 R", "7 0 obj 8 0 R endobj 8 0 obj /C endobj", "C", "reference to a reference"},
      {"[/FlateDecode 5]", "", "Expected primitive Name, found primitive Integer instead.",
       "no partial list"},
      {"9 0 R", "", "Tried to dereference non-existing object nr 9.",
       "missing object is an error, not an empty list"},
  };
  for (const ListCase& c : cases) {
    FakeResolver resolver(c.objects);
    auto r = read_vec_name(pdf_value(c.value), resolver);
    std::string got;
    if (!r) {
      got = fmt_pdf_read_error(r.error());
    } else {
      for (const Name& n : *r) got += (got.empty() ? "" : ",") + n.str();
    }
    EXPECT_EQ(got, c.result) << c.what;
  }
}

TEST(ListRule, ElementTypes) {
  FakeResolver resolver("7 0 obj << /Type /Page >> endobj 8 0 obj [3 0 R 4 0 R] endobj");
  // Object 8 is fetched because it stands for the list; its elements 3 0 R and 4 0 R are kept as
  // they are, though neither object exists.
  auto kids = read_vec_ref<Node>(pdf_value("8 0 R"), resolver);
  ASSERT_TRUE(kids);
  EXPECT_EQ(kids->size(), 2u);
  // A lone reference is not itself taken as the single element. It is followed first, and the
  // dictionary found there is then refused because it is not a reference.
  auto page = read_vec_ref<Node>(pdf_value("7 0 R"), resolver);
  ASSERT_FALSE(page);
  EXPECT_EQ(page.error(), PdfReadError(E::UnexpectedPrimitive{"Reference", "Dictionary"}));

  // A null element keeps its place, so index 1 still holds the second entry. The plain dictionary
  // reader below refuses null instead.
  auto parms = read_vec_option_dictionary(pdf_value("[null << /Predictor 12 >>]"), resolver);
  ASSERT_TRUE(parms);
  ASSERT_EQ(parms->size(), 2u);
  EXPECT_FALSE((*parms)[0]);
  EXPECT_TRUE((*parms)[1]);
  auto fparms = read_vec_dictionary(pdf_value("[null]"), resolver);
  ASSERT_FALSE(fparms);
  EXPECT_EQ(fparms.error(), PdfReadError(E::UnexpectedPrimitive{"Dictionary", "Null"}));

  EXPECT_EQ(read_vec_usize(pdf_value("[1 2 1]"), resolver).value(), (std::vector<std::size_t>{1, 2, 1}));
  EXPECT_EQ(read_vec_usize(pdf_value("[1 -2 1]"), resolver).error(), PdfReadError(E::Other{"negative integer"}));
  EXPECT_EQ(read_vec_usize(pdf_value("[1 2.0 1]"), resolver).error(),
            PdfReadError(E::UnexpectedPrimitive{"Integer", "Number"}));
  EXPECT_EQ(read_vec_f32(pdf_value("[0 1.5]"), resolver).value(), (std::vector<float>{0.0f, 1.5f}));
  EXPECT_EQ(read_vec_f32(pdf_value("[0 [1]]"), resolver).error(),
            PdfReadError(E::UnexpectedPrimitive{"Number", "Array"}));

  // Takes no resolver, so references cannot be followed and drop out like other non-strings: 5 is
  // skipped in the first list, both entries in the second.
  EXPECT_EQ(read_vec_pdf_string_lenient(pdf_value("[<01> 5 <02>]")).size(), 2u);
  EXPECT_EQ(read_vec_pdf_string_lenient(pdf_value("[3 0 R 4 0 R]")).size(), 0u);
}

TEST(NameMaps, ReadEveryEntryOrFailWhole) {
  FakeResolver resolver("7 0 obj << /P1 << /A 1 >> >> endobj");
  auto xobjects = read_name_map_ref<Node>(pdf_value("<< /Im1 5 0 R /Im2 6 0 R >>"), resolver);
  ASSERT_TRUE(xobjects);
  EXPECT_EQ(xobjects->at(Name("Im2")), (Ref<Node>{PlainRef{6, 0}})) << "missing targets are kept";
  auto inline_xobject = read_name_map_ref<Node>(pdf_value("<< /Im1 << /Subtype /Image >> >>"), resolver);
  ASSERT_FALSE(inline_xobject);
  EXPECT_EQ(inline_xobject.error(), PdfReadError(E::UnexpectedPrimitive{"Reference", "Dictionary"}));

  // 12 is no Node, yet the map reads: a lazy entry stores its value and can fail only when loaded.
  auto fonts = read_name_map_lazy<Node>(pdf_value("<< /F1 12 >>"), resolver);
  ASSERT_TRUE(fonts) << "values are not read until loaded";
  EXPECT_TRUE(read_name_map_lazy<Node>(pdf_value("null"), resolver)->empty());
  EXPECT_TRUE(read_name_map_lazy<Node>(pdf_value("<< >>"), resolver)->empty());

  auto props = read_name_map_maybe_ref_dictionary(pdf_value("7 0 R"), resolver);
  ASSERT_TRUE(props) << "a map given by reference is resolved";
  EXPECT_FALSE(props->at(Name("P1")).is_indirect());
  auto array = read_name_map_maybe_ref_dictionary(pdf_value("[/DeviceRGB]"), resolver);
  ASSERT_FALSE(array);
  EXPECT_EQ(array.error(), PdfReadError(E::UnexpectedPrimitive{"Dictionary", "Array"}));
  auto bad_entry = read_name_map_maybe_ref_dictionary(pdf_value("<< /GS1 << /LW 2 >> /GS2 7 >>"), resolver);
  ASSERT_FALSE(bad_entry);
  EXPECT_EQ(bad_entry.error(), PdfReadError(E::UnexpectedPrimitive{"Dictionary", "Integer"}));
}

TEST(Handles, DirectAndIndirectForms) {
  FakeResolver resolver("4 0 obj << /A 1 >> endobj");
  auto direct = read_rc_ref<Dictionary, &read_dictionary>(pdf_value("<< /A 1 >>"), resolver);
  ASSERT_TRUE(direct);
  // A direct value has no object number of its own, so the handle carries 2^64 - 2 instead.
  EXPECT_EQ(direct->ref, (PlainRef{18446744073709551614ULL, 0}));
  auto array = read_rc_ref<Dictionary, &read_dictionary>(pdf_value("[1]"), resolver);
  ASSERT_FALSE(array);
  EXPECT_EQ(array.error(), PdfReadError(E::UnexpectedPrimitive{"Reference", "Array"}));

  // The second read is served from what the resolver already holds: one typed read for two
  // handles, both on the same record.
  auto first = read_maybe_ref_dictionary(pdf_value("4 0 R"), resolver);
  auto second = read_maybe_ref_dictionary(pdf_value("4 0 R"), resolver);
  ASSERT_TRUE(first && second);
  EXPECT_TRUE(first->is_indirect());
  EXPECT_EQ(first->shared(), second->shared()) << "one reference, one shared record";
  EXPECT_EQ(resolver.typed_reads(), 1u);
  auto null = read_maybe_ref_dictionary(pdf_value("null"), resolver);
  ASSERT_FALSE(null);
  EXPECT_EQ(null.error(), PdfReadError(E::UnexpectedPrimitive{"Dictionary", "Null"}));
}

TEST(Lazy, FailedLoadRetriesAndSuccessIsShared) {
  // Object 5 is read as a Node, which fails while its Depth is not an integer.
  FakeResolver resolver("6 0 obj << /Depth 3 >> endobj");
  // load can be called on a const Lazy, and a failed attempt leaves it unloaded instead of storing
  // the error.
  const Lazy<Node> bad(pdf_value("<< /Depth /x >>"));
  EXPECT_FALSE(bad.load<&read_node>(resolver));
  EXPECT_FALSE(bad.is_loaded());
  EXPECT_FALSE(bad.load<&read_node>(resolver)) << "tried again, fails again";

  const Lazy<Node> by_ref(pdf_value("6 0 R"));
  auto a = by_ref.load<&read_node>(resolver);
  auto b = by_ref.load<&read_node>(resolver);
  ASSERT_TRUE(a && b);
  EXPECT_TRUE(a->is_indirect());
  EXPECT_EQ(a->shared(), b->shared());
  EXPECT_EQ((*a)->depth, 3);
}

TEST(Lazy, RetriesOnceTheObjectBecomesReadable) {
  // Two resolvers that differ only in object 6 stand for the object changing. One resolver would
  // not do, since it keeps a failed fetch, as the last test of this file shows. What is proved is
  // that the Lazy itself keeps no failure.
  FakeResolver broken("6 0 obj << /Depth /x >> endobj");
  FakeResolver fixed("6 0 obj << /Depth 4 >> endobj");
  const Lazy<Node> font(pdf_value("6 0 R"));
  EXPECT_FALSE(font.load<&read_node>(broken));
  auto loaded = font.load<&read_node>(fixed);
  ASSERT_TRUE(loaded);
  EXPECT_EQ((*loaded)->depth, 4);
}

// Objects 1 to hops each hold a reference to the next, and object hops + 1 holds the dictionary,
// so chain(31) has 32 objects.
std::string chain(std::size_t hops) {
  std::string text;
  for (std::size_t i = 1; i <= hops; ++i) text += fmt::format("{} 0 obj {} 0 R endobj\n", i, i + 1);
  text += fmt::format("{} 0 obj << /A 1 >> endobj\n", hops + 1);
  return text;
}

TEST(Bounds, ReferenceChainsEnd) {
  const char* limit = "reference chain longer than 32 hops (kMaxReferenceChain)";
  {
    // Reading 1 0 R here resolves objects 1 to 32, which is just within the limit; a chain one
    // longer would need a 33rd resolution.
    FakeResolver resolver(chain(31));
    EXPECT_TRUE(read_dictionary(pdf_value("1 0 R"), resolver)) << "31 hops from the value";
  }
  {
    FakeResolver resolver(chain(40));
    auto r = read_dictionary(pdf_value("1 0 R"), resolver);
    ASSERT_FALSE(r);
    EXPECT_EQ(fmt_pdf_read_error(r.error()), limit);
    EXPECT_FALSE(read_vec_name(pdf_value("1 0 R"), resolver));
    EXPECT_FALSE(read_name_map_maybe_ref_dictionary(pdf_value("1 0 R"), resolver));
  }
  {
    // A self-reference never reaches a value, so only the hop count ends the loop: object 1 is
    // resolved 32 times and then the limit is reported.
    FakeResolver resolver("1 0 obj 1 0 R endobj");
    auto self = read_pdf_stream(pdf_value("1 0 R"), resolver);
    ASSERT_FALSE(self);
    EXPECT_EQ(fmt_pdf_read_error(self.error()), limit);
    EXPECT_EQ(resolver.object_resolutions(), 32u);
  }
}

// Here n counts objects, not links: nodes 1 to n - 1 name the next as parent, and node n is the
// empty dictionary that ends the chain.
std::string parent_chain(std::size_t n) {
  std::string text;
  for (std::size_t i = 1; i < n; ++i) text += fmt::format("{} 0 obj << /Parent {} 0 R >> endobj\n", i, i + 1);
  text += fmt::format("{} 0 obj << >> endobj\n", n);
  return text;
}

TEST(Bounds, NestedTypedFetches) {
  {
    // Each parent is read while its child's read is still open, so all 64 fetches are open at once
    // when node 64 is reached.
    FakeResolver resolver(parent_chain(64));
    EXPECT_TRUE(resolver.resolve<Node>(PlainRef{1, 0})) << "64 open fetches are allowed";
  }
  {
    // The 65th nested fetch is refused. The options are the defaults, so the optional Parent
    // passes the error up through each node instead of dropping it.
    FakeResolver resolver(parent_chain(70));
    auto r = resolver.resolve<Node>(PlainRef{1, 0});
    ASSERT_FALSE(r);
    EXPECT_NE(fmt_pdf_read_error(r.error()).find("typed fetches nested deeper than 64 (kMaxTypedFetchDepth)"),
              std::string::npos);
    // Reading 66 opens nodes 66 to 70, five fetches. It would fail if the refused read had left
    // the count at its limit.
    EXPECT_TRUE(resolver.resolve<Node>(PlainRef{66, 0}))
        << "the count unwinds after a failure (66 was never opened)";
  }
  {
    // Fetching object 1 asks for object 1 again while the first fetch is still open. This is
    // reported as recursion, not through the depth limit.
    FakeResolver resolver("1 0 obj << /Parent 1 0 R >> endobj");
    auto r = resolver.resolve<Node>(PlainRef{1, 0});
    ASSERT_FALSE(r);
    EXPECT_NE(fmt_pdf_read_error(r.error()).find("Recursive reference"), std::string::npos);
    auto again = resolver.resolve<Node>(PlainRef{1, 0});
    ASSERT_FALSE(again);
    EXPECT_TRUE(again.error().is<E::Shared>()) << "the failure is cached";
  }
}

}  // namespace
}  // namespace object_record_test
}  // namespace ofd::pdf
