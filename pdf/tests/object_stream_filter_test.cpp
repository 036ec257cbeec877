// Filter parameters, typed stream headers, the Encrypt dictionary and the
// small readers the file layer added, each as a table of cases.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "pdf/object/crypt_dict.h"
#include "pdf/object/read_option.h"
#include "pdf/object/read_stream_filter.h"
#include "pdf/object/small_values.h"
#include "pdf/object/typed_stream.h"
#include "pdf/tests/fake_resolver.h"

namespace ofd::pdf::object_stream_filter_test {
namespace {

using testing::FakeResolver;
using testing::pdf_value;
using F = DecodeFilter;

// The text covers the whole chain of causes, and the tables compare it in full. Each nested cause
// starts a new line indented by two spaces, however deep it lies, so a change in wording or
// indentation fails the rows.
std::string error_text(const PdfReadError& e) {
  return fmt_pdf_read_error(e);
}

// A row with an empty error must supply check, because the success branch calls it and an empty
// std::function throws. Rows that expect a refusal pass nullptr, since check is not reached for
// them.
struct FilterCase {
  const char* what;
  const char* name;
  const char* params;  // a dictionary in PDF syntax
  std::function<bool(const DecodeFilter&)> check;
  const char* error;  // empty: success expected
};

// The rows fix three rules. Absent entries take defaults, a present entry of the wrong kind is an
// error rather than a default, and filter names must match exactly, so "Fl" is refused. In the
// negative Columns row /Rows is bad as well, yet only columns is reported: reading stops at the
// first field that fails.
TEST(StreamFilter, NamesAndParameters) {
  const FilterCase cases[] = {
      {"Flate defaults", "FlateDecode", "<< >>",
       [](const F& f) { return *f.get_if<F::FlateDecode>() == F::FlateDecode{}; }, ""},
      {"LZW with EarlyChange 0", "LZWDecode", "<< /EarlyChange 0 >>",
       [](const F& f) { return f.get_if<F::LZWDecode>()->params.early_change == 0; }, ""},
      {"Predictor given as a real number", "FlateDecode", "<< /Predictor 12.0 >>", nullptr,
       "Can't parse field predictor of struct LZWFlateParams, caused by\n"
       "  Expected primitive Integer, found primitive Number instead."},
      {"CCITT defaults", "CCITTFaxDecode", "<< >>",
       [](const F& f) { return *f.get_if<F::CCITTFaxDecode>() == F::CCITTFaxDecode{}; }, ""},
      {"CCITT values", "CCITTFaxDecode", "<< /K -1 /Columns 2480 /Rows 3508 /BlackIs1 true >>",
       [](const F& f) {
         // The last two conditions concern entries the dictionary leaves out, so giving some
         // parameters must not disturb the defaults of the others: end_of_block stays true and
         // end_of_line false.
         const auto& p = f.get_if<F::CCITTFaxDecode>()->params;
         return p.k == -1 && p.columns == 2480 && p.rows == 3508 && p.black_is_1 &&
                p.end_of_block && !p.end_of_line;
       },
       ""},
      {"CCITT negative Columns", "CCITTFaxDecode", "<< /Columns -8 /Rows (x) >>", nullptr,
       "Can't parse field columns of struct CCITTFaxDecodeParams, caused by\n  negative integer"},
      {"CCITT K by reference", "CCITTFaxDecode", "<< /K 7 0 R >>",
       [](const F& f) { return f.get_if<F::CCITTFaxDecode>()->params.k == -1; }, ""},
      {"DCT ColorTransform 0", "DCTDecode", "<< /ColorTransform 0 >>",
       [](const F& f) { return f.get_if<F::DCTDecode>()->params.color_transform == 0; }, ""},
      {"DCT without parameters", "DCTDecode", "<< >>",
       [](const F& f) { return !f.get_if<F::DCTDecode>()->params.color_transform; }, ""},
      {"JBIG2 globals by reference", "JBIG2Decode", "<< /JBIG2Globals 8 0 R >>",
       [](const F& f) { return f.get_if<F::JBIG2Decode>()->params.globals.has_value(); }, ""},
      {"JBIG2 globals naming a free object", "JBIG2Decode", "<< /JBIG2Globals 9 0 R >>",
       [](const F& f) { return !f.get_if<F::JBIG2Decode>()->params.globals; }, ""},
      {"Crypt keeps no parameters", "Crypt", "<< /Name /Identity >>",
       [](const F& f) { return f.get_if<F::Crypt>() != nullptr; }, ""},
      {"hex filter ignores junk", "ASCIIHexDecode", "<< /Junk [1 2] >>",
       [](const F& f) { return f.get_if<F::ASCIIHexDecode>() != nullptr; }, ""},
      {"abbreviation", "Fl", "<< >>", nullptr, "Unrecognized filter type \"Fl\""},
      {"lower case", "flatedecode", "<< >>", nullptr, "Unrecognized filter type \"flatedecode\""},
      {"empty name", "", "<< >>", nullptr, "Unrecognized filter type \"\""},
  };
  // Object 7 supplies the -1 that "/K 7 0 R" must yield, and object 8 is an empty stream, which is
  // enough for JBIG2Globals to count as present.
  FakeResolver resolver("7 0 obj -1 endobj 8 0 obj << /Length 0 >> stream\n\nendstream endobj");
  // A reference to a free object is read as if the entry were absent, so the row naming object 9
  // expects success with no globals, not an error.
  resolver.mark_free(9);
  for (const FilterCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The parsed value stays in a local because get_if returns a pointer into it. Each params text
    // has to be a dictionary, as the pointer is dereferenced without a check.
    auto params = pdf_value(c.params);
    auto f = read_stream_filter(c.name, *params.get_if<Dictionary>(), resolver);
    // The ASSERT lines guard the access to the value or the error that follows. They leave the
    // whole test on failure, so later rows do not run, while a failed EXPECT lets the loop go on.
    if (*c.error == '\0') {
      ASSERT_TRUE(f) << error_text(f.error());
      EXPECT_TRUE(c.check(*f)) << fmt_decode_filter_debug(*f);
    } else {
      ASSERT_FALSE(f);
      EXPECT_EQ(error_text(f.error()), c.error);
    }
  }
}

// One column serves both outcomes: a header that reads well gives the printed filter list, "[]"
// when there are no filters, and a refused one gives its error text.
struct HeaderCase {
  const char* what;
  const char* dict;     // the stream dictionary's entries
  const char* filters;  // fmt_decode_filters_debug of the result, or the error
  // Copied into tolerate_optional_errors. The same entry, "/DecodeParms 5", is an error while this
  // is false and reads as an empty list when it is true.
  bool tolerate = false;
};

// Filters and parameters are matched by position. In [null << /Predictor 12 /Columns 5 >>] the
// null belongs to ASCII85Decode and the dictionary to FlateDecode. A lone dictionary beside two
// filters goes to the first, and the second keeps its defaults.
TEST(TypedStream, HeaderKeys) {
  const HeaderCase cases[] = {
      {"Length missing, negative or unresolvable is ignored", "/Length 99 0 R", "[]"},
      {"one filter, no parameters", "/Filter /FlateDecode",
       "[FlateDecode(LZWFlateParams { predictor: 1, n_components: 1, bits_per_component: 8, "
       "columns: 1, early_change: 1 })]"},
      {"parameters paired by position, null for none",
       "/Filter [/ASCII85Decode /FlateDecode] /DecodeParms [null << /Predictor 12 /Columns 5 >>]",
       "[ASCII85Decode, FlateDecode(LZWFlateParams { predictor: 12, n_components: 1, "
       "bits_per_component: 8, columns: 5, early_change: 1 })]"},
      {"a single parameter dictionary goes with the first filter",
       "/Filter [/FlateDecode /DCTDecode] /DecodeParms << /Predictor 12 >>",
       "[FlateDecode(LZWFlateParams { predictor: 12, n_components: 1, bits_per_component: 8, "
       "columns: 1, early_change: 1 }), DCTDecode(DCTDecodeParams { color_transform: None })]"},
      {"abbreviated names are refused", "/Filter [/A85 /Fl]", "Unrecognized filter type \"A85\""},
      {"a filter name given as a string", "/Filter (ASCIIHexDecode)", "[ASCIIHexDecode]"},
      {"parameters without a filter still read: refused", "/DecodeParms 5",
       "Expected primitive Dictionary, found primitive Integer instead."},
      {"parameters without a filter still read: dropped when tolerated", "/DecodeParms 5", "[]",
       true},
      {"an external file named by a string: refused", "/F (file.bin)",
       "Expected primitive Dictionary, found primitive String instead."},
      {"an external file named by a string: dropped when tolerated", "/F (file.bin)", "[]", true},
  };
  for (const HeaderCase& c : cases) {
    SCOPED_TRACE(c.what);
    ReaderOptions options;
    options.tolerate_optional_errors = c.tolerate;
    // The row's entries are pasted into object 1, so each row needs a resolver of its own. None of
    // the rows has a usable /Length, and the object must still parse.
    FakeResolver resolver(std::string("1 0 obj << ") + c.dict + " >> stream\nabc\nendstream endobj",
                          options);
    // Rules out a failure in parsing the object text, so that an error further down can only come
    // from reading the stream header.
    ASSERT_FALSE(resolver.parse_error());
    auto stream = read_stream_plain(Primitive(PlainRef{1, 0}), resolver);
    // Only the header is compared. The data "abc" is not decoded here, which is why it need not be
    // valid for the filters a row names.
    const std::string got =
        stream ? fmt_decode_filters_debug(stream->filters) : error_text(stream.error());
    EXPECT_EQ(got, c.filters);
  }
}

// Here /F is a dictionary, the kind HeaderKeys shows to be required, so the external file is kept.
// /FFilter and /FDecodeParms pair up just as /Filter and /DecodeParms do: the /Columns 4 has to
// arrive in the single file filter.
TEST(TypedStream, InfoSeesNoStreamKeysAndExternalFilesAreKept) {
  FakeResolver resolver(
      "1 0 obj << /Type /ObjStm /N 0 /First 0 /Length 3 /Filter /ASCIIHexDecode "
      "/F << /F (x) >> /FFilter /FlateDecode /FDecodeParms << /Columns 4 >> >> stream\n"
      "abc\nendstream endobj");
  // The template arguments name the type of the stream's own entries and the function that reads
  // them, while the generic reader deals with the keys shared by streams.
  auto stream = read_stream<ObjStmInfo, &read_obj_stm_info>(Primitive(PlainRef{1, 0}), resolver);
  ASSERT_TRUE(stream) << error_text(stream.error());
  EXPECT_TRUE(stream->file);
  // The size has to be asserted first, because the next line indexes element 0 and dereferences
  // its FlateDecode parameters.
  ASSERT_EQ(stream->file_filters.size(), 1u);
  EXPECT_EQ(stream->file_filters[0].get_if<F::FlateDecode>()->params.columns, 4);

  // /N and /First are present and a missing /Length is tolerated, so the wrong /Type is the one
  // reason left for a refusal.
  FakeResolver wrong_type("1 0 obj << /Type /XRef /N 0 /First 0 >> stream\n\nendstream endobj");
  auto refused = read_stream_obj_stm_info(Primitive(PlainRef{1, 0}), wrong_type);
  ASSERT_FALSE(refused);
  EXPECT_EQ(error_text(refused.error()),
            "Expected to find value ObjStm for key Type. Found XRef instead.");
}

TEST(TypedStream, DecodingDataHeldInMemory) {
  NoResolver none;
  // The parentheses select the fill constructor, giving five bytes of 'A'. The buffer is shared
  // and const, so a stream and its decoded result can both hold it.
  auto bytes = std::make_shared<const std::vector<std::uint8_t>>(5, std::uint8_t{'A'});
  auto bare = PlainStream::from_encoded({}, bytes, {});
  auto same = decode_stream_plain(bare, none);
  ASSERT_TRUE(same);
  EXPECT_EQ(same->get(), bytes.get());  // the stream's own buffer, no copy

  // In ASCII hex each pair of digits is one byte and '>' ends the data: 41, 42 and 43 become
  // "ABC".
  const std::string hex = "414243>";
  auto hex_bytes = std::make_shared<const std::vector<std::uint8_t>>(hex.begin(), hex.end());
  auto decoded =
      decode_stream_plain(PlainStream::from_encoded({}, hex_bytes, {F::ASCIIHexDecode{}}), none);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(std::string((*decoded)->begin(), (*decoded)->end()), "ABC");

  // A JBIG2 filter can be present in a stream, but decoding through it reports an error instead of
  // handing back the encoded bytes.
  auto unsupported =
      decode_stream_plain(PlainStream::from_encoded({}, bytes, {F::JBIG2Decode{}}), none);
  ASSERT_FALSE(unsupported);
  // The error is taken apart rather than compared as one string. Its context holds the printed
  // filter under "filter", and the source message must end with that same text, so the test does
  // not spell out how the filter prints.
  const auto* t = unsupported.error().get_if<PdfReadError::Try>();
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(t->context.size(), 1u);
  EXPECT_EQ(t->context[0].name, "filter");
  EXPECT_EQ(error_text(*t->source), "unimplemented " + t->context[0].value);
}

// The labels in the messages are part of the contract, odd ones included: a negative /R is
// reported against struct u32, whereas a bad /Length is reported as field bits of CryptDict. An
// error inside /CF passes through the map's label before it reaches the cause.
TEST(CryptDictReader, FieldsDefaultsAndErrors) {
  const struct {
    const char* what;
    const char* dict;
    const char* error;  // empty: success
  } cases[] = {
      {"defaults", "<< /O (o) /U (u) /R 3 /P -4 /V 2 >>", ""},
      {"no O", "<< /U (u) /R 3 /P -4 /V 2 >>",
       "Field /o is missing in dictionary for type CryptDict."},
      {"negative R", "<< /O (o) /U (u) /R -1 /P -4 /V 2 >>",
       "Can't parse field r of struct u32, caused by\n  negative integer"},
      {"bad Length names the record", "<< /O (o) /U (u) /R 3 /P -4 /V 2 /Length /X >>",
       "Can't parse field bits of struct CryptDict, caused by\n"
       "  Expected primitive Integer, found primitive Name instead."},
      {"unknown crypt method",
       "<< /O (o) /U (u) /R 4 /P -4 /V 4 /CF << /StdCF << /CFM /AESV9 >> >> >>",
       "Can't parse field crypt_filters of struct HashMap < Name, CryptFilter >, caused by\n"
       "  Can't parse field method of struct CryptFilter, caused by\n"
       "  Unknown variant 'AESV9' for enum CryptMethod"},
      {"crypt filter of another Type",
       "<< /O (o) /U (u) /R 4 /P -4 /V 4 /CF << /StdCF << /Type /Filter >> >> >>",
       "Can't parse field crypt_filters of struct HashMap < Name, CryptFilter >, caused by\n"
       "  Expected to find value CryptFilter for key Type. Found Filter instead."},
  };
  NoResolver none;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto crypt = read_crypt_dict(pdf_value(c.dict), none);
    // A row with an error ends here. Any row without one goes on to the checks below, so a new
    // success row needs /P -4 and must leave out /Length, /CF and the other optional entries.
    if (*c.error != '\0') {
      ASSERT_FALSE(crypt);
      EXPECT_EQ(error_text(crypt.error()), c.error);
      continue;
    }
    ASSERT_TRUE(crypt) << error_text(crypt.error());
    EXPECT_EQ(crypt->p, -4);
    // The row gives no /Length, so 40 bits is the default key length.
    EXPECT_EQ(crypt->bits, 40u);
    EXPECT_TRUE(crypt->encrypt_metadata);
    EXPECT_TRUE(crypt->crypt_filters.empty());
    EXPECT_FALSE(crypt->default_crypt_filter || crypt->oe || crypt->ue);
  }
  // StdCF sets its method and length, while Other is an empty dictionary and shows the defaults:
  // method None and event DocOpen. Both must be in the map, because at() throws for an absent key.
  auto filters =
      read_crypt_dict(pdf_value("<< /O (o) /U (u) /R 4 /P 0 /V 4 /StmF /StdCF "
                                "/CF << /StdCF << /CFM /AESV2 /Length 16 >> /Other << >> >> >>"),
                      none);
  ASSERT_TRUE(filters) << error_text(filters.error());
  EXPECT_EQ(filters->crypt_filters.at(Name("StdCF")).method, CryptMethod::AESV2);
  EXPECT_EQ(filters->crypt_filters.at(Name("StdCF")).length, 16u);
  EXPECT_EQ(filters->crypt_filters.at(Name("Other")).method, CryptMethod::None);
  EXPECT_EQ(filters->crypt_filters.at(Name("Other")).auth_event, AuthEvent::DocOpen);
}

// The integers 0 and 2 are accepted, while 3 and -1 lie outside the enumeration. A real number is
// refused even when it is whole, and a reference is refused as a wrong kind because read_line_cap
// is given no resolver to follow it with.
TEST(SmallReaders, LineStylesAndStringOrStream) {
  const struct {
    Primitive value;
    const char* error;  // empty: accepted
  } caps[] = {
      {Primitive::integer(0), ""},
      {Primitive::integer(2), ""},
      {Primitive::integer(3), "Unknown variant '3' for enum LineCap"},
      {Primitive::integer(-1), "Unknown variant '-1' for enum LineCap"},
      {Primitive::number(1), "Expected primitive Integer, found primitive Number instead."},
      {Primitive(PlainRef{4, 0}), "Expected primitive Integer, found primitive Reference instead."},
  };
  for (const auto& c : caps) {
    SCOPED_TRACE(fmt_primitive(c.value));
    auto cap = read_line_cap(c.value);
    // Success is turned into an empty string, so a single comparison covers accepted and refused
    // rows alike.
    EXPECT_EQ(cap ? std::string() : error_text(cap.error()), c.error);
  }
  auto bevel = read_line_join(Primitive::integer(2));
  ASSERT_TRUE(bevel);
  EXPECT_EQ(*bevel, LineJoin::Bevel);

  // One object for each outcome: 1 is a string, 2 a stream, and 3 an integer that fits neither.
  FakeResolver resolver(
      "1 0 obj (js) endobj 2 0 obj << >> stream\nx\nendstream endobj 3 0 obj 5 endobj");
  // With a resolver at hand the reference is followed, and the kind of the object found decides
  // which alternative of the variant is filled.
  auto text = read_string_or_stream(Primitive(PlainRef{1, 0}), resolver);
  ASSERT_TRUE(text);
  EXPECT_TRUE(std::holds_alternative<PdfString>(text->value));
  auto stream = read_string_or_stream(Primitive(PlainRef{2, 0}), resolver);
  ASSERT_TRUE(stream) << error_text(stream.error());
  EXPECT_TRUE(std::holds_alternative<MaybeRef<PlainStream>>(stream->value));
  // The refusal names only Stream as the expected kind, although a string would have been accepted
  // too.
  auto neither = read_string_or_stream(Primitive(PlainRef{3, 0}), resolver);
  ASSERT_FALSE(neither);
  EXPECT_EQ(error_text(neither.error()),
            "Expected primitive Stream, found primitive Integer instead.");
}

}  // namespace
}  // namespace ofd::pdf::object_stream_filter_test
