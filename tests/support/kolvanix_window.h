#pragma once
// The main window built for tests: its settings live under a temporary home, its
// messages go to a recording prompter, and the receivers that tests watch record
// their calls. A test source includes "ui_design.h" before this header, so that
// uic makes the form header for its target.

#include <QApplication>
#include <QStringList>
#include <QTreeWidget>
#include <memory>

#include "app/kolvanix.h"
#include "support/fake_registry.h"
#include "support/recording_prompter.h"
#include "support/temp_dir.h"

namespace testsupport {

// A machine of its own: home, working folder and drive roots inside one temporary
// folder, an empty registry and no search path.
struct WindowMachine {
  TempDir dir;
  std::shared_ptr<RecordingPrompter> prompter = std::make_shared<RecordingPrompter>();

  KolvanixServices services() const {
    KolvanixServices services;
    services.environment.home = dir.makeDir(QStringLiteral("home"));
    services.environment.workingFolder = dir.makeDir(QStringLiteral("work"));
    services.environment.defaultDriveRoot = dir.makeDir(QStringLiteral("c"));
    services.environment.workingDriveRoot = dir.makeDir(QStringLiteral("w"));
    services.environment.searchPath.clear();
    services.environment.searchPathExtensions.clear();
    services.environment.registry = std::make_shared<FakeRegistry>();
    services.prompter = prompter;
    return services;
  }
};

class RecordingWindow : public Kolvanix {
 public:
  explicit RecordingWindow(const WindowMachine& machine, bool hide_status = false)
      : Kolvanix(qApp, hide_status, machine.services()) {}

  void checkForIssues(QObject* obj = nullptr) override {
    calls.append(QStringLiteral("checkForIssues"));
    Kolvanix::checkForIssues(obj);
  }
  void changeModsCount() override {
    calls.append(QStringLiteral("changeModsCount"));
    Kolvanix::changeModsCount();
  }
  void filterList(QTreeWidget* widget) override {
    calls.append(QStringLiteral("filterList ") + widget->objectName());
    Kolvanix::filterList(widget);
  }
  void addModToDownloadList() override {
    calls.append(QStringLiteral("addModToDownloadList"));
    Kolvanix::addModToDownloadList();
  }

  QStringList calls;
};

}  // namespace testsupport
