#pragma once

// The name table of the mod database: the names and Workshop ids of each package
// identifier.

#include <QHash>
#include <QString>
#include <QStringList>

namespace db_utils {
class ModDatabase;
}

namespace utils {

// Names and Workshop ids of every package identifier of the mod database.
struct ModNameEntry {
  QStringList name;  // distinct names, database order, '"' turned into '\''
  QStringList code;  // distinct Workshop ids (database keys), database order
};
using ModNames = QHash<QString, ModNameEntry>;

// `db` is the mod database, whose records hold `name` and `packageId`. Throws
// nlohmann::json::exception for a record without them.
ModNames getModNames(const db_utils::ModDatabase& db);
// The same from the records that hold both as texts; the Workshop ids of the
// others are appended to `skipped`.
ModNames getModNames(const db_utils::ModDatabase& db, QStringList& skipped);

}  // namespace utils
