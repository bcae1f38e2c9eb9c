/*
 * Fills two tables of the main window, the log of mod updates and the Workshop mods with their
 * local copies, and keeps their colours, check marks and labels current. Each row carries its
 * record as Qt::UserRole data, so recolouring, selecting and filtering work from the rows. In the
 * copies table column 0 holds the Workshop mod and the check mark, column 4 the copy and column 5
 * the days it is behind. The bulk selection methods finish with the filter, because it can hide
 * unchecked rows.
 */
#include <QDateTime>
#include <QIcon>
#include <QLabel>
#include <QProgressBar>
#include <QSet>
#include <QTextStream>
#include <QTreeWidget>
#include <cmath>

#include "app/itemHelpers.h"
#include "app/kolvanix.h"
#include "rmods/dummyMod.h"
#include "rmods/mod.h"
#include "utils/mods/localCopies.h"
#include "utils/qt_utils.h"
#include "utils/text/pycompat.h"
#include "widgets/customQLineEdit.h"
#include "widgets/customQTreeWidget.h"
#include "widgets/elidedText.h"
#include "widgets/listSignalsBlocker.h"
#include "widgets/themeColors.h"

namespace {

using themeColors::Tone;

QString trueOrFalse(bool value) {
  return value ? QStringLiteral("True") : QStringLiteral("False");
}

// An item keeps its foreground per column, so a row is coloured column by column. colorUpdateLog
// later reads only column 0 to learn a row's state.
void paintLine(QTreeWidgetItem* line, const QColor& color, int columns) {
  for (int column = 0; column < columns; ++column) line->setForeground(column, color);
}

QSet<QString> modPaths(QTreeWidget* list) {
  QSet<QString> paths;
  for (const auto& mod : listedMods({list})) paths.insert(mod->path);
  return paths;
}

std::shared_ptr<Mod> workshopModOf(const QTreeWidgetItem* row) {
  return rowRecordAs<Mod>(row->data(0, Qt::UserRole));
}

// The copy's record shares column 4 with its date, under another role. A row without a copy has no
// record there, which lc_get_selected passes on as a null pointer.
std::shared_ptr<Mod> localCopyOf(const QTreeWidgetItem* row) {
  return rowRecordAs<Mod>(row->data(4, Qt::UserRole));
}

QString describe(const std::shared_ptr<Mod>& mod) {
  if (!mod) return QStringLiteral("None");
  // One arg() call fills all three places in a single pass, so a mod name containing "%2" is not
  // taken for a placeholder.
  return QStringLiteral("Mod(%1, %2, %3)").arg(mod->name, mod->packageId, mod->path);
}

}  // namespace

// --- update log tab ---

void Kolvanix::populateUpdateLog(const QVariantList& dates) {
  updatesTree->clear();
  updateLogBar->hide();
  updatesTree->show();
  // The active paths are gathered once, before the loop, so each row costs one set lookup instead
  // of a walk through the list.
  const QSet<QString> active = modPaths(listOut);
  const int columns = updatesTree->columnCount();
  QList<QTreeWidgetItem*> lines;
  lines.reserve(dates.size());
  for (const QVariant& value : dates) {
    // An entry that gives no row is skipped, so the log can show fewer lines than there are dates.
    const std::optional<updateLog::Row> row = updateLog::Row::fromList(value.toList());
    if (!row) continue;
    // The fraction is cut, not rounded: 1700000000.9 gives 1700000000.
    const QDateTime time = QDateTime::fromSecsSinceEpoch(qint64(std::trunc(row->time)));
    const bool isActive = active.contains(row->path);
    // Column 0 holds the date-time itself, so it shows and sorts as one.
    auto* line =
        new QTreeWidgetItem(QStringList{QString(), row->name, row->kind, trueOrFalse(isActive),
                                        row->path, trueOrFalse(row->exists), row->url, row->code});
    line->setData(0, Qt::DisplayRole, time);
    // The record keeps the path that colorUpdateLog compares with the active list; the mod counts
    // as a Steam one only if its kind is exactly "Steam".
    line->setData(0, Qt::UserRole,
                  rowRecordVariant(std::make_shared<DummyMod>(
                      DummyMod::Args{.code = row->code,
                                     .name = row->name,
                                     .url = row->url,
                                     .desc = std::nullopt,
                                     .path = row->path,
                                     .packageId = std::nullopt,
                                     .steam = row->kind == QLatin1String("Steam")})));
    // Active wins over missing: an active mod whose folder is gone is still painted as good. A row
    // that is neither active nor missing keeps the default colour.
    if (isActive)
      paintLine(line, themeColors::toneColor(Tone::Good), columns);
    else if (!row->exists)
      paintLine(line, themeColors::toneColor(Tone::Bad), columns);
    lines.append(line);
  }
  const ListSignalsBlocker quiet(updatesTree);
  updatesTree->addTopLevelItems(lines);
  // The dates are the program's own, shown whole in any font.
  updatesTree->resizeColumnToContents(0);
}

// Brings the rows up to date with the active list and the current theme without asking the disk
// again. That a folder is missing is remembered only by the red of column 0, so the colour must be
// tested before the row is repainted.
void Kolvanix::colorUpdateLog() {
  {
    const ListSignalsBlocker quiet(updatesTree);
    const QColor standard = updatesTree->palette().color(QPalette::Text);
    const QSet<QString> active = modPaths(listOut);
    const int columns = updatesTree->columnCount();
    for (QTreeWidgetItem* line : getQTreeItems({updatesTree})) {
      const auto payload = rowRecordAs<DummyMod>(line->data(0, Qt::UserRole));
      if (payload && active.contains(payload->path)) {
        line->setText(3, trueOrFalse(true));
        paintLine(line, themeColors::toneColor(Tone::Good), columns);
      } else if (!themeColors::isTone(line->foreground(0).color(), Tone::Bad)) {
        // The mod may have left the active list, so column 3 is reset. The red rows below need no
        // reset: they were painted red while inactive and already say "False".
        line->setText(3, trueOrFalse(false));
        paintLine(line, standard, columns);
      } else {
        // Still red, in the red of the look in force.
        paintLine(line, themeColors::toneColor(Tone::Bad), columns);
      }
    }
  }
  updatesTree->viewport()->update();
}

// --- local copies tab ---

void Kolvanix::populateLocalMods() {
  localCopiesTree->clear();
  localCopiesBar->hide();
  // The set refers to the records of the previous fill, so it is emptied together with the rows.
  lc_issues.clear();
  const QIcon warningIcon(resource_path(QStringLiteral("images/warning.png")));
  const QString localMods = lm->text();
  QList<QTreeWidgetItem*> rows;
  for (const localCopies::Pair& pair : localCopies::pair(listedMods({listIn, listOut}))) {
    const Mod& steamMod = *pair.steamMod;
    auto* row = new QTreeWidgetItem(QStringList{steamMod.name, steamMod.code, steamMod.packageId});
    row->setData(0, Qt::UserRole, rowRecordVariant(pair.steamMod));
    QDateTime steamTime;
    // A missing time and a time of 0 are treated alike: column 3 stays empty and steamTime stays
    // invalid for the comparison below.
    if (steamMod.lastModified.value_or(0) != 0) {
      steamTime = localCopies::shownTime(steamMod.lastModified);
      row->setData(3, Qt::DisplayRole, steamTime);
    }
    QDateTime copyTime;
    if (pair.copy) {
      row->setData(4, Qt::UserRole, rowRecordVariant(pair.copy));
      copyTime = localCopies::shownTime(pair.copy->lastModified);
      // Only a valid date is stored, since lc_select_has_lcs checks rows by this date and not by
      // the copy's record.
      if (copyTime.isValid()) row->setData(4, Qt::DisplayRole, copyTime);
      if (localCopies::isIssue(pair, localMods)) {
        row->setIcon(0, warningIcon);
        // The Workshop mod goes into the set, not the copy, because lc_update_issues looks issues
        // up by the record in column 0.
        lc_issues.insert(pair.steamMod);
      }
    }
    if (const std::optional<qint64> days = localCopies::outdatedDays(steamTime, copyTime)) {
      // Stored as a number, so 9 sorts before 10, and lc_select_outdated_mods can read it back
      // without parsing text.
      row->setData(5, Qt::DisplayRole, qlonglong(*days));
      row->setText(6, QStringLiteral("True"));
    }
    // An item shows a check box only once a check state has been set.
    row->setCheckState(0, Qt::Unchecked);
    rows.append(row);
  }
  {
    const ListSignalsBlocker quiet(localCopiesTree);
    localCopiesTree->addTopLevelItems(rows);
  }
  // Must follow the insertion: new rows arrive visible and unchecked, so the filter text and "only
  // checked" have not touched them yet.
  lc_filter_tree();
  lc_update_issues();
}

void Kolvanix::lc_update_issues() {
  if (lc_issues.empty()) {
    lcIssuesGroup->hide();
    return;
  }
  lcIssuesGroup->show();
  lcIssuesLbl->setPixmap(
      QIcon(resource_path(QStringLiteral("images/warning.png"))).pixmap(QSize(14, 14)));
  lcIssuesText->setText(QString::number(lc_issues.size()));
  // The names in the rows' order; they are the mods' own texts, not markup.
  QStringList names;
  // Walks the rows rather than the set, whose own order need not match the table.
  for (QTreeWidgetItem* row : getQTreeItems({localCopiesTree})) {
    const auto mod = workshopModOf(row);
    if (mod && lc_issues.count(mod)) names.append(mod->name.toHtmlEscaped());
  }
  const QString tip =
      QStringLiteral("<p style='white-space:pre'><b>Issues for next mods detected:</b>\n    ") +
      names.join(QLatin1Char('\n')) + QStringLiteral("</p>");
  lcIssuesText->setToolTip(tip);
  lcIssuesLbl->setToolTip(tip);
}

void Kolvanix::localCopiesUpdateLabels() {
  const QTreeWidgetItem* row = localCopiesTree->currentItem();
  // With no current row the labels keep what they showed last.
  if (!row) return;
  const auto steamMod = workshopModOf(row);
  if (!steamMod) return;
  elidedText::showFolderLink(lcSteamPath, steamMod->path);
  const auto copy = localCopyOf(row);
  // All three labels are emptied, or they would still describe the copy of the row chosen before.
  if (!copy) {
    elidedText::show(lcLocalPath, QString());
    lcDiffPaths->clear();
    lcDiffPackageId->clear();
    return;
  }
  elidedText::showFolderLink(lcLocalPath, copy->path);
  // Only the last part of each path is compared: "C:/a/123" and "D:/Mods/123" both give "123" and
  // count as the same.
  lcDiffPaths->setText(
      pycompat::basename(steamMod->path) == pycompat::basename(copy->path)
          ? themeColors::toned(Tone::Good, QStringLiteral("Mods folder names are the same"))
          : themeColors::toned(Tone::Warning,
                               QStringLiteral("Mods folder names are different. That means that "
                                              "local mod has the same packageId but different "
                                              "folder name.")));
  lcDiffPackageId->setText(
      steamMod->packageId == copy->packageId
          ? themeColors::toned(Tone::Good, QStringLiteral("PackageIds are the same"))
          : themeColors::toned(Tone::Warning,
                               QStringLiteral("PackageIds are different! That means local mod "
                                              "folder already exists but with empty or "
                                              "different mod.")));
}

// --- local copies selection ---

void Kolvanix::lc_select_mods(bool active) {
  // The new choice replaces the old one: rows whose path is not in the chosen list are unchecked,
  // even if the user had checked them.
  const QSet<QString> paths = modPaths(active ? listOut : listIn);
  for (QTreeWidgetItem* row : getQTreeItems({localCopiesTree})) {
    const auto mod = workshopModOf(row);
    row->setCheckState(0, mod && paths.contains(mod->path) ? Qt::Checked : Qt::Unchecked);
  }
  lc_filter_tree();
}

void Kolvanix::lc_select_outdated_mods() {
  for (QTreeWidgetItem* row : getQTreeItems({localCopiesTree})) {
    const QVariant days = row->data(5, Qt::DisplayRole);
    // An empty cell and a count of 0 both leave the row unchecked; a count of 3 checks it.
    row->setCheckState(0, days.isValid() && days.toLongLong() != 0 ? Qt::Checked : Qt::Unchecked);
  }
  lc_filter_tree();
}

void Kolvanix::lc_select_has_lcs() {
  for (QTreeWidgetItem* row : getQTreeItems({localCopiesTree})) {
    const bool dated = row->data(4, Qt::DisplayRole).toDateTime().isValid();
    row->setCheckState(0, dated ? Qt::Checked : Qt::Unchecked);
  }
  lc_filter_tree();
}

void Kolvanix::lc_deselect_all_mods() {
  for (QTreeWidgetItem* row : getQTreeItems({localCopiesTree}))
    row->setCheckState(0, Qt::Unchecked);
  lc_filter_tree();
}

// Hides a row if it fails either test, the check mark or the text. It also shows rows again that
// now pass, so it can be run after any change.
void Kolvanix::lc_filter_tree() {
  const QString text = pycompat::lower(lcFilterLineEdit->text());
  const bool checkedOnly = lc_checked->isChecked();
  lc_checked->setText(checkedOnly ? QStringLiteral("Show only checked")
                                  : QStringLiteral("Show all mods"));
  const QString field = lcFilterCombo->currentText();
  const auto value = [&field](const Mod& mod) -> std::optional<QString> {
    if (field == QLatin1String("Name")) return mod.name;
    if (field == QLatin1String("SteamId")) return mod.code;
    if (field == QLatin1String("PackageId")) return mod.packageId;
    // With any other field the text test is skipped and hides nothing.
    return std::nullopt;
  };
  for (QTreeWidgetItem* row : getQTreeItems({localCopiesTree})) {
    bool hidden = checkedOnly && row->checkState(0) == Qt::Unchecked;
    if (!hidden && !text.isEmpty()) {
      const auto mod = workshopModOf(row);
      const std::optional<QString> shown = mod ? value(*mod) : std::nullopt;
      // With "SteamId" chosen and "12" typed, the code "8123" stays and "999" is hidden.
      if (shown) hidden = !pycompat::lower(*shown).contains(text);
    }
    // Only the rows that change are touched: each change relays the view out.
    if (row->isHidden() != hidden) row->setHidden(hidden);
  }
}

void Kolvanix::lc_toggle_item(QTreeWidgetItem* item) {
  // A partially checked row becomes checked.
  item->setCheckState(0, item->checkState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
}

std::vector<std::pair<std::shared_ptr<Mod>, std::shared_ptr<Mod>>> Kolvanix::lc_get_selected() {
  std::vector<std::pair<std::shared_ptr<Mod>, std::shared_ptr<Mod>>> pairs;
  // Goes by the check mark alone, so a checked row that the text filter has hidden is still part
  // of the selection.
  for (QTreeWidgetItem* row : getQTreeItems({localCopiesTree}))
    if (row->checkState(0) == Qt::Checked) pairs.emplace_back(workshopModOf(row), localCopyOf(row));
  return pairs;
}

// What creating and updating local copies does is not settled yet: the checked
// pairs are reported on the standard output for now.
void Kolvanix::lc_create_copies() {
  // The stream buffers its text and writes it out at the latest when it is destroyed at the end of
  // the method.
  QTextStream out(stdout);
  for (const auto& [steamMod, copy] : lc_get_selected())
    out << "(" << describe(steamMod) << ", " << describe(copy) << ")\n";
}

// Not settled yet either; nothing is deleted.
void Kolvanix::lc_delete_copies() {}
