/*
 * Checks, saves, sorts and compares the active mod list. The rows of the two trees are the working
 * state: checking, saving and sorting each read the records from listOut anew, so the order of the
 * rows is the order of the list. currentModList is the saved side of the comparison and is
 * replaced only after the game's file has been written. The tables drawn from the two databases
 * are cached in loadOrderTables_ and refreshed on demand. Exceptions from writing, sorting and the
 * missing-mods check are logged and shown in a message, and do not reach the caller.
 */
#include <QIcon>
#include <QLabel>
#include <QTreeWidget>
#include <exception>

#include "app/itemHelpers.h"
#include "app/kolvanix.h"
#include "app/webAddresses.h"
#include "dialogs/downloadMissingModsDialog.h"
#include "dialogs/fixDependenciesDialog.h"
#include "rmods/mod.h"
#include "setup/consistency.h"
#include "setup/listChecks.h"
#include "setup/modListWriter.h"
#include "setup/modsManager.h"
#include "setup/sortInput.h"
#include "setup/sortResolution.h"
#include "utils/runtime/log.h"
#include "utils/text/pycompat.h"
#include "widgets/customQPushButton.h"
#include "widgets/fontScaled.h"
#include "widgets/listSignalsBlocker.h"
#include "widgets/themeColors.h"
#include "widgets/topLevelRows.h"
// uic makes the dialog's form header for this library.
#include "ui_fixDependenciesDialog.h"
#include "utils/json/modNames.h"

namespace {

// The records of the rows; rows that carry no mod are passed over, and so are
// left out of `kept` too, which stays parallel to the result.
ModRecords recordsOf(const QList<QTreeWidgetItem*>& rows, QList<QTreeWidgetItem*>* kept = nullptr) {
  ModRecords records;
  records.reserve(size_t(rows.size()));
  for (QTreeWidgetItem* row : rows) {
    std::shared_ptr<Mod> mod = rowRecordAs<Mod>(getQUserRoleData(row));
    if (!mod) continue;
    records.push_back(std::move(mod));
    // Appended only after the null check, so kept[i] is the row of records[i]. Rows A, one without
    // a mod, and B give records [A, B] and kept [A, B]: index 1 is B, not the second row of the
    // tree. checkForIssues and sort rely on this when they turn an index back into a row.
    if (kept) kept->append(row);
  }
  return records;
}

}  // namespace

// Null is replaced by the empty database here because loadOrderTables dereferences db without
// testing it.
void Kolvanix::setModDatabase(db_utils::ModDatabasePtr database) {
  db = database ? std::move(database) : db_utils::emptyModDatabase();
}

// Brings the cached tables up to date and returns the member itself, so a later call can change
// what an earlier caller still refers to. The mod database is compared as a pointer: entries
// edited in place would not refresh the tables, a new pointer from setModDatabase does.
Kolvanix::LoadOrderTables& Kolvanix::loadOrderTables() {
  LoadOrderTables& tables = loadOrderTables_;
  if (tables.database != db) {
    // Recorded before the names are read, so a database whose names can't be read is logged once
    // and not again at every check.
    tables.database = db;
    tables.packageIds.clear();
    tables.packageIds.reserve(tables.database->size());
    for (const auto& entry : *tables.database) {
      const auto found = entry.record.find("packageId");
      // One element per database entry, in the same order, with nullopt where packageId is absent
      // or not a string. Skipping such an entry would shift every later index.
      tables.packageIds.push_back(
          found != entry.record.end() && found->is_string()
              ? std::optional(QString::fromStdString(found->get<std::string>()))
              : std::nullopt);
    }
    try {
      tables.names = utils::getModNames(*tables.database);
    } catch (const std::exception& e) {
      // An entry without a name or an identifier: the checks name mods by
      // their identifiers instead.
      klog::exception(QStringLiteral("Reading the names of the mod database"), e);
      // When getModNames throws, the assignment never happens and the names of the previous
      // database would still be here.
      tables.names.clear();
    }
  }
  // Refreshed apart from the mod database, so a change of one does not rebuild the tables of the
  // other. Without a community database the rules are reset to an empty set, which drops those of
  // the earlier source.
  if (tables.communitySource != communityDB) {
    tables.communitySource = communityDB;
    tables.community = communityDB ? loadOrder::communityOrderRules(*communityDB)
                                   : loadOrder::CommunityOrderRules();
  }
  return tables;
}

const utils::ModNames& Kolvanix::modNames() {
  return loadOrderTables().names;
}

// Brings the save button, the row markers and the issues frame in line with the rows. When a drop
// is given, both row lists pass through takeDraggedRows before any record is read, so the
// comparison and the checks below see its result and not the plain tree contents.
void Kolvanix::checkForIssues(const std::optional<ItemDrop>& drop) {
  QList<QTreeWidgetItem*> itemsIn = getQTreeItems({listIn});
  QList<QTreeWidgetItem*> itemsOut = getQTreeItems({listOut});
  if (drop) loadOrder::takeDraggedRows(itemsIn, itemsOut, drop->tree == listIn, drop->movedItems);
  QList<QTreeWidgetItem*> rows;
  const ModRecords active = recordsOf(itemsOut, &rows);
  const ModRecords inactive = recordsOf(itemsIn);

  saveBttn->flashingOff();
  // Switched off first and on again only for a real difference, so moving a row back to its saved
  // place also ends the flashing.
  if (loadOrder::differsFromSaved(active, currentModList)) saveBttn->flashingOn();

  const LoadOrderTables& tables = loadOrderTables();
  const loadOrder::ListIssues issues =
      loadOrder::checkIssues(active, inactive, tables.names, tables.community, gv->text());
  const QIcon icon(resource_path(QStringLiteral("images/warning.png")));
  // issues.rows is read at the position of the active record, and `rows` holds the tree row of
  // that same position. Rows without a mod are in neither, so their icons and tooltips are left
  // alone.
  for (qsizetype i = 0; i < rows.size(); ++i) {
    const loadOrder::RowIssues& row = issues.rows[size_t(i)];
    // A marker that stays is not written again: every write repaints the row.
    QTreeWidgetItem* item = rows[i];
    // The two sides are equal exactly when icon and state disagree: no icon on a marked row (true
    // == true) sets it, an icon on an unmarked row (false == false) clears it. The two cases that
    // already agree skip the write.
    if (item->icon(1).isNull() == row.marked()) item->setIcon(1, row.marked() ? icon : QIcon());
    if (item->toolTip(1) != row.tooltip) item->setToolTip(1, row.tooltip);
  }
  // Placed after the loop so that outdated markers are cleared even when nothing is to be shown,
  // and don't reappear with the column next time.
  if (!issues.show) {
    issuesFrame->hide();
    listOut->hideColumn(1);
    return;
  }
  issuesFrame->show();
  const int warningSide = fontScaled::side(warningLbl->font(), 14);
  const int errorSide = fontScaled::side(errorsLbl->font(), 12);
  warningLbl->setPixmap(icon.pixmap(warningSide, warningSide));
  errorsLbl->setPixmap(
      QIcon(resource_path(QStringLiteral("images/error.png"))).pixmap(errorSide, errorSide));
  warningLblText->setText(issues.warningsText());
  errorsLblText->setText(issues.errorsText());
  warningLbl->setToolTip(issues.warnings);
  warningLblText->setToolTip(issues.warnings);
  errorsLbl->setToolTip(issues.errors);
  errorsLblText->setToolTip(issues.errors);
  listOut->showColumn(1);
}

// One routine with three targets: toString returns the text and writes nothing, an empty path
// writes the game's file, and any other path writes a list file. Only the text form returns a
// value. nullopt stands for a written file as well as for a failure, so a caller that needs to
// know must check otherwise, as offerToSave does with hasUnsavedChanges.
std::optional<QString> Kolvanix::save(const QString& path, bool toString) {
  const bool gameFile = path.isEmpty() && !toString;
  // Only the game's file ends the unsaved changes: a list file or the text
  // leaves the game's list as it was.
  const bool wasFlashing = saveBttn->flashing;
  if (gameFile) saveBttn->flashingOff();
  // A list file needs a valid setup too; only the text form goes on without one.
  if (setupCheck().ok != QLatin1String("OK") && !toString) {
    wrongPathsWarning();
    return std::nullopt;
  }
  const ModRecords active = recordsOf(getQTreeItems({listOut}));
  const ModRecords inactive = recordsOf(getQTreeItems({listIn}));
  const loadOrder::ModListText list = loadOrder::buildModList(rimworld->version, active, inactive);
  // Returned before the repeats are looked at, so the text form brings up no duplicates message.
  if (toString) return loadOrder::modListText(list.lines);
  // Only a notice: the file is still written once the message is closed.
  if (!list.repeats.isEmpty())
    warning(QStringLiteral("critical"), loadOrder::kDuplicatesTitle,
            loadOrder::duplicatesMessage(list.repeats));
  const QByteArray content = loadOrder::modListFileBytes(list.lines);
  const QString target = gameFile ? pycompat::pathJoin(cf->text(), rimworld->config_name) : path;
  try {
    if (gameFile)
      loadOrder::writeModsConfig(cf->text(), rimworld->config_name, content);
    else
      loadOrder::writeModListFile(path, content);
  } catch (const std::exception& e) {
    klog::exception(QStringLiteral("Saving the mod list"), e);
    // The list on disk was not replaced as asked, so the sign of unsaved changes switched off
    // above comes back, but only if it was on before.
    if (wasFlashing) saveBttn->flashingOn();
    warning(QStringLiteral("critical"), QStringLiteral("Mod list not saved"),
            QString::fromStdString(e.what()));
    return std::nullopt;
  }
  // Reached only when no write threw. From here on hasUnsavedChanges compares the rows with the
  // paths just written.
  if (gameFile) currentModList = list.paths;
  prompter().status(loadOrder::savedStatus(target));
  return std::nullopt;
}

// Works from the rows as they are now, not from the flashing of the button.
bool Kolvanix::hasUnsavedChanges() {
  return loadOrder::differsFromSaved(recordsOf(getQTreeItems({listOut})), currentModList);
}

// Returns whether the caller may go on. Answer 0 saves first, 2 is the Cancel button and stops,
// and any other answer goes on without saving. When `cancellable` is false there is no Cancel
// button, and a save that failed does not hold the caller back either.
bool Kolvanix::offerToSave(const QString& action, const QString& verb, bool cancellable) {
  Prompter::Message question;
  question.icon = QStringLiteral("warning");
  question.title = QStringLiteral("Warning");
  question.text = QStringLiteral(
                      "There are unsaved changes in your active mod list. Probably, you forgot "
                      "to save your mod list.\nShould Kolvanix save that changes and ") +
                  action + QLatin1Char('?');
  question.question = true;
  // `verb` completes both buttons and `action` the question: with "exit" for each, the text ends
  // in "and exit?" and the buttons read "Save and exit" and "Ignore and exit".
  question.ok = QStringLiteral("Save and ") + verb;
  question.cancel = QStringLiteral("Ignore and ") + verb;
  if (cancellable) question.dismiss = QStringLiteral("Cancel");
  const int answer = warning(question);
  if (answer == 2) return false;
  if (answer == 0) {
    save();
    // A save that failed has said why; the changes are not dropped after it.
    if (cancellable && hasUnsavedChanges()) return false;
  }
  return true;
}

// Without changes the question is never asked and the answer is true.
bool Kolvanix::mayDropUnsavedChanges(const QString& action, const QString& verb) {
  return !hasUnsavedChanges() || offerToSave(action, verb, true);
}

void Kolvanix::wrongPathsWarning() {
  const QString game = setupCheck().game;
  const QString config = setupCheck().config;
  const QString mods = setupCheck().mods;
  // The folder texts are the program's own HTML.
  warning(QStringLiteral("critical"), loadOrder::kWrongPathsTitle,
          loadOrder::wrongPathsText(game, config, mods), QString(), true);
}

void Kolvanix::consistencyCheck() {
  if (!rimworld->diffs) {
    warning(QStringLiteral("warning"), loadOrder::kNoConfigTitle, loadOrder::kNoConfigText);
    return;
  }
  try {
    const loadOrder::ConsistencyMessage message =
        loadOrder::consistencyMessage(rimworld->diffs, loadOrderTables().packageIds);
    // Every other kind of result ends the check without a message.
    if (message.kind != loadOrder::ConsistencyMessage::Kind::MissedEntries) return;
    Prompter::Message question{.icon = QStringLiteral("warning"),
                               .title = message.title,
                               .text = message.text,
                               .details = message.details,
                               .question = true,
                               .ok = loadOrder::kDownloadMissingButton,
                               .cancel = loadOrder::kSkipButton};
    // Anything but the download button counts as skipping.
    if (warning(question) != 0) return;
    DownloadMissingModsDialog dialog(this, *rimworld->diffs);
    execDialog(dialog);
  } catch (const std::exception& e) {
    klog::exception(QStringLiteral("Checking the active list for missing mods"), e);
    warning(QStringLiteral("warning"), QStringLiteral("Missing mods not checked"),
            QStringLiteral("The active list could not be checked for missing mods: ") +
                QString::fromStdString(e.what()));
  }
}

namespace {

// The notice of the first ten sorts and of every fifth after them.
QString autosortNotice() {
  const auto link = [](const QString& target, const QString& text) {
    // The two-argument arg fills both places in one pass, so a sequence such as %20 inside the
    // address is not mistaken for a place marker.
    return QStringLiteral("<a href=\"%1\">%2</a>").arg(target, text);
  };
  return QStringLiteral(
             "Kolvanix autosorting is not based on any well-known mod order guides.<br><br>"
             "Kolvanix utilizes different sorting conception. That is why you should NEVER apply "
             "any mod order guides for autosorting with Kolvanix.") +
         QStringLiteral(
             "<br><br>Please, read next wiki pages before using autosorting and/or creating new "
             "sorting rules:") +
         QStringLiteral("<br>") +
         link(webAddresses::wikiAutosorting, QStringLiteral("Wiki: Autosorting")) +
         QStringLiteral("<br>") +
         link(webAddresses::wikiSortingRules,
              QStringLiteral("Wiki: How to create good sorting rules and troubleshoot issues")) +
         QStringLiteral(
             "<br><br>Keep in mind if you get issues after autosorting, you will need to "
             "troubleshoot issues yourself and create custom sorting rules. To do that properly - "
             "read the Kolvanix Wiki pages given above.") +
         QStringLiteral(
             "<br>To make Kolvanix better you may share your custom rules through Kolvanix "
             "interface.") +
         QStringLiteral(
             "<br><br><span style='color:#ff0000;'>Warning!!!<br>NEVER apply any mod order guides "
             "for autosorting with Kolvanix,<br>especially NEVER use any of them to create "
             "sorting rules.</span>") +
         QStringLiteral(
             "<br><br>P. S. This notification was added, because I see a lot of users that do not "
             "know how Kolvanix works. They spread rumors (alphabetical sorting, especially, and "
             "do not know this is done on purpose). Read our wiki, ask") +
         QStringLiteral(" questions on our ") +
         link(webAddresses::discord, QStringLiteral("Discord")) +
         QStringLiteral(
             " to get more information. You will get this notification first ten autosorts and "
             "then each fifth.");
}

}  // namespace

// Builds a graph from the active records, then offers to fix missing dependencies, reports loops
// or reorders the rows. Only an accepted dependency dialog repeats the loop; after a declined one
// sortWithoutMissing works on the same graph. Loops leave the rows where they are.
void Kolvanix::sort() {
  // An accepted dialog has moved the chosen rows: the sort starts again from
  // its first step, counting once more.
  for (;;) {
    try {
      // Counted before the graph is built, so an attempt that ends in loops or in an exception
      // counts as well.
      if (autosortNoticeDue(countAutosort(*settings)))
        warning(QStringLiteral("information"), QStringLiteral("Notification! Keep in mind!"),
                themeColors::withToneColours(autosortNotice()), QString(), true);
      QList<QTreeWidgetItem*> items;
      const ModRecords records = recordsOf(getQTreeItems({listOut}), &items);
      SortGraph graph = buildSortGraph(records, *rimworld, communityDB);
      const MissingDependencies missing = findMissingDependencies(graph);
      if (!missing.isEmpty() && runFixDependencies(missing.issues, missing.issued)) continue;
      const SortResolution resolution = sortWithoutMissing(graph, records);
      if (!resolution.loops.isEmpty()) {
        const LoopReport report = loopReport(resolution.loops, graph);
        Prompter::Message message;
        message.icon = QStringLiteral("warning");
        message.title = QStringLiteral("Unable to sort");
        message.text = report.text;
        message.listing = report.listing;
        warning(message);
      } else {
        {
          // The views hear of the new order when the block ends.
          const ListSignalsBlocker blocked(listIn, listOut);
          QList<QTreeWidgetItem*> sorted;
          sorted.reserve(qsizetype(resolution.rows.size()));
          // resolution.rows holds indices into `items`: with items [A, B, C], the rows 2, 0, 1
          // give [C, A, B]. This works because `items` was filled parallel to `records`.
          for (const int row : resolution.rows) sorted.append(items[row]);
          moveTopLevelRowsToEnd(listOut, sorted);
        }
        prompter().status(QStringLiteral("[OK] Sorting done!"));
      }
    } catch (const std::exception& e) {
      // The graph put the user's own rules back; the guards lifted the blocks.
      klog::exception(QStringLiteral("Sorting"), e);
      warning(QStringLiteral("critical"), QStringLiteral("Sorting failed"),
              QStringLiteral("The mods were not sorted: ") + QString::fromStdString(e.what()));
      return;
    }
    // Comes after the blocker's scope has ended, so listeners find the lists in their final order.
    // A loop report gets here too; a failed sort returns earlier.
    emit listOutChanged();
    return;
  }
}

// True sends sort back to its first step. Row pointers and records collected before the dialog
// must not be used after an accepted one, since it may have moved rows between the trees.
bool Kolvanix::runFixDependencies(const QSet<QString>& dependencies,
                                  const QSet<QString>& dependants) {
  FixDependenciesDialog dialog(this, dependencies, dependants);
  return dialog.exec() == QDialog::Accepted;
}
