// Page records: resources, XObjects and forms, page tree nodes and the page
// lookup, pages, destinations, actions and page labels.
#include "pdf/object/page/page_tree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_resolver.h"
#include "pdf/object/page/page_labels.h"
#include "pdf/object/xobject.h"

namespace ofd::pdf::object_page_test {
namespace {

using testing::FakeResolver;
using testing::pdf_value;

// Turns an unreadable optional field into none. Several tables below use it to show the opposite
// as well: required fields such as a page's parent or its rotation, when present but malformed,
// fail with or without it.
constexpr ReaderOptions kTolerant{.tolerate_optional_errors = true};

std::string text_of(const PdfReadError& e) { return fmt_pdf_read_error(e); }

// The text after the last "caused by\n  " (the cause inside Try wrappers).
std::string innermost_text(const PdfReadError& e) { return text_of(innermost_error(e)); }

// Shows how much of a resource dictionary is read at once and how much is left for later. Objects
// 5, 6 and 11 do not exist, so any attempt to follow those XObject or pattern references would
// make the read fail.
TEST(ResourcesRecord, MapsReferencesLazyFontsAndColourSpaces) {
  FakeResolver resolver(
      "7 0 obj << /GS1 << /LW 2 >> >> endobj "
      "8 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> endobj "
      "9 0 obj << /MCID 1 >> endobj "
      "10 0 obj (abc) endobj");
  auto r = read_resources(
      pdf_value("<< /ExtGState 7 0 R /ColorSpace << /CS0 [/Indexed /DeviceRGB 0 10 0 R] >> "
                "/XObject << /Im1 5 0 R /Im2 6 0 R >> /Pattern << /P0 11 0 R >> "
                "/Font << /F1 8 0 R /F2 42 >> /Properties << /MC0 9 0 R /MC1 << /A 1 >> >> "
                "/Shading << /Sh0 8 0 R >> /ProcSet [/PDF] >>"),
      resolver);
  ASSERT_TRUE(r) << text_of(r.error());
  EXPECT_EQ(r->graphics_states.size(), 1u) << "a referenced map reads like an inline one";
  const auto* indexed = r->color_spaces.at("CS0").get_if<ColorSpace::Indexed>();
  ASSERT_TRUE(indexed) << "colour spaces are read into their records";
  EXPECT_TRUE(indexed->base_space && indexed->base_space->get_if<ColorSpace::DeviceRGB>());
  // The string (abc) has 3 bytes, while entries 0 to 10 in RGB would take 33. The read accepts it,
  // so code that uses the table cannot assume it covers the highest index.
  EXPECT_EQ(indexed->lookup->size(), 3u) << "the lookup string behind its reference";
  EXPECT_EQ(r->xobjects.at("Im2").id, (PlainRef{6, 0})) << "kept even though object 6 is missing";
  EXPECT_EQ(r->pattern.at("P0").id, (PlainRef{11, 0}));
  EXPECT_TRUE(r->properties.at("MC0").is_indirect());
  EXPECT_FALSE(r->properties.at("MC1").is_indirect());
  // Counted before a font is loaded below, so the figure belongs to read_resources alone.
  // Following the /ExtGState map and the lookup string does not add to it.
  EXPECT_EQ(resolver.typed_reads(), 1u) << "only the referenced property list is fetched now";

  const Lazy<Font>& f1 = r->fonts.at("F1");
  // The font is still just a stored value here; load_lazy_font performs the read and reports its
  // errors.
  EXPECT_FALSE(f1.is_loaded());
  auto font = load_lazy_font(f1, resolver);
  ASSERT_TRUE(font) << text_of(font.error());
  EXPECT_EQ((*font)->name, "Helvetica");
  EXPECT_TRUE(font->is_indirect());
  // The number 42 was accepted while the resources were read, so a bad font costs only the text
  // that uses it and not the whole page's resources.
  auto bad = load_lazy_font(r->fonts.at("F2"), resolver);
  ASSERT_FALSE(bad) << "a font mapped to a number fails when it is used";
  EXPECT_EQ(text_of(bad.error()), "Expected primitive Dictionary, found primitive Integer instead.");

  auto empty = read_resources(pdf_value("<< >>"), resolver);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->fonts.empty() && empty->xobjects.empty() && empty->color_spaces.empty());
}

// Here a wrong shape anywhere in a map fails the whole record, in contrast to fonts, whose check
// is postponed. The messages are compared in full because they name the field and its type.
TEST(ResourcesRecord, BadEntriesFailTheRecord) {
  FakeResolver resolver;
  struct Case {
    const char* pdf;
    const char* text;
  };
  for (const Case& c : {
           Case{"<< /XObject << /Im1 << /Subtype /Image >> >> >>",
                "Can't parse field xobjects of struct HashMap < Name, Ref < XObject > >, caused "
                "by\n  Expected primitive Reference, found primitive Dictionary instead."},
           Case{"<< /ColorSpace [/DeviceRGB] >>",
                "Can't parse field color_spaces of struct HashMap < Name, ColorSpace >, caused "
                "by\n  Expected primitive Dictionary, found primitive Array instead."},
           Case{"<< /Properties << /P 5 >> >>",
                "Can't parse field properties of struct HashMap < Name, MaybeRef < Dictionary > "
                ">, caused by\n  Expected primitive Dictionary, found primitive Integer instead."},
       }) {
    auto r = read_resources(pdf_value(c.pdf), resolver);
    // A read that unexpectedly succeeds yields "read", so it fails the comparison with a clear
    // message instead of being skipped.
    EXPECT_EQ(r ? "read" : text_of(r.error()), c.text) << c.pdf;
  }
}

// Objects 1, 2 and 10 are readable and the rest each break one rule. Object 1 has no /Type, which
// a form may omit, while object 3 fails for exactly that reason as a PostScript XObject.
TEST(XObjectRecord, KindsAndFormDictionaries) {
  FakeResolver resolver(
      "1 0 obj << /Subtype /Form /BBox [0 0 10 10] /Private 1 /Length 2 >> stream\nq\nendstream endobj "
      "2 0 obj << /Type /XObject /Subtype /Image /Width 1 /Height 1 /Length 1 >> stream\nx\nendstream endobj "
      "3 0 obj << /Subtype /PS /Length 1 >> stream\nx\nendstream endobj "
      "4 0 obj << /Subtype /image /Length 1 >> stream\nx\nendstream endobj "
      "5 0 obj << /Subtype 9 0 R /Length 1 >> stream\nx\nendstream endobj "
      "6 0 obj << /Subtype /Form /Type /Pattern /BBox [0 0 1 1] /Length 1 >> stream\nx\nendstream endobj "
      "7 0 obj << /Subtype /Form /Length 1 >> stream\nx\nendstream endobj "
      "8 0 obj << /Subtype /Form /BBox [0 0 1 1] /FormType 1.5 /Length 1 >> stream\nx\nendstream endobj "
      "10 0 obj << /Subtype /Form /BBox [0 0 1 1] /FormType 2 /Matrix [1 0 0 1 5 5] "
      "/Resources << /Font << /F1 3 0 R >> >> /Length 1 >> stream\nx\nendstream endobj "
      "11 0 obj << /Subtype /Image >> endobj");
  // The fixture is long, and a syntax slip in it would look like one of the read errors expected
  // further down.
  ASSERT_FALSE(resolver.parse_error());
  auto form = resolver.resolve<XObject>({1, 0});
  ASSERT_TRUE(form) << text_of(form.error());
  const auto& dict = std::get<FormXObject>((*form)->value).stream.info;
  EXPECT_EQ(dict.form_type, 1) << "FormType defaults to 1";
  EXPECT_FALSE(dict.matrix) << "no identity matrix is filled in";
  EXPECT_EQ(dict.bbox, (Rectangle{0, 0, 10, 10}));
  // Both an entry the form record does not know and /Subtype, already used to choose the kind, are
  // kept among the other entries.
  EXPECT_TRUE(dictionary_get(dict.other, "Subtype") && dictionary_get(dict.other, "Private"));
  auto image = resolver.resolve<XObject>({2, 0});
  ASSERT_TRUE(image) << text_of(image.error());
  EXPECT_EQ(std::get<XObject::Image>((*image)->value).info.width, 1u) << "read into the image record";
  // Resolves straight to a form, without going through the XObject variant as the first two reads
  // do.
  auto with = resolver.resolve<FormXObject>({10, 0});
  ASSERT_TRUE(with) << text_of(with.error());
  EXPECT_EQ((*with)->stream.info.form_type, 2);
  EXPECT_EQ((*with)->stream.info.matrix, (Matrix{1, 0, 0, 1, 5, 5}));
  ASSERT_TRUE((*with)->stream.info.resources);
  // F1 names object 3, which is a PostScript stream and not a font. It is still counted, because
  // the map inside a form's resources is as lazy as a page's.
  EXPECT_EQ((*(*with)->stream.info.resources)->fonts.size(), 1u);

  struct Case {
    PlainRef ref;
    const char* text;  // innermost error
  };
  // Subtype matching is case sensitive ("image" is unknown) and does not follow a reference. A
  // /Type may be left out of a form, but a wrong one is refused, and a /FormType of 1.5 is not
  // rounded.
  for (const Case& c : {
           Case{{3, 0}, "Field /Type is missing in dictionary for type PostScriptDict."},
           Case{{4, 0}, "Unknown variant 'image' for enum XObject"},
           Case{{5, 0}, "Expected primitive Name, found primitive Reference instead."},
           Case{{6, 0}, "Expected to find value XObject for key Type. Found Pattern instead."},
           Case{{7, 0}, "Field /bbox is missing in dictionary for type FormDict."},
           Case{{8, 0}, "Can't parse field form_type of struct FormDict, caused by\n  Expected "
                        "primitive Integer, found primitive Number instead."},
           Case{{11, 0}, "Expected primitive Stream, found primitive Dictionary instead."},
       }) {
    // Fetches the raw object first and hands it to the reader. The result is dereferenced
    // unchecked, so each row must name an object that the fixture defines; a missing one belongs
    // in another test.
    auto x = read_xobject(*resolver.resolve_object(c.ref, ParseFlags::ANY), resolver);
    ASSERT_FALSE(x) << c.ref.id;
    EXPECT_EQ(innermost_text(x.error()), c.text) << c.ref.id;
  }
}

// A page tree built in objects: 1 root, leaves and subtrees named per case.
std::string leaf(int id, int parent) {
  return fmt::format("{} 0 obj << /Type /Page /Parent {} 0 R >> endobj ", id, parent);
}
// Writes one /Pages node. A parent of 0 means no /Parent entry, as for a root. The count is
// written as given and not derived from the kids, which lets cases state a wrong one.
std::string tree(int id, const std::string& kids, int count, int parent = 0) {
  const std::string up = parent ? fmt::format(" /Parent {} 0 R", parent) : "";
  return fmt::format("{} 0 obj << /Type /Pages /Kids [{}] /Count {}{} >> endobj ", id, kids, count,
                     up);
}

// The object number of each page 0..n-1 found from root 1, then the error
// text for page n.
std::string lookup(FakeResolver& resolver, std::uint32_t pages) {
  auto root = resolver.resolve<PagesNode>({1, 0});
  if (!root) return "root: " + text_of(root.error());
  std::string out;
  // Runs one step past the last page on purpose: with 4 pages it asks for 0 to 4, and the fifth
  // lookup supplies the error text that ends the string.
  for (std::uint32_t n = 0; n <= pages; ++n) {
    auto page = find_page(*root, resolver, n);
    out += page ? std::to_string(page->ref.id) + " " : text_of(page.error());
  }
  return out;
}

TEST(PageLookup, TreeShapes) {
  struct Case {
    std::string objects;
    std::uint32_t pages;
    const char* found;
    const char* what;
  };
  // In the first row the leaf 2 is page 0 and subtree 3 supplies pages 1 to 3, giving "2 4 5 6".
  // The second number in the out of bounds text is not the root's /Count: a root claiming 5 with
  // two real pages reports "2/2".
  const Case cases[] = {
      {tree(1, "2 0 R 3 0 R", 4) + leaf(2, 1) + tree(3, "4 0 R 5 0 R 6 0 R", 3, 1) + leaf(4, 3) +
           leaf(5, 3) + leaf(6, 3),
       4, "2 4 5 6 Page out of bounds (4/4).", "a leaf and a subtree as kids"},
      {"1 0 obj << /Type /Page /Parent 1 0 R >> endobj", 1,
       "root: ", "a page that is its own parent cannot be read"},
      {"1 0 obj << /Type /Catalog /Pages 1 0 R >> endobj", 0, "Page out of bounds (0/0).",
       "the catalog as the page tree root is an empty tree"},
      {tree(1, "7 0 R 2 0 R", 2) + "7 0 obj << /Type /Catalog >> endobj " + leaf(2, 1) + "", 1,
       "2 Page out of bounds (1/1).", "the catalog as a kid adds no pages"},
      {tree(1, "2 0 R 9 0 R 3 0 R", 2) + leaf(2, 1) + leaf(3, 1), 1,
       "2 Shared, caused by\n  Tried to dereference non-existing object nr 9.",
       "a missing kid before the page ends the lookup"},
      {tree(1, "5 0 R", 1) + "5 0 obj [1 2] endobj", 0,
       "Shared, caused by\n  Expected primitive Dictionary, found primitive Array instead.",
       "a kid that is not a dictionary"},
      {tree(1, "2 0 R 3 0 R", 5) + leaf(2, 1) + tree(3, "4 0 R", 1, 1) + leaf(4, 3), 2,
       "2 4 Page out of bounds (2/2).", "a root count larger than its pages"},
      {"1 0 obj << /Type /Pages /Kids 7 0 R /Count 8 0 R >> endobj "
       "7 0 obj [2 0 R null 3 0 R << /Type /Page >>] endobj 8 0 obj 2 endobj " +
           leaf(2, 1) + leaf(3, 1),
       2, "2 3 Page out of bounds (2/2).",
       "/Kids and /Count by reference, entries that are not references dropped"},
  };
  for (const Case& c : cases) {
    // Each tree has its own resolver because the rows reuse object numbers 1 to 9 for different
    // nodes.
    FakeResolver resolver(c.objects);
    ASSERT_FALSE(resolver.parse_error()) << c.what;
    const std::string got = lookup(resolver, c.pages);
    // Compares a prefix, since the row for a page that is its own parent states just "root: " and
    // leaves the rest of that error open.
    EXPECT_TRUE(got.starts_with(c.found)) << c.what << ": " << got;
  }
}

TEST(PageLookup, AncestorOnThePathIsSkipped) {
  // Root 1 -> tree 2 -> [3 (lists tree 2 again), leaf 4]; 3's kid 2 is on
  // the path when the lookup is inside 2.
  auto objects = [](int count3) {
    // The parameter is the /Count that subtree 3 claims. Its real content is just a link back to
    // 2, so the claim decides which page numbers are looked for inside it.
    return tree(1, "2 0 R", 5) + tree(2, "3 0 R 4 0 R", 4, 1) +
           tree(3, "2 0 R", count3, 2) + leaf(4, 2);
  };
  {
    // C = 2 0 R (count 4) on the path inside 3: at index 0 the position
    // jumps past it.
    FakeResolver resolver(objects(3));
    auto root = resolver.resolve<PagesNode>({1, 0});
    ASSERT_TRUE(root);
    // Subtree 3 claims 3 pages, so index 3 lies behind it and the lookup passes over it unopened.
    // The next kid, leaf 4, is then at position 3.
    auto page = find_page(*root, resolver, 3);
    ASSERT_TRUE(page) << text_of(page.error());
    EXPECT_EQ(page->ref.id, 4u);
    // Index 0 falls within the 3 pages claimed by subtree 3, so the lookup enters it and meets
    // node 2 again. The skip adds node 2's count of 4, and the search ends with "0/4" instead of
    // recursing forever.
    auto inside = find_page(*root, resolver, 0);
    ASSERT_FALSE(inside);
    EXPECT_EQ(text_of(inside.error()), "Page out of bounds (0/4).");
    // Index 1 also leads into subtree 3, but here the position has not moved when the search ends,
    // hence "1/0". The two messages together pin down when the ancestor's count is added.
    auto moved = find_page(*root, resolver, 1);
    ASSERT_FALSE(moved);
    EXPECT_EQ(text_of(moved.error()), "Page out of bounds (1/0).");
  }
}

TEST(PageLookup, SixteenLevelsAreSearchedSeventeenAreNot) {
  // Builds nodes 1 to levels, each the single kid of the one before, with the page as object
  // levels + 1. For 16 levels that page is object 17, hence the expected "17 ".
  auto chain = [](int levels) {
    std::string objects;
    for (int i = 1; i <= levels; ++i) {
      objects += tree(i, fmt::format("{} 0 R", i + 1), 1, i > 1 ? i - 1 : 0);
    }
    return objects + leaf(levels + 1, levels);
  };
  // The two rows sit on either side of the depth limit. The message is compared whole, so its
  // spelling here has to match the reader's exactly.
  for (const auto& [levels, text] :
       {std::pair{16, std::string("17 ")}, std::pair{17, std::string("page tree depth exeeded")}}) {
    FakeResolver resolver(chain(levels));
    auto root = resolver.resolve<PagesNode>({1, 0});
    // Reading the root succeeds even for the tree that is too deep; the limit applies to the
    // lookup that follows.
    ASSERT_TRUE(root) << text_of(root.error());
    auto page = find_page(*root, resolver, 0);
    EXPECT_EQ(page ? std::to_string(page->ref.id) + " " : text_of(page.error()), text) << levels;
  }
}

TEST(PageLookup, SingleLeafRootAndFlatTreeCost) {
  // Object 1, the root handed to the lookup, is itself a page. Object 2 exists because the page's
  // parent must be readable.
  FakeResolver single("1 0 obj << /Type /Page /Parent 2 0 R >> endobj " + tree(2, "1 0 R", 1));
  auto root = single.resolve<PagesNode>({1, 0});
  ASSERT_TRUE(root) << text_of(root.error());
  EXPECT_TRUE(find_page(*root, single, 0));
  auto past = find_page(*root, single, 1);
  ASSERT_FALSE(past);
  // A leaf root answers index 0 and refuses others with its own message, which has no position or
  // total, unlike the text for a tree.
  EXPECT_EQ(text_of(past.error()), "page out of bounds");

  // Every page of a flat tree: each kid is read once and the kid list is not
  // walked again for every page.
  constexpr int kPages = 2000;
  std::string kids;
  std::string objects;
  for (int i = 0; i < kPages; ++i) {
    // Object 1 is the root, so page i is object i + 2. The check in the lookup loop relies on the
    // same offset.
    kids += fmt::format("{} 0 R ", i + 2);
    objects += leaf(i + 2, 1);
  }
  FakeResolver flat(tree(1, kids, kPages) + objects);
  auto flat_root = flat.resolve<PagesNode>({1, 0});
  ASSERT_TRUE(flat_root);
  // Taken after the root is resolved, so that the difference measured below covers the page
  // lookups alone.
  const std::size_t before = flat.object_resolutions();
  // Pages are asked for in ascending order. Scanning the kids from the start each time would take
  // 1 + 2 + ... + 2000 = 2,001,000 steps, against the 2000 resolutions allowed here.
  for (std::uint32_t n = 0; n < kPages; ++n) {
    auto page = find_page(*flat_root, flat, n);
    ASSERT_TRUE(page) << n;
    ASSERT_EQ(page->ref.id, n + 2);
  }
  EXPECT_EQ(flat.object_resolutions() - before, static_cast<std::size_t>(kPages))
      << "one resolution per page for the whole document";
  // Kept after the cost check so that a failing lookup cannot add to the count.
  auto beyond = find_page(*flat_root, flat, kPages);
  ASSERT_FALSE(beyond);
  EXPECT_EQ(text_of(beyond.error()), "Page out of bounds (2000/2000).");
}

// Settles which entries make a node a tree or a leaf. An explicit /Type /Page wins even over
// /Kids; with no /Type, the presence of /Kids makes a tree, even when its value is null.
TEST(PageTreeNode, TypeAndKidsDecideTheNode) {
  FakeResolver resolver("5 0 obj << /Type /Page /Parent 9 0 R >> endobj " + tree(9, "5 0 R", 1) +
                        "6 0 obj [1] endobj 10 0 obj [5 0 R] endobj 11 0 obj 1 endobj");
  struct Case {
    const char* pdf;
    const char* result;  // "tree N" (kid count), "leaf" or the innermost error text
  };
  // A reference in /Kids that does not lead to an array counts as the one kid itself, so "5 0 R"
  // gives "tree 1". Repeated references are kept, giving "tree 2" in the mixed list. /Count is
  // required and must be a non-negative integer: 1.0 is refused although its value is whole.
  for (const Case& c : {
           Case{"<< /Kids [5 0 R] /Count 1 >>", "tree 1"},
           Case{"<< /Parent 9 0 R >>", "leaf"},
           Case{"<< /Type /Page /Parent 9 0 R /Kids [5 0 R] >>", "leaf"},
           Case{"<< /Kids 5 0 R /Count 1 >>", "tree 1"},
           // An indirect /Kids array, an indirect /Count.
           Case{"<< /Kids 10 0 R /Count 11 0 R >>", "tree 1"},
           // Entries that are not references drop themselves only.
           Case{"<< /Kids 6 0 R /Count 1 >>", "tree 0"},
           Case{"<< /Kids [null 5 0 R 7 << /Type /Page >> 5 0 R] /Count 2 >>", "tree 2"},
           Case{"<< /Kids null /Count 1 >>", "tree 0"},
           Case{"<< /Type /Pages /Count 1 >>",
                "Expected dictionary /Type = Page or Pages. Found /Type = Pages."},
           Case{"<< /Type /pages /Kids [] /Count 0 >>",
                "Expected dictionary /Type = Page or Pages. Found /Type = pages."},
           Case{"<< /Kids [<< /Type /Page >>] /Count 1 >>", "tree 0"},
           Case{"<< /Kids [] >>", "Field /count is missing in dictionary for type PageTree."},
           Case{"<< /Kids [] /Count -1 >>",
                "Can't parse field count of struct u32, caused by\n  negative integer"},
           Case{"<< /Kids [] /Count 1.0 >>",
                "Can't parse field count of struct u32, caused by\n  Expected primitive Integer, "
                "found primitive Number instead."},
       }) {
    // Each row has to give the same result under both settings, so tolerance must not change how a
    // node is classified or excuse a bad /Count.
    for (ReaderOptions o : {ReaderOptions{}, kTolerant}) {
      resolver.set_options(o);
      auto node = read_pages_node(pdf_value(c.pdf), resolver);
      // A failed read is tested first, because the branches after it dereference the node, and
      // std::get<PageTree> would throw on a leaf.
      std::string got = !node ? innermost_text(node.error())
                        : node->is_leaf()
                            ? "leaf"
                            : "tree " + std::to_string(std::get<PageTree>(node->value).kids.size());
      EXPECT_EQ(got, c.result) << c.pdf << (o.tolerate_optional_errors ? " (tolerant)" : "");
    }
  }
  // /Kids by reference is the array's kids, /Count by reference its number.
  auto node = read_pages_node(pdf_value("<< /Kids 10 0 R /Count 11 0 R >>"), resolver);
  ASSERT_TRUE(node) << text_of(node.error());
  const PageTree& indirect = std::get<PageTree>(node->value);
  ASSERT_EQ(indirect.kids.size(), 1u);
  EXPECT_EQ(indirect.kids[0].id, (PlainRef{5, 0}));
  EXPECT_EQ(indirect.count, 1u);
}

TEST(PageRecord, FieldsRotateAndErrors) {
  // Object 9 is an empty tree that serves as the parent for the pages, which are read from inline
  // dictionaries. Object 5 is a number for /Rotate, and 13 is a list of the two content streams.
  FakeResolver resolver(tree(9, "", 0) + "5 0 obj 90 endobj "
                        "7 0 obj << /Length 2 >> stream\nBT\nendstream endobj "
                        "8 0 obj << /Length 2 >> stream\nET\nendstream endobj "
                        "12 0 obj << /S /URI /URI (x) >> endobj "
                        "13 0 obj [7 0 R 8 0 R] endobj");
  auto page = read_page(
      *pdf_value("<< /Type /Page /Parent 9 0 R /Contents [7 0 R 8 0 R] /Rotate 450 "
                 "/Metadata 20 0 R /Annots 12 0 R /AA << /O 12 0 R >> /Group << /S /Transparency >> "
                 "/UserUnit 2 >>")
           .get_if<Dictionary>(),
      resolver);
  ASSERT_TRUE(page) << text_of(page.error());
  // The angle is neither reduced to 90 nor checked, so code that draws the page has to normalise
  // values like 450 or -90 itself.
  EXPECT_EQ(page->rotate, 450) << "kept as written";
  EXPECT_EQ(page->parent.ref, (PlainRef{9, 0}));
  ASSERT_TRUE(page->contents);
  EXPECT_EQ(page->contents->streams.size(), 2u);
  // Object 20 does not exist, so the page could not have been read if this reference had been
  // followed.
  EXPECT_EQ(page->metadata, Primitive(PlainRef{20, 0})) << "Metadata is not read";
  // Object 12 is an action, not an array of annotations. The mismatch goes unnoticed here because
  // the value is kept raw until someone asks for it.
  EXPECT_EQ(page->annots.raw(), Primitive(PlainRef{12, 0})) << "Annots stays unresolved";
  ASSERT_TRUE(page->aa && page->aa->open);
  EXPECT_EQ(page->aa->open->s, ActionType::URI);
  EXPECT_FALSE(page->aa->close);
  // Entries without a field of their own are preserved, and /Type stays among them although the
  // reader has checked it.
  EXPECT_TRUE(dictionary_get(page->other_entries, "Group") &&
              dictionary_get(page->other_entries, "UserUnit") &&
              dictionary_get(page->other_entries, "Type"));

  struct Case {
    const char* pdf;
    ReaderOptions options;
    const char* result;  // "rotate N" or the error text
  };
  // /Rotate may be absent, giving 0, or come by reference, but a null or a real number fails even
  // with tolerance, because the field has a default and is not optional. The three-number
  // /MediaBox shows the other kind: none with tolerance, and an error that prints the array
  // without it.
  for (const Case& c : {
           Case{"<< /Parent 9 0 R >>", {}, "rotate 0"},
           Case{"<< /Parent 9 0 R /Rotate -90 >>", {}, "rotate -90"},
           Case{"<< /Parent 9 0 R /Rotate 5 0 R >>", {}, "rotate 90"},
           Case{"<< /Parent 9 0 R /Rotate 90.0 >>", {},
                "Can't parse field rotate of struct Page, caused by\n  Expected primitive Integer, "
                "found primitive Number instead."},
           Case{"<< /Parent 9 0 R /Rotate null >>", kTolerant,
                "Can't parse field rotate of struct Page, caused by\n  Expected primitive Integer, "
                "found primitive Null instead."},
           Case{"<< /Type /Page /Rotate 90 >>", kTolerant,
                "Field /parent is missing in dictionary for type Page."},
           Case{"<< /Parent 9 0 R /MediaBox [0 0 612] >>", kTolerant, "rotate 0"},
           Case{"<< /Parent 9 0 R /MediaBox [0 0 612] >>", {},
                "Can't parse field media_box of struct Option < Rectangle >, caused by\n  len != "
                "4 [Integer(0), Integer(0), Integer(612)]"},
           Case{"<< /Type /Pages /Parent 9 0 R >>", {},
                "Expected to find value Page for key Type. Found Pages instead."},
           Case{"<< /Type 5 /Parent 9 0 R >>", {},
                "Expected primitive Name, found primitive Integer instead."},
           Case{"<< /Parent 9 0 R /Contents << /Length 0 >> >>", {},
                "Can't parse field contents of struct Option < Content >, caused by\n  Expected "
                "primitive list of references or reference, found primitive Dictionary instead."},
       }) {
    // One resolver serves the whole table, so the options are set anew for each row and do not
    // leak from the previous one.
    resolver.set_options(c.options);
    auto p = read_page(*pdf_value(c.pdf).get_if<Dictionary>(), resolver);
    EXPECT_EQ(p ? "rotate " + std::to_string(p->rotate) : text_of(p.error()), c.result) << c.pdf;
  }
  // A reference may name the list itself.
  auto listed = read_content(Primitive(PlainRef{13, 0}), resolver);
  // Object 13 is an array, so the reference is looked at before deciding whether it names one
  // stream or a list; the result has 2 streams and not 1.
  ASSERT_TRUE(listed) << text_of(listed.error());
  EXPECT_EQ(listed->streams.size(), 2u);
  // A content list stops at its first bad element, inside Try.
  auto content = read_content(pdf_value("[7 0 R 8]"), resolver);
  // The good first element does not save the list: no partial content is returned.
  ASSERT_FALSE(content);
  EXPECT_TRUE(content.error().is<PdfReadError::Try>());
  EXPECT_EQ(innermost_text(content.error()),
            "Expected primitive Reference, found primitive Integer instead.");
}

// Page 4 sits under node 2, which sits under root 1. The media box and resources are found two
// levels up and the crop box one level up, so both a single step and a longer climb are covered.
TEST(PageRecord, InheritedAttributesClimbTheParents) {
  FakeResolver resolver(
      "1 0 obj << /Type /Pages /Kids [2 0 R] /Count 1 /MediaBox [0 0 612 792] "
      "/Resources << /Font << /F1 3 0 R >> >> >> endobj "
      "2 0 obj << /Type /Pages /Kids [4 0 R] /Count 1 /Parent 1 0 R /CropBox [0 0 10 10] >> endobj "
      "4 0 obj << /Type /Page /Parent 2 0 R >> endobj "
      "5 0 obj << /Type /Pages /Kids [6 0 R] /Count 1 >> endobj "
      "6 0 obj << /Type /Page /Parent 5 0 R >> endobj");
  auto page = read_page_rc(Primitive(PlainRef{4, 0}), resolver);
  ASSERT_TRUE(page) << text_of(page.error());
  EXPECT_EQ(*inherited_media_box(**page), (Rectangle{0, 0, 612, 792}));
  EXPECT_EQ(*inherited_crop_box(**page), (Rectangle{0, 0, 10, 10}));
  auto resources = inherited_resources(**page);
  // Two separate questions: whether the climb succeeded, and whether it found anything. The second
  // can be no without an error, as the page without resources shows below.
  ASSERT_TRUE(resources && *resources);
  EXPECT_EQ((**resources)->fonts.size(), 1u);

  auto bare = read_page_rc(Primitive(PlainRef{6, 0}), resolver);
  ASSERT_TRUE(bare);
  // Page 6 and its parent have no /MediaBox, and that is an error, since a page needs a size. For
  // the same page, absent resources are a successful result holding none.
  auto none = inherited_media_box(**bare);
  ASSERT_FALSE(none);
  EXPECT_EQ(text_of(none.error()), "Field /MediaBox is missing in dictionary for type Page.");
  EXPECT_FALSE(inherited_resources(**bare)->has_value());

  // Object 5 is readable as a tree node but is refused where a page is wanted. The message differs
  // from the one read_page gives for a dictionary with /Type /Pages.
  auto tree_as_page = read_page_rc(Primitive(PlainRef{5, 0}), resolver);
  ASSERT_FALSE(tree_as_page);
  EXPECT_EQ(text_of(tree_as_page.error()), "Expected dictionary /Type = Page. Found /Type = Pages.");
}

TEST(Destinations, AllViewsAndTheirErrors) {
  // Object 5, the page that the destinations name, is not defined. Reading a destination records
  // the page reference and does not fetch the page.
  FakeResolver resolver("4 0 obj [5 0 R /Fit] endobj");
  struct Case {
    const char* pdf;
    ReaderOptions options;
    const char* result;  // the debug-free summary or the innermost error
  };
  // Prints the page's object number, the view and its numbers. A null coordinate prints as "-",
  // which keeps it apart from a real 0; the zoom has no such state and prints 0 when it is left
  // out.
  auto summary = [](const Dest& d) {
    std::string page = d.page_ref ? std::to_string(d.page_ref->id.id) : "none";
    return std::visit(
        [&](const auto& v) -> std::string {
          using V = std::decay_t<decltype(v)>;
          using F = DestFit;
          if constexpr (std::is_same_v<V, F::XYZ>) {
            return fmt::format("{} XYZ {} {} {}", page, v.left ? fmt::format("{}", *v.left) : "-",
                               v.top ? fmt::format("{}", *v.top) : "-", v.zoom);
          } else if constexpr (std::is_same_v<V, F::Fit>) {
            return page + " Fit";
          } else if constexpr (std::is_same_v<V, F::FitB>) {
            return page + " FitB";
          } else if constexpr (std::is_same_v<V, F::FitH>) {
            return fmt::format("{} FitH {}", page, v.top ? fmt::format("{}", *v.top) : "-");
          } else if constexpr (std::is_same_v<V, F::FitBH>) {
            return fmt::format("{} FitBH {}", page, v.top ? fmt::format("{}", *v.top) : "-");
          } else if constexpr (std::is_same_v<V, F::FitV>) {
            return fmt::format("{} FitV {}", page, v.left ? fmt::format("{}", *v.left) : "-");
          } else {
            // The last branch takes whatever the tests above did not match and expects a
            // rectangle. A new kind of view needs its own branch ahead of this one.
            return fmt::format("{} FitR {} {} {} {}", page, v.rect.left, v.rect.bottom,
                               v.rect.right, v.rect.top);
          }
        },
        d.view.value);
  };
  // A null coordinate and a missing one are different: "/FitH null" reads, "/FitH" alone fails.
  // /XYZ needs left and top but not zoom, and /FitR needs four real numbers. A reference is
  // followed when it is the destination itself ("4 0 R") but not as the value of /D. Elements
  // after the ones a view uses are ignored.
  for (const Case& c : {
           Case{"[5 0 R /XYZ null null 0]", {}, "5 XYZ - - 0"},
           Case{"[5 0 R /XYZ 100 700]", {}, "5 XYZ 100 700 0"},
           Case{"[5 0 R /XYZ 100 700 1.5]", {}, "5 XYZ 100 700 1.5"},
           Case{"[5 0 R /XYZ 100]", {}, "NoneError at "},
           Case{"[5 0 R /XYZ /a 0]",
                {},
                "Expected primitive Number | Integer | Null, found primitive Name instead."},
           Case{"[null /Fit /extra 1]", {}, "none Fit"},
           Case{"[0 /Fit]", kTolerant, "none Fit"},
           Case{"[0 /Fit]", {}, "Expected primitive Reference, found primitive Integer instead."},
           Case{"[5 0 R /FitH 700]", {}, "5 FitH 700"},
           Case{"[5 0 R /FitV 72]", {}, "5 FitV 72"},
           Case{"[5 0 R /FitB]", {}, "5 FitB"},
           Case{"[5 0 R /FitBH 10.5]", {}, "5 FitBH 10.5"},
           Case{"[5 0 R /FitR 0 0 612 792]", {}, "5 FitR 0 0 612 792"},
           Case{"[5 0 R /FitR 0 0 612]", {}, "NoneError at "},
           // A null coordinate is kept unchanged.
           Case{"[5 0 R /FitH null]", {}, "5 FitH -"},
           Case{"[5 0 R /FitBH null]", {}, "5 FitBH -"},
           Case{"[5 0 R /FitV null]", {}, "5 FitV -"},
           Case{"[5 0 R /FitH]", {}, "NoneError at "},
           Case{"[5 0 R /FitH /top]",
                {},
                "Expected primitive Number | Integer | Null, found primitive Name instead."},
           Case{"[5 0 R /FitR 0 null 612 792]",
                {},
                "Expected primitive Number, found primitive Null instead."},
           Case{"[5 0 R /FitBV 100]", {}, "Unknown variant 'FitBV' for enum Dest"},
           Case{"[5 0 R (Fit)]", {}, "Expected primitive Name, found primitive String instead."},
           Case{"[]", {}, "NoneError at "},
           Case{"[5 0 R]", {}, "NoneError at "},
           Case{"<< /D [5 0 R /XYZ null null 0] >>", {}, "5 XYZ - - 0"},
           Case{"<< /S /GoTo >>", {}, "Field /D is missing in dictionary for type Dest."},
           Case{"<< /D 4 0 R >>",
                {},
                "Expected primitive Array, found primitive Reference instead."},
           Case{"4 0 R", {}, "5 Fit"},
       }) {
    resolver.set_options(c.options);
    auto d = read_dest(pdf_value(c.pdf), resolver);
    const std::string got = d ? summary(*d) : innermost_text(d.error());
    // A prefix is compared because the text goes on after "NoneError at ".
    EXPECT_TRUE(got.starts_with(c.result)) << c.pdf << ": " << got;
  }
  // The table leaves the options of its last row behind, so strict reading is set explicitly for
  // the checks that follow.
  resolver.set_options({});
  // A name and a string are equivalent ways to give a named destination, and both end up as the
  // same PdfString. Code using the result cannot tell which one the file had.
  for (const auto& [pdf, name] : {std::pair{"/Chapter1", "Chapter1"}, std::pair{"(Chapter1)", "Chapter1"}}) {
    auto m = read_maybe_named_dest(pdf_value(pdf), resolver);
    ASSERT_TRUE(m);
    EXPECT_EQ(std::get<PdfString>(m->value), PdfString(std::string_view(name)));
  }
  auto explicit_dest = read_maybe_named_dest(pdf_value("[5 0 R /Fit]"), resolver);
  ASSERT_TRUE(explicit_dest);
  EXPECT_TRUE(std::holds_alternative<Dest>(explicit_dest->value));
  // A number is neither a name nor a string, so it is tried as an explicit destination. The error
  // is therefore about a missing array and comes wrapped in Try.
  auto three = read_maybe_named_dest(Primitive::integer(3), resolver);
  ASSERT_FALSE(three);
  EXPECT_TRUE(three.error().is<PdfReadError::Try>());
  EXPECT_EQ(innermost_text(three.error()), "Expected primitive Array, found primitive Integer instead.");
}

TEST(Actions, TypesDestinationsAndErrors) {
  // Object 9 holds script text in a stream. Object 3 holds the name /URI, a valid action type,
  // which makes it certain that the row using it fails for being a reference.
  FakeResolver resolver("9 0 obj << /Length 5 >> stream\nalert\nendstream endobj 3 0 obj /URI endobj");
  auto uri = read_action(pdf_value("<< /S /URI /URI (x) >>"), resolver);
  ASSERT_TRUE(uri);
  EXPECT_EQ(uri->s, ActionType::URI);
  EXPECT_EQ(uri->uri, PdfString(std::string_view("x")));
  EXPECT_FALSE(uri->d || uri->js);
  auto go_to = read_action(pdf_value("<< /Type /Action /S /GoTo /D [3 0 R /Fit] >>"), resolver);
  ASSERT_TRUE(go_to && go_to->d);
  EXPECT_TRUE(std::holds_alternative<Dest>(go_to->d->value));
  auto named = read_action(pdf_value("<< /S /GoTo /D /Chapter1 >>"), resolver);
  ASSERT_TRUE(named && named->d);
  EXPECT_TRUE(std::holds_alternative<PdfString>(named->d->value));
  auto js = read_action(pdf_value("<< /S /JavaScript /JS 9 0 R >>"), resolver);
  ASSERT_TRUE(js && js->js);
  // A script given as a stream must be kept in the stream alternative and not turned into text at
  // this point.
  EXPECT_TRUE(std::holds_alternative<MaybeRef<PlainStream>>(js->js->value));
  // The action type is accepted although its /N entry has no counterpart checked here; what
  // matters is that the extra key does not make the read fail.
  auto next = read_action(pdf_value("<< /S /Named /N /NextPage >>"), resolver);
  ASSERT_TRUE(next);
  EXPECT_EQ(next->s, ActionType::Named);

  struct Case {
    const char* pdf;
    const char* text;
  };
  // Action types match by exact case and are not looked up through references. /Type may be
  // absent, but when it is there it must be Action. An unsupported type such as GoToR is an error,
  // not an empty action.
  for (const Case& c : {
           Case{"<< /S /GoToR /F (other.pdf) /D [0 /Fit] >>",
                "Can't parse field s of struct ActionType, caused by\n  Unknown variant 'GoToR' "
                "for enum ActionType"},
           Case{"<< /S /uri >>",
                "Can't parse field s of struct ActionType, caused by\n  Unknown variant 'uri' for "
                "enum ActionType"},
           Case{"<< /S 3 0 R >>",
                "Can't parse field s of struct ActionType, caused by\n  Expected primitive Name, "
                "found primitive Reference instead."},
           Case{"<< /URI (x) >>", "Field /s is missing in dictionary for type Action."},
           Case{"<< /Type /Annot /S /URI >>",
                "Expected to find value Action for key Type. Found Annot instead."},
       }) {
    auto a = read_action(pdf_value(c.pdf), resolver);
    EXPECT_EQ(a ? "read" : text_of(a.error()), c.text) << c.pdf;
  }
  // The earlier row checked the text, this one the structure: a field error whose source is an
  // unknown variant. That lets a caller recognise an unsupported action without comparing strings.
  auto gotor = read_action(pdf_value("<< /S /GoToR /D [0 /Fit] >>"), resolver);
  ASSERT_FALSE(gotor);
  EXPECT_TRUE(gotor.error().get_if<PdfReadError::FromPrimitive>()->source->is<PdfReadError::UnknownVariant>());

  // OpenAction: an action first, then a destination.
  auto dest = read_either_action_dest(pdf_value("[3 0 R /Fit]"), resolver);
  ASSERT_TRUE(dest);
  // An array cannot be an action, so the first attempt fails and the second one decides. That
  // first error must not surface when the destination reads well.
  EXPECT_TRUE(std::holds_alternative<Dest>(*dest));
  auto action = read_either_action_dest(pdf_value("<< /S /URI /URI (x) >>"), resolver);
  ASSERT_TRUE(action);
  EXPECT_TRUE(std::holds_alternative<Action>(*action));
  // When both attempts fail, the error has to carry both reasons, the action's first, because
  // neither alone says why the value was rejected. The prefix ends at "Try at ", where the text
  // continues.
  auto neither = read_either_action_dest(Primitive::integer(5), resolver);
  ASSERT_FALSE(neither);
  EXPECT_TRUE(text_of(neither.error())
                  .starts_with("Could not parse as pdf::object::types::Action because of Expected "
                               "primitive Dictionary, found primitive Integer instead., or as "
                               "pdf::object::types::dest::Dest because of Try at "))
      << text_of(neither.error());
}

TEST(PageLabels, NumberTreeNodes) {
  // Object 3 serves as the /Limits array and as a kid's target, 4 is a kid list, 6 a /Nums array,
  // and 7 a reference to the dictionary in 8, two steps away from the caller.
  FakeResolver resolver("3 0 obj [0 99] endobj 4 0 obj [3 0 R] endobj "
                        "6 0 obj [0 << /S /D >>] endobj 7 0 obj 8 0 R endobj 8 0 obj << >> endobj");
  struct Case {
    const char* pdf;
    const char* result;  // "leaf k:style..." / "kids N" plus limits, or the innermost error
  };
  // Writes the style as its enum number, with -1 for none, then the prefix, then "@" and the
  // start. Key 4 with /S /r and /P (A-) becomes "4:1A-", and key 0 with /S /r and /St 4 becomes
  // "0:1@4".
  auto summary = [](const NumberTree<PageLabel>& t) {
    std::string out = t.limits ? fmt::format("[{} {}] ", t.limits->first, t.limits->second) : "";
    if (const auto* kids = std::get_if<std::vector<PlainRef>>(&t.body)) {
      return out + fmt::format("kids {}", kids->size());
    }
    out += "leaf";
    // Index 0 of the variant is the list of numbered labels. Throwing is ruled out by the return
    // above, which has already dealt with a node holding kids.
    for (const auto& [key, label] : std::get<0>(t.body)) {
      out += fmt::format(" {}:{}{}{}", key, label.style ? static_cast<int>(*label.style) : -1,
                         label.prefix ? std::string(label.prefix->as_chars()) : "",
                         label.start ? fmt::format("@{}", *label.start) : "");
    }
    return out;
  };
  // References are followed for /Limits and /Kids but not for /Nums, and a root given by reference
  // is followed one step: object 7 leads to another reference and fails. /Kids wins over /Nums, so
  // a bad /Nums beside it goes unread. A key with no label after it is dropped, and a start of 0
  // is kept as written.
  for (const Case& c : {
           Case{"<< /Nums [0 << /S /D >> 4 << /S /r /P (A-) >>] >>", "leaf 0:0 4:1A-"},
           Case{"<< /Nums [0 << /S /D >> 4] >>", "leaf 0:0"},
           Case{"<< /Nums [0 << /S /r /St 4 >> 1 << >> 2 << /St 0 >>] >>", "leaf 0:1@4 1:-1 2:-1@0"},
           Case{"<< /Kids [3 0 R 4 0 R] /Limits [0 99] >>", "[0 99] kids 2"},
           Case{"<< /Kids [3 0 R] /Nums 5 >>", "kids 1"},
           Case{"<< /Limits [0] /Nums [] >>", "Error reading NameTree: 'Limits' is not of length 2"},
           Case{"<< /Limits [0 2.5] /Nums [] >>", "Expected primitive Integer, found primitive Number instead."},
           Case{"<< /Limits 3 0 R /Nums [] >>", "[0 99] leaf"},
           Case{"<< /Nums 6 0 R >>", "Expected primitive Array, found primitive Reference instead."},
           Case{"<< /Kids 4 0 R >>", "kids 1"},
           Case{"<< /Nums [(x) << /S /D >>] >>", "Expected primitive Integer, found primitive String instead."},
           Case{"<< /Nums [0 << /S /X >>] >>",
                "Can't parse field style of struct Option < Counter >, caused by\n  Unknown variant 'X' for enum Counter"},
           Case{"<< >>", "kids 0"},
           Case{"7 0 R", "Expected primitive Dictionary, found primitive Reference instead."},
       }) {
    auto t = read_number_tree_page_label(pdf_value(c.pdf), resolver);
    EXPECT_EQ(t ? summary(*t) : innermost_text(t.error()), c.result) << c.pdf;
  }
}

}  // namespace
}  // namespace ofd::pdf::object_page_test
