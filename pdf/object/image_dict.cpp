// The image dictionary record and the image data readers (see the header
// for the split of the filter list and the Decode inversion).
#include "pdf/object/image_dict.h"

#include <algorithm>
#include <tuple>

#include <fmt/format.h>

#include "pdf/object/read_option.h"
#include "pdf/object/read_scalar.h"
#include "pdf/object/record.h"

namespace ofd::pdf {

namespace {
constexpr ValueReader<std::optional<Ref<ImageXObject>>> read_option_ref_image =
    &read_option<Ref<ImageXObject>, &read_ref<ImageXObject>>;
}  // namespace

template <>
struct RecordSpec<ImageDict> {
  using R = ImageDict;
  static constexpr std::string_view name = "ImageDict";
  static constexpr std::array<TypeCheck, 2> checks{
      {{"Type", "XObject", false}, {"Subtype", "Image", true}}};
  static const auto& fields() {
    static const auto f = std::tuple{
        plain_field("Width", "width", "u32", &R::width, &read_u32),
        plain_field("Height", "height", "u32", &R::height, &read_u32),
        optional_field("ColorSpace", "color_space", "Option < ColorSpace >", &R::color_space,
                       &read_option_color_space),
        optional_field("BitsPerComponent", "bits_per_component", "Option < i32 >",
                       &R::bits_per_component, read_option_i32),
        optional_field("Intent", "intent", "Option < RenderingIntent >", &R::intent,
                       read_option_rendering_intent),
        defaulted_field("ImageMask", "image_mask", &R::image_mask, &read_bool, false),
        optional_field("Mask", "mask", "Option < Primitive >", &R::mask, &read_option_primitive),
        optional_field("Decode", "decode", "Option < Vec < f32 > >", &R::decode,
                       read_option_vec_f32),
        defaulted_field("Interpolate", "interpolate", &R::interpolate, &read_bool, false),
        optional_field("StructParent", "struct_parent", "Option < i32 >", &R::struct_parent,
                       read_option_i32),
        optional_field("ID", "id", "Option < PdfString >", &R::id, read_option_pdf_string),
        optional_field("SMask", "smask", "Option < Ref < Stream < ImageDict > > >", &R::smask,
                       read_option_ref_image),
        rest_field("other_entries", &R::other_entries)};
    return f;
  }
};

namespace {

using F = DecodeFilter;

// Samples per pixel of an image in this colour space; 0 when the space does
// not say (a name left unresolved, an unknown array).
std::uint64_t components_of(const ColorSpace& space) {
  if (space.get_if<ColorSpace::DeviceGray>() || space.get_if<ColorSpace::CalGray>() ||
      space.get_if<ColorSpace::Indexed>() || space.get_if<ColorSpace::Separation>()) {
    return 1;
  }
  if (space.get_if<ColorSpace::DeviceRGB>() || space.get_if<ColorSpace::CalRGB>()) return 3;
  if (space.get_if<ColorSpace::DeviceCMYK>() || space.get_if<ColorSpace::CalCMYK>()) return 4;
  if (const auto* n = space.get_if<ColorSpace::DeviceN>()) return n->colorants.size();
  if (const auto* icc = space.get_if<ColorSpace::IccBased>()) return icc->stream->info.components;
  return 0;
}

// The bytes the image's samples fill, Height rows of Width pixels at
// BitsPerComponent bits a sample, each row padded to a byte (ISO 32000-1
// 8.9.3); 0 when the dictionary does not say or the figure passes the
// decoders' cap. A size for the output buffers of LZW and RunLength only:
// the data may hold more or fewer bytes, and the decoders keep them all.
std::size_t image_sample_bytes(const ImageDict& info) {
  const std::uint64_t bits = info.image_mask ? 1 : static_cast<std::uint64_t>(std::clamp(
                                                       info.bits_per_component.value_or(0), 0, 32));
  const std::uint64_t components =
      info.image_mask ? 1 : (info.color_space ? components_of(*info.color_space) : 0);
  if (bits == 0 || components == 0 || components > 32 || info.width == 0) return 0;
  const std::uint64_t row = (std::uint64_t{info.width} * components * bits + 7) / 8;
  if (info.height > kMaxDecodedBytes / row) return 0;
  return static_cast<std::size_t>(row * info.height);
}

bool is_transport_filter(const DecodeFilter& f) {
  return f.get_if<F::ASCIIHexDecode>() || f.get_if<F::ASCII85Decode>() ||
         f.get_if<F::RunLengthDecode>();
}

bool is_image_filter(const DecodeFilter& f) {
  return f.get_if<F::LZWDecode>() || f.get_if<F::FlateDecode>() || f.get_if<F::JPXDecode>() ||
         f.get_if<F::DCTDecode>() || f.get_if<F::CCITTFaxDecode>() || f.get_if<F::JBIG2Decode>();
}

PdfResult<Bytes> apply_image_filter(const ImageXObject& image, const DecodeFilter& filter,
                                    std::span<const std::uint8_t> data, ObjectResolver& resolver,
                                    const ImageDecoders& decoders) {
  if (const auto* f = filter.get_if<F::LZWDecode>()) {
    std::size_t expected = image_sample_bytes(image.info);
    // PNG prediction adds a tag byte to each row.
    if (expected != 0 && f->params.predictor >= 10) expected += image.info.height;
    return decode_lzw_filter(data, f->params, expected);
  }
  if (const auto* f = filter.get_if<F::FlateDecode>()) return decode_flate_filter(data, f->params);
  if (const auto* f = filter.get_if<F::DCTDecode>()) return decode_dct_filter(data, f->params);
  if (filter.get_if<F::JPXDecode>()) {
    if (decoders.jpx == nullptr) return pdf_fail(PdfReadError::Other{"jp2k decoder not set"});
    return (*decoders.jpx)(data);
  }
  if (const auto* f = filter.get_if<F::CCITTFaxDecode>()) {
    const std::uint32_t width = image.info.width;
    if (width != f->params.columns) {
      return pdf_fail(PdfReadError::Other{
          fmt::format("image width mismatch {} != {}", width, f->params.columns)});
    }
    // Without /Rows the image's height bounds the rows decoded, so the
    // output is never larger than the image (a height of 0 says nothing to
    // the decoder, and the cut below leaves no row).
    auto out = decode_ccitt_filter(data, f->params, image.info.height);
    if (!out) return out;
    if (f->params.rows == 0) {
      const std::uint64_t bytes = (std::uint64_t{width} + 7) / 8 * image.info.height;
      if (out->size() > bytes) out->resize(static_cast<std::size_t>(bytes));
    }
    return out;
  }
  const auto& jbig2 = std::get<F::JBIG2Decode>(filter.value());
  SharedBytes globals;
  if (jbig2.params.globals) {
    auto stream = read_stream_plain(Primitive(*jbig2.params.globals), resolver);
    if (!stream) return pdf_fail(std::move(stream.error()));
    auto decoded = decode_stream_plain(*stream, resolver);
    if (!decoded) return pdf_fail(std::move(decoded.error()));
    globals = std::move(*decoded);
  }
  const std::span<const std::uint8_t> g = globals ? std::span(*globals) : std::span<const std::uint8_t>();
  return decode_jbig2_with(decoders.jbig2, data, g);
}

bool inverts_data(const ImageDict& info) {
  return info.bits_per_component == 1 && info.decode && info.decode->size() == 2 &&
         (*info.decode)[0] == 1.0f && (*info.decode)[1] == 0.0f;
}

}  // namespace

PdfResult<ImageDict> read_image_dict(Primitive value, ObjectResolver& resolver) {
  return read_record<ImageDict>(std::move(value), resolver);
}

PdfResult<ImageXObject> read_image_xobject(Primitive value, ObjectResolver& resolver) {
  return read_stream<ImageDict, &read_image_dict>(std::move(value), resolver);
}

PdfResult<RawImageData> raw_image_data(const ImageXObject& image, ObjectResolver& resolver) {
  const std::span<const DecodeFilter> filters(image.filters);
  std::size_t split = filters.size();
  while (split > 0 && is_transport_filter(filters[split - 1])) --split;
  // filters[split - 1] is the last filter that is no transport filter: the
  // ones before it are leading, it and everything after it the tail.
  const std::size_t leading = split == 0 ? filters.size() : split - 1;
  const std::span<const DecodeFilter> tail = filters.subspan(leading);
  if (!tail.empty() && (tail.size() != 1 || !is_image_filter(tail[0]))) {
    return pdf_fail(PdfReadError::Other{"??? filters=" + fmt_decode_filters_debug(tail)});
  }
  // RunLength ending the chain fills the image's samples: decoded here,
  // its output sized from them, rather than through the stream cache,
  // which knows no image.
  const std::size_t run_length_expected =
      tail.empty() && leading > 0 && filters[leading - 1].get_if<F::RunLengthDecode>()
          ? image_sample_bytes(image.info)
          : 0;
  const std::size_t through_chain = run_length_expected != 0 ? leading - 1 : leading;
  PdfResult<SharedBytes> data;
  if (const auto* in_file = std::get_if<StreamInFile>(&image.inner)) {
    data = resolver.stream_data(in_file->id, in_file->file_range, filters.first(through_chain));
  } else {
    // Held in memory (inline images): split the same way, so the image
    // filters that only the image step decodes (CCITT, JBIG2, JPX) reach
    // it here too instead of failing in the plain filter chain.
    data = stream_detail::decode_pending(std::get<StreamPending>(image.inner),
                                         filters.first(through_chain));
  }
  if (!data) return pdf_fail(std::move(data.error()));
  if (run_length_expected != 0) {
    auto samples = decode_run_length_filter(**data, run_length_expected);
    if (!samples) return pdf_fail(std::move(samples.error()));
    data = std::make_shared<const Bytes>(std::move(*samples));
  }
  return RawImageData{std::move(*data), tail.empty() ? nullptr : &tail[0]};
}

ImageDecoders installed_image_decoders() {
  return {installed_jbig2_decoder(), installed_jpx_decoder()};
}

PdfResult<SharedBytes> decode_image_data(const ImageXObject& image, ObjectResolver& resolver,
                                         const ImageDecoders& decoders) {
  auto raw = raw_image_data(image, resolver);
  if (!raw) return pdf_fail(std::move(raw.error()));
  const bool invert = inverts_data(image.info);
  if (raw->kept_filter == nullptr && !invert) return std::move(raw->data);
  Bytes out;
  if (raw->kept_filter != nullptr) {
    auto decoded = apply_image_filter(image, *raw->kept_filter, *raw->data, resolver, decoders);
    if (!decoded) return pdf_fail(std::move(decoded.error()));
    out = std::move(*decoded);
  } else {
    out = *raw->data;
  }
  if (invert) {
    for (std::uint8_t& b : out) b = static_cast<std::uint8_t>(~b);
  }
  return std::make_shared<const Bytes>(std::move(out));
}

PdfResult<SharedBytes> decode_image_data(const ImageXObject& image, ObjectResolver& resolver) {
  return decode_image_data(image, resolver, installed_image_decoders());
}

std::size_t CachedType<ImageXObject>::heap_size(const ImageXObject& s) {
  const ImageDict& d = s.info;
  std::size_t n = heap_size_stream_plain(s);
  if (d.color_space) n += heap_size_color_space(*d.color_space);
  if (d.mask) n += heap_size_primitive(*d.mask);
  if (d.id) n += heap_size_pdf_string(*d.id);
  if (d.smask) n += 16;
  if (d.decode) n += d.decode->capacity() * sizeof(float);
  return n + heap_size_dictionary(d.other_entries);
}

}  // namespace ofd::pdf
