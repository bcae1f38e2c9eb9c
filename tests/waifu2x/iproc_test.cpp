#include "waifu2x/iproc.h"

#include "support/image_files.h"
#include "support/temp_dir.h"
#include "upscaler_stand_in.h"

#include <gtest/gtest.h>

#include <cmath>

using image::Image;
using image::ImageArray;
using image::Pixel;
using testsupport::PngColour;
using testsupport::PngPicture;
using testsupport::randomPixels;
using testsupport::StandInNetwork;
using waifu2x::iproc::ImageLibraryMissing;
namespace iproc = waifu2x::iproc;

namespace {

// Only the offset varies between tests, because it sets how many passes alpha_make_border makes: 7
// lets colour travel seven pixels, 1 a single pixel.
StandInNetwork withOffset(int offset) {
  return StandInNetwork(3, offset, 1, testsupport::nearest);
}

Image grey(const ImageArray& a) {
  return Image::fromArray(a, QStringLiteral("L"));
}

// The unused fourth value is 0 and the band count 3, so the result can be compared whole with what
// getpixel gives for an RGB image.
Pixel rgb(int r, int g, int b) {
  return {{r, g, b, 0}, 3};
}

// A one-row PNG of these samples.
PngPicture oneRow(PngColour colour, std::vector<int> samples) {
  // The width must be worked out before `samples` is moved from. Twelve Rgba samples, for example,
  // make 12 / 4 = 3 pixels.
  PngPicture picture;
  picture.colour = colour;
  picture.width = static_cast<int>(samples.size()) / testsupport::channelsOf(colour);
  picture.samples = std::move(samples);
  return picture;
}

ImageArray readPng(const testsupport::TempDir& dir, const PngPicture& picture) {
  return iproc::read_image_rgb_uint8(dir.writeFile("in.png", testsupport::encodePng(picture)));
}

// Values follow memory order, row by row with the channels of a pixel together. As int they print
// as numbers in a failure, where bytes would print as characters.
std::vector<int> pixelsOf(const ImageArray& a) {
  return std::vector<int>(a.data(), a.data() + a.size());
}

}  // namespace

// ---- Alpha border ----------------------------------------------------------------

TEST(UpscalerImageFunctions, filledPixelsKeepTheirColourAndAnEmptyImageTurnsBlack) {
  const Image colour = Image::fromArray(randomPixels({9, 11, 3}, 1), "RGB");
  ImageArray alpha = randomPixels({9, 11}, 2);
  // Raises each 0 to 1, so that no pixel counts as empty and the border has nothing to fill.
  for (size_t i = 0; i < alpha.size(); ++i) alpha.data()[i] = std::max<quint8>(alpha.data()[i], 1);
  alpha.at(4, 4) = 1;  // barely visible counts as filled
  EXPECT_EQ(iproc::alpha_make_border(colour, grey(alpha), withOffset(7)).toArray(),
            colour.toArray());

  // With alpha 0 everywhere there is no filled pixel to spread from, so the random colours must
  // all give way to black: a minimum and maximum of 0 in each of the three bands.
  const Image black = iproc::alpha_make_border(colour, grey(ImageArray({9, 11})), withOffset(7));
  EXPECT_EQ(black.getextrema(), (std::vector<std::pair<int, int>>(3, {0, 0})));
}

TEST(UpscalerImageFunctions, colourSpreadsOneRingAPassFromTheFilledPixels) {
  Image colour = Image(QStringLiteral("RGB"), 40, 40);
  colour.putpixel(20, 20, rgb(200, 100, 0));
  ImageArray alpha({40, 40});
  alpha.at(20, 20) = 255;
  const Image out = iproc::alpha_make_border(colour, grey(alpha), withOffset(7));
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) {
      // Diagonal neighbours count as one step, so a ring is a square: pixel (23, 18) lies in ring
      // max(3, 2) = 3. An offset of 7 gives seven passes, hence black from ring 8 outwards.
      const int ring = std::max(std::abs(x - 20), std::abs(y - 20));
      if (ring > 7) {
        ASSERT_EQ(out.getpixel(x, y), rgb(0, 0, 0)) << x << ", " << y;
      } else if (ring == 0) {
        EXPECT_EQ(out.getpixel(x, y), rgb(200, 100, 0));
      } else if (ring == 1) {
        // Filled from one neighbour: the divisor 1 + eps is a little above 1.
        EXPECT_EQ(out.getpixel(x, y), rgb(199, 99, 0)) << x << ", " << y;
      }
    }

  // Two neighbours of one colour give that colour exactly.
  Image row(QStringLiteral("RGB"), 3, 1);
  row.putpixel(0, 0, rgb(10, 20, 30));
  row.putpixel(2, 0, rgb(10, 20, 30));
  // Only the middle pixel is empty, and it touches both filled ones, so the single pass of offset
  // 1 is enough to reach it.
  ImageArray rowAlpha({1, 3});
  rowAlpha.at(0, 0) = rowAlpha.at(0, 2) = 255;
  EXPECT_EQ(iproc::alpha_make_border(row, grey(rowAlpha), withOffset(1)).getpixel(1, 0),
            rgb(10, 20, 30));
}

// ---- Nearest-neighbour scaling ---------------------------------------------------

TEST(UpscalerImageFunctions, nearestScalingEnlargesImagesAndRefusesOtherValues) {
  EXPECT_FALSE(iproc::nn_scaling(std::optional<Image>(), 2));
  EXPECT_FALSE(iproc::nn_scaling(std::any(), 2).has_value());

  const ImageArray small = randomPixels({2, 3, 4}, 3);
  const std::any doubled = iproc::nn_scaling(std::any(Image::fromArray(small, "RGBA")), 2);
  // This refers to the image held inside `doubled`, which must therefore outlive it.
  const Image& big = std::any_cast<const Image&>(doubled);
  EXPECT_EQ(big.mode(), "RGBA");
  // Shapes run height, width, channels: 2 × 3 pixels become 4 × 6 and the four channels stay.
  // Output rows 0 and 1 both come from source row 0, which is the i / 2 below.
  ASSERT_EQ(big.toArray().shape(), (std::vector<int>{4, 6, 4}));
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 6; ++j)
      for (int c = 0; c < 4; ++c) ASSERT_EQ(big.toArray().at(i, j, c), small.at(i / 2, j / 2, c));

  // 3 × 1.5 = 4.5, and the fraction is dropped to give 4.
  const auto threeHalves = iproc::nn_scaling(Image(QStringLiteral("L"), 3, 3), 1.5);
  EXPECT_EQ(threeHalves.width(), 4);
  EXPECT_EQ(threeHalves.height(), 4);

  for (const std::any& value : {std::any(2), std::any(QStringLiteral("picture.png"))}) {
    try {
      iproc::nn_scaling(value, 2);
      ADD_FAILURE() << "no error";
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), "Unknown image type");
    }
  }
  // An array is told apart from an unknown type: it belongs to the library that is absent, so the
  // error is a different one.
  EXPECT_THROW(iproc::nn_scaling(std::any(small), 2), ImageLibraryMissing);
}

TEST(UpscalerImageFunctions, theSecondImageLibrarysFunctionsSayItIsMissing) {
  // Declared outside the try block so that its settings can still be read after jpeg has thrown.
  iproc::Wand wand;
  try {
    iproc::jpeg(wand);
    ADD_FAILURE() << "no error";
  } catch (const ImageLibraryMissing& e) {
    EXPECT_NE(std::string(e.what()).find("optional image library"), std::string::npos);
  }
  // The settings are made before the library is needed.
  EXPECT_EQ(wand.format, "jpg");
  EXPECT_EQ(wand.compression_quality, 90);
  EXPECT_EQ(wand.options.at("jpeg:sampling-factor"), "1x1,1x1,1x1");
  EXPECT_THROW(iproc::array_to_wand(randomPixels({2, 2, 3}, 1)), ImageLibraryMissing);
  EXPECT_THROW(iproc::wand_to_array(wand), ImageLibraryMissing);
}

// ---- Reading ---------------------------------------------------------------------

TEST(UpscalerImageFunctions, transparentPixelsAreReadOverGrey) {
  testsupport::TempDir dir;
  const PngPicture rgba =
      oneRow(PngColour::Rgba, {10, 20, 30, 0, 10, 20, 30, 255, 0, 255, 100, 128});
  // Half transparent: (0 × 128 + 128 × 127 + 127) / 255 = 64, and so on.
  EXPECT_EQ(pixelsOf(readPng(dir, rgba)),
            (std::vector<int>{128, 128, 128, 10, 20, 30, 64, 192, 114}));

  const PngPicture la = oneRow(PngColour::GreyAlpha, {200, 0, 200, 255});
  EXPECT_EQ(pixelsOf(readPng(dir, la)), (std::vector<int>{128, 128, 128, 200, 200, 200}));

  // A palette with a table of alphas is composed; one with a transparent index is not.
  PngPicture table = oneRow(PngColour::Palette, {0, 1, 2});
  table.palette = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
  table.alphaTable = {0, 0, 255};
  EXPECT_EQ(pixelsOf(readPng(dir, table)),
            (std::vector<int>{128, 128, 128, 128, 128, 128, 0, 0, 255}));
  PngPicture index = table;
  // A single 0 among opaque entries counts as a transparent index, so colour 1 stays green instead
  // of turning grey. Colour 2 lies past the end of the table and is opaque.
  index.alphaTable = {255, 0};
  EXPECT_EQ(pixelsOf(readPng(dir, index)), (std::vector<int>{255, 0, 0, 0, 255, 0, 0, 0, 255}));
}

// ---- Measures --------------------------------------------------------------------

TEST(UpscalerImageFunctions, psnrOfArraysClippedToTheRange) {
  image::Array<float> y({2, 2}, 0.5f), t({2, 2}, 0.5f);
  EXPECT_EQ(iproc::clipped_psnr(y, t), std::numeric_limits<double>::infinity());
  // Both arrays are clipped to 0..1 first: −1 and −3 become 0, 1.5 and 7 become 1. Nothing differs
  // after that, so the error is 0 and the ratio infinite.
  y.flat() << -1.0f, 0.5f, 1.5f, 0.25f;
  t.flat() << -3.0f, 0.5f, 7.0f, 0.25f;
  EXPECT_EQ(iproc::clipped_psnr(y, t), std::numeric_limits<double>::infinity());
  // The largest possible difference gives a mean squared error of 1, and 10 · log10(1 / 1) = 0 dB.
  EXPECT_EQ(iproc::clipped_psnr(image::Array<float>({3}, 0.0f), image::Array<float>({3}, 1.0f)),
            0.0);
  // mse 0.01 over a peak of 1: 20 dB.
  EXPECT_NEAR(iproc::clipped_psnr(image::Array<float>({4}, 0.2f), image::Array<float>({4}, 0.3f)),
              20.0, 1e-4);
}

TEST(UpscalerImageFunctions, pcacovReshapesTheInterleavedValues) {
  // A constant image has no variance, so all three eigenvalues are exactly 0. The eigenvectors are
  // then arbitrary and are not compared.
  const auto [flatValues, flatVectors] = iproc::pcacov(ImageArray({3, 4, 3}, 77));
  EXPECT_EQ(flatValues, Eigen::Vector3d::Zero());

  // Read as rows of 4 values: (1 1 3 3), (7 3 7 3), (0 6 6 0), uncorrelated with variances
  // 4/3, 16/3 and 12. Split by channel the values would be correlated.
  ImageArray x({2, 2, 3});
  const std::vector<quint8> values{1, 1, 3, 3, 7, 3, 7, 3, 0, 6, 6, 0};
  std::copy(values.begin(), values.end(), x.data());
  const auto [ce, cv] = iproc::pcacov(x);
  // Eigenvalues come in ascending order. The first row has mean 2 and squared deviations adding up
  // to 4, divided by 4 − 1 because this is the sample covariance.
  EXPECT_NEAR(ce(0), 4.0 / 3, 1e-12);
  EXPECT_NEAR(ce(1), 16.0 / 3, 1e-12);
  EXPECT_NEAR(ce(2), 12.0, 1e-12);
  // Eigenvectors up to sign: the unit axes.
  EXPECT_TRUE(cv.cwiseAbs().isApprox(Eigen::Matrix3d::Identity(), 1e-12)) << cv;

  // One pixel leaves a divisor of 1 − 1 = 0, and a two-dimensional array has no channel axis; both
  // are refused.
  EXPECT_THROW(iproc::pcacov(ImageArray({1, 1, 3})), std::invalid_argument);
  EXPECT_THROW(iproc::pcacov(ImageArray({2, 2})), std::invalid_argument);
}
