/*
 * Small helpers for list and tree rows, plus one that replaces a folder on disk. The row readers
 * build on each other: the data of list widgets is gathered through getQListItems, and listedMods
 * filters what the tree rows carry. The icon helper finds its picture through resource_path, so it
 * follows the working folder of the moment.
 */
#include "app/itemHelpers.h"

#include <QBrush>
#include <QDir>
#include <QFileInfo>
#include <QListWidget>
#include <QTextDocument>
#include <QThread>
#include <QTreeWidgetItem>

#include "rmods/dummyMod.h"
#include "rmods/mod.h"
#include "utils/files/utils_files.h"
#include "utils/runtime/log.h"

namespace {

// Creating the folder may fail for a moment while the deletion settles.
constexpr int kCreateAttempts = 10;

}  // namespace

void setColor(QListWidgetItem* item, const QColor& color) {
  item->setBackground(QBrush(color));
}

void setColor(QTreeWidgetItem* item, const QColor& color) {
  item->setBackground(0, QBrush(color));
}

void setTextColor(QListWidgetItem* item, const QColor& color) {
  item->setForeground(QBrush(color));
}

void setTextColor(QTreeWidgetItem* item, const QColor& color) {
  item->setForeground(0, QBrush(color));
}

QString resource_path(const QString& relative_path) {
  return QDir::current().absoluteFilePath(relative_path);
}

// Qt escapes the text and wraps it in HTML, so the result is always rich text; the Pre mode keeps
// runs of spaces.
QString plainTextToolTip(const QString& text) {
  return Qt::convertFromPlainText(text, Qt::WhiteSpacePre);
}

QIcon setIcon(const RowRecord& mod) {
  const bool steam = std::visit(
      [](const auto& record) {
        using Record = std::decay_t<decltype(record)>;
        // Decided per type at compile time, so record types without a steam field still compile. A
        // null pointer counts as not steam and gets the local picture.
        if constexpr (std::is_same_v<Record, std::shared_ptr<Mod>> ||
                      std::is_same_v<Record, std::shared_ptr<DummyMod>>)
          return record && record->steam;
        return false;
      },
      mod);
  if (steam) return QIcon();
  // Every local row shows the same picture: made once per program folder, not
  // read from the disk again for each of thousands of rows.
  thread_local QString madeFrom;
  thread_local QIcon local;
  const QString path = resource_path(QStringLiteral("images/L.png"));
  // The first call loads, since madeFrom starts empty; later calls reload only after the working
  // folder changed.
  if (path != madeFrom) {
    local = QIcon(path);
    madeFrom = path;
  }
  return local;
}

std::optional<QString> delete_and_create_dir(const QString& path,
                                             const QStringList& protectedFolders) {
  klog::info(QStringLiteral("Function 'delete_and_create_dir' applying to: ") + path);
  if (auto reason = deletionRefusal(path, protectedFolders)) {
    klog::warning(*reason);
    return reason;
  }
  utils::delete_file_or_dir(path, utils::folderHolding(path));
  // Attempts 0 to 9 each try mkdir and sleep 20 ms on failure; at attempt 10 it gives up, after
  // blocking the calling thread for about 200 ms.
  for (int attempt = 0; !QFileInfo(path).isDir(); ++attempt) {
    if (attempt == kCreateAttempts) {
      const QString reason = QStringLiteral("Could not create the folder %1.").arg(path);
      klog::error(reason);
      return reason;
    }
    if (!QDir().mkdir(path)) QThread::msleep(20);
  }
  klog::info(QStringLiteral("Function 'delete_and_create_dir' completed"));
  return std::nullopt;
}

// The widgets keep ownership, so the pointers hold only while the rows exist.
QList<QListWidgetItem*> getQListItems(const QList<QListWidget*>& widgets) {
  QList<QListWidgetItem*> items;
  for (QListWidget* widget : widgets) {
    for (int row = 0; row < widget->count(); ++row) items.append(widget->item(row));
  }
  return items;
}

QVariantList getQListItemsData(const QList<QListWidget*>& widgets) {
  QVariantList data;
  for (QListWidgetItem* item : getQListItems(widgets)) data.append(getQUserRoleData(item));
  return data;
}

std::vector<std::shared_ptr<Mod>> listedMods(const QList<QTreeWidget*>& lists) {
  std::vector<std::shared_ptr<Mod>> mods;
  // Rows with another kind of record are skipped, so positions in the result need not match row
  // numbers.
  for (const QVariant& data : getQTreeItemsData(lists))
    if (auto mod = rowRecordAs<Mod>(data)) mods.push_back(std::move(mod));
  return mods;
}
