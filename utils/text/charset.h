#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// Guesses the character encoding of `bytes` (uchardet). Gives the encoding's name
// as the detector reports it (e.g. "UTF-8", "WINDOWS-1252"), or nothing when it
// can't tell.
std::optional<QString> detectCharset(const QByteArray& bytes);

// `bytes` as UTF-8 with every invalid sequence left out (its start byte and the
// continuation bytes that were still valid); decoding goes on at the offending byte.
QString decodeUtf8DroppingInvalid(const QByteArray& bytes);
