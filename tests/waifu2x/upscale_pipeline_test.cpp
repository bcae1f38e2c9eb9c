/*
 * Runs the upscaling and denoising calls on small images with a recording network in place of a
 * trained one, to check passes, console text, modes and sizes. A test builds a source and a
 * StandInNetwork, makes the call inside printed(), then compares the returned text and image with
 * what it expects. The network answers with nearest, so a flat colour has to come back unchanged,
 * and its stored calls show how often it was reached.
 */
#include "waifu2x/waifu2x.h"

#include "upscaler_stand_in.h"

#include <gtest/gtest.h>

#include <QVariantList>

using image::Image;
using image::Pixel;
using testsupport::StandInNetwork;
using waifu2x::UpscalerOptions;

namespace {

UpscalerOptions atRatio(double ratio) {
  UpscalerOptions cfg;
  cfg.scale_ratio = ratio;
  return cfg;
}

// What a call printed, with its result.
template <typename Call>
std::pair<std::string, Image> printed(Call call) {
  // The capture has to end on both paths, because gtest allows one stdout capture at a time and
  // aborts if a second is started.
  testing::internal::CaptureStdout();
  try {
    Image result = call();
    return {testing::internal::GetCapturedStdout(), std::move(result)};
  } catch (...) {
    testing::internal::GetCapturedStdout();
    throw;
  }
}

Image rgbaImage(int width, int height) {
  Image image = Image::filled("RGBA", width, height, Pixel{{10, 20, 30, 255}, 4});
  // One clear corner in an opaque image shows whether alpha keeps its place; the colour under it
  // stays the same, so only alpha differs.
  image.putpixel(0, 0, Pixel{{10, 20, 30, 0}, 4});
  return image;
}

TEST(UpscalePipeline, RatiosPassesAndTexts) {
  const std::string pass = "2.0x scaling... OK\n";
  const std::string resize = "Resizing... OK\n";
  struct Case {
    double ratio;
    std::string texts;
    int width, height;
  };
  // Passes double the size until the ratio is reached, then a resize corrects it: 3.0 goes 10x7,
  // 20x14, 40x28 and back to 30x21. Halves go to the even side: 7 * 1.5 = 10.5 gives 10, and 7 *
  // 0.5 = 3.5 gives 4.
  const Case cases[] = {
      {2.0, pass, 20, 14},
      {1.5, pass + resize, 15, 10},
      {3.0, pass + pass + resize, 30, 21},
      {4.0, pass + pass, 40, 28},
      {1.0, "", 10, 7},
      {0.5, resize, 5, 4},
  };
  const Image src = Image::filled("RGB", 10, 7, Pixel{{10, 20, 30}, 3});
  // Texts and sizes must be the same whether or not the network enlarges by itself.
  for (int innerScale : {1, 2}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "inner_scale " << innerScale << ", ratio " << c.ratio);
      StandInNetwork model(3, 2, innerScale, testsupport::nearest);
      const auto [texts, result] =
          printed([&] { return waifu2x::upscale_image(atRatio(c.ratio), src, model); });
      EXPECT_EQ(texts, c.texts);
      EXPECT_EQ(result.mode(), "RGB");
      EXPECT_EQ(result.width(), c.width);
      EXPECT_EQ(result.height(), c.height);
      EXPECT_EQ(result.getpixel(c.width / 2, c.height / 2), Pixel({{10, 20, 30}, 3}));
      EXPECT_EQ(model.calls.empty(), c.ratio <= 1.0);
    }
  }
}

TEST(UpscalePipeline, AlphaFollowsTheColour) {
  StandInNetwork model(3, 2, 2, testsupport::nearest);
  const auto [texts, result] =
      printed([&] { return waifu2x::upscale_image(atRatio(3.0), rgbaImage(10, 7), model); });
  EXPECT_EQ(texts,
            "Splitting alpha channel... OK\n2.0x scaling... OK\n2.0x scaling... OK\n"
            "Resizing... OK\n");
  EXPECT_EQ(result.mode(), "RGBA");
  EXPECT_EQ(result.width(), 30);
  EXPECT_EQ(result.height(), 21);
  EXPECT_EQ(result.getpixel(0, 0)[3], 0);
  EXPECT_EQ(result.getpixel(29, 20)[3], 255);

  // 5 * 2.5 = 12.5, which rounds to the even 12.
  StandInNetwork square(3, 2, 1, testsupport::nearest);
  const Image odd =
      printed([&] { return waifu2x::upscale_image(atRatio(2.5), rgbaImage(5, 5), square); }).second;
  EXPECT_EQ(odd.width(), 12);
  EXPECT_EQ(odd.height(), 12);
}

TEST(UpscalePipeline, Modes) {
  Image la = Image::filled("LA", 4, 4, Pixel{{90, 128}, 2});
  Image withTable("P", 4, 4);
  withTable.setPalette(QByteArray("\x10\x20\x30\x40\x50\x60", 6));
  // The length is given because the first byte is zero and would end a plain C string.
  withTable.info().insert("transparency", QByteArray("\x00\xff", 2));
  Image withIndex = withTable;
  // The insert replaces the table copied from withTable, so the key is now a single index.
  withIndex.info().insert("transparency", 0);
  Image rgbKey = Image::filled("RGB", 4, 4, Pixel{{1, 2, 3}, 3});
  rgbKey.info().insert("transparency", QVariantList{1, 2, 3});
  const struct {
    const char* name;
    Image src;
    const char* mode;
    int alpha;  // of pixel (0, 0), or -1 without alpha
  } cases[] = {
      {"LA", la, "RGBA", 128},
      {"P with an alpha table", withTable, "RGBA", 0},
      {"P with an index", withIndex, "RGB", -1},
      {"RGB with a colour", rgbKey, "RGB", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StandInNetwork model(3, 2, 2, testsupport::nearest);
    const Image result =
        printed([&] { return waifu2x::upscale_image(atRatio(2.0), c.src, model); }).second;
    EXPECT_EQ(result.mode(), c.mode);
    EXPECT_EQ(result.width(), 8);
    // An RGB result has no fourth channel to read.
    if (c.alpha >= 0) {
      EXPECT_EQ(result.getpixel(0, 0)[3], c.alpha);
    }
  }
}

TEST(UpscalePipeline, NoiseScaleAndAlphaNetworksPassByPass) {
  StandInNetwork noiseScale(3, 2, 2, testsupport::nearest);
  StandInNetwork alpha(3, 2, 2, testsupport::nearest);
  const Image result =
      printed([&] {
        return waifu2x::upscale_image(atRatio(4.0), rgbaImage(6, 6), noiseScale, &alpha);
      }).second;
  EXPECT_EQ(result.width(), 24);
  // Pass 1: the colour through "noise_scale", the alpha through "alpha"; pass 2: both
  // through "alpha".
  ASSERT_EQ(noiseScale.calls.size(), 1u);
  ASSERT_EQ(alpha.calls.size(), 3u);
}

TEST(UpscalePipeline, Denoise) {
  UpscalerOptions cfg;
  cfg.noise_level = 2;
  // With inner scale 2 the network's answer is larger than the image, yet the result must keep the
  // source's 6x5.
  for (int innerScale : {1, 2}) {
    SCOPED_TRACE(innerScale);
    StandInNetwork model(3, 2, innerScale, testsupport::nearest);
    const auto [texts, result] =
        printed([&] { return waifu2x::denoise_image(cfg, rgbaImage(6, 5), model); });
    EXPECT_EQ(texts, "Splitting alpha channel... OK\nLevel 2 denoising... OK\n");
    EXPECT_EQ(result.mode(), "RGBA");
    EXPECT_EQ(result.width(), 6);
    EXPECT_EQ(result.height(), 5);
    EXPECT_EQ(result.getpixel(0, 0)[3], 0);
    EXPECT_EQ(result.getpixel(5, 4), Pixel({{10, 20, 30, 255}, 4}));
  }

  StandInNetwork model(3, 2, 2, testsupport::nearest);
  // Captured by hand, since printed() drops the text when the call throws. The text shows that
  // alpha is split before the ratio is rejected, and the network is not reached.
  testing::internal::CaptureStdout();
  EXPECT_THROW(waifu2x::upscale_image(atRatio(0.0), rgbaImage(4, 4), model), std::domain_error);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Splitting alpha channel... OK\n");
  EXPECT_TRUE(model.calls.empty());
}

}  // namespace
