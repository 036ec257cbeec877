/*
 * Runs one job from input path to output file: reads the bytes, picks the mode's function and
 * returns its result. The two conversions live here and share the same sequence of checks before
 * they call their service. The archive and metadata modes are entered through detail functions,
 * which come back to write_output and service_unavailable below. A step that fails hands back a
 * finished JobResult, which its caller returns as it is.
 */
#include "app/job/process_file.h"

#include <fmt/format.h>

#include "app/job/process_file_impl.h"
#include "app/limits.h"
#include "base/read_file.h"
#include "base/replace_file.h"
#include "base/utf8.h"
#include "convert/common/page_ranges.h"

namespace ofd::app {
namespace {

constexpr std::string_view kNoFallbackFont = "未找到系统回退字体（宋体等），非嵌入字体文本可能缺字";

// The page list of both conversions: none for an empty text (every page),
// else the parsed list; the refusal shows the text as sent.
std::expected<std::optional<PageRanges>, JobResult> page_ranges_of(const JobConfig& job) {
  // Two layers: the error side is a finished refusal, while a value holding an empty optional
  // means that no page selection was made.
  if (job.pages.empty()) return std::optional<PageRanges>();
  std::optional<PageRanges> ranges = convert::parse_page_ranges(job.pages);
  if (!ranges) return std::unexpected(fail_result(fmt::format("页范围格式非法：{}", job.pages)));
  return ranges;
}

// Both conversions refuse to run without a fallback font, even for a
// document whose fonts are all embedded.
std::expected<base::SharedBuffer, JobResult> fallback_font_of(const JobServices& services) {
  // Calling an empty std::function throws, so an unset loader is treated like one that found no
  // font.
  base::SharedBuffer font = services.fallback_font ? services.fallback_font() : nullptr;
  if (!font) return std::unexpected(fail_result(std::string(kNoFallbackFont)));
  return font;
}

// Service, page text and font are checked in this order before the conversion starts, so a job
// with both a malformed page text and no font reports the page text.
JobResult process_ofd2pdf(std::span<const std::uint8_t> input, const std::string& output,
                          const JobConfig& job, const JobServices& services) {
  if (!services.ofd2pdf) return detail::service_unavailable(JobMode::Ofd2Pdf);
  ofd2pdf::Ofd2PdfOptions request;
  // Text the parser does not accept is not refused, unlike a malformed page selection; it falls
  // back to mode 0.
  request.text_mode = ofd2pdf::parse_ofd2pdf_text_mode(job.text_mode).value_or(0);
  auto ranges = page_ranges_of(job);
  if (!ranges) return ranges.error();
  request.page_ranges = std::move(*ranges);
  auto font = fallback_font_of(services);
  if (!font) return font.error();
  request.fallback_font = std::move(*font);
  request.include_annotations = job.include_annotations;

  auto converted = services.ofd2pdf->convert(input, request);
  if (!converted) return fail_result(fmt::format("转换失败：{}", converted.error()));
  if (auto failed = detail::write_output(output, converted->pdf, job)) return *failed;
  return Produced{std::move(converted->warnings), std::nullopt, converted->pages};
}

// Keeps the order of checks of process_ofd2pdf, so both directions report the same problem first.
JobResult process_pdf2ofd(std::span<const std::uint8_t> input, const std::string& output,
                          const JobConfig& job, const JobServices& services) {
  if (!services.pdf2ofd) return detail::service_unavailable(JobMode::Pdf2Ofd);
  Pdf2OfdOptions options;
  // The job's text_mode field selects the font mode in this direction; unrecognised text becomes
  // Auto.
  options.font_mode = pdf2ofd::parse_pdf2ofd_font_mode(job.text_mode).value_or(FontMode::Auto);
  auto ranges = page_ranges_of(job);
  if (!ranges) return ranges.error();
  options.page_ranges = std::move(*ranges);
  auto font = fallback_font_of(services);
  if (!font) return font.error();
  options.fallback_font = std::move(*font);
  // The document's outline and its embedded files always come along: a
  // conversion that dropped them would lose the user's data. There is no
  // setting for a password, so none is given.
  options.include_outlines = true;
  options.include_attachments = true;
  options.include_annotations = job.include_annotations;

  auto converted = services.pdf2ofd->convert(input, options);
  if (!converted) return fail_result(fmt::format("转换失败：{}", converted.error()));
  if (auto failed = detail::write_output(output, converted->ofd, job)) return *failed;
  // The warnings are structured records here and become text lines; the other direction already
  // delivers strings.
  return Produced{format_conversion_warnings(converted->report.warnings), std::nullopt,
                  converted->report.pages};
}

}  // namespace

namespace detail {

// None means the output was written; a value is the result the caller must return in place of its
// own.
std::optional<JobResult> write_output(const std::string& output, std::span<const std::uint8_t> bytes,
                                      const JobConfig& job) {
  // A view of the same bytes without a copy; the explicit size keeps zero bytes in the data from
  // ending it early.
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // No separate test for an existing file is made here: without overwrite, a taken name comes back
  // from the write as stage Exists.
  auto written = job.overwrite ? base::replace_file(output, text, base::kDocumentPermissions)
                               : base::create_new_file(output, text, base::kDocumentPermissions);
  if (written) return std::nullopt;
  // A taken name is a skip, not a failure; an error at any other stage fails the job with its
  // reason.
  if (written.error().stage == base::ReplaceError::Stage::Exists)
    return Early{std::string(kStatusSkip), std::string(kOutputExists), std::nullopt};
  return fail_result(fmt::format("写出失败：{}", written.error().reason));
}

JobResult service_unavailable(JobMode mode) {
  // The pattern is parsed at run time and needs exactly the one placeholder: mode Ofda gives
  // "此版本尚未提供OFD→OFD/A功能".
  return fail_result(fmt::format(fmt::runtime(kServiceUnavailable), direction_label(mode)));
}

}  // namespace detail

// The input buffer is owned here and the mode functions get only a span into it, so nothing they
// return may point into the bytes.
JobResult process_file(const std::string& input, const std::string& output, const JobConfig& job,
                       JobMode mode, const fonts::SystemFontIndex* font_index,
                       const JobServices& services) {
  auto bytes = base::read_file(input, limits::kInputFileBytes);
  if (!bytes) return fail_result(fmt::format("读取失败：{}", bytes.error()));
  if (bytes->empty()) return fail_result("文件为空");
  switch (mode) {
    case JobMode::Ofd2Pdf: return process_ofd2pdf(*bytes, output, job, services);
    case JobMode::Pdf2Ofd: return process_pdf2ofd(*bytes, output, job, services);
    case JobMode::Ofda: return detail::process_ofda(*bytes, output, job, font_index, services);
    case JobMode::Meta: return detail::process_meta(*bytes, output, job, services);
  }
  // Reached only when `mode` holds a number outside the four enumerators; the message shows that
  // number.
  return fail_result(fmt::format("未知模式：{}", static_cast<int>(mode)));
}

std::vector<std::string> format_conversion_warnings(std::span<const ConversionWarning> warnings) {
  std::vector<std::string> lines;
  lines.reserve(warnings.size());
  for (const ConversionWarning& w : warnings) {
    // The page number is printed as stored, with nothing added: 3 gives "第3页".
    const std::string place = w.page ? fmt::format("第{}页", *w.page) : std::string("文档");
    lines.push_back(fmt::format("[{}] {}: {}", pdf2ofd::warning_kind_name(w.kind), place, w.message));
  }
  return lines;
}

nlohmann::json trimmed_meta_patch(const nlohmann::json& patch) {
  // The order matters: in the array form a member is known by its position alone, so "title" must
  // stay at index 0 and "modDate" at index 10.
  static constexpr std::string_view kTextMembers[] = {
      "title",   "author",   "subject", "abstract",     "keywords", "creator",
      "producer", "docUsage", "cover",   "creationDate", "modDate"};
  nlohmann::json trimmed = patch;
  auto trim_member = [](nlohmann::json& member) {
    // Null and values of other types pass through unchanged; refusing them is left to the patch
    // decoder.
    if (!member.is_string()) return;
    const std::string_view text = base::trim_unicode_space(member.get_ref<const std::string&>());
    // `text` points into the string held by `member`, so the new value is built as a copy before
    // the assignment releases the old one. "  A  " becomes "A"; a string of spaces only becomes
    // null.
    member = text.empty() ? nlohmann::json() : nlohmann::json(std::string(text));
  };
  if (trimmed.is_object()) {
    for (std::string_view key : kTextMembers) {
      // find leaves an absent key absent, where operator[] would insert it as null.
      if (auto it = trimmed.find(key); it != trimmed.end()) trim_member(*it);
    }
  } else if (trimmed.is_array()) {
    // Stops at the shorter of the two: a three-element array has only title, author and subject
    // trimmed, and elements from index 11 on are left alone.
    for (std::size_t i = 0; i < std::size(kTextMembers) && i < trimmed.size(); ++i)
      trim_member(trimmed[i]);
  }
  return trimmed;
}

}  // namespace ofd::app
