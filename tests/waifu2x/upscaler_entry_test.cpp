/*
 * Drives the upscaler from an input path to a saved file, with a pass-through model that doubles
 * the size and keeps flat colours. The fixture points the program folder into a temporary folder
 * and writes the model there before a test body runs. Tests save a source, run the entry through
 * runMain(), or main() and run() directly, and reopen the output to check size, mode, pixels and
 * metadata. The ratio test stands apart: it needs no files and calls scaleRatioFor alone.
 */
#include "waifu2x/waifu2x.h"

#include "entry_run.h"
#include "support/image_files.h"
#include "support/pass_through_model.h"
#include "support/temp_dir.h"
#include "waifu2x/npz.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>

using image::Image;
using image::Pixel;
using waifu2x::UpscalerOptions;

namespace {

Pixel rgba(int r, int g, int b, int a) {
  return Pixel{{r, g, b, a}, 4};
}

// An "RGBA" image: opaque colour on the left half, fully transparent on the right.
Image halfTransparent(int width, int height) {
  Image image = Image::filled(QStringLiteral("RGBA"), width, height, rgba(200, 100, 50, 255));
  for (int y = 0; y < height; ++y)
    for (int x = width / 2; x < width; ++x) image.putpixel(x, y, rgba(0, 0, 0, 0));
  return image;
}

class UpscalerEntry : public testing::Test {
 protected:
  // The folder override and the model belong together: the entry looks for its model set under the
  // overridden folder and throws ModelFileNotFoundError when the file is gone.
  void SetUp() override {
    waifu2x::setThisDirForTests(dir.filePath("waifu2x"));
    testsupport::writePassThroughScaleModel(testsupport::scaleModelPath(dir.path()));
  }
  // Both settings are process-wide, so they are undone here for the tests that follow. This runs
  // before the dir member is destroyed, so the temporary folder is no longer the current one when
  // it is removed.
  void TearDown() override {
    waifu2x::setThisDirForTests({});
    QDir::setCurrent(previousFolder);
  }

  // Makes the parent folders first, so a test can name a nested path, and returns the full path
  // for use as an input.
  QString save(const Image& image, const QString& relative) const {
    const QString path = dir.filePath(relative);
    QDir().mkpath(QFileInfo(path).absolutePath());
    image.savePng(path);
    return path;
  }

  static std::string runMain(const QString& input, const QString& output) {
    return testsupport::runUpscalerEntry(input, output);
  }

  testsupport::TempDir dir;
  QString previousFolder = QDir::currentPath();
};

TEST_F(UpscalerEntry, DoublesATextureBesideItInItsOwnMode) {
  const QString texture = save(halfTransparent(20, 12), "Textures/tex.png");
  const QString copy = dir.filePath("Textures/tex_kolvanix_upscaled.png");
  const std::string printed = runMain(texture, copy);

  const Image result = Image::open(copy);
  EXPECT_EQ(result.mode(), "RGBA");
  EXPECT_EQ(result.width(), 40);
  EXPECT_EQ(result.height(), 24);
  // The pass-through network keeps the flat colour and where the transparency lies.
  EXPECT_EQ(result.getpixel(5, 5), rgba(200, 100, 50, 255));
  // Transparency starts at x = 10 in the source and so at x = 20 here; (35, 20) comes from source
  // pixel (17, 10), in the clear half.
  EXPECT_EQ(result.getpixel(35, 20)[3], 0);
  EXPECT_TRUE(QString::fromStdString(printed).contains(QRegularExpression(
      "^Splitting alpha channel\\.\\.\\. OK\n2\\.0x scaling\\.\\.\\. OK\nElapsed time: "
      "\\d+\\.\\d{6} sec\nSaved as '" +
      QRegularExpression::escape(copy) + "'\n$")))
      << printed;

  // A grey source must stay "L" and not come back as RGB.
  const QString grey = save(Image::filled("L", 8, 8, Pixel{{90}, 1}), "grey.png");
  runMain(grey, dir.filePath("grey_up.png"));
  const Image greyResult = Image::open(dir.filePath("grey_up.png"));
  EXPECT_EQ(greyResult.mode(), "L");
  EXPECT_EQ(greyResult.getpixel(7, 7)[0], 90);
}

TEST_F(UpscalerEntry, OutputExtensions) {
  const QString texture = save(Image::filled("RGB", 6, 6, Pixel{{10, 20, 30}, 3}), "t.png");
  // Mixed-case extensions must be recognised like lower-case ones.
  for (const char* name : {"a.PNG", "b.WebP"}) {
    SCOPED_TRACE(name);
    runMain(texture, dir.filePath(name));
    EXPECT_EQ(Image::open(dir.filePath(name)).width(), 12);
  }
  // A try block instead of EXPECT_THROW, because the message is checked too; ADD_FAILURE covers
  // the case where nothing is thrown.
  try {
    runMain(texture, dir.filePath("c.jpg"));
    ADD_FAILURE() << "a .jpg output was accepted";
  } catch (const waifu2x::UnsupportedFormatError& e) {
    EXPECT_STREQ(e.what(), "Format .jpg is not supported");
  }
  // The model set loads first: without it the format is never looked at.
  QFile::remove(testsupport::scaleModelPath(dir.path()));
  EXPECT_THROW(runMain(texture, dir.filePath("c.jpg")), waifu2x::ModelFileNotFoundError);
}

TEST_F(UpscalerEntry, OutputFolders) {
  const QString texture = save(Image::filled("RGB", 4, 4, Pixel{{1, 2, 3}, 3}), "t.png");
  // Must succeed before going on, or the bare name below would be written into the folder the
  // tests were started from.
  ASSERT_TRUE(QDir::setCurrent(dir.path()));
  runMain(texture, "bare.png");
  EXPECT_EQ(Image::open(dir.filePath("bare.png")).width(), 8);

  // None of these nested folders exists yet; the entry has to make them.
  const QString deep = dir.filePath("x/y/z/out.png");
  runMain(texture, deep);
  EXPECT_EQ(Image::open(deep).width(), 8);

  // An older result is replaced.
  save(Image::filled("RGB", 3, 3, Pixel{{9, 9, 9}, 3}), "x/y/z/out.png");
  runMain(texture, deep);
  EXPECT_EQ(Image::open(deep).width(), 8);

  // An output folder: the result is named after the image.
  runMain(texture, dir.filePath("folder"));
  // "folder" did not exist and has no extension, so it is taken as a folder, made, and given the
  // source's file name.
  EXPECT_EQ(Image::open(dir.filePath("folder/t.png")).width(), 8);
}

TEST_F(UpscalerEntry, Inputs) {
  // A .dds input is passed over quietly: no text, no output and no exception, although these four
  // bytes could not be decoded as an image.
  dir.writeFile("tex.dds", "DDS ");
  EXPECT_EQ(runMain(dir.filePath("tex.dds"), dir.filePath("out/tex.png")), "");
  EXPECT_FALSE(QFile::exists(dir.filePath("out/tex.png")));

  dir.writeFile("photo.JPG",
                testsupport::encodeJpeg(5, 3, 3, testsupport::flatSamples(5, 3, 3, 128)));
  runMain(dir.filePath("photo.JPG"), dir.filePath("photo.png"));
  const Image photo = Image::open(dir.filePath("photo.png"));
  EXPECT_EQ(photo.width(), 10);
  EXPECT_EQ(photo.height(), 6);

  // Qt's TIFF reader, with transparency.
  QImage scan(4, 2, QImage::Format_RGBA8888);
  scan.fill(QColor(10, 20, 30, 0));
  // Saving fails where Qt's TIFF plugin is not installed, so the test stops here and not at a
  // confusing read error.
  ASSERT_TRUE(scan.save(dir.filePath("scan.TIFF"), "TIFF"));
  runMain(dir.filePath("scan.TIFF"), dir.filePath("scan.png"));
  const Image fromTiff = Image::open(dir.filePath("scan.png"));
  EXPECT_EQ(fromTiff.mode(), "RGBA");
  EXPECT_EQ(fromTiff.width(), 8);
  EXPECT_EQ(fromTiff.getpixel(7, 3)[3], 0);

  EXPECT_THROW(runMain(dir.filePath("missing.png"), dir.filePath("m.png")), image::ImageError);

  dir.makeDir("empty");
  // An empty input folder prints nothing, but the output folder is still made.
  EXPECT_EQ(runMain(dir.filePath("empty"), dir.filePath("made")), "");
  EXPECT_TRUE(QFileInfo(dir.filePath("made")).isDir());

  UpscalerOptions cfg;
  // Calls run() directly, as runMain() takes no arch; the value "1" must select an arch that works
  // with the same model file.
  cfg.arch = "1";
  cfg.input = save(Image::filled("RGB", 4, 4, Pixel{{1, 2, 3}, 3}), "t.png");
  cfg.output = dir.filePath("alias.png");
  testing::internal::CaptureStdout();
  waifu2x::run(cfg);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(Image::open(cfg.output).width(), 8);
}

TEST(UpscalerRatio, SizeFields) {
  struct Case {
    // A pointer to member lets the table name which size field a case sets.
    int UpscalerOptions::*field;
    int value, w, h;
    double ratio;
  };
  // The ratio is the wanted size over the matching side: shorter_side 100 on 50x80 gives 100 / 50
  // = 2.0, longer_side 100 gives 100 / 80 = 1.25.
  const Case cases[] = {
      {&UpscalerOptions::width, 512, 128, 64, 4.0},
      {&UpscalerOptions::height, 32, 128, 64, 0.5},
      {&UpscalerOptions::shorter_side, 100, 50, 80, 2.0},
      {&UpscalerOptions::longer_side, 100, 50, 80, 1.25},
      {&UpscalerOptions::shorter_side, 100, 40, 50, 2.5},
      {&UpscalerOptions::shorter_side, 30, 10, 10, 3.0},
      {&UpscalerOptions::longer_side, 30, 10, 15, 2.0},
  };
  for (const Case& c : cases) {
    // Fresh options for each case, so that a single size field is set at a time.
    UpscalerOptions cfg;
    cfg.*c.field = c.value;
    EXPECT_DOUBLE_EQ(waifu2x::scaleRatioFor(cfg, c.w, c.h), c.ratio) << c.value;
  }
  // With no size field set, scale_ratio is returned whatever the image size.
  UpscalerOptions none;
  none.scale_ratio = 1.5;
  EXPECT_DOUBLE_EQ(waifu2x::scaleRatioFor(none, 7, 9), 1.5);
}

TEST_F(UpscalerEntry, WebpQuality) {
  Image source = Image::filled("RGB", 16, 16, Pixel{{40, 120, 220}, 3});
  // The diagonal leaves source pixel (0, 15) blue, the one that output pixel (0, 31) comes from.
  for (int y = 0; y < 16; ++y) source.putpixel(y, y, Pixel{{255, 255, 0}, 3});
  const QString plain = save(source, "plain.png");

  testing::internal::CaptureStdout();
  // No quality is given here, which must select lossless coding; the run below sets 80 and must
  // get the lossy coder.
  waifu2x::main(plain, dir.filePath("lossless.webp"));
  UpscalerOptions lossy;
  lossy.input = plain;
  lossy.output = dir.filePath("lossy.webp");
  lossy.quality = 80;
  waifu2x::run(lossy);
  testing::internal::GetCapturedStdout();

  // A WebP file starts with "RIFF", a four-byte size and "WEBP", so the name of the first chunk
  // lies at bytes 12 to 15.
  const QByteArray lossless = testsupport::readFileBytes(dir.filePath("lossless.webp"));
  EXPECT_EQ(lossless.mid(12, 4), "VP8L");  // the lossless coder's chunk
  EXPECT_EQ(testsupport::readFileBytes(dir.filePath("lossy.webp")).mid(12, 4), "VP8 ");
  // Lossless keeps every value the network gave.
  EXPECT_EQ(Image::open(dir.filePath("lossless.webp")).getpixel(0, 31), Pixel({{40, 120, 220}, 3}));
}

TEST_F(UpscalerEntry, TheSourcesIccProfileIsKeptAndNoneIsAdded) {
  const QByteArray rgbProfile = testsupport::iccProfile("RGB ");
  Image profiled = Image::filled("RGBA", 6, 4, rgba(40, 120, 220, 255));
  profiled.info().insert("icc_profile", rgbProfile);
  Image grey = Image::filled("L", 6, 4, Pixel{{77}, 1});
  grey.info().insert("icc_profile", testsupport::iccProfile("GRAY"));
  dir.writeFile("photo.jpg", testsupport::encodeJpeg(6, 4, 3, testsupport::flatSamples(6, 4, 3, 90),
                                                     95, rgbProfile));
  struct Case {
    QString source;
    QByteArray profile;
  };
  // An empty profile stands for a source that has none.
  const Case cases[] = {
      {save(profiled, "profiled.png"), rgbProfile},
      {save(grey, "grey.png"), grey.info().value("icc_profile").toByteArray()},
      {dir.filePath("photo.jpg"), rgbProfile},
      {save(Image::filled("RGBA", 6, 4, rgba(1, 2, 3, 4)), "plain.png"), {}},
  };
  for (const Case& c : cases) {
    for (const char* extension : {".png", ".webp"}) {
      // The separate folder matters: beside the sources, the .png run would write over the file it
      // reads.
      const QString output = dir.filePath("out/" + QFileInfo(c.source).baseName() + extension);
      SCOPED_TRACE(output.toStdString());
      runMain(c.source, output);
      const Image result = Image::open(output);
      EXPECT_EQ(result.width(), 12);
      EXPECT_EQ(result.info().value("icc_profile").toByteArray(), c.profile);
      // Checked apart from the value, because a missing key also reads as an empty byte array.
      EXPECT_EQ(result.info().contains("icc_profile"), !c.profile.isEmpty());
    }
  }
}

}  // namespace
