#include "app/render/AvifImage.hpp"

#include <avif/avif.h>

#include <algorithm>
#include <bit>
#include <memory>
#include <new>
#include <vector>

namespace tavolune::avif {
namespace {

struct DecoderDeleter {
  void operator()(avifDecoder* decoder) const { avifDecoderDestroy(decoder); }
};

std::uint32_t bigEndian32(std::string_view s, std::size_t at) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < 4; ++i) v = (v << 8) | std::uint8_t(s[at + i]);
  return v;
}

bool isBrand(std::string_view brand) { return brand == "avif" || brand == "avis"; }

bool fits(std::uint32_t width, std::uint32_t height, const Limits& limits) {
  return width > 0 && height > 0 && width <= limits.maxSide && height <= limits.maxSide &&
         std::uint64_t(width) * height <= limits.maxPixels;
}

// Where each pixel of the clean aperture goes among the shown ones: the
// index of its top left one and the steps for one to the right and one down.
struct Placement {
  avifCropRect cut{};
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::int64_t origin = 0;
  std::int64_t stepX = 0;
  std::int64_t stepY = 0;

  bool identity(const avifImage& image) const {
    return width == image.width && height == image.height && origin == 0 && stepX == 1 && stepY == width;
  }
};

// The clean aperture as a rectangle inside the decoded picture, or the whole
// picture when there is none or it makes no sense. It is cut from RGB pixels,
// so chroma subsampling asks nothing of its evenness: hence 4:4:4.
avifCropRect cleanAperture(const avifImage& image) {
  const avifCropRect whole{0, 0, image.width, image.height};
  if (!(image.transformFlags & AVIF_TRANSFORM_CLAP)) return whole;
  avifCropRect rect{};
  avifDiagnostics diagnostics{};
  if (!avifCropRectConvertCleanApertureBox(&rect, &image.clap, image.width, image.height, AVIF_PIXEL_FORMAT_YUV444,
                                           &diagnostics)) {
    return whole;
  }
  // Checked here too, as it decides which pixels are written.
  if (rect.width == 0 || rect.height == 0 || rect.width > image.width || rect.height > image.height ||
      rect.x > image.width - rect.width || rect.y > image.height - rect.height) {
    return whole;
  }
  return rect;
}

// The container's transformations in the order HEIF applies them: the clean
// aperture, then quarter turns anti-clockwise, then the mirror.
Placement placement(const avifImage& image) {
  Placement place;
  place.cut = cleanAperture(image);
  const unsigned turns = (image.transformFlags & AVIF_TRANSFORM_IROT) ? image.irot.angle % 4 : 0;
  const bool mirrored = image.transformFlags & AVIF_TRANSFORM_IMIR;
  // Mode 0 exchanges top and bottom, mode 1 left and right.
  const bool flipRows = mirrored && image.imir.mode == 0;
  const bool flipColumns = mirrored && image.imir.mode == 1;
  place.width = turns % 2 ? place.cut.height : place.cut.width;
  place.height = turns % 2 ? place.cut.width : place.cut.height;
  const std::int64_t w = place.cut.width, h = place.cut.height;
  // From a pixel of the aperture to the shown one: turn, then mirror.
  const auto target = [&](std::int64_t cx, std::int64_t cy) {
    std::int64_t x = cx, y = cy;
    switch (turns) {
      case 1: x = cy, y = w - 1 - cx; break;
      case 2: x = w - 1 - cx, y = h - 1 - cy; break;
      case 3: x = h - 1 - cy, y = cx; break;
      default: break;
    }
    if (flipRows) y = std::int64_t(place.height) - 1 - y;
    if (flipColumns) x = std::int64_t(place.width) - 1 - x;
    return y * std::int64_t(place.width) + x;
  };
  place.origin = target(0, 0);
  place.stepX = target(1, 0) - place.origin;
  place.stepY = target(0, 1) - place.origin;
  return place;
}

// Rows [top, top + count) of the image as an image of their own that shares
// its planes: a shallow copy, only ever read. top is even, so that 4:2:0
// chroma rows start where the luma rows do.
avifImage rowsOf(const avifImage& image, std::uint32_t top, std::uint32_t count) {
  avifImage rows = image;
  rows.height = count;
  avifPixelFormatInfo format{};
  avifGetPixelFormatInfo(image.yuvFormat, &format);
  rows.yuvPlanes[AVIF_CHAN_Y] += std::size_t(top) * image.yuvRowBytes[AVIF_CHAN_Y];
  if (!format.monochrome) {
    const std::size_t chromaTop = top >> format.chromaShiftY;
    rows.yuvPlanes[AVIF_CHAN_U] += chromaTop * image.yuvRowBytes[AVIF_CHAN_U];
    rows.yuvPlanes[AVIF_CHAN_V] += chromaTop * image.yuvRowBytes[AVIF_CHAN_V];
  }
  if (rows.alphaPlane) rows.alphaPlane += std::size_t(top) * image.alphaRowBytes;
  rows.imageOwnsYUVPlanes = AVIF_FALSE;
  rows.imageOwnsAlphaPlane = AVIF_FALSE;
  return rows;
}

bool toRGB(const avifImage& image, std::uint32_t* pixels) {
  avifRGBImage rgb;
  avifRGBImageSetDefaults(&rgb, &image);
  rgb.depth = 8;
  // 0xAARRGGBB words: B, G, R, A in memory on a little-endian machine.
  rgb.format = std::endian::native == std::endian::little ? AVIF_RGB_FORMAT_BGRA : AVIF_RGB_FORMAT_ARGB;
  rgb.alphaPremultiplied = AVIF_TRUE;
  rgb.pixels = reinterpret_cast<std::uint8_t*>(pixels);
  rgb.rowBytes = image.width * 4;
  return avifImageYUVToRGB(&image, &rgb) == AVIF_RESULT_OK;
}

// A cut, turned or mirrored picture is converted a band of rows at a time
// into a small strip, and each strip written where its pixels are shown:
// the only full-size buffer is the shown picture. Each band is converted
// with two rows more on either side, as bilinear chroma reaches one chroma
// row past its own, and these rows are dropped.
bool convertPlaced(const avifImage& image, const Placement& place, std::uint32_t* shown) {
  constexpr std::uint32_t band = 32, reach = 2;
  const avifCropRect& cut = place.cut;
  std::vector<std::uint32_t> strip;
  try {
    strip.resize(std::size_t(image.width) * (band + 2 * reach + 1));
  } catch (const std::bad_alloc&) {
    return false;
  }
  for (std::uint32_t top = cut.y; top < cut.y + cut.height; top += band) {
    const std::uint32_t bottom = std::min(top + band, cut.y + cut.height);
    const std::uint32_t from = (top > reach ? top - reach : 0) & ~1U;
    const avifImage rows = rowsOf(image, from, std::min(bottom + reach, image.height) - from);
    if (!toRGB(rows, strip.data())) return false;
    for (std::uint32_t y = top; y < bottom; ++y) {
      const std::uint32_t* in = strip.data() + std::size_t(y - from) * image.width + cut.x;
      std::int64_t at = place.origin + std::int64_t(y - cut.y) * place.stepY;
      for (std::uint32_t x = 0; x < cut.width; ++x, at += place.stepX) shown[at] = in[x];
    }
  }
  return true;
}

// libavif converts from no constant-luminance matrix. The non-constant one
// of the same primaries comes close, as other viewers show these files,
// where refusing would show nothing at all.
void useConvertibleMatrix(avifImage& image) {
  if (image.matrixCoefficients == AVIF_MATRIX_COEFFICIENTS_BT2020_CL) {
    image.matrixCoefficients = AVIF_MATRIX_COEFFICIENTS_BT2020_NCL;
  } else if (image.matrixCoefficients == AVIF_MATRIX_COEFFICIENTS_CHROMA_DERIVED_CL) {
    image.matrixCoefficients = AVIF_MATRIX_COEFFICIENTS_CHROMA_DERIVED_NCL;
  }
}

}  // namespace

bool isAVIF(std::string_view data) {
  if (data.size() < 16 || data.substr(4, 4) != "ftyp") return false;
  // Size, "ftyp", major brand, minor version, then compatible brands. A
  // size of 0 (to the end) or 1 (64 bits follow) is no ftyp an encoder writes.
  const std::uint32_t size = bigEndian32(data, 0);
  if (size < 16 || (size - 16) % 4 != 0) return false;
  if (isBrand(data.substr(8, 4))) return true;
  const std::size_t end = std::min<std::size_t>(size, data.size());
  for (std::size_t at = 16; at + 4 <= end; at += 4) {
    if (isBrand(data.substr(at, 4))) return true;
  }
  return false;
}

std::optional<Picture> decodeFirstFrame(std::string_view data, const Limits& limits) {
  if (!isAVIF(data) || limits.maxSide == 0 || limits.maxPixels == 0) return std::nullopt;
  std::unique_ptr<avifDecoder, DecoderDeleter> decoder(avifDecoderCreate());
  if (!decoder) return std::nullopt;
  // One thread per decode: the callers run many at once on their own pool.
  decoder->maxThreads = 1;
  // The AV1 decoder is told the same ceiling, so that a payload larger than
  // its container claims stops there too.
  decoder->imageSizeLimit = std::uint32_t(std::min<std::uint64_t>(limits.maxPixels, AVIF_DEFAULT_IMAGE_SIZE_LIMIT));
  decoder->imageDimensionLimit = limits.maxSide;
  // Files that bend the format's rules a little still show, as in browsers.
  decoder->strictFlags = AVIF_STRICT_DISABLED;
  decoder->ignoreExif = AVIF_TRUE;
  decoder->ignoreXMP = AVIF_TRUE;
  // The bytes are not copied: they outlive the decoder here.
  if (avifDecoderSetIOMemory(decoder.get(), reinterpret_cast<const std::uint8_t*>(data.data()), data.size()) !=
      AVIF_RESULT_OK) {
    return std::nullopt;
  }
  if (avifDecoderParse(decoder.get()) != AVIF_RESULT_OK) return std::nullopt;
  // The container's declared size, before any AV1 data is decoded.
  if (!fits(decoder->image->width, decoder->image->height, limits)) return std::nullopt;
  if (avifDecoderNextImage(decoder.get()) != AVIF_RESULT_OK) return std::nullopt;
  avifImage* image = decoder->image;
  if (!fits(image->width, image->height, limits)) return std::nullopt;
  useConvertibleMatrix(*image);

  const Placement place = placement(*image);
  Picture picture{.width = place.width, .height = place.height, .hasAlpha = image->alphaPlane != nullptr, .pixels = {}};
  try {
    picture.pixels.resize(std::size_t(place.width) * place.height);
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
  const bool converted = place.identity(*image) ? toRGB(*image, picture.pixels.data())
                                                : convertPlaced(*image, place, picture.pixels.data());
  if (!converted) return std::nullopt;
  return picture;
}

}  // namespace tavolune::avif
