#pragma once

// The mod database (db.json) as the program reads it: its records in file order
// with a hash index by Workshop id, built in one pass over the text. The
// maintenance path keeps reading the whole file as one ordered value
// (db_utils::read_json_db); at 40,000 records that form costs seconds, since
// every insert into an ordered object searches the keys before it.

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "utils/json/db_utils.h"

namespace db_utils {

class ModDatabase {
 public:
  // A record: the JSON value stored under the id, as read (members in file order).
  using Record = Json;
  struct Entry {
    std::string id;
    Record record;
  };

  ModDatabase() = default;
  ModDatabase(const ModDatabase&) = delete;
  ModDatabase& operator=(const ModDatabase&) = delete;
  ModDatabase(ModDatabase&&) = default;
  ModDatabase& operator=(ModDatabase&&) = default;

  // The record stored under the Workshop id, or null.
  const Record* find(std::string_view id) const;
  const Record* find(const QString& id) const;
  const Record* find(const char* id) const { return find(std::string_view(id)); }
  bool contains(std::string_view id) const { return find(id) != nullptr; }

  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  // File order; an id that the file repeats stands at its first place with its
  // last record, as an ordered JSON object keeps it.
  std::vector<Entry>::const_iterator begin() const { return entries_.begin(); }
  std::vector<Entry>::const_iterator end() const { return entries_.end(); }

  // Adds a record or replaces the record under an id already held.
  Record& insert(std::string_view id);

 private:
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };
  std::vector<Entry> entries_;
  std::unordered_map<std::string, size_t, Hash, std::equal_to<>> index_;
};

// Held once and shared read-only by every reader.
using ModDatabasePtr = std::shared_ptr<const ModDatabase>;

// A shared database without records, for a window that found no copy.
ModDatabasePtr emptyModDatabase();

// One db.json: its "version" as read and its "database".
struct ModDatabaseCopy {
  Json version;
  ModDatabasePtr database;
};

// `text` read as a db.json (`path` only names it in errors). Throws
// std::runtime_error for text that is not UTF-8 JSON and for a top level that is
// not an object holding "version" and an object "database".
ModDatabaseCopy parseModDatabase(const QByteArray& text, const QString& path);
// The "version" of such a text, checked as parseModDatabase checks it but
// without building the records (a fraction of the cost).
Json scanModDatabaseVersion(const QByteArray& text, const QString& path);
// readDbText followed by parseModDatabase.
ModDatabaseCopy readModDatabase(const QString& path);

}  // namespace db_utils
