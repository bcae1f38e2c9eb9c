#pragma once

#include <QColor>
#include <QIcon>
#include <QList>
#include <QString>
#include <QVariant>
#include <memory>
#include <optional>
#include <vector>

#include "utils/files/protectedFolders.h"
#include "utils/qt_utils.h"

class Mod;
class QListWidget;
class QListWidgetItem;
class QTreeWidget;
class QTreeWidgetItem;

// Background of a row: the whole list item, or column 0 of a tree item.
void setColor(QListWidgetItem* item, const QColor& color);
void setColor(QTreeWidgetItem* item, const QColor& color);
// Text colour of a row, likewise.
void setTextColor(QListWidgetItem* item, const QColor& color);
void setTextColor(QTreeWidgetItem* item, const QColor& color);

// A tool tip that shows `text` as it stands, line breaks kept: Qt would take a
// text that looks like markup (a mod named "<b>x</b>") for rich text.
QString plainTextToolTip(const QString& text);

// `relative_path` made absolute against the working folder (the program folder).
QString resource_path(const QString& relative_path);

// The icon of a mod's row: none for a Workshop mod (a record whose `steam` is set),
// images/L.png for any other record, or for a record that has no such field.
QIcon setIcon(const RowRecord& mod);

// Replaces whatever is at `path` (whose parent folder exists) by a new empty folder.
// Refuses, touching nothing, what deletionRefusal names (callers pass the game,
// configuration and mods folders). Gives nothing on success, else the reason for the user.
std::optional<QString> delete_and_create_dir(const QString& path,
                                             const QStringList& protectedFolders);

// The items of the list widgets, widget after widget, each in row order.
QList<QListWidgetItem*> getQListItems(const QList<QListWidget*>& widgets);
// The user-role data of the same items, in the same order.
QVariantList getQListItemsData(const QList<QListWidget*>& widgets);

// The Mod records of the lists' top-level rows, list after list, each in row order
// (rows hidden by a filter included).
std::vector<std::shared_ptr<Mod>> listedMods(const QList<QTreeWidget*>& lists);
