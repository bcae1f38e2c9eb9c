/*
 * Starts the built updater as a separate process on a staged program and checks its exit code,
 * both of its output streams and the folders it leaves. These runs pass through runUpdater(),
 * which hands over the whole input at once. Two further tests look at the build and the platform:
 * one reads the libraries that the binary names, the other checks that a running copy of the fake
 * program appears in the process list and disappears after its end.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include "platform/executables.h"
#include "platform/processes.h"
#include "support/temp_dir.h"
#include "updater/staging.h"

namespace {

using updatertest::snapshot;
using updatertest::StagedProgram;

struct Ended {
  int status = -1;
  QString output;
  QString errors;
};

// Runs the updater at `updater` from the working folder `workingFolder` without a display,
// typing `input` and then closing its input. A Kolvanix that runs elsewhere on the machine
// makes it wait for the bound before it asks, so the wait is long.
Ended runUpdater(const QString& updater, const QString& workingFolder, const QByteArray& input) {
  QProcess process;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.remove(QStringLiteral("DISPLAY"));
  environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
  process.setProcessEnvironment(environment);
  process.setWorkingDirectory(workingFolder);
  process.start(updater, QStringList());
  // EXPECT is used because the ASSERT macros return without a value and do not compile in a
  // function that returns a result.
  EXPECT_TRUE(process.waitForStarted());
  process.write(input);
  // After the typed lines a further read meets the end of input, so an unexpected question cannot
  // block the updater forever.
  process.closeWriteChannel();
  EXPECT_TRUE(process.waitForFinished(90000));
  return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
          QString::fromUtf8(process.readAllStandardError())};
}

struct ProgramCase {
  const char* name;
  bool withoutProgram;
  int status;
};

void PrintTo(const ProgramCase& c, std::ostream* os) {
  *os << c.name;
}

class UpdaterProgram : public ::testing::TestWithParam<ProgramCase> {};

TEST_P(UpdaterProgram, startedFromAnotherFolderWithoutDisplayLeavesBothFoldersAsTheyWere) {
  StagedProgram stage;
  // Done before the snapshots, so that the missing program is part of the expected state.
  if (GetParam().withoutProgram)
    QFile::remove(stage.temp() + '/' + platform::executableName(QStringLiteral("Kolvanix")));
  const auto programBefore = snapshot(stage.program());
  const auto outsideBefore = snapshot(stage.outside());

  // The first "n" answers the first question, or the wait's while a Kolvanix runs elsewhere.
  const Ended ended = runUpdater(stage.updater(), stage.outside(), "n\n\n");

  EXPECT_EQ(ended.status, GetParam().status) << ended.errors.toStdString();
  EXPECT_EQ(snapshot(stage.program()), programBefore);
  EXPECT_EQ(snapshot(stage.outside()), outsideBefore);
  if (GetParam().withoutProgram) {
    // A refusal is one line on the error stream that names temp, with no question asked before it.
    EXPECT_EQ(ended.errors.count('\n'), 1) << ended.errors.toStdString();
    EXPECT_TRUE(ended.errors.contains(stage.temp())) << ended.errors.toStdString();
    EXPECT_TRUE(ended.output.isEmpty());
  } else {
    const bool asked = ended.output.contains("\"" + stage.program() + "\" will be deleted");
    const bool waited = ended.output.contains("Waiting for Kolvanix to close: ") &&
                        ended.output.contains("Keep waiting? [y/n]");
    // Exactly one of the two questions may appear. A Kolvanix elsewhere leads to the wait's
    // question, whose "n" ends the run before the warning; otherwise the warning itself gets the
    // "n".
    EXPECT_TRUE(asked != waited) << ended.output.toStdString();
    EXPECT_TRUE(ended.output.endsWith("Update process terminated. Press 'Enter' to continue..."));
  }
}

INSTANTIATE_TEST_SUITE_P(UpdaterProgram, UpdaterProgram,
                         ::testing::Values(ProgramCase{"refusal", true, 1},
                                           ProgramCase{"decline", false, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// The input would agree to each question, so an unchanged folder can only come from the refusal
// and not from a declined answer.
TEST(UpdaterProgramBinary, anUpdaterOutsideTempUpdaterRefusesAndTouchesNothing) {
  StagedProgram stage;
  const QString misplaced = stage.program() + '/' + platform::executableName("updater");
  ASSERT_TRUE(QFile::copy(stage.updater(), misplaced));
  // Taken after the copy, so the misplaced updater belongs to the expected state.
  const auto before = snapshot(stage.program());

  const Ended ended = runUpdater(misplaced, stage.outside(), "y\ny\n\n");

  EXPECT_EQ(ended.status, 1);
  EXPECT_EQ(ended.errors.count('\n'), 1) << ended.errors.toStdString();
  EXPECT_EQ(snapshot(stage.program()), before);
}

TEST(UpdaterProgramBinary, theUpdaterLinksNoGuiLibrary) {
  const QString readelf = QStandardPaths::findExecutable(QStringLiteral("readelf"));
  if (readelf.isEmpty()) GTEST_SKIP() << "readelf is not installed";
  QProcess process;
  // The dynamic section names the libraries that the binary itself asks for, not those that its
  // libraries load in turn.
  process.start(readelf, {QStringLiteral("-d"), updatertest::builtProgram("updater")});
  ASSERT_TRUE(process.waitForFinished(30000));
  const QString dynamic = QString::fromUtf8(process.readAllStandardOutput());
  // Finding Qt Core first proves that the output is a usable listing; in an empty one the names
  // below would be absent too.
  ASSERT_TRUE(dynamic.contains(QStringLiteral("libQt5Core"))) << dynamic.toStdString();
  for (const char* library : {"libQt5Gui", "libQt5Widgets", "libQt5Network", "libGL", "libX11",
                              "libcurl", "libxml2", "libarchive"})
    EXPECT_FALSE(dynamic.contains(QLatin1String(library))) << library;
}

TEST(UpdaterProgramBinary, processNamesFindARunningKolvanixAndLoseItOnceItEnded) {
  // A name longer than the kernel keeps, cut inside its non-ASCII character.
  testsupport::TempDir dir;
  // The process id at the end keeps the name distinct from that of another test run on the same
  // machine.
  const QString name =
      QStringLiteral("Kolvanix pr\u00f6be %1").arg(QCoreApplication::applicationPid());
  const QString program = dir.filePath(name);
  ASSERT_TRUE(QFile::copy(updatertest::builtProgram("fake_kolvanix"), program));
  QProcess kolvanix;
  kolvanix.start(program, {QStringLiteral("--linger")});
  ASSERT_TRUE(kolvanix.waitForStarted());

  const std::optional<QStringList> running = platform::runningProcessNames();
  ASSERT_TRUE(running.has_value());
  EXPECT_TRUE(running->contains(name)) << running->join(", ").toStdString();

  // The lingering fake ends when its input closes, so no signal is needed.
  kolvanix.closeWriteChannel();
  ASSERT_TRUE(kolvanix.waitForFinished());
  // If the list cannot be read, the fallback holds the name and the check fails, where an empty
  // fallback would pass unnoticed.
  EXPECT_FALSE(platform::runningProcessNames().value_or(QStringList{name}).contains(name));
}

}  // namespace
