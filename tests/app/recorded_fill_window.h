#pragma once

#include <QApplication>
#include <QStringList>

#include "support/kolvanix_window.h"

namespace testsupport {

// The real window whose fills of the lists are only recorded, so a test sees the
// fields and settings as the operation under test left them.
class RecordedFillWindow : public Kolvanix {
 public:
  explicit RecordedFillWindow(const WindowMachine& machine)
      : Kolvanix(qApp, false, machine.services()) {
    machine.prompter->messages.clear();
  }
  void populate(const QString& path = QString(), const QString& config_path = QString(),
                const QString& string = QString(),
                PopulateCaller = PopulateCaller::Program) override {
    populates.append(QStringLiteral("populate [%1] [%2] [%3]").arg(path, config_path, string));
  }
  void toggleTopHiddenButtons() override {}
  QStringList populates;
};

}  // namespace testsupport
