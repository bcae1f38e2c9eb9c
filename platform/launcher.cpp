/*
 * Starts programs outside the application and reports each failure as text, with an empty optional
 * meaning success. Opening a target is a start with the opener as the program, so both go through
 * the same lookup, which turns the first element of the command into a program to run. After that,
 * a waiting start runs the program to its end, and the other kind detaches it. The search path and
 * the opener are taken once, at construction, and are not changed afterwards.
 */
#include "platform/launcher.h"

#include <QDir>
#include <QStandardPaths>

#ifdef _WIN32
#include <windows.h>

#include <QProcess>
#endif

#include "platform/environment.h"
#include "platform/processes.h"
#include "platform/programRun.h"

namespace platform {
namespace {

class SystemLauncher final : public Launcher {
 public:
  // Empty parts are dropped: on Linux "/a::/b" gives the two folders "/a" and "/b".
  explicit SystemLauncher(const Environment& environment)
      : searchPath_(environment.searchPath.split(QDir::listSeparator(), Qt::SkipEmptyParts)),
        opener_(PlatformFacts::of(environment.system).opener) {}

  std::optional<QString> open(const QString& target, const QString& workingFolder,
                              bool wait) override {
    return start({opener_, target}, workingFolder, wait);
  }

  std::optional<QString> start(const QStringList& command, const QString& workingFolder,
                               bool wait) override {
    QString error;
    // An empty command gives an empty string here, which locate() refuses, so no index check is
    // needed.
    const std::optional<QString> program = locate(command.value(0), &error);
    if (!program) return error;
    if (wait) {
      const ProgramRunResult run =
          runProgramKeepingPainting(*program, command.mid(1), workingFolder);
      // Only a failure to start is reported; how the program ended is not passed on.
      if (!run.started) return run.error;
      return std::nullopt;
    }
    if (!startDetached(*program, command.mid(1), workingFolder, &error)) return error;
    return std::nullopt;
  }

  std::optional<QString> startInNewSession(const QStringList& command) override {
    return start(command, QString(), false);
  }

  std::optional<QString> startInConsole(const QString& program,
                                        const QString& workingFolder) override {
#ifdef _WIN32
    QProcess process;
    process.setProgram(program);
    process.setWorkingDirectory(workingFolder);
    // With STARTF_USESTDHANDLES left set, the program would use the handles passed to it instead
    // of those of its new console.
    process.setCreateProcessArgumentsModifier([](QProcess::CreateProcessArguments* arguments) {
      arguments->flags |= CREATE_NEW_CONSOLE;
      arguments->startupInfo->dwFlags &= ~DWORD(STARTF_USESTDHANDLES);
    });
    if (!process.startDetached()) return process.errorString();
    return std::nullopt;
#else
    const QStringList terminals{QStringLiteral("x-terminal-emulator"), QStringLiteral("xterm")};
    for (const QString& terminal : terminals) {
      const QString found =
          searchPath_.isEmpty() ? QString() : QStandardPaths::findExecutable(terminal, searchPath_);
      if (found.isEmpty()) continue;
      QString error;
      // The first terminal found decides: if it fails to start, the next one is not tried.
      if (!startDetached(found, {QStringLiteral("-e"), program}, workingFolder, &error))
        return error;
      return std::nullopt;
    }
    return QStringLiteral("No terminal program (%1) was found on the search path")
        .arg(terminals.join(QStringLiteral(", ")));
#endif
  }

  std::optional<QStringList> runningProcessNames(QString* error) override {
    return platform::runningProcessNames(error);
  }

  void pause() override {
    pauseKeepingPainting(1000);
  }

 private:
  // A bare name is looked for on the search path only: never on the one this process
  // happened to be started with.
  std::optional<QString> locate(const QString& program, QString* error) const {
    if (program.isEmpty()) {
      *error = QStringLiteral("No program given");
      return std::nullopt;
    }
    // A program with a separator in it is passed on unchecked, so a missing file shows up only
    // when it is started.
    if (program.contains(QLatin1Char('/')) || program.contains(QDir::separator())) return program;
    // findExecutable searches the PATH of this process when given an empty list, hence the check
    // first.
    const QString found =
        searchPath_.isEmpty() ? QString() : QStandardPaths::findExecutable(program, searchPath_);
    if (found.isEmpty()) {
      *error = QStringLiteral("%1 was not found on the search path").arg(program);
      return std::nullopt;
    }
    return found;
  }

  QStringList searchPath_;
  QString opener_;
};

}  // namespace

std::shared_ptr<Launcher> systemLauncher(const Environment& environment) {
  return std::make_shared<SystemLauncher>(environment);
}

}  // namespace platform
