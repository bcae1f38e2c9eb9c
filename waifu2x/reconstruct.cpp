/*
 * Rebuilds a picture by running it through the network in tiles. blockwiseSizes() lays out a grid
 * in which neighbouring input tiles overlap by the network's margin while the output tiles meet,
 * and blockwise() cuts, runs and reassembles them in batches. image() and image_tta() stand on
 * top: they check the call, pick the luminance or the three-channel path by the network's channels
 * and turn floats into bytes. image_tta() averages the network's answers for turned and mirrored
 * copies, each turned back before it is added.
 */
#include "waifu2x/reconstruct.h"

#include "waifu2x/waifu2x.h"

#include <QStringList>

#include <algorithm>
#include <iostream>

namespace waifu2x::reconstruct {

using ::image::Array;
using ::image::Image;
using ::image::ImageArray;
using ::image::Transpose;

namespace {

[[noreturn]] void refuse(const QString& message) {
  throw NetworkError(message.toStdString());
}

// A network value as 8 bits: clamped to 0..1, times 255, the fraction dropped.
quint8 to8Bits(float value) {
  return static_cast<quint8>(std::clamp(value, 0.0f, 1.0f) * 255.0f);
}

// One plane of a (rows, columns, channels) array as a (rows, columns) array.
ImageArray plane(const ImageArray& a, int channel) {
  ImageArray out({a.dim(0), a.dim(1)});
  for (int i = 0; i < a.dim(0); ++i)
    for (int j = 0; j < a.dim(1); ++j) out.at(i, j) = a.at(i, j, channel);
  return out;
}

// What image() and image_tta() refuse, checked before any tile is cut.
void checkImageCall(const Image& src, const Network& model, int block_size, int batch_size,
                    const QStringList& modes) {
  if (!modes.contains(src.mode()))
    refuse(QStringLiteral("cannot reconstruct an image of mode '%1': only %2 is taken")
               .arg(src.mode(), modes.join(QStringLiteral(" and "))));
  if (model.ch() != 1 && model.ch() != 3)
    refuse(QStringLiteral("a network with %1 channels can't rebuild an image: 1 or 3 are needed")
               .arg(model.ch()));
  // On this path only Y passes through the network; Cb and Cr are kept from the source pixel by
  // pixel, so the sizes must agree.
  if (model.ch() == 1 && model.inner_scale() != 1)
    refuse(QStringLiteral("the luminance path needs a network that keeps the size; this one "
                          "enlarges by %1")
               .arg(model.inner_scale()));
  if (batch_size < 1)
    refuse(QStringLiteral("the batch size must be positive, not %1").arg(batch_size));
  // Called for its refusals alone; blockwise() computes the sizes again.
  blockwiseSizes(src.height(), src.width(), model, block_size);
}

}  // namespace

// What must follow size to complete its last block, plus the margin: 100 with blocks of 64 and an
// offset of 14 gives 28 + 14 = 42, while 128 gives just 14.
int _get_padding_size(int size, int block_size, int offset) {
  const int r = size % block_size;
  return r == 0 ? offset : block_size - r + offset;
}

BlockwiseSizes blockwiseSizes(int in_h, int in_w, const Network& model, int block_size) {
  const int s = model.inner_scale(), o = model.offset();
  if (block_size <= 0 || block_size % s != 0)
    refuse(QStringLiteral("the block size must be a positive multiple of %1, not %2")
               .arg(s)
               .arg(block_size));
  if (in_h <= 0 || in_w <= 0)
    refuse(QStringLiteral("cannot reconstruct a source of %1 x %2 pixels").arg(in_w).arg(in_h));
  BlockwiseSizes z;
  // block_size and the model's offset count output pixels, the inner values input pixels. With a
  // scale of 2, an offset of 28 and a block size of 128, tiles advance by 64 and are 64 + 2 * 14 =
  // 92 wide.
  z.inner_block_size = block_size / s;
  z.inner_offset = o / s;
  z.in_block_size = z.inner_block_size + 2 * z.inner_offset;
  z.out_h = in_h * s;
  z.out_w = in_w * s;
  z.in_ph = _get_padding_size(in_h, z.inner_block_size, z.inner_offset);
  z.in_pw = _get_padding_size(in_w, z.inner_block_size, z.inner_offset);
  // The margins cancel out, leaving the source length rounded up to whole blocks: for a height of
  // 100, (14 + 100 + 42 - 28) / 64 = 2 tiles.
  z.nh = (z.inner_offset + in_h + z.in_ph - 2 * z.inner_offset) / z.inner_block_size;
  z.nw = (z.inner_offset + in_w + z.in_pw - 2 * z.inner_offset) / z.inner_block_size;
  return z;
}

Array<float> blockwise(const ImageArray& src, const Network& model, int block_size,
                       int batch_size) {
  if (src.ndim() != 2 && src.ndim() != 3)
    refuse(QStringLiteral("a source of %1 dimensions is no image array").arg(src.ndim()));
  const int in_h = src.dim(0), in_w = src.dim(1);
  const int ch = src.ndim() == 3 ? src.dim(2) : 1;
  if (ch != model.ch())
    refuse(
        QStringLiteral("the network takes %1 channels, the source has %2").arg(model.ch()).arg(ch));
  if (batch_size < 1)
    refuse(QStringLiteral("the batch size must be positive, not %1").arg(batch_size));
  const BlockwiseSizes z = blockwiseSizes(in_h, in_w, model, block_size);
  const int count = z.nh * z.nw;
  const int side = z.in_block_size;

  Array<float> result({z.out_h, z.out_w, ch});
  for (int start = 0; start < count; start += batch_size) {
    const int n = std::min(batch_size, count - start);
    // Tiles of the edge-replicated source, cut straight into the network's value range.
    Tensor x({n, ch, side, side});
    for (int t = 0; t < n; ++t) {
      // Tiles are numbered row by row. With two tiles to a row, tile 3 starts at 1 * 64 - 14 = 50
      // in both directions, and tile 0 at -14.
      const int top = (start + t) / z.nw * z.inner_block_size - z.inner_offset;
      const int left = (start + t) % z.nw * z.inner_block_size - z.inner_offset;
      for (int c = 0; c < ch; ++c)
        for (int r = 0; r < side; ++r) {
          // Rows outside the source repeat its nearest edge row, which supplies the margin without
          // a padded copy. Columns get the same below.
          const int row = std::clamp(top + r, 0, in_h - 1);
          const quint8* line = src.data() + size_t(row) * size_t(in_w) * size_t(ch) + c;
          float* out = x.data.data() + x.offset4(t, c, r, 0);
          for (int q = 0; q < side; ++q)
            out[q] = float(line[size_t(std::clamp(left + q, 0, in_w - 1)) * size_t(ch)]) / 255.0f;
        }
    }
    const Tensor y = model.forward(x);
    // The copy below indexes y by block_size, so another shape would be read wrongly or out of
    // bounds.
    if (y.shape != std::vector<int>{n, ch, block_size, block_size})
      refuse(QStringLiteral("the network gave tiles of shape %1 where %2 were expected")
                 .arg(shapeText(y.shape), shapeText({n, ch, block_size, block_size})));
    // Output tiles meet without overlap; what lies beyond the result is dropped.
    for (int t = 0; t < n; ++t) {
      const int top = (start + t) / z.nw * block_size;
      const int left = (start + t) % z.nw * block_size;
      // The last row of tiles can reach past the result: with 200 output rows, a tile of 128 that
      // starts at 128 gives only 72.
      const int rows = std::min(block_size, z.out_h - top);
      const int columns = std::min(block_size, z.out_w - left);
      for (int c = 0; c < ch; ++c)
        for (int r = 0; r < rows; ++r) {
          const float* in = y.data.data() + y.offset4(t, c, r, 0);
          for (int q = 0; q < columns; ++q) result.at(top + r, left + q, c) = in[q];
        }
    }
  }
  return result;
}

std::optional<Image> image(const std::optional<Image>& src, const Network& model, int block_size,
                           int batch_size) {
  if (!src) return std::nullopt;
  checkImageCall(*src, model, block_size, batch_size, {QStringLiteral("RGB"), QStringLiteral("L")});
  // True for a grey source, whose result goes back to one band whichever path the network takes.
  const bool y2rgb = src->mode() == QLatin1String("L");
  if (model.ch() == 1) {
    ImageArray ycbcr = src->convert(QStringLiteral("YCbCr")).toArray();
    const Array<float> y = blockwise(plane(ycbcr, 0), model, block_size, batch_size);
    for (int i = 0; i < y.dim(0); ++i)
      for (int j = 0; j < y.dim(1); ++j) ycbcr.at(i, j, 0) = to8Bits(y.at(i, j, 0));
    const Image rebuilt = Image::fromArray(ycbcr, QStringLiteral("YCbCr"));
    return y2rgb ? rebuilt.getchannel(0) : rebuilt.convert(QStringLiteral("RGB"));
  }
  const Image rgb = y2rgb ? src->convert(QStringLiteral("RGB")) : *src;
  const Array<float> out = blockwise(rgb.toArray(), model, block_size, batch_size);
  ImageArray bytes(out.shape());
  std::transform(out.data(), out.data() + out.size(), bytes.data(), to8Bits);
  const Image rebuilt = Image::fromArray(bytes, QStringLiteral("RGB"));
  return y2rgb ? rebuilt.convert(QStringLiteral("YCbCr")).getchannel(0) : rebuilt;
}

// Undoes a pattern on the network's output. rot is the negative of the pattern's angle, and flip
// tells that the source was mirrored before it was turned.
Inverse inv(int rot, bool flip) {
  return [rot, flip](const Array<float>& x) {
    // Division rounded down, as the angles are negative.
    const int turns = rot / 90 - (rot % 90 != 0 && rot < 0 ? 1 : 0);
    // The turn comes off before the mirroring, the reverse of the order in which
    // get_tta_patterns() applied them.
    Array<float> turned = ::image::rot90(x, turns);
    return flip ? ::image::fliplr(turned) : turned;
  };
}

std::vector<TtaPattern> get_tta_patterns(const Image& src, int n) {
  const Image src_lr = src.transpose(Transpose::FLIP_LEFT_RIGHT);
  const std::vector<TtaPattern> all{
      {src, {}},
      {src.transpose(Transpose::ROTATE_90), inv(-90)},
      {src.transpose(Transpose::ROTATE_180), inv(-180)},
      {src.transpose(Transpose::ROTATE_270), inv(-270)},
      {src_lr, inv(0, true)},
      {src_lr.transpose(Transpose::ROTATE_90), inv(-90, true)},
      {src_lr.transpose(Transpose::ROTATE_180), inv(-180, true)},
      {src_lr.transpose(Transpose::ROTATE_270), inv(-270, true)},
  };
  // The choices for 2 and 4 keep the picture's width and height; values other than 2, 4 and 8 give
  // the source alone. The untouched source is always first, which image_tta() needs for its Cb and
  // Cr.
  if (n == 2) return {all[0], all[4]};
  if (n == 4) return {all[0], all[2], all[4], all[6]};
  if (n == 8) return all;
  return {all[0]};
}

Image image_tta(const Image& src, const Network& model, int tta_level, int block_size,
                int batch_size) {
  checkImageCall(src, model, block_size, batch_size, {QStringLiteral("RGB")});
  const int scale = model.inner_scale();
  Array<double> dst({src.height() * scale, src.width() * scale, 3});
  const std::vector<TtaPattern> patterns = get_tta_patterns(src, tta_level);
  ImageArray cbcr;  // the identity pattern's YCbCr, for its Cb and Cr
  for (size_t i = 0; i < patterns.size(); ++i) {
    progress() << i << ' ' << std::flush;
    const TtaPattern& pattern = patterns[i];
    if (model.ch() == 1) {
      const ImageArray ycbcr = pattern.image.convert(QStringLiteral("YCbCr")).toArray();
      if (i == 0) cbcr = ycbcr;
      Array<float> y = blockwise(plane(ycbcr, 0), model, block_size, batch_size);
      if (pattern.inverse) y = pattern.inverse(y);
      for (int r = 0; r < dst.dim(0); ++r)
        for (int c = 0; c < dst.dim(1); ++c) dst.at(r, c, 0) += y.at(r, c, 0);
    } else {
      Array<float> out = blockwise(pattern.image.toArray(), model, block_size, batch_size);
      // Needed before the sum: a picture turned by 90 degrees has its sides swapped and wouldn't
      // match dst.
      if (pattern.inverse) out = pattern.inverse(out);
      dst.flat() += out.flat().cast<double>();
    }
  }
  // Averaged before clamping, so values outside 0..1 from single patterns still count in full. Two
  // patterns with 0.25 and 0.75 give 0.5, then 127.5, cut to 127 below.
  dst.flat() = (dst.flat() / double(patterns.size())).max(0.0).min(1.0) * 255.0;
  // Filled in only after the scaling, since Cb and Cr are bytes of 0..255 already. They come from
  // the unturned source and match dst because the scale is 1 on this path.
  if (model.ch() == 1)
    for (int r = 0; r < dst.dim(0); ++r)
      for (int c = 0; c < dst.dim(1); ++c) {
        dst.at(r, c, 1) = cbcr.at(r, c, 1);
        dst.at(r, c, 2) = cbcr.at(r, c, 2);
      }
  ImageArray bytes(dst.shape());
  bytes.flat() = dst.flat().cast<quint8>();
  if (model.ch() == 1)
    return Image::fromArray(bytes, QStringLiteral("YCbCr")).convert(QStringLiteral("RGB"));
  return Image::fromArray(bytes, QStringLiteral("RGB"));
}

}  // namespace waifu2x::reconstruct
