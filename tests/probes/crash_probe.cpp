// Runs the program's start-up steps of the log and crash handling in a folder, then fails
// in the way its second argument names. Started by the exception logger's tests.
//   crash_probe <working folder> startup|event|terminate|held|twice|worker
// With KOLVANIX_PROBE_CLOSE_CRASH_WINDOW set, it reports the crash window on standard
// output and closes it, as a user would.
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMainWindow>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <stdexcept>

#include "utils/runtime/exc_logger.h"
#include "utils/runtime/log.h"
#include "utils/runtime/worker.h"

namespace {

void closeCrashWindows() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    auto* window = qobject_cast<CrashWindow*>(widget);
    if (!window || !window->isVisible()) continue;
    const auto* label = qobject_cast<QLabel*>(window->centralWidget());
    std::printf("crash window: %s\nlabel: %s\n", qPrintable(window->windowTitle()),
                label ? qPrintable(label->text()) : "<none>");
    std::fflush(stdout);
    window->close();
  }
}

// Every application object of the process, the crash report's own included.
void installCloser() {
  if (!qEnvironmentVariableIsSet("KOLVANIX_PROBE_CLOSE_CRASH_WINDOW")) return;
  auto* timer = new QTimer(QCoreApplication::instance());
  QObject::connect(timer, &QTimer::timeout, closeCrashWindows);
  timer->start(50);
}
Q_COREAPP_STARTUP_FUNCTION(installCloser)

void fail(const char* where) {
  throw std::runtime_error(std::string("probe failure ") + where);
}

// An exception that meets a noexcept boundary goes straight to std::terminate.
void failThroughNoexcept() noexcept {
  fail("through noexcept");
}

// Failing workers: one started through the worker helper, one with an event loop of its
// own whose event handler throws. Both end; the program goes on and quits normally.
int runFailingWorkers(QApplication& application) {
  const auto plain = worker::start(QStringLiteral("plain worker"), [] { fail("in a worker"); });
  QThread looping;
  looping.setObjectName(QStringLiteral("looping worker"));
  QObject resident;
  resident.moveToThread(&looping);
  looping.start();
  QMetaObject::invokeMethod(
      &resident, [] { fail("in a worker's event loop"); }, Qt::QueuedConnection);
  const bool ended = plain->wait(10000) && looping.wait(10000);
  klog::info(ended ? QStringLiteral("workers ended") : QStringLiteral("workers still running"));
  QTimer::singleShot(0, &application, &QCoreApplication::quit);
  return application.exec();
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc < 3) return 2;
  QDir::setCurrent(QString::fromLocal8Bit(argv[1]));
  const QString mode = QString::fromLatin1(argv[2]);
  try {
    exc_logger::main();
    klog::debug(QStringLiteral("debug records stay out"));
    klog::info(QStringLiteral("probe started: ") + mode);
    KolvanixApplication application(argc, argv);
    if (mode == QLatin1String("worker")) return runFailingWorkers(application);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("probe window"));
    window.show();
    if (mode == QLatin1String("startup")) fail("at start-up");
    if (mode == QLatin1String("event")) QTimer::singleShot(0, &window, [] { fail("in an event"); });
    if (mode == QLatin1String("terminate")) QTimer::singleShot(0, &window, failThroughNoexcept);
    if (mode == QLatin1String("held")) {
      // Records kept back for a later replay when the failure comes.
      QTimer::singleShot(0, &window, [] {
        klog::Deferred deferred;
        klog::info(QStringLiteral("kept back before the failure"));
        failThroughNoexcept();
      });
    }
    if (mode == QLatin1String("twice")) {
      // The second failure comes while the crash window of the first is open.
      QTimer::singleShot(0, &window, [] { fail("first"); });
      QTimer::singleShot(300, &window, [] { fail("second"); });
    }
    return application.exec();
  } catch (...) {
    exc_logger::custom_excepthook(std::current_exception());
  }
}
