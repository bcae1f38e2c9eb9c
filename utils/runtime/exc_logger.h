#pragma once

#include <QApplication>
#include <QMainWindow>
#include <QString>
#include <exception>
#include <stdexcept>

#include "utils/runtime/log.h"

class QDateTime;

// The windowed program's log file and crash handling. Nothing happens until main().
namespace exc_logger {

// Where the crash window sends users for help.
inline constexpr char kDiscordInvitation[] = "https://discord.gg/kolvanix";
// A crash is a failure: the process ends with this status once the crash window closes.
inline constexpr int kCrashExitStatus = 1;
// How often the log folder's creation is tried before the start-up is told it failed.
inline constexpr int kLogFolderAttempts = 3;

// The log folder or file could not be made or opened; the message names it.
class LogFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Makes `logs/kolvanix.log` under the working folder the log's destination (emptied,
// level INFO), then installs the crash handler for exceptions that reach
// std::terminate. Throws LogFileError before installing anything when the log can't
// be opened. Called once by the start-up; child processes never call it.
void main();

// Creates `folder` if needed and makes `folder`/kolvanix.log, emptied, the destination
// of every record of level INFO and above. Throws LogFileError.
void openLogFile(const QString& folder);

// A record as the log file holds it: "LEVEL:root:message", then the details on the
// following lines; every line ends with CR LF.
QString formatRecord(klog::Level level, const QString& message, const QString& details);

// "16_12_2026 05_45_40": day, month, year, then the hour on the 12-hour clock without
// AM/PM, minute and second.
QString crashLogTime(const QDateTime& localTime);
// "kolvanix_crashlog " + crashLogTime + ".log".
QString crashLogName(const QDateTime& localTime);

// Copies the open log file to the crash log named from `localTime` beside it, replacing
// one of the same name. False when there is no log file or the copy failed.
bool writeCrashLog(const QDateTime& localTime);

// Ends the program after an exception that nothing caught on the window thread: logs
// it as CRITICAL "Exception", copies the log to the crash log, shows the crash window
// until the user closes it, and exits with kCrashExitStatus. Off the window thread no
// window is shown. Use it from a catch block (or with std::current_exception()).
[[noreturn]] void custom_excepthook(std::exception_ptr exception);

// Shows a CrashWindow and returns when the user has closed it. Creates the application
// object when there is none yet.
void crash_report();

}  // namespace exc_logger

// Tells the user that the program crashed and where to get help.
class CrashWindow : public QMainWindow {
  Q_OBJECT

 public:
  explicit CrashWindow(QWidget* parent = nullptr, Qt::WindowFlags flags = {});
};

// The program's application object. Qt does not carry exceptions through its event
// loop, so they are caught where events are delivered: on the window thread they end
// the program through the crash handler; on a worker's event loop they are logged and
// end that worker's loop.
class KolvanixApplication : public QApplication {
  Q_OBJECT

 public:
  KolvanixApplication(int& argc, char** argv);

  bool notify(QObject* receiver, QEvent* event) override;
};
