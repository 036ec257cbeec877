// Name trees (reading one node, walking a tree), the name dictionary, file
// specifications and embedded file streams.
#include "pdf/object/name_dictionary.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_resolver.h"
#include "pdf/object/embedded_file.h"
#include "pdf/object/name_tree.h"

namespace object_names_test {

using namespace ofd::pdf;
using ofd::pdf::testing::FakeResolver;
using ofd::pdf::testing::pdf_value;

// Options for the rows and tests that want tolerance: a bad optional value, such as a malformed
// date, reads as none and its record survives. It does not rescue a value the record requires,
// which is why a null file specification leaf still fails its node in the table below.
constexpr ReaderOptions kTolerant{.tolerate_optional_errors = true};

std::string text_of(const PdfReadError& e) { return fmt_pdf_read_error(e); }
std::string bytes_of(const PdfString& s) { return std::string(s.as_chars()); }

// The overload is picked by the leaf type of the tree, which lets the one describe template print
// raw, destination and file specification trees alike. Raw values go through fmt_primitive, where
// a reference prints as "@3".
std::string describe_value(const Primitive& p) { return fmt_primitive(p); }
std::string describe_value(const std::optional<Dest>& d) { return d ? "dest" : "none"; }
// Prints the object number found under /F. A specification that has embedded files but none under
// /F still prints as "spec".
std::string describe_value(const FileSpec& f) {
  return f.ef && f.ef->f ? "ef " + std::to_string(f.ef->f->id.id) : "spec";
}

// "kids 5 6" or "names a=... b=...", with "limits a..z " in front when set.
template <class T>
std::string describe(const NameTree<T>& t) {
  std::string out;
  // Limits are printed as the node states them, with no comparison to its keys, so "limits x..y
  // names k=1" is a legal result although k lies outside x..y.
  if (t.limits) out += "limits " + bytes_of(t.limits->first) + ".." + bytes_of(t.limits->second) + " ";
  // A node holds either kids or names. One that has neither entry is stored as kids with no
  // references, and prints as the bare word "kids".
  if (const auto* kids = std::get_if<typename NameTree<T>::Kids>(&t.content)) {
    out += "kids";
    for (const auto& k : kids->refs) out += " " + std::to_string(k.id.id);
    return out;
  }
  out += "names";
  // std::get throws if the node holds kids, so the early return above has to stay ahead of it.
  // Pairs come out in stored order, unsorted and with repeats kept.
  for (const auto& [key, value] : std::get<typename NameTree<T>::Names>(t.content).pairs) {
    out += " " + bytes_of(key) + "=" + describe_value(value);
  }
  return out;
}

// Reduces a read to one comparable string. Taking the innermost error drops wrappers such as Try,
// so the tables can state the root cause exactly.
template <class T>
std::string outcome(const PdfResult<NameTree<T>>& r) {
  return r ? describe(*r) : "error: " + text_of(innermost_error(r.error()));
}

// Selects which reader gets the node, and with it how leaf values are treated: kept as raw
// primitives, read as optional destinations, or read as file specifications.
enum class Leaf { Raw, Dest, Spec };

// One node written as PDF source, the reader and options to use on it, and the exact string
// expected. The guards text appears only when the comparison fails.
struct ReadCase {
  const char* node;
  Leaf leaf;
  bool tolerant;
  const char* expected;  // describe() of the node, or "error: " and the innermost text
  const char* guards;
};

// The resolver defines just objects 8 and 9. Object 5 does not exist, so "kids 5" also proves that
// reading a node lists its kids without fetching them; likewise "ef 12" for an embedded file.
const ReadCase kReadCases[] = {
    {"<< /Names [(a) 1 (b) 2 (c)] >>", Leaf::Raw, false, "names a=1 b=2",
     "an unpaired last element is ignored"},
    {"<< /Kids [5 0 R] /Names [(a) 1] >>", Leaf::Raw, false, "kids 5", "Kids wins over Names"},
    {"<< /Kids [] /Names [(a) 1] >>", Leaf::Raw, false, "kids", "even an empty Kids wins"},
    {"<< /Type /Whatever >>", Leaf::Raw, false, "kids", "neither: a node without kids"},
    {"<< /Limits [(a) (b) (c)] /Names [] >>", Leaf::Raw, false,
     "error: Error reading NameTree: 'Limits' is not of length 2", "Limits of three"},
    {"<< /Limits [(a) 5] /Names [] >>", Leaf::Raw, false,
     "error: Expected primitive String, found primitive Integer instead.", "a numeric limit"},
    {"<< /Limits [(a) 9 0 R] /Names [] >>", Leaf::Raw, false,
     "error: Expected primitive String, found primitive Reference instead.",
     "a limit given by reference is not followed"},
    {"<< /Limits [(x) (y)] /Names [9 0 R 1] >>", Leaf::Raw, false, "limits x..y names k=1",
     "a key given by reference is followed; limits are kept as stated"},
    {"<< /Names [/a 1] >>", Leaf::Raw, false,
     "error: Expected primitive String, found primitive Name instead.", "a name as key"},
    {"<< /Kids [<< /Names [] >>] >>", Leaf::Raw, false,
     "error: Expected primitive Reference, found primitive Dictionary instead.",
     "an inline kid fails (inside Try)"},
    {"<< /Names 8 0 R >>", Leaf::Raw, false, "names b=null a=@3",
     "Names by reference; null and references kept raw"},
    {"[(a) 1]", Leaf::Raw, false,
     "error: Expected primitive Dictionary, found primitive Array instead.", "not a dictionary"},
    {"<< /Names [(a) null (b) 5 (c) [4 0 R /Fit]] >>", Leaf::Dest, true,
     "names a=none b=none c=dest", "Dests: null and (tolerant) a non-destination are none"},
    {"<< /Names [(b) 5] >>", Leaf::Dest, false,
     "error: Expected primitive Array, found primitive Integer instead.",
     "Dests without tolerance: the bad value fails the node"},
    {"<< /Names [(a) 7 0 R] >>", Leaf::Dest, false, "names a=none",
     "a destination that is a missing object is none"},
    {"<< /Names [(a) << /EF << /F 12 0 R >> >>] >>", Leaf::Spec, false, "names a=ef 12",
     "a file specification leaf"},
    {"<< /Names [(a) null] >>", Leaf::Spec, true,
     "error: Expected primitive Dictionary, found primitive Null instead.",
     "EmbeddedFiles: a null leaf fails the node whatever the options"},
};

TEST(NameTreeRead, NodesByTheReadingRule) {
  for (const ReadCase& c : kReadCases) {
    // A new resolver per row gives each its own options and keeps one row's reads from affecting
    // the next. Object 9 is the string (k), which is how the pair "9 0 R 1" comes out as "k=1".
    FakeResolver resolver("8 0 obj [(b) null (a) 3 0 R] endobj 9 0 obj (k) endobj",
                          c.tolerant ? kTolerant : ReaderOptions{});
    std::string got;
    switch (c.leaf) {
      case Leaf::Raw: got = outcome(read_name_tree_primitive(pdf_value(c.node), resolver)); break;
      case Leaf::Dest: got = outcome(read_name_tree_option_dest(pdf_value(c.node), resolver)); break;
      case Leaf::Spec: got = outcome(read_name_tree_file_spec(pdf_value(c.node), resolver)); break;
    }
    EXPECT_EQ(got, c.expected) << c.guards;
  }
}

// Visits as "key=page" words (the page object of the destination).
std::string walk_dests(const std::string& objects, std::size_t* reads = nullptr) {
  FakeResolver resolver(objects);
  // A typing error in the fixture would otherwise show up as a missing object and could pass for
  // the failure under test.
  EXPECT_FALSE(resolver.parse_error());
  // By convention of these fixtures object 1 is the root of the tree.
  auto root = resolver.resolve<NameTreeOptionDest>({1, 0});
  if (!root) return "root: " + text_of(root.error());
  std::string seen;
  auto walked = walk_name_tree_option_dest(
      **root, resolver, [&](const PdfString& key, const std::optional<Dest>& dest) {
        // A "-" stands both for a leaf that is none and for a destination that has no page
        // reference.
        seen += bytes_of(key) + "=" +
                (dest && dest->page_ref ? std::to_string(dest->page_ref->id.id) : "-") + " ";
      });
  // Read after the walk, so the count takes in the root as well as the kids.
  if (reads) *reads = resolver.typed_reads();
  // The callback has already run for the pairs ahead of a failure, so they stay in front of the
  // error text. That order lets a case show how far the walk got.
  return seen + (walked ? "ok" : "error: " + text_of(innermost_error(walked.error())));
}

// The trailing space lets several objects be joined by plain concatenation.
std::string node(int id, const std::string& body) {
  return std::to_string(id) + " 0 obj << " + body + " >> endobj ";
}

// A chain of nodes 1 -> 2 -> ... -> n, each listing its successor twice
// when `twice`, the last holding one name.
std::string chain(int n, bool twice) {
  std::string out;
  // Writes nodes 1 to n-1, each pointing at the next; node n is added after the loop. chain(33,
  // false) therefore puts its names 32 steps below the root, the deepest that is accepted, and
  // chain(34, false) goes one step too far.
  for (int i = 1; i < n; ++i) {
    const std::string next = std::to_string(i + 1) + " 0 R";
    out += node(i, "/Kids [" + next + (twice ? " " + next : "") + "]");
  }
  return out + node(n, "/Names [(deep) [7 0 R /Fit]]");
}

// The object text is built at run time by node and chain, so the row owns it as a string where the
// read cases can use literals.
struct WalkCase {
  std::string objects;
  std::string expected;
  const char* guards;
};

// Two rules about repeated nodes are kept apart here. A node met again while it is still being
// walked is an error (1 -> 2 -> 3 -> 2), whereas one already finished is passed over in silence (1
// -> 2, then 1 -> 5 -> 2). Repeated keys are not merged. In the row with missing object 3, the
// absent "c=12" shows that the later sibling 4 is not visited.
TEST(NameTreeWalk, DepthFirstInFileOrderWithinBounds) {
  const WalkCase cases[] = {
      {node(1, "/Kids [2 0 R 3 0 R]") + node(2, "/Names [(z) [10 0 R /Fit] (a) [11 0 R /Fit]]") +
           node(3, "/Kids [4 0 R]") + node(4, "/Names [(m) null (a) [12 0 R /Fit]]"),
       "z=10 a=11 m=- a=12 ok", "file order, unsorted keys, a repeated key visited twice"},
      {node(1, "/Kids [2 0 R 3 0 R 4 0 R]") + node(2, "/Names [(a) [10 0 R /Fit]]") +
           node(4, "/Names [(c) [12 0 R /Fit]]"),
       "a=10 error: Shared, caused by\n  Tried to dereference non-existing object nr 3.",
       "a missing second child ends the walk after the first child's pairs"},
      {node(1, "/Kids [2 0 R]") + node(2, "/Kids [3 0 R]") + node(3, "/Kids [2 0 R]"),
       "error: name tree node 2 0 R is its own ancestor", "a Kids cycle is refused"},
      {node(1, "/Kids [1 0 R]"), "error: name tree node 1 0 R is its own ancestor",
       "a root listing itself"},
      {chain(34, false), "error: name tree deeper than 32 levels (kMaxNameTreeDepth)",
       "a chain past the depth limit"},
      {chain(33, false), "deep=7 ok", "a chain at the depth limit"},
      {node(1, "/Kids [2 0 R 5 0 R 2 0 R]") + node(2, "/Names [(a) [10 0 R /Fit]]") +
           node(5, "/Kids [2 0 R]"),
       "a=10 ok", "a node reached again by another path is walked once"},
  };
  for (const WalkCase& c : cases) EXPECT_EQ(walk_dests(c.objects), c.expected) << c.guards;
}

// Nodes 1 to 29 each list their successor twice, so there are 2^29 paths to the last node. One
// visit and one read per node is what keeps such a small file from taking exponential time.
TEST(NameTreeWalk, SharedKidsCostOneVisitPerNode) {
  std::size_t reads = 0;
  EXPECT_EQ(walk_dests(chain(30, true), &reads), "deep=7 ok");
  EXPECT_EQ(reads, 30u) << "30 levels of two references to the same kid: 30 reads, not 2^29";
}

// The keys b.txt, a.txt, c are deliberately out of order, and the walk must not sort them. The
// empty specification still reaches the callback, where it is recorded as a key without a number.
TEST(NameTreeWalk, EmbeddedFilesInFileOrder) {
  FakeResolver resolver(node(1, "/Kids [2 0 R 3 0 R]") +
                        node(2, "/Names [(b.txt) << /EF << /F 20 0 R >> >>]") +
                        node(3, "/Names [(a.txt) << /EF << /UF 21 0 R >> >> (c) << >>]"));
  auto root = resolver.resolve<NameTreeFileSpec>({1, 0});
  ASSERT_TRUE(root) << text_of(root.error());
  std::vector<std::string> seen;
  auto walked = walk_name_tree_file_spec(**root, resolver, [&](const PdfString& key, const FileSpec& f) {
    // The conditional yields a temporary optional, and binding it to a const reference extends its
    // life to the end of the callback.
    const auto& ref = f.ef ? embedded_file_ref(*f.ef) : std::nullopt;
    seen.push_back(bytes_of(key) + (ref ? "=" + std::to_string(ref->id.id) : ""));
  });
  ASSERT_TRUE(walked) << text_of(walked.error());
  EXPECT_EQ(seen, (std::vector<std::string>{"b.txt=20", "a.txt=21", "c"}))
      << "UF stands in when F is none; a specification without EF has no file";
}

struct DictCase {
  const char* names;
  bool tolerant;
  const char* expected;  // the trees present, or the error text
  const char* guards;
};

std::string present_trees(const NameDictionary& d) {
  std::string out;
  // Puts a space between names but not in front of the first. The order of the result is that of
  // the calls below, not that of the keys in the file.
  auto add = [&](bool has, const char* what) {
    if (has) out += std::string(out.empty() ? "" : " ") + what;
  };
  add(d.pages.has_value(), "pages");
  add(d.dests.has_value(), "dests");
  add(d.ap.has_value(), "ap");
  // The check for presence comes first because is_indirect may not be asked of an empty optional.
  // The "@ref" suffix tells a tree reached by reference from one written inline.
  add(d.javascript.has_value(), d.javascript && d.javascript->is_indirect() ? "javascript@ref" : "javascript");
  add(d.templates.has_value(), "templates");
  add(d.ids.has_value(), "ids");
  add(d.urls.has_value(), "urls");
  add(d.embedded_files.has_value(), "embedded_files");
  return out.empty() ? "none" : out;
}

// Expected errors stop at "Try at" because the text runs on from there; the test compares just
// that far.
const DictCase kDictCases[] = {
    {"<< >>", false, "none", "an empty dictionary"},
    {"<< /EmbeddedFiles << /Names [] >> /XFAResources 5 >>", false, "embedded_files",
     "one tree; an unknown key ignored"},
    {"<< /Pages 1 /AP << >> /Templates << >> /IDS << >> /URLS << >> >>", true,
     "ap templates ids urls", "a bad tree is none under tolerance, the rest still read"},
    {"<< /Pages 1 >>", false,
     "Can't parse field pages of struct Option < NameTree < Primitive > >, caused by\n  Try at",
     "a bad tree fails the record otherwise"},
    {"<< /Dests << /Names [(a) 5 (b) [3 0 R /Fit]] >> >>", false,
     "Can't parse field dests of struct Option < NameTree < Option < Dest > > >, caused by\n  Try at",
     "a bad destination leaf fails the tree without tolerance"},
    {"<< /EmbeddedFiles << /Names [(a) (a.txt)] >> /Dests << /Names [] >> >>", true, "dests",
     "a bad file specification leaf fails its whole tree"},
    {"<< /JavaScript 4 0 R >>", false, "javascript@ref",
     "the JavaScript tree is fetched by reference"},
    {"<< /JavaScript << /Names [(s) << /S /JavaScript /JS (x) >>] >> >>", false, "javascript",
     "an inline JavaScript tree"},
};

TEST(NameDictionaryRecord, TreesByTheOptionRule) {
  for (const DictCase& c : kDictCases) {
    // Object 4 is the JavaScript tree that one row names by reference, and object 6 is the action
    // behind that tree's single leaf.
    FakeResolver resolver("4 0 obj << /Names [(init) 6 0 R] >> endobj "
                          "6 0 obj << /S /JavaScript /JS (app.alert(1)) >> endobj",
                          c.tolerant ? kTolerant : ReaderOptions{});
    auto d = read_name_dictionary(pdf_value(c.names), resolver);
    const std::string got = d ? present_trees(*d) : text_of(d.error());
    // Cuts the result to the length of the expected text, which makes this a prefix comparison. A
    // result shorter than expected still fails.
    EXPECT_EQ(got.substr(0, std::string(c.expected).size()), c.expected) << c.guards;
  }
  FakeResolver resolver("4 0 obj << /Names [(init) 6 0 R] >> endobj "
                        "6 0 obj << /S /JavaScript /JS (app.alert(1)) >> endobj");
  auto d = read_maybe_ref_name_dictionary(pdf_value("<< /JavaScript 4 0 R >>"), resolver);
  ASSERT_TRUE(d && (*d)->javascript);
  // The first dereference opens the optional and the second goes through the possible reference to
  // the tree itself. std::get then demands a names node and would throw on one with kids.
  const auto& pairs = std::get<NameTreeMaybeRefAction::Names>((**(*d)->javascript).content).pairs;
  ASSERT_EQ(pairs.size(), 1u);
  EXPECT_TRUE(pairs[0].second.is_indirect()) << "a leaf action by reference keeps its reference";
  EXPECT_EQ(pairs[0].second->s, ActionType::JavaScript) << "recorded, never run";
}

struct SpecCase {
  const char* spec;
  bool tolerant;
  const char* expected;  // "f uf dos mac unix" of the present entries, or the error
  const char* guards;
};

// Lists entries in a fixed order whatever the file's order: /UF 13, /Mac 14, /Unix 15, /DOS 16
// gives "uf=13 dos=16 mac=14 unix=15".
std::string entries(const Files& f) {
  std::string out;
  auto add = [&](const std::optional<Ref<EmbeddedFileStream>>& r, const char* name) {
    if (r) out += std::string(out.empty() ? "" : " ") + name + "=" + std::to_string(r->id.id);
  };
  add(f.f, "f");
  add(f.uf, "uf");
  add(f.dos, "dos");
  add(f.mac, "mac");
  add(f.unix, "unix");
  return out;
}

const SpecCase kSpecCases[] = {
    {"<< /Type /Filespec /F (a.txt) /UF (a.txt) /EF << /F 12 0 R >> >>", false, "f=12",
     "only the embedded files are kept"},
    {"<< /Type /Filespec /F (a.txt) >>", false, "no ef", "no EF: nothing embedded"},
    {"<< /EF << /UF 13 0 R /Mac 14 0 R /Unix 15 0 R /DOS 16 0 R >> >>", false,
     "uf=13 dos=16 mac=14 unix=15", "every platform entry"},
    {"<< /EF << /F << /Length 5 >> /UF 13 0 R >> >>", true, "uf=13",
     "a direct stream dictionary in place of the reference is none under tolerance"},
    {"<< /EF << /F << /Length 5 >> >> >>", false,
     "Can't parse field ef of struct Option < Files < Ref < Stream < EmbeddedFile > > > >, "
     "caused by\n  Can't parse field f of struct Option < T >, caused by\n  Expected primitive "
     "Reference, found primitive Dictionary instead.",
     "otherwise the error names both records"},
    {"(a.txt)", true, "Expected primitive Dictionary, found primitive String instead.",
     "a file name string is no specification"},
    {"<< /EF 9 0 R >>", false, "no ef", "EF naming a missing object is none, always"},
};

TEST(FileSpecRecord, EmbeddedFileReferencesOnly) {
  for (const SpecCase& c : kSpecCases) {
    // There are no objects at all, so targets such as 12 and 13 are missing. They are still
    // reported, since an embedded file reference is recorded without being fetched, while /EF
    // itself is looked up and becomes none when absent.
    FakeResolver resolver({}, c.tolerant ? kTolerant : ReaderOptions{});
    auto s = read_file_spec(pdf_value(c.spec), resolver);
    // Uses the full error text rather than the innermost one, because the chain of record names is
    // part of what is being tested.
    const std::string got = !s ? text_of(s.error()) : s->ef ? entries(*s->ef) : "no ef";
    EXPECT_EQ(got, c.expected) << c.guards;
  }
}

// Object 1 is well formed and object 2 carries a string subtype and a numeric date. Both are read
// with tolerance, and the same bad date is then read strictly to show the difference.
TEST(EmbeddedFileStream, InfoAndParams) {
  FakeResolver resolver(
      "1 0 obj << /Type /EmbeddedFile /Subtype /text#2Fplain /Params << /Size 5 /CheckSum <0123> "
      "/ModDate (D:20240102030405Z) /Mac << /Subtype /TEXT >> >> /Length 5 >> stream\nhello\n"
      "endstream endobj "
      "2 0 obj << /Subtype (application/pdf) /Params << /ModDate 5 >> /Length 1 >> stream\nx\n"
      "endstream endobj",
      kTolerant);
  auto one = resolver.resolve<EmbeddedFileStream>({1, 0});
  ASSERT_TRUE(one) << text_of(one.error());
  const EmbeddedFile& info = (*one)->info;
  // In a PDF name #2F is an escaped slash, so the comparison is with the unescaped form.
  EXPECT_EQ(info.subtype, Name("text/plain"));
  ASSERT_TRUE(info.params);
  EXPECT_EQ(info.params->size, 5);
  EXPECT_EQ(bytes_of(*info.params->checksum), "\x01\x23") << "kept as read, not verified";
  EXPECT_EQ(info.params->moddate->year, 2024);
  EXPECT_TRUE(info.params->mac && dictionary_get(*info.params->mac, "Subtype"));
  // Resolving gave the record; the bytes are obtained by this separate step. With /Length 5 the
  // line break before endstream is not part of the data.
  auto data = decode_stream(**one, resolver);
  ASSERT_TRUE(data) << text_of(data.error());
  EXPECT_EQ(std::string((*data)->begin(), (*data)->end()), "hello");

  auto two = resolver.resolve<EmbeddedFileStream>({2, 0});
  ASSERT_TRUE(two) << text_of(two.error());
  EXPECT_EQ((*two)->info.subtype, Name("application/pdf")) << "a string subtype is taken as a name";
  // The loss is confined to the date: the parameter dictionary around it is still present.
  EXPECT_FALSE((*two)->info.params->moddate) << "a bad date is none under tolerance";

  FakeResolver strict;
  auto bad = read_embedded_file_param_dict(pdf_value("<< /ModDate 5 >>"), strict);
  ASSERT_FALSE(bad);
  EXPECT_TRUE(text_of(bad.error()).starts_with("Can't parse field moddate of struct Option < Date >"))
      << text_of(bad.error());
}

// Object 1 gives its external file as a specification dictionary and object 2 as a plain string.
// Both streams must read, and what differs is whether a file record is left on them.
TEST(TypedStreamFile, ExternalSpecificationKeptNeverFollowed) {
  FakeResolver resolver(
      "1 0 obj << /F << /F (other.bin) /EF << /F 5 0 R >> >> /Length 2 >> stream\nab\nendstream "
      "endobj "
      "2 0 obj << /F (other.bin) /Length 2 >> stream\nab\nendstream endobj",
      kTolerant);
  auto with = resolver.resolve<PlainStream>({1, 0});
  ASSERT_TRUE(with) << text_of(with.error());
  ASSERT_TRUE((*with)->file && (*with)->file->ef);
  // Comparing the reference is as far as the test can go, since resolving it would fail.
  EXPECT_EQ((*with)->file->ef->f->id, (PlainRef{5, 0})) << "object 5 does not exist: never fetched";
  auto name_only = resolver.resolve<PlainStream>({2, 0});
  ASSERT_TRUE(name_only) << text_of(name_only.error());
  EXPECT_FALSE((*name_only)->file) << "a file name string is none under tolerance";
}

}  // namespace object_names_test
