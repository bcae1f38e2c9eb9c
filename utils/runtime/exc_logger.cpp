#include "utils/runtime/exc_logger.h"

#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QThread>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>

namespace exc_logger {
namespace {

const QString& logFileName() {
  static const QString name = QStringLiteral("kolvanix.log");
  return name;
}

// Absolute path of the open log file, kept for the crash copy (the working folder may
// change after start-up).
struct LogLocation {
  std::mutex mutex;
  QString folder;
};

LogLocation& logLocation() {
  static LogLocation location;
  return location;
}

QString currentLogFolder() {
  LogLocation& location = logLocation();
  std::lock_guard lock(location.mutex);
  return location.folder;
}

bool onWindowThread() {
  const QCoreApplication* application = QCoreApplication::instance();
  return !application || QThread::currentThread() == application->thread();
}

[[noreturn]] void endProcess() {
  std::fflush(nullptr);
  // Nothing else of the program runs after a crash: no destructors, no closing steps.
  std::_Exit(kCrashExitStatus);
}

[[noreturn]] void onTerminate() {
  custom_excepthook(std::current_exception());
}

}  // namespace

QString formatRecord(klog::Level level, const QString& message, const QString& details) {
  QString record = QString::fromLatin1(klog::levelName(level)) + QStringLiteral(":root:") + message;
  QString trimmed = details;
  while (trimmed.endsWith(QLatin1Char('\n'))) trimmed.chop(1);
  if (!trimmed.isEmpty()) record += QLatin1Char('\n') + trimmed;
  record += QLatin1Char('\n');
  record.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
  return record;
}

QString crashLogTime(const QDateTime& localTime) {
  const QDate date = localTime.date();
  const QTime time = localTime.time();
  const int hour = time.hour() % 12 == 0 ? 12 : time.hour() % 12;
  const auto two = [](int value) {
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
  };
  return QStringLiteral("%1_%2_%3 %4_%5_%6")
      .arg(two(date.day()), two(date.month()), QString::number(date.year()), two(hour),
           two(time.minute()), two(time.second()));
}

QString crashLogName(const QDateTime& localTime) {
  return QStringLiteral("kolvanix_crashlog ") + crashLogTime(localTime) + QStringLiteral(".log");
}

void openLogFile(const QString& folder) {
  for (int attempt = 0; attempt < kLogFolderAttempts && !QFileInfo(folder).isDir(); ++attempt)
    QDir().mkpath(folder);
  if (!QFileInfo(folder).isDir())
    throw LogFileError(QStringLiteral("Cannot create the log folder %1").arg(folder).toStdString());

  const QString path = QDir(folder).absoluteFilePath(logFileName());
  auto file = std::make_shared<QFile>(path);
  // Unbuffered: every record is on disk as soon as it is logged, so a crash log copied
  // right after the last record holds it.
  if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
    throw LogFileError(QStringLiteral("Cannot open the log file %1: %2")
                           .arg(path, file->errorString())
                           .toStdString());
  }
  {
    LogLocation& location = logLocation();
    std::lock_guard lock(location.mutex);
    location.folder = QFileInfo(path).absolutePath();
  }
  // The facade hands over one record at a time, so records never interleave.
  klog::setSink([file](klog::Level level, const QString& message, const QString& details) {
    if (level < klog::Level::Info) return;
    file->write(formatRecord(level, message, details).toUtf8());
  });
}

bool writeCrashLog(const QDateTime& localTime) {
  const QString folder = currentLogFolder();
  if (folder.isEmpty()) return false;
  const QString crashLog = QDir(folder).filePath(crashLogName(localTime));
  QFile::remove(crashLog);
  return QFile::copy(QDir(folder).filePath(logFileName()), crashLog);
}

void main() {
  openLogFile(QDir::current().absoluteFilePath(QStringLiteral("logs")));
  std::set_terminate(onTerminate);
}

void custom_excepthook(std::exception_ptr exception) {
  // One report per process. A failure inside the report ends the process at once; a
  // crash on another thread meanwhile waits for the report to end the process.
  static std::atomic<std::thread::id> reporting{};
  std::thread::id none{};
  if (!reporting.compare_exchange_strong(none, std::this_thread::get_id())) {
    if (none == std::this_thread::get_id()) endProcess();
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
  }

  // Records this thread was keeping back for later belong in the log before the crash.
  klog::releaseDeferred();
  klog::write(klog::Level::Critical, QStringLiteral("Exception"),
              klog::exceptionDetails(exception));

  if (!writeCrashLog(QDateTime::currentDateTime())) {
    std::fprintf(stderr, "Kolvanix crashed and could not write a crash log: %s\n",
                 klog::exceptionDetails(exception).toLocal8Bit().constData());
    endProcess();
  }
  // Windows live on the window thread only; a crash elsewhere ends without one.
  if (onWindowThread()) crash_report();
  endProcess();
}

void crash_report() {
  std::unique_ptr<QApplication> ownApplication;
  if (!QCoreApplication::instance()) {
    static int argc = 1;
    static char name[] = "Kolvanix";
    static char* argv[] = {name, nullptr};
    ownApplication = std::make_unique<QApplication>(argc, argv);
  }
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;

  auto* window = new CrashWindow();
  window->setAttribute(Qt::WA_DeleteOnClose);
  QEventLoop loop;
  QObject::connect(window, &QObject::destroyed, &loop, &QEventLoop::quit);
  window->show();
  loop.exec();
}

}  // namespace exc_logger

CrashWindow::CrashWindow(QWidget* parent, Qt::WindowFlags flags) : QMainWindow(parent, flags) {
  setWindowTitle(QStringLiteral("Kolvanix Mod Manager crashed!"));
  auto* label = new QLabel(
      QStringLiteral("Kolvanix Mod Manager crashed! <br> &nbsp;&nbsp;&nbsp;&nbsp;Check the 'Logs' "
                     "folder, contact program developer in ") +
      QStringLiteral("<a href='%1'>Discord</a>")
          .arg(QLatin1String(exc_logger::kDiscordInvitation)) +
      QStringLiteral(" and attach crash log.&nbsp;&nbsp;&nbsp;&nbsp;"));
  label->setOpenExternalLinks(true);
  label->setAlignment(Qt::AlignCenter);
  setCentralWidget(label);
}

KolvanixApplication::KolvanixApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool KolvanixApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    if (QThread::currentThread() == thread())
      exc_logger::custom_excepthook(std::current_exception());
    klog::exception(QStringLiteral("Exception in thread %1, which ends")
                        .arg(QThread::currentThread()->objectName()),
                    std::current_exception());
    QThread::currentThread()->exit(1);
    return false;
  }
}
