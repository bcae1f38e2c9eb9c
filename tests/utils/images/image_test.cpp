/*
 * Checks the Image class from reading files to writing them. Pictures made by the support
 * encoders, or built from short sample lists with fromSamples, go through decoding, mode
 * conversion, resizing, sharpening, turning, array exchange and pasting, and samplesOf reads the
 * result back as plain numbers. Expected values come from formulas worked by hand or from round
 * trips through PNG and WebP. The info map travels with an image and carries its transparency and
 * ICC profile, so several tests check what each step does to it.
 */
#include "utils/images/image.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QColorSpace>
#include <QFile>
#include <QImage>
#include <QImageReader>

#include "support/image_files.h"
#include "support/temp_dir.h"

using image::Image;
using image::ImageError;
using testsupport::channelsOf;
using testsupport::PngColour;
using testsupport::PngPicture;

namespace {

// Samples that differ from pixel to pixel, within `bitDepth` bits.
std::vector<int> varied(int count, int bitDepth, int seed = 7) {
  // A linear congruential generator, so the same seed gives the same samples on every run. The
  // unsigned state wraps around on overflow, which the language defines. The lowest eight bits are
  // shifted out because they repeat after few steps.
  std::vector<int> samples;
  const int max = (1 << bitDepth) - 1;
  unsigned state = static_cast<unsigned>(seed);
  for (int i = 0; i < count; ++i) {
    state = state * 1103515245u + 12345u;
    samples.push_back(static_cast<int>((state >> 8) % static_cast<unsigned>(max + 1)));
  }
  return samples;
}

// The value expected after reading. Sixteen bits keep the high byte, so 0x1234 becomes 0x12, and
// fewer than eight bits are stretched to the full range, so 3 of 15 becomes 51. Palette samples
// are indices and must be returned before any scaling.
int as8Bits(int value, int bitDepth, PngColour colour) {
  if (colour == PngColour::Palette) return value;
  if (bitDepth == 16) return value >> 8;
  if (bitDepth < 8) return value * 255 / ((1 << bitDepth) - 1);
  return value;
}

// The samples fill the image row by row with the bands of a pixel side by side. There must be no
// more of them than width times height times bands, as the loop runs over the list and not over
// the image.
Image fromSamples(const QString& mode, int width, int height, const std::vector<int>& samples) {
  Image img(mode, width, height);
  for (size_t i = 0; i < samples.size(); ++i) img.bits()[i] = static_cast<quint8>(samples[i]);
  return img;
}

// Reads all rows as one run, which relies on rows that follow each other without padding.
std::vector<int> samplesOf(const Image& img) {
  const size_t count = static_cast<size_t>(img.width() * img.height() * img.bandCount());
  return std::vector<int>(img.bits(), img.bits() + count);
}

}  // namespace

TEST(ImageLayer, readsTheModeSamplesAndTransparencyKindOfEveryPngColourType) {
  struct Case {
    const char* name;
    PngPicture picture;
    const char* mode;
    QVariant transparency;
  };
  // Four colours, so an image that uses them has a palette of 12 bytes.
  std::vector<std::array<int, 3>> palette4 = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
  // A width of 9 does not fill whole bytes at 1, 2 or 4 bits, so each packed row ends in spare
  // bits that the reader has to skip.
  const auto picture = [](PngColour colour, int depth, bool interlaced = false) {
    PngPicture s;
    s.colour = colour;
    s.width = 9;
    s.height = 7;
    s.bitDepth = depth;
    s.interlaced = interlaced;
    // Palette samples are limited to two bits at any depth, which keeps the indices within the
    // four colours.
    s.samples = varied(s.width * s.height * channelsOf(colour),
                       colour == PngColour::Palette ? std::min(depth, 2) : depth);
    return s;
  };
  std::vector<Case> cases;
  for (int depth : {1, 2, 4, 8, 16})
    cases.push_back({"grey", picture(PngColour::Grey, depth), "L", QVariant()});
  cases.push_back({"grey interlaced", picture(PngColour::Grey, 8, true), "L", QVariant()});
  {
    PngPicture s = picture(PngColour::Grey, 4);
    // The transparent value is scaled like the samples: 3 at four bits becomes 3 × 17 = 51.
    s.transparent = std::array<int, 3>{3, 0, 0};
    cases.push_back({"grey with a transparent value, 4 bits", s, "L", QVariant(3 * 17)});
    PngPicture wide = picture(PngColour::Grey, 16);
    wide.transparent = std::array<int, 3>{0x1234, 0, 0};
    cases.push_back({"grey with a transparent value, 16 bits", wide, "L", QVariant(0x12)});
  }
  for (int depth : {8, 16})
    cases.push_back({"grey and alpha", picture(PngColour::GreyAlpha, depth), "LA", QVariant()});
  for (int depth : {2, 4, 8}) {
    PngPicture s = picture(PngColour::Palette, depth);
    s.palette = palette4;
    cases.push_back({"palette", s, "P", QVariant()});
  }
  {
    PngPicture table = picture(PngColour::Palette, 8);
    table.palette = palette4;
    // Covers only three of the four colours and holds an alpha between 0 and 255, so the
    // transparency is reported as the bytes of the table.
    table.alphaTable = {255, 128, 0};
    cases.push_back(
        {"palette with an alpha table", table, "P", QVariant(QByteArray("\xff\x80\x00", 3))});
    PngPicture single = picture(PngColour::Palette, 2, true);
    single.palette = palette4;
    // One index is fully transparent and the others opaque, and this is reported as the index 2
    // instead of a table.
    single.alphaTable = {255, 255, 0};
    cases.push_back({"palette with one transparent index", single, "P", QVariant(2)});
  }
  for (int depth : {8, 16}) {
    cases.push_back({"colour", picture(PngColour::Rgb, depth), "RGB", QVariant()});
    cases.push_back({"colour and alpha", picture(PngColour::Rgba, depth), "RGBA", QVariant()});
    cases.push_back(
        {"colour and alpha interlaced", picture(PngColour::Rgba, depth, true), "RGBA", QVariant()});
  }
  {
    PngPicture s = picture(PngColour::Rgb, 16);
    // The high bytes of the three values are 1, 2 and 255, in line with the way 16-bit samples are
    // read.
    s.transparent = std::array<int, 3>{0x0100, 0x0203, 0xfffe};
    cases.push_back({"colour with a transparent colour", s, "RGB", QVariantList{1, 2, 255}});
  }

  testsupport::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.picture.bitDepth));
    // The folder name contains a space, so the path handling is tested along with the decoding.
    const QString path = dir.writeFile("a b/x.png", testsupport::encodePng(c.picture));
    const Image img = Image::open(path);
    EXPECT_EQ(img.mode(), QString::fromLatin1(c.mode));
    EXPECT_EQ(img.width(), c.picture.width);
    EXPECT_EQ(img.height(), c.picture.height);
    EXPECT_EQ(img.info().value("transparency"), c.transparency);
    std::vector<int> expected;
    for (int v : c.picture.samples)
      expected.push_back(as8Bits(v, c.picture.bitDepth, c.picture.colour));
    EXPECT_EQ(samplesOf(img), expected);
    if (c.picture.colour == PngColour::Palette) {
      EXPECT_EQ(img.palette().size(), 12);
    }

    // Saved in its own mode, it reads back the same, transparency kind included.
    const Image again = Image::decode(img.toPng(), "saved");
    EXPECT_EQ(again.mode(), img.mode());
    EXPECT_EQ(samplesOf(again), samplesOf(img));
    EXPECT_EQ(again.info().value("transparency"), c.transparency);
  }
}

TEST(ImageLayer, aFileCutShortIsReadAsFarAsItsDataGoesAndTheRestIsZero) {
  PngPicture picture;
  picture.colour = PngColour::Rgb;
  picture.width = 32;
  picture.height = 32;
  picture.samples = varied(32 * 32 * 3, 8);
  // Half of this data holds the first row in full but does not reach the last one, so the two rows
  // checked below show both sides of the cut.
  const QByteArray png = testsupport::encodePng(picture);
  const Image full = Image::decode(png, "full");
  const Image cut = Image::decode(png.left(png.size() / 2), "cut");
  EXPECT_EQ(cut.width(), 32);
  // A row takes 32 × 3 = 96 bytes.
  const std::vector<int> fullRow0(full.scanLine(0), full.scanLine(0) + 96);
  EXPECT_EQ(std::vector<int>(cut.scanLine(0), cut.scanLine(0) + 96), fullRow0);
  EXPECT_EQ(std::vector<int>(cut.scanLine(31), cut.scanLine(31) + 96), std::vector<int>(96, 0));

  const QByteArray jpeg = testsupport::encodeJpeg(64, 64, 3, varied(64 * 64 * 3, 8));
  const Image fullJpeg = Image::decode(jpeg, "full.jpg");
  const Image cutJpeg = Image::decode(jpeg.left(jpeg.size() / 2), "cut.jpg");
  EXPECT_EQ(cutJpeg.mode(), "RGB");
  EXPECT_EQ(cutJpeg.height(), 64);
  // A row takes 64 × 3 = 192 bytes. The first row must equal the one from the whole file exactly.
  EXPECT_EQ(std::vector<int>(cutJpeg.scanLine(0), cutJpeg.scanLine(0) + 192),
            std::vector<int>(fullJpeg.scanLine(0), fullJpeg.scanLine(0) + 192));
  EXPECT_EQ(std::vector<int>(cutJpeg.scanLine(63), cutJpeg.scanLine(63) + 192),
            std::vector<int>(192, 0));
  EXPECT_EQ(Image::decode(testsupport::encodeJpeg(4, 4, 1, varied(16, 8)), "grey.jpg").mode(), "L");

  // Data that is there but broken is no image.
  QByteArray broken = png;
  // The PNG signature and header chunk take the first 33 bytes, so the size can still be read and
  // the damage lies behind it. This must throw, unlike data that simply ends early.
  for (int i = 100; i < 140; ++i) broken[i] = static_cast<char>(~broken[i]);
  EXPECT_THROW(Image::decode(broken, "broken.png"), ImageError);

  // Without even a header there is nothing to read.
  EXPECT_THROW(Image::decode(png.left(20), "header.png"), ImageError);
  EXPECT_THROW(Image::decode(jpeg.left(3), "header.jpg"), ImageError);
  EXPECT_THROW(Image::decode("GIF89a...", "x.png"), ImageError);
  EXPECT_THROW(Image::open(testsupport::TempDir().filePath("missing.png")), ImageError);
}

TEST(ImageLayer, greyAndPaletteImagesBecomeRgbaWithTheirTransparencyAsAlpha) {
  struct Case {
    const char* name;
    Image source;
    std::vector<int> rgba;
  };
  // The pixel with the value 9 matches the transparency entry and gets alpha 0; the other one gets
  // 255.
  Image grey = fromSamples("L", 2, 1, {7, 9});
  grey.info().insert("transparency", 9);
  Image table = fromSamples("P", 3, 1, {0, 1, 2});
  table.setPalette(QByteArray("\x01\x02\x03\x04\x05\x06\x07\x08\x09", 9));
  // The table has two alphas for three colours, and the missing third counts as opaque.
  table.info().insert("transparency", QByteArray("\x10\x20", 2));
  // The copy has its own info map: replacing the entry here must leave the table case as it is.
  Image single = table;
  single.info().insert("transparency", 1);
  // All three bands have to match. The second pixel differs only in blue, by 4 against 3, and
  // stays opaque.
  Image colour = fromSamples("RGB", 2, 1, {1, 2, 3, 1, 2, 4});
  colour.info().insert("transparency", QVariantList{1, 2, 3});
  const Case cases[] = {
      {"grey", grey, {7, 7, 7, 255, 9, 9, 9, 0}},
      {"grey and alpha", fromSamples("LA", 1, 1, {5, 6}), {5, 5, 5, 6}},
      {"palette with an alpha table", table, {1, 2, 3, 16, 4, 5, 6, 32, 7, 8, 9, 255}},
      {"palette with one transparent index", single, {1, 2, 3, 255, 4, 5, 6, 0, 7, 8, 9, 255}},
      {"colour with a transparent colour", colour, {1, 2, 3, 0, 1, 2, 4, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Image rgba = c.source.convert("RGBA");
    EXPECT_EQ(rgba.mode(), "RGBA");
    EXPECT_EQ(samplesOf(rgba), c.rgba);
    // The alpha band now carries the transparency. An entry left in the map would describe it a
    // second time.
    EXPECT_FALSE(rgba.info().contains("transparency"));
  }
  // Going to RGB drops the alpha and leaves the colours as they are, without blending them into a
  // background.
  const Image rgb = fromSamples("RGBA", 2, 1, {1, 2, 3, 4, 5, 6, 7, 8}).convert("RGB");
  EXPECT_EQ(samplesOf(rgb), (std::vector<int>{1, 2, 3, 5, 6, 7}));
  // One pair of smallest and largest value per band.
  EXPECT_EQ(rgb.getextrema(), (std::vector<std::pair<int, int>>{{1, 5}, {2, 6}, {3, 7}}));
  EXPECT_THROW(rgb.convert("P"), ImageError);
  // Columns run from 0 to 1 here, so 2 is the first one outside.
  EXPECT_THROW(rgb.getpixel(2, 0), ImageError);
}

TEST(ImageLayer, lanczosKeepsFlatImagesFlatAndStepEdgesSymmetric) {
  // A flat image stays flat only if the filter weights add up to one at each output position, also
  // at the borders. The sizes cover growing, shrinking, and a change of only the height or only
  // the width.
  const Image flat = fromSamples("RGBA", 7, 5, std::vector<int>(7 * 5 * 4, 77));
  for (const auto& [w, h] : {std::pair{14, 10}, {3, 2}, {7, 9}, {20, 5}}) {
    const Image resized = flat.resizeLanczos(w, h);
    EXPECT_EQ(resized.width(), w);
    EXPECT_EQ(resized.height(), h);
    EXPECT_EQ(samplesOf(resized), std::vector<int>(static_cast<size_t>(w * h * 4), 77));
  }

  std::vector<int> step;
  // Eight black and eight white pixels, so the edge lies exactly in the middle.
  for (int x = 0; x < 16; ++x) step.push_back(x < 8 ? 0 : 255);
  const Image edge = fromSamples("L", 16, 1, step);
  for (int width : {32, 40, 8}) {
    SCOPED_TRACE(width);
    const Image resized = edge.resizeLanczos(width, 1);
    const std::vector<int> out = samplesOf(resized);
    // Mirrored positions must add up to 255, with one step allowed for rounding. A filter shifted
    // by part of a pixel would break this.
    for (int x = 0; x < width; ++x) EXPECT_NEAR(out[x] + out[width - 1 - x], 255, 1) << x;
    // The lobes ring around the edge; far from it the flat sides stay flat.
    EXPECT_EQ(out.front(), 0);
    EXPECT_EQ(out.back(), 255);
    EXPECT_TRUE(std::is_sorted(out.begin(), out.begin() + width / 4));
  }
  // Palette samples are indices, and averaging them would give unrelated colours.
  EXPECT_THROW(Image("P", 2, 2).resizeLanczos(4, 4), ImageError);
}

TEST(ImageLayer, sharpnessBlendsWithTheSmoothedImageAndLeavesBorderAndAlpha) {
  // Another seed than the default, with four bands for each of the 5 × 4 pixels.
  const std::vector<int> noisy = varied(5 * 4 * 4, 8, 3);
  const Image img = fromSamples("RGBA", 5, 4, noisy);
  // A factor of 1 returns the image itself, while larger factors move away from the smoothed
  // version.
  EXPECT_EQ(samplesOf(img.sharpen(1.0)), noisy);

  // Centre 100 among eight 10s: smoothed (8·10 + 5·100) / 13 = 44.6 → 45;
  // 45 + 1.8 · (100 − 45) = 144.
  const Image centre = fromSamples("L", 3, 3, {10, 10, 10, 10, 100, 10, 10, 10, 10});
  EXPECT_EQ(samplesOf(centre.sharpen(1.8)),
            (std::vector<int>{10, 10, 10, 10, 144, 10, 10, 10, 10}));

  const Image sharpened = img.sharpen(1.8);
  // Alpha is left out of the sharpening, although the noise in it would otherwise change as well.
  EXPECT_EQ(samplesOf(sharpened.getchannel(3)), samplesOf(img.getchannel(3)));
  EXPECT_NE(samplesOf(sharpened), noisy);
  // Border pixels lack some of their eight neighbours and are copied. The loop checks this for the
  // top and bottom rows.
  for (int x = 0; x < 5; ++x) {
    EXPECT_EQ(sharpened.getpixel(x, 0), img.getpixel(x, 0));
    EXPECT_EQ(sharpened.getpixel(x, 3), img.getpixel(x, 3));
  }
}

TEST(ImageLayer, ycbcrFollowsTheJfifFormulasAndKeepsGreyExact) {
  // The three pure colours push single bands to their limits, and the fourth is an ordinary mix.
  // Its Y is 0.299 × 10 + 0.587 × 200 + 0.114 × 90 = 130.65, rounded to 131.
  const Image colours = fromSamples("RGB", 4, 1, {255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 200, 90});
  const Image ycbcr = colours.convert("YCbCr");
  EXPECT_EQ(ycbcr.getbands(), (QStringList{"Y", "Cb", "Cr"}));
  // 0.299 × 255 = 76.2; −0.168736 × 255 + 128 = 85.0; 0.5 × 255 + 128 is limited to 255.
  EXPECT_EQ(samplesOf(ycbcr),
            (std::vector<int>{76, 85, 255, 150, 44, 21, 29, 255, 107, 131, 105, 42}));
  // Back within one step of rounding.
  const std::vector<int> back = samplesOf(ycbcr.convert("RGB"));
  const std::vector<int> original = samplesOf(colours);
  for (size_t i = 0; i < back.size(); ++i) EXPECT_NEAR(back[i], original[i], 2) << i;

  std::vector<int> greys;
  for (int v = 0; v < 256; ++v) greys.push_back(v);
  const Image grey = fromSamples("L", 256, 1, greys);
  // The three Y weights add up to 1, so a grey value v gives v again, for each of the 256 values.
  EXPECT_EQ(samplesOf(grey.convert("YCbCr").getchannel(0)), greys);
  // Equal red, green and blue leave both colour bands at their middle value, 128.
  EXPECT_EQ(grey.convert("YCbCr").getextrema()[1], (std::pair<int, int>(128, 128)));
  EXPECT_EQ(samplesOf(grey.convert("YCbCr").convert("RGB").convert("L")), greys);
  EXPECT_EQ(samplesOf(grey.convert("YCbCr").convert("L")), greys);
}

TEST(ImageLayer, transpositionsMirrorAndTurnCounterClockwise) {
  // 3 × 2:  a b c
  //         d e f
  const Image src = fromSamples("L", 3, 2, {1, 2, 3, 4, 5, 6});
  struct Case {
    image::Transpose method;
    int width;
    std::vector<int> samples;
    int turns;  // the same on arrays, negative for none
  };
  // A quarter turn swaps width and height. ROTATE_90 moves the right column to the top row: 3 6,
  // then 2 5, then 1 4, which is two wide.
  const std::vector<Case> cases{{image::Transpose::FLIP_LEFT_RIGHT, 3, {3, 2, 1, 6, 5, 4}, -1},
                                {image::Transpose::ROTATE_90, 2, {3, 6, 2, 5, 1, 4}, 1},
                                {image::Transpose::ROTATE_180, 3, {6, 5, 4, 3, 2, 1}, 2},
                                {image::Transpose::ROTATE_270, 2, {4, 1, 5, 2, 6, 3}, 3}};
  for (const Case& c : cases) {
    const Image out = src.transpose(c.method);
    EXPECT_EQ(out.width(), c.width);
    EXPECT_EQ(samplesOf(out), c.samples);
    // The array functions must agree with the image method, so the two ways of turning can replace
    // each other.
    const image::ImageArray array =
        c.turns < 0 ? image::fliplr(src.toArray()) : image::rot90(src.toArray(), c.turns);
    EXPECT_EQ(array, out.toArray());
    if (c.turns > 0) {
      // Negative turns go clockwise and undo the positive ones.
      EXPECT_EQ(image::rot90(array, -c.turns), src.toArray());
    }
  }
}

TEST(ImageLayer, arraysCarryTheShapeAndBandsSplitAndPaste) {
  const Image rgb = fromSamples("RGB", 2, 1, {1, 2, 3, 4, 5, 6});
  const image::ImageArray array = rgb.toArray();
  // The shape is rows, columns, bands, so the indices below mean row 0, column 1, band 2.
  EXPECT_EQ(array.shape(), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(array.at(0, 1, 2), 6);
  EXPECT_EQ(samplesOf(Image::fromArray(array)), samplesOf(rgb));
  EXPECT_EQ(Image::fromArray(array).mode(), "RGB");
  // With a single band the third dimension is dropped, and such an array becomes "L" again.
  EXPECT_EQ(rgb.getchannel(0).toArray().shape(), (std::vector<int>{1, 2}));
  EXPECT_EQ(Image::fromArray(rgb.getchannel(0).toArray()).mode(), "L");
  // Three bands are taken as "RGB" unless a mode is given. The mode has to fit the number of
  // bands, so "L" is refused below, as is an array of five bands without a mode.
  EXPECT_EQ(Image::fromArray(array, "YCbCr").mode(), "YCbCr");
  EXPECT_THROW(Image::fromArray(array, "L"), ImageError);
  EXPECT_THROW(Image::fromArray(image::ImageArray({1, 1, 5})), ImageError);

  const std::vector<Image> bands = rgb.split();
  ASSERT_EQ(bands.size(), 3u);
  EXPECT_EQ(samplesOf(bands[2]), (std::vector<int>{3, 6}));

  // Mask 0 keeps the background, 255 takes the source, between them a rounded mix.
  Image canvas = Image::filled("RGB", 3, 1, {{100, 100, 100, 0}, 3});
  const Image source = fromSamples("RGBA", 3, 1, {200, 0, 50, 9, 200, 0, 50, 9, 200, 0, 50, 9});
  // Only the mask decides the mix, and the source's own alpha of 9 plays no part. 51 / 255 is 0.2,
  // so red is 100 + 0.2 × 100 = 120, green 100 − 0.2 × 100 = 80 and blue 100 − 0.2 × 50 = 90.
  canvas.paste(source, fromSamples("L", 3, 1, {0, 255, 51}));
  EXPECT_EQ(samplesOf(canvas), (std::vector<int>{100, 100, 100, 200, 0, 50, 120, 80, 90}));
  // A grey source is not converted to fit the canvas; it is refused.
  EXPECT_THROW(canvas.paste(fromSamples("L", 3, 1, {1, 2, 3}), fromSamples("L", 3, 1, {0, 0, 0})),
               ImageError);
}

TEST(ImageLayer, anIccProfileFromPngOrJpegIsWrittenToPngAndWebpUnchanged) {
  // The colour space signature in an ICC profile has four characters, so RGB needs its trailing
  // space.
  const QByteArray rgbProfile = testsupport::iccProfile("RGB ");
  const QByteArray greyProfile = testsupport::iccProfile("GRAY");

  Image png = fromSamples("RGB", 3, 2, varied(18, 8));
  png.info().insert("icc_profile", rgbProfile);
  Image greyPng = fromSamples("L", 3, 2, varied(6, 8));
  greyPng.info().insert("icc_profile", greyProfile);
  const Image jpeg = Image::decode(
      testsupport::encodeJpeg(4, 4, 3, testsupport::flatSamples(4, 4, 3, 90), 95, rgbProfile),
      "profiled.jpg");
  // Checked before the table uses the image, since a profile lost in reading the JPEG would
  // otherwise look like a fault in writing.
  ASSERT_EQ(jpeg.info().value("icc_profile").toByteArray(), rgbProfile);

  struct Case {
    const char* name;
    Image source;
    QByteArray profile;
  };
  const Case cases[] = {{"png", png, rgbProfile},
                        {"grey png", greyPng, greyProfile},
                        {"jpeg", jpeg, rgbProfile},
                        {"none", fromSamples("RGB", 1, 1, {1, 2, 3}), {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Written and read twice, so the profile must also survive being written from an image that
    // was itself decoded.
    const Image fromPng = Image::decode(Image::decode(c.source.toPng(), "a.png").toPng(), "b.png");
    EXPECT_EQ(samplesOf(fromPng), samplesOf(c.source));
    EXPECT_EQ(fromPng.info().value("icc_profile").toByteArray(), c.profile);
    // An image without a profile must have no entry at all, not an empty one.
    EXPECT_EQ(fromPng.info().contains("icc_profile"), !c.profile.isEmpty());
    // Qt's reader takes it as the image's colour space.
    if (c.profile == rgbProfile) {
      EXPECT_TRUE(QImage::fromData(c.source.toPng(), "PNG").colorSpace().isValid());
    }
    // Only the profile is compared here, because lossy WebP changes the samples.
    for (const bool lossless : {true, false}) {
      const Image fromWebp = Image::decode(c.source.toWebp(lossless, 80), "c.webp");
      EXPECT_EQ(fromWebp.info().value("icc_profile").toByteArray(), c.profile);
      EXPECT_EQ(fromWebp.info().contains("icc_profile"), !c.profile.isEmpty());
    }
  }

  // A grey texture made "RGBA" keeps its grey profile in the info map; PNG has no room for
  // that pairing, so the image is written without it rather than not at all.
  const Image madeColour = greyPng.convert("RGBA");
  // The profile is still in the map at this point, so its absence after reading back is the work
  // of the PNG writer and not of the conversion.
  ASSERT_EQ(madeColour.info().value("icc_profile").toByteArray(), greyProfile);
  const Image written = Image::decode(madeColour.toPng(), "d.png");
  EXPECT_EQ(samplesOf(written), samplesOf(madeColour));
  EXPECT_FALSE(written.info().contains("icc_profile"));
}

TEST(ImageLayer, bmpTiffAndWebpFilesAreReadAsRgbOrRgba) {
  // Asks first whether Qt can read these formats here, so that a missing image plugin is named in
  // the failure.
  const QList<QByteArray> readers = QImageReader::supportedImageFormats();
  for (const char* format : {"bmp", "tif", "tiff"}) EXPECT_TRUE(readers.contains(format)) << format;

  const Image rgb = fromSamples("RGB", 3, 2, varied(18, 8));
  std::vector<int> rgbaSamples = varied(24, 8, 3);
  // Every other pixel fully transparent, its colour 0: neither Qt's TIFF writer (premultiplied)
  // nor lossless WebP keeps colour where nothing shows.
  for (size_t i = 0; i < rgbaSamples.size(); i += 8) std::fill_n(rgbaSamples.begin() + i, 4, 0);
  // Index 7 is the alpha of the second pixel, and steps of 8 reach every other one. Full alpha
  // keeps their colours exact through premultiplying.
  for (size_t i = 7; i < rgbaSamples.size(); i += 8) rgbaSamples[i] = 255;
  const Image rgba = fromSamples("RGBA", 3, 2, rgbaSamples);
  const auto written = [](const Image& source, const char* format) {
    // The QImage uses the source's samples without copying them, so the source must outlive it.
    // The row length is passed because QImage otherwise expects rows padded to four bytes, and
    // three RGB pixels take only nine.
    QImage image(source.bits(), source.width(), source.height(),
                 source.width() * source.bandCount(),
                 source.bandCount() == 4 ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format)) << format;
    return bytes;
  };
  struct Case {
    const char* file;
    QByteArray bytes;
    // A reference to one of the two images above, which both outlive the table.
    const Image& expected;
  };
  const Case cases[] = {
      {"a.bmp", written(rgb, "BMP"), rgb},      {"a.tif", written(rgb, "TIFF"), rgb},
      {"a.tiff", written(rgba, "TIFF"), rgba},  {"a.webp", rgb.toWebp(true, 100), rgb},
      {"b.webp", rgba.toWebp(true, 100), rgba},
  };
  testsupport::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // The bytes go through a real file, so the name's extension takes part as it does for a
    // texture on disk.
    const Image read = Image::open(dir.writeFile(c.file, c.bytes));
    EXPECT_EQ(read.mode(), c.expected.mode());
    EXPECT_EQ(read.width(), 3);
    EXPECT_EQ(read.height(), 2);
    // Compared without tolerance, since none of the files here is written with lossy compression.
    EXPECT_EQ(samplesOf(read), samplesOf(c.expected));
  }
  // The two letters are the right signature for a BMP, but no valid header follows them.
  EXPECT_THROW(Image::decode("BM and nothing else", "broken.bmp"), ImageError);
}
