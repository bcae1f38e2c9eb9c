/*
 * Tests how failures end up on disk: the text of one record, the log file, the crash log copied
 * from it, the crash window and the end of the process. The formatting, file and window tests run
 * in this process, with klog records going to a log in a temporary folder once openLogFile was
 * called. Crashes cannot be tested that way, so runProbe starts a separate program with a folder
 * and a mode, and the tests then judge its exit code, its output and the logs it left.
 */
#include "utils/runtime/exc_logger.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <thread>
#include <vector>

#include "support/temp_dir.h"

namespace {

using testsupport::readFileBytes;
using testsupport::TempDir;

TEST(FormatRecordTest, shouldWriteLevelRootAndMessageWithDetailsOnCrLfLines) {
  const struct {
    klog::Level level;
    QString message;
    // Details start on a line of their own and add nothing when empty. Bare line feeds become CR
    // LF, and a line feed at the end does not add a blank line: "a\nb\n" is written as two lines.
    QString details;
    QString line;
  } cases[] = {
      {klog::Level::Info, "Scanning mods", {}, "INFO:root:Scanning mods\r\n"},
      {klog::Level::Warning, "Ünïcode ✓", {}, "WARNING:root:Ünïcode ✓\r\n"},
      {klog::Level::Error, "Deleting file failed:C:\\x Retrying...", "Cannot remove: busy",
       "ERROR:root:Deleting file failed:C:\\x Retrying...\r\nCannot remove: busy\r\n"},
      {klog::Level::Critical, "Exception", "std::runtime_error: a\nb\n",
       "CRITICAL:root:Exception\r\nstd::runtime_error: a\r\nb\r\n"},
      {klog::Level::Info, "two\nlines", {}, "INFO:root:two\r\nlines\r\n"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(exc_logger::formatRecord(c.level, c.message, c.details), c.line)
        << c.line.toStdString();
}

TEST(CrashLogNameTest, shouldUseTheTwelveHourClockWithoutMark) {
  // Hours run from 12 through 11 twice a day: 00:03:09 gives 12_03_09, 12:00:00 gives 12_00_00 and
  // 23:59:59 gives 11_59_59. Without a morning or evening mark, 17:45:40 and 05:45:40 share one
  // name.
  const struct {
    QDateTime time;
    const char* name;
  } cases[] = {
      {QDateTime(QDate(2026, 12, 16), QTime(17, 45, 40)),
       "kolvanix_crashlog 16_12_2026 05_45_40.log"},
      {QDateTime(QDate(2026, 12, 16), QTime(5, 45, 40)),
       "kolvanix_crashlog 16_12_2026 05_45_40.log"},
      {QDateTime(QDate(2027, 1, 2), QTime(0, 3, 9)), "kolvanix_crashlog 02_01_2027 12_03_09.log"},
      {QDateTime(QDate(2027, 1, 2), QTime(12, 0, 0)), "kolvanix_crashlog 02_01_2027 12_00_00.log"},
      {QDateTime(QDate(2027, 1, 2), QTime(23, 59, 59)),
       "kolvanix_crashlog 02_01_2027 11_59_59.log"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(exc_logger::crashLogName(c.time), QString::fromUtf8(c.name));
}

class LogFileTest : public ::testing::Test {
 protected:
  // The sink is global to the process. It is reset here, before the member `temp` is destroyed, so
  // that later tests do not log into this test's file.
  void TearDown() override { klog::setSink({}); }
  QString logText() const {
    return QString::fromUtf8(readFileBytes(temp.filePath("logs/kolvanix.log")));
  }
  TempDir temp;
};

TEST_F(LogFileTest, shouldHoldTheRecordsOfThisRunFromInfoUp) {
  // The expected text below lacks this record, which shows that opening the log empties a file
  // left there.
  temp.writeFile("logs/kolvanix.log", "INFO:root:an earlier run\r\n");
  exc_logger::openLogFile(temp.filePath("logs"));
  // Debug lies below Info, the lowest level the file takes.
  klog::debug("not written");
  klog::info("Ünïcode path C:\\Mods");
  klog::warning("careful");
  // Written at level Error, with the type and text of the exception as the details line.
  klog::exception("Reading failed", std::runtime_error("no such file"));
  klog::critical("last");
  // On disk at once, before anything closes the file.
  EXPECT_EQ(logText(),
            "INFO:root:Ünïcode path C:\\Mods\r\n"
            "WARNING:root:careful\r\n"
            "ERROR:root:Reading failed\r\nstd::runtime_error: no such file\r\n"
            "CRITICAL:root:last\r\n");
  // The file is UTF-8 without a byte order mark, so its first byte already belongs to a record.
  EXPECT_FALSE(readFileBytes(temp.filePath("logs/kolvanix.log")).startsWith("\xEF\xBB\xBF"));
}

TEST_F(LogFileTest, recordsOfManyThreadsShouldNeverInterleave) {
  exc_logger::openLogFile(temp.filePath("logs"));
  constexpr int kThreads = 8;
  constexpr int kRecords = 300;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // `t` is captured by value because the loop goes on changing it while the threads run.
    threads.emplace_back([t] {
      for (int r = 0; r < kRecords; ++r)
        klog::write(klog::Level::Error, QStringLiteral("thread %1 record %2").arg(t).arg(r),
                    QStringLiteral("details of %1/%2").arg(t).arg(r));
    });
  }
  // Joining comes before reading, so that no record is still being written when the file is split
  // into lines.
  for (std::thread& thread : threads) thread.join();
  const QStringList lines = logText().split(QStringLiteral("\r\n"));
  // 8 threads times 300 records times 2 lines is 4800, plus the empty string that split leaves
  // after the last line break. The size must be right before the loop below pairs up lines.
  ASSERT_EQ(lines.size(), kThreads * kRecords * 2 + 1);
  // One digit is enough for the thread number, which runs from 0 to 7.
  const QRegularExpression record(QStringLiteral("^ERROR:root:thread (\\d) record (\\d+)$"));
  for (int i = 0; i + 1 < lines.size(); i += 2) {
    const QRegularExpressionMatch match = record.match(lines[i]);
    ASSERT_TRUE(match.hasMatch()) << lines[i].toStdString();
    // The details must name the same thread and record as the line above. Records may come in any
    // order, but a record's two lines may not be parted.
    EXPECT_EQ(lines[i + 1],
              QStringLiteral("details of %1/%2").arg(match.captured(1), match.captured(2)));
  }
}

TEST_F(LogFileTest, logFolderThatCannotBeMadeShouldBeReported) {
  temp.writeFile("logs", "a file where the folder belongs");
  EXPECT_THROW(exc_logger::openLogFile(temp.filePath("logs")), exc_logger::LogFileError);
  // Here the folder exists, but a directory takes the name of the log file, so opening the file
  // fails instead of making the folder.
  temp.makeDir("other/kolvanix.log");
  EXPECT_THROW(exc_logger::openLogFile(temp.filePath("other")), exc_logger::LogFileError);
}

TEST_F(LogFileTest, crashLogShouldCopyTheLogAndReplaceOneOfTheSameName) {
  exc_logger::openLogFile(temp.filePath("logs"));
  klog::critical("Exception");
  // Twelve hours apart to the second: the same name, the later copy wins.
  const QDateTime evening(QDate(2026, 12, 16), QTime(17, 45, 40));
  // 12 * 3600 seconds before 17:45:40 is 05:45:40 on the same day, which gives the same name on
  // the twelve-hour clock.
  const QString name = exc_logger::crashLogName(evening.addSecs(-12 * 3600));
  temp.writeFile("logs/" + name, "the morning's crash");
  ASSERT_TRUE(exc_logger::writeCrashLog(evening));
  EXPECT_EQ(readFileBytes(temp.filePath("logs/" + name)), "CRITICAL:root:Exception\r\n");
  // The log and one crash log: the older copy was replaced, not kept under another name.
  EXPECT_EQ(QDir(temp.filePath("logs")).entryList(QDir::Files).size(), 2);
}

TEST(CrashWindowTest, shouldSayWhatHappenedAndLinkToTheDevelopersChat) {
  CrashWindow window;
  EXPECT_EQ(window.windowTitle(), QStringLiteral("Kolvanix Mod Manager crashed!"));
  // Gives null when the central widget is of another class, and the assertion below stops the test
  // before the pointer is used.
  auto* label = qobject_cast<QLabel*>(window.centralWidget());
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text(),
            QStringLiteral("Kolvanix Mod Manager crashed! <br> &nbsp;&nbsp;&nbsp;&nbsp;Check the "
                           "'Logs' folder, contact program developer in <a href='") +
                QLatin1String(exc_logger::kDiscordInvitation) +
                QStringLiteral("'>Discord</a> and attach crash log.&nbsp;&nbsp;&nbsp;&nbsp;"));
  EXPECT_TRUE(label->openExternalLinks());
  EXPECT_EQ(label->alignment(), Qt::AlignCenter);
  EXPECT_EQ(label->textFormat(), Qt::AutoText);
  EXPECT_TRUE(window.isWindow());
  EXPECT_FALSE(window.isModal());
  window.show();
  // The size is checked once the window is on screen, after its layout has been applied.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  // Sized by its two-line label.
  EXPECT_GE(window.height(), 2 * window.fontMetrics().height());
  EXPECT_GE(window.width(), window.fontMetrics().horizontalAdvance("Check the 'Logs' folder"));
}

// A child run of the probe program in its own folder, with the crash window closed by
// the probe as soon as it shows.
struct ProbeRun {
  // The starting values describe a failed run. A probe that never finishes returns with them, so
  // it cannot pass for a clean exit.
  int exitCode = -1;
  QProcess::ExitStatus exitStatus = QProcess::CrashExit;
  QString output;
  QDateTime started;
  QDateTime ended;
};

ProbeRun runProbe(const QString& folder, const QString& mode, bool closeCrashWindow = true) {
  QProcess probe;
  // Starts from this process's environment, so the probe inherits settings such as the library
  // path and the display platform; an empty one would lack them.
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  if (closeCrashWindow)
    environment.insert(QStringLiteral("KOLVANIX_PROBE_CLOSE_CRASH_WINDOW"), QStringLiteral("1"));
  probe.setProcessEnvironment(environment);
  ProbeRun run;
  // The range is widened by a second at both ends because crash logs are named in whole seconds
  // and the range is later walked in steps of one. From 10:00:00.9 to 10:00:02.2, the steps .9 and
  // 1.9 would miss second 02; with the margin, 2.9 is reached too.
  run.started = QDateTime::currentDateTime().addSecs(-1);
  probe.start(QCoreApplication::applicationDirPath() + QStringLiteral("/kolvanix_crash_probe"),
              {folder, mode});
  const bool finished = probe.waitForFinished(60000);
  run.ended = QDateTime::currentDateTime().addSecs(1);
  if (!finished) {
    // The kill is followed by a second wait so that the process has ended before `probe` is
    // destroyed.
    probe.kill();
    probe.waitForFinished();
    return run;
  }
  run.exitCode = probe.exitCode();
  run.exitStatus = probe.exitStatus();
  run.output = QString::fromUtf8(probe.readAllStandardOutput());
  return run;
}

QStringList crashLogsIn(const QString& folder) {
  return QDir(folder).entryList({QStringLiteral("kolvanix_crashlog*")}, QDir::Files, QDir::Name);
}

TEST(CrashTest, uncaughtExceptionOnTheWindowThreadShouldLeaveACrashLogAndFail) {
  const struct {
    const char* mode;
    const char* what;
    const char* before;  // records logged between the start and the failure
  } cases[] = {
      {"event", "probe failure in an event", ""},
      {"startup", "probe failure at start-up", ""},
      {"terminate", "probe failure through noexcept", ""},
      {"held", "probe failure through noexcept", "INFO:root:kept back before the failure\r\n"},
  };
  for (const auto& c : cases) {
    TempDir temp;
    // Left by an earlier run: the log is emptied, crash logs stay.
    const QString earlier = QStringLiteral("kolvanix_crashlog 01_01_2020 01_00_00.log");
    temp.writeFile("logs/kolvanix.log", "INFO:root:earlier run\r\n");
    temp.writeFile("logs/" + earlier, "earlier crash");

    const ProbeRun run = runProbe(temp.path(), QString::fromLatin1(c.mode));

    EXPECT_EQ(run.exitStatus, QProcess::NormalExit) << c.mode;
    // The probe has to leave through an exit with this status. A process killed by a signal or an
    // abort would report CrashExit above.
    EXPECT_EQ(run.exitCode, exc_logger::kCrashExitStatus) << c.mode;
    EXPECT_TRUE(run.output.contains("crash window: Kolvanix Mod Manager crashed!"))
        << c.mode << ": " << run.output.toStdString();

    const QByteArray log = readFileBytes(temp.filePath("logs/kolvanix.log"));
    // The whole file is compared, so the failure must be logged exactly once, after the records
    // that came before it. For "held", a record kept back must be written ahead of the exception.
    const QByteArray expectedLog =
        "INFO:root:probe started: " + QByteArray(c.mode) + "\r\n" + QByteArray(c.before) +
        "CRITICAL:root:Exception\r\nstd::runtime_error: " + QByteArray(c.what) + "\r\n";
    EXPECT_EQ(log, expectedLog) << c.mode;

    const QString logs = temp.filePath("logs");
    const QStringList crashLogs = crashLogsIn(logs);
    ASSERT_EQ(crashLogs.size(), 2) << c.mode << ": " << crashLogs.join(", ").toStdString();
    EXPECT_EQ(readFileBytes(logs + "/" + earlier), "earlier crash");
    // Names begin with the day, so sorting them does not order them by age; the new log is the one
    // that is not `earlier`.
    const QString name = crashLogs.at(0) == earlier ? crashLogs.at(1) : crashLogs.at(0);
    // The crash log is a byte for byte copy, so the exception has to be in the log before the copy
    // is made.
    EXPECT_EQ(readFileBytes(logs + "/" + name), log) << c.mode;
    // Named from the moment of the crash.
    bool named = false;
    for (QDateTime t = run.started; t <= run.ended; t = t.addSecs(1))
      named = named || name == exc_logger::crashLogName(t);
    EXPECT_TRUE(named) << name.toStdString();
  }
}

TEST(CrashTest, failureWhileTheCrashWindowIsOpenShouldEndTheProcessAtOnce) {
  TempDir temp;
  // Passing false leaves the crash window open, which gives the second failure time to happen
  // behind it.
  const ProbeRun run = runProbe(temp.path(), QStringLiteral("twice"), false);
  EXPECT_EQ(run.exitStatus, QProcess::NormalExit);
  EXPECT_EQ(run.exitCode, exc_logger::kCrashExitStatus);
  const QByteArray log = readFileBytes(temp.filePath("logs/kolvanix.log"));
  // The log names the first failure alone, and there is one crash log: the second failure ends the
  // process without being recorded.
  EXPECT_EQ(log,
            "INFO:root:probe started: twice\r\n"
            "CRITICAL:root:Exception\r\nstd::runtime_error: probe failure first\r\n");
  EXPECT_EQ(crashLogsIn(temp.filePath("logs")).size(), 1);
}

TEST(CrashTest, exceptionsEscapingWorkersShouldBeLoggedAndLeaveTheProgramRunning) {
  TempDir temp;
  const ProbeRun run = runProbe(temp.path(), QStringLiteral("worker"));
  EXPECT_EQ(run.exitStatus, QProcess::NormalExit);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_FALSE(run.output.contains("crash window")) << run.output.toStdString();
  const QString log = QString::fromUtf8(readFileBytes(temp.filePath("logs/kolvanix.log")));
  // The two workers may end in either order, so each entry is searched for on its own and the file
  // is not compared as a whole.
  EXPECT_TRUE(
      log.contains("ERROR:root:Exception in thread plain worker, which ends\r\n"
                   "std::runtime_error: probe failure in a worker\r\n"))
      << log.toStdString();
  EXPECT_TRUE(
      log.contains("ERROR:root:Exception in thread looping worker, which ends\r\n"
                   "std::runtime_error: probe failure in a worker's event loop\r\n"))
      << log.toStdString();
  // This record follows both failures, which shows that the program kept running and logging.
  EXPECT_TRUE(log.endsWith("INFO:root:workers ended\r\n")) << log.toStdString();
  EXPECT_FALSE(log.contains("CRITICAL"));
  EXPECT_TRUE(crashLogsIn(temp.filePath("logs")).isEmpty());
}

}  // namespace
