#include "app/itemHelpers.h"

#include <QBrush>
#include <QDir>
#include <QFileInfo>
#include <QListWidget>
#include <QTextDocument>
#include <QThread>
#include <QTreeWidgetItem>

#include "platform/environment.h"
#include "platform/real_path.h"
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
  return inner.compare(outer, Qt::CaseInsensitive) == 0 ||
         inner.startsWith(outer.endsWith('/') ? outer : outer + '/', Qt::CaseInsensitive);
}

// The texts under which a folder is compared: as written (absolute, "." and ".." folded)
// and its real path. The folder to delete also under its parent's real path joined with
// its name: what the deletion removes when that name is a link.
QStringList formsOf(const QString& path, bool asDeleted) {
  const QString written = comparable(path);
  QStringList forms{written};
  if (const auto real = platform::realPath(written, QDir::currentPath()))
    forms << comparable(*real);
  const QFileInfo info(written);
  if (asDeleted && !info.isRoot()) {
    if (const auto parent = platform::realPath(info.path(), QDir::currentPath()))
      forms << comparable(*parent + QLatin1Char('/') + info.fileName());
  }
  forms.removeDuplicates();
  return forms;
}

// True when deleting `target` would delete `folder`: the same folder or one inside it, by
// any form of their paths, or by identity (device and inode), which also sees through
// links, junctions and bind mounts that the texts don't show.
bool holds(const QStringList& target, const QString& folder) {
  const QStringList forms = formsOf(folder, false);
  for (const QString& outer : target) {
    for (const QString& inner : forms) {
      if (isSameOrInside(inner, outer)) return true;
    }
  }
  const auto identity = platform::fileIdentity(target.first());
  if (!identity) return false;
  for (QString current = forms.last();;) {
    if (platform::fileIdentity(current) == identity) return true;
    const QString up = QFileInfo(current).path();
    if (up == current) return false;
    current = up;
  }
}

}  // namespace

std::optional<QString> deletionRefusal(const QString& path, const QStringList& protectedFolders) {
  const QStringList target = formsOf(path, true);
  for (const QString& form : target) {
    if (QFileInfo(form).isRoot() || QDir(form).isRoot())
      return QStringLiteral("Refusing to delete the root folder %1.").arg(path);
  }
  const QString home = platform::userHome();
  if (!home.isEmpty() && holds(target, home))
    return QStringLiteral("Refusing to delete %1: it is or holds the home folder.").arg(path);
  for (const QString& folder : protectedFolders) {
    if (!folder.isEmpty() && holds(target, folder))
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

QString plainTextToolTip(const QString& text) {
  return Qt::convertFromPlainText(text, Qt::WhiteSpacePre);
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
  // Every local row shows the same picture: made once per program folder, not
  // read from the disk again for each of thousands of rows.
  thread_local QString madeFrom;
  thread_local QIcon local;
  const QString path = resource_path(QStringLiteral("images/L.png"));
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
