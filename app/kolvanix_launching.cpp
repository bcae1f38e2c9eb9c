/*
 * Opens web pages, folders and programs for the window, and carries out the context actions on mod
 * and pack rows. An action first reduces the row's stored record to one plain set of fields, so it
 * need not know the record's kind. It then copies a text, fills the window from a pack's config
 * folder, or goes through tryToOpen. That method gathers facts, lets launching::planLaunch choose
 * one of four ways, hands the plan to launcher_, and reports a failure both in the log and in a
 * message.
 */
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QListWidget>
#include <QTreeWidget>
#include <variant>

#include "app/kolvanix.h"
#include "app/launchPlan.h"
#include "app/webAddresses.h"
#include "dialogs/packs/packInstall.h"
#include "platform/executables.h"
#include "platform/launcher.h"
#include "platform/registry.h"
#include "rmods/dummyMod.h"
#include "rmods/mod.h"
#include "rmods/steamMod.h"
#include "settings/settings.h"
#include "utils/qt_utils.h"
#include "utils/runtime/log.h"
#include "utils/text/pycompat.h"
#include "widgets/customQPushButton.h"

namespace {

const QString kNoUrlTitle = QStringLiteral("No URL");
const QString kSteamPagePrefix = QStringLiteral("steam://url/CommunityFilePage/");

// What the context actions read of a row's record, whatever its kind.
struct RowFields {
  QString path;
  // Serves as the key into the mod database, as the pack's folder name and as the end of the Steam
  // page address.
  QString code;
  QString url;
  QString name;
  QString packageId;
  bool steam = false;
};

// A record that holds a null pointer counts as no record, so callers never get fields read from a
// missing mod. The texts are copied out, so the result stays valid after the local record is gone.
std::optional<RowFields> fieldsOf(const QVariant& data) {
  const RowRecord record = rowRecordOf(data);
  if (const auto* mod = std::get_if<std::shared_ptr<Mod>>(&record)) {
    if (!*mod) return std::nullopt;
    const Mod& m = **mod;
    return RowFields{m.path, m.code, m.url, m.name, m.packageId, m.steam};
  }
  if (const auto* dummy = std::get_if<std::shared_ptr<DummyMod>>(&record)) {
    if (!*dummy) return std::nullopt;
    const DummyMod& d = **dummy;
    // A dummy's missing texts become empty ones; an empty url is what sends openURL to the
    // database.
    return RowFields{d.path,
                     d.code.value_or(QString()),
                     d.url.value_or(QString()),
                     d.name.value_or(QString()),
                     d.packageId.value_or(QString()),
                     d.steam};
  }
  if (const auto* item = std::get_if<std::shared_ptr<SteamMod>>(&record)) {
    if (!*item) return std::nullopt;
    const SteamMod& s = **item;
    // These rows have no path, so openFolder answers them with its message. With steam false,
    // openSteam relies on the database knowing their code.
    return RowFields{QString(), s.code, s.url, s.name, s.packageId, false};
  }
  return std::nullopt;
}

// The records of the selected rows of a tree or list, in the order the widget
// reports its selection; rows without a record are passed over.
std::vector<RowFields> selectedRows(QWidget* source, int column) {
  QVariantList data;
  if (auto* tree = qobject_cast<QTreeWidget*>(source))
    data = getQUserRoleDataFromItems(tree->selectedItems(), column);
  else if (auto* list = qobject_cast<QListWidget*>(source))
    data = getQUserRoleDataFromItems(list->selectedItems(), column);
  std::vector<RowFields> rows;
  for (const QVariant& value : data) {
    if (std::optional<RowFields> fields = fieldsOf(value)) rows.push_back(std::move(*fields));
  }
  return rows;
}

// Reads the current item, not the selection: with five rows selected the result still describes
// one row.
std::optional<RowFields> currentRow(QWidget* source, int column) {
  if (auto* tree = qobject_cast<QTreeWidget*>(source)) {
    if (const QTreeWidgetItem* item = tree->currentItem())
      return fieldsOf(getQUserRoleData(item, column));
  } else if (auto* list = qobject_cast<QListWidget*>(source)) {
    if (const QListWidgetItem* item = list->currentItem())
      return fieldsOf(getQUserRoleData(item, column));
  }
  return std::nullopt;
}

// The page address of the database entry under `code`, when it has one.
std::optional<QString> databaseUrl(const db_utils::ModDatabase& database, const QString& code) {
  const db_utils::ModDatabase::Record* entry = database.find(code);
  // The type checks come first because reading a JSON value as a string throws when it holds
  // another type, such as null or a number.
  if (!entry || !entry->is_object()) return std::nullopt;
  const auto url = entry->find("url");
  if (url == entry->end() || !url->is_string()) return std::nullopt;
  return QString::fromStdString(url->get<std::string>());
}

// Only web pages are opened from a mod's record or the mod database: through the
// launcher any other text could name a program or a local file.
bool isWebPage(const QString& address) {
  return address.startsWith(QLatin1String("http://")) ||
         address.startsWith(QLatin1String("https://"));
}

}  // namespace

// Returns true when launcher_ reports no failure. The unnamed flag has no effect here.
bool Kolvanix::tryToOpen(const QString& filename, const launching::LaunchParams& params, bool,
                         bool shell, bool wait, const std::optional<QString>& cwd) {
  using launching::Way;
  launching::LaunchFacts facts;
  // The game and Steam paths are handed over as functions, so they are looked up only if the
  // planner asks for them.
  facts.gameExe = [this] { return settings->game_exe(); };
  facts.gameFolderField = gf->text();
  facts.exists = [](const QString& path) { return !path.isEmpty() && QFileInfo::exists(path); };
  facts.currentFolder = workingFolder_;
  facts.steamExe = [this]() -> std::optional<QString> {
    if (!registry_) return std::nullopt;
    return registry_->currentUserText(QStringLiteral("SOFTWARE\\Valve\\Steam"),
                                      QStringLiteral("SteamExe"));
  };
  facts.steamCmdName = platform::steamCmdStartName();
  const launching::LaunchPlan plan = launching::planLaunch(filename, params, shell, cwd, facts);

  std::optional<QString> failure;
  switch (plan.way) {
    case Way::Browser:
      // A browser page is never waited for, even when the caller passes wait.
      failure = launcher_->open(plan.command.first(), plan.workingFolder, false);
      break;
    case Way::Opener:
      failure = launcher_->open(plan.command.first(), plan.workingFolder, wait);
      break;
    case Way::Direct: failure = launcher_->start(plan.command, plan.workingFolder, wait); break;
    case Way::Detached:
      failure = launcher_->startInNewSession(plan.command);
      // startInNewSession takes no wait flag, so the waiting is done here by process name, and
      // only after a successful start.
      if (!failure && wait) waitWhileRunning(plan.processName);
      break;
  }
  if (!failure) return true;
  klog::error(QStringLiteral("Could not open %1: %2").arg(filename, *failure));
  warning(QStringLiteral("critical"), QStringLiteral("Error"),
          QStringLiteral("Could not open or start:\n%1\n\n%2").arg(filename, *failure));
  return false;
}

// Blocks until no process has the given name, a listing fails, or the poll limit is reached.
// Matching goes by name, so another process with the same name prolongs the wait.
void Kolvanix::waitWhileRunning(const QString& processName) {
  for (int poll = 1;; ++poll) {
    QString error;
    const std::optional<QStringList> names = launcher_->runningProcessNames(&error);
    // No value means the listing failed; an empty list is a valid answer and ends the wait below.
    if (!names) {
      klog::error(QStringLiteral("Could not list the running processes: ") + error);
      return;
    }
    if (!launching::anyProcessNamed(*names, processName)) return;
    // Tested before the pause, so the last check is not followed by a useless one: a limit of 3
    // would give three listings and two pauses.
    if (poll >= launching::kDetachedWaitPolls) {
      klog::warning(QStringLiteral("Stopped waiting for %1 to end: still running after %2 checks")
                        .arg(processName)
                        .arg(poll));
      return;
    }
    launcher_->pause();
  }
}

void Kolvanix::donate() {
  tryToOpen(webAddresses::donation);
}

void Kolvanix::openFolder(const QString& path) {
  if (!path.isEmpty() && QFileInfo(path).isDir())
    tryToOpen(path);
  else
    warning(QStringLiteral("critical"), QStringLiteral("Error"),
            QStringLiteral("No such directory"));
}

void Kolvanix::openModFolder(QWidget* source, QEvent*) {
  for (const RowFields& row : selectedRows(source, columnToSaveData)) openFolder(row.path);
}

// Without a current row it returns nothing silently, for an unusable code it only logs, and for a
// pack that is not installed it shows a message. Callers can therefore just stop on an empty
// result.
std::optional<QString> Kolvanix::installedPackFolder(QWidget* source) {
  const std::optional<RowFields> row = currentRow(source, columnToSaveData);
  if (!row) return std::nullopt;
  const std::optional<QString> folder = pack::packDataFolder(settings->settingsFolder(), row->code);
  if (!folder) {
    klog::warning(QStringLiteral("A pack code that names no plain folder: ") + row->code);
    return std::nullopt;
  }
  if (!pack::isInstalled(*folder)) {
    warning(QStringLiteral("warning"), QStringLiteral("Not installed"),
            QStringLiteral("Mod pack is not installed!"));
    return std::nullopt;
  }
  return *folder;
}

void Kolvanix::openPackFolder(QWidget* source, QEvent*) {
  if (const std::optional<QString> folder = installedPackFolder(source)) tryToOpen(*folder);
}

void Kolvanix::switchConfigFolder(QWidget* source, QEvent*) {
  const std::optional<QString> folder = installedPackFolder(source);
  if (!folder) return;
  const QString config = pycompat::pathJoin(*folder, QStringLiteral("Config"));
  populate(pycompat::pathJoin(config, QStringLiteral("ModsConfig.xml")), config);
  // The fill enables it: disabled after it.
  changeCF->setEnabled(false);
  // Coming from another tab, this emits currentChanged, so updated runs after the fill; on tab 0
  // already, nothing is emitted.
  tabWidget->setCurrentIndex(0);
}

void Kolvanix::copySiteUrl(QWidget* source, QEvent*) {
  const std::optional<RowFields> row = currentRow(source, 0);
  if (!row) return;
  // Only the database is asked here; the row's own url is not used, unlike in openURL.
  const std::optional<QString> url = databaseUrl(*db, row->code);
  if (!url) {
    warning(QStringLiteral("warning"), kNoUrlTitle,
            QStringLiteral("No URL found for that mods: ") + row->name);
    return;
  }
  QGuiApplication::clipboard()->setText(*url);
}

void Kolvanix::copyPackageId(QWidget* source, QEvent*) {
  const std::optional<RowFields> row = currentRow(source, 0);
  if (!row) return;
  QGuiApplication::clipboard()->setText(row->packageId);
}

void Kolvanix::openURL(QWidget* source, QEvent*) {
  QStringList withoutPage;
  for (const RowFields& row : selectedRows(source, columnToSaveData)) {
    const std::optional<QString> address =
        !row.url.isEmpty() ? std::optional<QString>(row.url) : databaseUrl(*db, row.code);
    if (address && isWebPage(*address))
      tryToOpen(*address);
    else
      withoutPage.append(row.name);
  }
  if (withoutPage.isEmpty()) return;
  QString text = QStringLiteral("No URL found for that mods:");
  for (const QString& name : withoutPage) text += QLatin1Char('\n') + name;
  warning(QStringLiteral("warning"), kNoUrlTitle, text);
}

void Kolvanix::openSteam(QWidget* source, QEvent*) {
  const std::optional<RowFields> row = currentRow(source, columnToSaveData);
  if (!row) return;
  if (row->steam || db->contains(row->code.toStdString()))
    tryToOpen(kSteamPagePrefix + row->code);
  else
    warning(QStringLiteral("warning"), kNoUrlTitle, QStringLiteral("No URL found for that mod."));
}
