// Texts of the reader's error kinds, catch sites and the innermost-error rule.
#include "pdf/core/error.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pdf/limits.h"

namespace ofd::pdf::pdf_error_test {
namespace {

using E = PdfReadError;

struct TextCase {
  PdfReadError error;
  std::string text;
};

TEST(PdfReadErrorText, EveryKindRendersItsFixedText) {
  const ErrorBox eof = E::Eof{};
  const std::vector<TextCase> cases = {
      {E::Eof{}, "Unexpected end of file"},
      {E::Shared{eof}, "Shared, caused by\n  Unexpected end of file"},
      {E::NoOpArg{}, "Not enough Operator arguments"},
      {E::Parse{NumberParseFailure::IntEmpty},
       "Error parsing from string, caused by\n  cannot parse integer from empty string"},
      {E::Parse{NumberParseFailure::IntInvalidDigit},
       "Error parsing from string, caused by\n  invalid digit found in string"},
      {E::Parse{NumberParseFailure::IntPosOverflow},
       "Error parsing from string, caused by\n  number too large to fit in target type"},
      {E::Parse{NumberParseFailure::IntNegOverflow},
       "Error parsing from string, caused by\n  number too small to fit in target type"},
      {E::Parse{NumberParseFailure::FloatEmpty},
       "Error parsing from string, caused by\n  cannot parse float from empty string"},
      {E::Parse{NumberParseFailure::FloatInvalid},
       "Error parsing from string, caused by\n  invalid float literal"},
      {E::Encoding{Utf8Error{3, 2}},
       "Invalid encoding, caused by\n  invalid utf-8 sequence of 2 bytes from index 3"},
      {E::Encoding{Utf8Error{5, std::nullopt}},
       "Invalid encoding, caused by\n  incomplete utf-8 byte sequence from index 5"},
      {E::Bounds{7, 3}, "Out of bounds: index 7, but len is 3"},
      {E::UnexpectedLexeme{12, "obj", "endobj"},
       "Unexpected token 'obj' at 12 - expected 'endobj'"},
      {E::UnknownType{9, "endobj", "1 0 obj"},
       "Expecting an object, encountered endobj at pos 9. Rest:\n1 0 obj\n\n((end rest))"},
      {E::UnknownVariant{"ActionType", "goto"}, "Unknown variant 'goto' for enum ActionType"},
      {E::NotFound{"startxref"}, "'startxref' not found."},
      {E::Reference{},
       "Cannot follow reference during parsing - no resolve fn given (most likely /Length of "
       "Stream)."},
      {E::XRefStreamType{7}, "Erroneous 'type' field in xref stream - expected 0, 1 or 2, found 7"},
      {E::ContentReadPastBoundary{}, "Parsing read past boundary of Contents."},
      {E::PrimitiveNotAllowed{ParseFlags::REF, ParseFlags::INTEGER}, "Primitive not allowed"},
      {E::HexDecode{1, {0x34, 0x47}}, "Hex decode error. Position 1, bytes [52, 71]"},
      {E::Ascii85TailError{}, "Ascii85 tail error"},
      {E::IncorrectPredictorType{9}, "Failed to convert '9' into PredictorType"},
      {E::FromPrimitive{"Catalog", "pages", E::MissingEntry{"PageTree", "count"}},
       "Can't parse field pages of struct Catalog, caused by\n  Field /count is missing in "
       "dictionary for type PageTree."},
      {E::MissingEntry{"Page", "MediaBox"},
       "Field /MediaBox is missing in dictionary for type Page."},
      {E::KeyValueMismatch{"Type", "Page", "Pages"},
       "Expected to find value Page for key Type. Found Pages instead."},
      {E::WrongDictionaryType{"Font", "XObject"},
       "Expected dictionary /Type = Font. Found /Type = XObject."},
      {E::FreeObject{4}, "Tried to dereference free object nr 4."},
      {E::NullRef{18446744073709551615ULL},
       "Tried to dereference non-existing object nr 18446744073709551615."},
      {E::UnexpectedPrimitive{"Integer", "Number"},
       "Expected primitive Integer, found primitive Number instead."},
      {E::ObjStmOutOfBounds{10, 4}, "Object stream index out of bounds (10/4)."},
      {E::PageOutOfBounds{5, 3}, "Page out of bounds (5/3)."},
      {E::PageNotFound{2}, "Page 2 could not be found in the page tree."},
      {E::UnspecifiedXRefEntry{42}, "Entry 42 in xref table unspecified"},
      {E::InvalidPassword{}, "Invalid password"},
      {E::DecryptionFailure{}, "Decryption failure"},
      {E::Jpeg{"bad marker"}, "JPEG Error, caused by\n  bad marker"},
      {E::Io{"No such file"}, "IO Error, caused by\n  No such file"},
      {E::Other{"negative integer"}, "negative integer"},
      {E::Other{""}, ""},
      {E::NoneError{"pdf/object/mod.cpp", 10, 5, {}}, "NoneError at pdf/object/mod.cpp:10:5:"},
      {E::NoneError{"f.cpp", 1, 2, {{"key", "Length"}}},
       "NoneError at f.cpp:1:2:\n    key = Length\n"},
      {E::Try{"pdf/parser/x.cpp", 3, 4, {}, eof},
       "Try at pdf/parser/x.cpp:3:4:, caused by\n  Unexpected end of file"},
      {E::PostScriptParse{}, "PostScriptParseError"},
      {E::PostScriptExec{}, "PostScriptExecError"},
      {E::Utf16Decode{}, "UTF16 decode error"},
      {E::Utf8Decode{}, "UTF8 decode error"},
      {E::CidDecode{}, "CID decode error"},
      {E::MaxDepth{}, "Max nesting depth reached"},
      {E::RleError{}, "Invalid Run length encoding"},
      {E::Invalid{}, "Invalid"},
      {E::Either{"Action", E::Other{"a"}, "Dest", E::Eof{}},
       "Could not parse as Action because of a, or as Dest because of Unexpected end of file"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fmt_pdf_read_error(c.error), c.text);
    EXPECT_EQ(fmt::format("{}", c.error), c.text);
  }
}

TEST(PdfReadErrorText, KindTagsFollowTheDeclaredOrder) {
  const std::vector<std::pair<PdfReadError, int>> cases = {
      {E::Eof{}, 0},        {E::Shared{E::Eof{}}, 1},
      {E::HexDecode{}, 14}, {E::MissingEntry{}, 18},
      {E::Other{}, 32},     {E::Try{"", 0, 0, {}, E::Eof{}}, 34},
      {E::MaxDepth{}, 40},  {E::Either{"", E::Eof{}, "", E::Eof{}}, 43},
  };
  for (const auto& [e, tag] : cases) EXPECT_EQ(static_cast<int>(e.kind()), tag);
}

TEST(PdfReadErrorText, NestedChainsIndentEachCause) {
  const PdfReadError inner = E::Try{"pdf/a.cpp", 1, 1, {}, E::Eof{}};
  const PdfReadError outer = E::FromPrimitive{"Option < Name >", "version",
                                              E::Shared{E::Try{"pdf/b.cpp", 2, 3, {}, inner}}};
  EXPECT_EQ(fmt_pdf_read_error(outer),
            "Can't parse field version of struct Option < Name >, caused by\n"
            "  Shared, caused by\n"
            "  Try at pdf/b.cpp:2:3:, caused by\n"
            "  Try at pdf/a.cpp:1:1:, caused by\n"
            "  Unexpected end of file");
}

TEST(PdfReadErrorText, WithoutSitesTheChainKeepsOnlyItsCauses) {
  const PdfReadError password = E::Try{"pdf/file/decryption_setup.cpp", 40, 42, {}, E::InvalidPassword{}};
  const PdfReadError nested = E::FromPrimitive{
      "Option < Name >", "version",
      E::Shared{E::Try{"pdf/b.cpp", 2, 3, {{"n", "1"}}, E::Either{"A", E::NoneError{"pdf/c.cpp", 5, 6, {}}, "B",
                                                                  E::Try{"pdf/a.cpp", 1, 1, {}, E::Eof{}}}}}};
  const std::vector<TextCase> cases = {
      {password, "Invalid password"},
      {nested,
       "Can't parse field version of struct Option < Name >, caused by\n"
       "  Shared, caused by\n"
       "  Could not parse as A because of NoneError, or as B because of Unexpected end of file"},
      {E::Eof{}, "Unexpected end of file"},
  };
  for (const TextCase& c : cases) {
    EXPECT_EQ(fmt_pdf_read_error_without_sites(c.error), c.text);
    EXPECT_EQ(fmt_pdf_read_error_without_sites(c.error).find(".cpp"), std::string::npos);
  }
  EXPECT_NE(fmt_pdf_read_error(password).find("decryption_setup.cpp:40:42"), std::string::npos)
      << "the full text keeps the site";
}

TEST(PdfReadErrorText, FirstTokenTryAroundEofShowsTheEmptyInput) {
  const PdfReadError e = E::Try{"pdf/parser/parse_object.cpp",
                                120,
                                31,
                                {{"remaining input as UTF-8", utf8_reading_context_value({}, 64)}},
                                E::Eof{}};
  EXPECT_EQ(fmt_pdf_read_error(e),
            "Try at pdf/parser/parse_object.cpp:120:31:\n"
            "    remaining input as UTF-8 = Ok(\"\")\n"
            ", caused by\n  Unexpected end of file");
}

TEST(PdfReadErrorText, ContextListsEntriesInOrder) {
  EXPECT_EQ(fmt_context({}), "");
  EXPECT_EQ(fmt_context({{"a", "1"}, {"b", "\"x\""}}), "\n    a = 1\n    b = \"x\"\n");
}

TEST(PdfReadErrorInnermost, FollowsOnlyTryWrappers) {
  const PdfReadError eof = E::Eof{};
  const PdfReadError try_try_eof = E::Try{"f", 1, 1, {}, E::Try{"g", 2, 2, {}, eof}};
  EXPECT_EQ(innermost_error(try_try_eof), eof);
  EXPECT_TRUE(is_eof_error(try_try_eof));

  const PdfReadError from_prim = E::FromPrimitive{"T", "f", eof};
  EXPECT_EQ(innermost_error(from_prim), from_prim);
  EXPECT_FALSE(is_eof_error(from_prim));

  const PdfReadError try_shared = E::Try{"f", 1, 1, {}, E::Shared{eof}};
  EXPECT_TRUE(innermost_error(try_shared).is<E::Shared>());
  EXPECT_FALSE(is_eof_error(E::Either{"a", eof, "b", eof}));
}

TEST(PdfReadErrorSites, TryRecordsTheCallersLocationFromThePdfFolder) {
  const PdfReadError e = pdf_try(E::Eof{}, {{"n", "v"}});
  const auto* t = e.get_if<E::Try>();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->file, "pdf/tests/pdf_error_test.cpp");
  EXPECT_GT(t->line, 0u);
  EXPECT_GT(t->column, 0u);
  EXPECT_EQ(t->context.size(), 1u);
  EXPECT_EQ(*t->source, PdfReadError(E::Eof{}));

  const PdfReadError n = pdf_none_error();
  ASSERT_TRUE(n.is<E::NoneError>());
  EXPECT_EQ(n.get_if<E::NoneError>()->file, "pdf/tests/pdf_error_test.cpp");

  EXPECT_EQ(catch_site_path("/home/x/pdf/src/pdf/core/lexer.cpp"), "pdf/core/lexer.cpp");
  EXPECT_EQ(catch_site_path("pdf/core/lexer.cpp"), "pdf/core/lexer.cpp");
  EXPECT_EQ(catch_site_path("other/file.cpp"), "other/file.cpp");
}

TEST(PdfReadErrorShared, HoldersShareOneErrorAndCompareByValue) {
  ErrorBox cached = E::Other{"broken"};
  const PdfReadError a = pdf_shared(cached);
  const PdfReadError b = pdf_shared(cached);
  EXPECT_EQ(cached.use_count(), 3);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a, PdfReadError(E::Shared{E::Other{"broken"}}));
  EXPECT_NE(a, PdfReadError(E::Shared{E::Other{"other"}}));
  {
    PdfReadError copy = a;
    EXPECT_EQ(cached.use_count(), 4);
  }
  EXPECT_EQ(cached.use_count(), 3);
}

TEST(PdfReadErrorConversions, Utf8AndIntegerFailures) {
  EXPECT_EQ(error_from_utf8(Utf8Error{0, 1}), PdfReadError(E::Encoding{Utf8Error{0, 1}}));
  EXPECT_EQ(fmt_pdf_read_error(error_from_parse_int(NumberParseFailure::IntPosOverflow)),
            "Error parsing from string, caused by\n  number too large to fit in target type");
}

struct Utf8CheckCase {
  std::vector<std::uint8_t> bytes;
  std::optional<Utf8Error> error;
};

TEST(Utf8Check, ReportsValidPrefixAndBadSequenceLength) {
  const std::vector<Utf8CheckCase> cases = {
      {{'a', 'b'}, std::nullopt},
      {{0xE4, 0xB8, 0xAD}, std::nullopt},                    // one CJK character
      {{'a', 0xFF, 'b'}, Utf8Error{1, 1}},                   // never valid
      {{'a', 0xE4, 0xB8, 'x'}, Utf8Error{1, 2}},             // broken after two bytes
      {{'a', 'b', 0xE4, 0xB8}, Utf8Error{2, std::nullopt}},  // input ends inside it
      {{0xC0, 0x80}, Utf8Error{0, 1}},                       // overlong
      {{0xED, 0xA0, 0x80}, Utf8Error{0, 1}},                 // surrogate
      {{0xF4, 0x90, 0x80, 0x80}, Utf8Error{0, 1}},           // above U+10FFFF
  };
  for (const auto& c : cases) EXPECT_EQ(check_utf8(c.bytes), c.error);
}

TEST(Utf8ReadingContext, DebugFormAndBoundedExcerpt) {
  auto bytes = [](std::string_view s) { return std::vector<std::uint8_t>(s.begin(), s.end()); };
  EXPECT_EQ(utf8_reading_context_value(bytes("a\"b\\c\n"), 64), "Ok(\"a\\\"b\\\\c\\n\")");
  EXPECT_EQ(utf8_reading_context_value(std::vector<std::uint8_t>{'a', 0xFF}, 64),
            "Err(Utf8Error { valid_up_to: 1, error_len: Some(1) })");
  EXPECT_EQ(utf8_reading_context_value(std::vector<std::uint8_t>{'a', 0xE4}, 64),
            "Err(Utf8Error { valid_up_to: 1, error_len: None })");

  // A large remaining input is not copied whole into the error.
  const std::string big(1 << 20, 'x');
  const std::string v = utf8_reading_context_value(bytes(big), kErrorContextExcerptBytes);
  EXPECT_EQ(v, "Ok(\"" + std::string(kErrorContextExcerptBytes, 'x') + "...\")");

  // The cut never splits a character: "中" is three bytes.
  std::string cjk;
  for (int i = 0; i < 30; ++i) cjk += "中";
  const std::string w = utf8_reading_context_value(bytes(cjk), 64);
  EXPECT_EQ(w, "Ok(\"" + cjk.substr(0, 63) + "...\")");
}

}  // namespace
}  // namespace ofd::pdf::pdf_error_test
