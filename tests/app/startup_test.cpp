#include <gtest/gtest.h>

#include <QFileInfo>

#include "installed_program.h"

TEST_F(InstalledProgram, startsFromAnotherFolderPrintsItsStartTimeAndEndsCleanly) {
  const Run run = start();
  EXPECT_EQ(run.exitCode, 0);
  // The start time is the one line that is a number; the game-version check of
  // the first fill may print its failed requests before or after it.
  bool isNumber = false;
  double seconds = 0;
  for (const QString& line : run.out.split('\n')) {
    seconds = line.trimmed().toDouble(&isNumber);
    if (isNumber) break;
  }
  EXPECT_TRUE(isNumber) << run.out.toStdString();
  EXPECT_GT(seconds, 0.0);
  EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("elsewhere/logs"))));
  EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("prog/logs/kolvanix.log"))));
}

TEST_F(InstalledProgram, startsWithoutItsSplashImage) {
  ASSERT_TRUE(QFile::remove(dir.filePath(QStringLiteral("prog/images/splash.png"))));
  EXPECT_EQ(start().exitCode, 0);
}

TEST_F(InstalledProgram, endsAtOnceWithStatusOneWhenItsLogCannotBeCreated) {
  dir.writeFile(QStringLiteral("prog/logs"), "a file where the log folder belongs");
  const Run run = start();
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
}
