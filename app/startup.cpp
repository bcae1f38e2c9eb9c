#include "app/startup.h"

#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QPixmap>
#include <QSplashScreen>
#include <QStyleFactory>
#include <QTimer>
#include <future>
#include <iostream>
#include <memory>

#include "app/kolvanix.h"
#include "app/startScan.h"
#include "app/warnMessageBox.h"
#include "platform/allocator.h"
#include "platform/executablePath.h"
#include "platform/plainWindows.h"
#include "settings/settings_error.h"
#include "utils/images/image.h"
#include "utils/runtime/exc_logger.h"
#include "utils/runtime/log.h"
#include "widgets/firstEvent.h"

namespace {

// The first style whose key contains "usio" (Fusion where it exists).
void applyStyle() {
  for (const QString& key : QStyleFactory::keys()) {
    if (key.contains(QLatin1String("usio"))) {
      QApplication::setStyle(key);
      return;
    }
  }
}

// Lets an automated run close the window the way a user would, after a delay.
// The line it prints marks the moment, for a run timing how soon the program ends.
void closeAfterDelayIfAsked(QWidget* window) {
  bool ok = false;
  const int delay = qEnvironmentVariableIntValue("KOLVANIX_TEST_CLOSE_AFTER_MS", &ok);
  if (!ok) return;
  QTimer::singleShot(delay, window, [window] {
    std::cout << "closing" << std::endl;
    window->close();
  });
}

// An automated run answers the messages a start may show (no game found, no
// active list) as a user dismissing them would, so the run reaches its window.
std::unique_ptr<QTimer> dismissMessagesIfAsked() {
  if (!qEnvironmentVariableIsSet("KOLVANIX_TEST_CLOSE_AFTER_MS")) return nullptr;
  auto timer = std::make_unique<QTimer>();
  QObject::connect(timer.get(), &QTimer::timeout, [] {
    if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) dialog->reject();
  });
  timer->start(100);
  return timer;
}

// The splash picture, read with the program's own PNG reader rather than Qt's
// image plugins, so that a helper thread can read it while the application
// object is made. A picture that can't be read leaves the splash empty.
QImage readSplashPicture() {
  try {
    const image::Image picture =
        image::Image::open(QStringLiteral("images/splash.png")).convert(QStringLiteral("RGBA"));
    return QImage(picture.bits(), picture.width(), picture.height(), picture.width() * 4,
                  QImage::Format_RGBA8888)
        .copy();
  } catch (const std::exception&) {
    return QImage();
  }
}

// The exit status of a start that ended on a problem the player can mend.
constexpr int kStartProblemStatus = 2;

void tellStartProblem(const SettingsError& error) {
  klog::error(QStringLiteral("Kolvanix could not start: ") + QString::fromStdString(error.what()));
  Prompter::Message message;
  message.icon = QStringLiteral("critical");
  message.title = QStringLiteral("Kolvanix can't start");
  message.text = error.reason() + QStringLiteral(":\n") + error.path();
  if (!error.advice().isEmpty()) message.text += QStringLiteral("\n\n") + error.advice();
  warning(message);
}

// From the application object to the end of the event loop.
int runWindow(int argc, char* argv[], const QElapsedTimer& clock) {
  QApplication::setAttribute(Qt::AA_EnableHighDpiScaling, true);
  QApplication::setAttribute(Qt::AA_UseHighDpiPixmaps, true);
  platform::makeWindowsPlain();
  std::future<QImage> splashPicture = std::async(std::launch::async, readSplashPicture);
  KolvanixApplication app(argc, argv);
  // Qt connects its accessibility bridge when the first window shows. Where that
  // connection starts a helper process, it copies this one to do so: now, before
  // the scan's threads and the graphics driver, the copy is small, and the pages
  // written afterwards are not faulted in again as copies.
  QAccessible::isActive();
  applyStyle();
  const std::unique_ptr<QTimer> dismisser = dismissMessagesIfAsked();
  KolvanixServices services;
  services.checksAfterFirstPaint = true;
  try {
    // The mods are read while the splash and the window are made.
    services.startScan = std::make_shared<StartScan>(services.environment);
  } catch (const SettingsError& error) {
    tellStartProblem(error);
    return kStartProblemStatus;
  }

  QSplashScreen splash(QPixmap::fromImage(splashPicture.get()));
  splash.show();

  std::unique_ptr<Kolvanix> window;
  try {
    window = std::make_unique<Kolvanix>(&app, false, std::move(services));
  } catch (const SettingsError& error) {
    // Something the player can mend: said plainly, without the crash window.
    splash.close();
    tellStartProblem(error);
    return kStartProblemStatus;
  }

  splash.close();
  // The start time: from the process's start to the lists on screen.
  Kolvanix* shown = window.get();
  afterFirstEvent(shown->listOut->viewport(), QEvent::Paint, [&clock, shown] {
    std::cout << static_cast<double>(clock.nsecsElapsed()) / 1e9 << std::endl;
    closeAfterDelayIfAsked(shown);
  });
  shown->show();
  shown->activateWindow();
  shown->raise();
  return app.exec();
}

}  // namespace

int runProgram(int argc, char* argv[]) {
  QElapsedTimer clock;
  clock.start();
  platform::keepFreedMemory();
  // Every relative path (logs, images, database) resolves in the program folder.
  const QString programPath = platform::executablePath();
  if (programPath.isEmpty() || !QDir::setCurrent(QFileInfo(programPath).absolutePath())) {
    std::cerr << "Kolvanix: cannot enter the program folder\n";
    return 1;
  }
  try {
    exc_logger::main();
  } catch (const exc_logger::LogFileError& error) {
    std::cerr << "Kolvanix: " << error.what() << "\n";
    return 1;
  }
  try {
    return runWindow(argc, argv, clock);
  } catch (...) {
    exc_logger::custom_excepthook(std::current_exception());
  }
}
