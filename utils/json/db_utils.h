#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <utility>

// The system's JSON files: the one writer with its fixed text layout, and the
// readers of the community rules and the mod database.
namespace db_utils {

using Json = nlohmann::ordered_json;

// Writes `data` with one member or element per line, tab indents, CR LF line ends
// (none after the last line) and non-ASCII text as itself. With `rulesFix`, every
// array of strings is then pulled onto its member's line. Throws on failure; the
// previous file stays whole.
void dumpToJson(const QString& path, const Json& data, bool rulesFix = false);

// The text dumpToJson writes, without touching the disk.
QByteArray jsonText(const Json& data, bool rulesFix = false);

// The JSON value of `bytes` read from `path` (named in the error). Throws on
// content that is not UTF-8 JSON or nests too deep.
Json parseJsonText(const QByteArray& bytes, const QString& path);

// The JSON value the file holds, whatever its shape. Throws on a missing or
// unreadable file and on content that is not UTF-8 JSON.
Json read_community_db(const QString& path);

// The bytes of a db.json file. Throws std::runtime_error on a missing or
// unreadable file and on a leading byte-order mark.
QByteArray readDbText(const QString& path);

// The pair ("version", "database") of a db.json file. Throws on a missing or
// unreadable file, a byte-order mark, content that is not JSON, and a top-level
// value without both members.
std::pair<Json, Json> read_json_db(const QString& path);

}  // namespace db_utils
