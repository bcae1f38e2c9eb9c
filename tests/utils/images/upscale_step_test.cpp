/*
 * Runs utils::upscaleImage on small flat textures and checks which of them get a doubled copy,
 * what the copy is called and what happens to the source. The fixture points waifu2x at a folder
 * inside its temporary one and writes a pass-through scale model, so the real models aren't
 * needed. The waifu2x folder, the safe-write hook and the captured stdout outlast a single test,
 * so TearDown puts all three back.
 */
#include "utils/images/utils_textures.h"

#include "support/image_files.h"
#include "support/pass_through_model.h"
#include "support/temp_dir.h"
#include "utils/files/safeWriteHook.h"
#include "utils/images/image.h"
#include "waifu2x/waifu2x.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

using image::Image;
using image::Pixel;

namespace {

class UpscaleStep : public testing::Test {
 protected:
  void SetUp() override {
    waifu2x::setThisDirForTests(dir.filePath("waifu2x"));
    testsupport::writePassThroughScaleModel(testsupport::scaleModelPath(dir.path()));
    testing::internal::CaptureStdout();
  }
  void TearDown() override {
    // Ends the capture begun in SetUp. GoogleTest allows one capture of stdout at a time, so
    // leaving it open would abort the next test.
    testing::internal::GetCapturedStdout();
    waifu2x::setThisDirForTests({});
    setSafeWriteHookForTests({});
  }

  // Writes a flat picture and creates its folders on the way. The mode's band count decides how
  // much of the colour is used: "RGB" takes 60, 70, 80 and "L" only the 60.
  QString texture(const QString& relative, int width, int height,
                  const QString& mode = QStringLiteral("RGB")) const {
    const QString path = dir.filePath(relative);
    QDir().mkpath(QFileInfo(path).absolutePath());
    Image::filled(mode, width, height, Pixel{{60, 70, 80, 255}, Image::bandsOf(mode)})
        .savePng(path);
    return path;
  }

  QStringList files() const { return QDir(dir.filePath("Textures")).entryList(QDir::Files); }

  testsupport::TempDir dir;
};

TEST_F(UpscaleStep, ThresholdDecidesBySide) {
  struct Case {
    int width, height;
    bool doubled;
  };
  // One side below the threshold is enough: 1024 x 16 is doubled because of its height. The
  // comparison is strict, so 256 x 256 stays as it is.
  for (const Case c :
       {Case{255, 300, true}, Case{300, 255, true}, Case{256, 256, false}, Case{1024, 16, true}}) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    const QString path = texture("Textures/tex.png", c.width, c.height);
    const QString result = utils::upscaleImage(path, "256");
    if (!c.doubled) {
      // Getting the source path back is how a caller learns that no copy was made.
      EXPECT_EQ(result, path);
      EXPECT_EQ(files(), QStringList{"tex.png"});
      continue;
    }
    EXPECT_EQ(result, dir.filePath("Textures/tex_kolvanix_upscaled.png"));
    const Image copy = Image::open(result);
    EXPECT_EQ(copy.width(), 2 * c.width);
    EXPECT_EQ(copy.height(), 2 * c.height);
    // The next case reuses tex.png and may expect it to be alone in the folder.
    QFile::remove(result);
  }
}

TEST_F(UpscaleStep, ThresholdTexts) {
  const QString path = texture("Textures/tex.png", 32, 32);
  // Blanks around the number, a plus sign and an underscore between digits are accepted; all three
  // texts mean 64, and the 32 x 32 texture lies below that.
  for (const char* same : {"64", " +64 ", "6_4"})
    EXPECT_EQ(utils::upscaleImage(path, same), dir.filePath("Textures/tex_kolvanix_upscaled.png"))
        << same;
  // Removed so that the file lists below show that a bad threshold writes nothing.
  QFile::remove(dir.filePath("Textures/tex_kolvanix_upscaled.png"));
  for (const char* bad : {"x", "1.5", ""}) {
    EXPECT_THROW(utils::upscaleImage(path, bad), std::invalid_argument) << bad;
    EXPECT_EQ(files(), QStringList{"tex.png"});
  }
  EXPECT_EQ(utils::upscaleThreshold(" 1_024 "), 1024);
  EXPECT_FALSE(utils::upscaleThreshold("1.5"));
}

TEST_F(UpscaleStep, GreyIsRewrittenAsRgba) {
  const QString small = texture("Textures/grey.png", 100, 100, "L");
  const QString copy = utils::upscaleImage(small, "256");
  // The source itself is rewritten as RGBA, not just the copy. Its grey of 60 becomes 60, 60, 60
  // with full alpha.
  EXPECT_EQ(Image::open(small).mode(), "RGBA");
  const Image doubled = Image::open(copy);
  EXPECT_EQ(doubled.mode(), "RGBA");
  EXPECT_EQ(doubled.width(), 200);
  EXPECT_EQ(doubled.getpixel(100, 100), Pixel({{60, 60, 60, 255}, 4}));

  // Image editors embed a grey profile, which PNG can't pair with colour: it stays behind.
  Image profiled = Image::filled("L", 20, 20, Pixel{{60}, 1});
  profiled.info().insert("icc_profile", testsupport::iccProfile("GRAY"));
  const QString profiledPath = dir.filePath("Textures/profiled.png");
  profiled.savePng(profiledPath);
  const Image profiledCopy = Image::open(utils::upscaleImage(profiledPath, "256"));
  EXPECT_EQ(profiledCopy.mode(), "RGBA");
  EXPECT_EQ(profiledCopy.width(), 40);
  EXPECT_FALSE(profiledCopy.info().contains("icc_profile"));
  EXPECT_EQ(Image::open(profiledPath).mode(), "RGBA");

  // At 512 x 512 nothing needs doubling, so the grey file must stay the same byte for byte.
  const QString large = texture("Textures/big.png", 512, 512, "L");
  const QByteArray before = testsupport::readFileBytes(large);
  EXPECT_EQ(utils::upscaleImage(large, "256"), large);
  EXPECT_EQ(testsupport::readFileBytes(large), before);
}

TEST_F(UpscaleStep, CopyNames) {
  const QString dotted = texture("Mod.v2/Textures/tex.png", 8, 8);
  EXPECT_EQ(utils::upscaleImage(dotted, "16"),
            dir.filePath("Mod.v2/Textures/tex_kolvanix_upscaled.png"));
  const QString converted = texture("Textures/rock_kolvanix_converted.png", 8, 8);
  // The suffixes pile up: the upscaled one is added after the converted one and doesn't replace
  // it.
  const QString copy = dir.filePath("Textures/rock_kolvanix_converted_kolvanix_upscaled.png");
  Image::filled("RGB", 3, 3, Pixel{{1, 1, 1}, 3}).savePng(copy);  // left from an earlier run
  EXPECT_EQ(utils::upscaleImage(converted, "16"), copy);
  // 16 is twice the source's 8, so the 3 x 3 leftover was overwritten.
  EXPECT_EQ(Image::open(copy).width(), 16);
}

TEST_F(UpscaleStep, RewriteCutShortLeavesTheTexture) {
  // Grey on purpose: this source has to be rewritten, which is where the safe-write hook comes in.
  const QString path = texture("Textures/grey.png", 10, 10, "L");
  const QByteArray before = testsupport::readFileBytes(path);
  setSafeWriteHookForTests([](const QString&) { throw std::runtime_error("cancelled"); });
  EXPECT_THROW(utils::upscaleImage(path, "256"), std::runtime_error);
  EXPECT_EQ(testsupport::readFileBytes(path), before);
  // Neither a partly written file nor an upscaled copy may be left behind.
  EXPECT_EQ(files(), QStringList{"grey.png"});
}

}  // namespace
