#pragma once

// Text and list helpers: encoding detection and decoding, display cuts, menu
// captions, the nearest version number and the name table of the mod database.

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace db_utils {
class ModDatabase;
}

namespace utils {

// Whether every character of `text` is plain ASCII (code points 0 to 127); true for
// the empty text. Folders whose path fails it trouble some outside tools.
bool isEnglish(const QString& text);

// The encoding the detector names for `data` ("UTF-8", "WINDOWS-1251", ...), or
// nothing when it names none (as for no bytes at all).
std::optional<QString> getEncoding(const QByteArray& data);

// `data` decoded in `encoding` (a detector name), dropping every byte sequence
// that is not valid in it. An encoding without a decoder here reads as UTF-8.
QString decodeDroppingInvalid(const QByteArray& data, const QString& encoding);

// `data` decoded in the encoding getEncoding names (UTF-8 when none), dropping
// every byte sequence that is not valid in it. Line ends stay as they are.
QString decodeContent(const QByteArray& data);

// `text` in UTF-8 with every LF written as CR LF, in one pass over it.
QByteArray utf8WithCrLf(const QString& text);

// The whole content of the file at `path`. Throws std::runtime_error naming the
// file and the reason when it cannot be opened or read.
QByteArray readFileBytes(const QString& path);

// The whole text of the file at `path`, decoded as decodeContent does. Throws
// std::runtime_error naming the file when it cannot be opened or read.
QString readFileContent(const QString& path);

// `text` cut to its first `length` characters (code points) followed by "...",
// or unchanged when it is not longer than that.
QString cutTextLength(const QString& text, int length = 30);

// Menu caption from a list counter's text: its first word, " list [", the last
// run of decimal digits in it and "]" ("Active [ <b>7</b> / 120 ]" gives
// "Active list [120]"). Throws std::invalid_argument when the text has no digit.
QString labelToModsCount(const QString& labelText);

// The element of `lst` nearest to `num`, both read as float numbers; the first of
// equally near elements wins. Throws std::invalid_argument for an empty list or a
// text that is not a number.
QString closestNum(const QStringList& lst, const QString& num);
double closestNum(const std::vector<double>& lst, double num);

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
