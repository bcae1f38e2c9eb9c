#pragma once

// Runs an upscaler network over a whole image in square tiles, and averages its results
// over turned and mirrored copies of the image (test-time augmentation).

#include "utils/images/image.h"
#include "waifu2x/srcnn.h"

#include <functional>
#include <optional>
#include <vector>

namespace waifu2x::reconstruct {

// How a source of `in_h` × `in_w` pixels is cut into tiles for a network and a block size.
struct BlockwiseSizes {
  int inner_block_size = 0;  // source pixels per tile side that reach the output
  int inner_offset = 0;      // context around a tile, in source pixels
  int in_block_size = 0;     // side of an input tile
  int out_h = 0, out_w = 0;
  int in_ph = 0, in_pw = 0;  // replicated rows below and columns right of the source
  int nh = 0, nw = 0;        // tile rows and columns
};

// Throws NetworkError for a block size that is no positive multiple of the network's
// inner_scale, or a source without rows or columns.
BlockwiseSizes blockwiseSizes(int in_h, int in_w, const Network& model, int block_size);

// Rows or columns to add so that `size` plus them is a multiple of `block_size` plus
// `offset`.
int _get_padding_size(int size, int block_size, int offset);

// The network's output for an 8-bit (rows, columns[, channels]) array, as a 32-bit float
// (rows × inner_scale, columns × inner_scale, channels) array, unclamped. The network runs
// on tiles of `block_size` output pixels, `batch_size` tiles a call, with its own thread
// budget. Throws NetworkError for a call that can't be cut into tiles (see blockwiseSizes,
// a batch size below 1, a channel count that is not the network's).
image::Array<float> blockwise(const image::ImageArray& src, const Network& model, int block_size,
                              int batch_size);

// A new image inner_scale times as large, "L" for an "L" source and "RGB" otherwise; none
// for none, without running the network. A one-channel network rebuilds only Y of the
// image's YCbCr form. Throws NetworkError, before any tile is cut, for another mode than
// "RGB" and "L", a network whose ch is neither 1 nor 3, a one-channel network that
// enlarges, and what blockwise refuses.
std::optional<image::Image> image(const std::optional<image::Image>& src, const Network& model,
                                  int block_size, int batch_size);

// Undoes one pattern's turn and mirror on a result array; empty for the identity.
using Inverse = std::function<image::Array<float>(const image::Array<float>&)>;

struct TtaPattern {
  image::Image image;
  Inverse inverse;
};

// The turned and mirrored copies of `src` that level `n` selects: 2 gives the identity
// and the mirror, 4 adds both turned by 180°, 8 all eight, any other level the identity.
std::vector<TtaPattern> get_tta_patterns(const image::Image& src, int n);

// Turns an array by rot // 90 quarter turns (negative: clockwise), then mirrors it from
// left to right when `flip`.
Inverse inv(int rot, bool flip = false);

// The network's result averaged over the patterns of `tta_level` before it is clamped,
// as a new "RGB" image. Writes each pattern's index and a blank to standard output.
// Throws NetworkError, before any tile is cut, for another mode than "RGB" and for what
// image() refuses.
image::Image image_tta(const image::Image& src, const Network& model, int tta_level, int block_size,
                       int batch_size);

}  // namespace waifu2x::reconstruct
