#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// How the window opens or starts something outside itself, decided without starting
// anything: the platform's launcher carries the plan out.
namespace launching {

// The arguments after a launcher's target: a list adds its elements in order; one text
// is a list of one, and an empty text adds nothing.
struct LaunchParams {
  LaunchParams() = default;
  LaunchParams(const QString& one) : list(one.isEmpty() ? QStringList() : QStringList{one}) {}
  LaunchParams(const QStringList& many) : list(many) {}
  QStringList list;
};

enum class Way {
  Browser,   // a web page: the system's opener, in our working folder, never waited on
  Opener,    // the system's opener with the target alone, in `workingFolder`
  Direct,    // `command` started in `workingFolder`
  Detached,  // `command` started in a new session; a wait polls for `processName`
};

struct LaunchPlan {
  Way way = Way::Direct;
  QStringList command;  // the target first (Browser and Opener: the target alone)
  QString workingFolder;
  QString processName;  // Detached only
};

// What the decision may ask of the rest of the system. Each lookup runs only when
// the decision gets to it.
struct LaunchFacts {
  // The game executable's file name in the configured game folder, when known.
  std::function<std::optional<QString>()> gameExe;
  // The text of the game folder field.
  QString gameFolderField;
  // Whether a file or folder exists at the path.
  std::function<bool(const QString& path)> exists;
  // Our working folder.
  QString currentFolder;
  // SteamExe of the Steam client's registry key, when it can be read.
  std::function<std::optional<QString>()> steamExe;
  // SteamCMD's file name on this platform.
  QString steamCmdName;
};

// The way, command, working folder and process name for opening `filename`; `shell`
// asks for a detached start, `cwd` is the working folder of a direct start.
LaunchPlan planLaunch(const QString& filename, const LaunchParams& params, bool shell,
                      const std::optional<QString>& cwd, const LaunchFacts& facts);

// Whether `name` (as written) is inside one of the lower-cased `processNames`.
bool anyProcessNamed(const QStringList& processNames, const QString& name);

// How many polls a detached wait makes at most before it gives up: a process whose
// name merely holds the program's never ends the wait otherwise.
inline constexpr int kDetachedWaitPolls = 60;

}  // namespace launching
