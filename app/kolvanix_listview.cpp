/*
 * Runs the two mod lists of the window, listIn for inactive and listOut for active mods: moving
 * rows, filtering, colouring, undoing and previewing. Each row carries its Mod in user data, and
 * modOf leads from the row back to it. Moves block the lists' signals, shift the rows, then emit
 * listOutChanged once the blocker is gone. Filtering reads the rows' colours and icons and
 * rewrites their brushes, so colours have to be applied before filterList runs, as restoreLists
 * does.
 */
#include <QAbstractItemModel>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QSet>
#include <QTextEdit>
#include <QTreeWidget>
#include <algorithm>
#include <utility>
#include <vector>

#include "app/itemHelpers.h"
#include "app/kolvanix.h"
#include "gui/designTexts.h"
#include "rmods/mod.h"
#include "settings/settings.h"
#include "setup/listFilters.h"
#include "setup/modsManager.h"
#include "setup/populationEngine.h"
#include "setup/undoList.h"
#include "utils/qt_utils.h"
#include "utils/text/gameRichText.h"
#include "utils/text/pycompat.h"
#include "widgets/customQComboBox.h"
#include "widgets/customQTreeWidget.h"
#include "widgets/elidedText.h"
#include "widgets/fontScaled.h"
#include "widgets/listSignalsBlocker.h"
#include "widgets/themeColors.h"
#include "widgets/topLevelRows.h"

namespace {

const QString kColors = QStringLiteral("Colors");
constexpr int kFadedAlpha = 40;
constexpr int kIconSide = 14;

// The pictures of the kind entries, by entry index; "Name" has none.
const char* const kKindIcons[] = {"name.png",  "author.png",  "path.png",   "id.png",
                                  "color.png", "version.png", "warning.png"};

// "Inactive [152]", or "Inactive [ <b>12</b> / 152 ]" while a filter hides rows.
QString counterText(const QString& name, const TreeItemCount& rows) {
  if (rows.hidden == 0) return QStringLiteral("%1 [%2]").arg(name).arg(rows.count);
  // The count includes hidden rows: 152 rows with 140 hidden read as 12 / 152.
  return QStringLiteral("%1 [ <b>%2</b> / %3 ]")
      .arg(name)
      .arg(rows.count - rows.hidden)
      .arg(rows.count);
}

// "In" for listIn, "Out" for listOut: the names of a list's filter widgets.
QString suffixOf(const QObject* list) {
  // The object names are part of the logic: callers compare the rest with "In" and treat anything
  // else as the active list.
  QString suffix = list->objectName();
  return suffix.remove(QStringLiteral("list"));
}

// Null for a row that holds no Mod, so callers check before using it.
std::shared_ptr<Mod> modOf(const QTreeWidgetItem* row) {
  return rowRecordAs<Mod>(getQUserRoleData(row));
}

// A small picture of `label`, as large as its font asks.
void showSmallPicture(QLabel* label, const QIcon& picture) {
  const int side = fontScaled::side(label->font(), kIconSide);
  label->setPixmap(picture.pixmap(side, side));
}

QIcon imageFile(const QString& file) {
  return QIcon(resource_path(QStringLiteral("images/") + file));
}

// Rows that fail the filter in fade mode: every colour kept, at a low alpha.
void fade(QTreeWidgetItem* row, const QPalette& palette) {
  const QBrush background = row->background(0);
  // A row without a brush reports a meaningless default colour, so the palette's colour is faded
  // in its place.
  QColor back = (background.style() == Qt::NoBrush ? palette.base() : background).color();
  back.setAlpha(kFadedAlpha);
  row->setBackground(0, back);
  const QBrush foreground = row->foreground(0);
  QColor text = (foreground.style() == Qt::NoBrush ? palette.text() : foreground).color();
  text.setAlpha(kFadedAlpha);
  row->setForeground(0, text);
}

// The row's own colours at full opacity; where it has none, no brush at all, so the
// view's own colours apply, whatever theme comes later.
void restore(QTreeWidgetItem* row, const Mod* mod) {
  const QBrush plain;
  // The Mod's flags decide, not the presence of a brush, because fade() puts brushes on plain rows
  // too.
  if (mod && mod->backColored) {
    QColor back = row->background(0).color();
    back.setAlpha(255);
    row->setBackground(0, back);
  } else {
    row->setBackground(0, plain);
  }
  if (mod && mod->textColored) {
    QColor text = row->foreground(0).color();
    text.setAlpha(255);
    row->setForeground(0, text);
  } else {
    row->setForeground(0, plain);
  }
}

// A row of the undo: its tooltip is the folder path.
QTreeWidgetItem* undoRow(const std::shared_ptr<Mod>& mod, const QString& gameVersionField) {
  // Created without a parent; the list that receives it through addTopLevelItems becomes its
  // owner.
  auto* row = new QTreeWidgetItem();
  row->setIcon(0, setIcon(RowRecord(mod)));
  row->setText(0, mod->name);
  row->setToolTip(0, mod->path);
  row->setData(0, Qt::UserRole, rowRecordVariant(RowRecord(mod)));
  if (population::isRedRow(*mod, gameVersionField))
    setTextColor(row, themeColors::toneColor(themeColors::Tone::Bad));
  return row;
}

QList<QTreeWidgetItem*> undoRows(const std::vector<std::shared_ptr<Mod>>& mods,
                                 const QString& gameVersionField) {
  QList<QTreeWidgetItem*> rows;
  rows.reserve(int(mods.size()));
  for (const auto& mod : mods) rows.append(undoRow(mod, gameVersionField));
  return rows;
}

// Whether every index lies above the one before it: each then names the row it
// had before any was taken.
bool bottomFirst(const QModelIndexList& indexes) {
  for (qsizetype i = 1; i < indexes.size(); ++i) {
    // Equal rows fail as well: 7, 4, 1 passes, but 7, 4, 4 does not. An empty or single-entry list
    // passes.
    if (indexes[i].row() >= indexes[i - 1].row()) return false;
  }
  return true;
}

}  // namespace

// --- wiring ---------------------------------------------------------------

void Kolvanix::setFilterKindIcons() {
  // Kept, not shown: showComboIcons puts them on the items when a popup opens.
  for (CustomQComboBox* combo : {listInCombo, listOutCombo}) {
    // Entry 0 has no picture and is skipped, and the loop stops at the shorter of the combo and
    // the picture table. filterList reads the same UserRole data for the label beside the combo.
    for (int i = 1; i < combo->count() && i < int(std::size(kKindIcons)); ++i) {
      combo->setItemData(
          i, QIcon(resource_path(QStringLiteral("images/") + QLatin1String(kKindIcons[i]))),
          Qt::UserRole);
    }
    fontScaled::keepIconSize(combo, kIconSide);
  }
}

void Kolvanix::preparePreviewLabels() {
  // Names, authors and identifiers come from the mods' own files.
  for (QLabel* label : {modNameLbl, modAuthorsLbl, packageIdLbl})
    label->setTextFormat(Qt::PlainText);
  // The path label is the exception because showPreview fills it with a folder link, which needs
  // markup.
  modPathLbl->setTextFormat(Qt::RichText);
}

// --- moves ----------------------------------------------------------------

void Kolvanix::changeFlags(QTreeWidget* sender) {
  // Qt repaints for every setFlags, even one that changes nothing.
  constexpr Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled;
  // New rows accept drops by default. Leaving that flag out stops a dragged row from landing on
  // another and becoming its child; the code here walks top-level rows and would miss it.
  for (int i = 0, n = sender->topLevelItemCount(); i < n; ++i) {
    QTreeWidgetItem* row = sender->topLevelItem(i);
    if (row->flags() != flags) row->setFlags(flags);
  }
}

// Several indexes must come bottom first. Taking row 2 before row 5 would shift the latter to 4,
// and the number 5 would then name a different row. Both branches hand over the rows in
// top-to-bottom order, so the moved mods keep their relative order.
void Kolvanix::moveRows(QTreeWidget* from, QTreeWidget* to, const QModelIndexList& indexes,
                        bool checkIssues) {
  QList<QTreeWidgetItem*> taken;
  // Each index still names its row, and a quiet model keeps the rows' states: one
  // pass takes them all, top to bottom.
  if (indexes.size() > 1 && bottomFirst(indexes) && from->model()->signalsBlocked()) {
    QSet<QTreeWidgetItem*> rows;
    for (const QModelIndex& index : indexes) {
      if (QTreeWidgetItem* row = from->topLevelItem(index.row())) rows.insert(row);
    }
    taken = takeTopLevelRows(from, rows);
  } else {
    // Taking one at a time collects them bottom first, for example 5, 2, 0; the reversal gives 0,
    // 2, 5. Numbers beyond the list yield null and are skipped.
    for (const QModelIndex& index : indexes) {
      if (QTreeWidgetItem* row = from->takeTopLevelItem(index.row())) taken.append(row);
    }
    std::reverse(taken.begin(), taken.end());
  }
  // Appends at the end of the target, which now owns the rows.
  to->addTopLevelItems(taken);
  if (checkIssues) emit listOutChanged();
}

// "In" refers to listIn, the inactive list, so this deactivates mods and moveOut activates them.
void Kolvanix::moveIn(const QModelIndexList& indexes, bool checkIssues) {
  moveRows(listOut, listIn, indexes, checkIssues);
}

void Kolvanix::moveIn(const QModelIndex& index, bool checkIssues) {
  moveIn(QModelIndexList{index}, checkIssues);
}

void Kolvanix::moveOut(const QModelIndexList& indexes, bool checkIssues) {
  moveRows(listIn, listOut, indexes, checkIssues);
}

void Kolvanix::moveOut(const QModelIndex& index, bool checkIssues) {
  moveOut(QModelIndexList{index}, checkIssues);
}

void Kolvanix::moveItems(QTreeWidget* source) {
  if (!source) return;
  QList<QTreeWidgetItem*> selected = source->selectedItems();
  // A row that a filter hides stays, even while selected.
  selected.erase(std::remove_if(selected.begin(), selected.end(),
                                [](const QTreeWidgetItem* row) { return row->isHidden(); }),
                 selected.end());
  if (selected.isEmpty()) return;
  // Noted before the move, since afterwards the row belongs to the other list.
  const int first = source->indexOfTopLevelItem(selected.first());
  const QSet<QTreeWidgetItem*> chosen(selected.begin(), selected.end());
  QModelIndexList indexes;
  indexes.reserve(selected.size());
  // selectedItems() promises no row order, so the indexes are built by walking the list from the
  // bottom, as moveRows requires. The set keeps each lookup cheap on a long list.
  for (int row = source->topLevelItemCount() - 1; row >= 0; --row) {
    if (chosen.contains(source->topLevelItem(row))) indexes.append(source->model()->index(row, 0));
  }
  {
    const ListSignalsBlocker blocker(listIn, listOut);
    if (suffixOf(source) == QLatin1String("In")) {
      moveOut(indexes);
    } else {
      moveIn(indexes);
    }
  }
  const int remaining = source->topLevelItemCount();
  // Selects the row that slid into the gap: if row 3 of 10 moves, the former row 4 now sits at 3
  // and becomes current.
  if (first < remaining) {
    source->setCurrentItem(source->topLevelItem(first));
  } else if (QTreeWidgetItem* last = source->topLevelItem(std::max(first, remaining) - 1)) {
    source->setCurrentItem(last);
  }
  emit listOutChanged();
}

void Kolvanix::clearOut(bool saveCore) {
  {
    const ListSignalsBlocker blocker(listIn, listOut);
    // Bottom first, so that each index names its row when it is taken.
    QModelIndexList leaving;
    for (int row = listOut->topLevelItemCount() - 1; row >= 0; --row) {
      const auto mod = modOf(listOut->topLevelItem(row));
      // With saveCore, official mods stay active. A row without a Mod leaves in either case.
      if (saveCore && mod && mod->isOfficial()) continue;
      leaving.append(listOut->model()->index(row, 0));
    }
    // False keeps moveRows from announcing the change while signals are blocked; the emit after
    // the block does it once.
    moveIn(leaving, false);
  }
  emit listOutChanged();
}

void Kolvanix::activateMod(const QString& packageId) {
  {
    const ListSignalsBlocker blocker(listIn, listOut);
    for (QTreeWidgetItem* row : getQTreeItems({listIn})) {
      const auto mod = modOf(row);
      // The identifier must match exactly, including case.
      if (!mod || mod->packageId != packageId) continue;
      moveOut(listIn->model()->index(listIn->indexOfTopLevelItem(row), 0), false);
      // One row per call, even if several share the identifier. If none matches, listOutChanged is
      // still emitted.
      break;
    }
  }
  emit listOutChanged();
}

// --- counters ---------------------------------------------------------------

void Kolvanix::changeModsCount() {
  countInLbl->setText(counterText(designTexts::countInactive, countQTreeItems(listIn)));
  countOutLbl->setText(counterText(designTexts::countActive, countQTreeItems(listOut)));
}

// --- filters --------------------------------------------------------------

void Kolvanix::filterList(QTreeWidget* widget) {
  const bool inactive = suffixOf(widget) == QLatin1String("In");
  QComboBox* kindBox = inactive ? listInCombo : listOutCombo;
  QCheckBox* steamBox = inactive ? filterInModsBox : filterOutModsBox;
  const QLineEdit* search = inactive ? searchIn : searchOut;
  const QAction* fadeToggle = inactive ? searchInAction : searchOutAction;
  QLabel* steamIcon = inactive ? slInIconLbl : slOutIconLbl;
  QLabel* kindIcon = inactive ? filterInIconLbl : filterOutIconLbl;

  // Converts by number, so SteamLocal's values must keep matching Qt::CheckState: 0 unchecked, 1
  // partially checked, 2 checked.
  const auto steamLocal = listFilters::SteamLocal(steamBox->checkState());
  const QString text = listFilters::filterText(search->text());
  const QString kind = kindBox->currentText();
  const int rowCount = widget->topLevelItemCount();
  // Rows by number: an item's own hidden flag would look its row up each time.
  std::vector<std::shared_ptr<Mod>> mods(rowCount);
  for (int i = 0; i < rowCount; ++i) {
    mods[i] = modOf(widget->topLevelItem(i));
    const bool passes = !mods[i] || listFilters::passesSteamLocal(steamLocal, *mods[i]);
    // Sets the state of every row, which also brings back rows hidden by the previous filter; each
    // run starts afresh. Rows without a Mod pass here and are skipped below, so they stay visible.
    widget->setRowHidden(i, QModelIndex(), !passes);
  }
  for (int i = 0; i < rowCount; ++i) {
    // Works on the survivors of the first pass, so a row has to satisfy both filters.
    if (widget->isRowHidden(i, QModelIndex()) || !mods[i]) continue;
    const QTreeWidgetItem* row = widget->topLevelItem(i);
    // name() gives "#rrggbb" without alpha, so a coloured row reads the same whether faded or not.
    const listFilters::RowLooks looks{row->background(0).color().name(), !row->icon(1).isNull()};
    const std::optional<bool> match = listFilters::kindMatches(kind, text, *mods[i], looks);
    // No result from kindMatches leaves the row as the first pass set it.
    if (match) widget->setRowHidden(i, QModelIndex(), !*match);
  }
  // Must come before the fade loop, which unhides rows. With 12 matches among 152 rows, fade mode
  // shows all of them while the counter still reads 12 / 152.
  changeModsCount();
  const QPalette palette = widget->palette();
  const bool fadeMode = fadeToggle && fadeToggle->isChecked();
  for (int i = 0; i < rowCount; ++i) {
    QTreeWidgetItem* row = widget->topLevelItem(i);
    // Here the hidden flag serves as the filter's result: in fade mode it is turned into a faded
    // look. All other rows, including those that stay hidden, get their full colours back, so
    // nothing remains pale after fade mode is switched off.
    if (fadeMode && widget->isRowHidden(i, QModelIndex())) {
      widget->setRowHidden(i, QModelIndex(), false);
      fade(row, palette);
    } else {
      restore(row, mods[i].get());
    }
  }
  switch (steamBox->checkState()) {
    case Qt::Checked: showSmallPicture(steamIcon, imageFile(QStringLiteral("L.png"))); break;
    case Qt::PartiallyChecked:
      showSmallPicture(steamIcon, imageFile(QStringLiteral("S.png")));
      break;
    case Qt::Unchecked: steamIcon->setPixmap(QIcon().pixmap(0, 0)); break;
  }
  const QVariant kindPicture = kindBox->itemData(kindBox->currentIndex(), Qt::UserRole);
  if (kindPicture.canConvert<QIcon>() && !kindPicture.value<QIcon>().isNull()) {
    showSmallPicture(kindIcon, kindPicture.value<QIcon>());
    // The label now shows this picture, so the entry's own icon is removed to avoid showing it
    // twice. The copy under UserRole stays, and showComboIcons restores the icon from it.
    kindBox->setItemIcon(kindBox->currentIndex(), QIcon());
  } else {
    kindIcon->setPixmap(QIcon().pixmap(0, 0));
  }
}

void Kolvanix::scrollToCurrentAndFilterListIn() {
  // Filtering first matters: hiding or showing rows moves the current one, and the scroll has to
  // aim at its final place.
  filterList(listIn);
  listIn->scrollToItem(listIn->currentItem(), QAbstractItemView::PositionAtCenter);
}

void Kolvanix::scrollToCurrentAndFilterListOut() {
  filterList(listOut);
  listOut->scrollToItem(listOut->currentItem(), QAbstractItemView::PositionAtCenter);
}

void Kolvanix::showComboIcons(QObject* widget) {
  auto* combo = qobject_cast<QComboBox*>(widget);
  // Takes any QObject, and does nothing for one that is not a combo box.
  if (!combo) return;
  // An entry without stored data gets a null icon, which simply shows none.
  for (int i = 1; i < combo->count(); ++i)
    combo->setItemIcon(i, combo->itemData(i, Qt::UserRole).value<QIcon>());
}

void Kolvanix::filterByAuthor(QTreeWidget* source, QEvent*, const QString& type_) {
  const QTreeWidgetItem* row = source->currentItem();
  if (!row) return;
  const bool inactive = type_ == QLatin1String("In");
  QComboBox* kind = inactive ? listInCombo : listOutCombo;
  // MatchFixedString compares the whole entry without regard to case. If the entry is missing, the
  // kind stays as it was and the search text is still set.
  const int author = kind->findText(QStringLiteral("Author"), Qt::MatchFixedString);
  if (author >= 0) kind->setCurrentIndex(author);
  const auto mod = modOf(row);
  if (!mod) return;
  // Searches for the first author alone: "A, B" gives "A". Without a comma the whole field is used
  // as it stands.
  const int comma = mod->authors.indexOf(QLatin1Char(','));
  const QString first = comma < 0 ? mod->authors : pycompat::strip(mod->authors.left(comma));
  (inactive ? searchIn : searchOut)->setText(first);
}

void Kolvanix::filterByColor(QTreeWidget* source, QEvent*) {
  const QTreeWidgetItem* row = source->currentItem();
  if (!row) return;
  const bool inactive = suffixOf(source) == QLatin1String("In");
  QComboBox* kind = inactive ? listInCombo : listOutCombo;
  // The text set below has the same "#rrggbb" form that filterList passes to kindMatches, so it
  // can find rows of equal colour.
  const int colour = kind->findText(QStringLiteral("Color code"), Qt::MatchFixedString);
  if (colour >= 0) kind->setCurrentIndex(colour);
  (inactive ? searchIn : searchOut)->setText(row->background(0).color().name());
}

// --- undo -----------------------------------------------------------------

void Kolvanix::restoreLists() {
  // One insertion per list: the counters recount once, not once per row.
  const QString gameVersionField = gv->text();
  // Deletes the rows but not the mods, which configOnStart and the new rows hold through shared
  // pointers.
  listOut->clear();
  listOut->addTopLevelItems(undoRows(configOnStart, gameVersionField));
  listIn->clear();
  listIn->addTopLevelItems(
      undoRows(undoList::inactiveAfterUndo(rimworld->mods, rimworld->config, configOnStart),
               gameVersionField));
  // The order counts from here: the new rows need their stored colours before filterList, which
  // matches on them and rewrites the brushes, and default flags have to be replaced on both lists.
  applyColors();
  changeFlags(listIn);
  changeFlags(listOut);
  filterList(listIn);
  filterList(listOut);
  checkForIssues();
  prompter().status(QStringLiteral("[OK] Mod lists changes undone!"));
}

// --- colours --------------------------------------------------------------

void Kolvanix::chooseColor(QTreeWidget* source) {
  const QList<QTreeWidgetItem*> selected = source->selectedItems();
  if (selected.isEmpty()) return;
  const QString base = selected.first()->treeWidget()->palette().base().color().name();
  const QColor chosen = prompter().getColor();
  // An invalid colour means the choice was cancelled; nothing has been changed by then.
  if (!chosen.isValid()) return;
  // One rewrite of config.ini for the whole selection.
  if (chosen.name() == base) {
    QStringList keys;
    for (QTreeWidgetItem* row : selected) {
      setColor(row, QColor(base));
      if (const auto mod = modOf(row)) keys.append(mod->path);
    }
    settings->removeSettingsEntries(kColors, keys);
  } else {
    std::vector<std::pair<QString, QString>> entries;
    for (QTreeWidgetItem* row : selected) {
      setColor(row, chosen);
      // Keyed by the mod's path, which is what applyColors looks up.
      if (const auto mod = modOf(row)) entries.emplace_back(mod->path, chosen.name().toLower());
    }
    settings->saveSettingsEntries(kColors, entries);
  }
  // restore and recolorRows keep a row's own ground only where backColored is set. A mod that
  // lacks the flag goes through changeBackColor, as the next filterList would otherwise wipe its
  // brush.
  for (const QTreeWidgetItem* row : selected) {
    const auto mod = modOf(row);
    if (mod && !mod->backColored) mod->changeBackColor();
  }
  source->clearSelection();
}

void Kolvanix::discolor(QTreeWidget* source) {
  const QList<QTreeWidgetItem*> selected = source->selectedItems();
  if (selected.isEmpty()) return;
  const QColor base = selected.first()->treeWidget()->palette().base().color();
  QStringList keys;
  for (QTreeWidgetItem* row : selected) {
    setColor(row, base);
    if (const auto mod = modOf(row)) keys.append(mod->path);
  }
  // Removed in one call after the loop, so the settings are not rewritten per row, and applyColors
  // then finds nothing for these mods.
  settings->removeSettingsEntries(kColors, keys);
  source->clearSelection();
}

void Kolvanix::recolorRows() {
  const QColor bad = themeColors::toneColor(themeColors::Tone::Bad);
  for (QTreeWidget* list :
       {static_cast<QTreeWidget*>(listIn), static_cast<QTreeWidget*>(listOut)}) {
    const QPalette palette = list->palette();
    const ListSignalsBlocker quiet(list);
    for (int i = 0, n = list->topLevelItemCount(); i < n; ++i) {
      QTreeWidgetItem* row = list->topLevelItem(i);
      const auto mod = modOf(row);
      // Colours of the old look: red names, and the text and ground of faded rows.
      if (const QBrush text = row->foreground(0); text.style() != Qt::NoBrush) {
        QColor colour = mod && mod->textColored ? bad : palette.color(QPalette::Text);
        // Carrying the old alpha over keeps a faded row at 40 and a normal one at 255, so the
        // filter need not run again.
        colour.setAlpha(text.color().alpha());
        row->setForeground(0, colour);
      }
      // Grounds of mods marked backColored are the user's choice and survive a theme change; the
      // remaining brushes are palette colours and are replaced.
      if (const QBrush back = row->background(0);
          back.style() != Qt::NoBrush && !(mod && mod->backColored)) {
        QColor colour = palette.color(QPalette::Base);
        colour.setAlpha(back.color().alpha());
        row->setBackground(0, colour);
      }
    }
  }
}

void Kolvanix::applyColors() {
  const IniSection colors = settings->readSettingsSection(kColors);
  for (QTreeWidgetItem* row : getQTreeItems({listIn, listOut})) {
    const auto mod = modOf(row);
    if (!mod) continue;
    // Adds stored colours without clearing others: a row with no entry keeps the brush it has.
    if (const auto colour = colors.get(mod->path)) setColor(row, QColor(*colour));
  }
}

// --- preview pane -----------------------------------------------------------

void Kolvanix::showImage() {
  // sender() is set only while a signal is being delivered, so a direct call does nothing; code
  // that has the list at hand calls showPreview.
  if (const auto* list = qobject_cast<const QTreeWidget*>(sender())) showPreview(list);
}

void Kolvanix::showPreview(const QTreeWidget* list) {
  const QTreeWidgetItem* row = list->currentItem();
  const auto mod = row ? modOf(row) : nullptr;
  // With no current row, or one without a Mod, the previous preview stays in place.
  if (!mod) return;
  // The unscaled picture is kept so that updateLabel can scale from the original; shrinking an
  // already shrunken one would lose detail with every resize.
  previewImage = QPixmap::fromImage(QImage(mod->image));
  imageLabel->setPixmap(scaleImage(imageLabel, *previewImage));

  textEdit->clear();
  // Outside text: only the game's own formatting tags are read from it.
  QString description = mod->desc;
  // Turns the two characters backslash and n into a real line break before the text is converted
  // to HTML.
  description.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
  textEdit->insertHtml(gameRichText::toHtml(description));
  elidedText::show(modNameLbl, mod->name, Qt::ElideRight);
  elidedText::show(modAuthorsLbl, mod->authors, Qt::ElideRight);
  elidedText::show(packageIdLbl, mod->packageId, Qt::ElideRight);
  elidedText::showFolderLink(modPathLbl, mod->path);
}

QPixmap Kolvanix::scaleImage(const QLabel* label, const QPixmap& image) {
  if (image.isNull()) return QPixmap();
  QSize target = image.size();
  // Shrinks but does not enlarge. For a 320x320 label, a 640x360 picture gets that size as its
  // bound and comes out as 320x180, while a 200x100 picture keeps its own size.
  if (image.width() > label->width() || image.height() > label->height()) target = label->size();
  return image.scaled(target, Qt::KeepAspectRatio, Qt::FastTransformation);
}

void Kolvanix::updateLabel() {
  // Unset until the first preview, so early resize events leave the label untouched.
  if (previewImage) imageLabel->setPixmap(scaleImage(imageLabel, *previewImage));
}

void Kolvanix::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  updateLabel();
}
