// A bench for PDF font loading: font dictionaries written as PDF objects,
// read by the reader and loaded one by one into PdfFontInfo records with a
// registry, a report and options the test sets; a folder the test points
// WINDIR at, holding font files under Windows file names; and small font
// programs built in code.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "convert/pdf2ofd/fonts/font_loading.h"
#include "convert/pdf2ofd/tests/pdf2ofd_fixtures.h"
#include "fonts/tests/cff_fixtures.h"
#include "fonts/tests/font_fixtures.h"
#include "fonts/tests/glyf_fixtures.h"
#include "pdf/file/object_store.h"
#include "pdf/file/open_pdf.h"
#include "testsupport/scratch_dir.h"

namespace font_bench {

using Buf = fixtures::Buf;

inline std::string as_text(const Buf& b) { return std::string(b.begin(), b.end()); }

// Sets (or, with none, unsets) an environment variable for the scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// A Windows folder for the test: WINDIR points at it while the object
// lives, and put() writes files into its "Fonts" folder.
class WindowsFolder {
 public:
  WindowsFolder() : env_("WINDIR", dir_.path().string()) {
    std::filesystem::create_directories(dir_.path() / "Fonts");
  }
  void put(const std::string& file, const Buf& bytes) const {
    std::ofstream(dir_.path() / "Fonts" / file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  void remove(const std::string& file) const { std::filesystem::remove(dir_.path() / "Fonts" / file); }

 private:
  testsupport::ScratchDir dir_;
  ScopedEnv env_;
};

// A TrueType font of `glyphs` glyphs mapping U+0041.. (tiny_truetype), so a
// test tells fonts apart by their glyph count.
inline Buf font_of(unsigned glyphs) { return fixtures::tiny_truetype(glyphs); }

// A TrueType font with the given cmap (empty: none) and post table (empty:
// none), glyphs 1.. squares.
inline Buf glyf_font(unsigned glyphs, Buf cmap, Buf post = {}) {
  fixtures::GlyfFont font;
  for (unsigned g = 0; g < glyphs; ++g)
    font.glyphs.push_back(g == 0 ? Buf{} : fixtures::square_glyph(0, 0, 100, 100));
  font.cmap = std::move(cmap);
  if (!post.empty()) font.extra.push_back({"post", std::move(post)});
  return font.build();
}

// A post table of version 2 naming glyphs 1.. with `names` (glyph 0 is
// .notdef); a name of the standard order is stored by its index.
inline Buf post_v2(const std::vector<std::string>& names) {
  Buf b;
  fixtures::u32(b, 0x00020000);
  for (int i = 0; i < 28; ++i) b.push_back(0);
  fixtures::u16(b, static_cast<unsigned>(names.size() + 1));
  fixtures::u16(b, 0);
  for (std::size_t i = 0; i < names.size(); ++i) fixtures::u16(b, static_cast<unsigned>(258 + i));
  for (const std::string& n : names) {
    b.push_back(static_cast<std::uint8_t>(n.size()));
    fixtures::str(b, n);
  }
  return b;
}

// The font objects of a test PDF and what loading them gives.
class Bench {
 public:
  explicit Bench(std::vector<pdf2ofd_fixtures::Obj> objects) {
    auto all = pdf2ofd_fixtures::one_page("", "");
    for (auto& o : objects) all.push_back(std::move(o));
    bytes_ = pdf2ofd_fixtures::build_pdf(all);
    auto opened = ofd::pdf::open_pdf_with_repair(bytes_, {}, ofd::pdf::ReaderOptions{true, false, true, true});
    EXPECT_TRUE(opened.has_value());
    if (opened) file_ = std::make_unique<ofd::pdf::PdfFile>(std::move(*opened));
    if (file_) resolver_ = std::make_unique<ofd::pdf::DocumentResolver>(*file_->storage);
  }

  // Font object `id` read and loaded under the key `id` as resource `name`
  // on `page`; none when it does not read as a font.
  std::optional<ofd::pdf2ofd::PdfFontInfo> load(std::uint64_t id, std::string name = "F1",
                                                std::uint64_t page = 1) {
    if (!resolver_) return std::nullopt;
    auto font = resolver_->resolve<ofd::pdf::Font>(ofd::pdf::PlainRef{id, 0});
    EXPECT_TRUE(font.has_value()) << "object " << id << " is no font";
    if (!font) return std::nullopt;
    ofd::pdf2ofd::PageContext ctx(*resolver_, registry, report, options, services_);
    ctx.page_number = page;
    return ofd::pdf2ofd::load_pdf_font(ctx, id, **font, ofd::pdf::Name(name));
  }

  ofd::pdf::ObjectResolver& resolver() { return *resolver_; }

  ofd::pdf2ofd::Pdf2OfdOptions options;
  ofd::pdf2ofd::ResourceRegistry registry;
  ofd::pdf2ofd::ConversionReport report;

 private:
  std::vector<std::uint8_t> bytes_;
  std::unique_ptr<ofd::pdf::PdfFile> file_;
  std::unique_ptr<ofd::pdf::DocumentResolver> resolver_;
  ofd::pdf2ofd::PageServices services_;
};

}  // namespace font_bench
