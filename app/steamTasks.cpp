/*
 * Runs the Steam requests of a child process. JSON arguments become item records, and one SteamAPI
 * object handles them while a progress window counts the finished steps. An exception or a
 * non-empty failure report is shown in a box and turned into false, which the two entry functions
 * turn into a throw. The Qt application is made on first need, by the progress window or the
 * failure box, whichever comes first. Both also write what they show to the test file when its
 * variable is set.
 */
#include "app/steamTasks.h"

#include <QFile>
#include <QMessageBox>
#include <QTimer>

#include "app/appTheme.h"
#include "app/warnMessageBox.h"
#include "utils/files/utils_files.h"
#include "utils/steam/steamAPI.h"

namespace {

// Test hooks: a file that receives what the child shows, one JSON line each, and the
// delay after which its boxes close by themselves.
constexpr char kShownFileVariable[] = "KOLVANIX_TEST_CHILD_SHOWN";
constexpr char kCloseAfterVariable[] = "KOLVANIX_TEST_CLOSE_AFTER_MS";

// Opens and closes the file on each call, so a line is written out before the caller goes on. A
// file that can't be opened is passed over and the task continues.
void recordShown(const childmode::Json& what) {
  const QString path = qEnvironmentVariable(kShownFileVariable);
  if (path.isEmpty()) return;
  QFile file(path);
  if (file.open(QIODevice::Append)) file.write(QByteArray::fromStdString(what.dump() + "\n"));
}

QApplication* childApplication() {
  if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) return app;
  // QApplication keeps a reference to argc and the argv pointer for its whole life, so these must
  // not be locals of one call.
  static int argc = 1;
  static char name[] = "Kolvanix";
  static char* argv[] = {name, nullptr};
  // Kept to the process's end: destroyed among the statics, it would outlive parts of Qt.
  static QApplication* app = new QApplication(argc, argv);
  if (childmode::parentLookIsDark()) {
    appTheme::applyPalette(app, true);
    app->setStyleSheet(appTheme::darkStyleSheet());
  }
  return app;
}

// The failure can come before any progress window exists, for example from the SteamAPI
// constructor, so the application is made here first.
void showFailure(const QString& title, const std::exception& error) {
  childApplication();
  Prompter::Message box;
  box.icon = QStringLiteral("information");
  box.title = title;
  box.text = QStringLiteral(
                 "Issue occured while connecting to Steam API. Make sure you are running Steam "
                 "and it is online.\n\nException: ") +
             printedError(error);
  // Recorded before the box opens, because `warning` returns only once the box is closed.
  recordShown({{"what", "box"}, {"title", title.toStdString()}, {"text", box.text.toStdString()}});
  bool ok = false;
  const int closeAfter = qEnvironmentVariableIntValue(kCloseAfterVariable, &ok);
  // Fires inside the box's modal loop. It repeats, so a tick that comes before the box is the
  // active modal widget does no harm: the next one tries again.
  QTimer closer;
  if (ok) {
    QObject::connect(&closer, &QTimer::timeout, [] {
      if (auto* shown = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
        shown->done(0);
    });
    closer.start(closeAfter);
  }
  warning(box);
}

std::vector<SteamItemRecord> records(const childmode::Json& arguments, const char* key) {
  std::vector<SteamItemRecord> result;
  for (const childmode::Json& record : arguments.at(key)) {
    // An id may come as a string or a number. The number 123 is dumped as 123, but dumping a
    // string would keep its quotes, so strings are read directly.
    const childmode::Json& code = record.at("code");
    result.push_back({code.is_string() ? QString::fromStdString(code.get<std::string>())
                                       : QString::fromStdString(code.dump()),
                      QString::fromStdString(record.at("path").get<std::string>())});
  }
  return result;
}

std::unique_ptr<SteamProgress> makeProgress(int steps) {
  return std::make_unique<Progress>(steps);
}

enum class Request { Subscribe, Unsubscribe };

// The guarded Steam part of a task: true when every item's request was done.
bool runSteamPart(const std::vector<SteamItemRecord>& mods, Request request,
                  const QString& failureTitle) {
  // Declared outside the try block so that the thread is ended after success and failure alike. It
  // stays null when the constructor throws.
  std::unique_ptr<SteamAPI> api;
  bool done = true;
  try {
    api = std::make_unique<SteamAPI>();
    SteamItems items(mods);
    items.createProgressBar(makeProgress);
    if (request == Request::Subscribe)
      api->subscribe(items);
    else
      api->unSubscribe(items);
    const QString report = items.failureReport();
    // The request can return normally and still leave failed items, so a non-empty report is
    // thrown to keep the part from counting as done.
    if (!report.isEmpty()) throw SteamRequestError(report.toStdString());
  } catch (const std::exception& e) {
    done = false;
    showFailure(failureTitle, e);
  }
  if (api) api->terminate_thread();
  return done;
}

}  // namespace

// The application is the first member initialised because a widget can't be made without one; the
// declaration order in the class must stay that way.
Progress::Progress(int steps)
    : app(childApplication()),
      progress(std::make_unique<QProgressDialog>(QStringLiteral("Updating mod status...\n"),
                                                 QString(), 0, steps)) {
  progress->setCancelButton(nullptr);
  progress->setWindowTitle(QStringLiteral("Please wait"));
  progress->setWindowModality(Qt::WindowModal);
  progress->setValue(0);
  progress->show();
  recordShown({{"what", "progress"},
               {"title", progress->windowTitle().toStdString()},
               {"label", progress->labelText().toStdString()},
               {"maximum", progress->maximum()}});
  updateStatus();
}

void Progress::updateStatus() {
  QCoreApplication::processEvents();
}

void Progress::jobDone() {
  // At its maximum the dialog resets its value and hides itself.
  const int value = progress->value() + 1;
  // The recorded value is the local one, since the dialog's own is gone after the last step: with
  // 3 steps the third call records value 3 and visible false.
  progress->setValue(value);
  recordShown({{"what", "step"}, {"value", value}, {"visible", progress->isVisible()}});
  updateStatus();
}

childmode::Json unSubAndDelete(const childmode::Json& arguments) {
  // Both lists are read before anything is done, so a malformed record throws before an item is
  // unsubscribed or a folder deleted.
  const std::vector<SteamItemRecord> toUnsub = records(arguments, "toUnsub");
  const std::vector<SteamItemRecord> toDelete = records(arguments, "toDelete");
  // With nothing to unsubscribe, Steam is not started and the task only deletes folders.
  const bool done = toUnsub.empty() || runSteamPart(toUnsub, Request::Unsubscribe,
                                                    QStringLiteral("SteamAPI issue occured"));
  // The local folders go also when the Steam part failed.
  for (const SteamItemRecord& mod : toDelete)
    utils::delete_file_or_dir(mod.path, utils::folderHolding(mod.path));
  if (!done) throw std::runtime_error("the Steam part did not finish");
  return {};
}

childmode::Json subscribe(const childmode::Json& arguments) {
  const std::vector<SteamItemRecord> toSub = records(arguments, "toSub");
  if (toSub.empty()) return {};
  if (!runSteamPart(toSub, Request::Subscribe, QStringLiteral("SteamAPI crashed")))
    throw std::runtime_error("the Steam part did not finish");
  return {};
}
