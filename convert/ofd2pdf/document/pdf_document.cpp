#include "convert/ofd2pdf/document/pdf_document.h"

#include <algorithm>
#include <map>
#include <new>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <memory>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "base/parallel_for.h"
#include "base/utf8.h"
#include "convert/ofd2pdf/document/page_deflater.h"
#include "convert/ofd2pdf/document/pdf_outline.h"
#include "convert/ofd2pdf/document/shared_page_resources.h"
#include "convert/ofd2pdf/limits.h"
#include "convert/ofd2pdf/surface/pdf_target.h"
#include "convert/ofd2pdf/writer/pdf_deflate.h"
#include "core/document/package_reader.h"
#include "render/font/loaded_font.h"
#include "render/image/decoded_image_cache.h"
#include "render/walk/render_page.h"

namespace ofd::ofd2pdf {

namespace {

// Documents shorter than this are drawn on the calling thread alone (the
// batch converts several files at once).
constexpr std::size_t kMinParallelDrawPages = 16;

// The fewest pages a drawing thread takes over from another's run, and
// leaves it: fewer are not worth a registry of their own and its merge.
constexpr std::size_t kMinStolenPages = 16;

// A page's bytes in the file beside its content: its object, its content
// stream's dictionary and their cross-reference lines, with room to spare.
constexpr std::size_t kWrittenBytesPerPage = 512;

// One drawn page, its content already compressed, and the ID of the page
// as drawn (the page file's own, else its entry's).
struct DrawnPage {
  std::vector<std::uint8_t> content;
  std::vector<std::string> fonts;
  std::vector<std::string> xobjects;
  std::vector<std::string> ext_gstates;
  std::vector<std::string> patterns;
  float width = 0;
  float height = 0;
  std::optional<std::uint64_t> id;
};

// A page that failed: its place in the selection and the failure (a page
// file that does not read is Ofd, a page the walk refuses Pdf).
struct PageFailure {
  std::size_t index = 0;
  ConvertError error;
};

std::optional<unsigned> digits(std::string_view s, std::size_t at, std::size_t n) {
  unsigned v = 0;
  for (std::size_t i = at; i < at + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return std::nullopt;
    v = v * 10 + static_cast<unsigned>(s[i] - '0');
  }
  return v;
}

PdfDict name_dict(const std::vector<std::string>& names,
                  const std::map<std::string, std::int32_t, std::less<>>& numbers) {
  PdfDict d;
  for (const std::string& n : names)
    if (auto it = numbers.find(n); it != numbers.end()) d.set(n, PdfRef{it->second});
  return d;
}

std::optional<PdfRef> write_info(PdfWriter& writer, ObjectNumbers& numbers,
                                 const OfdPackage& package) {
  if (package.bodies.empty() || !package.bodies.front().doc_info) return std::nullopt;
  const DocInfo& info = *package.bodies.front().doc_info;
  PdfDict d;
  auto text = [&](std::string_view key, const std::optional<std::string>& v) {
    if (v) d.set(key, text_string(*v));
  };
  text("Title", info.title);
  text("Author", info.author);
  text("Subject", info.subject);
  text("Keywords", info.keywords);
  text("Creator", info.creator);
  d.set("Producer", text_string(kProducer));
  if (auto date = parse_pdf_date(info.creation_date)) d.set("CreationDate", literal_string(*date));
  if (auto date = parse_pdf_date(info.mod_date)) d.set("ModDate", literal_string(*date));
  const std::int32_t number = numbers.take();
  writer.write_object(number, d);
  return PdfRef{number};
}

}  // namespace

std::string uncovered_chars_list(const std::set<std::uint32_t>& chars) {
  std::string out;
  std::size_t named = 0;
  for (std::uint32_t ch : chars) {
    if (named == kUncoveredCharsNamed) {
      out += "等";
      break;
    }
    if (named++ > 0) out += "、";
    base::append_utf8(out, ch);
    out += fmt::format(" U+{:04X}", ch);
  }
  return out;
}

std::optional<std::string> parse_pdf_date(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  const std::string_view s = base::trim_unicode_space(*text);
  if (s.size() <= 9 || s[4] != '-' || s[7] != '-') return std::nullopt;
  auto year = digits(s, 0, 4);
  auto month = digits(s, 5, 2);
  auto day = digits(s, 8, 2);
  if (!year || !month || !day) return std::nullopt;
  unsigned hour = 0, minute = 0, second = 0;
  if (s.size() > 18 && s[10] == 'T') {
    auto h = digits(s, 11, 2);
    auto m = digits(s, 14, 2);
    auto sec = digits(s, 17, 2);
    if (!h || !m || !sec) return std::nullopt;
    hour = *h;
    minute = *m;
    second = *sec;
  }
  return fmt::format("D:{:04}{:02}{:02}{:02}{:02}{:02}", std::min(*year, 9999u),
                     std::clamp(*month, 1u, 12u), std::clamp(*day, 1u, 31u), std::min(hour, 23u),
                     std::min(minute, 59u), std::min(second, 59u));
}

namespace {

// The pages' content streams, each page given its object number on the
// way; the compressed content is let go as soon as it is written. The
// writer is sized once for everything the file will hold.
std::vector<std::int32_t> write_page_contents(PdfWriter& writer, ObjectNumbers& numbers,
                                              std::vector<DrawnPage>& drawn,
                                              PdfResources& resources,
                                              std::vector<WrittenPage>& pages) {
  std::vector<std::int32_t> contents(drawn.size());
  std::size_t estimate = drawn.size() * kWrittenBytesPerPage;
  for (const DrawnPage& page : drawn) estimate += page.content.size();
  for (const PdfFontEntry& font : resources.fonts())
    if (font.embed_whole && font.font && font.font->data) estimate += font.font->data->size();
  writer.reserve(estimate);
  for (std::size_t i = 0; i < drawn.size(); ++i) {
    pages[i].object = numbers.take();
    contents[i] = numbers.take();
    writer.write_stream(contents[i], PdfDict().set("Filter", pdf_name("FlateDecode")),
                        std::span<const std::uint8_t>(drawn[i].content));
    drawn[i].content = {};
  }
  return contents;
}

using ObjectsByName = std::map<std::string, std::int32_t, std::less<>>;

// The fonts, images, transparency states and patterns the pages share, by
// the names the pages use; fonts and images are counted into `out`. A
// tiling pattern is written only when its cell image was.
ObjectsByName write_shared_resources(PdfWriter& writer, ObjectNumbers& numbers,
                                     PdfResources& resources, Ofd2PdfOutput& out) {
  ObjectsByName objects;
  for (PdfFontEntry& font : resources.fonts()) {
    objects[font.name] = embed_pdf_font(writer, numbers, font);
    ++(font.embed_whole ? out.fonts_whole : out.fonts_subset);
  }
  for (const EncodedImage& image : resources.images()) {
    objects[image.name] = write_image_xobject(writer, numbers, image);
    ++out.images;
  }
  for (std::size_t i = 0; i < resources.alpha_states().size(); ++i)
    objects[fmt::format("GS{}", i + 1)] = write_ext_gstate(writer, numbers, resources.alpha_states()[i]);
  for (const GradientPatternEntry& g : resources.gradient_patterns())
    objects[g.name] = write_gradient_pattern(writer, numbers, g);
  for (const TilingPatternEntry& t : resources.tiling_patterns()) {
    auto image = objects.find(t.image_name);
    if (image != objects.end())
      objects[t.name] = write_tiling_pattern(writer, numbers, t, PdfRef{image->second});
  }
  return objects;
}

// The page tree (object 2) and each page object with its box, its content
// and the resources it names.
void write_page_tree(PdfWriter& writer, const std::vector<DrawnPage>& drawn,
                     const std::vector<WrittenPage>& pages,
                     const std::vector<std::int32_t>& contents,
                     const ObjectsByName& objects) {
  PdfArray kids;
  for (const WrittenPage& p : pages) kids.push_back(PdfRef{p.object});
  writer.write_object(2, PdfDict()
                             .set("Type", pdf_name("Pages"))
                             .set("Kids", std::move(kids))
                             .set("Count", PdfValue::integer(static_cast<std::int64_t>(pages.size()))));
  for (std::size_t i = 0; i < drawn.size(); ++i) {
    const DrawnPage& page = drawn[i];
    PdfDict res;
    if (!page.fonts.empty()) res.set("Font", name_dict(page.fonts, objects));
    if (!page.xobjects.empty()) res.set("XObject", name_dict(page.xobjects, objects));
    if (!page.ext_gstates.empty()) res.set("ExtGState", name_dict(page.ext_gstates, objects));
    if (!page.patterns.empty()) res.set("Pattern", name_dict(page.patterns, objects));
    writer.write_object(pages[i].object,
                        PdfDict()
                            .set("Type", pdf_name("Page"))
                            .set("Parent", PdfRef{2})
                            .set("MediaBox", real_array({0, 0, page.width, page.height}))
                            .set("Contents", PdfRef{contents[i]})
                            .set("Resources", std::move(res)));
  }
}

// The catalog (object 1): the page tree, the outline root when there is
// one, and the embedded files' name tree when files were attached.
void write_catalog(PdfWriter& writer, std::optional<std::int32_t> outline_root,
                   const EmbeddedFiles& attached) {
  PdfDict catalog;
  catalog.set("Type", pdf_name("Catalog")).set("Pages", PdfRef{2});
  if (outline_root) catalog.set("Outlines", PdfRef{*outline_root});
  if (!attached.files.empty()) {
    PdfArray names;
    for (const auto& [name, spec] : attached.files) {
      names.push_back(literal_string(name));
      names.push_back(PdfRef{spec});
    }
    catalog.set("Names", PdfDict().set("EmbeddedFiles", PdfDict().set("Names", std::move(names))));
  }
  writer.write_object(1, catalog);
}

// How the pages are drawn for the PDF: at one unit a millimetre, opaque,
// with the caches and the collected warnings of the whole conversion.
render::RenderOptions drawing_options(const Ofd2PdfOptions& options) {
  render::RenderOptions render_options;
  render_options.fallback_font = options.fallback_font;
  render_options.scale = 1.0f;
  render_options.draw_annotations = options.include_annotations;
  render_options.transparent = false;
  // A logo or background on every page is decoded once.
  render_options.image_cache = std::make_shared<render::DecodedImageCache>();
  // An embedded font is parsed once per conversion, not once per page.
  render_options.font_cache = std::make_shared<render::PartFontCache>();
  // Characters left blank for want of a font, named once at the end.
  render_options.uncovered_chars = std::make_shared<std::set<std::uint32_t>>();
  // Pages the drawing cut at a work budget, in page order.
  render_options.warnings = std::make_shared<std::vector<std::string>>();
  // What is said of the document rather than of a page (a signature file
  // every stamped page misses), once.
  render_options.document_warnings = std::make_shared<std::vector<std::string>>();
  return render_options;
}

// The failure of the conversion among those of the drawing: as when every
// page file is read before the first page is drawn, a page file that does
// not read (the first in the package's order, selected or not) comes
// before any page the walk refuses (the first selected). With the page
// files read apart, those the drawing has not read (pages not selected,
// pages of a run after its failure) are read for their errors now.
std::optional<ConvertError> first_failure(const OfdPackage& package, const std::vector<PagePair>& selected,
                                          std::vector<PageFailure>& failures, bool pages_apart,
                                          std::vector<std::vector<char>>& read) {
  std::sort(failures.begin(), failures.end(),
            [](const PageFailure& a, const PageFailure& b) { return a.index < b.index; });
  const PageFailure* first_drawing = nullptr;
  for (const PageFailure& f : failures)
    if (!first_drawing && std::holds_alternative<ConvertError::Pdf>(f.error.value)) first_drawing = &f;
  if (pages_apart) {
    const bool all_read = failures.empty() && selected.size() == all_page_pairs(package).size();
    if (!all_read) {
      // Each part they name is read once: pages that share one large page
      // or resource file cost it once, not once a page.
      std::vector<std::vector<const OfdPage*>> unread(package.documents.size());
      for (const PagePair& pair : all_page_pairs(package))
        if (!read[pair.document][pair.page])
          unread[pair.document].push_back(&package.documents[pair.document].root.pages[pair.page]);
      for (std::size_t d = 0; d < unread.size(); ++d) {
        if (unread[d].empty()) continue;
        const OfdDocument& doc = package.documents[d];
        if (auto e = first_page_file_error(package.parts, unread[d], doc.doc_root_path))
          return ConvertError{ConvertError::OfdRead{std::move(*e)}};
      }
    }
  }
  if (first_drawing) return first_drawing->error;
  return std::nullopt;
}

// Both doors: the package's pages read already, or left apart to be read
// as they are drawn.
std::expected<Ofd2PdfOutput, ConvertError> write_document(const OfdPackage& package,
                                                          const Ofd2PdfOptions& options, bool pages_apart,
                                                          const DrawingHooks& hooks) {
  const std::vector<PagePair> selected = select_pages(all_page_pairs(package), options.page_ranges);
  if (selected.empty())
    return std::unexpected(ConvertError{ConvertError::Unsupported{std::string(kNoPagesMessage)}});

  render::RenderOptions render_options = drawing_options(options);
  // Read apart, the resource files several pages name are parsed once and
  // shared; the plan is let go with the drawing.
  std::optional<SharedPageResources> sharing;
  if (pages_apart) sharing.emplace(package, selected, hooks.page_resources_parsed);

  // Drawing phase. Which page files have been read (read apart), by
  // document and page.
  std::vector<std::vector<char>> read(package.documents.size());
  if (pages_apart)
    for (std::size_t d = 0; d < package.documents.size(); ++d) read[d].assign(package.documents[d].root.pages.size(), 0);
  PdfResources resources;
  std::vector<DrawnPage> drawn(selected.size());
  auto draw = [&](PdfResources& registry, const render::RenderOptions& with, std::size_t i,
                  std::string buffer) -> std::expected<PdfPageContent, ConvertError> {
    const PagePair& pair = selected[i];
    const OfdDocument& doc = package.documents[pair.document];
    // A page read apart is held while it is drawn only, and with it the
    // sets it shares with other pages.
    std::optional<PageToDraw> own;
    if (pages_apart) {
      auto page = sharing->read_page(pair);
      if (!page) return std::unexpected(ConvertError{ConvertError::OfdRead{std::move(page.error())}});
      read[pair.document][pair.page] = 1;
      own = std::move(*page);
    }
    const OfdPage& page = own ? own->page : doc.root.pages[pair.page];
    auto [width, height] = render::page_size_mm(doc, page);
    PdfTarget target(registry, width, height, options.text_mode != 0, std::move(buffer));
    auto walked = render::render_page_to_target(package, pair.document, pair.page, page, with, target,
                                                own ? std::span<const ResourceSet* const>(own->read_apart)
                                                    : std::span<const ResourceSet* const>());
    if (!walked) return std::unexpected(ConvertError{ConvertError::Pdf{std::move(walked.error())}});
    drawn[i].id = page.id;
    return finish_page_content(std::move(target));
  };
  auto keep = [&](PdfPageContent& page, std::size_t i) {
    drawn[i] = DrawnPage{{}, std::move(page.fonts), std::move(page.xobjects),
                         std::move(page.ext_gstates), std::move(page.patterns), page.width,
                         page.height, drawn[i].id};
  };
  std::vector<PageFailure> failures;
  const unsigned threads = base::loop_threads(selected.size(), kMinParallelDrawPages);
  if (threads <= 1) {
    // Declared after `drawn`, the deflater stops before the slots go.
    PageDeflater deflater(PageDeflater::default_workers());
    for (std::size_t i = 0; i < selected.size(); ++i) {
      auto page = draw(resources, render_options, i, {});
      if (!page) {
        failures.push_back({i, std::move(page.error())});
        break;
      }
      keep(*page, i);
      deflater.add(std::move(page->content), &drawn[i].content);
    }
    deflater.finish();
    if (auto failure = first_failure(package, selected, failures, pages_apart, read))
      return std::unexpected(std::move(*failure));
  } else {
    // Contiguous runs of pages, one per thread to begin with, a thread
    // whose run is done taking over the second half of the run with most
    // pages left (base::parallel_runs). Each run is drawn into a registry
    // of its own, its content compressed at once as if its names were
    // final; the registries are merged in page order after. Each thread
    // has caches of its own (the fonts' lazily filled caches are never
    // shared between threads), kept across the runs it draws.
    struct Run {
      PdfResources resources;
      std::shared_ptr<std::set<std::uint32_t>> uncovered = std::make_shared<std::set<std::uint32_t>>();
      std::shared_ptr<std::vector<std::string>> warnings = std::make_shared<std::vector<std::string>>();
      std::shared_ptr<std::vector<std::string>> document_warnings = std::make_shared<std::vector<std::string>>();
      std::optional<PageFailure> failure;  // the run's first failing page
    };
    struct Worker {
      render::RenderOptions options;
      std::string buffer;  // each page's content is written into the memory of the page before
    };
    std::vector<std::unique_ptr<Run>> run_state(
        base::max_item_runs(selected.size(), threads, kMinStolenPages));
    std::vector<std::optional<Worker>> workers(threads);
    const std::vector<base::ItemRun> runs = base::parallel_runs(
        selected.size(), threads, kMinStolenPages, [&](unsigned w, std::size_t r, std::size_t i) {
          if (!run_state[r]) run_state[r] = std::make_unique<Run>();
          Run& run = *run_state[r];
          if (run.failure) return;
          if (!workers[w]) {
            workers[w].emplace();
            workers[w]->options = render_options;
            workers[w]->options.image_cache = std::make_shared<render::DecodedImageCache>();
            workers[w]->options.font_cache = std::make_shared<render::PartFontCache>();
          }
          Worker& worker = *workers[w];
          worker.options.uncovered_chars = run.uncovered;
          worker.options.warnings = run.warnings;
          worker.options.document_warnings = run.document_warnings;
          auto page = draw(run.resources, worker.options, i, std::move(worker.buffer));
          if (!page) {
            run.failure = PageFailure{i, std::move(page.error())};
            return;
          }
          keep(*page, i);
          drawn[i].content = deflate_zlib(page->content, DeflateLevel::Content);
          worker.buffer = std::move(page->content);
        });
    // The runs in page order.
    std::vector<std::size_t> order(runs.size());
    for (std::size_t r = 0; r < order.size(); ++r) order[r] = r;
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return runs[a].begin < runs[b].begin; });
    for (std::size_t r : order)
      if (run_state[r] && run_state[r]->failure) failures.push_back(std::move(*run_state[r]->failure));
    if (auto failure = first_failure(package, selected, failures, pages_apart, read))
      return std::unexpected(std::move(*failure));
    // Each run's names that changed in the merge, and the pages that used
    // one of them (with their run).
    std::vector<std::map<std::string, std::string, std::less<>>> renames(runs.size());
    std::vector<std::pair<std::size_t, std::size_t>> renamed;
    bool first = true;
    for (std::size_t r : order) {
      if (!run_state[r]) continue;  // a run that drew nothing
      Run& run = *run_state[r];
      render_options.uncovered_chars->merge(*run.uncovered);
      render_options.warnings->insert(render_options.warnings->end(), run.warnings->begin(),
                                      run.warnings->end());
      // Each run met the document's files on its own: said once, where the
      // first run in page order said it.
      std::vector<std::string>& said = *render_options.document_warnings;
      for (std::string& text : *run.document_warnings)
        if (std::find(said.begin(), said.end(), text) == said.end()) said.push_back(std::move(text));
      if (first) {
        resources = std::move(run.resources);
        first = false;
        continue;
      }
      renames[r] = resources.merge(std::move(run.resources));
      if (renames[r].empty()) continue;
      for (std::size_t i = runs[r].begin; i < runs[r].end; ++i) {
        bool changed = false;
        for (auto* list : {&drawn[i].fonts, &drawn[i].xobjects, &drawn[i].ext_gstates, &drawn[i].patterns})
          for (std::string& name : *list)
            if (auto it = renames[r].find(name); it != renames[r].end()) {
              name = it->second;
              changed = true;
            }
        if (changed) renamed.emplace_back(i, r);
      }
    }
    base::parallel_for(renamed.size(), base::loop_threads(renamed.size(), 2), [&](std::size_t k) {
      const auto [i, r] = renamed[k];
      auto content = inflate_zlib(drawn[i].content);
      if (!content) throw std::bad_alloc();  // made here a moment ago: only memory can fail it
      const std::string text = rename_content_resources(
          std::string_view(reinterpret_cast<const char*>(content->data()), content->size()), renames[r]);
      drawn[i].content = deflate_zlib(text, DeflateLevel::Content);
    });
  }

  sharing.reset();

  // Writing phase.
  Ofd2PdfOutput out;
  PdfWriter writer;
  ObjectNumbers numbers(10);
  std::vector<WrittenPage> pages = collect_selected_pages(package, selected);
  for (std::size_t i = 0; i < pages.size(); ++i) pages[i].id = drawn[i].id;
  const std::vector<std::int32_t> contents =
      write_page_contents(writer, numbers, drawn, resources, pages);
  const ObjectsByName objects = write_shared_resources(writer, numbers, resources, out);
  write_page_tree(writer, drawn, pages, contents, objects);

  auto outline = write_outline(writer, numbers, package, pages);
  if (outline) out.outlines = outline->second;
  EmbeddedFiles attached = write_attachments(writer, numbers, package);
  out.attachments = attached.files.size();
  std::optional<PdfRef> info = write_info(writer, numbers, package);

  write_catalog(writer, outline ? std::optional<std::int32_t>(outline->first) : std::nullopt,
                attached);

  auto file = writer.finish(PdfRef{1}, info);
  if (!file)
    return std::unexpected(ConvertError{ConvertError::Unsupported{std::move(file.error())}});
  out.pdf = std::move(*file);
  out.warnings = resources.warnings();
  out.warnings.insert(out.warnings.end(), render_options.warnings->begin(), render_options.warnings->end());
  out.warnings.insert(out.warnings.end(), render_options.document_warnings->begin(),
                      render_options.document_warnings->end());
  if (const auto& uncovered = *render_options.uncovered_chars; !uncovered.empty())
    out.warnings.push_back(
        fmt::format(fmt::runtime(kUncoveredCharsMessage), uncovered.size(), uncovered_chars_list(uncovered)));
  out.warnings.insert(out.warnings.end(), attached.warnings.begin(), attached.warnings.end());
  out.pages = pages.size();
  return out;
}

}  // namespace

std::expected<Ofd2PdfOutput, ConvertError> write_pdf_document(const OfdPackage& package,
                                                              const Ofd2PdfOptions& options) {
  return write_document(package, options, false, {});
}

std::expected<Ofd2PdfOutput, ConvertError> write_pdf_document_reading_pages(const OfdPackage& package,
                                                                            const Ofd2PdfOptions& options,
                                                                            const DrawingHooks& hooks) {
  return write_document(package, options, true, hooks);
}

}  // namespace ofd::ofd2pdf
