#include "waifu2x/reconstruct.h"

#include "support/waifu2x_reference.h"
#include "upscaler_stand_in.h"

#include <gtest/gtest.h>

#include <cmath>

using image::Image;
using image::ImageArray;
using image::Transpose;
using testsupport::constant;
using testsupport::nearest;
using testsupport::randomPixels;
using testsupport::roundTrip;
using testsupport::roundTripAveraged;
using testsupport::StandInNetwork;
using waifu2x::NetworkError;
using waifu2x::Tensor;
namespace reconstruct = waifu2x::reconstruct;

namespace {

// The contract of the real networks: VGG7 (7, 1) and UpConv7 (14, 2).
StandInNetwork vgg7Like(int ch, StandInNetwork::Answer answer = nearest) {
  // With offset 7 and scale 1 the output is 14 pixels smaller than the tile in each direction, so
  // a block of 32 needs a tile of 46.
  return StandInNetwork(ch, 7, 1, std::move(answer));
}
// The offset counts output pixels, so 14 at scale 2 means 7 source pixels at each edge. A block of
// 128 covers 64 source pixels and needs a tile of 64 + 2 × 7 = 78.
StandInNetwork upconv7Like(int ch, StandInNetwork::Answer answer = nearest) {
  return StandInNetwork(ch, 14, 2, std::move(answer));
}

Image imageOf(const ImageArray& a, const QString& mode) {
  return Image::fromArray(a, mode);
}

// Each sample of `img` through roundTrip, with every pixel `scale` × `scale` times.
ImageArray expectedScaled(const ImageArray& a, int scale, int (*trip)(int) = roundTrip) {
  // Starting from the source's shape keeps its rank, so a two-dimensional grey source gives a
  // two-dimensional expectation that can equal the array of an "L" image.
  std::vector<int> shape = a.shape();
  shape[0] *= scale;
  shape[1] *= scale;
  ImageArray out(shape);
  const int channels = a.ndim() > 2 ? a.dim(2) : 1;
  // Integer division repeats the samples: at scale 2, output rows 6 and 7 both read source row 3.
  // `trip` is the change a byte undergoes on its way to float and back; the augmentation tests
  // pass their own function for it.
  for (int i = 0; i < shape[0]; ++i)
    for (int j = 0; j < shape[1]; ++j)
      for (int c = 0; c < channels; ++c)
        out.at(i, j, c) = static_cast<quint8>(trip(a.at(i / scale, j / scale, c)));
  return out;
}

// Close up to float rounding, relative to the largest value.
void expectClose(const image::Array<float>& actual, const image::Array<float>& expected) {
  // ASSERT_EQ leaves only this helper, not the calling test, but that is enough to keep arrays of
  // different sizes from being subtracted below.
  ASSERT_EQ(actual.shape(), expected.shape());
  // The lower bound keeps the tolerance above zero when the expected values are all zero or tiny.
  // For a largest value of 1 the allowed difference is 0.0002.
  const float scale = std::max(1e-3f, expected.flat().abs().maxCoeff());
  EXPECT_LE((actual.flat() - expected.flat()).abs().maxCoeff(), 2e-4f * scale);
}

}  // namespace

// ---- Block-wise reconstruction -------------------------------------------------

TEST(BlockwiseReconstruction, paddingMakesTheSizeAMultipleOfTheBlockPlusTheOffset) {
  // The result is the distance to the next multiple of the block plus the offset. 128 is already a
  // multiple of 64, so only 7 remains; 100 needs 28 + 7 = 35; 1 needs 63 + 7 = 70.
  EXPECT_EQ(reconstruct::_get_padding_size(128, 64, 7), 7);
  EXPECT_EQ(reconstruct::_get_padding_size(100, 64, 7), 35);
  EXPECT_EQ(reconstruct::_get_padding_size(1, 64, 7), 70);
}

// The pixel is padded by 7 before it and 70 after it, which makes 1 + 77 = 78, exactly one tile.
// Everything in that tile is a copy of the pixel, and of the 128 × 128 answer only the 2 × 2
// corner that belongs to the source may remain.
TEST(BlockwiseReconstruction, aSinglePixelMakesOneTileOfItselfAndATwoByTwoResult) {
  const auto net = upconv7Like(3);
  ImageArray src({1, 1, 3});
  src.at(0, 0, 0) = 10, src.at(0, 0, 1) = 200, src.at(0, 0, 2) = 255;
  const auto out = reconstruct::blockwise(src, net, 128, 16);

  ASSERT_EQ(net.calls.size(), 1u);
  const Tensor& tile = net.calls[0];
  ASSERT_EQ(tile.shape, (std::vector<int>{1, 3, 78, 78}));
  for (int c = 0; c < 3; ++c)
    for (int i = 0; i < 78; ++i)
      for (int j = 0; j < 78; ++j)
        ASSERT_EQ(tile.data[tile.offset4(0, c, i, j)], float(src.at(0, 0, c)) / 255.0f);
  ASSERT_EQ(out.shape(), (std::vector<int>{2, 2, 3}));
  for (int c = 0; c < 3; ++c) EXPECT_EQ(out.at(1, 1, c), float(src.at(0, 0, c)) / 255.0f);
}

// Checks both ends of the path: the tiles as the network received them, and the joined output with
// its surplus cut off.
TEST(BlockwiseReconstruction, tilesReplicateTheEdgesAndJoinIntoTheEnlargedSource) {
  const auto net = upconv7Like(1);
  // At scale 2 a block of 128 takes 64 source pixels. 128 rows fill two blocks exactly, so the
  // padding is just the 7 of the offset.
  const auto at128 = reconstruct::blockwiseSizes(128, 5, net, 128);
  EXPECT_EQ(at128.nh, 2);
  EXPECT_EQ(at128.in_ph, 7);
  // Two rows too many open a third block: 130 grows by 62 to 192, and with the offset the padding
  // is 62 + 7 = 69. The 5 columns fit into one block.
  const auto at130 = reconstruct::blockwiseSizes(130, 5, net, 128);
  EXPECT_EQ(at130.nh, 3);
  EXPECT_EQ(at130.in_ph, 69);
  EXPECT_EQ(at130.nw, 1);

  // A two-dimensional source of 130 rows, every row and column different.
  const ImageArray src = randomPixels({130, 5}, 3);
  const auto out = reconstruct::blockwise(src, net, 128, 2);
  ASSERT_EQ(out.shape(), (std::vector<int>{260, 10, 1}));
  ASSERT_EQ(net.calls.size(), 2u);  // 3 tiles, 2 a batch
  // The tile number runs on across batches, because the third tile is the first one of the second
  // batch.
  int tile = 0;
  for (const Tensor& batch : net.calls)
    for (int n = 0; n < batch.shape[0]; ++n, ++tile)
      for (int r = 0; r < 78; ++r)
        for (int q = 0; q < 78; ++q) {
          // Tiles step by 64 rows but each begins 7 rows early, so neighbours overlap by 14. Tile
          // 1 starts at row 57 and tile 2 at row 121. Clamping gives the replicated edge: row -7
          // reads row 0, and whatever lies beyond row 129 reads row 129.
          const int row = std::clamp(tile * 64 - 7 + r, 0, 129), column = std::clamp(q - 7, 0, 4);
          ASSERT_EQ(batch.data[batch.offset4(n, 0, r, q)], float(src.at(row, column)) / 255.0f)
              << "tile " << tile << " at " << r << ", " << q;
        }
  for (int i = 0; i < 260; ++i)
    for (int j = 0; j < 10; ++j)
      ASSERT_EQ(out.at(i, j, 0), float(src.at(i / 2, j / 2)) / 255.0f) << i << ", " << j;
}

TEST(BlockwiseReconstruction, tilesGoToTheNetworkInBatchesOfAtMostTheBatchSize) {
  const auto net = vgg7Like(1);
  // 90 columns are filled up to 96, hence three blocks of 32 each way. Nine tiles in batches of
  // four leave a last batch of one, which must not be padded or dropped.
  reconstruct::blockwise(ImageArray({96, 90}), net, 32, 4);  // 3 × 3 tiles
  std::vector<int> counts;
  for (const Tensor& batch : net.calls) counts.push_back(batch.shape[0]);
  EXPECT_EQ(counts, (std::vector<int>{4, 4, 1}));
}

TEST(BlockwiseReconstruction, blockwiseHandsOnTheNetworkValuesUnclamped) {
  // One value lies below and one above the range of a pixel. Equal minimum and maximum show that
  // every sample came through unchanged, so callers of `blockwise` have to clamp for themselves.
  for (const float value : {-0.5f, 1.5f}) {
    const auto net = vgg7Like(3, constant(value));
    const auto out = reconstruct::blockwise(ImageArray({3, 4, 3}), net, 32, 16);
    EXPECT_EQ(out.flat().minCoeff(), value);
    EXPECT_EQ(out.flat().maxCoeff(), value);
  }
}

TEST(BlockwiseReconstruction, imageClampsAndTruncatesTheNetworkValues) {
  // Values are cut to the range 0 to 1 and their fraction is dropped, not rounded: 0.999 × 255 =
  // 254.745 gives 254 and 0.5 × 255 = 127.5 gives 127.
  const std::vector<std::pair<float, int>> cases{{1.0f, 255}, {2.0f, 255},   {0.0f, 0},
                                                 {-1.0f, 0},  {0.999f, 254}, {0.5f, 127}};
  for (const auto& [value, expected] : cases) {
    const auto net = vgg7Like(3, constant(value));
    const auto out = reconstruct::image(Image(QStringLiteral("RGB"), 3, 2), net, 128, 16);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->getextrema(), (std::vector<std::pair<int, int>>(3, {expected, expected})))
        << "network value " << value;
  }
}

TEST(BlockwiseReconstruction, greyStaysGreyAndTheLuminancePathKeepsTheChroma) {
  const ImageArray grey = randomPixels({6, 9}, 5);
  // Both channel counts must return a grey image with the same pixels, so a three-channel network
  // may not turn "L" into "RGB".
  for (const int ch : {1, 3}) {
    const auto net = vgg7Like(ch);
    const auto out = reconstruct::image(imageOf(grey, "L"), net, 32, 16);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->mode(), "L") << ch << " channels";
    EXPECT_EQ(out->toArray(), expectedScaled(grey, 1)) << ch << " channels";
  }
  const auto enlarged = reconstruct::image(imageOf(grey, "L"), upconv7Like(3), 32, 16);
  EXPECT_EQ(enlarged->toArray(), expectedScaled(grey, 2));

  // A one-channel network on colour rebuilds Y; Cb and Cr stay the source's.
  const Image colour = imageOf(randomPixels({6, 9, 3}, 6), "RGB");
  // A constant answer makes the new Y independent of the source, so anything of the source left in
  // the result can only come from its Cb and Cr.
  const auto out = reconstruct::image(colour, vgg7Like(1, constant(0.3f)), 32, 16);
  ImageArray ycbcr = colour.convert("YCbCr").toArray();
  // 0.3 × 255 is about 76.5, which truncates to 76. The expectation then takes the same YCbCr to
  // RGB conversion as the result, so the conversion's own rounding cannot cause a difference.
  for (int i = 0; i < 6; ++i)
    for (int j = 0; j < 9; ++j) ycbcr.at(i, j, 0) = static_cast<quint8>(0.3f * 255.0f);
  EXPECT_EQ(out->mode(), "RGB");
  EXPECT_EQ(out->toArray(), Image::fromArray(ycbcr, "YCbCr").convert("RGB").toArray());

  const auto colourOut = reconstruct::image(colour, upconv7Like(3), 64, 16);
  EXPECT_EQ(colourOut->toArray(), expectedScaled(colour.toArray(), 2));
}

TEST(BlockwiseReconstruction, noImageGivesNoImageWithoutRunningTheNetwork) {
  const auto net = vgg7Like(3);
  EXPECT_FALSE(reconstruct::image(std::nullopt, net, 128, 16));
  EXPECT_TRUE(net.calls.empty());
}

// Networks whose every output pixel sees a fixed window give the same result for every
// block size, equal to one run over the whole edge-padded image; the gates of UpResNet10
// average over a whole tile, so its result changes with the tiling.
TEST(BlockwiseReconstruction, theResultDoesNotDependOnTheBlockSizeExceptWithGates) {
  const ImageArray src = randomPixels({70, 50, 3}, 11);
  for (const char* arch : {"VGG7", "UpConv7", "ResNet10"}) {
    const auto net = waifu2x::archs().at(arch)(3);
    // A new network has only zero weights and would answer zero for any tiling, so the comparison
    // means something only after the random fill.
    testsupport::fillRandom(*net, 21);
    // The offset is in output pixels, so dividing by the scale gives the source pixels to pad: 7
    // for VGG7, 14 / 2 = 7 for UpConv7 and 13 for ResNet10.
    const int pad = net->offset() / net->inner_scale();
    Tensor whole({1, 3, 70 + 2 * pad, 50 + 2 * pad});
    for (int c = 0; c < 3; ++c)
      for (int i = 0; i < whole.shape[2]; ++i)
        for (int j = 0; j < whole.shape[3]; ++j)
          whole.data[whole.offset4(0, c, i, j)] =
              float(src.at(std::clamp(i - pad, 0, 69), std::clamp(j - pad, 0, 49), c)) / 255.0f;
    const Tensor y = net->forward(whole);
    image::Array<float> expected({y.shape[2], y.shape[3], 3});
    for (int c = 0; c < 3; ++c)
      for (int i = 0; i < y.shape[2]; ++i)
        for (int j = 0; j < y.shape[3]; ++j) expected.at(i, j, c) = y.data[y.offset4(0, c, i, j)];
    // The source of 70 × 50 is no multiple of any of these sizes, so each run also has to cut off
    // the padding at the lower and right edges.
    for (const int block : {32, 64, 128}) {
      SCOPED_TRACE(std::string(arch) + " at block size " + std::to_string(block));
      expectClose(reconstruct::blockwise(src, *net, block, 16), expected);
    }
  }
  // Dark above and bright below, so that tiles of different sizes average differently.
  ImageArray halves = src;
  // The top 20 rows end up at 31 or less and the rest at 255. A small tile can lie wholly in one
  // part, while a large one mixes both in its average.
  for (int i = 0; i < 70; ++i)
    for (int j = 0; j < 50; ++j)
      for (int c = 0; c < 3; ++c) halves.at(i, j, c) = i < 20 ? halves.at(i, j, c) / 8 : 255;
  const auto gated = waifu2x::archs().at("UpResNet10")(3);
  testsupport::fillRandom(*gated, 21);
  // Strong gates, so that their averages show.
  for (auto& [name, tensor] : gated->namedParameters())
    if (name.contains("/fc"))
      for (float& w : tensor->data) w *= 30.0f;
  // At scale 2 and 13 pixels of padding, these blocks give tiles of 42 and 90 source pixels, so
  // the gates average over very different areas.
  const auto small = reconstruct::blockwise(halves, *gated, 32, 16);
  const auto large = reconstruct::blockwise(halves, *gated, 128, 16);
  const float scale = large.flat().abs().maxCoeff();
  // Ten times what float rounding gives the networks above.
  EXPECT_GT((small.flat() - large.flat()).abs().maxCoeff(), 10 * 2e-4f * scale);
}

TEST(BlockwiseReconstruction, callsThatCannotBeTiledAreRefusedBeforeAnyTileIsCut) {
  const auto up = upconv7Like(3);
  const auto upGrey = upconv7Like(1);
  const auto grey = vgg7Like(1);
  const Image rgb(QStringLiteral("RGB"), 4, 4);
  struct Case {
    const char* what;
    std::function<void()> call;
  };
  // An odd block cannot be divided by the scale of 2. Enlarging luminance would give a Y plane
  // twice the size of the Cb and Cr it has to be joined with. `image` accepts "L" but `image_tta`
  // does not, and `blockwise` does no colour conversion, so its source must have the network's
  // channel count.
  const std::vector<Case> cases{
      {"odd block size", [&] { reconstruct::image(rgb, up, 127, 16); }},
      {"zero block size",
       [&] {
         reconstruct::blockwise(ImageArray({4, 4, 3}), up, 0, 16);
       }},
      {"negative block size", [&] { reconstruct::image_tta(rgb, up, 2, -128, 16); }},
      {"zero batch size", [&] { reconstruct::image(rgb, up, 128, 0); }},
      {"no rows",
       [&] {
         reconstruct::blockwise(ImageArray({0, 4, 3}), up, 128, 16);
       }},
      {"no columns", [&] { reconstruct::image(Image(QStringLiteral("RGB"), 0, 3), up, 128, 16); }},
      {"enlarging luminance", [&] { reconstruct::image(rgb, upGrey, 128, 16); }},
      {"enlarging luminance with augmentation",
       [&] { reconstruct::image_tta(rgb, upGrey, 8, 128, 16); }},
      {"RGBA", [&] { reconstruct::image(rgb.convert("RGBA"), up, 128, 16); }},
      {"YCbCr", [&] { reconstruct::image(rgb.convert("YCbCr"), grey, 128, 16); }},
      {"L with augmentation", [&] { reconstruct::image_tta(rgb.convert("L"), grey, 2, 128, 16); }},
      {"channel count",
       [&] {
         reconstruct::blockwise(ImageArray({4, 4, 3}), grey, 128, 16);
       }},
  };
  for (const Case& c : cases) EXPECT_THROW(c.call(), NetworkError) << c.what;
  EXPECT_TRUE(up.calls.empty());
  EXPECT_TRUE(upGrey.calls.empty());
  EXPECT_TRUE(grey.calls.empty());
}

// ---- Test-time augmentation ----------------------------------------------------

TEST(TestTimeAugmentation, theNetworksIdentityGivesTheImageBackAtEveryLevel) {
  const ImageArray src = randomPixels({5, 7, 3}, 8);  // not square
  const std::vector<std::pair<int, std::string>> levels{
      {2, "0 1 "}, {4, "0 1 2 3 "}, {8, "0 1 2 3 4 5 6 7 "}, {3, "0 "}};
  for (const auto& [level, printed] : levels) {
    // A new network for each level keeps the count of calls below from including earlier levels.
    const auto net = vgg7Like(3);
    // `image_tta` prints the number of each pattern as it goes. GoogleTest allows only one capture
    // of stdout at a time, so each must be collected before the next begins.
    testing::internal::CaptureStdout();
    const Image out = reconstruct::image_tta(imageOf(src, "RGB"), net, level, 32, 16);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), printed);
    EXPECT_EQ(out.toArray(), expectedScaled(src, 1, roundTripAveraged)) << "level " << level;
    // Each pattern prints one digit and a space, so half the length is the number of patterns. The
    // image fits in a single tile, which makes one call for each pattern: 16 characters, 8 calls.
    EXPECT_EQ(net.calls.size(), printed.size() / 2);
  }
  // With an offset of 0 there is no border to replicate, so this covers turning back results that
  // are larger than the source.
  const auto doubling = StandInNetwork(3, 0, 2, nearest);
  testing::internal::CaptureStdout();
  const Image doubled = reconstruct::image_tta(imageOf(src, "RGB"), doubling, 8, 32, 16);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(doubled.toArray(), expectedScaled(src, 2, roundTripAveraged));
}

TEST(TestTimeAugmentation, patternsComeInTheirOrderAndTheirInversesUndoThem) {
  const Image src = imageOf(randomPixels({2, 3, 3}, 9), "RGB");
  const Image lr = src.transpose(Transpose::FLIP_LEFT_RIGHT);
  // Entries 0 to 3 are the source turned by quarter turns, and 4 to 7 are the mirrored source
  // turned the same way. The indexes below refer to this order.
  const std::vector<Image> table{src,
                                 src.transpose(Transpose::ROTATE_90),
                                 src.transpose(Transpose::ROTATE_180),
                                 src.transpose(Transpose::ROTATE_270),
                                 lr,
                                 lr.transpose(Transpose::ROTATE_90),
                                 lr.transpose(Transpose::ROTATE_180),
                                 lr.transpose(Transpose::ROTATE_270)};
  // Level 2 takes the source and its mirror image, level 4 the four patterns that keep width and
  // height, level 8 all of them. Any other level tried here, even 16 or 0, falls back to the
  // source alone.
  const std::vector<std::pair<int, std::vector<int>>> selections{
      {2, {0, 4}}, {4, {0, 2, 4, 6}}, {8, {0, 1, 2, 3, 4, 5, 6, 7}}, {1, {0}}, {3, {0}},
      {16, {0}},   {0, {0}}};
  image::Array<float> original(src.toArray().shape());
  original.flat() = src.toArray().flat().cast<float>();
  for (const auto& [level, indexes] : selections) {
    const auto patterns = reconstruct::get_tta_patterns(src, level);
    ASSERT_EQ(patterns.size(), indexes.size()) << "level " << level;
    for (size_t k = 0; k < indexes.size(); ++k) {
      const auto& pattern = patterns[k];
      EXPECT_EQ(pattern.image.toArray(), table[size_t(indexes[k])].toArray());
      // The untouched source carries no inverse, so a caller has to test for one before calling
      // it.
      EXPECT_EQ(bool(pattern.inverse), indexes[k] != 0);
      if (!pattern.inverse) continue;
      // Inverses work on float arrays, since they are applied to network results before these
      // become bytes. Moving pixels does no arithmetic, so exact equality can be asked for.
      image::Array<float> turned(pattern.image.toArray().shape());
      turned.flat() = pattern.image.toArray().flat().cast<float>();
      EXPECT_EQ(pattern.inverse(turned), original) << "pattern " << indexes[k];
    }
  }
  // The 90° pattern swaps width and height: its top left is the source's top right.
  EXPECT_EQ(table[1].width(), 2);
  EXPECT_EQ(table[1].getpixel(0, 0), src.getpixel(2, 0));
}

TEST(TestTimeAugmentation, resultsAreAveragedBeforeTheyAreClamped) {
  // The first pass answers 1.25, the second 0.5: (1.25 + 0.5) / 2 × 255 = 223.125.
  const auto alternating = vgg7Like(3, [](const StandInNetwork& net, const Tensor& x) {
    // The 3 × 3 image is one tile, so the two patterns make two calls and the count tells them
    // apart. Clamping before averaging would give (1 + 0.5) / 2 × 255 = 191.25 instead.
    return constant(net.calls.size() == 1 ? 1.25f : 0.5f)(net, x);
  });
  testing::internal::CaptureStdout();
  const Image averaged =
      reconstruct::image_tta(Image(QStringLiteral("RGB"), 3, 3), alternating, 2, 32, 16);
  const Image half = reconstruct::image_tta(Image(QStringLiteral("RGB"), 3, 3),
                                            vgg7Like(3, constant(0.5f)), 2, 32, 16);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(averaged.getextrema(), (std::vector<std::pair<int, int>>(3, {223, 223})));
  EXPECT_EQ(half.getextrema(), (std::vector<std::pair<int, int>>(3, {127, 127})));
}

TEST(TestTimeAugmentation, theLuminancePathAveragesYAndKeepsCbAndCr) {
  const Image src = imageOf(randomPixels({4, 6, 3}, 10), "RGB");
  testing::internal::CaptureStdout();
  const Image out = reconstruct::image_tta(src, vgg7Like(1, constant(0.3f)), 8, 32, 16);
  testing::internal::GetCapturedStdout();
  ImageArray ycbcr = src.convert("YCbCr").toArray();
  // The constant answer looks the same in every orientation, so all eight passes agree on Y and
  // the average truncates to 76, just as without augmentation.
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 6; ++j) ycbcr.at(i, j, 0) = static_cast<quint8>(double(0.3f) * 255.0);
  EXPECT_EQ(out.toArray(), Image::fromArray(ycbcr, "YCbCr").convert("RGB").toArray());
}
