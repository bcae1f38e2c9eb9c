/*
 * Sends a chosen set of the window's virtual handlers past the recording base class to the
 * Kolvanix implementations. A handler that records as well as runs notes its call first, so its
 * entry stands before whatever the real code adds to the shared call list. A separate helper turns
 * the asynchronous answer of a web page's script into a plain return value.
 */
#pragma once
// The test window with the Downloader tab's own handlers running for real. A test
// source includes "ui_design.h" before this header.

#include <QListWidget>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <memory>

#include "support/http_server.h"
#include "support/kolvanix_window.h"
#include "support/qt_wait.h"
#include "widgets/customQPushButton.h"

namespace testsupport {

class DownloadWindow : public RecordingWindow {
 public:
  explicit DownloadWindow(const WindowMachine& machine, bool realLaunches = false)
      : RecordingWindow(machine), realLaunches_(realLaunches) {
    // The count is taken when the button flashes: "flash after 2 messages" proves that two
    // messages were already there by then. The lambda holds its own copy of the prompter member,
    // since `machine` is only a reference to the caller's object.
    QObject::connect(
        restartBttn, &CustomQPushButton::flash, restartBttn, [this, prompter = machine.prompter] {
          calls.append(QStringLiteral("flash after %1 messages").arg(prompter->messages.size()));
        });
  }

  void steamDownload() override { Kolvanix::steamDownload(); }
  void setupSteamCmdFolder() override { Kolvanix::setupSteamCmdFolder(); }
  void addModToDownloadList() override {
    record(QStringLiteral("addModToDownloadList"));
    Kolvanix::addModToDownloadList();
  }
  void changeUrlVisibility() override { Kolvanix::changeUrlVisibility(); }
  void openUrlInWeb() override { Kolvanix::openUrlInWeb(); }
  void addButton() override {
    record(QStringLiteral("addButton"));
    Kolvanix::addButton();
  }
  bool tryToOpen(const QString& filename, const launching::LaunchParams& params = {},
                 bool sh = false, bool shell = false, bool wait = false,
                 const std::optional<QString>& cwd = std::nullopt) override {
    if (!realLaunches_) return RecordingWindow::tryToOpen(filename, params, sh, shell, wait, cwd);
    // The entry keeps just the file name and the waiting flag; the other arguments go on to the
    // real launch unrecorded.
    record(QStringLiteral("tryToOpen"), {filename, wait ? "waiting" : "not waiting"});
    return Kolvanix::tryToOpen(filename, params, sh, shell, wait, cwd);
  }

  // The rows of the download list as "text | tool tip".
  QStringList rows() const {
    QStringList texts;
    for (int row = 0; row < modsDownloadList->count(); ++row)
      texts << modsDownloadList->item(row)->text() + " | " + modsDownloadList->item(row)->toolTip();
    return texts;
  }

 private:
  bool realLaunches_;
};

// Runs `script` in the page and gives its result once it arrives.
inline QVariant evaluate(QWebEngineView* view, const QString& script) {
  QVariant result;
  // A flag of its own is needed, as a script that yields nothing gives an invalid QVariant, the
  // same value `result` starts with.
  bool done = false;
  view->page()->runJavaScript(script, [&](const QVariant& value) {
    result = value;
    done = true;
  });
  waitUntil([&] { return done; }, 20000);
  return result;
}

}  // namespace testsupport
