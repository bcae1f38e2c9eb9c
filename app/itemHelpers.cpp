#include "app/itemHelpers.h"

#include <QBrush>
#include <QDir>
#include <QFileInfo>
#include <QListWidget>
#include <QThread>
#include <QTreeWidgetItem>

#include "platform/environment.h"
#include "rmods/dummyMod.h"
#include "rmods/mod.h"
#include "utils/log.h"
#include "utils/utils_files.h"

namespace {

// Creating the folder may fail for a moment while the deletion settles.
constexpr int kCreateAttempts = 10;

QString comparable(const QString& path) {
  return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

bool isSameOrInside(const QString& inner, const QString& outer) {
  const QString a = comparable(inner), b = comparable(outer);
  return a.compare(b, Qt::CaseInsensitive) == 0 ||
         a.startsWith(b.endsWith('/') ? b : b + '/', Qt::CaseInsensitive);
}

}  // namespace

std::optional<QString> deletionRefusal(const QString& path, const QStringList& protectedFolders) {
  const QString target = comparable(path);
  if (QFileInfo(target).isRoot() || QDir(target).isRoot())
    return QStringLiteral("Refusing to delete the root folder %1.").arg(path);
  const QString home = platform::userHome();
  if (!home.isEmpty() && isSameOrInside(home, target))
    return QStringLiteral("Refusing to delete %1: it is or holds the home folder.").arg(path);
  for (const QString& folder : protectedFolders) {
    if (!folder.isEmpty() && isSameOrInside(folder, target))
      return QStringLiteral("Refusing to delete %1: it is or holds %2.").arg(path, folder);
  }
  return std::nullopt;
}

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

QIcon setIcon(const RowRecord& mod) {
  const bool steam = std::visit(
      [](const auto& record) {
        using Record = std::decay_t<decltype(record)>;
        if constexpr (std::is_same_v<Record, std::shared_ptr<Mod>> ||
                      std::is_same_v<Record, std::shared_ptr<DummyMod>>)
          return record && record->steam;
        return false;
      },
      mod);
  if (steam) return QIcon();
  return QIcon(resource_path(QStringLiteral("images/L.png")));
}

std::optional<QString> delete_and_create_dir(const QString& path,
                                             const QStringList& protectedFolders) {
  klog::info(QStringLiteral("Function 'delete_and_create_dir' applying to: ") + path);
  if (auto reason = deletionRefusal(path, protectedFolders)) {
    klog::warning(*reason);
    return reason;
  }
  utils::delete_file_or_dir(path);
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
