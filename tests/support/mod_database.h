#pragma once

#include <QByteArray>

#include "utils/json/modDatabase.h"

namespace testsupport {

// The mod database as the window holds it, read from db.json text around `records`
// (a JSON object keyed by Workshop id).
inline db_utils::ModDatabasePtr modDatabase(const QByteArray& records) {
  return db_utils::parseModDatabase(QByteArray(R"({"version": 1, "database": )") + records + "}",
                                    QStringLiteral("db.json"))
      .database;
}

}  // namespace testsupport
