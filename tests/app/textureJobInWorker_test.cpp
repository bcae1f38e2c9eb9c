/*
 * Runs texture conversions in worker processes of the built program and checks what comes back
 * through the pool. Small images are written into a temporary mod folder, turned into jobs as JSON
 * and mapped over the pool, while fake encoders record their arguments and write known contents.
 * The workers find those tools through the working folder, so it has to be changed before a pool
 * is used. The last test uses a small fixture program instead, to check that broken output does
 * not lose a result.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>

#include "app/childProcess.h"
#include "child_programs.h"
#include "support/fake_texture_tools.h"
#include "support/image_files.h"
#include "support/temp_dir.h"
#include "utils/images/image.h"
#include "utils/images/utils_textures.h"

using childmode::Json;
using childmode::TaskResult;
using childmode::WorkerPool;

namespace {

// The pool's results, or the end of the test binary when they don't come: a result
// mark swallowed by an open line leaves the pool waiting for ever.
std::vector<TaskResult> mapWithin(const WorkerPool& pool, const std::string& entry,
                                  const std::vector<Json>& items) {
  // The map runs on another thread so that this one can stop waiting after 120 seconds.
  auto future = std::async(std::launch::async, [&] { return pool.map(entry, items); });
  if (future.wait_for(std::chrono::seconds(120)) != std::future_status::ready) {
    ADD_FAILURE() << "no result from the pool for " << entry;
    std::fflush(nullptr);
    // Returning would not help: the destructor of a future from std::async waits for its task,
    // which may never end. _Exit skips the flushing of open streams, hence the fflush before it.
    std::_Exit(1);
  }
  return future.get();
}

// The working folder of the pool's workers holds the fake tools in "compressors".
class TextureJobInWorker : public ::testing::Test {
 protected:
  // Both this folder and "Mod A" have a space in their names, so a path split at blanks on its way
  // to a tool would show.
  void SetUp() override { QDir::setCurrent(dir.makeDir("program folder")); }
  void TearDown() override { QDir::setCurrent(before); }

  QString writeImage(const QString& name, bool transparent) const {
    testsupport::PngPicture picture;
    picture.colour = transparent ? testsupport::PngColour::Rgba : testsupport::PngColour::Rgb;
    picture.width = picture.height = 4;
    picture.samples = testsupport::flatSamples(4, 4, transparent ? 4 : 3, 90);
    // Sample 3 is the alpha value of the first pixel, as each pixel has four samples here. One
    // pixel with alpha 0 is enough to make the image count as transparent.
    if (transparent) picture.samples[3] = 0;
    return QDir::toNativeSeparators(
        dir.writeFile("Mod A/Textures/" + name, testsupport::encodePng(picture)));
  }

  // Initialised when the fixture is constructed, which is before SetUp() changes the folder, so
  // TearDown() can go back.
  const QString before = QDir::currentPath();
  testsupport::TempDir dir;
  testsupport::FakeTextureTools tools{dir.filePath("program folder/compressors")};
};

}  // namespace

TEST_F(TextureJobInWorker, eachJobRunsInAWorkerOfTheBuiltProgram) {
  const QString opaque = writeImage("wall.png", false);
  const QString transparent = writeImage("rock.png", true);
  const WorkerPool pool(2, testsupport::builtProgram("Kolvanix"));

  // Results keep the order of the items, whichever worker ends first, and a successful one carries
  // the path of its source image. The .dds file is written beside that image.
  const auto bc7 = mapWithin(pool, "convertToBC7",
                             {utils::textureJobToJson({opaque, "6", false, "256"}),
                              utils::textureJobToJson({transparent, "5", false, "256"})});
  ASSERT_EQ(bc7.size(), 2u);
  for (const TaskResult& result : bc7) EXPECT_TRUE(result.ok) << result.error.toStdString();
  EXPECT_EQ(bc7[0].value, Json(opaque.toStdString()));
  EXPECT_EQ(testsupport::readFileBytes(dir.filePath("Mod A/Textures/wall.dds")),
            testsupport::FakeTextureTools::ddsContent("bc7enc", opaque));

  const auto texconv = mapWithin(pool, "convertWithTexconv",
                                 {utils::textureJobToJson({transparent, "6", false, "256"})});
  ASSERT_TRUE(texconv[0].ok) << texconv[0].error.toStdString();
  EXPECT_EQ(texconv[0].value, Json(transparent.toStdString()));
  // The image is examined by texdiag before it is converted, and a transparent one is then encoded
  // by texconv.
  EXPECT_EQ(tools.arguments("texdiag"), QStringList({"info", transparent}));
  EXPECT_EQ(testsupport::readFileBytes(dir.filePath("Mod A/Textures/rock.dds")),
            testsupport::FakeTextureTools::ddsContent("texconv", transparent));

  // Failures come back as results, naming what failed.
  tools.writeNothing("bc7enc");
  // The opaque image goes to bc7enc even under this entry, so silencing that tool fails the first
  // job. The second item is an array of one field and is refused for its shape.
  const auto failed = mapWithin(
      pool, "convertWithTexconv",
      {utils::textureJobToJson({opaque, "6", false, "0"}), Json::array({opaque.toStdString()})});
  EXPECT_FALSE(failed[0].ok);
  EXPECT_TRUE(failed[0].error.contains("bc7enc")) << failed[0].error.toStdString();
  EXPECT_FALSE(failed[1].ok);
  EXPECT_TRUE(failed[1].error.contains("four fields")) << failed[1].error.toStdString();
  // Asked to upscale, the job doubles the image with the model shipped beside the built
  // program and hands the copy to the encoder.
  tools.writeNothing("bc7enc", false);
  // The encoder has to write again, or this job would fail as the one before. The 4 pixel wide
  // image reaches it as a copy 8 pixels wide.
  const auto upscale =
      mapWithin(pool, "convertToBC7", {utils::textureJobToJson({opaque, "6", true, "100000"})});
  ASSERT_TRUE(upscale[0].ok) << upscale[0].error.toStdString();
  const QString copy = tools.givenImage("bc7enc", "wall_kolvanix_upscaled.png");
  ASSERT_FALSE(copy.isEmpty());
  EXPECT_EQ(image::Image::open(copy).width(), 8);
}

TEST(TextureJobPool, anEntryThatLeavesItsLineOpenAndFailsStillComesBackAsAFailure) {
  // With a single worker, the second item also shows that the pool goes on after the first one's
  // failure and open line.
  const WorkerPool pool(1, testsupport::childFixture());
  const auto results = mapWithin(pool, "unfinished", {Json("first"), Json("second")});
  ASSERT_EQ(results.size(), 2u);
  EXPECT_FALSE(results[0].ok);
  EXPECT_EQ(results[0].error, "first");
  EXPECT_EQ(results[1].error, "second");
}
