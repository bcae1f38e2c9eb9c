// Deleting mods: local folders go, Workshop items are unsubscribed in the Steam client
// by a child process, whose answers remove their folders.

#include <QCoreApplication>
#include <QTreeWidget>

#include "app/childProcess.h"
#include "app/kolvanix.h"
#include "rmods/mod.h"
#include "utils/qt_utils.h"
#include "utils/steam/steamAPI.h"

namespace {

// The limit holds for each group, not for the total: with 7 Workshop and 2 local mods selected,
// the text names 5 and 2 while the details list all 9.
constexpr int kNamesShown = 5;

using Mods = std::vector<std::shared_ptr<Mod>>;

struct DeletionTexts {
  QString text;
  QString details;
};

void addPart(DeletionTexts& texts, const QString& note, const Mods& mods) {
  QStringList names, lines;
  for (std::size_t i = 0; i < mods.size(); ++i) {
    if (i < kNamesShown) names.append(mods[i]->name);
    lines.append(mods[i]->name + QStringLiteral(" [") + mods[i]->path + QLatin1Char(']'));
  }
  texts.text += note + names.join(QLatin1Char('\n'));
  texts.details += note + lines.join(QLatin1Char('\n'));
}

DeletionTexts deletionTexts(const Mods& toUnsub, const Mods& toDelete) {
  DeletionTexts texts;
  if (!toUnsub.empty())
    addPart(texts, QStringLiteral("Next STEAM mods will be unsubscribed and deleted:\n\n"),
            toUnsub);
  if (!toDelete.empty()) {
    if (!toUnsub.empty()) {
      texts.text += QStringLiteral("\n\n");
      texts.details += QStringLiteral("\n\n");
    }
    addPart(texts, QStringLiteral("Next LOCAL mods will be deleted:\n\n"), toDelete);
  }
  // Exactly 5 mods in a group are still shown in full, so the hint starts with the sixth; it is
  // added once even if both groups overflow.
  if (toUnsub.size() > kNamesShown || toDelete.size() > kNamesShown)
    texts.text += QStringLiteral(
        "\n[Not all mods are shown. For more information click on \"Show details\"]");
  texts.text += QStringLiteral(
      "\n\nNote: Kolvanix will be autorestarted after that operation. Any unsaved changes in "
      "active mod list will be lost.");
  return texts;
}

// Built as an explicit array, so an empty group reaches the child as an empty list rather than
// null.
childmode::Json taskRecords(const Mods& mods) {
  childmode::Json records = childmode::Json::array();
  for (const auto& mod : mods)
    records.push_back({{"code", mod->code.toStdString()}, {"path", mod->path.toStdString()}});
  return records;
}

}  // namespace

// The child is this same executable; the mode name and the records passed by deleteMod tell it
// what to do.
QString Kolvanix::childProgram() const {
  return QCoreApplication::applicationFilePath();
}

void Kolvanix::deleteMod(QTreeWidget* source, QEvent*) {
  const QList<QTreeWidgetItem*> selected = source->selectedItems();
  if (selected.isEmpty()) return;
  Mods toUnsub, toDelete;
  // A row whose record is not a Mod yields a null pointer and lands in neither group.
  for (const QVariant& data : getQUserRoleDataFromItems(selected))
    if (auto mod = rowRecordAs<Mod>(data)) (mod->steam ? toUnsub : toDelete).push_back(mod);
  const DeletionTexts texts = deletionTexts(toUnsub, toDelete);
  Prompter::Message question;
  question.icon = QStringLiteral("question");
  question.title = QStringLiteral("Delete mods?");
  question.text = texts.text;
  question.details = texts.details;
  question.question = true;
  question.ok = QStringLiteral("Unsubscribe and delete");
  question.cancel = QStringLiteral("Cancel");
  if (warning(question) != 0) return;

  try {
    // Must come before the child starts, since the child runs in workingFolder_, where the library
    // is copied to. An exception ends the command while no mod has been touched.
    copySteamApi(gf->text(), workingFolder_);
  } catch (const std::exception& e) {
    warning(QStringLiteral("critical"), QStringLiteral("Error"),
            QStringLiteral("Could not copy the game's Steam API library, so no mod was "
                           "deleted:\n%1")
                .arg(QString::fromStdString(e.what())));
    return;
  }
  QString startError;
  // One child handles both groups, even when one of them is empty. The call waits for the child's
  // end, because the lists are rebuilt from the folders it leaves behind.
  const int status = childmode::runSingleChild(
      "unSubAndDelete", {{"toUnsub", taskRecords(toUnsub)}, {"toDelete", taskRecords(toDelete)}},
      childProgram(), childmode::ChildWait::KeepPainting, workingFolder_, &startError);
  // A child that never started is kept apart from one that ended with an error: here no folder
  // changed, so the lists are not rebuilt.
  if (status == childmode::kChildNotStarted) {
    warning(QStringLiteral("critical"), QStringLiteral("Error"),
            QStringLiteral("Could not start the deletion of the mods, so no mod was deleted:\n%1")
                .arg(startError));
    return;
  }
  // Folders may be gone whatever the child's outcome.
  populate();
  if (status == 0)
    prompter_->status(QStringLiteral(
        "[OK] Mods folders were deleted! Press \"Restart\" button to update mods list."));
}
