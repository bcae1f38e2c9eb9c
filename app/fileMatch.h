#pragma once

// Whether a file's content holds a text, as the text search decides it, reading
// the file once in large blocks and stopping early where the answer is known.

#include <QByteArray>
#include <QString>
#include <optional>

// Whether `text` occurs in the file's whole content decoded in its detected
// encoding (UTF-8 when none) and, with `caseInsensitive`, lower-cased; `text` is
// then already lower-cased. The same answer as contentHolds over the whole file,
// but a match in the file's leading stretch of plain ASCII ends the read at once,
// and a file that is plain ASCII throughout is never handed to the detector.
// None when the file can't be opened or read.
std::optional<bool> fileHolds(const QString& path, const QString& text, bool caseInsensitive);

// Whether `text` occurs in `content` as the search reads it: decoded in its
// detected encoding (UTF-8 when none), lower-cased when `caseInsensitive`.
bool contentHolds(const QByteArray& content, const QString& text, bool caseInsensitive);
