#pragma once

// Text and list helpers: encoding detection and decoding, display cuts, menu
// captions and the nearest version number.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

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

}  // namespace utils
