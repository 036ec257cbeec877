// The file layer over files built in code: every shape of cross-reference
// data, deliberate damage, the typed fetch, object streams and the
// decryption set-up.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "pdf/file/open_pdf.h"
#include "pdf/file/repair.h"
#include "pdf/limits.h"
#include "pdf/object/annotation/annotation.h"
#include "pdf/object/crypt_dict.h"
#include "pdf/object/debug_fmt.h"
#include "pdf/object/parse_object.h"
#include "pdf/object/typed_stream.h"
#include "pdf/object/xobject.h"
#include "pdf/tests/pdf_file_bytes.h"
#include "testsupport/corpus.h"
#include "testsupport/test_pdf_builder.h"

namespace ofd::pdf {

// A record whose reading fetches the record its /Next names: a chain that
// comes back to itself must end with "Recursive reference".
struct ChainLink {
  std::optional<RcRef<ChainLink>> next;
};
template <>
struct CachedType<ChainLink> {
  static constexpr std::string_view type_name = "test::ChainLink";
  static PdfResult<ChainLink> read(Primitive value, ObjectResolver& resolver) {
    auto dict = read_dictionary(std::move(value), resolver);
    if (!dict) return pdf_fail(std::move(dict.error()));
    ChainLink link;
    if (const Primitive* next = dictionary_get(*dict, "Next")) {
      auto r = resolver.resolve<ChainLink>(*next->get_if<PlainRef>());
      if (!r) return pdf_fail(std::move(r.error()));
      link.next = std::move(*r);
    }
    return link;
  }
  static std::size_t heap_size(const ChainLink&) { return 0; }
};

namespace pdf_file_test {
namespace {

using testsupport::Compress;
using testsupport::TestPdfBuilder;
using E = PdfReadError;

// Catalog 1, pages 2, page 3, content 4 ("BT ET"), object 5 = `value`.
TestPdfBuilder& base_objects(TestPdfBuilder& b, int value = 42) {
  b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.object(3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>");
  b.stream(4, "", "BT ET", Compress::Flate);
  b.object(5, std::to_string(value));
  return b;
}

// The same objects, all but the content stream in object stream 8.
TestPdfBuilder& objects_in_a_stream(TestPdfBuilder& b) {
  b.stream(4, "", "BT ET", Compress::Flate);
  b.object_stream(8, {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                      {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                      {3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>"},
                      {5, "42"}});
  return b;
}

std::string cut_from(std::string text, std::string_view marker) {
  return text.substr(0, text.rfind(marker));
}

std::string replace_last(std::string text, std::string_view from, std::string_view to) {
  const auto at = text.rfind(from);
  return text.replace(at, from.size(), to);
}

std::string bytes_text(const SharedBytes& b) {
  return {b->begin(), b->end()};
}

// The file with every line ended by a lone CR, as some producers write
// them, stream data aside; its only LF is the last byte (a line end inside
// binary data elsewhere), so that a comment running on to an LF would
// swallow everything after it.
std::string cr_line_ends(std::string text) {
  std::size_t from = 0;
  for (;;) {
    // The keyword on a line of its own, so not the end of "endstream".
    const std::size_t keyword = text.find("\nstream\n", from);
    const std::size_t end = keyword == std::string::npos ? text.size() : keyword + 8;
    for (std::size_t i = from; i < end; ++i) {
      if (text[i] == '\n') text[i] = '\r';
    }
    if (keyword == std::string::npos) break;
    from = text.find("\nendstream", end);
    if (from == std::string::npos) break;
  }
  return text + "\n";
}

struct Shape {
  const char* what;
  std::function<std::string()> build;
  bool repaired;
  int value;  // object 5
};

const Shape kShapes[] = {
    {"classic table",
     [] {
       TestPdfBuilder b;
       return base_objects(b).xref_table("/Root 1 0 R").text();
     },
     false, 42},
    {"deflated cross-reference stream",
     [] {
       TestPdfBuilder b;
       return base_objects(b).xref_stream(9, "/Root 1 0 R").text();
     },
     false, 42},
    {"uncompressed cross-reference stream",
     [] {
       TestPdfBuilder b;
       return base_objects(b).xref_stream(9, "/Root 1 0 R", Compress::None).text();
     },
     false, 42},
    {"objects in an object stream",
     [] {
       TestPdfBuilder b;
       objects_in_a_stream(b);
       return b.xref_stream(9, "/Root 1 0 R").text();
     },
     false, 42},
    {"incremental update with /Prev, classic tables",
     [] {
       TestPdfBuilder b;
       base_objects(b).xref_table("/Root 1 0 R");
       return b.object(5, "43").xref_table("/Root 1 0 R").text();
     },
     false, 43},
    {"incremental update with /Prev, cross-reference streams",
     [] {
       TestPdfBuilder b;
       base_objects(b).xref_stream(9, "/Root 1 0 R");
       return b.object(5, "43").xref_stream(10, "/Root 1 0 R").text();
     },
     false, 43},
    {"junk before the header",
     [] {
       TestPdfBuilder b(std::string(500, 'j'));
       return base_objects(b).xref_table("/Root 1 0 R").text();
     },
     false, 42},
    // Damage: each opens through the repair with the same objects.
    {"wrong startxref",
     [] {
       TestPdfBuilder b;
       return replace_last(base_objects(b).xref_table("/Root 1 0 R").text(), "startxref\n",
                           "startxref\n9");
     },
     true, 42},
    {"truncated tail (no startxref)",
     [] {
       TestPdfBuilder b;
       return cut_from(base_objects(b).xref_table("/Root 1 0 R").text(), "startxref");
     },
     true, 42},
    {"no cross-reference data, a trailer",
     [] {
       TestPdfBuilder b;
       return base_objects(b).text() + "trailer\n<< /Root 1 0 R >>\n";
     },
     true, 42},
    {"no cross-reference data, no trailer: the catalog is found",
     [] {
       TestPdfBuilder b;
       return base_objects(b).text();
     },
     true, 42},
    {"cross-reference stream cut off: its /Root is found in the stream dictionary",
     [] {
       TestPdfBuilder b;
       base_objects(b).xref_stream(9, "/Root 1 0 R");
       return cut_from(b.text(), "startxref");
     },
     true, 42},
    {"object stream behind a wrong startxref",
     [] {
       TestPdfBuilder b;
       objects_in_a_stream(b);
       return replace_last(b.xref_stream(9, "/Root 1 0 R").text(), "startxref\n", "startxref\n9");
     },
     true, 42},
    {"incremental update repaired: the last definition wins",
     [] {
       TestPdfBuilder b;
       base_objects(b).xref_table("/Root 1 0 R");
       return replace_last(b.object(5, "43").xref_table("/Root 1 0 R").text(), "startxref\n",
                           "startxref\n9");
     },
     true, 43},
    {"CR line ends, a comment inside the catalog",
     [] {
       TestPdfBuilder b;
       base_objects(b).object(1, "<< /Type /Catalog % note\n/Pages 2 0 R >>");
       return cr_line_ends(b.xref_table("/Root 1 0 R").text());
     },
     false, 42},
    {"CR line ends repaired: the objects after the header and the update after %%EOF",
     [] {
       TestPdfBuilder b;
       base_objects(b).xref_table("/Root 1 0 R");
       return cr_line_ends(replace_last(b.object(5, "43").xref_table("/Root 1 0 R").text(),
                                        "startxref\n", "startxref\n9"));
     },
     true, 43},
    {"CR line ends repaired: an object stream's data after \"stream\" and CR",
     [] {
       TestPdfBuilder b;
       objects_in_a_stream(b);
       return cr_line_ends(
           replace_last(b.xref_stream(9, "/Root 1 0 R").text(), "startxref\n", "startxref\n9"));
     },
     true, 42},
    {"reference mistaken for a header is passed over",
     [] {
       TestPdfBuilder b;
       b.object(6, "[5 0 R 5 0 R]");
       return base_objects(b).text() + "trailer\n<< /Root 1 0 R >>\n";
     },
     true, 42},
};

TEST(PdfFileOpen, EveryShapeResolvesEveryObject) {
  for (const Shape& shape : kShapes) {
    SCOPED_TRACE(shape.what);
    const std::string text = shape.build();
    const std::vector<std::uint8_t> bytes(text.begin(), text.end());
    auto file = open_pdf_with_repair(bytes, {}, {});
    ASSERT_TRUE(file) << fmt_pdf_read_error(file.error());
    EXPECT_EQ(file->repaired, shape.repaired);
    EXPECT_FALSE(file->storage->repair_mode.load());
    DocumentResolver resolver(*file->storage);
    auto five = resolver.resolve_object({5, 0}, ParseFlags::ANY);
    ASSERT_TRUE(five) << fmt_pdf_read_error(five.error());
    EXPECT_EQ(*five, Primitive::integer(shape.value));
    auto content = resolver.resolve<PlainStream>({4, 0});
    ASSERT_TRUE(content) << fmt_pdf_read_error(content.error());
    auto data = decode_stream_plain(**content, resolver);
    ASSERT_TRUE(data) << fmt_pdf_read_error(data.error());
    EXPECT_EQ(bytes_text(*data), "BT ET");
    auto page = get_page(*file, 0);
    ASSERT_TRUE(page) << fmt_pdf_read_error(page.error());
    EXPECT_EQ(page->ref, (PlainRef{3, 0}));
  }
}

// Objects other readers find where ours used to lose them while the file
// opened as if whole: a page, a form or an annotation list written in a way
// this reader refused, or placed only where it did not look.

// A page showing "Page text" in Helvetica, its content object 4 written
// with `page_eol` after the keyword "stream" (instead of a bare LF); with
// `form_eol` the page draws form 5, which shows "Form text" and is written
// that way. Objects 1 to 5 and 10.
TestPdfBuilder& text_page(TestPdfBuilder& b, const std::string& page_extra,
                          const char* page_eol = "\n", const char* form_eol = nullptr) {
  b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  const std::string form_use = form_eol ? " /XObject << /Fm1 5 0 R >>" : "";
  b.object(3,
           "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R"
           " /Resources << /Font << /F1 10 0 R >>" +
               form_use + " >> " + page_extra + " >>");
  const std::string page =
      std::string("BT /F1 12 Tf 10 150 Td (Page text) Tj ET") + (form_eol ? " q /Fm1 Do Q" : "");
  b.object(4, "<< /Length " + std::to_string(page.size()) + " >>\nstream" + page_eol + page +
                  "\nendstream");
  if (form_eol) {
    const std::string form = "BT /F1 12 Tf 10 50 Td (Form text) Tj ET";
    b.object(5,
             "<< /Type /XObject /Subtype /Form /BBox [0 0 200 200] /Resources << /Font << "
             "/F1 10 0 R >> >> /Length " +
                 std::to_string(form.size()) + " >>\nstream" + form_eol + form + "\nendstream");
  }
  b.object(10, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  return b;
}

// The text page whose /Annots (object 6) and one annotation (7) sit only in
// object stream 8 (deflated, or as `c` says), placed by the cross-reference
// stream of a hybrid section (object 9) whose trailer holds `more_trailer`
// too; with `update`, an incremental update after it whose table names no
// stream.
std::string hybrid_file(TestPdfBuilder::Hidden hidden, bool update = false,
                        const std::string& more_trailer = {}, Compress c = Compress::Flate) {
  TestPdfBuilder b;
  text_page(b, "/Annots 6 0 R");
  b.object_stream(8,
                  {{6, "[7 0 R]"},
                   {7,
                    "<< /Type /Annot /Subtype /Text /Rect [10 10 30 30] /Contents "
                    "(Hidden note) >>"}},
                  c);
  b.xref_hybrid(9, "/Root 1 0 R " + more_trailer, hidden);
  if (update) b.object(11, "(update)").xref_table("/Root 1 0 R");
  return b.text();
}

// The /XRefStm value of the last section changed to `value`.
std::string xrefstm_at(std::string text, const std::string& value) {
  const std::size_t at = text.rfind("/XRefStm ") + 9;
  return text.replace(at, text.find(' ', at) - at, value);
}

struct Reach {
  const char* what;
  std::function<std::string()> build;
  std::vector<std::string> annotations;  // the /Contents of the page's annotations
  std::vector<std::string> texts;        // shown by the page's content or its forms
  bool repaired = false;
};

const Reach kReaches[] = {
    {"hybrid: /Annots and the annotation only in the /XRefStm's object stream",
     [] { return hybrid_file(TestPdfBuilder::Hidden::Omitted); },
     {"Hidden note"},
     {"Page text"}},
    {"hybrid as Word writes it: the table marks those objects free",
     [] { return hybrid_file(TestPdfBuilder::Hidden::MarkedFree); },
     {"Hidden note"},
     {"Page text"}},
    {"hybrid section reached through /Prev",
     [] { return hybrid_file(TestPdfBuilder::Hidden::MarkedFree, true); },
     {"Hidden note"},
     {"Page text"}},
    {"spaces between \"stream\" and LF in the page's content",
     [] {
       TestPdfBuilder b;
       return text_page(b, "", "  \n").xref_table("/Root 1 0 R").text();
     },
     {},
     {"Page text"}},
    {"a tab and a space between \"stream\" and CR LF in a form",
     [] {
       TestPdfBuilder b;
       return text_page(b, "", "\n", "\t \r\n").xref_table("/Root 1 0 R").text();
     },
     {},
     {"Page text", "Form text"}},
    // Damage: a hybrid whose stream does not read opens on its table alone.
    {"/XRefStm past the end of the file",
     [] { return xrefstm_at(hybrid_file(TestPdfBuilder::Hidden::Omitted), "99999999"); },
     {},
     {"Page text"}},
    {"/XRefStm at the table itself",
     [] {
       const std::string text = hybrid_file(TestPdfBuilder::Hidden::MarkedFree);
       return xrefstm_at(text, std::to_string(text.rfind("xref\n0 1")));
     },
     {},
     {"Page text"}},
    {"/XRefStm not a number",
     [] { return xrefstm_at(hybrid_file(TestPdfBuilder::Hidden::Omitted), "/None"); },
     {},
     {"Page text"}},
    {"/XRefStm's stream with a row of type 7",
     [] {
       std::string text = hybrid_file(TestPdfBuilder::Hidden::Omitted);
       // The rows of the stream, W [1 4 2]: the first row's type byte.
       text[text.find("stream\n", text.find("/Type /XRef")) + 7] = 7;
       return text;
     },
     {},
     {"Page text"}},
    {"hybrid section whose /Prev comes back to the update after it: the chain stands",
     [] {
       std::string text = hybrid_file(TestPdfBuilder::Hidden::MarkedFree, true, "/Prev ##########");
       const std::string update = text.substr(text.rfind("startxref\n") + 10);
       return text.replace(text.find("##########"), 10,
                           fmt::format("{:010}", std::stoull(update)));
     },
     {"Hidden note"},
     {"Page text"}},
    {"hybrid behind a wrong startxref: the repair finds the object stream",
     [] {
       return replace_last(hybrid_file(TestPdfBuilder::Hidden::Omitted), "startxref\n",
                           "startxref\n9");
     },
     {"Hidden note"},
     {"Page text"},
     true},
    {"hybrid behind a wrong startxref, its object stream unfiltered: the repair finds it",
     [] {
       return replace_last(
           hybrid_file(TestPdfBuilder::Hidden::Omitted, false, "", Compress::None),
           "startxref\n", "startxref\n9");
     },
     {"Hidden note"},
     {"Page text"},
     true},
};

// The strings between parentheses of content.
std::vector<std::string> shown_strings(const std::string& content) {
  std::vector<std::string> out;
  for (std::size_t open = content.find('('); open != std::string::npos;
       open = content.find('(', open + 1)) {
    out.push_back(content.substr(open + 1, content.find(')', open) - open - 1));
  }
  return out;
}

TEST(PdfFileOpen, ObjectsOtherReadersFindAreRead) {
  for (const Reach& c : kReaches) {
    SCOPED_TRACE(c.what);
    const std::string text = c.build();
    const std::vector<std::uint8_t> bytes(text.begin(), text.end());
    auto file = open_pdf_with_repair(bytes, {}, testing::conversion_options());
    ASSERT_TRUE(file) << fmt_pdf_read_error(file.error());
    EXPECT_EQ(file->repaired, c.repaired);
    DocumentResolver resolver(*file->storage);
    auto page = get_page(*file, 0);
    ASSERT_TRUE(page) << fmt_pdf_read_error(page.error());

    auto annots = load_lazy_annots((*page)->annots, resolver);
    ASSERT_TRUE(annots) << fmt_pdf_read_error(annots.error());
    std::vector<std::string> notes;
    for (const MaybeRef<Annot>& a : **annots) {
      notes.push_back(a->contents ? pdf_string_to_text(*a->contents) : "");
    }
    EXPECT_EQ(notes, c.annotations);

    // What the content and the forms it draws show, as the conversion reads
    // them: a stream that does not read is dropped without a word.
    std::vector<std::string> shown;
    const auto show = [&](const auto& stream) {
      auto data = decode_stream(stream, resolver);
      ASSERT_TRUE(data) << fmt_pdf_read_error(data.error());
      for (std::string& s : shown_strings(bytes_text(*data))) shown.push_back(std::move(s));
    };
    if ((*page)->contents) {
      for (const auto& stream : (*page)->contents->streams) show(*stream);
    }
    auto resources = inherited_resources(**page);
    ASSERT_TRUE(resources && *resources);
    for (const auto& [name, ref] : (***resources).xobjects) {
      auto xobject = resolver.resolve<XObject>(ref.id);
      if (!xobject) continue;
      if (const auto* form = std::get_if<FormXObject>(&(*xobject)->value)) {
        show(form->stream);
      }
    }
    EXPECT_EQ(shown, c.texts);
  }
}

struct OpenFailure {
  const char* what;
  std::string text;
  const char* error;
};

TEST(PdfFileOpen, RepairFailuresAreReported) {
  const OpenFailure cases[] = {
      {"empty file", "", "repair: no objects found"},
      {"no object header", "%PDF-1.7\nhello world 1 0 R\n", "repair: no objects found"},
      {"an object number past the table's reach",
       "%PDF-1.7\n1 0 obj << /Type /Catalog >> endobj\n1000000 0 obj 5 endobj\n",
       "repair: object number out of range"},
      {"neither trailer nor catalog", "%PDF-1.7\n1 0 obj 5 endobj\n",
       "repair: neither trailer nor catalog found"},
      {"trailer without /Root", "%PDF-1.7\n1 0 obj 5 endobj\ntrailer << /Size 2 >>\n",
       "Field /root is missing in dictionary for type Trailer."},
  };
  for (const OpenFailure& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<std::uint8_t> bytes(c.text.begin(), c.text.end());
    auto file = open_pdf_with_repair(bytes, {}, {});
    ASSERT_FALSE(file);
    EXPECT_EQ(fmt_pdf_read_error(file.error()), c.error);
  }
}

// The chain reader alone, over files whose cross-reference data is written
// out by hand.
std::string with_section(const std::string& body_and_section_from_offset) {
  return "%PDF-1.7\n" + body_and_section_from_offset;
}

PdfResult<XRefAndTrailer> read_chain(const std::string& text) {
  const std::vector<std::uint8_t> bytes(text.begin(), text.end());
  Storage storage;
  storage.source = bytes;
  DocumentResolver resolver(storage);
  return read_xref_and_trailer(bytes, find_pdf_header(bytes), resolver);
}

// A cross-reference stream object at offset 9 (right after the header)
// with `dict` and raw `rows`, then "startxref 9".
std::string xref_stream_file(const std::string& dict, const std::string& rows) {
  return with_section("1 0 obj << /Type /XRef " + dict + " /Length " + std::to_string(rows.size()) +
                      " >>\nstream\n" + rows + "\nendstream\nendobj\nstartxref\n9\n%%EOF\n");
}

TEST(PdfFileXRef, ChainErrors) {
  const struct {
    const char* what;
    std::string text;
    const char* innermost;
  } cases[] = {
      {"no startxref", with_section("xref\n0 1\n0000000000 65535 f \ntrailer << /Size 1 >>\n"),
       "'startxref' not found."},
      {"Size 1000001",
       with_section("xref\n0 1\n0000000000 65535 f \ntrailer << /Size 1000001 >>\nstartxref\n9\n"),
       "too many objects"},
      {"startxref past the end", with_section("startxref\n99999\n"),
       "XRef offset outside file bounds"},
      {"table row kind neither f nor n",
       with_section("xref\n0 1\n0000000000 65535 x \ntrailer << /Size 1 >>\nstartxref\n9\n"),
       "Unexpected token 'x' at 27 - expected 'f or n'"},
      {"table shorter than declared",
       with_section("xref\n0 2\n0000000000 65535 f \ntrailer << /Size 2 >>\nstartxref\n9\n"),
       "xref table declares 2 entries, but only 1 follow."},
      {"newest trailer without Size",
       with_section("xref\n0 1\n0000000000 65535 f \ntrailer << >>\nstartxref\n9\n"),
       "Field /Size is missing in dictionary for type XRefTable."},
      {"W of two widths", xref_stream_file("/Size 1 /W [1 2]", std::string(3, '\0')),
       "invalid xref length array"},
      {"odd Index", xref_stream_file("/Size 1 /W [1 1 1] /Index [0]", std::string(3, '\0')),
       "xref stream has 1 elements which is not an even number"},
      {"rows missing", xref_stream_file("/Size 2 /W [1 1 1]", std::string(3, '\0')),
       "not enough xref data"},
      {"row type 3", xref_stream_file("/Size 1 /W [1 1 1]", std::string("\x03\x00\x00", 3)),
       "Erroneous 'type' field in xref stream - expected 0, 1 or 2, found 3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto chain = read_chain(c.text);
    ASSERT_FALSE(chain);
    EXPECT_EQ(fmt_pdf_read_error(innermost_error(chain.error())), c.innermost);
  }
}

// Objects 1 and 2, then classic tables, each of `rows` and with /Prev the
// offset of the table of index `prev`; startxref names the first.
struct ChainSection {
  const char* rows;
  int prev;
};
std::string table_chain(const std::vector<ChainSection>& sections) {
  std::string text = "%PDF-1.7\n1 0 obj 10 endobj\n2 0 obj 20 endobj\n";
  // Every /Prev is ten digits wide, so where each table lands is known
  // before the values are written.
  std::vector<std::string> tables;
  std::vector<std::size_t> at;
  for (const ChainSection& s : sections) {
    at.push_back(text.size());
    tables.push_back("xref\n" + std::string(s.rows) + "trailer << /Size 3 /Prev " +
                     std::string(10, '#') + " >>\n");
    text += tables.back();
  }
  for (std::size_t i = 0; i < sections.size(); ++i) {
    const std::size_t digits = text.find("##########", at[i]);
    text.replace(digits, 10, fmt::format("{:010}", at[static_cast<std::size_t>(sections[i].prev)]));
  }
  return text + "startxref\n" + std::to_string(at[0]) + "\n%%EOF\n";
}

// A /Prev that returns to a section already read ends the chain: the
// sections read stand.
TEST(PdfFileXRef, PrevLoopEndsTheChainWithTheSectionsRead) {
  const char* one = "1 1\n0000000009 00000 n \n";
  const char* two = "2 1\n0000000027 00000 n \n";
  const struct {
    const char* what;
    std::string text;
    std::vector<std::uint64_t> in_file;  // the objects the table places
  } cases[] = {
      {"the newest section names itself", table_chain({{one, 0}}), {1}},
      {"two sections name each other", table_chain({{one, 1}, {two, 0}}), {1, 2}},
      {"the third comes back to the second", table_chain({{one, 1}, {"", 2}, {two, 1}}), {1, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto chain = read_chain(c.text);
    ASSERT_TRUE(chain) << fmt_pdf_read_error(chain.error());
    std::vector<std::uint64_t> in_file;
    for (std::uint64_t id = 0; id < chain->table.size(); ++id) {
      if (chain->table.entries()[id].get_if<XRefEntry::InFile>()) in_file.push_back(id);
    }
    EXPECT_EQ(in_file, c.in_file);
  }
}

TEST(PdfFileXRef, SizeAtTheLimitAndTheFreeList) {
  auto limit = read_chain(
      with_section("xref\n0 1\n0000000000 65535 f \ntrailer << /Size 1000000 >>\nstartxref\n9\n"));
  ASSERT_TRUE(limit) << fmt_pdf_read_error(limit.error());
  EXPECT_EQ(limit->table.size(), kMaxXRefSize);

  // Objects 1 to 3 in use, Size 6: 4 and 5 join the free list after 0.
  auto chain = read_chain(
      with_section("xref\n0 4\n0000000000 65535 f \n0000000009 00000 n \n0000000009 00000 n \n"
                   "0000000009 00000 n \ntrailer << /Size 6 >>\nstartxref\n9\n"));
  ASSERT_TRUE(chain) << fmt_pdf_read_error(chain.error());
  const auto entries = chain->table.entries();
  EXPECT_EQ(entries[0], XRefEntry(XRefEntry::Free{4, 65535}));
  EXPECT_EQ(entries[4], XRefEntry(XRefEntry::Free{5, 65535}));
  EXPECT_EQ(entries[5], XRefEntry(XRefEntry::Free{0, 65535}));
}

// A classic table whose rows run past its /Size keeps them: object 2 of
// "0 3" under /Size 2 is in the file.
TEST(PdfFileXRef, ClassicRowsPastTheSizeAreKept) {
  auto chain = read_chain(
      with_section("xref\n0 3\n0000000000 65535 f \n0000000009 00000 n \n0000000009 00000 n \n"
                   "trailer << /Size 2 >>\nstartxref\n9\n"));
  ASSERT_TRUE(chain) << fmt_pdf_read_error(chain.error());
  ASSERT_EQ(chain->table.size(), 3u);
  EXPECT_EQ(chain->table.entries()[2], XRefEntry(XRefEntry::InFile{9, 0}));
}

TEST(PdfFileXRef, StreamRowsWithoutDataStopAtTheTable) {
  // Widths all zero: every row in use at offset 0, made only as far as a
  // table can reach even when Index asks for two billion.
  auto chain = read_chain(xref_stream_file("/Size 4 /W [0 0 0] /Index [0 2000000000]", ""));
  ASSERT_TRUE(chain) << fmt_pdf_read_error(chain.error());
  ASSERT_EQ(chain->table.size(), 4u);
  EXPECT_EQ(chain->table.entries()[3], XRefEntry(XRefEntry::InFile{0, 0}));

  // An Index repeating a run that long makes its rows once, not once a
  // pair: a few hundred bytes must not cost gigabytes.
  std::string pairs;
  for (int i = 0; i < 8; ++i) pairs += "0 1000000 ";
  const std::string text =
      xref_stream_file("/Size 4 /W [0 0 0] /Index [" + pairs + "5 10 999990 20]", "");
  const std::vector<std::uint8_t> bytes(text.begin(), text.end());
  Storage storage;
  storage.source = bytes;
  DocumentResolver resolver(storage);
  Lexer lexer(std::span<const std::uint8_t>(bytes).subspan(9), 9);
  auto section = parse_xref_section(lexer, resolver);
  ASSERT_TRUE(section) << fmt_pdf_read_error(section.error());
  std::size_t rows = 0;
  for (const XRefSection& s : section->subsections) rows += s.entries.size();
  EXPECT_EQ(rows, kMaxXRefSize);
}

TEST(PdfFileXRef, HybridTableInUseRowsWinTheStreamFillsTheRest) {
  // The stream (object 1) puts objects 1 to 3 in object stream 4; the table
  // lists 1 in use, marks 2 free and says nothing of 3.
  const std::string rows("\x02\x04\x00\x02\x04\x01\x02\x04\x02", 9);
  std::string text =
      "%PDF-1.7\n1 0 obj << /Type /XRef /Size 5 /W [1 1 1] /Index [1 3] /Length 9 >>\nstream\n" +
      rows + "\nendstream\nendobj\n";
  const std::size_t table_at = text.size();
  text +=
      "xref\n0 3\n0000000000 65535 f \n0000000009 00000 n \n0000000000 65535 f \n"
      "trailer << /Size 5 /XRefStm 9 >>\nstartxref\n" +
      std::to_string(table_at) + "\n%%EOF\n";
  auto chain = read_chain(text);
  ASSERT_TRUE(chain) << fmt_pdf_read_error(chain.error());
  const auto entries = chain->table.entries();
  EXPECT_EQ(entries[1], XRefEntry(XRefEntry::InFile{9, 0}));
  EXPECT_EQ(entries[2], XRefEntry(XRefEntry::InObjectStream{4, 1}));
  EXPECT_EQ(entries[3], XRefEntry(XRefEntry::InObjectStream{4, 2}));
  EXPECT_EQ(entries[4], XRefEntry(XRefEntry::Free{0, 65535}));
}

TEST(PdfFileXRef, TrailerIds) {
  Array mixed{Primitive(PdfString(std::string_view("a"))), Primitive::integer(5),
              Primitive(PdfString(std::string_view("b")))};
  EXPECT_EQ(read_trailer_ids(Primitive(mixed)).size(), 2u);
  EXPECT_EQ(read_trailer_ids(Primitive(PdfString(std::string_view("x")))).size(), 1u);
  EXPECT_TRUE(read_trailer_ids(Primitive()).empty());
}

struct Opened {
  std::string text;
  PdfFile file;
};

Opened open_text(std::string text, ReaderOptions options = {}) {
  Opened o{std::move(text), {}};
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(o.text.data()),
                                            o.text.size());
  auto file = open_pdf_with_repair(bytes, {}, options);
  EXPECT_TRUE(file) << fmt_pdf_read_error(file.error());
  if (file) o.file = std::move(*file);
  return o;
}

TEST(PdfFileStore, TypedFetchSharesCachesFailuresAndDetectsRecursion) {
  TestPdfBuilder b;
  base_objects(b);
  b.object(6, "<< /Next 7 0 R >>");
  b.object(7, "<< /Next 6 0 R >>");
  b.object(8, "<< /Broken");
  Opened o = open_text(b.xref_table("/Root 1 0 R").text());
  DocumentResolver resolver(*o.file.storage);

  // The catalog: fetched as its record while opening.
  auto first = resolver.resolve<Catalog>({1, 0});
  auto second = resolver.resolve<Catalog>({1, 0});
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->value.get(), second->value.get());

  auto failed = resolver.resolve<PlainStream>({5, 0});
  auto again = resolver.resolve<PlainStream>({5, 0});
  ASSERT_FALSE(failed);
  ASSERT_FALSE(again);
  ASSERT_TRUE(failed.error().is<E::Shared>());
  ASSERT_TRUE(again.error().is<E::Shared>());
  // One stored error handed out twice, not parsed again.
  EXPECT_EQ(&*failed.error().get_if<E::Shared>()->source,
            &*again.error().get_if<E::Shared>()->source);

  auto ring = resolver.resolve<ChainLink>({6, 0});
  ASSERT_FALSE(ring);
  EXPECT_NE(fmt_pdf_read_error(ring.error()).find("Recursive reference"), std::string::npos);

  // Cached as a page tree node while opening; as a ChainLink it is read
  // afresh, each time a new record.
  auto link_a = resolver.resolve<ChainLink>({2, 0});
  auto link_b = resolver.resolve<ChainLink>({2, 0});
  ASSERT_TRUE(link_a && link_b);
  EXPECT_NE(link_a->value.get(), link_b->value.get());
}

// A stream named both as a page's resources and as its content: reading it
// as resources fails (a stream is no dictionary), and that failure must not
// stand for the content, whichever is fetched first.
TEST(PdfFileStore, ContentNamedAlsoAsResourcesIsRead) {
  const struct {
    const char* what;
    const char* pages;
    const char* page;
  } cases[] = {
      {"one reference", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
       "<< /Type /Page /Parent 2 0 R /Resources 4 0 R /Contents 4 0 R >>"},
      {"content in an array", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
       "<< /Type /Page /Parent 2 0 R /Resources 4 0 R /Contents [4 0 R] >>"},
      {"resources inherited", "<< /Type /Pages /Kids [3 0 R] /Count 1 /Resources 4 0 R >>",
       "<< /Type /Page /Parent 2 0 R /Contents [4 0 R] >>"},
      {"content before resources", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
       "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Resources 4 0 R >>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestPdfBuilder b;
    b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.object(2, c.pages);
    b.object(3, c.page);
    b.stream(4, "", "0 0 1 rg 0 0 10 10 re f", Compress::Flate);
    const std::string text = b.xref_table("/Root 1 0 R").text();

    Opened o = open_text(text, testing::conversion_options());
    auto page = get_page(o.file, 0);
    ASSERT_TRUE(page) << fmt_pdf_read_error(page.error());
    ASSERT_TRUE((*page)->contents) << "the content is kept whatever the resources do";
    ASSERT_EQ((*page)->contents->streams.size(), 1u);
    DocumentResolver resolver(*o.file.storage);
    auto data = decode_stream_plain(*(*page)->contents->streams[0], resolver);
    ASSERT_TRUE(data) << fmt_pdf_read_error(data.error());
    EXPECT_EQ(bytes_text(*data), "0 0 1 rg 0 0 10 10 re f");
    auto resources = inherited_resources(**page);
    ASSERT_TRUE(resources);
    EXPECT_FALSE(*resources) << "a stream is no resource dictionary";

    // Without the tolerant option the resources fail the page: an error,
    // never a page that is silently empty (inherited, they fail the root
    // node and so the whole file).
    auto strict = open_pdf_with_repair(
        {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, {}, {});
    if (!strict) continue;
    auto strict_page = get_page(*strict, 0);
    EXPECT_FALSE(strict_page && inherited_resources(**strict_page));
    DocumentResolver strict_resolver(*strict->storage);
    auto as_stream = strict_resolver.resolve<PlainStream>({4, 0});
    EXPECT_TRUE(as_stream) << "the failure as resources does not spoil it as a stream";
  }
}

TEST(PdfFileStore, MemoCacheWaitsSharesAndRefusesItself) {
  MemoCache<int, int> cache;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  int computed = 0;
  // The first caller computes and blocks; the second waits for it and gets
  // the same answer without computing.
  std::thread first([&] {
    auto v = cache.get_or_compute(1, [&]() -> PdfResult<int> {
      ++computed;
      released.wait();
      return 7;
    });
    EXPECT_EQ(v, 7);
  });
  while (cache.size() == 0) std::this_thread::yield();
  std::thread second([&] {
    auto v = cache.get_or_compute(1, [&]() -> PdfResult<int> { return ++computed; });
    EXPECT_EQ(v, 7);
  });
  release.set_value();
  first.join();
  second.join();
  EXPECT_EQ(computed, 1);

  // A key asked for again while this thread computes it.
  auto inner = PdfResult<int>(0);
  auto outer = cache.get_or_compute(2, [&]() -> PdfResult<int> {
    inner = cache.get_or_compute(2, [] { return PdfResult<int>(1); });
    return 2;
  });
  EXPECT_EQ(outer, 2);
  ASSERT_FALSE(inner);
  EXPECT_EQ(fmt_pdf_read_error(inner.error()), "Recursive reference");

  // A failure is kept and handed out as Shared, also the first time.
  auto failed = cache.get_or_compute(3, [] { return PdfResult<int>(pdf_fail(E::Invalid{})); });
  auto again = cache.get_or_compute(3, [] { return PdfResult<int>(3); });
  ASSERT_FALSE(failed);
  ASSERT_FALSE(again);
  EXPECT_EQ(failed.error(), again.error());
  EXPECT_EQ(fmt_pdf_read_error(again.error()), "Shared, caused by\n  Invalid");
}

TEST(PdfFileStore, ResolutionErrors) {
  TestPdfBuilder b;
  base_objects(b);
  b.object_stream(8, {{6, "7"}});
  Opened o = open_text(b.xref_stream(9, "/Root 1 0 R").text());
  DocumentResolver resolver(*o.file.storage);
  const struct {
    const char* what;
    PlainRef ref;
    ParseFlags flags;
    const char* innermost;
  } cases[] = {
      {"beyond the table", {99, 0}, ParseFlags::ANY, "Entry 99 in xref table unspecified"},
      {"the free entry 0", {0, 0}, ParseFlags::ANY, "Tried to dereference free object nr 0."},
      {"a member without STREAM allowed", {6, 0}, ParseFlags::INTEGER, "Primitive not allowed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = resolver.resolve_object(c.ref, c.flags);
    ASSERT_FALSE(r);
    EXPECT_EQ(fmt_pdf_read_error(innermost_error(r.error())), c.innermost);
  }
  auto member = resolver.resolve_object({6, 0}, ParseFlags::ANY);
  ASSERT_TRUE(member) << fmt_pdf_read_error(member.error());
  EXPECT_EQ(*member, Primitive::integer(7));
}

// The table row of object `id` (one subsection per object, as the builder
// writes them) set to `offset` and `generation`; rows keep their width, so
// nothing else moves.
std::string with_row(std::string text, std::uint64_t id, std::uint64_t offset,
                     std::uint64_t generation) {
  const std::string head = "\n" + std::to_string(id) + " 1\n";
  const std::size_t at = text.rfind(head) + head.size();
  return text.replace(at, 16, fmt::format("{:010} {:05}", offset, generation));
}

// `what` overwritten by spaces: the object is gone, every offset stays.
std::string blank_out(std::string text, std::string_view what) {
  const std::size_t at = text.find(what);
  return text.replace(at, what.size(), std::string(what.size(), ' '));
}

constexpr std::string_view kFive = "5 0 obj\n42\nendobj\n";

// Objects 1 to 5 (5 is 42) behind a table whose row for 5 leads to `row`
// of the text (a position found by `where`) with `generation`; with
// `without_five` the definition of 5 is blanked out.
std::string row_at(const std::function<std::uint64_t(const std::string&)>& where,
                   std::uint64_t generation = 0, bool without_five = false,
                   const std::function<void(TestPdfBuilder&)>& more = {}) {
  TestPdfBuilder b;
  base_objects(b);
  if (more) more(b);
  std::string text = b.xref_table("/Root 1 0 R").text();
  text = with_row(text, 5, where(text), generation);
  return without_five ? blank_out(text, kFive) : text;
}

std::uint64_t at_text(const std::string& text, std::string_view what) {
  return text.find(what);
}

TEST(PdfFileStore, RowThatMissesItsObjectGivesThatObjectOrNone) {
  const auto object_3 = [](const std::string& t) { return at_text(t, "3 0 obj"); };
  const auto zero = [](const std::string&) { return std::uint64_t{0}; };
  const auto inside_3 = [](const std::string& t) { return at_text(t, "/Type /Page "); };
  const auto past_end = [](const std::string& t) { return std::uint64_t{t.size() + 100}; };
  // Object 5 written once more, as "5 1 obj 43", after the others.
  const auto five_gen_1 = [](TestPdfBuilder& b) { b.object(5, "43", 1); };
  const auto header_5_1 = [](const std::string& t) { return at_text(t, "5 1 obj"); };
  const struct {
    const char* what;
    std::string text;
    std::optional<int> five;  // none: object 5 must not resolve
  } cases[] = {
      {"row at another object's header", row_at(object_3), 42},
      {"row at another object's header, no object 5 in the file", row_at(object_3, 0, true), {}},
      {"row at offset 0, where the file's first object is", row_at(zero), 42},
      {"row at offset 0, no object 5 in the file", row_at(zero, 0, true), {}},
      {"row at a header of another generation", row_at(header_5_1, 0, false, five_gen_1), 42},
      {"row at a header of another generation, no 5 0 in the file",
       row_at(header_5_1, 0, true, five_gen_1), {}},
      {"row of generation 1 at the header 5 0", row_at(
           [](const std::string& t) { return at_text(t, kFive); }, 1), {}},
      {"row at bytes that are no header", row_at(inside_3), 42},
      {"row at bytes that are no header, no object 5 in the file", row_at(inside_3, 0, true), {}},
      {"row past the end of the file", row_at(past_end), 42},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Opened o = open_text(c.text);
    EXPECT_FALSE(o.file.repaired);
    DocumentResolver resolver(*o.file.storage);
    auto five = resolver.resolve_object({5, 0}, ParseFlags::ANY);
    if (!c.five) {
      EXPECT_FALSE(five) << "another object: " << fmt_debug_primitive(*five);
      continue;
    }
    ASSERT_TRUE(five) << fmt_pdf_read_error(five.error());
    EXPECT_EQ(fmt_debug_primitive(*five), fmt::format("Integer({})", *c.five));
    // The object the row leads to is still itself.
    auto three = resolver.resolve<PagesNode>({3, 0});
    EXPECT_TRUE(three) << fmt_pdf_read_error(three.error());
  }
}

// An incremental update defines object 5 again, and its table's row for 5
// leads to object 3: of the two headers of 5 the later one is taken, the
// update's, as the repair takes an object's last definition.
TEST(PdfFileStore, RowThatMissesAnUpdatedObjectGivesItsLastDefinition) {
  TestPdfBuilder b;
  base_objects(b).xref_table("/Root 1 0 R");
  std::string text = b.object(5, "43").xref_table("/Root 1 0 R").text();
  text = with_row(text, 5, text.find("3 0 obj"), 0);
  Opened o = open_text(text);
  DocumentResolver resolver(*o.file.storage);
  auto five = resolver.resolve_object({5, 0}, ParseFlags::ANY);
  ASSERT_TRUE(five) << fmt_pdf_read_error(five.error());
  EXPECT_EQ(fmt_debug_primitive(*five), "Integer(43)");
}

// Content 1 ("page one"), catalog 2, pages 3, page 4 listing annotation 5,
// whose appearance is 6: the objects of the tables numbered one too high.
std::string annotated_page_objects() {
  TestPdfBuilder b;
  b.stream(1, "", "BT /F1 24 Tf 72 700 Td (page one) Tj ET");
  b.object(2, "<< /Type /Catalog /Pages 3 0 R >>");
  b.object(3, "<< /Type /Pages /Kids [4 0 R] /Count 1 >>");
  b.object(4, "<< /Type /Page /Parent 3 0 R /MediaBox [0 0 612 792] /Contents 1 0 R "
              "/Annots [5 0 R] >>");
  b.object(5, "<< /Type /Annot /Subtype /Square /Rect [100 100 300 300] /AP << /N 6 0 R >> >>");
  b.stream(6, "/Type /XObject /Subtype /Form /BBox [0 0 100 100]", "1 0 0 rg 0 0 100 100 re f");
  return b.text();
}

// One section of a file: objects appended first (an update's), then the
// table's subsections.
struct TableSection {
  std::string objects;
  std::vector<testsupport::TableSubsection> subsections;
};
std::string tables_file(const std::vector<TableSection>& sections) {
  std::string text = annotated_page_objects();
  for (const TableSection& s : sections) {
    text = testsupport::with_classic_table(text + s.objects, s.subsections, "/Size 7 /Root 2 0 R");
  }
  return text;
}

// The object that the last header "id 0 obj" of the text defines, as its
// debug form.
std::string last_definition(const std::string& text, std::uint64_t id) {
  const std::size_t at = text.rfind(fmt::format("\n{} 0 obj", id)) + 1;
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()),
                                            text.size());
  Lexer lexer(bytes.subspan(at), at);
  auto object = parse_indirect_object_no_resolve(lexer, nullptr, ParseFlags::ANY);
  return object ? fmt_debug_primitive(object->second) : fmt_pdf_read_error(object.error());
}

// Pages 1, catalog 2, page 3 listing 6 and 7, content 4, and strings for
// 5 (the stale body of an object a sound table frees), 6 and 7.
std::string stale_body_objects() {
  TestPdfBuilder b;
  b.object(1, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.object(2, "<< /Type /Catalog /Pages 1 0 R >>");
  b.object(3,
           "<< /Type /Page /Parent 1 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
           "/Test [6 0 R 7 0 R] >>");
  b.stream(4, "", "BT ET");
  b.object(5, "(five, freed)");
  b.object(6, "(six)");
  b.object(7, "(seven)");
  return b.text();
}

// The stale-body objects under a right "0 5" and then `rows` from 5 on;
// `update`, when given, is appended with a table of its own.
std::string stale_body_file(const std::vector<std::string>& rows,
                            const std::optional<TableSection>& update = std::nullopt) {
  std::string text = testsupport::with_classic_table(
      stale_body_objects(), {{0, {"f", "1", "2", "3", "4"}}, {5, rows}}, "/Size 8 /Root 2 0 R");
  if (update) {
    text = testsupport::with_classic_table(text + update->objects, update->subsections,
                                           "/Size 8 /Root 2 0 R");
  }
  return text;
}

// What the objects of `order` resolve to, asked in that order: the debug
// form, or "absent".
std::map<std::uint64_t, std::string> resolved(DocumentResolver& resolver,
                                              const std::vector<std::uint64_t>& order) {
  std::map<std::uint64_t, std::string> out;
  for (const std::uint64_t id : order) {
    auto object = resolver.resolve_object({id, 0}, ParseFlags::ANY);
    out[id] = object ? fmt_debug_primitive(*object) : "absent";
  }
  return out;
}

// A subsection numbered one too high ("1 7" over rows from the free head
// on) is numbered from its rows when the table is read: every object is
// its own, whichever is asked first, and no object a table frees returns.
// A sound subsection whose first row in use is damaged keeps its numbering.
TEST(PdfFileStore, SubsectionNumberedOneTooHighIsNumberedFromItsRows) {
  const std::string new_page =
      "4 0 obj\n<< /Type /Page /Parent 3 0 R /MediaBox [0 0 200 200] /Contents 1 0 R >>\nendobj\n";
  const struct {
    const char* what;
    std::string text;
    std::vector<std::uint64_t> absent;  // every other object is its last definition
    std::uint64_t last = 6;             // objects 1 to `last` are asked for
  } cases[] = {
      {"sound table", tables_file({{"", {{0, {"f", "1", "2", "3", "4", "5", "6"}}}}}), {}},
      {"\"1 7\" from the free head",
       tables_file({{"", {{1, {"f", "1", "2", "3", "4", "5", "6"}}}}}), {}},
      {"\"1 7\" from a free head of generation 0",
       tables_file({{"", {{1, {"f0", "1", "2", "3", "4", "5", "6"}}}}}), {}},
      {"\"1 7\" whose second row is free too",
       tables_file({{"", {{1, {"f", "f0", "2", "3", "4", "5", "6"}}}}}), {1}},
      {"right \"0 5\", then \"5 3\" from a free row",
       tables_file({{"", {{0, {"f", "1", "2", "3", "4"}}, {5, {"f", "5", "6"}}}}}), {}},
      {"\"5 3\" shifted before a right \"0 5\": its head frees nothing",
       tables_file({{"", {{5, {"f", "5", "6"}}, {0, {"f", "1", "2", "3", "4"}}}}}), {}},
      {"an update's shifted \"4 2\": its head does not free 3",
       tables_file(
           {{"", {{0, {"f", "1", "2", "3", "4", "5", "6"}}}}, {new_page, {{4, {"f", "4"}}}}}),
       {}},
      {"shifted table, then an update that frees the annotation",
       tables_file({{"", {{1, {"f", "1", "2", "3", "4", "5", "6"}}}}, {"", {{5, {"f1"}}}}}), {5}},
      {"sound table, then an update that frees the annotation",
       tables_file({{"", {{0, {"f", "1", "2", "3", "4", "5", "6"}}}}, {"", {{5, {"f1"}}}}}), {5}},
      {"a row at offset 0, then an update that frees the annotation",
       tables_file({{"", {{0, {"f", "@0", "2", "3", "4", "5", "6"}}}}, {"", {{5, {"f1"}}}}}), {5}},
      {"\"1 6\" whose first row frees 1: the next leads to its own header",
       tables_file({{"", {{1, {"f0", "2", "3", "4", "5", "6"}}}}}), {1}},
      {"\"1 7\" from the free head, its first row in use at another object's header",
       tables_file({{"", {{1, {"f", "3", "2", "3", "4", "5", "6"}}}}}), {}},
      {"\"1 7\" from the free head, a later row naming another generation",
       tables_file({{"", {{1, {"f", "1", "2", "3", "4", "5:1", "6"}}}}}), {5}},
      {"\"1 6\" from the free head, two rows at their own headers and two below: a tie",
       tables_file({{"", {{1, {"f", "1", "2", "4", "5", "@0"}}}}}), {1}},
      {"sound \"5 3\" from a free row, each row at its own header",
       stale_body_file({"f1", "6", "7"}), {5}, 7},
      {"sound \"5 3\" from a free row, the row of 6 at the stale header of 5",
       stale_body_file({"f1", "5", "7"}), {5}, 7},
      // Known limit: one row in use decides alone, so an update that frees 6
      // and whose row of 7 leads to a "6 0 obj" it wrote reads as an update
      // numbered one too high: 6 is that body, 7 keeps its older row.
      {"a one-row update \"6 2\" over [6 free, 7 at the update's \"6 0 obj\"]",
       stale_body_file({"f1", "6", "7"},
                       TableSection{"6 0 obj\n(six again)\nendobj\n", {{6, {"f1", "6"}}}}),
       {5}, 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::map<std::uint64_t, std::string> expected;
    // Asked from 1 up, and 1 (the content) first, then from the last down.
    std::vector<std::uint64_t> ids, content_order{1};
    for (std::uint64_t id = 1; id <= c.last; ++id) {
      ids.push_back(id);
      if (id > 1) content_order.insert(content_order.begin() + 1, id);
      const bool absent = std::find(c.absent.begin(), c.absent.end(), id) != c.absent.end();
      expected[id] = absent ? "absent" : last_definition(c.text, id);
    }
    // Opened, the catalog read first.
    Opened o = open_text(c.text);
    EXPECT_FALSE(o.file.repaired);
    DocumentResolver opened(*o.file.storage);
    EXPECT_EQ(resolved(opened, ids), expected) << "catalog first";
    // The table alone, the content read before the catalog.
    const std::vector<std::uint8_t> bytes(c.text.begin(), c.text.end());
    Storage storage;
    storage.source = bytes;
    DocumentResolver reading(storage);
    auto chain = read_xref_and_trailer(bytes, 0, reading);
    ASSERT_TRUE(chain) << fmt_pdf_read_error(chain.error());
    storage.xref_table = std::move(chain->table);
    DocumentResolver content_first(storage);
    EXPECT_EQ(resolved(content_first, content_order), expected) << "content first";
  }
}

TEST(PdfFileStore, StreamCacheKeepsFilterChainsApart) {
  TestPdfBuilder b;
  Opened o = open_text(base_objects(b).xref_table("/Root 1 0 R").text());
  DocumentResolver resolver(*o.file.storage);
  auto content = resolver.resolve<PlainStream>({4, 0});
  ASSERT_TRUE(content);
  const auto& in_file = std::get<StreamInFile>((*content)->inner);
  auto raw = resolver.stream_data(in_file.id, in_file.file_range, {});
  auto decoded = resolver.stream_data(in_file.id, in_file.file_range, (*content)->filters);
  ASSERT_TRUE(raw && decoded);
  EXPECT_EQ(bytes_text(*decoded), "BT ET");
  EXPECT_EQ(bytes_text(*raw), testsupport::deflate_text("BT ET"));
}

TEST(PdfFileStore, GetPageWalksTheTree) {
  TestPdfBuilder b;
  b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 3 >>");
  b.object(3, "<< /Type /Page /Parent 2 0 R >>");
  b.object(4, "<< /Type /Pages /Kids [5 0 R 6 0 R] /Count 2 /Parent 2 0 R >>");
  b.object(5, "<< /Type /Page /Parent 4 0 R >>");
  b.object(6, "<< /Type /Page /Parent 4 0 R >>");
  Opened o = open_text(b.xref_table("/Root 1 0 R").text());
  for (std::uint32_t n : {0u, 1u, 2u}) {
    auto page = get_page(o.file, n);
    ASSERT_TRUE(page) << fmt_pdf_read_error(page.error());
    EXPECT_EQ(page->ref.id, std::vector<std::uint64_t>({3, 5, 6})[n]);
  }
  auto past = get_page(o.file, 3);
  ASSERT_FALSE(past);
  EXPECT_EQ(fmt_pdf_read_error(past.error()), "Page out of bounds (3/3).");

  TestPdfBuilder no_pages;
  no_pages.object(1, "<< /Type /Catalog >>");
  Opened bare = open_text(no_pages.text() + "trailer << /Root 1 0 R >>");
  auto none = get_page(bare.file, 0);
  ASSERT_FALSE(none);
  EXPECT_EQ(fmt_pdf_read_error(none.error()), "catalog has no page tree");
}

TEST(PdfFileObjectStream, OffsetsAndSlices) {
  // /N 3 /First 17 over "10 0 11 5 12 9 " and three members.
  const std::string head = "10 0 11 5 12 9   ";
  const std::string data = head + "(abc)42   [1 2]";
  auto bytes = std::make_shared<const std::vector<std::uint8_t>>(data.begin(), data.end());
  Dictionary info;
  info.insert(Name("Type"), Primitive(Name("ObjStm")));
  info.insert(Name("N"), Primitive::integer(3));
  info.insert(Name("First"), Primitive::integer(17));
  NoResolver none;
  auto stream = read_stream_obj_stm_info(Primitive(PdfStream{info, StreamPending{bytes}}), none);
  ASSERT_TRUE(stream) << fmt_pdf_read_error(stream.error());
  EXPECT_EQ(stream->offsets, (std::vector<std::size_t>{0, 5, 9}));
  EXPECT_EQ(stream->numbers, (std::vector<std::uint64_t>{10, 11, 12}));
  // The member must carry the number asked for: the stated index, else
  // the one the stream's own list gives the number.
  EXPECT_EQ(object_stream_member_index(*stream, 11, 1), 1u);
  EXPECT_EQ(object_stream_member_index(*stream, 12, 1), 2u);
  EXPECT_EQ(object_stream_member_index(*stream, 10, 3), 0u);
  EXPECT_EQ(object_stream_member_index(*stream, 13, 1), std::nullopt);
  EXPECT_EQ(object_stream_member_index(*stream, 13, 3), std::nullopt);
  auto middle = object_stream_slice(*stream, 1, none);
  ASSERT_TRUE(middle);
  EXPECT_EQ(middle->start, 22u);
  EXPECT_EQ(middle->end, 26u);
  auto last = object_stream_slice(*stream, 2, none);
  ASSERT_TRUE(last);
  EXPECT_EQ(last->end, data.size());
  auto past = object_stream_slice(*stream, 3, none);
  ASSERT_FALSE(past);
  EXPECT_EQ(past.error(), E(E::ObjStmOutOfBounds{3, 3}));

  info.insert(Name("N"), Primitive::integer(4));
  auto short_head =
      read_stream_obj_stm_info(Primitive(PdfStream{info, StreamPending{bytes}}), none);
  ASSERT_FALSE(short_head);
}

TEST(PdfFileObjectStream, IndexesPastTwoBytesWrapAndAreFound) {
  // 65,600 members behind a cross-reference stream whose index field is two
  // bytes wide (W [1 4 2]), as some writers make them: member 65,536 + i is
  // written as index i, where another integer sits.
  constexpr std::uint64_t kFirst = 10, kMembers = 65600;
  std::vector<std::pair<std::uint64_t, std::string>> members;
  members.reserve(kMembers);
  for (std::uint64_t i = 0; i < kMembers; ++i) {
    members.emplace_back(kFirst + i, std::to_string(kFirst + i));
  }
  TestPdfBuilder b;
  b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.object(3, "<< /Type /Page /Parent 2 0 R >>");
  b.object_stream(4, members);
  Opened o = open_text(b.xref_stream(5, "/Root 1 0 R").text());
  EXPECT_FALSE(o.file.repaired);
  DocumentResolver resolver(*o.file.storage);
  for (const std::uint64_t index :
       std::initializer_list<std::uint64_t>{0, 3, 65535, 65536, 65539, kMembers - 1}) {
    const std::uint64_t id = kFirst + index;
    auto member = resolver.resolve_object({id, 0}, ParseFlags::ANY);
    ASSERT_TRUE(member) << id << ": " << fmt_pdf_read_error(member.error());
    EXPECT_EQ(fmt_debug_primitive(*member), fmt::format("Integer({})", id)) << "index " << index;
  }
}

// The member a row's index leads to in a stream that lists numbers out of
// order: the index itself when its member has the number; else the first
// member of the number at or past it by a multiple of 256 (an index that
// wrapped); else the number's last member.
TEST(PdfFileObjectStream, IndexThatMissesTakesTheWrappedOrLastListing) {
  // 600 members numbered from 2000 down, but 7 at 100, 259 and 515; each
  // member is "0".
  constexpr std::size_t kMembers = 600;
  std::vector<std::uint64_t> numbers(kMembers);
  for (std::size_t i = 0; i < kMembers; ++i) numbers[i] = 2000 - i;
  for (const std::size_t at : {100, 259, 515}) numbers[at] = 7;
  std::string head;
  for (std::size_t i = 0; i < kMembers; ++i) head += fmt::format("{} {} ", numbers[i], i * 2);
  std::string data = head;
  for (std::size_t i = 0; i < kMembers; ++i) data += "0 ";
  auto bytes = std::make_shared<const std::vector<std::uint8_t>>(data.begin(), data.end());
  Dictionary info;
  info.insert(Name("Type"), Primitive(Name("ObjStm")));
  info.insert(Name("N"), Primitive::integer(static_cast<std::int32_t>(kMembers)));
  info.insert(Name("First"), Primitive::integer(static_cast<std::int32_t>(head.size())));
  NoResolver none;
  auto stream = read_stream_obj_stm_info(Primitive(PdfStream{info, StreamPending{bytes}}), none);
  ASSERT_TRUE(stream) << fmt_pdf_read_error(stream.error());
  const struct {
    const char* what;
    std::uint64_t number;
    std::uint64_t index;  // the row's
    std::optional<std::uint64_t> member;
  } cases[] = {
      {"the row's own index", 7, 259, 259},
      {"the row's own index, an earlier listing", 7, 100, 100},
      {"another member's index: the first of two listings 256 and 512 past it", 7, 3, 259},
      {"no listing congruent at or past the index", 7, 260, 515},
      {"a congruent listing only before the index", 7, 356, 515},
      {"an index past the members", 7, 771, 515},
      {"a member of another number", 1999, 0, 1},
      {"a number listed once, at its index", 1500, 500, 500},
      {"a number the stream does not list", 8, 3, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(object_stream_member_index(*stream, c.number, c.index), c.member);
  }
}

// A compressed row whose index names another member of its object stream,
// or none, gives the member the stream's own list gives that number (the
// last, where it names it twice); only a stream without such a member
// leaves the object out, and never is another member read in its place.
TEST(PdfFileObjectStream, RowIndexThatMissesFindsTheMemberByItsNumber) {
  TestPdfBuilder b;
  b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.object(3, "<< /Type /Page /Parent 2 0 R >>");
  b.object_stream(4, {{10, "(ten)"}, {11, "(eleven)"}, {12, "(twelve)"}, {11, "(eleven again)"}});
  b.object(13, "(thirteen, not in the stream)");
  Opened o = open_text(b.xref_stream(5, "/Root 1 0 R").text());
  ASSERT_FALSE(o.file.repaired);
  const struct {
    const char* what;
    std::uint64_t id;
    std::uint64_t index;  // the row's
    const char* gives;    // the member's debug form, or the error
  } cases[] = {
      {"the row's own index", 12, 2, "String(\"twelve\")"},
      {"an index naming another member", 10, 2, "String(\"ten\")"},
      {"the index at the member count", 12, 4, "String(\"twelve\")"},
      {"an index far past the members", 10, 1000, "String(\"ten\")"},
      {"a number the list names twice", 11, 0, "String(\"eleven again\")"},
      {"a number the stream does not hold", 13, 0,
       "object stream 4 holds object 10 at index 0, not object 13"},
      {"a number the stream does not hold, past the members", 13, 4,
       "Object stream index out of bounds (4/4)."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    xref_table_set(o.file.storage->xref_table, c.id, XRefEntry::InObjectStream{4, c.index});
    DocumentResolver resolver(*o.file.storage);
    auto member = resolver.resolve_object({c.id, 0}, ParseFlags::ANY);
    EXPECT_EQ(member ? fmt_debug_primitive(*member)
                     : fmt_pdf_read_error(innermost_error(member.error())),
              c.gives);
  }
}

TEST(PdfFileRepair, FindKeyNumber) {
  const struct {
    const char* window;
    const char* key;
    std::optional<std::uint64_t> number;
  } cases[] = {
      {"<< /N 3 /First 17 >>", "/N", 3},
      {"<< /First\r\n 17 >>", "/First", 17},
      {"<< /N\t3 >>", "/N", std::nullopt},              // a tab is not skipped
      {"<< /Name /N 3 >>", "/N", std::nullopt},         // only the first occurrence
      {"/N 99999999999999999999", "/N", std::nullopt},  // overflow
      {"nothing", "/N", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.window);
    const std::string_view w(c.window);
    EXPECT_EQ(find_key_number({reinterpret_cast<const std::uint8_t*>(w.data()), w.size()}, c.key),
              c.number);
  }
}

TEST(PdfFileRepair, ScanCollectsHeadersAndTrailers) {
  const std::string text =
      "%PDF-1.7\n1 0 obj (5 0 obj) endobj\n2 0 R 3 0 obj null endobj\n"
      "trailer << /Size 4 >>\ntrailer << /Root 1 0 R >>\ntrailer << /Size 9 >>\n";
  const std::vector<std::uint8_t> bytes(text.begin(), text.end());
  RepairScan scan = scan_for_objects(bytes);
  std::vector<std::uint64_t> numbers;
  for (const ScannedObject& s : scan.objects) numbers.push_back(s.object_number);
  // The header inside the string counts; "2 0 R" does not, and "0 R 3" is
  // resumed right after the 0, so 3 0 obj is found.
  EXPECT_EQ(numbers, (std::vector<std::uint64_t>{1, 5, 3}));
  ASSERT_TRUE(scan.trailer);
  EXPECT_TRUE(scan.trailer->contains("Root"));
}

std::string hex_text(const std::string& data) {
  std::string out;
  for (unsigned char c : data) out += fmt::format("{:02x}", c);
  return out + ">";
}

// A file without cross-reference data whose catalog, page tree, page and
// object 5 lie only in object stream 8: the repair reads the stream by the
// filters its dictionary names.
TEST(PdfFileRepair, ObjectStreamsAreDecodedByTheirOwnFilters) {
  const struct {
    const char* what;
    const char* filter;  // the dictionary's /Filter entry
    std::function<std::string(const std::string&)> encode;
  } cases[] = {
      {"unfiltered", "", [](const std::string& d) { return d; }},
      {"ASCIIHexDecode", "/Filter /ASCIIHexDecode", hex_text},
      {"FlateDecode", "/Filter /FlateDecode", testsupport::deflate_text},
      {"ASCIIHexDecode then FlateDecode", "/Filter [/ASCIIHexDecode /FlateDecode]",
       [](const std::string& d) { return hex_text(testsupport::deflate_text(d)); }},
  };
  const std::vector<std::pair<int, std::string>> members{
      {1, "<< /Type /Catalog /Pages 2 0 R >>"},
      {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
      {3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>"},
      {5, "42"}};
  std::string head, bodies;
  for (const auto& [id, body] : members) {
    head += fmt::format("{} {} ", id, bodies.size());
    bodies += body + "\n";
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestPdfBuilder b;
    b.stream(4, "", "BT ET");
    b.stream(8, fmt::format("/Type /ObjStm /N {} /First {} {}", members.size(), head.size(), c.filter),
             c.encode(head + bodies));
    Opened o = open_text(b.text() + "trailer\n<< /Root 1 0 R >>\n");
    ASSERT_TRUE(o.file.storage);
    EXPECT_TRUE(o.file.repaired);
    auto page = get_page(o.file, 0);
    ASSERT_TRUE(page) << fmt_pdf_read_error(page.error());
    EXPECT_EQ(page->ref, (PlainRef{3, 0}));
    DocumentResolver resolver(*o.file.storage);
    auto five = resolver.resolve_object({5, 0}, ParseFlags::ANY);
    ASSERT_TRUE(five) << fmt_pdf_read_error(five.error());
    EXPECT_EQ(fmt_debug_primitive(*five), "Integer(42)");
  }
}

TEST(PdfFileDecryption, SetUpErrorsAndUnreadableEncrypt) {
  // An Encrypt without /O cannot be read: the file opens without
  // decryption and says so.
  TestPdfBuilder b;
  base_objects(b);
  b.object(6, "<< /Filter /Standard /R 3 /V 2 /P -4 /U <00> >>");
  ReaderOptions tolerant;
  tolerant.tolerate_optional_errors = true;
  Opened o = open_text(b.xref_table("/Root 1 0 R /Encrypt 6 0 R /ID [<01> <01>]").text(), tolerant);
  EXPECT_FALSE(o.file.trailer.encrypt_dict);
  ASSERT_TRUE(o.file.storage);
  EXPECT_FALSE(o.file.storage->decryptor);
  ASSERT_TRUE(o.file.storage->unreadable_encrypt);
  EXPECT_EQ(*o.file.storage->unreadable_encrypt,
            "Field /o is missing in dictionary for type CryptDict.");

  const std::string encrypt = "<< /Filter /Standard /R 3 /V 2 /P -4 /O <00> /U <00> >>";
  const struct {
    const char* what;
    const char* id_entry;
    const char* error;
  } cases[] = {
      {"no ID", "", "Field /ID is missing in dictionary for type Trailer."},
      {"empty ID", "/ID []", "Field /ID[0] is missing in dictionary for type Trailer."},
      {"ID a string", "/ID <01>", "Expected primitive Array, found primitive String instead."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string text = "<< /Root 1 0 R /Encrypt " + encrypt + " " + c.id_entry + " >>";
    Lexer lexer(text);
    auto dict = parse_primitive_no_resolve(lexer, nullptr, ParseFlags::DICT, kParseDepth);
    ASSERT_TRUE(dict);
    Storage storage;
    auto ok = setup_decryption(storage, *dict->get_if<Dictionary>(), {});
    ASSERT_FALSE(ok);
    EXPECT_EQ(fmt_pdf_read_error(ok.error()), c.error);
  }
}

// An Encrypt dictionary with one damaged entry is unreadable, whatever
// options the file is opened with: the conversion's tolerant options open
// the file without decryption, keeping the reason the reader's strict read
// gives; they used to drop the entry, read the rest and refuse the file for
// its password. Under the strict options the trailer record fails on the
// same entry. A well-formed dictionary whose password check fails is refused
// under both.
TEST(PdfFileDecryption, DamagedEncryptIsUnreadableUnderEveryOption) {
  const std::string zeros(64, '0');
  const std::string strings = "/O <" + zeros + "> /U <" + zeros + ">";
  const struct {
    const char* what;
    std::string encrypt;
    const char* reason;  // innermost error of the dictionary, or of the open
  } cases[] = {
      {"default stream filter a number, not a name",
       "<< /Filter /Standard /V 4 /R 4 /P -4 " + strings +
           " /CF << /StdCF << /CFM /V2 /Length 16 >> >> /StmF 5 >>",
       "Expected primitive Name, found primitive Integer instead."},
      {"crypt filter key length a name",
       "<< /Filter /Standard /V 4 /R 4 /P -4 " + strings +
           " /CF << /StdCF << /CFM /V2 /Length /x >> >> /StmF /StdCF >>",
       "Expected primitive Integer, found primitive Name instead."},
      {"well formed, the empty password does not fit",
       "<< /Filter /Standard /V 4 /R 4 /P -4 " + strings +
           " /CF << /StdCF << /CFM /V2 /Length 16 >> >> /StmF /StdCF /StrF /StdCF >>",
       "Invalid password"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestPdfBuilder b;
    base_objects(b);
    b.object(6, c.encrypt);
    const std::string text = b.xref_table("/Root 1 0 R /Encrypt 6 0 R /ID [<01> <01>]").text();
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()),
                                              text.size());
    const bool damaged = std::string_view(c.reason) != "Invalid password";
    auto strict = open_pdf_with_repair(bytes, {}, {});
    ASSERT_FALSE(strict);
    EXPECT_TRUE(fmt_pdf_read_error(strict.error()).ends_with(c.reason))
        << fmt_pdf_read_error(strict.error());

    auto tolerant = open_pdf_with_repair(bytes, {}, testing::conversion_options());
    if (!damaged) {
      ASSERT_FALSE(tolerant);
      EXPECT_EQ(fmt_pdf_read_error(innermost_error(tolerant.error())), c.reason);
      continue;
    }
    ASSERT_TRUE(tolerant) << fmt_pdf_read_error(tolerant.error());
    EXPECT_FALSE(tolerant->storage->decryptor);
    ASSERT_TRUE(tolerant->storage->unreadable_encrypt);
    EXPECT_TRUE(tolerant->storage->unreadable_encrypt->ends_with(c.reason))
        << *tolerant->storage->unreadable_encrypt;
    auto page = get_page(*tolerant, 0);
    EXPECT_TRUE(page && (*page)->contents);
  }
}

std::vector<std::uint8_t> read_fixture(const std::string& name) {
  return testing::read_bytes(testsupport::source_path("pdf/tests/data/crypt/" + name));
}

std::span<const std::uint8_t> text_bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

TEST(PdfFileDecryption, FixturesOpenWithEachPassword) {
  for (const char* name : {"rc4-40.pdf", "rc4-128.pdf", "aes-128.pdf", "aes-256.pdf"}) {
    const auto bytes = read_fixture(name);
    ASSERT_FALSE(bytes.empty()) << name;
    for (const char* password : {"user", "owner"}) {
      SCOPED_TRACE(std::string(name) + " with " + password);
      auto file = open_pdf_with_repair(bytes, text_bytes(password), {});
      ASSERT_TRUE(file) << fmt_pdf_read_error(file.error());
      EXPECT_FALSE(file->repaired);
      ASSERT_TRUE(file->trailer.info_dict);
      const auto& title = file->trailer.info_dict->title;
      ASSERT_TRUE(title);
      EXPECT_EQ(*title, PdfString(std::string_view("Secret title")));
      DocumentResolver resolver(*file->storage);
      auto page = get_page(*file, 0);
      ASSERT_TRUE(page);
      ASSERT_TRUE((*page)->contents);
      ASSERT_EQ((*page)->contents->streams.size(), 1u);
      auto data = decode_stream_plain(*(*page)->contents->streams[0], resolver);
      ASSERT_TRUE(data) << fmt_pdf_read_error(data.error());
      EXPECT_EQ((*data)->size(), 23u);
    }
    // A wrong password fails after the repair, with the set-up's error.
    auto wrong = open_pdf_with_repair(bytes, text_bytes("nope"), {});
    ASSERT_FALSE(wrong);
    EXPECT_EQ(innermost_error(wrong.error()), E(E::InvalidPassword{}));
  }
  auto plain = open_pdf_with_repair(read_fixture("plain.pdf"), {}, {});
  ASSERT_TRUE(plain) << fmt_pdf_read_error(plain.error());
  EXPECT_FALSE(plain->storage->decryptor);
}

}  // namespace
}  // namespace pdf_file_test
}  // namespace ofd::pdf
