#pragma once

#include <QString>
#include <QStringList>

#include <string>
#include <vector>

namespace testsupport {

// Text of a generated golden table. Not QString::fromUtf16, which would take a
// leading U+FEFF for a byte-order mark and drop it.
inline QString fromU16(const std::u16string& s) {
  return QString(reinterpret_cast<const QChar*>(s.data()), int(s.size()));
}

inline QStringList fromU16(const std::vector<std::u16string>& items) {
  QStringList out;
  for (const auto& s : items) out.append(fromU16(s));
  return out;
}

}  // namespace testsupport
