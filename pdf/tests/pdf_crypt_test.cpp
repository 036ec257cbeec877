// Standard security handler: decryptors from qpdf-encrypted files opened
// with the user and the owner password, wrong passwords, method selection
// and its refusals, object keys, and AES padding.
#include <gtest/gtest.h>

#include <zlib.h>

#include <string>
#include <vector>

#include "pdf/core/object_parser.h"
#include "pdf/crypt/aes_cbc.h"
#include "pdf/crypt/crypt_key.h"
#include "pdf/crypt/rc4.h"
#include "pdf/crypt/security_handler.h"
#include "pdf/tests/pdf_file_bytes.h"
#include "testsupport/corpus.h"

namespace ofd::pdf::pdf_crypt_test {
namespace {

using E = PdfReadError;
using Bytes = std::vector<std::uint8_t>;

Bytes bytes_of(std::string_view s) {
  return Bytes(s.begin(), s.end());
}
std::span<const std::uint8_t> span_of(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

Bytes read_fixture(const std::string& name) {
  return testing::read_bytes(testsupport::source_path("pdf/tests/data/crypt/" + name));
}

// The value of indirect object `id` of a classic file, found by its header.
Primitive object_in(const Bytes& file, std::uint64_t id, const Decryptor* decryptor) {
  const std::string text(file.begin(), file.end());
  const std::string header = "\n" + std::to_string(id) + " 0 obj";
  const auto at = text.find(header);
  EXPECT_NE(at, std::string::npos) << header;
  Lexer lexer(std::span<const std::uint8_t>(file), 0);
  lexer_set_pos(lexer, at + header.size());
  const ParseContext ctx{{id, 0}, decryptor};
  auto value = parse_primitive_plain(lexer, {}, &ctx, ParseFlags::ANY, kParseDepth);
  EXPECT_TRUE(value) << fmt_pdf_read_error(value.error());
  return value ? std::move(*value) : Primitive();
}

Dictionary trailer_of(const Bytes& file) {
  const std::string text(file.begin(), file.end());
  Lexer lexer(std::span<const std::uint8_t>(file), 0);
  lexer_set_pos(lexer, text.rfind("trailer") + 7);
  auto value = parse_primitive_plain(lexer, {}, nullptr, ParseFlags::DICT, kParseDepth);
  EXPECT_TRUE(value);
  return value ? std::move(*value->get_if<Dictionary>()) : Dictionary();
}

PdfString string_entry(const Dictionary& d, std::string_view key) {
  const Primitive* p = d.get(key);
  return p && p->get_if<PdfString>() ? *p->get_if<PdfString>() : PdfString();
}
std::int32_t int_entry(const Dictionary& d, std::string_view key, std::int32_t dflt) {
  const Primitive* p = d.get(key);
  return p && p->get_if<std::int32_t>() ? *p->get_if<std::int32_t>() : dflt;
}

CryptMethod method_named(std::string_view n) {
  if (n == "V2") return CryptMethod::V2;
  if (n == "AESV2") return CryptMethod::AESV2;
  if (n == "AESV3") return CryptMethod::AESV3;
  return CryptMethod::None;
}

// A small reading of the Encrypt dictionary, enough for these files.
CryptDict crypt_dict_from(const Dictionary& d) {
  CryptDict c;
  c.o = string_entry(d, "O");
  c.u = string_entry(d, "U");
  c.r = static_cast<std::uint32_t>(int_entry(d, "R", 0));
  c.p = int_entry(d, "P", 0);
  c.v = int_entry(d, "V", 0);
  c.bits = static_cast<std::uint32_t>(int_entry(d, "Length", 40));
  if (d.get("OE")) c.oe = string_entry(d, "OE");
  if (d.get("UE")) c.ue = string_entry(d, "UE");
  if (const Primitive* stmf = d.get("StmF")) c.default_crypt_filter = *stmf->get_if<Name>();
  if (const Primitive* cf = d.get("CF")) {
    for (const auto& entry : *cf->get_if<Dictionary>()) {
      const auto& f = *entry.value.get_if<Dictionary>();
      CryptFilter filter;
      filter.method = method_named(f.get("CFM")->get_if<Name>()->text());
      if (f.get("Length")) filter.length = static_cast<std::uint32_t>(int_entry(f, "Length", 0));
      c.crypt_filters.emplace(entry.key, filter);
    }
  }
  return c;
}

struct EncryptedFile {
  Bytes bytes;
  CryptDict crypt;
  PdfString id;
};

EncryptedFile load_encrypted(const std::string& name) {
  EncryptedFile f;
  f.bytes = read_fixture(name);
  const Dictionary trailer = trailer_of(f.bytes);
  const auto encrypt_ref = *trailer.get("Encrypt")->get_if<PlainRef>();
  const Primitive encrypt = object_in(f.bytes, encrypt_ref.id, nullptr);
  f.crypt = crypt_dict_from(*encrypt.get_if<Dictionary>());
  f.id = *(*trailer.get("ID")->get_if<Array>())[0].get_if<PdfString>();
  return f;
}

struct FileCase {
  const char* file;
  CryptMethod method;
  std::uint64_t key_size;
};

const FileCase kFiles[] = {
    {"rc4-40.pdf", CryptMethod::V2, 5},
    {"rc4-128.pdf", CryptMethod::V2, 16},
    {"aes-128.pdf", CryptMethod::AESV2, 16},
    {"aes-256.pdf", CryptMethod::AESV3, 32},
};

TEST(SecurityHandlerFiles, UserAndOwnerPasswordOpenAndDecrypt) {
  for (const FileCase& c : kFiles) {
    SCOPED_TRACE(c.file);
    const EncryptedFile f = load_encrypted(c.file);
    auto by_user = decryptor_from_password(f.crypt, f.id.bytes(), span_of("user"));
    ASSERT_TRUE(by_user) << fmt_pdf_read_error(by_user.error());
    auto by_owner = decryptor_from_password(f.crypt, f.id.bytes(), span_of("owner"));
    ASSERT_TRUE(by_owner) << fmt_pdf_read_error(by_owner.error());
    EXPECT_EQ(by_user->method, c.method);
    EXPECT_EQ(by_user->key_size, c.key_size);
    // The owner route recovers the very same file key.
    EXPECT_EQ(by_user->key, by_owner->key);

    // Info (object 2) holds the Title string; the parser decrypts it.
    const Primitive info = object_in(f.bytes, 2, &*by_owner);
    ASSERT_NE(info.get_if<Dictionary>(), nullptr);
    EXPECT_EQ(string_entry(*info.get_if<Dictionary>(), "Title"), PdfString("Secret title"));

    // The page's content stream: find it through catalog and page tree.
    const Primitive catalog = object_in(f.bytes, 1, &*by_user);
    const auto pages_ref = *catalog.get_if<Dictionary>()->get("Pages")->get_if<PlainRef>();
    const Primitive pages = object_in(f.bytes, pages_ref.id, &*by_user);
    const auto page_ref =
        *(*pages.get_if<Dictionary>()->get("Kids")->get_if<Array>())[0].get_if<PlainRef>();
    const Primitive page = object_in(f.bytes, page_ref.id, &*by_user);
    const auto contents_ref = *page.get_if<Dictionary>()->get("Contents")->get_if<PlainRef>();
    const Primitive contents = object_in(f.bytes, contents_ref.id, &*by_user);
    const auto* stream = contents.get_if<PdfStream>();
    ASSERT_NE(stream, nullptr);
    const auto range = std::get<StreamInFile>(stream->inner).file_range;
    Bytes data(f.bytes.begin() + static_cast<std::ptrdiff_t>(range.start),
               f.bytes.begin() + static_cast<std::ptrdiff_t>(range.end));
    auto plain = decrypt_object_data(*by_user, contents_ref.id, contents_ref.gen, data);
    ASSERT_TRUE(plain);
    // qpdf compressed the content when it rewrote the file.
    std::array<char, 64> inflated{};
    uLongf inflated_len = inflated.size();
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(inflated.data()), &inflated_len, plain->data(),
                         plain->size()),
              Z_OK);
    EXPECT_EQ(std::string(inflated.data(), inflated_len), "0 0 m 72 72 l S % line\n");
  }
}

TEST(SecurityHandlerFiles, WrongPasswordsAreRefused) {
  for (const FileCase& c : kFiles) {
    SCOPED_TRACE(c.file);
    const EncryptedFile f = load_encrypted(c.file);
    for (const char* pw : {"", "User", "owner ", "userx"}) {
      auto d = decryptor_from_password(f.crypt, f.id.bytes(), span_of(pw));
      ASSERT_FALSE(d) << pw;
      EXPECT_TRUE(d.error().is<E::InvalidPassword>()) << fmt_pdf_read_error(d.error());
      EXPECT_EQ(fmt_pdf_read_error(d.error()), "Invalid password");
    }
  }
}

// A revision 6 dictionary made here for a user and an owner password (the
// file key is 32 bytes of 0x33): U and O carry the hash and two salts, UE
// and OE the wrapped file key.
CryptDict r6_dict(std::string_view user, std::string_view owner) {
  CryptDict c;
  c.v = 5;
  c.r = 6;
  c.bits = 256;
  c.default_crypt_filter = Name("StdCF");
  c.crypt_filters.emplace(Name("StdCF"), CryptFilter{CryptMethod::AESV3, {}, 32});
  const auto cut = [](std::string_view pw) { return span_of(pw.substr(0, 127)); };
  const Bytes file_key(32, 0x33);
  const std::array<std::uint8_t, 16> zero_iv{};
  const Bytes uv = bytes_of("uvalsalt"), uk = bytes_of("ukeysalt");
  const Bytes ov = bytes_of("ovalsalt"), ok = bytes_of("okeysalt");
  Bytes u;
  const auto uh = derive_r6_hash(cut(user), uv, {});
  u.insert(u.end(), uh.begin(), uh.end());
  u.insert(u.end(), uv.begin(), uv.end());
  u.insert(u.end(), uk.begin(), uk.end());
  Bytes ue = file_key;
  EXPECT_TRUE(aes_cbc_encrypt(derive_r6_hash(cut(user), uk, {}), zero_iv, ue));
  Bytes o;
  const auto oh = derive_r6_hash(cut(owner), ov, u);
  o.insert(o.end(), oh.begin(), oh.end());
  o.insert(o.end(), ov.begin(), ov.end());
  o.insert(o.end(), ok.begin(), ok.end());
  Bytes oe = file_key;
  EXPECT_TRUE(aes_cbc_encrypt(derive_r6_hash(cut(owner), ok, u), zero_iv, oe));
  c.u = PdfString(std::move(u));
  c.o = PdfString(std::move(o));
  c.ue = PdfString(std::move(ue));
  c.oe = PdfString(std::move(oe));
  return c;
}

TEST(SecurityHandler, RevisionSixPasswordsAndTheir127ByteCut) {
  const std::string long_pw = std::string(127, 'p') + "tail";
  const CryptDict c = r6_dict(long_pw, "Owner \u00e9");
  struct Case {
    std::string password;
    bool opens;
  };
  const std::vector<Case> cases = {
      {long_pw, true},
      {std::string(127, 'p'), true},  // the bytes past 127 never count
      {std::string(127, 'p') + "other", true},
      {std::string(126, 'p'), false},
      {"Owner \u00e9", true},
      {"Owner", false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.password.size());
    auto d = decryptor_from_password(c, {}, span_of(k.password));
    EXPECT_EQ(d.has_value(), k.opens);
    if (d) {
      EXPECT_EQ(d->key, Bytes(32, 0x33));
      EXPECT_EQ(d->key_size, 32u);
    } else {
      EXPECT_TRUE(d.error().is<E::InvalidPassword>());
    }
  }
  // Invalid UTF-8 and a prohibited character are refused inside Try.
  for (std::string_view pw : {std::string_view("\xff\xfe"), std::string_view("a\x07")}) {
    auto bad = decryptor_from_password(c, {}, span_of(pw));
    ASSERT_FALSE(bad);
    ASSERT_TRUE(bad.error().is<E::Try>()) << fmt_pdf_read_error(bad.error());
    EXPECT_TRUE(innermost_error(bad.error()).is<E::InvalidPassword>());
  }
}

// An R3 dictionary whose U was computed here for an empty user password.
CryptDict r3_with_empty_user_password(std::uint32_t bits, bool encrypt_metadata, std::uint32_t r) {
  CryptDict c;
  c.v = 2;
  c.r = r;
  c.bits = bits;
  c.p = -4;
  c.encrypt_metadata = encrypt_metadata;
  c.o = PdfString(Bytes(32, 0x11));
  const Bytes id = bytes_of("0123456789abcdef");
  const std::uint64_t n = bits / 8;
  const Md5Digest key = derive_rc4_file_key(c, id, {}, n);
  const std::size_t used = std::min<std::uint64_t>(n, 16);
  Md5Digest block = md5_of({kPasswordPadding, id});
  Bytes k(key.begin(), key.begin() + static_cast<std::ptrdiff_t>(used));
  for (std::uint8_t i = 0; i < 20; ++i) {
    Bytes ki = k;
    for (auto& b : ki) b ^= i;
    rc4_apply(ki, block);
  }
  Bytes u(block.begin(), block.end());
  u.resize(32, 0);
  c.u = PdfString(std::move(u));
  return c;
}

TEST(SecurityHandler, EmptyUserPasswordAndKeyLengths) {
  const Bytes id = bytes_of("0123456789abcdef");
  // 1,024 bits: the user password opens; the owner route refuses.
  auto big = r3_with_empty_user_password(1024, true, 3);
  auto d = decryptor_from_password(big, id, {});
  ASSERT_TRUE(d) << fmt_pdf_read_error(d.error());
  EXPECT_EQ(d->key_size, 128u);
  EXPECT_EQ(d->key.size(), 16u);
  auto o = decryptor_from_password(big, id, span_of("x"));
  ASSERT_FALSE(o);
  EXPECT_EQ(fmt_pdf_read_error(o.error()), "key size > 16");

  // A declared length far beyond any key still allocates only 16 bytes.
  auto huge = r3_with_empty_user_password(0xFFFFFFF8u, true, 3);
  auto dh = decryptor_from_password(huge, id, {});
  ASSERT_TRUE(dh);
  EXPECT_EQ(dh->key.size(), 16u);

  // A key length under one byte is refused, never an empty RC4 key.
  auto zero = r3_with_empty_user_password(8, true, 3);
  zero.bits = 0;
  auto dz = decryptor_from_password(zero, id, {});
  ASSERT_FALSE(dz);
  EXPECT_EQ(fmt_pdf_read_error(dz.error()), "invalid key length 0");
}

TEST(SecurityHandler, ShortRevisionFourKeysArePaddedTo16Bytes) {
  // V 4 / R 4 with a 40-bit AESV2 filter: the 5-byte file key is extended
  // with zero bytes to 16; earlier revisions keep their short key.
  const Bytes id = bytes_of("0123456789abcdef");
  auto r4 = r3_with_empty_user_password(40, true, 4);
  r4.v = 4;
  r4.crypt_filters.insert_or_assign(Name("StdCF"),
                                    CryptFilter{CryptMethod::AESV2, AuthEvent::DocOpen, 5});
  r4.default_crypt_filter = Name("StdCF");
  auto d = decryptor_from_password(r4, id, {});
  ASSERT_TRUE(d) << fmt_pdf_read_error(d.error());
  EXPECT_EQ(d->key_size, 16u);
  const Md5Digest full = derive_rc4_file_key(r4, id, {}, 5);
  Bytes expected(full.begin(), full.begin() + 5);
  expected.resize(16, 0);
  EXPECT_EQ(d->key, expected);

  auto r3 = r3_with_empty_user_password(40, true, 3);
  auto d3 = decryptor_from_password(r3, id, {});
  ASSERT_TRUE(d3);
  EXPECT_EQ(d3->key_size, 5u);
}

TEST(SecurityHandler, UnencryptedMetadataChangesKeyAndIsLeftAlone) {
  const Bytes id = bytes_of("0123456789abcdef");
  CryptDict with = r3_with_empty_user_password(128, true, 4);
  CryptDict without = r3_with_empty_user_password(128, false, 4);
  EXPECT_NE(derive_rc4_file_key(with, id, {}, 16), derive_rc4_file_key(without, id, {}, 16));
  without.v = 4;
  without.default_crypt_filter = Name("StdCF");
  without.crypt_filters.emplace(Name("StdCF"), CryptFilter{CryptMethod::V2, {}, 16});
  auto d = decryptor_from_password(without, id, {});
  ASSERT_TRUE(d) << fmt_pdf_read_error(d.error());
  d->metadata = PlainRef{9, 0};
  d->encrypt_dict = PlainRef{7, 0};
  for (const PlainRef r : {PlainRef{9, 0}, PlainRef{7, 0}}) {
    Bytes data = bytes_of("stays as stored");
    auto out = decrypt_object_data(*d, r.id, r.gen, data);
    ASSERT_TRUE(out);
    EXPECT_EQ(std::string(out->begin(), out->end()), "stays as stored");
  }
  Bytes data = bytes_of("changes");
  auto out = decrypt_object_data(*d, 10, 0, data);
  ASSERT_TRUE(out);
  EXPECT_NE(std::string(out->begin(), out->end()), "changes");
}

TEST(SecurityHandler, RevisionTwoNeedsExactly32ByteU) {
  const EncryptedFile f = load_encrypted("rc4-40.pdf");
  CryptDict c = f.crypt;
  Bytes u = c.u.to_vec();
  u.resize(34, 0);
  c.u = PdfString(std::move(u));
  for (const char* pw : {"user", "owner"}) {
    auto d = decryptor_from_password(c, f.id.bytes(), span_of(pw));
    ASSERT_FALSE(d);
    EXPECT_TRUE(d.error().is<E::InvalidPassword>());
  }
}

struct SelectionCase {
  const char* what;
  std::int32_t v;
  std::uint32_t r;
  std::uint32_t bits;
  std::optional<std::string> stmf;
  std::optional<std::pair<std::string, CryptFilter>> filter;
  std::string error;  // empty: a method-None decryptor
};

TEST(SecurityHandler, MethodSelectionAndRefusals) {
  const CryptFilter aesv3{CryptMethod::AESV3, {}, 32};
  const CryptFilter none{CryptMethod::None, {}, {}};
  const std::vector<SelectionCase> cases = {
      {"V 0", 0, 2, 40, {}, {}, "unsupported V value 0"},
      {"V 3", 3, 2, 40, {}, {}, "unsupported V value 3"},
      {"V 7", 7, 2, 40, {}, {}, "unsupported V value 7"},
      {"V 2 odd length", 2, 3, 44, {}, {}, "invalid key length 44"},
      {"R 1", 1, 1, 40, {}, {}, "unsupported standard security handler revision 1"},
      {"R 7", 2, 7, 40, {}, {}, "unsupported standard security handler revision 7"},
      {"missing filter", 4, 4, 128, "Foo", {}, "missing crypt filter entry Some(Name(\"Foo\"))"},
      {"AESV3 under V 4",
       4,
       4,
       128,
       "StdCF",
       {{"StdCF", aesv3}},
       "unimplemented crypt method AESV3"},
      {"Identity, empty CF", 4, 99, 128, "Identity", {}, ""},
      {"None filter", 5, 99, 128, "StdCF", {{"StdCF", none}}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CryptDict d;
    d.v = c.v;
    d.r = c.r;
    d.bits = c.bits;
    if (c.stmf) d.default_crypt_filter = Name(*c.stmf);
    if (c.filter) d.crypt_filters.emplace(Name(c.filter->first), c.filter->second);
    auto out = decryptor_from_password(d, span_of("id"), span_of("any"));
    if (c.error.empty()) {
      ASSERT_TRUE(out) << fmt_pdf_read_error(out.error());
      EXPECT_EQ(out->method, CryptMethod::None);
      EXPECT_EQ(out->key_size, 0u);
      Bytes data = bytes_of("left alone");
      auto plain = decrypt_object_data(*out, 3, 0, data);
      ASSERT_TRUE(plain);
      EXPECT_EQ(std::string(plain->begin(), plain->end()), "left alone");
    } else {
      ASSERT_FALSE(out);
      EXPECT_EQ(fmt_pdf_read_error(out.error()), c.error);
    }
  }
  CryptDict no_stmf;
  no_stmf.v = 4;
  no_stmf.r = 4;
  auto out = decryptor_from_password(no_stmf, span_of("id"), {});
  ASSERT_FALSE(out);
  EXPECT_TRUE(out.error().is<E::NoneError>());
}

TEST(SecurityHandler, RevisionFiveSixEntryChecks) {
  const EncryptedFile f = load_encrypted("aes-256.pdf");
  struct Case {
    const char* what;
    void (*change)(CryptDict&);
    std::string error;
    bool wrapped;
  };
  const std::vector<Case> cases = {
      {"short U", [](CryptDict& c) { c.u = PdfString(std::string(47, 'u')); },
       "U in Encrypt dictionary should be at least 48 bytes, not 47", false},
      {"short O", [](CryptDict& c) { c.o = PdfString(std::string(40, 'o')); },
       "O in Encrypt dictionary should be at least 48 bytes, not 40", false},
      {"no UE", [](CryptDict& c) { c.ue.reset(); },
       "Field /UE is missing in dictionary for type Encrypt.", true},
      {"no OE", [](CryptDict& c) { c.oe.reset(); },
       "Field /OE is missing in dictionary for type Encrypt.", true},
      {"UE not whole blocks", [](CryptDict& c) { c.ue = PdfString(std::string(31, 'k')); },
       "Invalid password", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CryptDict d = f.crypt;
    c.change(d);
    auto out = decryptor_from_password(d, f.id.bytes(), span_of("user"));
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error().is<E::Try>(), c.wrapped);
    EXPECT_EQ(fmt_pdf_read_error(innermost_error(out.error())), c.error);
  }
}

TEST(SecurityHandler, ObjectKeyUsesLowThreeIdBytesAndTwoGenBytes) {
  Decryptor d;
  d.method = CryptMethod::V2;
  d.key = Bytes(16, 0x5A);
  d.key_size = 16;
  EXPECT_EQ(object_key_digest(d, 5, 0, false), object_key_digest(d, 16777221, 0, false));
  EXPECT_EQ(object_key_digest(d, 5, 1, false), object_key_digest(d, 5, 65537, false));
  EXPECT_NE(object_key_digest(d, 5, 0, false), object_key_digest(d, 6, 0, false));
  EXPECT_NE(object_key_digest(d, 5, 0, false), object_key_digest(d, 5, 0, true));
  // The key of a 40-bit file: 5 key bytes, so the digest's first 10 key RC4.
  d.key_size = 5;
  Bytes data = bytes_of("abc");
  const Bytes original = data;
  const Md5Digest k = object_key_digest(d, 5, 0, false);
  rc4_apply(std::span(k).first(10), data);
  auto out = decrypt_object_data(d, 5, 0, data);
  ASSERT_TRUE(out);
  EXPECT_EQ(Bytes(out->begin(), out->end()), original);
}

// AES data: IV then ciphertext, encrypted here with the given padding.
Bytes aes_object(const Decryptor& d, std::uint64_t id, const Bytes& padded_plain) {
  Md5Digest digest = object_key_digest(d, id, 0, true);
  std::array<std::uint8_t, 16> iv{};
  for (std::size_t i = 0; i < 16; ++i) iv[i] = static_cast<std::uint8_t>(i * 7);
  Bytes body = padded_plain;
  const bool ok = d.method == CryptMethod::AESV2
                      ? aes_cbc_encrypt(digest, iv, body)
                      : aes_cbc_encrypt(std::span(d.key).first(32), iv, body);
  EXPECT_TRUE(ok);
  Bytes out(16 + body.size());
  std::copy(iv.begin(), iv.end(), out.begin());
  std::copy(body.begin(), body.end(), out.begin() + 16);
  return out;
}

struct PaddingCase {
  const char* what;
  Bytes padded;  // the plaintext as encrypted, padding included
  std::optional<std::string> plain;
};

TEST(SecurityHandler, AesPaddingIsCheckedHere) {
  Bytes full_pad(16, 16);
  Bytes bad_count = bytes_of("fifteen bytes..");
  bad_count.push_back(17);
  Bytes mixed = bytes_of("twelve bytes");
  for (std::uint8_t b : {4, 4, 3, 4}) mixed.push_back(b);
  Bytes zero = bytes_of("fifteen bytes..");
  zero.push_back(0);
  Bytes one = bytes_of("fifteen bytes..");
  one.push_back(1);
  const std::vector<PaddingCase> cases = {
      {"a whole block of padding", full_pad, ""},
      {"one byte of padding", one, "fifteen bytes.."},
      {"pad count above 16", bad_count, {}},
      {"pad bytes differ", mixed, {}},
      {"pad count 0", zero, {}},
  };
  for (CryptMethod m : {CryptMethod::AESV2, CryptMethod::AESV3}) {
    Decryptor d;
    d.method = m;
    d.key = Bytes(32, 0x42);
    d.key_size = m == CryptMethod::AESV2 ? 16 : 32;
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      Bytes data = aes_object(d, 8, c.padded);
      auto out = decrypt_object_data(d, 8, 0, data);
      if (c.plain) {
        ASSERT_TRUE(out) << fmt_pdf_read_error(out.error());
        EXPECT_EQ(std::string(out->begin(), out->end()), *c.plain);
      } else {
        ASSERT_FALSE(out);
        ASSERT_TRUE(out.error().is<E::Try>());
        EXPECT_TRUE(innermost_error(out.error()).is<E::DecryptionFailure>());
      }
    }
    // Short data: 15 bytes fail plainly; an IV alone is empty data; empty
    // data passes unchanged.
    Bytes fifteen(15, 1);
    auto short_out = decrypt_object_data(d, 8, 0, fifteen);
    ASSERT_FALSE(short_out);
    EXPECT_TRUE(short_out.error().is<E::DecryptionFailure>());
    Bytes iv_only(16, 1);
    auto iv_out = decrypt_object_data(d, 8, 0, iv_only);
    ASSERT_TRUE(iv_out) << fmt_pdf_read_error(iv_out.error());
    EXPECT_TRUE(iv_out->empty());
    Bytes not_blocks(16 + 20, 1);
    EXPECT_FALSE(decrypt_object_data(d, 8, 0, not_blocks));
    Bytes empty;
    auto empty_out = decrypt_object_data(d, 8, 0, empty);
    ASSERT_TRUE(empty_out);
    EXPECT_TRUE(empty_out->empty());
  }
  // Keys too short for their method.
  Decryptor weak;
  weak.method = CryptMethod::AESV2;
  weak.key = Bytes(16, 1);
  weak.key_size = 10;
  Bytes data(32, 0);
  auto w = decrypt_object_data(weak, 1, 0, data);
  ASSERT_FALSE(w);
  EXPECT_TRUE(w.error().is<E::Try>());
  weak.method = CryptMethod::AESV3;
  weak.key_size = 32;  // but only 16 key bytes
  w = decrypt_object_data(weak, 1, 0, data);
  ASSERT_FALSE(w);
  EXPECT_TRUE(w.error().is<E::Try>());
}

TEST(Rc4, KnownVectorAndLongKeys) {
  // The widely published test vector: key "Key", plaintext "Plaintext".
  Bytes data = bytes_of("Plaintext");
  rc4_apply(span_of("Key"), data);
  EXPECT_EQ(data, (Bytes{0xBB, 0xF3, 0x16, 0xE8, 0xD9, 0x40, 0xAF, 0x0A, 0xD3}));
  // Bytes beyond 256 cannot change the schedule.
  Bytes long_key(300, 7);
  Bytes a = bytes_of("same"), b = bytes_of("same");
  rc4_apply(long_key, a);
  rc4_apply(std::span(long_key).first(256), b);
  EXPECT_EQ(a, b);
}

}  // namespace
}  // namespace ofd::pdf::pdf_crypt_test
