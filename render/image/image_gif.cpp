// GIF through giflib: the first frame placed on the logical screen, whose
// other pixels stay transparent; the frame's transparent index (graphics
// control extension) gives alpha 0. The screen size is checked before the
// raster is read.
#include <gif_lib.h>

#include <cstring>

#include "render/image/image_decode.h"

namespace ofd::render::detail {

namespace {

// Read cursor over the caller's bytes, which it does not own. giflib keeps its address in
// UserData, so it has to outlive the GifFileType.
struct Reader {
  std::span<const std::uint8_t> bytes;
  std::size_t pos = 0;
};

// giflib's input callback. Near the end it hands over what is left: a request for 100 bytes with
// 30 remaining copies 30, and the next one returns 0. The cap also keeps pos from passing the
// size, so the subtraction cannot wrap.
int read_from_memory(GifFileType* gif, GifByteType* buf, int len) {
  auto* r = static_cast<Reader*>(gif->UserData);
  const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(len), r->bytes.size() - r->pos);
  std::memcpy(buf, r->bytes.data() + r->pos, n);
  r->pos += n;
  return static_cast<int>(n);
}

struct GifCloser {
  void operator()(GifFileType* g) const {
    int err = 0;
    DGifCloseFile(g, &err);
  }
};

}  // namespace

std::expected<ImageData, std::string> decode_gif(std::span<const std::uint8_t> bytes) {
  Reader reader{bytes, 0};
  int err = 0;
  std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&reader, read_from_memory, &err));
  if (!gif) return std::unexpected(decode_failure(GifErrorString(err) ? GifErrorString(err) : "GIF"));
  // Dimensions are signed in giflib; clamping to 0 first keeps a negative one from turning into a
  // huge unsigned value.
  if (auto ok = check_decode_size(static_cast<std::uint64_t>(std::max(gif->SWidth, 0)),
                                  static_cast<std::uint64_t>(std::max(gif->SHeight, 0)));
      !ok)
    return std::unexpected(ok.error());
  // Records up to the first image: graphics control extensions give the
  // transparent index. The frame size is checked before its rows are read.
  GraphicsControlBlock gcb;
  // Holds when no graphics control extension precedes the image: the value matches no raster
  // index, so no pixel is skipped as transparent.
  gcb.TransparentColor = NO_TRANSPARENT_COLOR;
  std::vector<GifByteType> raster;
  for (;;) {
    GifRecordType type;
    if (DGifGetRecordType(gif.get(), &type) != GIF_OK) return std::unexpected(decode_failure("GIF 记录损坏"));
    if (type == TERMINATE_RECORD_TYPE) return std::unexpected(decode_failure("GIF 不含图像"));
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* ext = nullptr;
      if (DGifGetExtension(gif.get(), &code, &ext) != GIF_OK) return std::unexpected(decode_failure("GIF 扩展损坏"));
      // ext[0] is the block's length and the data starts at ext + 1. A later control block before
      // the image replaces the values of an earlier one.
      if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4) DGifExtensionToGCB(ext[0], ext + 1, &gcb);
      // The remaining sub-blocks have to be consumed, or the next DGifGetRecordType would start in
      // the middle of the extension.
      while (ext) {
        if (DGifGetExtensionNext(gif.get(), &ext) != GIF_OK) return std::unexpected(decode_failure("GIF 扩展损坏"));
      }
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) continue;
    if (DGifGetImageDesc(gif.get()) != GIF_OK) return std::unexpected(decode_failure("GIF 图像描述损坏"));
    const GifImageDesc& d = gif->Image;
    if (d.Width <= 0 || d.Height <= 0) return std::unexpected(decode_failure("GIF 图像为空"));
    // A frame's size is independent of the screen's, so it needs its own check before the raster
    // is allocated.
    if (auto ok = check_decode_size(static_cast<std::uint64_t>(d.Width), static_cast<std::uint64_t>(d.Height)); !ok)
      return std::unexpected(ok.error());
    raster.assign(std::size_t(d.Width) * std::size_t(d.Height), 0);
    auto read_row = [&](int y) {
      return DGifGetLine(gif.get(), raster.data() + std::size_t(y) * d.Width, d.Width) == GIF_OK;
    };
    bool complete = true;
    if (d.Interlace) {
      // Interlaced rows arrive in four passes. With a height of 10 they are 0, 8, then 4, then 2,
      // 6, then 1, 3, 5, 7, 9; each is stored at its final position.
      const int offsets[] = {0, 4, 2, 1}, steps[] = {8, 8, 4, 2};
      for (int pass = 0; pass < 4 && complete; ++pass)
        for (int y = offsets[pass]; y < d.Height && complete; y += steps[pass]) complete = read_row(y);
    } else {
      for (int y = 0; y < d.Height && complete; ++y) complete = read_row(y);
    }
    // A truncated frame keeps the rows that arrived; the rest stay index 0.
    break;
  }
  const GifImageDesc& desc = gif->Image;
  // A frame's own palette takes precedence over the screen's.
  const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
  if (!map) return std::unexpected(decode_failure("GIF 缺少调色板"));

  const std::uint32_t w = static_cast<std::uint32_t>(gif->SWidth);
  const std::uint32_t h = static_cast<std::uint32_t>(gif->SHeight);
  std::vector<std::uint8_t> px(std::size_t(w) * h * 4, 0);
  const int fl = desc.Left, ft = desc.Top;
  const int fw = desc.Width, fh = desc.Height;
  for (int y = 0; y < fh; ++y) {
    const int sy = ft + y;
    // The frame may reach past the screen, so it is clipped pixel by pixel: with Left 5, width 6
    // and a screen 8 wide, x 0 to 2 land on columns 5 to 7 and the rest are dropped.
    if (sy < 0 || sy >= static_cast<int>(h)) continue;
    for (int x = 0; x < fw; ++x) {
      const int sx = fl + x;
      if (sx < 0 || sx >= static_cast<int>(w)) continue;
      const int index = raster[std::size_t(y) * fw + x];
      // Indexes outside the palette also leave the pixel transparent. Rows missing from a
      // truncated frame hold index 0 and are painted with entry 0 unless that is the transparent
      // index.
      if (index == gcb.TransparentColor || index >= map->ColorCount) continue;
      const GifColorType& c = map->Colors[index];
      std::uint8_t* o = px.data() + (std::size_t(sy) * w + sx) * 4;
      o[0] = c.Red;
      o[1] = c.Green;
      o[2] = c.Blue;
      o[3] = 255;
    }
  }
  return new_image_data(std::move(px), w, h);
}

}  // namespace ofd::render::detail
