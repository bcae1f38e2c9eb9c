#include "platform/launcher.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include "platform/environment.h"
#include "platform/processes.h"
#include "support/qt_wait.h"
#include "support/temp_dir.h"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace {

#ifndef _WIN32

// A machine whose search path is one folder of fake programs. Each fake writes its
// working folder, its session id and its arguments into `record`, one per line.
class SystemLauncher : public ::testing::Test {
 protected:
  // The fake folder stands second on the search path, so a lookup has to go on past the first
  // entry. The space and the ü in its name must survive as well.
  void SetUp() override {
    bin = dir.makeDir("bin ü");
    platform::Environment environment;
    environment.system = platform::System::Linux;
    environment.searchPath = QStringLiteral("/nowhere:") + bin;
    launcher = platform::systemLauncher(environment);
  }

  // The script sleeps first and reports last, so a record appears only after the sleep. The
  // session id is field 6 of the stat line cut at spaces; that line also holds the program's name,
  // so a fake's name must contain no space.
  QString fake(const QString& name, int sleepSeconds = 0) const {
    const QString path = bin + "/" + name;
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    // The output goes to a .part file which mv then renames, so the record appears complete and a
    // waiting test can't read half of it. The first arg() fills every %1 with the record path, the
    // second fills %2.
    file.write(QStringLiteral("#!/bin/sh\n"
                              "sleep %2\n"
                              "{ pwd; cut -d' ' -f6 /proc/$$/stat; for a in \"$@\"; do printf "
                              "'%s\\n' \"$a\"; done; } > '%1.part'\n"
                              "mv '%1.part' '%1'\n")
                   .arg(record)
                   .arg(sleepSeconds)
                   .toUtf8());
    // Linux refuses to execute a file that is still open for writing, so it is closed before any
    // test starts it.
    file.close();
    file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
    return path;
  }

  // Removes the record it has read, so that a later call waits for a new run. Splitting leaves an
  // empty string after the final newline and only that one is dropped: an empty argument keeps its
  // line. If nothing ran, the single line returned fails the callers' size checks.
  QStringList recorded() const {
    if (!testsupport::waitUntil([&] { return QFileInfo::exists(record); })) return {"(never ran)"};
    QStringList lines = QString::fromUtf8(testsupport::readFileBytes(record)).split('\n');
    lines.removeLast();
    QFile::remove(record);
    return lines;
  }

  testsupport::TempDir dir;
  QString bin;
  // Initialized from dir, so it has to stay declared after it.
  QString record = dir.filePath("record");
  std::shared_ptr<platform::Launcher> launcher;
  QString ourSession = QString::number(getsid(0));
};

TEST_F(SystemLauncher, startShouldRunTheCommandWholeInItsFolderAndOutliveItsStarter) {
  const QString folder = dir.makeDir("work ü");
  // Five lines are due: folder, session and three arguments. The empty argument must not vanish,
  // and "$HOME;x" must arrive unexpanded, which shows that no shell interpreted the command.
  EXPECT_EQ(launcher->start({fake("game"), "a b", "", "$HOME;x"}, folder, false), std::nullopt);
  const QStringList lines = recorded();
  ASSERT_EQ(lines.size(), 5);
  EXPECT_EQ(QFileInfo(lines[0]).canonicalFilePath(), QFileInfo(folder).canonicalFilePath());
  EXPECT_EQ(lines.mid(2), QStringList({"a b", "", "$HOME;x"}));
}

TEST_F(SystemLauncher, waitingStartShouldReturnAfterTheEndAndKeepEventsFlowing) {
  fake("slow", 1);
  bool timerRan = false;
  // No event loop runs in this test after start returns, so the flag can only be set if events are
  // handled during the wait.
  QTimer::singleShot(200, [&] { timerRan = true; });
  QElapsedTimer clock;
  clock.start();
  // A bare name is found on the search path.
  EXPECT_EQ(launcher->start({"slow"}, dir.path(), true), std::nullopt);
  EXPECT_GE(clock.elapsed(), 900);
  // Looked up without waiting: the fake writes its record after the sleep, so it is there only if
  // start really waited for the end.
  EXPECT_TRUE(QFileInfo::exists(record));
  EXPECT_TRUE(timerRan);
}

TEST_F(SystemLauncher, newSessionStartShouldLeaveOurSessionAndFolder) {
  EXPECT_EQ(launcher->startInNewSession({fake("client"), "-shutdown"}), std::nullopt);
  const QStringList lines = recorded();
  ASSERT_EQ(lines.size(), 3);
  EXPECT_EQ(QFileInfo(lines[0]).canonicalFilePath(),
            QFileInfo(QDir::currentPath()).canonicalFilePath());
  EXPECT_NE(lines[1], ourSession);
  EXPECT_EQ(lines[2], "-shutdown");
}

TEST_F(SystemLauncher, openShouldHandTheTargetAloneToTheOpenerOnTheSearchPath) {
  const QString folder = dir.makeDir("opened in");
  // The fake folder holds no xdg-open yet, so this must fail; the fake is added only afterwards.
  EXPECT_NE(launcher->open("steam://open/downloads", folder, false), std::nullopt);
  fake("xdg-open");
  EXPECT_EQ(launcher->open("steam://open/downloads", folder, true), std::nullopt);
  const QStringList lines = recorded();
  ASSERT_EQ(lines.size(), 3);
  EXPECT_EQ(QFileInfo(lines[0]).canonicalFilePath(), QFileInfo(folder).canonicalFilePath());
  EXPECT_EQ(lines[2], "steam://open/downloads");
}

TEST_F(SystemLauncher, programsThatAreNotThereShouldSayWhy) {
  EXPECT_EQ(launcher->start({"steam"}, dir.path(), false),
            std::optional<QString>("steam was not found on the search path"));
  // A missing program has to be reported by the waiting and the non-waiting start alike, and by
  // the start in a new session.
  EXPECT_NE(launcher->start({bin + "/missing"}, dir.path(), false), std::nullopt);
  EXPECT_NE(launcher->start({bin + "/missing"}, dir.path(), true), std::nullopt);
  EXPECT_NE(launcher->startInNewSession({bin + "/missing"}), std::nullopt);
  // An empty search path finds nothing, whatever this process's own PATH holds.
  const auto bare = platform::systemLauncher(platform::Environment{});
  EXPECT_EQ(bare->start({"sh"}, dir.path(), false),
            std::optional<QString>("sh was not found on the search path"));
}

TEST_F(SystemLauncher, processListShouldShowARunningFakeAndPauseShouldLastASecond) {
  // The two seconds of sleep keep the fake running while the processes are listed.
  fake("listedfake", 2);
  ASSERT_EQ(launcher->startInNewSession({bin + "/listedfake"}), std::nullopt);
  QString error;
  const std::optional<QStringList> names = launcher->runningProcessNames(&error);
  ASSERT_TRUE(names) << error.toStdString();
  EXPECT_TRUE(names->contains("listedfake"));
  QElapsedTimer clock;
  clock.start();
  launcher->pause();
  EXPECT_GE(clock.elapsed(), 990);
  EXPECT_LT(clock.elapsed(), 1500);
}

#endif

}  // namespace
