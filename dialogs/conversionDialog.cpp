/*
 * Lets the user give mod folders a new name, the Workshop id typed in the row, and marks each with
 * an empty DateStamp file. The tree is the working state: populate stores each mod's record in its
 * row, edits change column 1, and convert reads both back from the checked rows. The itemChanged
 * signal keeps the link column in step, so it has to be connected before populate runs.
 */
#include "dialogs/conversionDialog.h"

#include <QDir>
#include <QTreeWidgetItem>
#include <algorithm>
#include <stdexcept>

#include "app/kolvanix.h"
#include "app/webAddresses.h"
#include "platform/renameNoReplace.h"
#include "rmods/mod.h"
#include "utils/files/safeWriteFile.h"
#include "utils/qt_utils.h"
#include "utils/runtime/log.h"
#include "utils/text/pycompat.h"

ConversionDialog::ConversionDialog(Kolvanix* mainWindow, std::vector<std::shared_ptr<Mod>> modlist)
    : KolvanixDialog(mainWindow), mods(std::move(modlist)) {
  setupUi(this);
  setProgramIcon(this);
  conversionTree->setColumnWidth(0, 180);
  // Room for a whole Workshop id (up to ten digits) at any font size, with the
  // view's own margins.
  conversionTree->setColumnWidth(
      1, std::max(120, conversionTree->fontMetrics().horizontalAdvance(QString(10, '0')) + 16));
  connect(conversionTree, &QTreeWidget::itemDoubleClicked, this, &ConversionDialog::checkEdit);
  // Before the rows come, so that each gets its link as it is filled.
  connect(conversionTree, &QTreeWidget::itemChanged, this, &ConversionDialog::changed);
  connect(convertBttn, &QPushButton::clicked, this, &ConversionDialog::convert);
  connect(cancelBttn, &QPushButton::clicked, this, &ConversionDialog::cancel);
  populate();
  // After checkEdit: a double click first decides on editing, then toggles the row.
  connect(conversionTree, &QTreeWidget::itemDoubleClicked, this,
          [this](QTreeWidgetItem* item) { itemToggle(item); });
}

bool ConversionDialog::isWorkshopId(const QString& text) {
  return !text.isEmpty() && std::all_of(text.cbegin(), text.cend(), [](QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
  });
}

// A mod at /Mods/Foo with id 123 gives /Mods/123. A parent that already ends in a separator, such
// as the root, gets no second one: /Foo gives /123.
QString ConversionDialog::targetPath(const QString& path, const QString& id) {
  const QString parent = pycompat::dirname(path);
  const bool separated = parent.endsWith(QLatin1Char('/')) || parent.endsWith(QDir::separator());
  return separated ? parent + id : parent + QDir::separator() + id;
}

void ConversionDialog::populate() {
  for (const std::shared_ptr<Mod>& mod : mods) {
    if (mod->isOfficial()) continue;
    // Created with the tree as parent, the row is in the tree at once, so the calls below emit
    // itemChanged and `changed` fills the empty link cell.
    auto* row = new QTreeWidgetItem(conversionTree, {mod->name, mod->code, QString()});
    row->setData(0, Qt::UserRole, rowRecordVariant(RowRecord(mod)));
    row->setCheckState(0, Qt::Unchecked);
  }
}

QList<QTreeWidgetItem*> ConversionDialog::checkedRows() const {
  QList<QTreeWidgetItem*> rows;
  const QTreeWidgetItem* root = conversionTree->invisibleRootItem();
  for (int i = 0; i < root->childCount(); ++i) {
    if (root->child(i)->checkState(0) == Qt::Checked) rows.append(root->child(i));
  }
  return rows;
}

// The checked rows are read twice, once for the question and once for the work. The ids are
// validated only in the second pass, so the details can list a target that is then refused.
void ConversionDialog::convert() {
  QString details = QStringLiteral("Next changes will apply:");
  for (const QTreeWidgetItem* row : checkedRows()) {
    const auto mod = rowRecordAs<Mod>(row->data(0, Qt::UserRole));
    details += QStringLiteral("\n%1\nwill be renamed to\n%2\n")
                   .arg(mod->path, targetPath(mod->path, row->text(1)));
  }
  Prompter::Message question;
  question.icon = QStringLiteral("information");
  question.title = QStringLiteral("Apply changes?");
  question.text =
      QStringLiteral("That operation will rename folders, check the details. \n\nAre you sure?");
  question.details = details;
  question.question = true;
  // Answer 0 is the go-ahead; any other result closes the dialog without touching a folder.
  if (mainWindow->warning(question) != 0) {
    cancel();
    return;
  }

  QStringList failed;
  for (const QTreeWidgetItem* row : checkedRows()) {
    const auto mod = rowRecordAs<Mod>(row->data(0, Qt::UserRole));
    const QString id = row->text(1);
    const QString target = targetPath(mod->path, id);
    // Each row has its own try block, so one failure is logged and collected while the remaining
    // rows are still converted.
    try {
      if (!isWorkshopId(id))
        throw std::runtime_error(QStringLiteral("\"%1\" is no Workshop id").arg(id).toStdString());
      // A folder that already bears its id only lacks the DateStamp.
      if (QDir::cleanPath(target) != QDir::cleanPath(mod->path)) {
        QString error;
        if (!platform::renameNoReplace(mod->path, target, &error))
          throw std::runtime_error(error.toStdString());
      }
      // Written through the target path, since after the rename the mod's old path no longer leads
      // to the folder.
      safeWriteFile(QDir(target).filePath(QStringLiteral("DateStamp")), QByteArray());
    } catch (const std::runtime_error& e) {
      klog::warning(QStringLiteral("Not converted: %1: %2").arg(mod->path, e.what()));
      failed.append(mod->path);
    }
  }
  if (!failed.isEmpty())
    mainWindow->warning(QStringLiteral("warning"), QStringLiteral("Issue occured"),
                        QStringLiteral("Some mods were not renamed, check the details"),
                        QStringLiteral("Next mods weren't renamed:\n") + failed.join('\n'));
  cancel();
}

void ConversionDialog::cancel() {
  close();
}

void ConversionDialog::checkEdit(QTreeWidgetItem* item, int column) {
  if (column == 1) {
    // Item flags hold for the whole row, not for one column. That is why a double click in another
    // column takes the flag away again: otherwise the name and the link would stay open to typing
    // too.
    item->setFlags(item->flags() | Qt::ItemIsEditable);
  } else if (item->flags() & Qt::ItemIsEditable) {
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
  } else if (column == 2) {
    mainWindow->tryToOpen(item->text(2));
  }
}

// Setting the text emits itemChanged again and so calls this method a second time. That call sets
// the same text, which the item ignores without a signal, and the recursion ends.
void ConversionDialog::changed(QTreeWidgetItem* item) {
  item->setText(2, webAddresses::workshopItemPage(item->text(1)));
}

void ConversionDialog::itemToggle(QTreeWidgetItem* item) {
  item->setCheckState(0, item->checkState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
}
