/*
 * Checks the helpers around the conversion of a single texture: naming its DDS file, quoting a
 * path, deleting temporary copies, telling whether it is transparent, turning a JPEG into a PNG
 * and bringing alpha back to an enlarged picture. Most pictures are encoded from raw samples while
 * the test runs and written below a temporary folder that each test has to itself. Paths reach the
 * helpers with the platform's own separator, so the expected paths go through the same change.
 */
#include "utils/images/utils_textures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "support/image_files.h"
#include "support/temp_dir.h"
#include "utils/images/image.h"

using image::Image;
using testsupport::PngColour;
using testsupport::PngPicture;

namespace {

// `path` written with "/" turned into the native separator.
QString native(const QString& path) {
  return QDir::toNativeSeparators(path);
}

// Each channel gets the same value, alpha included: Rgba with 255 is opaque white, with 100 a half
// transparent grey. For Palette the value is the index into the table.
PngPicture png(PngColour colour, int value, int width = 2, int height = 2) {
  PngPicture picture;
  picture.colour = colour;
  picture.width = width;
  picture.height = height;
  picture.samples = testsupport::flatSamples(width, height, testsupport::channelsOf(colour), value);
  return picture;
}

class TextureHelpers : public ::testing::Test {
 protected:
  // A folder whose name holds a blank, inside the non-ASCII temporary folder.
  QString file(const QString& name) const { return native(dir.filePath("Mod A/Textures/" + name)); }
  // Gives back the native path, ready to be passed to a helper.
  QString write(const QString& name, const QByteArray& bytes) const {
    return native(dir.writeFile("Mod A/Textures/" + name, bytes));
  }
  QStringList files() const {
    return QDir(dir.filePath("Mod A/Textures")).entryList(QDir::Files, QDir::Name);
  }

  testsupport::TempDir dir;
};

}  // namespace

TEST_F(TextureHelpers, ddsPathsDropTheUpscaledSuffixFromTheFileNameOnly) {
  // `dds` is the final name, without the upscaled suffix; `texconv` only swaps the extension. So
  // "rock_kolvanix_upscaled.png" gives "rock.dds" for the first and "rock_kolvanix_upscaled.dds"
  // for the second. The converted suffix stays in both, and folder names keep either suffix.
  struct Case {
    const char* path;
    const char* dds;
    const char* texconv;
  } cases[] = {
      {"C/Mods/A/Textures/Things/rock_kolvanix_upscaled.png", "C/Mods/A/Textures/Things/rock.dds",
       "C/Mods/A/Textures/Things/rock_kolvanix_upscaled.dds"},
      {"T/rock_kolvanix_converted.png", "T/rock_kolvanix_converted.dds",
       "T/rock_kolvanix_converted.dds"},
      {"T/rock_kolvanix_converted_kolvanix_upscaled.png", "T/rock_kolvanix_converted.dds",
       "T/rock_kolvanix_converted_kolvanix_upscaled.dds"},
      {"T/wall.old.png", "T/wall.old.dds", "T/wall.old.dds"},
      {"M_kolvanix_upscaled/T_kolvanix_converted/rock.png",
       "M_kolvanix_upscaled/T_kolvanix_converted/rock.dds",
       "M_kolvanix_upscaled/T_kolvanix_converted/rock.dds"},
      // Without a "." in the file name the cut falls inside a folder name.
      {"Mods/A.b/rock", "Mods/A.dds", "Mods/A.dds"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(utils::getPathToDDS(native(c.path)), native(c.dds));
    EXPECT_EQ(utils::getPathToDDS_texconv(native(c.path)), native(c.texconv));
  }
  // With no "." anywhere in the path there is no extension to cut, and both helpers throw.
  EXPECT_THROW(utils::getPathToDDS(native("T/rock")), std::invalid_argument);
  EXPECT_THROW(utils::hasTransparency(native("T/rock")), std::invalid_argument);

  // Only the outer quotes are added; quotes inside the text stay as they are.
  EXPECT_EQ(utils::escapeLine(""), "\"\"");
  EXPECT_EQ(utils::escapeLine("C:/a b/x.png"), "\"C:/a b/x.png\"");
  EXPECT_EQ(utils::escapeLine("say \"hi\""), "\"say \"hi\"\"");
}

TEST_F(TextureHelpers, deleteUpscaledPngDeletesOnlyTemporaryCopies) {
  // The suffix is in the folder name only, so this file must survive.
  const QString source = write("x_kolvanix_upscaled/rock.png", "a");
  const QString converted = write("rock_kolvanix_converted.png", "b");
  const QString upscaled = write("rock_kolvanix_upscaled.png", "c");
  const QString upscaledDds = write("rock_kolvanix_upscaled.dds", "d");
  for (const QString& path : {source, converted, upscaled, upscaledDds})
    utils::deleteUpscaledPNG(path);
  EXPECT_TRUE(QFileInfo::exists(source));
  EXPECT_FALSE(QFileInfo::exists(converted));
  EXPECT_FALSE(QFileInfo::exists(upscaled));
  EXPECT_FALSE(QFileInfo::exists(upscaledDds));  // any extension alike
}

TEST_F(TextureHelpers, hasTransparencyLooksOnlyAtPngFilesAndCountsUnreadableOnesTransparent) {
  PngPicture onePixel = png(PngColour::Rgba, 255);
  // Samples run R, G, B, A for each pixel, so index 7 is the alpha of the second pixel. One value
  // of 254 is enough to count as transparent.
  onePixel.samples[7] = 254;
  PngPicture table = png(PngColour::Palette, 1);
  table.palette = {{1, 1, 1}, {2, 2, 2}};
  // One alpha for each palette entry. The pixels all use entry 1, whose alpha is 128.
  table.alphaTable = {255, 128};
  PngPicture tableUnused = table;
  // Now the pixels all use entry 0, which is opaque. An entry that no pixel uses doesn't make the
  // picture transparent.
  tableUnused.samples = testsupport::flatSamples(2, 2, 1, 0);
  PngPicture single = table;
  single.alphaTable = {255, 0};
  PngPicture greyTransparent = png(PngColour::Grey, 9);
  // Names grey 9 as the transparent colour, which is the value of each pixel here.
  greyTransparent.transparent = std::array<int, 3>{9, 0, 0};
  PngPicture colourTransparent = png(PngColour::Rgb, 9);
  colourTransparent.transparent = std::array<int, 3>{9, 9, 9};
  const QByteArray rgbBytes = testsupport::encodePng(png(PngColour::Rgb, 1));
  PngPicture noisy = png(PngColour::Rgb, 0, 32, 32);
  // Uneven samples (index 6 gives 36 * 7 % 251 = 1) compress badly, which keeps the file long
  // enough for the damage below.
  for (size_t i = 0; i < noisy.samples.size(); ++i)
    noisy.samples[i] = static_cast<int>(i * i * 7 % 251);
  QByteArray broken = testsupport::encodePng(noisy);
  // A PNG's signature and header chunk take the first 33 bytes, so flipping bytes 60 to 99 leaves
  // them whole and the file still starts like a proper PNG.
  for (int i = 60; i < 100; ++i) broken[i] = static_cast<char>(~broken[i]);
  PngPicture varied = png(PngColour::Rgba, 255, 64, 64);
  // Every fourth sample, the alpha, is skipped and stays 255. The whole picture would be opaque,
  // so transparency can only come from the cut.
  for (size_t i = 0; i < varied.samples.size(); ++i)
    if (i % 4 != 3) varied.samples[i] = static_cast<int>(i * 7 % 251);
  const QByteArray cut = testsupport::encodePng(varied);

  struct Case {
    const char* name;
    QByteArray bytes;
    bool transparent;
  } cases[] = {
      {"rgb.png", rgbBytes, false},
      {"opaque.png", testsupport::encodePng(png(PngColour::Rgba, 255)), false},
      {"one.png", testsupport::encodePng(onePixel), true},
      {"table.png", testsupport::encodePng(table), true},
      {"table-unused.png", testsupport::encodePng(tableUnused), false},
      {"single.png", testsupport::encodePng(single), true},
      {"grey.png", testsupport::encodePng(png(PngColour::Grey, 9)), false},
      {"grey-transparent.png", testsupport::encodePng(greyTransparent), true},
      // The test stops at "RGB", whatever colour the file calls transparent.
      {"colour-transparent.png", testsupport::encodePng(colourTransparent), false},
      {"upper.PNG", testsupport::encodePng(onePixel), true},
      {"text.png", "not an image", true},
      {"broken-rgb.png", broken, true},
      {"missing-file.png", QByteArray(), true},
      {"x.jpg", "not an image", false},
      {"x.bmp", "not an image", false},
      // Cut in its pixel data: the rows it lacks read as zero, alpha 0 among them.
      {"cut.png", cut.left(cut.size() / 2), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A null array means that the file isn't written at all. The texts in the table are never
    // null, so just "missing-file.png" takes this way.
    const QString path = c.bytes.isNull() ? file(c.name) : write(c.name, c.bytes);
    EXPECT_EQ(utils::hasTransparency(path), c.transparent);
  }
}

TEST_F(TextureHelpers, convertImageFormatWritesAnRgbPngCopyOfAJpegBesideIt) {
  // A PNG comes back under its own path, whatever the case of its extension. The content can't be
  // decoded, so the call must not depend on opening it.
  const QString upper = write("x.PNG", "not read");
  EXPECT_EQ(utils::convert_image_format(upper), upper);
  EXPECT_EQ(files(), QStringList{"x.PNG"});

  const QByteArray jpeg = testsupport::encodeJpeg(8, 8, 3, testsupport::flatSamples(8, 8, 3, 90));
  for (const char* name : {"x.jpg", "x.jpeg"}) {
    SCOPED_TRACE(name);
    // An older copy that is no picture stands in the way; opening the result below works only if
    // it was replaced.
    write("x_kolvanix_converted.png", "older copy");
    const QString source = write(name, jpeg);
    const QString copy = utils::convert_image_format(source, "png");
    EXPECT_EQ(copy, file("x_kolvanix_converted.png"));
    const Image img = Image::open(copy);
    EXPECT_EQ(img.mode(), "RGB");
    EXPECT_EQ(img.width(), 8);
    QFile::remove(source);
  }
  EXPECT_THROW(utils::convert_image_format(write("y.jpg", "not an image")), image::ImageError);
  // The failed conversion must not leave a file that could pass for a finished copy.
  EXPECT_FALSE(QFileInfo::exists(file("y_kolvanix_converted.png")));
}

TEST_F(TextureHelpers, fixTransparancyCarriesTheEnlargedAlphaIntoTheTopLeftOfDst) {
  PngPicture ori = png(PngColour::Rgba, 200, 2, 2);
  // Starts at 3 and goes on by 4, which touches the alpha of each pixel and leaves the colour at
  // 200.
  for (size_t i = 3; i < ori.samples.size(); i += 4) ori.samples[i] = 0;  // fully transparent
  const QByteArray oriBytes = testsupport::encodePng(ori);
  // Wider and higher than the 4 x 4 that the 2 x 2 original becomes when doubled, so a border is
  // left to check.
  const QByteArray dstBytes = testsupport::encodePng(png(PngColour::Rgba, 100, 6, 5));

  const QString oriPng = write("ori.png", oriBytes);
  const QString dst = write("dst.png", dstBytes);
  // The output may be the same file as dst, which is then replaced.
  utils::fix_transparancy(oriPng, dst, dst);
  const Image kept = Image::open(dst);
  ASSERT_EQ(kept.mode(), "RGBA");
  // The doubled alpha covers x and y from 0 to 3: pixel (3, 3) has 0, while (4, 0) keeps the 100
  // of dst.
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 6; ++x) EXPECT_EQ(kept.getpixel(x, y)[3], x < 4 && y < 4 ? 0 : 100);
  EXPECT_EQ(kept.getpixel(2, 2)[0], 100);  // colour is the flat dst's

  const QString jpg = write("ori.jpg", oriBytes);  // named .jpg, read by its content
  const QString out = file("out.png");
  utils::fix_transparancy(jpg, write("dst2.png", dstBytes), out);
  // With an original named .jpg the result has no alpha channel at all, although dst had one.
  EXPECT_EQ(Image::open(out).mode(), "RGB");

  // Three pixels wide, one less than the enlarged alpha needs, so the call must throw and write
  // nothing.
  const QString small = write("small.png", testsupport::encodePng(png(PngColour::Rgba, 1, 3, 4)));
  const QString none = file("none.png");
  EXPECT_THROW(utils::fix_transparancy(oriPng, small, none), image::ImageError);
  EXPECT_FALSE(QFileInfo::exists(none));
}
