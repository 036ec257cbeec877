// Every Type 1 and Type 3 font of the sample PDFs: each embedded Type 1
// program converts to a CFF program that wraps into a font FreeType opens,
// or is refused with its reason; each Type 3 font gives its glyph outlines
// or none. The fonts are found by walking every object of every file, so
// fonts of forms, patterns and annotations count too. Under the
// sanitizers the files at every kSampleStep-th place are taken
// (testsupport/corpus_sample.h), all with OFD_TEST_PLAIN=1. Set
// OFD_TYPE1_TALLY to print every font and the totals.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>

#include "convert/pdf2ofd/fonts/type1_to_cff.h"
#include "convert/pdf2ofd/fonts/type3_glyphs.h"
#include "convert/pdf2ofd/resources/owned_face.h"
#include "fonts/cff/cff_wrap.h"
#include "pdf/file/open_pdf.h"
#include "pdf/object/font/font.h"
#include "pdf/object/font/font_data.h"
#include "testsupport/corpus.h"
#include "testsupport/corpus_sample.h"

namespace ofd::pdf2ofd::type1_type3_corpus_test {
namespace {

// A file that cannot be opened gives an empty vector, not an error; the empty braces stand for the
// end-of-stream iterator.
std::vector<std::uint8_t> read_all(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

constexpr std::size_t kSampleStep = 2;

// Goes by the first four bytes, so shorter data is never matched and goes on to the Type 1
// converter. The first tag starts with a NUL, hence the explicit length of 4. A bare CFF is known
// by its header: major 1, minor 0, header size 4.
bool sfnt_or_cff(const std::vector<std::uint8_t>& b) {
  if (b.size() < 4) return false;
  const std::string_view head(reinterpret_cast<const char*>(b.data()), 4);
  return head == std::string_view("\0\1\0\0", 4) || head == "OTTO" || head == "true" || head == "ttcf" ||
         (b[0] == 1 && b[1] == 0 && b[2] == 4);
}

// Empty when the entry is missing or is not a direct name. No reference is followed here, so such
// an object matches neither font branch and is skipped.
std::string_view subtype_of(const pdf::Dictionary& dict) {
  const pdf::Primitive* s = dict.get("Subtype");
  const auto* name = s ? s->get_if<pdf::Name>() : nullptr;
  return name ? name->text() : std::string_view();
}

TEST(Type1Type3Corpus, EveryProgramConvertsOrIsRefusedWithItsReason) {
  OFD_REQUIRE_CORPUS();
  const auto files = testsupport::corpus_files("pdf", ".pdf");
  ASSERT_FALSE(files.empty());
  const bool tally = std::getenv("OFD_TYPE1_TALLY") != nullptr;
  const std::size_t step = testsupport::corpus_sample_step(kSampleStep);
  std::map<std::string, std::size_t> totals;
  for (std::size_t index = 0; index < files.size(); ++index) {
    if (!testsupport::in_corpus_sample(index, step)) continue;
    const std::filesystem::path& path = files[index];
    const std::string file = path.filename().string();
    SCOPED_TRACE(file);
    const auto bytes = read_all(path);
    auto opened = pdf::open_pdf_with_repair(bytes, {}, {});
    // A file that does not open even with repair is passed over without failing the test.
    if (!opened) continue;
    pdf::DocumentResolver resolver(*opened->storage);
    const auto entries = opened->storage->xref_table.entries();
    // The index in the xref table is the object number. Objects in object streams keep generation
    // 0, as PDF defines; entries of other kinds are skipped.
    for (std::size_t id = 0; id < entries.size(); ++id) {
      std::uint64_t gen = 0;
      if (const auto* in_file = std::get_if<pdf::xref_entry::InFile>(&entries[id].value)) {
        gen = in_file->gen;
      } else if (!std::holds_alternative<pdf::xref_entry::InObjectStream>(entries[id].value)) {
        continue;
      }
      auto object = resolver.resolve_object(pdf::PlainRef{id, gen}, pdf::ParseFlags::ANY);
      if (!object) continue;
      const auto* dict = object->get_if<pdf::Dictionary>();
      if (dict == nullptr) continue;
      const std::string_view subtype = subtype_of(*dict);
      std::string outcome;
      if (subtype == "Type3" && dict->contains("CharProcs")) {
        auto glyphs = convert_type3_font(*dict, resolver);
        if (glyphs) {
          std::size_t empty = 0;
          for (const auto& o : glyphs->outlines) empty += o.empty() ? 1 : 0;
          // One drawn glyph is enough: 2 empty of 3 is "Type3 converted", 3 of 3 is not. A font
          // with no outlines at all compares 0 with 0 and counts as every outline empty.
          outcome = empty == glyphs->outlines.size() ? "Type3 converted, every outline empty"
                                                      : "Type3 converted";
          totals["Type3 glyphs"] += glyphs->outlines.size();
          totals["Type3 glyphs without outline"] += empty;
        } else {
          outcome = "Type3 none: no usable glyph procedure";
        }
      } else if ((subtype == "Type1" || subtype == "MMType1") && dict->contains("FontDescriptor")) {
        auto font = pdf::read_font(*object, resolver);
        if (!font) continue;
        auto data = pdf::font_embedded_data(*font, resolver);
        // The result has nested layers, tested from the outside in: the lookup and the presence of
        // a program first, then its decoding. Only after both tests may the bytes be reached with
        // three dereferences.
        if (!data || !*data) {
          outcome = "Type1 not embedded";
        } else if (!**data) {
          outcome = "Type1 program undecodable";
        } else if (sfnt_or_cff(***data)) {
          outcome = "Type1 with a CFF or sfnt program";
        } else {
          auto cff = convert_type1_font(***data);
          if (cff) {
            auto wrapped = fonts::wrap_cff_font(*cff);
            EXPECT_TRUE(wrapped.has_value()) << "object " << id << ": the converted program wraps";
            // A failed wrap gives a null face here, so it is reported without being dereferenced,
            // and the walk goes on to the next objects.
            EXPECT_NE(wrapped ? owned_face_from_bytes(wrapped->data) : nullptr, nullptr)
                << "object " << id << ": and loads";
            outcome = "Type1 converted";
          } else {
            EXPECT_FALSE(cff.error().message.empty());
            // The message is part of the key, so each reason gets its own total.
            outcome = "Type1 refused: " + cff.error().message;
          }
        }
      } else {
        continue;
      }
      ++totals[outcome];
      if (tally) std::printf("%s %zu: %s\n", file.c_str(), id, outcome.c_str());
    }
  }
  if (tally) {
    for (const auto& [what, n] : totals) std::printf("TOTAL %s: %zu\n", what.c_str(), n);
  }
  // Skipped files and refused fonts do not fail the test, so these two checks keep it from passing
  // with nothing converted. A missing key reads as 0 and fails.
  EXPECT_GT(totals["Type1 converted"], 0u);
  EXPECT_GT(totals["Type3 converted"], 0u);
}

}  // namespace
}  // namespace ofd::pdf2ofd::type1_type3_corpus_test
