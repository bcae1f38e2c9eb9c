#pragma once

#include <QByteArray>
#include <QString>

// Writes `bytes` to `path` through a temporary file beside it and a rename, so the
// user's file is never left half-written. Throws std::runtime_error naming the
// file, the reason and the free space of its volume on failure.
void safeWriteFile(const QString& path, const QByteArray& bytes);
