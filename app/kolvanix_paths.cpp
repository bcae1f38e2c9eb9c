#include <QDir>
#include <QFileInfo>

#include "app/kolvanix.h"
#include "platform/listFolder.h"
#include "settings/settings.h"
#include "setup/modsManager.h"
#include "utils/pycompat.h"

namespace {

const QString kFolderOk = QStringLiteral("<span style='color:green;'>OK</span>");
const QString kError = QStringLiteral("<span style='color:#ff0000;'>ERROR</span>");

// Whether `folder` (the field's text, unchanged) is a folder holding an entry
// named exactly `name`.
bool holdsEntry(const QString& folder, const QString& name) {
  if (folder.isEmpty() || !QFileInfo(folder).isDir()) return false;
  const std::optional<QStringList> names = platform::listFolder(folder);
  return names && names->contains(name);
}

}  // namespace

Kolvanix::SetupReport Kolvanix::setupCheck() {
  SetupReport report;
  const std::optional<QString> exe = settings->game_exe();
  report.game = exe && holdsEntry(gf->text(), *exe)
                    ? kFolderOk
                    : kError + QStringLiteral(" (no game executable in game folder found)");
  report.config = holdsEntry(cf->text(), rimworld->config_name)
                      ? kFolderOk
                      : kError + QStringLiteral(" (no ModsConfig.xml file in config folder found)");
  const QString local = lm->text();
  const QString core = QStringLiteral("Core");
  const bool mods =
      QFileInfo(local).isDir() &&
      (holdsEntry(local, core) ||
       holdsEntry(pycompat::pathJoin(pycompat::dirname(local), QStringLiteral("Data")), core));
  report.mods = mods
                    ? kFolderOk
                    : kError + QStringLiteral(" (no Core mod in local mods or expansions folders)");
  const bool bad = report.game.contains(QLatin1String("ERROR")) ||
                   report.config.contains(QLatin1String("ERROR")) ||
                   report.mods.contains(QLatin1String("ERROR"));
  report.ok = bad ? QStringLiteral("BAD") : QStringLiteral("OK");
  return report;
}
