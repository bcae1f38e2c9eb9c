/*
 * Checks the folder listings against real folders built in a temporary directory. The names
 * returned are compared as sets where order doesn't matter, together with the count, because a set
 * alone would hide an entry given twice. Folders that can't be listed must give no value, which is
 * different from the empty list of an empty folder.
 */
#include "platform/listFolder.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include "support/temp_dir.h"

TEST(ListFolder, shouldGiveEveryEntryNameIncludingHiddenNonAsciiAndDanglingOnes) {
  testsupport::TempDir dir;
  dir.writeFile("About/About.xml", "<a/>");
  dir.writeFile("About/.hidden", "");
  dir.writeFile("About/Préview€.png", "");
  dir.makeDir("About/Sub folder");
  // Making the link may fail on some systems, so it is expected in the listing only if it was
  // made. Its target never exists, so a listing that checked targets would lose it.
  const bool linked = QFile::link(dir.filePath("About/gone"), dir.filePath("About/dangling"));
  const auto names = platform::listFolder(dir.filePath("About"));
  ASSERT_TRUE(names.has_value());
  QSet<QString> expected{"About.xml", ".hidden", "Préview€.png", "Sub folder"};
  if (linked) expected.insert("dangling");
  EXPECT_EQ(QSet<QString>(names->begin(), names->end()), expected);
  EXPECT_EQ(names->size(), expected.size());
  // An empty folder is a success: a list with no names, not a missing value.
  EXPECT_EQ(platform::listFolder(dir.makeDir("Empty")), QStringList());
}

TEST(ListFolder, aFolderListedInSeveralReadsShouldGiveEachEntryOnce) {
  // More entries than one read of the listing takes.
  testsupport::TempDir dir;
  QSet<QString> expected;
  for (int i = 0; i < 1500; ++i) {
    const QString name = QStringLiteral("entry %1 with a rather long name for its kind").arg(i);
    // Odd numbers become folders and even ones files, so 0 to 1499 gives 750 of each; the
    // subfolder count below relies on this.
    if (i % 2)
      dir.makeDir("Many/" + name);
    else
      dir.writeFile("Many/" + name, "");
    expected.insert(name);
  }
  const auto names = platform::listFolder(dir.filePath("Many"));
  ASSERT_TRUE(names.has_value());
  EXPECT_EQ(names->size(), expected.size());
  EXPECT_EQ(QSet<QString>(names->begin(), names->end()), expected);
  const auto folders = platform::listSubfolders(dir.filePath("Many"));
  ASSERT_TRUE(folders.has_value());
  EXPECT_EQ(folders->size(), 750);
}

TEST(ListFolder, shouldGiveNothingForWhatCantBeListedAndSayWhy) {
  testsupport::TempDir dir;
  const struct {
    QString path;
    QString reason;
  } cases[] = {
      {dir.filePath("missing"), "No such file or directory"},
      {dir.writeFile("file.txt", "x"), "Not a directory"},
  };
  for (const auto& c : cases) {
    QString reason;
    // Called once without a reason to fill, which must work too, and once with one.
    EXPECT_FALSE(platform::listFolder(c.path).has_value());
    EXPECT_FALSE(platform::listFolder(c.path, &reason).has_value());
    EXPECT_EQ(reason, c.reason) << c.path.toStdString();
  }
}

TEST(ListSubfolders, shouldGiveFoldersAndLinksToFoldersInListingOrder) {
  testsupport::TempDir dir;
  dir.makeDir("Mods/B");
  dir.makeDir("Mods/.hidden");
  dir.makeDir("Mods/Ä folder");
  dir.writeFile("Mods/readme.txt", "x");
  dir.makeDir("elsewhere");
  // The three links are made in turn and the chain stops at the first failure, so linked is true
  // only if all of them exist.
  const bool linked = QFile::link(dir.filePath("elsewhere"), dir.filePath("Mods/linked")) &&
                      QFile::link(dir.filePath("Mods/gone"), dir.filePath("Mods/dangling")) &&
                      QFile::link(dir.filePath("Mods/readme.txt"), dir.filePath("Mods/file link"));
  QStringList expected;
  // The expected order is taken from listFolder itself, since the system promises none. If that
  // listing failed, the empty list would be caught by the count below.
  const QStringList all = platform::listFolder(dir.filePath("Mods")).value_or(QStringList());
  for (const QString& name : all) {
    // isDir follows links, so the link to a folder stays, while the dangling link and the link to
    // a file drop out.
    if (QFileInfo(dir.filePath("Mods/" + name)).isDir()) expected.append(name);
  }
  EXPECT_EQ(platform::listSubfolders(dir.filePath("Mods")), expected);
  // B, .hidden and "Ä folder" make three; the link to elsewhere is the fourth.
  EXPECT_EQ(expected.size(), linked ? 4 : 3);
  EXPECT_FALSE(platform::listSubfolders(dir.filePath("missing")).has_value());
  EXPECT_FALSE(platform::listSubfolders(dir.filePath("Mods/readme.txt")).has_value());
}
