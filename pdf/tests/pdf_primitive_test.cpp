// PDF values: dictionary order rules, accessor refusals, text conversions
// and display forms.
#include "pdf/core/primitive.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ofd::pdf::pdf_primitive_test {
namespace {

using E = PdfReadError;

// Returns the keys in iteration order, so a test can compare the whole sequence at once. Lookups
// by key would still succeed if an edit left the entries in the wrong order.
std::vector<std::string> keys_of(const Dictionary& d) {
  std::vector<std::string> out;
  for (const auto& e : d) out.push_back(e.key.str());
  return out;
}

Primitive int_(int v) {
  return Primitive::integer(v);
}

TEST(Dictionary, InsertReplaceAndSwapRemoveKeepTheDocumentedOrder) {
  Dictionary d = dictionary_new();
  // An empty result means the key was new. It is not a failure: insert hands back a value only
  // when it replaces one.
  EXPECT_FALSE(d.insert("A", int_(1)));
  EXPECT_FALSE(d.insert("B", int_(2)));
  // Replacing keeps the first position and hands back the old value.
  const auto old = d.insert("A", int_(3));
  ASSERT_TRUE(old);
  EXPECT_EQ(*old, int_(1));
  EXPECT_EQ(keys_of(d), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(*dictionary_get(d, "A"), int_(3));

  d.insert("C", int_(4));
  // Removing the first of A, B, C moves C into its place.
  EXPECT_EQ(dictionary_remove(d, "A"), int_(3));
  EXPECT_EQ(keys_of(d), (std::vector<std::string>{"C", "B"}));
  // Removing the last entry moves nothing.
  EXPECT_EQ(dictionary_remove(d, "B"), int_(2));
  EXPECT_EQ(keys_of(d), (std::vector<std::string>{"C"}));
  // Removing an absent key gives an empty result and must leave the order of the others untouched.
  EXPECT_FALSE(dictionary_remove(d, "missing"));
  EXPECT_EQ(keys_of(d), (std::vector<std::string>{"C"}));
  EXPECT_EQ(dictionary_get(d, "missing"), nullptr);
}

TEST(Dictionary, RestOrderAfterRecordFieldRemovals) {
  // << /Subtype /Link /Type /Annot /Foo 1 /Bar 2 >>: taking /Subtype out
  // moves /Bar into its place.
  Dictionary d;
  d.insert("Subtype", Primitive::name("Link"));
  d.insert("Type", Primitive::name("Annot"));
  d.insert("Foo", int_(1));
  d.insert("Bar", int_(2));
  // Type and Foo keep positions 1 and 2, and only the last entry moves. An erase that shifted
  // entries down would give Type, Foo, Bar instead.
  d.remove("Subtype");
  EXPECT_EQ(keys_of(d), (std::vector<std::string>{"Bar", "Type", "Foo"}));
}

// Large dictionaries switch to a hash index; lookups, replacement and the
// swap-remove order must not change with it. Mirror every step in a plain
// vector model and compare after each one.
TEST(Dictionary, LargeDictionaryMatchesASimpleModelThroughManyEdits) {
  Dictionary d;
  std::vector<std::pair<std::string, int>> model;
  // Linear search whose not-found result is model.size(). Callers must compare against that before
  // using the result as an index.
  auto model_find = [&](const std::string& k) {
    for (std::size_t i = 0; i < model.size(); ++i)
      if (model[i].first == k) return i;
    return model.size();
  };
  // The fixed seed makes every run perform the same edits, so a failure can be reproduced. The
  // unsigned arithmetic wraps by definition, and the result is taken from the upper bits because
  // the low bits of such a generator repeat quickly.
  std::uint32_t rng = 12345;
  auto next = [&] {
    rng = rng * 1103515245 + 12345;
    return (rng >> 16) & 0x7fff;
  };
  // With 4000 steps over 150 keys, each key comes up about 27 times on average. Roughly one step
  // in three removes and the rest insert, so new keys, replacements, hits and misses all occur
  // while the dictionary stays large.
  for (int step = 0; step < 4000; ++step) {
    const std::string key = "K" + std::to_string(next() % 150);
    if (next() % 3 == 0) {
      const std::size_t at = model_find(key);
      const auto got = d.remove(key);
      if (at == model.size()) {
        ASSERT_FALSE(got);
      } else {
        ASSERT_TRUE(got);
        ASSERT_EQ(*got, int_(model[at].second));
        // The model's own swap-remove: the last pair overwrites the hole, then the tail is
        // dropped. If the hole is the last pair, it is assigned to itself and then popped.
        model[at] = model.back();
        model.pop_back();
      }
    } else {
      const std::size_t at = model_find(key);
      // The step number is the value, so no two inserts store the same one and a stale value left
      // by a replacement would show up below.
      d.insert(key, int_(step));
      if (at == model.size()) {
        model.emplace_back(key, step);
      } else {
        model[at].second = step;
      }
    }
    // Inside the loop, only the size and the value returned by a removal are checked. Order and
    // stored values are compared once, after the last step.
    ASSERT_EQ(d.size(), model.size());
  }
  std::size_t i = 0;
  // The size check of the last step has already passed, so i stays within the model during this
  // walk.
  for (const auto& e : d) {
    ASSERT_EQ(e.key.str(), model[i].first);
    ASSERT_EQ(e.value, int_(model[i].second));
    ++i;
  }
  // Walks the full key range rather than the model, so keys that are currently absent are also
  // looked up and must give a null pointer.
  for (int k = 0; k < 150; ++k) {
    const std::string key = "K" + std::to_string(k);
    const std::size_t at = model_find(key);
    const Primitive* v = d.get(key);
    if (at == model.size()) {
      EXPECT_EQ(v, nullptr) << key;
    } else {
      ASSERT_NE(v, nullptr) << key;
      EXPECT_EQ(*v, int_(model[at].second));
    }
  }
  // A copy keeps order and lookups.
  const Dictionary copy = d;
  EXPECT_EQ(copy, d);
  if (!model.empty()) {
    EXPECT_NE(copy.get(model.front().first), nullptr);
  }
}

TEST(Dictionary, RequireAndExpectName) {
  Dictionary d;
  d.insert("Type", Primitive::name("Pages"));
  d.insert("Count", int_(3));
  d.insert("Kids", Primitive(Array{}));

  // A successful require takes the entry out of the dictionary. That is why the same call fails
  // the second time, with an error carrying the type name and the key.
  EXPECT_EQ(dictionary_require(d, "PageTree", "Count"), int_(3));
  EXPECT_FALSE(d.contains("Count"));
  EXPECT_EQ(dictionary_require(d, "PageTree", "Count").error(),
            PdfReadError(E::MissingEntry{"PageTree", "Count"}));

  struct Case {
    std::string key;
    std::string name;
    bool required;
    std::optional<PdfReadError> error;
  };
  // Count is gone by now, leaving Type and Kids. A mismatch reports key, expected name and found
  // name. Passing required as false excuses only a missing key: Kids is present but holds an
  // array, so it is still refused.
  const std::vector<Case> cases = {
      {"Type", "Pages", true, std::nullopt},
      {"Type", "Page", true, E::KeyValueMismatch{"Type", "Page", "Pages"}},
      {"Kids", "Pages", false, E::UnexpectedPrimitive{"Name", "Array"}},
      {"Subtype", "Link", true, E::MissingEntry{"Annot", "Subtype"}},
      {"Subtype", "Link", false, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto r = dictionary_expect_name(d, "Annot", c.key, c.name, c.required);
    if (c.error) {
      ASSERT_FALSE(r.has_value()) << c.key;
      EXPECT_EQ(r.error(), *c.error);
    } else {
      EXPECT_TRUE(r.has_value()) << c.key;
    }
  }
  // Checking does not remove.
  EXPECT_TRUE(d.contains("Type"));
}

TEST(PrimitiveAccessors, RefusalsNameTheExpectedAndFoundKinds) {
  PdfStream stream;
  stream.inner = PdfStream::InFile{{4, 0}, {10, 20}};

  // A stream carries a dictionary in its info field, yet it is refused here rather than unwrapped.
  // In these errors the expected kind comes first and the found kind second.
  EXPECT_EQ(primitive_into_dictionary(Primitive(stream)).error(),
            PdfReadError(E::UnexpectedPrimitive{"Dictionary", "Stream"}));
  EXPECT_TRUE(primitive_into_dictionary(Primitive(Dictionary{})).has_value());
  EXPECT_EQ(primitive_into_array(int_(1)).error(),
            PdfReadError(E::UnexpectedPrimitive{"Array", "Integer"}));
  EXPECT_EQ(primitive_into_string(Primitive::name("x")).error(),
            PdfReadError(E::UnexpectedPrimitive{"String", "Name"}));
  EXPECT_EQ(primitive_as_name(Primitive::string("x")).error(),
            PdfReadError(E::UnexpectedPrimitive{"Name", "String"}));
  EXPECT_EQ(*primitive_as_name(Primitive::name("Pages")), "Pages");
  // Strings are accepted by primitive_into_text, yet the refusal says "Name".
  EXPECT_EQ(primitive_into_text(int_(1)).error(),
            PdfReadError(E::UnexpectedPrimitive{"Name", "Integer"}));

  struct IntCase {
    Primitive value;
    PdfResult<std::uint8_t> u8;
    PdfResult<std::uint32_t> u32;
  };
  const PdfReadError not_int = E::UnexpectedPrimitive{"Integer", "Number"};
  const PdfReadError invalid = E::Other{"invalid integer"};
  const PdfReadError negative = E::Other{"negative integer"};
  // 256 is too large for u8 but fits u32. For -1 both refuse, with different messages: "invalid
  // integer" from u8 and "negative integer" from u32. 1.0f is refused although it is whole,
  // because the kind is checked and no conversion is tried.
  const std::vector<IntCase> cases = {
      {int_(0), 0, 0u},
      {int_(255), 255, 255u},
      {int_(256), pdf_fail(invalid), 256u},
      {int_(-1), pdf_fail(invalid), pdf_fail(negative)},
      {int_(2147483647), pdf_fail(invalid), 2147483647u},
      {Primitive::number(1.0f), pdf_fail(not_int), pdf_fail(not_int)},
      {Primitive(Null{}), pdf_fail(PdfReadError(E::UnexpectedPrimitive{"Integer", "Null"})),
       pdf_fail(PdfReadError(E::UnexpectedPrimitive{"Integer", "Null"}))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(fmt_primitive(c.value));
    EXPECT_EQ(primitive_as_u8(c.value), c.u8);
    EXPECT_EQ(primitive_as_u32(c.value), c.u32);
    // The usize accessor has no column of its own: it must agree with u32 on every case, in the
    // value and in the error.
    const auto usize = primitive_as_usize(c.value);
    if (c.u32) {
      EXPECT_EQ(usize, std::size_t{*c.u32});
    } else {
      EXPECT_EQ(usize.error(), c.u32.error());
    }
  }
}

// Takes ints so that bytes above 0x7F can be listed in braces without a narrowing error. Appending
// one at a time also keeps zero bytes, where building from a C string would stop.
std::string bytes_str(std::initializer_list<int> b) {
  std::string s;
  for (int v : b) s += static_cast<char>(v);
  return s;
}

TEST(PrimitiveText, ByteOrderMarksAndLenientDecoding) {
  const std::string fffd = "\xEF\xBF\xBD";
  struct Case {
    std::string bytes;
    std::string into_text;       // primitive_into_text
    std::string string_to_text;  // pdf_string_to_text
  };
  // The two conversions differ on marks. pdf_string_to_text honours only FE FF, so FF FE 41 00
  // becomes two replacements, an A and a zero byte, while primitive_into_text reads it as
  // little-endian. In E4 B8 'b' the cut sequence costs one replacement and the b survives. C0 can
  // never start a valid sequence, so C0 AF costs two.
  const std::vector<Case> cases = {
      // Two bytes FE FF: too short for primitive_into_text's marks.
      {bytes_str({0xFE, 0xFF}), fffd + fffd, ""},
      {bytes_str({0xFE, 0xFF, 0x00, 0x41}), "A", "A"},
      {bytes_str({0xFF, 0xFE, 0x41, 0x00}), "A", fffd + fffd + "A" + std::string(1, '\0')},
      {bytes_str({0xFE, 0xFF, 0x00, 0x41, 0x00}), "A", "A"},  // final odd byte ignored
      {bytes_str({0xFE, 0xFF, 0x4E, 0x2D}), "中", "中"},
      // An unpaired high surrogate, then a pair for U+1F600.
      {bytes_str({0xFE, 0xFF, 0xD8, 0x00, 0x00, 0x41}), fffd + "A", fffd + "A"},
      {bytes_str({0xFE, 0xFF, 0xD8, 0x3D, 0xDE, 0x00}), "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"plain", "plain", "plain"},
      {bytes_str({'a', 0xE4, 0xB8, 'b'}), "a" + fffd + "b", "a" + fffd + "b"},
      // A cut sequence at the end is one replacement; stray bytes one each.
      {bytes_str({'a', 0xF0, 0x9F, 0x98}), "a" + fffd, "a" + fffd},
      {bytes_str({0x80, 0xBF, 'z'}), fffd + fffd + "z", fffd + fffd + "z"},
      {bytes_str({0xC0, 0xAF}), fffd + fffd, fffd + fffd},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(primitive_into_text(Primitive::string(c.bytes)), c.into_text);
    EXPECT_EQ(pdf_string_to_text(PdfString(c.bytes)), c.string_to_text);
  }
  EXPECT_EQ(primitive_into_text(Primitive::name("Name")), "Name");
}

TEST(PrimitiveText, StrictUtf16RefusesUnpairedSurrogates) {
  EXPECT_EQ(utf16_units_to_text(std::vector<std::uint16_t>{0x41, 0x4E2D}), "A中");
  // The pair combines as 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
  EXPECT_EQ(utf16_units_to_text(std::vector<std::uint16_t>{0xD83D, 0xDE00}), "\xF0\x9F\x98\x80");
  // Unlike the lenient conversions above, one unpaired unit fails the whole call, whether it is a
  // high surrogate at the end or a low one at the start. The valid 0x41 after DE00 is not
  // returned.
  EXPECT_EQ(utf16_units_to_text(std::vector<std::uint16_t>{0xD83D}).error(),
            PdfReadError(E::Utf16Decode{}));
  EXPECT_EQ(utf16_units_to_text(std::vector<std::uint16_t>{0xDE00, 0x41}).error(),
            PdfReadError(E::Utf16Decode{}));
}

TEST(PrimitiveDisplay, FormsOfEveryKind) {
  // Reused on its own, inside nested and in fmt_dictionary, which shows the two layouts:
  // fmt_primitive writes one line with key=value, fmt_dictionary one "key: value" per line.
  Dictionary pages;
  pages.insert("Kids", Primitive(Array{Primitive(PlainRef{3, 0})}));
  pages.insert("Count", int_(1));
  Dictionary nested;
  nested.insert("D", Primitive(pages));
  nested.insert("S", Primitive::string("a\"b"));

  // A reference prints its id alone, so {12, 5} gives @12; the generation appears only in the
  // debug form checked at the end.
  const std::vector<std::pair<Primitive, std::string>> cases = {
      {Primitive(), "null"},
      {int_(-42), "-42"},
      {Primitive::boolean(true), "true"},
      {Primitive::boolean(false), "false"},
      {Primitive(PdfStream{}), "stream"},
      {Primitive(PlainRef{12, 5}), "@12"},
      {Primitive::name("Type"), "/Type"},
      {Primitive::name("A B#"), "/A B#"},  // no escaping
      {Primitive(Array{}), "[]"},
      {Primitive(Array{int_(1), Primitive::name("X"), Primitive(Array{int_(2)})}), "[1, /X, [2]]"},
      {Primitive(Dictionary{}), "<>"},
      {Primitive(pages), "</Kids=[@3], /Count=1>"},
      {Primitive(nested), "</D=</Kids=[@3], /Count=1>, /S=\"a\\\"b\">"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(fmt_primitive(value), text);
  EXPECT_EQ(fmt::format("{}", Primitive::name("N")), "/N");
  EXPECT_EQ(fmt_dictionary(pages), "{\n/Kids: [@3]\n/Count: 1\n}");
  EXPECT_EQ(fmt_dictionary(Dictionary{}), "{\n}");
  EXPECT_EQ(fmt_plain_ref_debug({3, 1}), "PlainRef { id: 3, gen: 1 }");
}

TEST(PrimitiveDisplay, NumbersInShortestPlainForm) {
  // The digits are the fewest that read back as the same float, so 0.1f gives 0.1 and not
  // 0.100000001. No exponent is used: zeros pad very large and very small values. Negative zero
  // keeps its sign.
  const std::vector<std::pair<float, std::string>> cases = {
      {2.0f, "2"},
      {1.5f, "1.5"},
      {-0.5f, "-0.5"},
      {0.1f, "0.1"},
      {0.0f, "0"},
      {-0.0f, "-0"},
      {123456.79f, "123456.79"},
      {16777216.0f, "16777216"},
      {1e20f, "100000000000000000000"},
      {1e-7f, "0.0000001"},
      {1.17549435e-38f, "0.000000000000000000000000000000000000011754944"},
      {3.4028235e38f, "340282350000000000000000000000000000000"},
      {612.0f, "612"},
      {841.89f, "841.89"},
  };
  for (const auto& [v, text] : cases) {
    EXPECT_EQ(fmt_pdf_number(v), text);
    EXPECT_EQ(fmt_primitive(Primitive::number(v)), text);
  }
}

TEST(PrimitiveDisplay, PdfStringEscapes) {
  struct Case {
    std::string bytes;
    std::string text;
  };
  // 00 becomes a backslash and a single digit, while 08, 0A, 7F and FF take \x and two lowercase
  // hex digits. Space and 7E, the two ends of printable ASCII, stay as they are. An empty string
  // still gets its quotes.
  const std::vector<Case> cases = {
      // 22 5C 07 0A 41
      {bytes_str({0x22, 0x5C, 0x07, 0x0A, 0x41}), "\"\\\"\\\\7\\x0aA\""},
      {bytes_str({0x00, 0x08, 0x7F, 0xFF, 0x20, 0x7E}), "\"\\0\\x08\\x7f\\xff ~\""},
      {"", "\"\""},
  };
  for (const auto& c : cases) EXPECT_EQ(fmt_pdf_string(PdfString(c.bytes)), c.text);
}

TEST(ParseFlagsText, NamesInTableOrderThenUnknownBits) {
  // 0x3ff sets all ten named bits. In 0x401 the lowest bit is INTEGER and the rest, 0x400, has no
  // name, so it is printed in hex. Several unnamed bits are merged into one number, as in 0xfc00,
  // and no bits at all give an empty text.
  const std::vector<std::pair<std::uint16_t, std::string>> cases = {
      {0x3ff, "INTEGER | STREAM | DICT | NUMBER | NAME | ARRAY | STRING | BOOL | NULL | REF"},
      {0x401, "INTEGER | 0x400"},
      {0xfc00, "0xfc00"},
      {0x0, ""},
      {ParseFlags::INTEGER | ParseFlags::REF, "INTEGER | REF"},
  };
  for (const auto& [bits, text] : cases) EXPECT_EQ(fmt_parse_flags_bits(ParseFlags(bits)), text);
}

TEST(PdfStringStorage, ShortStringsStayInline) {
  // 23 bytes is the longest inline string; 24 is the first length stored outside the object.
  EXPECT_TRUE(PdfString(std::string(23, 'a')).is_inline());
  EXPECT_FALSE(PdfString(std::string(24, 'a')).is_inline());
  // Copies and moves across the inline limit keep the bytes.
  PdfString long_s(std::string(40, 'b'));
  PdfString short_s(std::string("xy"));
  // Swaps the two through a copy, so a 2-byte value is assigned over a 40-byte one and then the
  // reverse by move. Each assignment has to switch the storage form of its target.
  PdfString tmp = long_s;
  long_s = short_s;
  short_s = std::move(tmp);
  EXPECT_EQ(long_s.as_chars(), "xy");
  EXPECT_EQ(short_s.as_chars(), std::string(40, 'b'));
  PdfString moved(std::move(short_s));
  EXPECT_EQ(moved.size(), 40u);
  EXPECT_EQ(PdfString(std::vector<std::uint8_t>(30, 7)).size(), 30u);
}

}  // namespace
}  // namespace ofd::pdf::pdf_primitive_test

namespace ofd::pdf::pdf_primitive_test {
namespace {

TEST(HeapSize, CountsOwnedStorageOnly) {
  // A name counts its own size even when its text is inline. Text beyond the inline limit adds its
  // length on top, and strings follow the same rule on either side of 23 bytes.
  EXPECT_EQ(heap_size_name(Name("Type")), sizeof(Name));
  const Name long_name(std::string(40, 'n'));
  EXPECT_EQ(heap_size_name(long_name), sizeof(Name) + 40);
  EXPECT_EQ(heap_size_pdf_string(PdfString(std::string(23, 's'))), sizeof(PdfString));
  EXPECT_EQ(heap_size_pdf_string(PdfString(std::string(24, 's'))), sizeof(PdfString) + 24);

  EXPECT_EQ(heap_size_primitive(Primitive::integer(5)), 0u);
  EXPECT_EQ(heap_size_primitive(Primitive(PlainRef{1, 0})), 0u);

  Array a;
  // The expected size counts the four reserved slots, not the two elements used. The array is
  // moved into the primitive below so that this reserved storage goes with it. The integer adds
  // nothing and the long name adds its size plus 40.
  a.reserve(4);
  a.push_back(Primitive::integer(1));
  a.push_back(Primitive(long_name));
  EXPECT_EQ(heap_size_primitive(Primitive(std::move(a))), 4 * sizeof(Primitive) + sizeof(Name) + 40);

  Dictionary d;
  d.insert("K", Primitive(long_name));
  const std::size_t dict = heap_size_dictionary(d);
  // Only a lower bound: one entry, the key's name, the value's name and the value's 40 bytes of
  // text. The key "K" is short enough to add no text. Spare capacity may make the real figure
  // larger.
  EXPECT_GE(dict, sizeof(DictEntry) + 2 * sizeof(Name) + 40);

  // A stream's shared bytes are not the stream's own.
  PdfStream s;
  s.info = d;
  // Counting this buffer would raise the result by at least 100000, so the equality below fails if
  // shared bytes are ever included. The comparison uses s.info rather than the figure taken from
  // d, since a copy need not have the same capacity.
  s.inner = PdfStream::Pending{std::make_shared<const std::vector<std::uint8_t>>(100000, 0)};
  EXPECT_EQ(heap_size_primitive(Primitive(s)), heap_size_dictionary(s.info));
}

}  // namespace
}  // namespace ofd::pdf::pdf_primitive_test
