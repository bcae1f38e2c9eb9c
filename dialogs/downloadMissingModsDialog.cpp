/*
 * Builds one tree row per missing package id, each with an editable combo box of the database ids
 * that carry it, and hands the chosen ids to Steam or to the download list. The combo box text is
 * the choice itself: both download methods read it when their button is clicked, so a typed id
 * counts as much as a listed one. The constructor must read the game version and fill the tree
 * before it preselects, because closestToGame works on both. Columns 3 and 4 follow the choice
 * through the editTextChanged signal.
 */
#include "dialogs/downloadMissingModsDialog.h"

#include <QComboBox>
#include <QHash>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <algorithm>
#include <cmath>

#include "app/childProcess.h"
#include "app/kolvanix.h"
#include "app/webAddresses.h"
#include "utils/qt_utils.h"
#include "utils/runtime/log.h"
#include "utils/steam/steamAPI.h"
#include "utils/text/pycompat.h"

namespace {

// Workshop ids have up to ten digits.
constexpr int kWorkshopIdDigits = 10;
// The SteamID column's width at the default font.
constexpr int kLeastIdColumn = 110;

// Null when column 2 of the row holds no combo box.
QComboBox* comboOf(QTreeWidget* tree, QTreeWidgetItem* row) {
  return qobject_cast<QComboBox*>(tree->itemWidget(row, 2));
}

// Throws when the value is not a string. handleComboSelection relies on that to fall back to
// "NONE"; the other callers test the type first.
QString text(const db_utils::Json& value) {
  return QString::fromStdString(value.get<std::string>());
}

// The versions of a database entry that read as numbers, in their order.
std::vector<double> versionsOf(const db_utils::Json* entry) {
  std::vector<double> versions;
  // A null entry, an entry without the key or a list of another type gives an empty result, which
  // makes closestToGame pass the candidate over.
  if (!entry || !entry->is_object() || !entry->contains("gameVersions")) return versions;
  const db_utils::Json& list = entry->at("gameVersions");
  if (!list.is_array()) return versions;
  for (const auto& version : list)
    if (version.is_string())
      if (auto number = pycompat::parseFloat(text(version))) versions.push_back(*number);
  return versions;
}

}  // namespace

DownloadMissingModsDialog::DownloadMissingModsDialog(Kolvanix* mainWindow, QStringList idList)
    : KolvanixDialog(mainWindow), idList(std::move(idList)) {
  setupUi(this);
  // The first three characters hold major and minor: "1.4.3" is cut to "1.4" and read as 1.4.
  game_version = pycompat::parseFloat(mainWindow->gv->text().left(3));
  if (!game_version)
    klog::warning(QStringLiteral("No game version to preselect missing mods by: ") +
                  mainWindow->gv->text());
  // The member is named explicitly because the parameter of the same name has been moved from.
  populate(this->idList);
  closestToGame();
  connect(downloadSteamBttn, &QPushButton::clicked, this, [this] { downloadSteam(); });
  connect(downloadSteamCMDBttn, &QPushButton::clicked, this, [this] { downloadSteamCMD(); });
  connect(cancelBttn, &QPushButton::clicked, this, [this] { close(); });
}

QString DownloadMissingModsDialog::normalizeId(QString id_) {
  return id_.remove(QStringLiteral("_steam"), Qt::CaseSensitive);
}

void DownloadMissingModsDialog::populate(const QStringList& ids) {
  missingModsTree->setColumnWidth(0, 250);
  missingModsTree->setColumnWidth(1, 60);
  // The database indexed once by package id, each list in database order.
  QHash<QString, QStringList> byPackageId;
  for (const auto& entry : *mainWindow->db) {
    const db_utils::Json& record = entry.record;
    // Entries without a textual package id cannot match any row, and text() would throw on them.
    if (!record.is_object() || !record.contains("packageId") || !record.at("packageId").is_string())
      continue;
    byPackageId[text(record.at("packageId"))].append(QString::fromStdString(entry.id));
  }
  QStringList order;
  for (const QString& id : ids) {
    const QString normalized = normalizeId(id);
    // "a.b" and "a.b_steam" both become "a.b" and share one row, at the place of the first of
    // them.
    if (!order.contains(normalized)) order.append(normalized);
  }
  for (const QString& id : order) {
    // An id the database does not know gives an empty list. Its row is still made, with a count of
    // 0, so that an id can be typed into it.
    const QStringList candidates = byPackageId.value(id);
    auto* row = new QTreeWidgetItem(missingModsTree);
    row->setData(0, Qt::DisplayRole, id);
    row->setData(1, Qt::DisplayRole, int(candidates.size()));
    // Kept so that handleComboSelection can tell this row's candidates from other typed text.
    row->setData(0, Qt::UserRole, candidates);
    auto* combo = new QComboBox;
    combo->setStyleSheet(QStringLiteral("QComboBox{padding-right: 4px;}"));
    combo->setEditable(true);
    combo->setItemDelegate(new QStyledItemDelegate(combo));
    connect(combo, &QComboBox::editTextChanged, this, [this] { handleComboSelection(); });
    combo->addItems(candidates);
    // Room for a whole Workshop id, chosen or typed, at any font size.
    combo->setMinimumContentsLength(kWorkshopIdDigits);
    // Until this call the row has no combo box, so the signals that addItems sends find no row in
    // handleComboSelection. closestToGame sends one more for each row afterwards.
    missingModsTree->setItemWidget(row, 2, combo);
  }
  missingModsTree->resizeColumnToContents(2);
  missingModsTree->setColumnWidth(2, std::max(kLeastIdColumn, missingModsTree->columnWidth(2)));
}

void DownloadMissingModsDialog::handleComboSelection() {
  for (QTreeWidgetItem* row : getQTreeItems({missingModsTree})) {
    QComboBox* combo = comboOf(missingModsTree, row);
    // sender() is the combo box whose signal is being handled, so this does its work only when
    // called through that signal.
    if (!combo || combo != sender()) continue;
    const QString choice = combo->currentText();
    combo->setToolTip(choice);
    QString versions = QStringLiteral("NONE"), name = QStringLiteral("NONE");
    // Text that is not one of the row's own candidates is not looked up, so the row shows "NONE"
    // for it even if the database has such an id under another package.
    const db_utils::Json* entry = row->data(0, Qt::UserRole).toStringList().contains(choice)
                                      ? mainWindow->db->find(choice)
                                      : nullptr;
    try {
      if (entry) {
        QStringList texts;
        for (const auto& version : entry->at("gameVersions")) texts << text(version);
        const QString steamName = text(entry->at("steamName"));
        // Both results are assigned only after every read has succeeded; a throw above therefore
        // leaves both columns at "NONE" rather than one of them filled.
        versions = texts.join(QLatin1Char(' '));
        name = steamName;
      }
    } catch (const std::exception&) {
      // A key missing or a version that is no text: "NONE" stays.
    }
    row->setText(3, versions);
    row->setText(4, name);
  }
}

void DownloadMissingModsDialog::closestToGame() {
  for (QTreeWidgetItem* row : getQTreeItems({missingModsTree})) {
    QComboBox* combo = comboOf(missingModsTree, row);
    if (!combo) continue;
    double chosenVersion = 0;
    QString chosenId;
    if (game_version) {
      for (int i = 0; i < combo->count(); ++i) {
        const std::vector<double> versions = versionsOf(mainWindow->db->find(combo->itemText(i)));
        if (versions.empty()) continue;
        // The candidate is judged by its version nearest the game's; of two equally near, the one
        // listed first stays.
        double nearest = versions.front();
        for (double version : versions)
          if (std::abs(*game_version - version) < std::abs(*game_version - nearest))
            nearest = version;
        // With ">=" a later candidate wins a tie. For game version 1.4 and candidates A (1.2,
        // 1.3), B (1.4) and C (1.4), A is taken with 1.3, B replaces it at distance 0, and C
        // replaces B at the same distance.
        if (std::abs(*game_version - chosenVersion) >= std::abs(*game_version - nearest)) {
          chosenVersion = nearest;
          chosenId = combo->itemText(i);
        }
      }
    }
    // 0 means that no candidate was chosen, as when the game version is unknown; the combo box
    // then keeps its current entry.
    if (chosenVersion != 0)
      combo->setCurrentIndex(combo->findText(chosenId, Qt::MatchExactly | Qt::MatchCaseSensitive));
    // Sent by hand because setCurrentIndex signals nothing when the index stays the same, which
    // would leave columns 3 and 4 empty. The empty argument does not matter: the handler reads the
    // combo box's text.
    emit combo->editTextChanged(QString());
  }
}

void DownloadMissingModsDialog::downloadSteam() {
  childmode::Json records = childmode::Json::array();
  for (QTreeWidgetItem* row : getQTreeItems({missingModsTree})) {
    const QString choice = comboOf(missingModsTree, row)->currentText();
    const std::optional<long long> code = pycompat::parseInt(choice);
    // Rows left empty or holding text that is no whole number are left out of the subscription.
    if (!code) continue;
    records.push_back({{"code", *code},
                       {"path", pycompat::pathJoin(mainWindow->sm->text(), choice).toStdString()}});
  }
  try {
    // A failed copy is only logged; the child is started all the same.
    copySteamApi(mainWindow->gf->text(), mainWindow->workingFolder());
  } catch (const std::exception& e) {
    klog::exception(QStringLiteral("Copying the Steam API library"), e);
  }
  QString startError;
  const int status = childmode::runSingleChild(
      "subscribe", {{"toSub", records}}, mainWindow->childProgram(),
      childmode::ChildWait::KeepPainting, mainWindow->workingFolder(), &startError);
  // Whatever the status, the downloads page is opened and the dialog closes.
  if (status == childmode::kChildNotStarted)
    klog::warning(QStringLiteral("The Steam child did not start: ") + startError);
  mainWindow->tryToOpen(QStringLiteral("steam://open/downloads"));
  close();
}

void DownloadMissingModsDialog::downloadSteamCMD() {
  Kolvanix::DownloadPairs pairs;
  for (QTreeWidgetItem* row : getQTreeItems({missingModsTree})) {
    const QString choice = comboOf(missingModsTree, row)->currentText();
    // Empty text means the row had no candidate and nothing was typed.
    if (choice.isEmpty()) continue;
    pairs.emplace_back(choice, webAddresses::workshopItemPage(choice));
  }
  // The tab is found by its object name; if there is none, the current tab stays and the ids are
  // queued anyway.
  if (auto* downloader = mainWindow->tabWidget->findChild<QWidget*>(QStringLiteral("tab_4")))
    mainWindow->tabWidget->setCurrentWidget(downloader);
  mainWindow->modAdditionToDownloadList(std::nullopt, nullptr, pairs);
  close();
}
