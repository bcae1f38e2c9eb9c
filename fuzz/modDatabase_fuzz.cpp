// libFuzzer target for the one-pass reader of the mod database: whatever the
// bytes, it accepts exactly what the ordered whole-value reader accepts with a
// top-level object holding "version" and an object "database", and then gives
// the same version and the same records in the same order.
#include "utils/json/modDatabase.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
  const db_utils::Json whole =
      db_utils::Json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
  const bool readable = !whole.is_discarded() && whole.is_object() && whole.contains("version") &&
                        whole.contains("database") && whole.at("database").is_object();
  db_utils::ModDatabaseCopy copy;
  db_utils::Json version;
  try {
    copy = db_utils::parseModDatabase(bytes, QStringLiteral("fuzz.json"));
    version = db_utils::scanModDatabaseVersion(bytes, QStringLiteral("fuzz.json"));
  } catch (const std::runtime_error&) {
    if (readable) std::abort();
    return 0;
  }
  if (!readable || copy.version != whole.at("version") || version != copy.version) std::abort();
  const db_utils::Json& records = whole.at("database");
  if (copy.database->size() != records.size()) std::abort();
  auto expected = records.items().begin();
  for (const auto& entry : *copy.database) {
    if (entry.id != expected.key() || entry.record != expected.value()) std::abort();
    if (copy.database->find(entry.id) != &entry.record) std::abort();
    ++expected;
  }
  return 0;
}
