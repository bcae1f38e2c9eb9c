/*
 * Turns the database around, from records by Workshop id to names and ids by package identifier.
 * Both public overloads share one loop and differ only in whether an unusable record is skipped or
 * throws.
 */
#include "utils/json/modNames.h"

#include "utils/json/modDatabase.h"

namespace utils {

namespace {

// With `skipped`, a record without a text `name` and `packageId` is set aside
// there; without it, such a record throws.
ModNames modNames(const db_utils::ModDatabase& db, QStringList* skipped) {
  ModNames names;
  for (const auto& [workshopId, entry] : db) {
    if (skipped) {
      const auto name = entry.find("name");
      const auto id = entry.find("packageId");
      // find() gives end() for a record that is no object, so that is skipped too.
      if (name == entry.end() || !name->is_string() || id == entry.end() || !id->is_string()) {
        skipped->append(QString::fromStdString(workshopId));
        continue;
      }
    }
    QString name = QString::fromStdString(entry.at("name").get<std::string>());
    name.replace(QLatin1Char('"'), QLatin1Char('\''));
    const QString packageId = QString::fromStdString(entry.at("packageId").get<std::string>());
    // Creates the entry on first use. Items 11 and 12 with one packageId and the name Foo give the
    // names [Foo] and the codes [11, 12].
    ModNameEntry& record = names[packageId];
    // Compared after the quotes were replaced, so names differing only in the quote character
    // count as one.
    if (!record.name.contains(name)) record.name.append(name);
    const QString code = QString::fromStdString(workshopId);
    if (!record.code.contains(code)) record.code.append(code);
  }
  return names;
}

}  // namespace

ModNames getModNames(const db_utils::ModDatabase& db) {
  return modNames(db, nullptr);
}

ModNames getModNames(const db_utils::ModDatabase& db, QStringList& skipped) {
  return modNames(db, &skipped);
}

}  // namespace utils
