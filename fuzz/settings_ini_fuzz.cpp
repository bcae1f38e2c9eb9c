// libFuzzer target for config.ini. Any bytes are read as the file: what was read,
// written again, must read back the same. The same bytes, cut at NUL into key and
// value texts, are written: the file must read back without a fault, every key in its
// place and every value as the reading rules give it back.
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "settings/settings_ini.h"
#include "utils/text/pycompat.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

// Lines as the read splits them: at CR LF, CR and LF.
QStringList lines(const QString& text) {
  QString unified = text;
  unified.replace(QLatin1String("\r\n"), QLatin1String("\n"))
      .replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return unified.split(QLatin1Char('\n'));
}

// A value as a write and a read give it back: each line without surrounding white space,
// further lines that read as comments gone, line breaks at the end dropped.
QString readBack(const QString& value) {
  QStringList kept;
  const QStringList all = lines(value);
  for (qsizetype i = 0; i < all.size(); ++i) {
    const QString line = pycompat::strip(all[i]);
    if (i > 0 && (line.startsWith(QLatin1Char('#')) || line.startsWith(QLatin1Char(';')))) continue;
    kept.append(line);
  }
  return pycompat::rstrip(kept.join(QLatin1Char('\n')));
}

// A key the file can hold: one line, no "=", not read as a header or a comment, no
// surrounding white space (the read drops it).
QString writableKey(const QString& text) {
  QString key = text;
  key.remove(QLatin1Char('\r')).remove(QLatin1Char('\n')).remove(QLatin1Char('='));
  key = pycompat::strip(key);
  while (key.startsWith(QLatin1Char('[')) || key.startsWith(QLatin1Char('#')) ||
         key.startsWith(QLatin1Char(';')))
    key = pycompat::strip(key.mid(1));
  return key;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));

  const IniReadResult read = IniConfig::parse(bytes);
  const IniReadResult again = IniConfig::parse(read.config.toBytes());
  check(!again.fault.has_value());
  check(again.config == read.config);

  IniConfig written;
  const QList<QByteArray> pieces = bytes.split('\0');
  for (qsizetype i = 0; i + 1 < pieces.size(); i += 2) {
    const QString key = writableKey(QString::fromUtf8(pieces[i]));
    if (written.get(QStringLiteral("S"), key)) continue;
    written.set(QStringLiteral("S"), key, QString::fromUtf8(pieces[i + 1]));
  }
  const IniReadResult back = IniConfig::parse(written.toBytes());
  check(!back.fault.has_value());
  const IniSection* section = written.section(QStringLiteral("S"));
  if (!section) return 0;
  const IniSection* readSection = back.config.section(QStringLiteral("S"));
  check(readSection && readSection->keys() == section->keys());
  for (const auto& [key, value] : *section) check(readSection->get(key) == readBack(value));
  return 0;
}
