/*
 * Turns a target and a few facts about the system into a launch plan. The tests run from web page
 * to detached start to program, and the first that fits decides the way.
 */
#include "app/launchPlan.h"

#include <QDir>

#include "utils/text/pycompat.h"

namespace launching {
namespace {

// Whether the target is a program that starts directly rather than through the
// opener. The ".exe" test comes first, so the game folder is listed only when it fails.
bool namesProgram(const QString& filename, const LaunchFacts& facts) {
  if (filename.contains(QLatin1String(".exe"))) return true;
  if (facts.gameExe) {
    const std::optional<QString> game = facts.gameExe();
    // Every string contains the empty one, so an empty game name would make each target a program.
    if (game && !game->isEmpty() && filename.contains(*game)) return true;
  }
  return !facts.steamCmdName.isEmpty() && pycompat::basename(filename) == facts.steamCmdName;
}

}  // namespace

LaunchPlan planLaunch(const QString& filename, const LaunchParams& params, bool shell,
                      const std::optional<QString>& cwd, const LaunchFacts& facts) {
  LaunchPlan plan;
  // Tested before anything else: a web page ignores the parameters, `shell` and `cwd`.
  if (filename.contains(QLatin1String("https:"))) {
    plan.way = Way::Browser;
    plan.command = QStringList{filename};
    plan.workingFolder = facts.currentFolder;
    return plan;
  }
  plan.command = QStringList{filename} + params.list;
  if (shell) {
    plan.way = Way::Detached;
    if (plan.command.first() == QLatin1String("steam") && facts.steamExe) {
      // Without a registry entry the command stays plain "steam".
      if (const std::optional<QString> steam = facts.steamExe()) plan.command.first() = *steam;
    }
    // Taken after the replacement, so the wait looks for the file that really starts.
    plan.processName = pycompat::basename(plan.command.first());
    return plan;
  }
  if (namesProgram(filename, facts)) {
    plan.way = Way::Direct;
  } else {
    plan.way = Way::Opener;
    // Drops the parameters added above.
    plan.command = QStringList{filename};
  }
  if (cwd)
    plan.workingFolder = *cwd;
  else if (facts.exists && facts.exists(facts.gameFolderField))
    plan.workingFolder = facts.gameFolderField;
  else
    plan.workingFolder = facts.currentFolder;
  return plan;
}

bool anyProcessNamed(const QStringList& processNames, const QString& name) {
  for (const QString& process : processNames) {
    // A partial match is enough: "steam" is found in "steamwebhelper.exe".
    if (pycompat::lower(process).contains(name)) return true;
  }
  return false;
}

}  // namespace launching
