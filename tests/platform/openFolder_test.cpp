/*
 * Checks that work done through an open folder stays inside it, whatever links it contains. The
 * fixture builds a mod folder whose links lead to a folder outside; the tests then list, open,
 * create and remove through those names and look at the outside folder to see that it was left
 * alone. A root passed to the calls marks where link following ends: the root itself may be a
 * link, but nothing below it may be reached through one.
 */
#include "platform/openFolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <map>

#include "platform/rootedFolder.h"
#include "support/temp_dir.h"

namespace {

using platform::NodeKind;
using platform::OpenResult;
using testsupport::TempDir;

// A mod folder holding every kind of entry, and a folder outside it that its links reach.
class OpenFolderTest : public ::testing::Test {
 protected:
  // The files are written first because that also makes the folders the links and the pipe are
  // placed in. The target "gone" is never created, which leaves Dangling without one.
  void SetUp() override {
    dir.writeFile("outside/secret.txt", "secret");
    dir.writeFile("mod/Defs/a.xml", "<Defs/>");
    ASSERT_TRUE(QFile::link(dir.filePath("outside"), mod("FolderLink")));
    ASSERT_TRUE(QFile::link(dir.filePath("outside/secret.txt"), mod("FileLink")));
    ASSERT_TRUE(QFile::link(dir.filePath("gone"), mod("Dangling")));
    // A pipe is neither a folder nor a regular file, and opening one for reading normally blocks
    // until a writer comes.
    ASSERT_EQ(::mkfifo(QFile::encodeName(mod("Pipe")).constData(), 0600), 0);
  }
  // Without an argument this is the mod folder itself, with no slash at the end.
  QString mod(const QString& relative = {}) const {
    return dir.filePath("mod") + (relative.isEmpty() ? "" : "/" + relative);
  }

  TempDir dir;
};

TEST_F(OpenFolderTest, entriesShouldTellFoldersAndRegularFilesFromEverythingElse) {
  const auto folder = platform::OpenFolder::open(mod(), nullptr);
  ASSERT_TRUE(folder);
  const auto entries = folder->entries(nullptr);
  ASSERT_TRUE(entries);
  // Keyed by name, so the order in which the system lists the entries doesn't matter.
  std::map<QString, NodeKind> kinds;
  for (const platform::FolderEntry& entry : *entries) kinds[entry.name] = entry.kind;
  // Links count as Other even where their target is a folder or a regular file: the kind is that
  // of the entry itself, not of what it leads to.
  const std::map<QString, NodeKind> expected{{"Defs", NodeKind::Folder},
                                             {"FolderLink", NodeKind::Other},
                                             {"FileLink", NodeKind::Other},
                                             {"Dangling", NodeKind::Other},
                                             {"Pipe", NodeKind::Other}};
  EXPECT_EQ(kinds, expected);
}

TEST_F(OpenFolderTest, onlyRegularFilesAndRealFoldersShouldOpenAndNothingBlocks) {
  const auto folder = platform::OpenFolder::open(mod(), nullptr);
  ASSERT_TRUE(folder);
  // Dangling is NotRegular and not Missing, because the link itself exists; Missing is kept for a
  // name with no entry at all. Nothing ever writes to Pipe, so an open that waited for a writer
  // would hang the test here.
  const std::pair<const char*, OpenResult> files[] = {{"FileLink", OpenResult::NotRegular},
                                                      {"Dangling", OpenResult::NotRegular},
                                                      {"Pipe", OpenResult::NotRegular},
                                                      {"Defs", OpenResult::NotRegular},
                                                      {"Missing", OpenResult::Missing}};
  for (const auto& [name, result] : files) {
    QFile file;
    EXPECT_EQ(folder->openFile(name, file, nullptr), result) << name;
    EXPECT_FALSE(file.isOpen()) << name;
  }
  const auto defs = folder->folder("Defs", nullptr);
  ASSERT_TRUE(defs);
  QFile file;
  ASSERT_EQ(defs->openFile("a.xml", file, nullptr), OpenResult::Opened);
  EXPECT_EQ(file.readAll(), "<Defs/>");
  EXPECT_EQ(defs->path(), mod("Defs"));
  // A file link, a folder link and an absent name are all refused, and the reason has to name the
  // entry so that a message can be understood by itself.
  for (const char* name : {"FolderLink", "FileLink", "Missing"}) {
    QString reason;
    EXPECT_FALSE(folder->folder(name, &reason)) << name;
    EXPECT_TRUE(reason.contains(name)) << reason.toStdString();
  }
}

TEST_F(OpenFolderTest, newFilesShouldBeMadeOnlyWhereNothingStandsAndNoLinkFollowed) {
  const auto folder = platform::OpenFolder::open(mod(), nullptr);
  ASSERT_TRUE(folder);
  QFile made;
  ASSERT_EQ(folder->createFile("New.txt", made, nullptr), platform::CreateResult::Created);
  made.write("new");
  made.close();
  EXPECT_EQ(testsupport::readFileBytes(mod("New.txt")), "new");
  // New.txt was made just above, so a second creation must be refused instead of emptying it.
  // Dangling matters most: a creation that followed the link would make "gone" outside the mod
  // folder, which is checked after the loop.
  for (const char* name : {"New.txt", "FileLink", "Dangling", "Pipe", "Defs"}) {
    QFile file;
    EXPECT_EQ(folder->createFile(name, file, nullptr), platform::CreateResult::Exists) << name;
    EXPECT_FALSE(file.isOpen()) << name;
  }
  EXPECT_FALSE(QFileInfo::exists(dir.filePath("gone")));
  // Removing a link takes away the link alone; the last check shows that its target still has its
  // content.
  EXPECT_TRUE(folder->removeFile("FileLink"));
  EXPECT_TRUE(folder->removeFile("New.txt"));
  EXPECT_FALSE(QFileInfo::exists(mod("New.txt")));
  EXPECT_FALSE(QFileInfo(mod("FileLink")).isSymLink());
  EXPECT_EQ(testsupport::readFileBytes(dir.filePath("outside/secret.txt")), "secret");
}

TEST_F(OpenFolderTest, aRootShouldBeTakenAsItIsAndNoLinkBelowItFollowed) {
  // The root itself may be a link: the caller chose it.
  const auto linkedRoot = platform::OpenFolder::open(mod("FolderLink"), nullptr, mod("FolderLink"));
  ASSERT_TRUE(linkedRoot);
  QFile file;
  EXPECT_EQ(linkedRoot->openFile("secret.txt", file, nullptr), OpenResult::Opened);
  // Below the root, a link leads nowhere, at the end or on the way.
  EXPECT_FALSE(platform::OpenFolder::open(mod("FolderLink"), nullptr, mod()));
  // Deeper is a real folder, so the next open can only be refused for the link on the way to it,
  // not for a missing target.
  dir.makeDir("outside/Deeper");
  EXPECT_FALSE(platform::OpenFolder::open(mod("FolderLink/Deeper"), nullptr, mod()));
  // This folder exists and is no link, but it doesn't lie below the root.
  EXPECT_FALSE(platform::OpenFolder::open(dir.filePath("outside"), nullptr, mod()));
  const auto defs = platform::OpenFolder::open(mod("Defs"), nullptr, mod());
  ASSERT_TRUE(defs);
  // The two paths are spelled differently, so sameAs has to compare the folders and not their
  // text.
  EXPECT_TRUE(defs->sameAs(*platform::OpenFolder::open(mod() + "/./Defs", nullptr)));
  EXPECT_FALSE(defs->sameAs(*platform::OpenFolder::open(mod(), nullptr)));
}

TEST_F(OpenFolderTest, foldersShouldBeMadeAndRemovedBelowTheRootOnly) {
  QString reason;
  // Neither New nor Deeper exists yet: makeFolders creates the folders on the way, while
  // makeFolder below is asked for a single one.
  EXPECT_TRUE(platform::makeFolders(mod("New/Deeper"), mod(), &reason)) << reason.toStdString();
  EXPECT_TRUE(QFileInfo(mod("New/Deeper")).isDir());
  EXPECT_TRUE(platform::makeFolder(mod("New"), mod(), &reason));  // already there
  // A link where a folder is to be made, or on the way to it.
  EXPECT_FALSE(platform::makeFolder(mod("FolderLink"), mod(), &reason));
  EXPECT_FALSE(platform::makeFolders(mod("FolderLink/Made"), mod(), &reason));
  EXPECT_FALSE(platform::makeFolder(mod("FileLink"), mod(), &reason));
  // Had the link been followed, Made would now stand in the outside folder.
  EXPECT_FALSE(QFileInfo::exists(dir.filePath("outside/Made")));

  // New still holds Deeper here, so the order counts: the refusal is checked before Deeper is
  // removed.
  EXPECT_FALSE(platform::removeEmptyFolder(mod("New"), mod(), &reason));  // not empty
  EXPECT_TRUE(platform::removeEmptyFolder(mod("New/Deeper"), mod(), &reason));
  EXPECT_FALSE(QFileInfo::exists(mod("New/Deeper")));
  // An empty folder behind the link, so that being non-empty can't be what prevents its removal.
  dir.makeDir("outside/Empty");
  EXPECT_FALSE(platform::removeEmptyFolder(mod("FolderLink"), mod(), &reason));
  EXPECT_FALSE(platform::removeEmptyFolder(mod("FolderLink/Empty"), mod(), &reason));
  // The refused calls must leave both the link and the folder behind it in place.
  EXPECT_TRUE(QFileInfo(mod("FolderLink")).isSymLink());
  EXPECT_TRUE(QFileInfo(dir.filePath("outside/Empty")).isDir());
}

}  // namespace
