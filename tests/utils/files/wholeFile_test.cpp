/*
 * Checks size-limited file reading against real files in a temporary folder: the bytes returned,
 * the refusals and the warnings logged. Tests that look at logging create a Warnings object before
 * the first read, so that its sink collects the lines. The cases include a size equal to the
 * limit, one byte over it, a folder and links.
 */
#include "utils/files/wholeFile.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QStringList>

#include "support/temp_dir.h"
#include "utils/runtime/log.h"

namespace {

struct Warnings {
  Warnings() {
    // The sink keeps a pointer to this object, so the destructor has to clear it, or a later
    // warning would be appended to a destroyed list.
    klog::setSink([this](klog::Level level, const QString& message, const QString&) {
      if (level == klog::Level::Warning) lines.append(message);
    });
  }
  ~Warnings() { klog::setSink({}); }
  QStringList lines;
};

}  // namespace

TEST(WholeFile, regularFilesShouldBeReadUpToTheLimitAndLargerOnesRefusedWithALogLine) {
  testsupport::TempDir dir;
  const QString path = dir.writeFile("About.xml", "0123456789");
  Warnings warnings;
  EXPECT_EQ(wholeFile::read(path, nullptr, 10), QByteArray("0123456789"));
  EXPECT_TRUE(wholeFile::readable(path, 10));
  QString error;
  EXPECT_FALSE(wholeFile::read(path, &error, 9));
  EXPECT_EQ(error, "file too large");
  EXPECT_FALSE(wholeFile::readable(path, 9));
  // One line for each refusal at limit 9, by read and by readable; a 10-byte file at limit 10 logs
  // nothing.
  EXPECT_EQ(warnings.lines.size(), 2);
  EXPECT_TRUE(warnings.lines.value(0).startsWith("File of 10 bytes too large, not read: "));

  // A missing file is unreadable without a log line.
  EXPECT_FALSE(wholeFile::read(dir.filePath("missing.txt"), &error));
  EXPECT_FALSE(error.isEmpty());
  EXPECT_EQ(warnings.lines.size(), 2);
}

TEST(WholeFile, foldersShouldCountAsNotRegular) {
  testsupport::TempDir dir;
  Warnings warnings;
  EXPECT_FALSE(wholeFile::read(dir.makeDir("About.xml")));
  EXPECT_EQ(warnings.lines,
            QStringList{"Not a regular file, not read: " + dir.filePath("About.xml")});
}

TEST(WholeFile, contentShouldComeBackWholeWhateverItsSizeAndThroughALink) {
  testsupport::TempDir dir;
  QByteArray large(300000, Qt::Uninitialized);
  for (int i = 0; i < large.size(); ++i) large[i] = char('a' + i % 26);
  const struct {
    QByteArray content;
    qint64 limit;
  } cases[] = {{"", 10}, {"x", 1}, {"0123456789", 10}, {large, wholeFile::kMaxSize}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content.size());
    const QString path = dir.writeFile("file.txt", c.content);
    const QString link = dir.filePath("link.txt");
    // All cases share one folder and QFile::link fails if the name exists, so the link of the
    // round before goes first.
    QFile::remove(link);
    ASSERT_TRUE(QFile::link(path, link));
    EXPECT_EQ(wholeFile::read(path, nullptr, c.limit), c.content);
    EXPECT_EQ(wholeFile::read(link, nullptr, c.limit), c.content);
    EXPECT_EQ(wholeFile::readHead(link, 4), c.content.left(4));
    // Asking for one byte more than the file holds, such as 2 for "x", gives just the content.
    EXPECT_EQ(wholeFile::readHead(path, c.content.size() + 1), c.content);
  }
}
