#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <optional>

class QFile;

// Reading the small files a scan takes in whole (About.xml, PublishedFileId.txt,
// Manifest.xml, the active list, rules). A folder can hold a named pipe, a link to
// a device or a giant file under any of these names: such a file counts as
// unreadable, with a log line, instead of blocking the scan or eating the memory.
namespace wholeFile {

// Far above any real file of these kinds.
constexpr qint64 kMaxSize = qint64(64) << 20;

// Whether `path` is a regular file (or a link to one) of at most `limit` bytes.
// Logs a warning when it exists but is something else or larger.
bool readable(const QString& path, qint64 limit = kMaxSize);

// The bytes of the file; absent when it is not readable() or can't be read (or
// grows past `limit` while read), and then `error` (when given) gets the reason.
std::optional<QByteArray> read(const QString& path, QString* error = nullptr,
                               qint64 limit = kMaxSize);

// The first `limit` bytes of a regular file of any size (all of a shorter one), for a
// reader that needs only its beginning. Absent as for read(), a size over `limit` aside.
std::optional<QByteArray> readHead(const QString& path, qint64 limit);

// The bytes of the rest of the open file `file` (named `path` in messages), absent as for
// read() when it is larger than `limit`.
std::optional<QByteArray> read(QFile& file, const QString& path, QString* error = nullptr,
                               qint64 limit = kMaxSize);

// read() of a file below `root` (a folder whose content comes from outside), reached
// from `root` without following a link on the way nor at the file itself.
std::optional<QByteArray> readBelow(const QString& path, const QString& root,
                                    QString* error = nullptr, qint64 limit = kMaxSize);

// read(), for callers whose failure is an exception: std::runtime_error naming the
// file and the reason.
QByteArray readOrThrow(const QString& path, qint64 limit = kMaxSize);

}  // namespace wholeFile
