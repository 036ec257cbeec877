// DCTDecode through libjpeg.
//
// libjpeg reports fatal errors through a callback that must not return; it
// longjmps back to the setjmp in `decode_into`, whose frame therefore holds
// no object with a destructor (the output buffer belongs to the caller).
// Warnings (corrupt data libjpeg can continue past) are silenced: the reader
// never writes to the console.
//
// The image size comes from the JPEG header, so a few bytes can announce
// 65535 x 65535 x 4 samples; the size is checked against kMaxDecodedBytes
// before any sample buffer is allocated, and libjpeg's own working memory
// is capped at the same amount.
// jpeglib.h needs size_t and FILE declared before it.
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <string>

#include <jpeglib.h>

#include "pdf/filters/filters_impl.h"
#include "pdf/limits.h"

namespace ofd::pdf {
namespace {

struct ErrorManager {
  jpeg_error_mgr base;  // first member: libjpeg sees a jpeg_error_mgr*
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
  bool too_large;
};

void on_error_exit(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->message);
  std::longjmp(err->jump, 1);
}

void on_message(j_common_ptr, int) {}

// Decodes into `out`; false with `err->message` set on failure.
bool decode_into(std::span<const std::uint8_t> data, Bytes& out, ErrorManager* err) {
  jpeg_decompress_struct cinfo;
  cinfo.err = jpeg_std_error(&err->base);
  err->base.error_exit = on_error_exit;
  err->base.emit_message = on_message;
  err->message[0] = '\0';
  err->too_large = false;
  if (setjmp(err->jump)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  cinfo.mem->max_memory_to_use = static_cast<long>(kMaxDecodedBytes);
  jpeg_mem_src(&cinfo, data.data(), static_cast<unsigned long>(data.size()));
  jpeg_read_header(&cinfo, TRUE);
  jpeg_calc_output_dimensions(&cinfo);
  const std::uint64_t row_bytes =
      std::uint64_t{cinfo.output_width} * static_cast<std::uint64_t>(cinfo.output_components);
  const std::uint64_t total = row_bytes * cinfo.output_height;
  if (total > kMaxDecodedBytes) {
    err->too_large = true;
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  out.resize(static_cast<std::size_t>(total));
  jpeg_start_decompress(&cinfo);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = out.data() + row_bytes * cinfo.output_scanline;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

}  // namespace

PdfResult<Bytes> decode_dct_filter(std::span<const std::uint8_t> data, const DCTDecodeParams&) {
  Bytes out;
  ErrorManager err{};
  if (data.empty()) return pdf_fail(PdfReadError::Jpeg{"empty JPEG data"});
  if (!decode_into(data, out, &err)) {
    if (err.too_large) return pdf_fail(detail::output_limit_error("DCTDecode"));
    return pdf_fail(PdfReadError::Jpeg{std::string(err.message)});
  }
  return out;
}

}  // namespace ofd::pdf
