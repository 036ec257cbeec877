/*
 * Turns the trailer's /ID and the optional Info dictionary into a DocInfo. The DocID is computed
 * first and needs no Info, so it is set in either case; the other fields are filled only from
 * entries that exist. Text goes through text_of and dates through date_time_text, both of which
 * use nullopt for a value to leave out.
 */
#include "convert/pdf2ofd/document/document_info.h"

#include <fmt/format.h>

#include <vector>

#include "base/civil_time.h"
#include "base/siphash.h"

namespace ofd::pdf2ofd {
namespace {

std::optional<std::string> text_of(const std::optional<pdf::PdfString>& value) {
  if (!value) return std::nullopt;
  return pdf::pdf_string_to_text(*value);
}

}  // namespace

std::string doc_id_of(std::span<const pdf::PdfString> ids) {
  std::vector<std::uint8_t> bytes;
  for (const pdf::PdfString& id : ids) {
    const auto b = id.bytes();
    // No separator goes between the strings, so the pairs "ab", "c" and "a", "bc" hash alike.
    bytes.insert(bytes.end(), b.begin(), b.end());
  }
  const std::uint64_t h = base::siphash13(bytes);
  // The groups reuse bits of one 64-bit hash: 0x0123456789ABCDEF gives
  // "01234567-89ab-4cde-cdef-456789abcdef".
  return fmt::format("{:08x}-{:04x}-4{:03x}-{:04x}-{:012x}", h >> 32, (h >> 16) & 0xFFFF,
                     (h & 0xFFFF) >> 4, h & 0xFFFF, h & 0xFFFFFFFFFFFFull);
}

std::optional<std::string> date_time_text(const pdf::Date& d) {
  // 59 is the highest second taken, so a leap second such as 23:59:60 loses the whole date.
  if (!base::is_calendar_date(d.year, d.month, d.day) || d.hour > 23 || d.minute > 59 || d.second > 59)
    return std::nullopt;
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", d.year, d.month, d.day, d.hour,
                     d.minute, d.second);
}

DocInfo collect_document_info(const pdf::PdfFile& pdf) {
  DocInfo info;
  info.doc_id = doc_id_of(pdf.trailer.id);
  if (const auto& dict = pdf.trailer.info_dict) {
    info.title = text_of(dict->title);
    info.author = text_of(dict->author);
    info.subject = text_of(dict->subject);
    // One Keyword per keyword of the text (none from an empty one).
    if (auto keywords = text_of(dict->keywords)) set_keywords(info, *keywords);
    info.creator = text_of(dict->creator);
    info.producer = text_of(dict->producer);
    if (dict->creation_date) info.creation_date = date_time_text(*dict->creation_date);
    if (dict->mod_date) info.mod_date = date_time_text(*dict->mod_date);
  }
  return info;
}

}  // namespace ofd::pdf2ofd
