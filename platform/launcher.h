#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace platform {

struct Environment;

// What the window needs to open and start things outside itself, small so tests can
// hand in a fake. Every start is without a shell: each element of a command reaches
// the program whole. A failed start gives the system's reason; success gives nothing.
class Launcher {
 public:
  virtual ~Launcher() = default;

  // Opens `target` (a file, folder or address) with the program the system associates
  // with it, started in `workingFolder`; with `wait`, returns once that opener ended.
  virtual std::optional<QString> open(const QString& target, const QString& workingFolder,
                                      bool wait) = 0;
  // Starts `command` (the program first) in `workingFolder`. With `wait` it returns once
  // the program ended, the windows painting meanwhile but taking no input; without, the
  // program lives on after ours ends.
  virtual std::optional<QString> start(const QStringList& command, const QString& workingFolder,
                                       bool wait) = 0;
  // Starts `command` in a new process session of its own, in our working folder.
  virtual std::optional<QString> startInNewSession(const QStringList& command) = 0;
  // Starts the console program `program` (an absolute path) in `workingFolder`, in a
  // console window of its own: on Windows a new console; elsewhere the first terminal
  // program found on the search path, "x-terminal-emulator" then "xterm", told to run it.
  virtual std::optional<QString> startInConsole(const QString& program,
                                                const QString& workingFolder) = 0;
  // The names of the running processes, in the order the system lists them.
  virtual std::optional<QStringList> runningProcessNames(QString* error) = 0;
  // The poll's pause of about one second, the windows painting but taking no input.
  virtual void pause() = 0;
};

// The machine's launcher. A program given by a bare name, the opener included, is looked
// for on the environment's search path.
std::shared_ptr<Launcher> systemLauncher(const Environment& environment);

}  // namespace platform
