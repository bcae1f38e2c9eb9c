/*
 * Handles bytes whose encoding is unknown or damaged: one function asks uchardet for a charset
 * name, the other decodes UTF-8 and leaves out whatever is not valid, without replacement
 * characters. Neither uses the other or keeps state between calls.
 */
#include "utils/text/charset.h"

#include <uchardet.h>

#include <memory>

std::optional<QString> detectCharset(const QByteArray& bytes) {
  std::unique_ptr<std::remove_pointer_t<uchardet_t>, decltype(&uchardet_delete)> detector(
      uchardet_new(), &uchardet_delete);
  if (!detector) return std::nullopt;
  if (uchardet_handle_data(detector.get(), bytes.constData(), static_cast<size_t>(bytes.size())) != 0)
    return std::nullopt;
  // Ends the input so that the detector settles its guess; the name is asked for only after this.
  // An empty name means it found none.
  uchardet_data_end(detector.get());
  const QString name = QString::fromLatin1(uchardet_get_charset(detector.get()));
  if (name.isEmpty()) return std::nullopt;
  return name;
}

QString decodeUtf8DroppingInvalid(const QByteArray& data) {
  // A valid sequence of k bytes gives at most k UTF-16 units: write in place.
  QString out(data.size(), Qt::Uninitialized);
  QChar* dst = out.data();
  const auto* bytes = reinterpret_cast<const unsigned char*>(data.constData());
  const int n = data.size();
  int i = 0;
  while (i < n) {
    const unsigned char b = bytes[i];
    if (b < 0x80) {
      *dst++ = QChar(b);
      ++i;
      continue;
    }
    int need = 0;
    char32_t cp = 0;
    unsigned char low = 0x80, high = 0xBF;  // allowed range of the first continuation byte
    if (b >= 0xC2 && b <= 0xDF) {
      need = 1, cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      need = 2, cp = b & 0x0F;
      if (b == 0xE0) low = 0xA0;   // no overlong forms
      if (b == 0xED) high = 0x9F;  // no surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
      need = 3, cp = b & 0x07;
      if (b == 0xF0) low = 0x90;
      if (b == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
      // A stray continuation byte, or a lead byte that UTF-8 never uses, is dropped alone.
      ++i;
      continue;
    }
    // For E2 82 AC, cp goes from 0x2 to 0x82 to 0x20AC, the euro sign.
    int j = i + 1;
    for (int k = 0; k < need && j < n; ++k, ++j) {
      const unsigned char c = bytes[j];
      if (c < (k == 0 ? low : 0x80) || c > (k == 0 ? high : 0xBF)) break;
      cp = (cp << 6) | (c & 0x3F);
    }
    if (j - i == need + 1) {
      if (QChar::requiresSurrogates(cp)) {
        *dst++ = QChar(QChar::highSurrogate(cp));
        *dst++ = QChar(QChar::lowSurrogate(cp));
      } else {
        *dst++ = QChar(char16_t(cp));
      }
    }
    // Goes on at the byte that broke the sequence, not after it: E2 82 41 loses its first two
    // bytes and keeps the "A".
    i = j;
  }
  out.truncate(int(dst - out.constData()));
  return out;
}
