#include "convert/pdf2ofd/document/document_driver.h"

#include <algorithm>
#include <iostream>
#include <set>
#include <utility>

#include <fmt/format.h>

#include "base/ascii.h"
#include "convert/common/page_ranges.h"
#include "convert/pdf2ofd/document/annotations/link_annotations.h"
#include "convert/pdf2ofd/document/annotations/page_annotations.h"
#include "convert/pdf2ofd/document/attachments.h"
#include "convert/pdf2ofd/document/document_info.h"
#include "convert/pdf2ofd/document/font_pass.h"
#include "convert/pdf2ofd/document/images/image_placement.h"
#include "convert/pdf2ofd/document/outlines.h"
#include "convert/pdf2ofd/document/page_files.h"
#include "convert/pdf2ofd/document/raster_fallback.h"
#include "convert/pdf2ofd/fonts/font_preparation.h"
#include "convert/pdf2ofd/limits.h"
#include "convert/pdf2ofd/page/interpret/page_conversion.h"
#include "core/document/package_reader.h"
#include "core/document/package_writer.h"
#include "core/package/part_map.h"
#include "core/package/zip_package.h"
#include "fonts/index/system_font_index.h"
#include "pdf/file/object_store.h"
#include "pdf/file/open_pdf.h"
#include "pdf/object/catalog.h"
#include "pdf/object/page/page_tree.h"

namespace ofd::pdf2ofd {
namespace {

// The reader's tolerance switches for conversion: optional fields that do
// not read are dropped, a short cross-reference stream is refused, a bad
// content operator is skipped, an object without "endobj" is accepted.
constexpr pdf::ReaderOptions kReaderOptions{true, false, true, true};

// The conversion's own parts behind the page services.
struct OwnServices {
  FontPreparation fonts;
  ImagePlacement images;
  RasterFallback rasters;
  PageAnnotations annotations;
  PageServices view() { return PageServices{&fonts, &images, &rasters, &annotations}; }
};

// The class letter of a CJK file's word, or 0 for a word not known.
char cjk_class(std::string_view word) {
  const std::string w = base::ascii_lower(word);
  if (w == "hei" || w == "sans") return 'h';
  if (w == "kai") return 'k';
  if (w == "song" || w == "serif") return 's';
  return 0;
}

// A registry set as its resource file is written: its files all lie in the
// "Res" folder beside PublicRes.xml and DocumentRes.xml, which the file
// names as its BaseLoc (a resource file has one), its locations then
// relative to that folder; each resolves to the part it named before.
ResourceSet with_res_base_loc(ResourceSet set) {
  constexpr std::string_view kFolder = "Res";
  const auto relative = [&](std::optional<std::string>& loc) {
    if (loc && loc->size() > kFolder.size() && loc->starts_with(kFolder) && (*loc)[kFolder.size()] == '/')
      loc->erase(0, kFolder.size() + 1);
  };
  for (FontResource& font : set.fonts) relative(font.font_file);
  for (MultiMedia& media : set.multimedias) relative(media.media_file);
  set.base_loc = std::string(kFolder);
  return set;
}

void prepare_registry(ResourceRegistry& registry, const Pdf2OfdOptions& options) {
  registry.font_index = fonts::system_font_index();
  if (options.fallback_font) {
    registry.fallback_font_bytes = options.fallback_font;
    registry.fallback_face = owned_face_from_shared(options.fallback_font);
  }
  for (const CjkFontFile& file : options.cjk_fonts) {
    const char letter = cjk_class(file.name);
    if (letter == 0) continue;
    SharedFace face = owned_face_from_bytes(file.data);
    if (!face) continue;
    base::SharedBuffer bytes = face->bytes();
    registry.cjk_faces.insert_or_assign(letter, std::make_pair(std::move(face), std::move(bytes)));
  }
}

// Pages in the page tree: 0 without one, 1 for a single page, else the
// root's /Count.
std::uint64_t page_count(const pdf::Catalog& catalog) {
  if (!catalog.pages) return 0;
  const pdf::PagesNode& root = **catalog.pages;
  if (root.is_leaf()) return 1;
  return std::get<pdf::PageTree>(root.value).count;
}

// The ranges as the page text writes them: "1-5,8".
std::string ranges_text(const convert::PageRanges& ranges) {
  std::string out;
  for (const auto& [first, last] : ranges) {
    if (!out.empty()) out += ',';
    out += first == last ? fmt::format("{}", first) : fmt::format("{}-{}", first, last);
  }
  return out;
}

}  // namespace

std::expected<Pdf2OfdOutput, ConvertError> convert_pdf_to_ofd(std::span<const std::uint8_t> pdf,
                                                              const Pdf2OfdOptions& options) {
  return convert_pdf_to_ofd(pdf, options, ConversionHooks{});
}

std::expected<Pdf2OfdOutput, ConvertError> convert_pdf_to_ofd(std::span<const std::uint8_t> pdf,
                                                              const Pdf2OfdOptions& options,
                                                              const ConversionHooks& hooks) {
  std::ostream& diagnostics = hooks.diagnostics ? *hooks.diagnostics : std::cerr;
  OwnServices own;
  const PageServices own_view = own.view();
  const PageServices& services = hooks.services ? *hooks.services : own_view;

  const std::string password = options.password.value_or("");
  const std::span<const std::uint8_t> password_bytes(
      reinterpret_cast<const std::uint8_t*>(password.data()), password.size());
  auto opened = pdf::open_pdf_with_repair(pdf, password_bytes, kReaderOptions);
  if (!opened) {
    // The user reads the reader's words; where in the reader it failed is
    // for the diagnostics stream only.
    diagnostics << fmt::format("[OpenFailed] {}\n", pdf::fmt_pdf_read_error(opened.error()));
    diagnostics.flush();
    return std::unexpected(ConvertError{ConvertError::Pdf{
        fmt::format("打开 PDF 失败: {}", pdf::fmt_pdf_read_error_without_sites(opened.error()))}});
  }
  const pdf::PdfFile& file = *opened;
  pdf::DocumentResolver resolver(*file.storage);

  OfdPackage package = new_package();
  ResourceRegistry registry;
  prepare_registry(registry, options);
  ConversionReport report;
  PageNumbers page_numbers;
  const pdf::PlainRef catalog_ref = file.trailer.root.ref;

  std::optional<PageArea> default_area;
  std::vector<OfdPage> pages;
  PageFiles page_files;
  unsigned skipped_in_a_row = 0;
  const std::uint64_t document_pages = page_count(*file.trailer.root);
  // A document without any page converts to nothing a reader can show: a
  // failure, not an empty package.
  if (document_pages == 0)
    return std::unexpected(ConvertError{ConvertError::Pdf{"PDF 中没有可读取的页面"}});
  std::uint64_t count = document_pages;
  std::uint64_t selected = 0;
  if (options.page_ranges) {
    // No page after the last one a range names is ever selected.
    std::uint64_t last = 0;
    for (const auto& range : *options.page_ranges) last = std::max(last, range.second);
    count = std::min(count, last);
  }
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::uint64_t n = i + 1;
    if (!convert::page_in_ranges(options.page_ranges, n)) continue;
    ++selected;
    auto page = pdf::get_page(file, static_cast<std::uint32_t>(i));
    std::string reason;
    if (!page) {
      reason = pdf::fmt_pdf_read_error(page.error());
    } else if (const auto seen = page_numbers.find(page->ref); seen != page_numbers.end()) {
      reason = fmt::format("页对象 {} {} R 已是第 {} 页", page->ref.id, page->ref.gen, seen->second);
    }
    if (!reason.empty()) {
      if (i == 0) {
        return std::unexpected(
            ConvertError{ConvertError::Pdf{fmt::format("读取第 1 页失败: {}", reason)}});
      }
      if (++skipped_in_a_row > kMaxSkippedInARow) {
        diagnostics << fmt::format("[PageSkipped] 页树自第 {} 页起不可达，终止页遍历\n", n);
        break;
      }
      diagnostics << fmt::format("[PageSkipped] 第 {} 页不可达，已跳过: {}\n", n, reason);
      continue;
    }
    page_numbers.emplace(page->ref, n);
    OfdPage converted = convert_pdf_page(*page, resolver, registry, report, options, n, catalog_ref,
                                         services, hooks.page_build_budget);
    if (!default_area && converted.area) default_area = converted.area;
    auto entry = write_page_file(std::move(converted), first_document_mut(package).folder, page_files);
    if (!entry) return std::unexpected(ConvertError{std::move(entry.error())});
    pages.push_back(std::move(*entry));
    skipped_in_a_row = 0;
  }
  diagnostics.flush();
  if (selected == 0 && options.page_ranges) {
    return std::unexpected(ConvertError{ConvertError::Pdf{fmt::format(
        "页范围 {} 未选中任何页面（文档共 {} 页）", ranges_text(*options.page_ranges),
        document_pages)}});
  }
  if (pages.empty())
    return std::unexpected(ConvertError{ConvertError::Pdf{"PDF 中没有可读取的页面"}});

  OfdDocument& doc = first_document_mut(package);
  for (OfdPage& page : pages) doc.root.pages.push_back(std::move(page));
  package.bodies.front().doc_info = collect_document_info(file);
  if (options.include_outlines) {
    if (auto outlines = convert_outlines(file, resolver, page_numbers, registry.page_ids))
      doc.root.outlines = std::move(*outlines);
  }
  if (options.include_attachments) {
    ConvertedAttachments attachments = convert_attachments(file, resolver, registry);
    if (attachments.attachments) doc.attachments = std::move(attachments.attachments);
    for (auto& [path, bytes] : attachments.files) put_part(package.parts, path, std::move(bytes));
  }

  write_link_annotations(registry, page_numbers);
  if (!registry.annotation_pages.empty()) {
    doc.annotations = std::move(registry.annotation_pages);
    for (auto& [path, bytes] : registry.annotation_files) put_part(package.parts, path, bytes);
  }

  report.missing_glyphs = finish_substitute_fonts(registry);
  complete_embedded_fonts(registry);

  if (!registry.public_res.fonts.empty()) doc.public_res = with_res_base_loc(registry.public_res);
  if (!registry.document_res.multimedias.empty()) doc.document_res = with_res_base_loc(registry.document_res);
  if (doc.root.common_data) {
    doc.root.common_data->max_unit_id = registry.max_unit_id;
    if (default_area) doc.root.common_data->page_area = *default_area;
  }
  for (auto& [path, bytes] : registry.package_files) put_part(package.parts, path, bytes);

  auto parts = write_package_parts(package);
  if (!parts) return std::unexpected(ConvertError{std::move(parts.error())});
  auto written = write_zip_parts(*parts, package.zip_source.get(), page_files.deflated);
  if (!written) return std::unexpected(ConvertError{std::move(written.error())});
  // A package that our own reader would refuse is no conversion, however
  // well each page went.
  if (auto readable = check_declared_sizes(*written, hooks.package_limits ? *hooks.package_limits : PackageReadLimits{});
      !readable) {
    return std::unexpected(ConvertError{ofd_error(readable.error().kind, "写出的包无法读取: {}", readable.error().message)});
  }
  return Pdf2OfdOutput{std::move(*written), std::move(report)};
}

}  // namespace ofd::pdf2ofd
