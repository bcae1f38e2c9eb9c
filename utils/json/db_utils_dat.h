#pragma once

#include <QString>
#include <memory>
#include <vector>

#include "utils/json/db_utils.h"

class SteamMod;

// Upkeep of the mod database, never run by the program itself: the older file
// db.dat (a list of Workshop item records) and its conversion into db.json.
// db.dat is our own plain JSON text: the array [version, empty1, empty2, entries],
// each entry an object of the eight record fields. Nothing here catches a failure.
namespace db_utils {

using SteamModList = std::vector<std::shared_ptr<SteamMod>>;

// What db.dat holds, in the order read_db gives it.
struct DatContent {
  QString version;
  SteamModList entries;
  Json empty1;
  Json empty2;
};

// Throws std::runtime_error for a missing or unreadable file and for content that
// isn't the four values or whose records can't be rebuilt.
DatContent read_db(const QString& path);
// Sorts `data` in place by the Workshop id's value, then writes `path` (atomically)
// with the first line of database/Version.txt as version. Throws before writing
// when Version.txt is missing or an id isn't a whole number. With `show_result`,
// prints an empty line and "База данных сохранена!".
void save_db(SteamModList& data, const QString& path, bool show_result = true);
// Writes database/db.json from the records of the db.dat at `path`, with
// `timestamp` as "version". Leaves db.json alone when any record lacks a field.
void convertToJson(const QString& path, const Json& timestamp);
// Prints the version and size of database/db.json and rebuilds it from
// database/db.dat with the version one higher, so it counts as newer than the
// copies of the file it replaces.
void main();

}  // namespace db_utils
