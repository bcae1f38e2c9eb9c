#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include "support/temp_dir.h"

// The built program copied with its images and database into a fresh folder, started from another
// folder with a temporary home, and closed by its test hook.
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

  QString home() const { return dir.makeDir(QStringLiteral("home")); }

  // Starts the program, through `wrapper` (a program and its arguments) when one is given.
  Run start(const QStringList& wrapper = {}) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Only the temporary home may decide where settings go.
    for (const char* name : {"XDG_CONFIG_HOME", "USERPROFILE", "HOMEDRIVE", "HOMEPATH"})
      env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("HOME"), home());
    env.insert(QStringLiteral("KOLVANIX_TEST_CLOSE_AFTER_MS"), QStringLiteral("300"));
    for (const QString& name : extraEnvironment.keys())
      env.insert(name, extraEnvironment.value(name));
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(dir.makeDir(QStringLiteral("elsewhere")));
    if (wrapper.isEmpty()) {
      process.start(program, QStringList());
    } else {
      process.start(wrapper.first(), wrapper.mid(1) + QStringList{program});
    }
    EXPECT_TRUE(process.waitForFinished(60000));
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput())};
  }

  testsupport::TempDir dir;
  QString program;
  // Set for the program on top of this process's environment.
  QProcessEnvironment extraEnvironment;
};
