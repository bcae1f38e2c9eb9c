#pragma once

#include <QString>
#include <QStringList>
#include <deque>
#include <optional>

#include "platform/launcher.h"

namespace testsupport {

// A launcher that starts nothing: it records each call as one text and answers the
// process list from a script (the last list given again once the script runs out).
class FakeLauncher : public platform::Launcher {
 public:
  QStringList calls;
  std::deque<QStringList> processLists;
  // Every open and start fails with this reason, when set.
  std::optional<QString> failure;

  std::optional<QString> open(const QString& target, const QString& workingFolder,
                              bool wait) override {
    calls.append(QStringLiteral("open [%1] in [%2]%3").arg(target, workingFolder, waits(wait)));
    return failure;
  }
  std::optional<QString> start(const QStringList& command, const QString& workingFolder,
                               bool wait) override {
    calls.append(QStringLiteral("start [%1] in [%2]%3")
                     .arg(command.join(QStringLiteral("] [")), workingFolder, waits(wait)));
    return failure;
  }
  std::optional<QString> startInNewSession(const QStringList& command) override {
    calls.append(QStringLiteral("session [%1]").arg(command.join(QStringLiteral("] ["))));
    return failure;
  }
  std::optional<QString> startInConsole(const QString& program,
                                        const QString& workingFolder) override {
    calls.append(QStringLiteral("console [%1] in [%2]").arg(program, workingFolder));
    return failure;
  }
  std::optional<QStringList> runningProcessNames(QString*) override {
    calls.append(QStringLiteral("processes"));
    if (processLists.empty()) return QStringList();
    const QStringList names = processLists.front();
    if (processLists.size() > 1) processLists.pop_front();
    return names;
  }
  void pause() override { calls.append(QStringLiteral("pause")); }

 private:
  static QString waits(bool wait) { return wait ? QStringLiteral(" waiting") : QString(); }
};

}  // namespace testsupport
