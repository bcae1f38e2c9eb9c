/*
 * Checks what stampEntry reads from one path: kind, size and modification time, and the `missing`
 * flag when nothing is there. The entries are real ones in a temporary folder. The last test
 * stamps before and after a change and expects the two stamps to differ.
 */
#include "platform/entryStamp.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <functional>

#include "support/file_age.h"
#include "support/temp_dir.h"

using platform::NodeKind;

TEST(EntryStamp, shouldTellEachKindByItsOwnNodeAndNeverLookThroughALink) {
  testsupport::TempDir dir;
  const QString file = dir.writeFile("file.txt", "twelve bytes");
  const QString folder = dir.makeDir("folder");
  const struct {
    const char* title;
    QString path;
    NodeKind kind;
    // 12 is the length of "twelve bytes". A folder or other node is expected to give 0, so a link
    // to that file does not report the file's size.
    qint64 size;
  } cases[] = {
      {"file", file, NodeKind::File, 12},
      {"folder", folder, NodeKind::Folder, 0},
      {"linkToAFile", dir.filePath("toFile"), NodeKind::Other, 0},
      {"linkToAFolder", dir.filePath("toFolder"), NodeKind::Other, 0},
      {"danglingLink", dir.filePath("dangling"), NodeKind::Other, 0},
      {"pipe", dir.filePath("pipe"), NodeKind::Other, 0},
  };
  // The table above only names these paths; here the links and the pipe are made, and the test is
  // skipped where the system refuses one.
  if (!QFile::link(file, dir.filePath("toFile")) ||
      !QFile::link(folder, dir.filePath("toFolder")) ||
      !QFile::link(dir.filePath("gone"), dir.filePath("dangling")) ||
      ::mkfifo(QFile::encodeName(dir.filePath("pipe")).constData(), 0600) != 0)
    GTEST_SKIP() << "links or pipes can't be made here";
  for (const auto& c : cases) {
    // Starts as the opposite of the expected answer, so the check fails if stampEntry leaves it
    // alone.
    bool missing = true;
    const auto stamp = platform::stampEntry(c.path, &missing);
    ASSERT_TRUE(stamp.has_value()) << c.title;
    EXPECT_FALSE(missing) << c.title;
    EXPECT_EQ(stamp->kind, c.kind) << c.title;
    EXPECT_EQ(stamp->size, c.size) << c.title;
  }
}

TEST(EntryStamp, whatIsNotThereShouldBeMissing) {
  testsupport::TempDir dir;
  const QString file = dir.writeFile("file.txt", "x");
  // The second path continues below a plain file, where POSIX systems report ENOTDIR rather than
  // ENOENT; both must count as missing.
  for (const QString& path : {dir.filePath("none"), file + "/below a file"}) {
    bool missing = false;
    EXPECT_FALSE(platform::stampEntry(path, &missing).has_value()) << path.toStdString();
    EXPECT_TRUE(missing) << path.toStdString();
  }
}

TEST(EntryStamp, timeShouldBeTheModificationTimeInNanosecondsSince1970) {
  testsupport::TempDir dir;
  const QString file = dir.writeFile("file.txt", "x");
  const auto stamp = platform::stampEntry(file);
  ASSERT_TRUE(stamp.has_value());
  // Whole division drops the part below a millisecond, which QDateTime does not keep:
  // 1700000000123456789 becomes 1700000000123.
  EXPECT_EQ(stamp->modifiedNs / 1000000, QFileInfo(file).lastModified().toMSecsSinceEpoch());
}

namespace {

// A change to what lies at `stamped`, made one after the other on one folder.
struct Change {
  const char* title;
  QString stamped;
  std::function<void()> make;
};

}  // namespace

// What a cache of readings relies on: a change shows, though the size stays.
TEST(EntryStamp, aChangeOfContentOrOfAFoldersEntriesShouldChangeTheStamp) {
  testsupport::TempDir dir;
  const QString folder = dir.makeDir("folder");
  const QString file = dir.writeFile("folder/file.txt", "before");
  // The order matters: the rename needs the new.png added just before it, and the removal needs
  // the renamed NEW.PNG.
  const Change changes[] = {
      {"rewrittenAlike", file,
       [&] {
         QFile f(file);
         ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
         // "before" and "after!" both have 6 bytes, so the size can't give the change away. The
         // file is flushed and closed when `f` goes out of scope, before the second stamp is
         // taken.
         f.write("after!");
       }},
      {"entryAdded", folder, [&] { dir.writeFile("folder/new.png", "png"); }},
      {"entryRenamed", folder,
       [&] { ASSERT_TRUE(QFile::rename(dir.filePath("folder/new.png"), folder + "/NEW.PNG")); }},
      {"entryRemoved", folder, [&] { ASSERT_TRUE(QFile::remove(folder + "/NEW.PNG")); }},
  };
  for (const Change& c : changes) {
    ASSERT_TRUE(testsupport::ageTree(folder));
    const auto before = platform::stampEntry(c.stamped);
    ASSERT_TRUE(before.has_value()) << c.title;
    c.make();
    const auto after = platform::stampEntry(c.stamped);
    ASSERT_TRUE(after.has_value()) << c.title;
    EXPECT_NE(*after, *before) << c.title;
    EXPECT_EQ(after->size, before->size) << c.title;
  }
}
