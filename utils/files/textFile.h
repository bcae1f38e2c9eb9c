#pragma once

// Whole text files read with their encoding found: the capped file read of this
// group, decoded by the text helpers.

#include <QByteArray>
#include <QString>

namespace utils {

// The whole content of the file at `path`. Throws std::runtime_error naming the
// file and the reason when it cannot be opened or read.
QByteArray readFileBytes(const QString& path);

// The whole text of the file at `path`, decoded as decodeContent does. Throws
// std::runtime_error naming the file when it cannot be opened or read.
QString readFileContent(const QString& path);

}  // namespace utils
