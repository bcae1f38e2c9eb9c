#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include "support/temp_dir.h"

namespace {

// The built program copied with its images into a fresh folder, started from
// another folder with a temporary home, and closed by its test hook.
class InstalledProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    const QString built = QCoreApplication::applicationDirPath();
    program = dir.filePath(QStringLiteral("prog/Kolvanix"));
    dir.makeDir(QStringLiteral("prog"));
    ASSERT_TRUE(QFile::copy(built + "/Kolvanix", program));
    QFile(program).setPermissions(QFile(program).permissions() | QFileDevice::ExeUser);
    // The window is not built without its version file in database/.
    for (const QString& folder : {QStringLiteral("images"), QStringLiteral("database")}) {
      dir.makeDir("prog/" + folder);
      for (const QString& name : QDir(built + "/" + folder).entryList(QDir::Files))
        QFile::copy(built + "/" + folder + "/" + name, dir.filePath("prog/" + folder + "/" + name));
    }
  }

  struct Run {
    int exitCode = -1;
    QString out;
  };

  Run start() {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), dir.makeDir(QStringLiteral("home")));
    env.insert(QStringLiteral("KOLVANIX_TEST_CLOSE_AFTER_MS"), QStringLiteral("300"));
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(dir.makeDir(QStringLiteral("elsewhere")));
    process.start(program, QStringList());
    EXPECT_TRUE(process.waitForFinished(60000));
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput())};
  }

  testsupport::TempDir dir;
  QString program;
};

}  // namespace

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
