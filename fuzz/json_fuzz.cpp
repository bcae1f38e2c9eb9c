// libFuzzer target for the JSON readers (rules files, community rules, mod database)
// and the writer on whatever they read.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <stdexcept>

#include "utils/json/db_utils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const QString path = QDir::temp().filePath(
      QStringLiteral("json_fuzz_%1.json").arg(QCoreApplication::applicationPid()));
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
  file.write(reinterpret_cast<const char*>(data) + 1, static_cast<qint64>(size - 1));
  file.close();
  try {
    db_utils::Json value;
    if (data[0] % 2 == 0) {
      value = db_utils::read_community_db(path);
    } else {
      auto [version, database] = db_utils::read_json_db(path);
      value = std::move(database);
    }
    (void)db_utils::jsonText(value, data[0] & 2);
  } catch (const std::runtime_error&) {
    // the readers' documented failure
  }
  return 0;
}
