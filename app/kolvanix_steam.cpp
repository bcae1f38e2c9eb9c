// The game start and the Steam actions that keep the Workshop manifest in step.

#include <QFileInfo>
#include <QTreeWidget>

#include "app/kolvanix.h"
#include "rmods/mod.h"
#include "settings/settings.h"
#include "utils/files/safeWriteFile.h"
#include "utils/qt_utils.h"
#include "utils/runtime/log.h"
#include "utils/steam/workshopManifest.h"
#include "utils/text/pycompat.h"

namespace {

// Copies code, steam flag and path in the given order, duplicates included. Each pointer is
// dereferenced, so callers pass non-null ones only; both callers here filter nulls out while
// collecting.
std::vector<workshopManifest::ModRecord> manifestRecords(
    const std::vector<std::shared_ptr<Mod>>& mods) {
  std::vector<workshopManifest::ModRecord> records;
  records.reserve(mods.size());
  for (const auto& mod : mods) records.push_back({mod->code, mod->steam, mod->path});
  return records;
}

// Joins at most `count` names, one per line: 7 mods with a count of 5 give 5 names, and passing
// the size itself gives them all. No mods give an empty string.
QString joinedNames(const std::vector<std::shared_ptr<Mod>>& mods, std::size_t count) {
  QStringList names;
  for (std::size_t i = 0; i < mods.size() && i < count; ++i) names.append(mods[i]->name);
  return names.join(QLatin1Char('\n'));
}

}  // namespace

void Kolvanix::runGame(const QStringList& callerParams, bool wait,
                       const std::optional<QString>& cwd) {
  if (setupCheck().ok != QLatin1String("OK")) {
    wrongPathsWarning();
    return;
  }
  if (saveBttn->flashing) offerToSave(QStringLiteral("run game"), QStringLiteral("run"), false);
  const QString appId = pycompat::pathJoin(settings->game_folder(), "steam_appid.txt");
  if (!QFileInfo(appId).isFile()) {
    try {
      safeWriteFile(appId, QByteArrayLiteral("294100"));
    } catch (const std::runtime_error& e) {
      // The game starts without it; Steam then asks which game it is.
      klog::warning(
          QStringLiteral("steam_appid.txt not written: %1").arg(QString::fromStdString(e.what())));
    }
  }
  QStringList params = callerParams;
  // The data folder is added only when the caller gave nothing or just -quicktest: {} becomes
  // {-savedatafolder=...}, while any other caller list goes on without it.
  if (params.isEmpty() || params == QStringList{QStringLiteral("-quicktest")})
    params.append("-savedatafolder=" + pycompat::dirname(cf->text()));
  const std::optional<QString> saved =
      settings->settings().get(QStringLiteral("StartupParams"), QStringLiteral("Params"));
  // Stored parameters come after the caller's. Each space separates and empty parts are dropped,
  // so "-a  -b" adds two entries, not three.
  if (saved) params.append(saved->split(QLatin1Char(' '), Qt::SkipEmptyParts));
  check_acf();
  tryToOpen(pycompat::pathJoin(settings->game_folder(), settings->game_exe().value_or(QString())),
            launching::LaunchParams(params), false, false, wait, cwd);
}

// Collects the mods of both lists; a row holding another kind of record yields null and is
// skipped. The manifest path follows the text now in the `sm` field.
void Kolvanix::check_acf() {
  std::vector<std::shared_ptr<Mod>> listed;
  for (const QVariant& data : getQTreeItemsData({listIn, listOut}))
    if (auto mod = rowRecordAs<Mod>(data)) listed.push_back(std::move(mod));
  workshopManifest::checkManifest(workshopManifest::manifestPath(sm->text()),
                                  manifestRecords(listed));
}

// Unlike check_acf, passes on only the mods it is handed. The result decides whether redownloadMod
// restarts Steam.
bool Kolvanix::force_acf_fix(const std::vector<std::shared_ptr<Mod>>& redown) {
  return workshopManifest::forceFix(workshopManifest::manifestPath(sm->text()),
                                    manifestRecords(redown));
}

void Kolvanix::redownloadMod(QTreeWidget* source, QEvent*) {
  const QList<QTreeWidgetItem*> selected = source->selectedItems();
  if (selected.isEmpty()) return;
  std::vector<std::shared_ptr<Mod>> steamMods, localMods;
  for (const QVariant& data : getQUserRoleDataFromItems(selected))
    if (auto mod = rowRecordAs<Mod>(data)) (mod->steam ? steamMods : localMods).push_back(mod);
  // The cast must come before the subtraction: the size is unsigned, so 3 - 5 would wrap to a huge
  // number instead of -2, which max turns into 0. With 8 Steam mods, 5 are named and 3 are "more".
  const int beyond = std::max(0, static_cast<int>(steamMods.size()) - 5);
  Prompter::Message question;
  question.icon = QStringLiteral("question");
  question.title = QStringLiteral("Delete mods and restart steam?");
  question.text = QStringLiteral(
                      "Only steam mods support that feature.\nNext mods will be deleted "
                      "and redownloaded from Steam Workshop:\n\n") +
                  joinedNames(steamMods, 5) + QStringLiteral("\nand [") + QString::number(beyond) +
                  QStringLiteral("] more.\nLocal mods [") + QString::number(localMods.size()) +
                  QStringLiteral(
                      "] will be ignored.Check 'Show details' for more "
                      "information\n\nAre you sure?");
  question.details = QStringLiteral("Steam mods will be redownloaded:\n\n") +
                     joinedNames(steamMods, steamMods.size()) +
                     QStringLiteral("\n\nLocal mods will be ignored:\n\n") +
                     joinedNames(localMods, localMods.size());
  question.question = true;
  // Answer 0 is the go-ahead. A selection of local mods alone still shows the question, so its
  // details can be read, but ends here.
  if (warning(question) != 0 || steamMods.empty()) return;
  if (force_acf_fix(steamMods)) restartSteam();
}

void Kolvanix::restartSteam() {
  // A client that didn't start for its shutdown won't start for the restart either.
  if (!tryToOpen(QStringLiteral("steam"), QStringLiteral("-shutdown"), false, true, true)) return;
  // The shutdown call passes true in the place where runGame hands on its `wait`; this one leaves
  // that argument at its default.
  tryToOpen(QStringLiteral("steam"), {}, false, true);
}
