// Every page content stream of the sample PDFs parses (no crash, no hang,
// under the sanitizers too), every image XObject a page names decodes or
// fails with an error value, and the totals are printed: operations,
// dropped content parts (with the files and reasons), inline images, and
// images decoded per kept filter.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "pdf/file/open_pdf.h"
#include "pdf/object/content_parse.h"
#include "pdf/object/image_dict.h"
#include "pdf/object/page/page_tree.h"
#include "pdf/tests/pdf_file_bytes.h"
#include "testsupport/corpus.h"

namespace ofd::pdf::content_corpus_test {
namespace {

// Pages read per file: a few corpus files have thousands, and the parser
// meets nothing on page 300 it has not met on page 3.
constexpr std::uint32_t kPagesPerFile = 200;

std::uint32_t page_count(const PdfFile& file, ObjectResolver&) {
  const auto& pages = file.trailer.root->pages;
  if (!pages) return 0;
  const auto* tree = std::get_if<PageTree>(&(*pages)->value);
  if (tree == nullptr) return 1;
  return tree->count > 0 ? tree->count : 1;
}

// The page's content streams as the page record read them (a part that
// does not read fails the page record itself, so it is never reached here).
std::vector<RcRef<PlainStream>> content_parts(const Page& page) {
  if (!page.contents) return {};
  return page.contents->streams;
}

struct Totals {
  std::size_t files = 0, pages = 0, parts = 0, ops = 0, dropped = 0, unreadable = 0;
  std::size_t inline_images = 0;
  std::map<std::string, std::size_t> decoded;  // kept filter -> images decoded
  std::map<std::string, std::size_t> failed;   // error text -> images
  std::map<std::string, std::string> dropped_files;  // file -> first reason
};

std::string kept_filter_name(const RawImageData& raw) {
  if (raw.kept_filter == nullptr) return "none";
  const std::string debug = fmt_decode_filter_debug(*raw.kept_filter);
  return debug.substr(0, debug.find('('));
}

void decode_page_images(const std::string& file_name, const Page& page,
                        ObjectResolver& resolver, std::set<PlainRef>& seen, Totals& t) {
  auto resources = inherited_resources(page);
  if (!resources || !*resources) return;
  for (const auto& entry : (**resources)->xobjects) {
    const PlainRef* r = &entry.second.id;
    if (!seen.insert(*r).second) continue;
    auto object = resolver.resolve_object(*r, ParseFlags::ANY);
    if (!object || !object->get_if<PdfStream>()) continue;
    const Primitive* subtype = dictionary_get(object->get_if<PdfStream>()->info, "Subtype");
    if (subtype == nullptr || !(*subtype == Primitive::name("Image"))) continue;
    auto image = resolver.resolve<ImageXObject>(*r);
    if (!image) {
      ++t.failed[fmt_pdf_read_error(image.error()).substr(0, 60)];
      continue;
    }
    auto raw = raw_image_data(**image, resolver);
    auto decoded = decode_image_data(**image, resolver);
    if (raw && decoded) {
      ++t.decoded[kept_filter_name(*raw)];
    } else {
      ++t.failed[fmt_pdf_read_error(decoded.error()).substr(0, 60)];
      if (std::getenv("OFD_CORPUS_VERBOSE")) {
        std::printf("%s: %s\n", file_name.c_str(), fmt_pdf_read_error(decoded.error()).c_str());
      }
    }
  }
}

TEST(ContentCorpus, EveryPageContentStreamParses) {
  OFD_REQUIRE_CORPUS();
  Totals t;
  for (const auto& path : testsupport::pdf_corpus_files()) {
    const std::string name = path.filename().string();
    SCOPED_TRACE(name);
    const auto bytes = testing::read_bytes(path);
    auto file = open_pdf_with_repair(bytes, {}, testing::conversion_options());
    if (!file) continue;  // the refusals are the file-layer corpus test's business
    ++t.files;
    DocumentResolver resolver(*file->storage);
    std::set<PlainRef> images_seen;
    const std::uint32_t pages = std::min(page_count(*file, resolver), kPagesPerFile);
    for (std::uint32_t n = 0; n < pages; ++n) {
      auto page = get_page(*file, n);
      if (!page) {
        ++t.unreadable;  // a page whose record (its contents among it) does not read
        continue;
      }
      ++t.pages;
      const auto parts = content_parts(**page);
      t.parts += parts.size();
      const ContentOperations got = collect_content_operations(parts, resolver);
      t.ops += got.ops.size();
      t.dropped += got.dropped_parts;
      for (const ContentOp& o : got.ops) {
        if (std::holds_alternative<op::PaintInlineImage>(o)) {
          ++t.inline_images;
          const auto& image = *std::get<op::PaintInlineImage>(o).inline_image;
          auto raw = raw_image_data(image, resolver);
          auto decoded = decode_image_data(image, resolver);
          if (raw && decoded) {
            ++t.decoded["inline, " + kept_filter_name(*raw)];
          } else {
            ++t.failed["inline: " + fmt_pdf_read_error(decoded.error()).substr(0, 50)];
          }
        }
      }
      if (got.dropped_parts > 0 && !t.dropped_files.contains(name)) {
        // Find the reason again for the summary.
        for (const auto& part : parts) {
          auto data = decode_stream_plain(*part, resolver);
          auto ops = data ? parse_ops(**data, resolver) : PdfResult<std::vector<ContentOp>>();
          if (!data || !ops) {
            t.dropped_files[name] =
                fmt_pdf_read_error(data ? ops.error() : data.error()).substr(0, 100);
            break;
          }
        }
      }
      decode_page_images(name, **page, resolver, images_seen, t);
    }
  }
  std::printf("%zu files, %zu pages, %zu content parts (%zu pages whose record does not read), "
              "%zu operations, %zu parts dropped, %zu inline images\n",
              t.files, t.pages, t.parts, t.unreadable, t.ops, t.dropped, t.inline_images);
  for (const auto& [filter, n] : t.decoded) {
    std::printf("  decoded, %s kept: %zu\n", filter.c_str(), n);
  }
  for (const auto& [why, n] : t.failed) std::printf("  not decoded (%zu): %s\n", n, why.c_str());
  for (const auto& [file, why] : t.dropped_files) {
    std::printf("  dropped parts in %s: %s\n", file.c_str(), why.c_str());
  }
  EXPECT_GT(t.ops, 0u);
}

}  // namespace
}  // namespace ofd::pdf::content_corpus_test
