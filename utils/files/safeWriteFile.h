#pragma once

#include <QByteArray>
#include <QString>

class QFileDevice;

// Writes `bytes` to `path` through a temporary file beside it and a rename, so the
// user's file is never left half-written. Only a regular file or a link is replaced (the
// link as a link, never written through); a device, pipe or socket is refused. With a
// `root`, a folder whose content comes from outside, no link below `root` is followed
// on the way to the file (platform/atomicFile.h). Throws std::runtime_error naming the
// file, the reason the system gives and the free space of its volume on failure.
void safeWriteFile(const QString& path, const QByteArray& bytes, const QString& root = QString());

// Writes all of `bytes` to `file` (open for writing). A short write is continued, so that
// a full disk ends in the system's refusal: false then, and file.errorString() names the
// reason (e.g. "No space left on device"). Flush before committing for the same reason:
// what stays buffered fails only at commit, which then neither says why nor always fails.
bool writeAll(QFileDevice& file, const QByteArray& bytes);
