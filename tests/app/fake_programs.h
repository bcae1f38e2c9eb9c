#pragma once

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <stdexcept>

#include "child_programs.h"
#include "platform/executables.h"
#include "support/qt_wait.h"
#include "support/temp_dir.h"

namespace testsupport {

// One start or end that a copy of the fake program recorded.
struct FakeCall {
  QString program;  // the copy's file name
  QString cwd;
  QStringList args;
  bool ended = false;
  qint64 at = 0;  // milliseconds since the epoch
};

// Copies of the fake program that stand in for the game and the Steam client: every copy
// started while this lives records its name, working folder and arguments into one file,
// runs `runMs` milliseconds and records its end. Given a player log, each copy writes it
// as Player.log into the save data folder named by its arguments, as the game does.
class FakePrograms {
 public:
  explicit FakePrograms(const QString& record) : record_(record) {
    qputenv("KOLVANIX_FAKE_CALLS", record_.toUtf8());
    setRunTime(0);
  }
  ~FakePrograms() {
    qunsetenv("KOLVANIX_FAKE_CALLS");
    qunsetenv("KOLVANIX_FAKE_RUN_MS");
    qunsetenv("KOLVANIX_FAKE_PLAYER_LOG");
  }
  FakePrograms(const FakePrograms&) = delete;
  FakePrograms& operator=(const FakePrograms&) = delete;

  void setRunTime(int ms) const { qputenv("KOLVANIX_FAKE_RUN_MS", QByteArray::number(ms)); }
  // The file whose bytes the copies write as the game's log; none written while it is
  // missing.
  void setPlayerLog(const QString& file) const {
    qputenv("KOLVANIX_FAKE_PLAYER_LOG", QFile::encodeName(file));
  }

  // Places a copy at `path` (the system's executable suffix added), ready to run.
  static QString install(const QString& path) {
    const QString program = platform::executableName(path);
    QFile::remove(program);
    if (!QFile::copy(builtProgram(platform::executableName(QStringLiteral("fake_kolvanix"))),
                     program) ||
        !QFile::setPermissions(program, QFile::permissions(program) | QFileDevice::ExeOwner))
      throw std::runtime_error("cannot place the fake program");
    return program;
  }

  // What was recorded so far, in order.
  QList<FakeCall> calls() const {
    QList<FakeCall> calls;
    for (const QByteArray& line : readFileBytes(record_).split('\n')) {
      if (line.isEmpty()) continue;
      const QJsonObject object = QJsonDocument::fromJson(line).object();
      FakeCall call;
      call.ended = object.contains(QStringLiteral("ended"));
      call.program = object.value(call.ended ? "ended" : "program").toString();
      call.cwd = object.value("cwd").toString();
      for (const QJsonValue& arg : object.value("args").toArray()) call.args.append(arg.toString());
      call.at = static_cast<qint64>(object.value("at").toDouble());
      calls.append(call);
    }
    return calls;
  }
  // The starts only, waiting up to some seconds until `count` copies have ended.
  QList<FakeCall> startsOnceEnded(int count) const {
    waitUntil([&] { return ends() >= count; }, 10000);
    QList<FakeCall> starts;
    for (const FakeCall& call : calls())
      if (!call.ended) starts.append(call);
    return starts;
  }
  // One line per record, in order: "<program> <args...>" for a start, "ended <program>".
  QStringList summary() const {
    QStringList lines;
    for (const FakeCall& call : calls())
      lines.append(call.ended ? QStringLiteral("ended ") + call.program
                              : (QStringList{call.program} + call.args).join(QLatin1Char(' ')));
    return lines;
  }
  int ends() const {
    int ended = 0;
    for (const FakeCall& call : calls()) ended += call.ended ? 1 : 0;
    return ended;
  }
  void clear() const { QFile::remove(record_); }

 private:
  QString record_;
};

}  // namespace testsupport
