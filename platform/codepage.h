#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

class QTextCodec;

namespace platform {

struct PlatformFacts;

// The system's default (ANSI) code page: the active one on Windows, Windows-1252
// elsewhere. Outside text files that declare no encoding are read in it.
QTextCodec* ansiCodec();

// `bytes` decoded strictly in the ANSI code page: absent when any byte has no character
// there (for Windows-1252: 0x81, 0x8D, 0x8F, 0x90 and 0x9D).
std::optional<QString> decodeAnsi(const QByteArray& bytes);

// `bytes` of an outside text file that declares no encoding, decoded strictly in the
// encoding such files have on the system of `facts`: absent when they don't decode.
std::optional<QString> decodeOutsideText(const QByteArray& bytes, const PlatformFacts& facts);

}  // namespace platform
