/*
 * Turns outside bytes into text, or into nothing when they don't fit the encoding.
 * decodeOutsideText picks the route from the facts it is handed, and both routes end in
 * decodeStrictly. The ANSI route first asks ansiCodec for the codec and sifts out bytes that Qt
 * would let through.
 */
#include "platform/codepage.h"

#include <QTextCodec>

#include "platform/platformFacts.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace platform {
namespace {

std::optional<QString> decodeStrictly(QTextCodec* codec, const QByteArray& bytes) {
  QTextCodec::ConverterState state;
  QString text = codec->toUnicode(bytes.constData(), int(bytes.size()), &state);
  // remainingChars catches a sequence cut off at the end: UTF-8 bytes E2 82 alone leave 2
  // remaining.
  if (state.invalidChars > 0 || state.remainingChars > 0) return std::nullopt;
  return text;
}

}  // namespace

QTextCodec* ansiCodec() {
#ifdef _WIN32
  const QByteArray name = "windows-" + QByteArray::number(uint(GetACP()));
  if (QTextCodec* codec = QTextCodec::codecForName(name)) return codec;
#endif
  // Windows gets here too when Qt has no codec under the built name.
  return QTextCodec::codecForName("windows-1252");
}

std::optional<QString> decodeAnsi(const QByteArray& bytes) {
  QTextCodec* codec = ansiCodec();
  // Qt maps the five unassigned Windows-1252 bytes to C1 controls without complaint.
  if (codec->mibEnum() == 2252) {
    for (const char byte : bytes) {
      switch (static_cast<unsigned char>(byte)) {
        case 0x81:
        case 0x8D:
        case 0x8F:
        case 0x90:
        case 0x9D: return std::nullopt;
        default: break;
      }
    }
  }
  return decodeStrictly(codec, bytes);
}

std::optional<QString> decodeOutsideText(const QByteArray& bytes, const PlatformFacts& facts) {
  if (facts.outsideText == PlatformFacts::Encoding::AnsiCodePage) return decodeAnsi(bytes);
  return decodeStrictly(QTextCodec::codecForMib(106), bytes);  // UTF-8
}

}  // namespace platform
