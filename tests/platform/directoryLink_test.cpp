/*
 * Creates directory links inside a temporary folder and follows what happens to link and target.
 * createDirectoryLink returns an empty optional on success and a reason on failure.
 */
#include "platform/directoryLink.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include "support/temp_dir.h"
#include "utils/files/utils_files.h"

using testsupport::TempDir;

TEST(DirectoryLink, shouldShowTheTargetsContentAndGoAloneWhenRemoved) {
  TempDir dir;
  const QString target = dir.makeDir("local mods");
  dir.writeFile("local mods/1234567/About/About.xml", "<ModMetaData/>");
  dir.makeDir("steamcmd/content");
  const QString link = dir.filePath("steamcmd/content/294100");
  ASSERT_EQ(platform::createDirectoryLink(link, target), std::nullopt);
  EXPECT_TRUE(utils::isLinkExists(link));
  EXPECT_TRUE(QFileInfo::exists(link + "/1234567/About/About.xml"));
  // What arrives through the link lands in the target.
  ASSERT_TRUE(QDir(link).mkdir("7654321"));
  EXPECT_TRUE(QFileInfo(target + "/7654321").isDir());
  // Deletes by the link's own path; the file checked last shows that the target's content was not
  // deleted along with it.
  ASSERT_TRUE(utils::delete_file_or_dir(link));
  EXPECT_FALSE(QFileInfo::exists(link));
  EXPECT_TRUE(QFileInfo::exists(target + "/1234567/About/About.xml"));
}

TEST(DirectoryLink, shouldGiveTheReasonWhenSomethingIsInTheWay) {
  TempDir dir;
  const QString target = dir.makeDir("local mods");
  const QString busy = dir.makeDir("steamcmd/294100");
  const std::optional<QString> failure = platform::createDirectoryLink(busy, target);
  ASSERT_TRUE(failure.has_value());
  EXPECT_FALSE(failure->isEmpty());
  EXPECT_FALSE(utils::isLinkExists(busy));
  // A link whose parent folders do not exist must give a reason too.
  EXPECT_TRUE(platform::createDirectoryLink(dir.filePath("no/parent/294100"), target).has_value());
}
