/*
 * Runs the tree copy and the single-file copy on real temporary folders and compares the result
 * with the source. A test builds a source tree, gives it old times through a stamp file where
 * times matter, calls the copy and then reads back times, permission bits, content and captured
 * log lines. Times are read before content, because reading a file can move its access time. Tests
 * that need links or a mounted volume skip themselves where the system refuses them.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/fileTimes.h"
#include "support/log_capture.h"
#include "support/mount.h"
#include "support/temp_dir.h"
#include "utils/files/utils_files.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace {

using testsupport::LogCapture;
using testsupport::Mount;
using testsupport::readFileBytes;
using testsupport::TempDir;

// The access time lies 100,000,000 seconds before the modification time, so the two can't be mixed
// up unnoticed; it is also the state in which relatime lets a read renew the access time.
const QDateTime kOld = QDateTime::fromSecsSinceEpoch(1'500'000'000);
const QDateTime kAccessed = QDateTime::fromSecsSinceEpoch(1'400'000'000);

// Gives the entry fixed, old times (a folder through a file that carries them).
void age(const QString& path, const TempDir& dir) {
  // The stamp lies beside the aged entries, not inside src: a new entry in a folder renews that
  // folder's modification time.
  const QString stamp = dir.writeFile("stamp", "");
  QFile file(stamp);
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  ASSERT_TRUE(file.setFileTime(kAccessed, QFileDevice::FileAccessTime));
  ASSERT_TRUE(file.setFileTime(kOld, QFileDevice::FileModificationTime));
  file.close();
  ASSERT_TRUE(platform::copyTimes(stamp, path));
}

bool link(const QString& target, const QString& at) {
  return QFile::link(target, at);
}

TEST(Copytree, shouldCopyContentBitsAndTimesOfFilesAndFolders) {
  TempDir dir;
  const QString file = dir.writeFile("src/sub/data.bin", QByteArray("\0\1\2xyz", 6));
  const QString script = dir.writeFile("src/run.sh", "#!/bin/sh\n");
  QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  // Ageing starts after the last file has been made, since adding run.sh later would give src a
  // new modification time.
  age(file, dir);
  age(dir.filePath("src/sub"), dir);
  age(dir.filePath("src"), dir);
  // Neither out nor out/deep exists, so the copy has to make the missing parents itself.
  const QString target = dir.filePath("out/deep/copy");

  utils::copytree(dir.filePath("src"), target);

  // Reading the source may move its access time (relatime): the copy takes it as it
  // stands after the reading.
  for (const char* relative : {"/sub/data.bin", "/sub", ""}) {
    // The empty piece stands for the copied root. A folder can only show the old time if it is set
    // after its entries were written.
    const QFileInfo copy(target + relative), source(dir.filePath("src") + relative);
    EXPECT_EQ(copy.lastModified(), kOld) << relative;
    EXPECT_EQ(copy.fileTime(QFileDevice::FileAccessTime),
              source.fileTime(QFileDevice::FileAccessTime))
        << relative;
  }
  // Read after the times: reading moves the copy's access time too.
  EXPECT_EQ(readFileBytes(target + "/sub/data.bin"), QByteArray("\0\1\2xyz", 6));
  EXPECT_EQ(QFileInfo(target + "/run.sh").permissions() & 0x0FFF,
            QFileInfo(script).permissions() & 0x0FFF);
}

TEST(Copytree, anExistingTargetShouldStopTheCopyBeforeAnything) {
  TempDir dir;
  dir.writeFile("src/a.txt", "a");
  const QString target = dir.makeDir("out");
  EXPECT_THROW(utils::copytree(dir.filePath("src"), target), utils::FileError);
  EXPECT_FALSE(QFileInfo::exists(target + "/a.txt"));
}

TEST(Copytree, linksAndSpecialFilesShouldBeLeftOutWithOneLogLineEach) {
  TempDir dir;
  dir.writeFile("elsewhere/inner.txt", "inner");
  const QString file = dir.writeFile("elsewhere/file.txt", "file");
  dir.writeFile("src/sub/kept.txt", "kept");
  if (!link(dir.filePath("elsewhere"), dir.filePath("src/folderLink")) ||
      !link(file, dir.filePath("src/sub/fileLink")) ||
      !link(dir.filePath("gone"), dir.filePath("src/dangling")))
    GTEST_SKIP() << "links can't be made here";
#ifndef _WIN32
  // Opening a pipe without a writer would block, so the copy has to know it by its kind.
  ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath("src/sub/pipe")).constData(), 0600), 0);
#endif
  const QString target = dir.filePath("out");
  LogCapture log;

  utils::copytree(dir.filePath("src"), target);

  EXPECT_EQ(testsupport::filesUnder(target), QStringList{"sub/kept.txt"});
  const QStringList lines = log.messages().filter("Not copying");
  for (const char* name : {"folderLink", "fileLink", "dangling", "pipe"}) {
    EXPECT_EQ(lines.filter(name).size(), 1) << name << lines.join('\n').toStdString();
  }
}

TEST(Copytree, failuresShouldNotStopTheOthersAndEndInOneErrorNamingEach) {
  TempDir dir;
  dir.writeFile("src/good.txt", "good");
  // 200,000 bytes exceed the 65,536 of the volume. Should a big file be tried first, the small
  // ones fit only if its partial copy is removed again.
  dir.writeFile("src/big.bin", QByteArray(200000, 'b'));
  dir.writeFile("src/sub/good2.txt", "good2");
  dir.writeFile("src/sub/big2.bin", QByteArray(200000, 'c'));
  // Room for the small files only.
  const Mount mount = Mount::tmpfs(dir.makeDir("volume"), "64k");
  if (!mount.mounted()) GTEST_SKIP() << "this system does not let the tests mount";
  const QString target = dir.filePath("volume/out");
  try {
    utils::copytree(dir.filePath("src"), target);
    FAIL() << "no error";
  } catch (const utils::FileError& e) {
    const QString what = QString::fromStdString(e.what());
    EXPECT_TRUE(what.contains("big.bin")) << e.what();
    EXPECT_TRUE(what.contains("big2.bin")) << e.what();
  }
  EXPECT_EQ(readFileBytes(target + "/good.txt"), "good");
  EXPECT_EQ(readFileBytes(target + "/sub/good2.txt"), "good2");
}

TEST(Copytree, shouldNeverEnterItsOwnTargetNorALinkBackUpTheTree) {
  TempDir dir;
  dir.writeFile("mod/About/About.xml", "<x/>");
  dir.makeDir("mod/packs/pack/Mods");
  if (!link(dir.filePath("mod"), dir.filePath("mod/About/loop")))
    GTEST_SKIP() << "links can't be made here";
  // The target lies inside the source, so a walk that entered it would copy its own output again
  // and again.
  const QString target = dir.filePath("mod/packs/pack/Mods/mod");
  LogCapture log;

  utils::copytree(dir.filePath("mod"), target);

  EXPECT_EQ(readFileBytes(target + "/About/About.xml"), "<x/>");
  EXPECT_FALSE(QFileInfo::exists(target + "/About/loop"));
  EXPECT_FALSE(QFileInfo::exists(target + "/packs/pack/Mods/mod"));
  const QStringList lines = log.messages().filter("Not copying");
  // One line for the link loop, one for the target met on the walk.
  EXPECT_EQ(lines.size(), 2) << lines.join('\n').toStdString();
}

TEST(CopytreeFile, shouldReplaceAndKeepTimesOnlyOnRequest) {
  TempDir dir;
  const QString source = dir.writeFile("a.png", "new");
  age(source, dir);
  const QString target = dir.writeFile("b.png", "old content");
  utils::copyFile(source, target, false);
  EXPECT_EQ(readFileBytes(target), "new");
  EXPECT_NE(QFileInfo(target).lastModified(), kOld);
  utils::copyFile(source, target, true);
  EXPECT_EQ(QFileInfo(target).lastModified(), kOld);
  // A missing source must fail before an empty target is made.
  EXPECT_THROW(utils::copyFile(dir.filePath("missing"), dir.filePath("new.png"), false),
               utils::FileError);
  EXPECT_FALSE(QFileInfo::exists(dir.filePath("new.png")));
}

}  // namespace
