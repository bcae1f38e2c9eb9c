/*
 * Checks that readImagePreview reports the size of a picture but decodes it only when width times
 * height stays within a cap. The other test makes sure that a path without a readable file gives
 * an empty result without blocking.
 */
#include "utils/images/imagePreview.h"

#include <gtest/gtest.h>

#include <QImage>

#include "support/image_files.h"
#include "support/pipe_wait.h"
#include "support/temp_dir.h"

namespace {

QByteArray pngOf(int width, int height) {
  testsupport::PngPicture picture;
  picture.width = width;
  picture.height = height;
  picture.samples = testsupport::flatSamples(width, height, 3, 200);
  return testsupport::encodePng(picture);
}

}  // namespace

TEST(ImagePreview, onlyAPictureWithinThePixelCapShouldBeDecoded) {
  // A 4 by 3 picture has 12 pixels: a cap of 12 decodes it and a cap of 11 does not, yet its size
  // is reported both times. Content that is no picture leaves the size invalid and is not called
  // too large.
  const struct {
    const char* what;
    QByteArray content;
    qint64 cap;
    QSize size;
    bool tooLarge;
    bool decoded;
  } cases[] = {
      {"within the cap", pngOf(4, 3), 12, {4, 3}, false, true},
      {"one pixel above the cap", pngOf(4, 3), 11, {4, 3}, true, false},
      {"a header claiming far more than the default cap",
       testsupport::pngHeaderClaiming(9000, 8000),
       utils::kMaxPreviewPixels,
       {9000, 8000},
       true,
       false},
      {"no picture", "just text", utils::kMaxPreviewPixels, {}, false, false},
  };
  const testsupport::TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const utils::ImagePreview preview =
        utils::readImagePreview(dir.writeFile("texture.png", c.content), c.cap);
    EXPECT_EQ(preview.size, c.size);
    EXPECT_EQ(preview.tooLarge, c.tooLarge);
    EXPECT_EQ(!preview.image.isNull(), c.decoded);
    if (c.decoded) {
      EXPECT_EQ(preview.image.size(), c.size);
    }
  }
}

TEST(ImagePreview, aPipeOrAMissingFileShouldGiveNothingAtOnce) {
  const testsupport::TempDir dir;
  const QString pipe = dir.filePath("pipe.png");
  ASSERT_TRUE(testsupport::makePipe(pipe));
  for (const QString& path : {pipe, dir.filePath("missing.png"), dir.path()}) {
    SCOPED_TRACE(path.toStdString());
    utils::ImagePreview preview;
    // Set beforehand so that the false expected below proves that the result was really assigned.
    preview.tooLarge = true;
    // Opening a pipe that nobody writes to can block for good, so the call runs under a helper
    // that checks that it ends.
    EXPECT_TRUE(testsupport::endsWithoutWaitingOnPipe(
        pipe, [&] { preview = utils::readImagePreview(path); }));
    EXPECT_TRUE(preview.image.isNull());
    EXPECT_FALSE(preview.size.isValid());
    EXPECT_FALSE(preview.tooLarge);
  }
}
